// The settings dialog on a real configuration file: what it loads, what every edit stores,
// the encrypted password, the theme choice, closing and the form itself.

#include "crypto/Crypto.h"
#include "dialogs/Settings.h"
#include "tests/common/ConfigFile.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QtTest>

#include "tests/common/Child.h"
#include "tests/common/TypeText.h"

namespace
{

// Returns the password as it stands in the file, still encrypted; decrypt() turns it back into
// text.
QString storedPass()
{
    return ConfigFile::read(Config::GroupUser, QString::fromLatin1(Config::Pass)).toString();
}

// Builds a vault for this one call, so the value is read back by an object that had no part in
// writing it.
QString decrypt(const QString &stored)
{
    Crypto::Crypto vault;
    return vault.DecryptBase64(stored);
}

// Empties a field the way a player does: select everything, then delete it.
void eraseField(QLineEdit *field)
{
    // One Backspace removes the whole selection, so a filled field goes to empty in a single
    // change. A field that is already empty does not change.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
}

// The dialog's own style sheet for theme index 3, "bernstein". Its text colour, 238, 160, 64,
// returns in the borders and selection colours that pickingBernstein() expects of the widgets
// inside.
const char *const windowTheme3 = "background-color: rgb(0, 0, 0); color: rgb(238, 160, 64);";

} // namespace

// Each test works on the file that init() has reset: it may write values first, then builds a
// Settings, which loads them while it is constructed, then sends keys or clicks and reads the file
// again through ConfigFile. Values must therefore be in the file before the dialog is built.
// Widgets are found by object name, so renaming one in the form breaks the tests that look it up.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void form();
    void labelFonts_data();
    void labelFonts();
    void loadsFreshFile_data();
    void loadsFreshFile();
    void loadsStoredValues();
    void unreadablePasswordLeavesTheFieldEmpty();
    void loadingWritesNothing_data();
    void loadingWritesNothing();
    void editWritesAtOnce_data();
    void editWritesAtOnce();
    void erasedFieldStoresEmpty();
    void editsReachTheDisk();
    void passwordEncryptedPerKeystroke();
    void clearedPasswordStoresSeedOnly();
    void unknownModeWritesNothingUntilPicked_data();
    void unknownModeWritesNothingUntilPicked();
    void pickingBernstein();
    void escapeCloses_data();
    void escapeCloses();
    void otherKeysDoNotClose_data();
    void otherKeysDoNotClose();
    void closeButtonCloses();
    void opensOnCharacterName();
    void tabOrder();
};

void TestSettings::initTestCase()
{
    // addApplicationFont() returns -1 when it cannot load the font. A failure here stops the whole
    // run, since labelFonts() could not find the embedded face without it.
    QVERIFY(QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/carolingia.ttf")) >= 0);
}

// Runs before every data row as well as before every plain test, so nothing one row has typed is
// loaded by the next.
void TestSettings::init()
{
    ConfigFile::reset();
}

void TestSettings::form()
{
    Settings dlg;
    QCOMPARE(dlg.objectName(), QStringLiteral("Settings"));
    QCOMPARE(dlg.size(), QSize(632, 655));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Einstellungen"));
    QVERIFY(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!dlg.windowIcon().isNull());

    // The password must be masked on screen while the character name stays readable.
    QCOMPARE(child<QLineEdit>(dlg, "lePW")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLineEdit>(dlg, "leChar")->echoMode(), QLineEdit::Normal);

    auto *close = child<QPushButton>(dlg, "btnClose");
    QCOMPARE(close->text(), QStringLiteral("Schließen"));
    QCOMPARE(close->minimumSize(), QSize(177, 62));
    // 16777215 is Qt's value for "no maximum", so the button may grow in width from 177 upwards,
    // while its height is fixed because minimum and maximum are both 62.
    QCOMPARE(close->maximumSize(), QSize(16777215, 62));

    auto *theme = child<QComboBox>(dlg, "cmbTheme");
    QCOMPARE(theme->count(), 4);
    // The order matters as much as the names: the position in this list is what the file stores as
    // the mode, so "bernstein" at position 3 is mode "3". Moving an entry would give stored modes
    // another theme.
    const QStringList names = {QStringLiteral("Darkmode"), QStringLiteral("Lightmode"),
                               QStringLiteral("grün monochrom"), QStringLiteral("bernstein")};
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(theme->itemText(i), names.at(i));
    QCOMPARE(theme->font().pointSize(), 11);
    QCOMPARE(close->font().pointSize(), 11);
    for (QLineEdit *field : dlg.findChildren<QLineEdit *>())
        QCOMPARE(field->font().pointSize(), 11);
}

void TestSettings::labelFonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    // The flags are turned into an int because the column is declared as int, and QFETCH needs the
    // same type that the row was filled with.
    const int right = int(Qt::AlignRight | Qt::AlignVCenter);
    QTest::newRow("lblTheme") << "lblTheme"
                              << "Theme" << right;
    QTest::newRow("lblUser") << "lblUser"
                             << "Charakter" << right;
    QTest::newRow("lblPW") << "lblPW"
                           << "Passwort" << right;
    QTest::newRow("lblBtnText") << "lblBtnText"
                                << "Buttontext" << int(Qt::AlignCenter);
    QTest::newRow("lblCMD") << "lblCMD"
                            << "MUD-Befehl" << int(Qt::AlignCenter);
    for (int n = 1; n <= 10; ++n) {
        const QString name = QStringLiteral("lblB%1").arg(n);
        QTest::newRow(qPrintable(name)) << name << QStringLiteral("Button %1").arg(n) << right;
    }
}

void TestSettings::labelFonts()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, alignment);
    Settings dlg;
    auto *label = dlg.findChild<QLabel *>(name);
    // The name comes from the data row, so a label that is missing from the form gives a null
    // pointer here and must stop the row before it is used.
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(int(label->alignment()), alignment);
    QCOMPARE(label->font().family(), QStringLiteral("Carolingia"));
    QCOMPARE(label->font().pointSize(), 15);
    QCOMPARE(label->font().weight(), 1);
    QVERIFY(!label->font().italic());
    // The request must land on the embedded face, not on a fallback.
    QCOMPARE(QFontInfo(label->font()).family(), QStringLiteral("Carolingia"));
}

// The first five buttons start with a command, the other five with a label only. The number in a
// free label is not the button's own: button 6 is "freier Button 1", button 10 is "freier Button
// 5".
void TestSettings::loadsFreshFile_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cmd");
    QTest::newRow("1") << 1 << "Inventar"
                       << "i";
    QTest::newRow("2") << 2 << "Ausrüstung"
                       << "ausruestung";
    QTest::newRow("3") << 3 << "Attribute"
                       << "info";
    QTest::newRow("4") << 4 << "Quests"
                       << "liste";
    QTest::newRow("5") << 5 << "Fertigkeiten"
                       << "fertigkeiten";
    QTest::newRow("6") << 6 << "freier Button 1"
                       << "";
    QTest::newRow("7") << 7 << "freier Button 2"
                       << "";
    QTest::newRow("8") << 8 << "freier Button 3"
                       << "";
    QTest::newRow("9") << 9 << "freier Button 4"
                       << "";
    QTest::newRow("10") << 10 << "freier Button 5"
                        << "";
}

void TestSettings::loadsFreshFile()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QFETCH(QString, cmd);
    Settings dlg;
    QCOMPARE(dlg.findChild<QLineEdit *>(QStringLiteral("leButtonText%1").arg(n))->text(), text);
    QCOMPARE(dlg.findChild<QLineEdit *>(QStringLiteral("leCMD%1").arg(n))->text(), cmd);
    // The user fields and the theme do not depend on the row; they are checked along with every
    // button.
    QCOMPARE(child<QLineEdit>(dlg, "leChar")->text(), QString());
    QCOMPARE(child<QLineEdit>(dlg, "lePW")->text(), QString());
    QCOMPARE(child<QComboBox>(dlg, "cmbTheme")->currentIndex(), 0);
    QCOMPARE(child<QComboBox>(dlg, "cmbTheme")->currentText(), QStringLiteral("Darkmode"));
}

void TestSettings::loadsStoredValues()
{
    ConfigFile::write(Config::GroupUser, QString::fromLatin1(Config::Login), QStringLiteral("Ælfrida Öhm"));
    {
        Crypto::Crypto vault;
        ConfigFile::write(Config::GroupUser, QString::fromLatin1(Config::Pass),
                          vault.EncryptBase64(QStringLiteral("geheim;ß")));
    }
    // The mode is stored as text and read as a position in the theme list: "2" selects the third
    // entry, "grün monochrom".
    ConfigFile::writeMode(QStringLiteral("2"));
    // A single blank is a valid label and must not be trimmed or replaced by the default. The
    // commands below likewise come back whole, neither cut at the semicolon nor split at the
    // comma.
    ConfigFile::write(Config::GroupButtons, Config::buttonTextKey(7), QStringLiteral(" "));
    ConfigFile::write(Config::GroupButtons, Config::buttonCmdKey(7), QStringLiteral("nimm alles;schau"));
    ConfigFile::write(Config::GroupButtons, Config::buttonCmdKey(10), QStringLiteral("sag hallo, welt"));

    Settings dlg;
    QCOMPARE(child<QLineEdit>(dlg, "leChar")->text(), QStringLiteral("Ælfrida Öhm"));
    QCOMPARE(child<QLineEdit>(dlg, "lePW")->text(), QStringLiteral("geheim;ß"));
    QCOMPARE(child<QComboBox>(dlg, "cmbTheme")->currentText(), QStringLiteral("grün monochrom"));
    QCOMPARE(child<QLineEdit>(dlg, "leButtonText7")->text(), QStringLiteral(" "));
    QCOMPARE(child<QLineEdit>(dlg, "leCMD7")->text(), QStringLiteral("nimm alles;schau"));
    QCOMPARE(child<QLineEdit>(dlg, "leCMD10")->text(), QStringLiteral("sag hallo, welt"));
    // Button 1 was not written above, so it keeps its default: stored values replace the defaults
    // one by one, not as a set.
    QCOMPARE(child<QLineEdit>(dlg, "leButtonText1")->text(), QStringLiteral("Inventar"));
}

// A password stored under another key (the key was deleted and made anew) cannot be read: the
// field stays empty instead of showing what decrypting with the wrong key yields, and the
// stored value stays until the player types a new password.
void TestSettings::unreadablePasswordLeavesTheFieldEmpty()
{
    QString stored;
    {
        Crypto::Crypto vault;
        stored = vault.EncryptBase64(QStringLiteral("geheim;ß"));
    }
    ConfigFile::write(Config::GroupUser, QString::fromLatin1(Config::Pass), stored);
    // The order makes the mismatch: the password is encrypted first and the key replaced
    // afterwards, so the two no longer belong together.
    ConfigFile::write(Config::GroupUser, QString::fromLatin1(Config::Key),
                      QStringLiteral("0123456789abcdef0123456789abcdef"));
    {
        Settings dlg;
        QCOMPARE(child<QLineEdit>(dlg, "lePW")->text(), QString());
    }
    // Read after the dialog is gone, so that a write made while it is being destroyed would be
    // noticed too.
    QCOMPARE(ConfigFile::read(Config::GroupUser, QString::fromLatin1(Config::Pass)).toString(), stored);
}

void TestSettings::loadingWritesNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("password");
    QTest::newRow("fresh file") << "0"
                                << "";
    QTest::newRow("stored password and theme") << "3"
                                               << "abc";
    // The list has four themes, 0 to 3, so 7 selects none. Loading must not put a valid mode in
    // its place.
    QTest::newRow("unknown theme") << "7"
                                   << "x";
}

void TestSettings::loadingWritesNothing()
{
    QFETCH(QString, mode);
    QFETCH(QString, password);
    ConfigFile::writeMode(mode);
    // The empty row stores no password at all. That is not the same as storing the empty text,
    // which the vault turns into a value of its own.
    if (!password.isEmpty()) {
        Crypto::Crypto vault;
        ConfigFile::write(Config::GroupUser, QString::fromLatin1(Config::Pass),
                          vault.EncryptBase64(password));
    }
    // Taken after the test's own writes, so a later difference can only come from the dialog. The
    // check below keeps two empty readings from passing as equal.
    const QByteArray before = ConfigFile::bytes();
    QVERIFY(!before.isEmpty());
    {
        // Filling a line edit or choosing a combo box entry from code also emits change signals,
        // so a dialog that stores on such a signal could write while it loads. Opening and closing
        // without a key pressed shows that it does not.
        Settings dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.close();
    } // destroying the dialog synchronises whatever it might have written
    QCOMPARE(ConfigFile::bytes(), before);
}

void TestSettings::editWritesAtOnce_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typed");
    // Groups and keys are spelled out here instead of being taken from Config, so the rows fix the
    // names used in the file itself.
    QTest::newRow("character name") << "leChar"
                                    << "User"
                                    << "login"
                                    << "Grimwald";
    QTest::newRow("umlauts kept as typed") << "leChar"
                                           << "User"
                                           << "login"
                                           << "Jürgen ä";
    QTest::newRow("blanks not trimmed") << "leButtonText1"
                                        << "Buttons"
                                        << "button1text"
                                        << " Tasche ";
    // Two rows for each button: for 4, the field leButtonText4 goes to button4text with "B4", and
    // leCMD4 to button4cmd with "sag 4;w".
    for (int n = 1; n <= 10; ++n) {
        QTest::addRow("label %d", n) << QStringLiteral("leButtonText%1").arg(n) << "Buttons"
                                     << QStringLiteral("button%1text").arg(n) << QStringLiteral("B%1").arg(n);
        QTest::addRow("command %d", n)
            << QStringLiteral("leCMD%1").arg(n) << "Buttons" << QStringLiteral("button%1cmd").arg(n)
            << QStringLiteral("sag %1;w").arg(n);
    }
}

void TestSettings::editWritesAtOnce()
{
    QFETCH(QString, field);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QString, typed);
    const QByteArray groupName = group.toLatin1();

    Settings dlg;
    auto *edit = dlg.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // On a fresh file the button fields hold default texts such as "Inventar". Without erasing
    // them the typed text would not stand alone, and the comparisons with its beginnings would
    // fail.
    eraseField(edit);
    QCOMPARE(ConfigFile::read(groupName.constData(), key).toString(), QString());
    // Every keystroke is stored before the next one arrives.
    for (int i = 0; i < typed.size(); ++i) {
        // With "B3" the file must hold "B" after the first key and "B3" after the second. A dialog
        // that stored only on leaving the field or on closing would fail at the first character.
        typeText(edit, typed.mid(i, 1));
        QCOMPARE(ConfigFile::read(groupName.constData(), key).toString(), typed.left(i + 1));
    }
    QCOMPARE(edit->text(), typed);
}

void TestSettings::erasedFieldStoresEmpty()
{
    Settings dlg;
    eraseField(child<QLineEdit>(dlg, "leButtonText2"));
    // An empty reading alone could also mean that the key is missing; this shows that the empty
    // text was really stored.
    QVERIFY(ConfigFile::contains(Config::GroupButtons, Config::buttonTextKey(2)));
    QCOMPARE(ConfigFile::read(Config::GroupButtons, Config::buttonTextKey(2)).toString(), QString());
    // Its neighbours are untouched.
    QCOMPARE(ConfigFile::read(Config::GroupButtons, Config::buttonCmdKey(2)).toString(),
             QStringLiteral("ausruestung"));
    QCOMPARE(ConfigFile::read(Config::GroupButtons, Config::buttonTextKey(3)).toString(),
             QStringLiteral("Attribute"));
}

void TestSettings::editsReachTheDisk()
{
    {
        // The block ends the dialog before the file is read, so its destruction has written out
        // whatever was still held back.
        Settings dlg;
        typeText(child<QLineEdit>(dlg, "leCMD6"), QStringLiteral("kratz;gähn"));
    }
    // Read straight from the bytes on disk, not through any settings object.
    const QString text = QString::fromUtf8(ConfigFile::bytes());
    // Quotes around the value are accepted either way. What counts is that the semicolon is kept
    // and that the umlaut stands in the file as UTF-8, not as an escape sequence.
    QVERIFY2(text.contains(QStringLiteral("button6cmd=kratz;g\u00e4hn")) ||
                 text.contains(QStringLiteral("button6cmd=\"kratz;g\u00e4hn\"")),
             qPrintable(text));
}

void TestSettings::passwordEncryptedPerKeystroke()
{
    Settings dlg;
    auto *pw = child<QLineEdit>(dlg, "lePW");
    // A small letter, an umlaut and a digit, each one QChar long, so mid(i, 1) always takes a
    // whole character.
    const QString typed = QStringLiteral("kÜ9");
    QStringList stored;
    for (int i = 0; i < typed.size(); ++i) {
        typeText(pw, typed.mid(i, 1));
        const QString value = storedPass();
        // A stored value begins with 32 seed characters, so anything longer has ciphertext behind
        // them.
        QVERIFY2(value.size() > 32, qPrintable(value));
        QCOMPARE(decrypt(value), typed.left(i + 1));
        stored << value;
    }
    QCOMPARE(stored.size(), 3);
    // A set drops duplicates, so it keeps three entries only if every keystroke produced a
    // different stored value.
    QCOMPARE(QSet<QString>(stored.begin(), stored.end()).size(), 3);
    QCOMPARE(decrypt(stored.last()), typed);
}

void TestSettings::clearedPasswordStoresSeedOnly()
{
    {
        Settings dlg;
        auto *pw = child<QLineEdit>(dlg, "lePW");
        // Something must be typed first: erasing a field that is still empty changes nothing and
        // would not make the dialog store a value.
        typeText(pw, QStringLiteral("xy"));
        eraseField(pw);
        QCOMPARE(pw->text(), QString());
        // Not an empty value but the vault's form of the empty text: the 32 seed characters
        // and whatever ciphertext the vault gives the empty text.
        const QString stored = storedPass();
        Crypto::Crypto vault;
        QVERIFY(stored.size() >= 32);
        // Length and decrypted text are compared, not the characters themselves, so the test does
        // not rely on two encryptions of the empty text being equal.
        QCOMPARE(stored.size(), vault.EncryptBase64(QString()).size());
        QCOMPARE(decrypt(stored), QString());
    }
    // The next opening shows an empty password field.
    Settings again;
    QCOMPARE(child<QLineEdit>(again, "lePW")->text(), QString());
}

// Three ways to miss the range 0 to 3: 7 lies far outside, 4 is the first position past the end,
// and -1 is the very index a combo box uses for "nothing chosen".
void TestSettings::unknownModeWritesNothingUntilPicked_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("7") << "7";
    QTest::newRow("-1") << "-1";
    QTest::newRow("4") << "4";
}

void TestSettings::unknownModeWritesNothingUntilPicked()
{
    QFETCH(QString, mode);
    ConfigFile::writeMode(mode);
    const QByteArray before = ConfigFile::bytes();

    Settings dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto *theme = child<QComboBox>(dlg, "cmbTheme");
    // No entry is chosen and none is made up: the unknown mode stays in the file as it was, and
    // without a theme the dialog gets no style sheet.
    QCOMPARE(theme->currentIndex(), -1);
    QCOMPARE(ConfigFile::bytes(), before);
    QCOMPARE(ConfigFile::read(Config::GroupUser, QString::fromLatin1(Config::Mode)).toString(), mode);
    QCOMPARE(dlg.styleSheet(), QString());

    // Picking the first theme by keyboard stores it and applies it.
    QTest::keyClick(theme, Qt::Key_Down);
    // Down moves one entry on from the current index, so from -1 it reaches 0, the dark theme.
    QCOMPARE(theme->currentIndex(), 0);
    QCOMPARE(ConfigFile::read(Config::GroupUser, QString::fromLatin1(Config::Mode)).toString(),
             QStringLiteral("0"));
    QCOMPARE(dlg.styleSheet(),
             QStringLiteral("background-color: rgb(58, 58, 58); color: rgb(235, 235, 235);"));
}

void TestSettings::pickingBernstein()
{
    Settings dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto *theme = child<QComboBox>(dlg, "cmbTheme");
    // The starting point for the three key presses: from 0 they pass through 1 and 2 to 3, and
    // each step must be in the file before the next key is sent.
    QCOMPARE(theme->currentIndex(), 0);
    const QStringList steps = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    for (const QString &step : steps) {
        QTest::keyClick(theme, Qt::Key_Down);
        QCOMPARE(ConfigFile::read(Config::GroupUser, QString::fromLatin1(Config::Mode)).toString(), step);
    }
    QCOMPARE(theme->currentText(), QStringLiteral("bernstein"));
    // Recoloured at once, while still open.
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.styleSheet(), QString::fromLatin1(windowTheme3));
    // Under the mouse the button swaps its colours: the amber of border and text becomes the
    // background and the text turns black. Selected text in the fields below is swapped the same
    // way.
    QCOMPARE(child<QPushButton>(dlg, "btnClose")->styleSheet(),
             QStringLiteral("QPushButton{border: 2px solid; border-color: rgb(238, 160, 64);} "
                            "QPushButton:hover{background-color: rgb(238, 160, 64); color: rgb(0, 0, 0);}"));
    QCOMPARE(theme->styleSheet(), QStringLiteral("border: 2px solid; border-color: rgb(238, 160, 64);"));
    QCOMPARE(child<QLineEdit>(dlg, "leCMD4")->styleSheet(),
             QStringLiteral("border: 2px solid; border-color: rgb(238, 160, 64); "
                            "selection-background-color: rgb(238, 160, 64); selection-color: rgb(0, 0, 0);"));
}

// An empty target means the dialog itself. The other rows send Escape to a field, from where it
// has to reach the dialog as well.
void TestSettings::escapeCloses_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("on the dialog") << "";
    QTest::newRow("in the name field") << "leChar";
    QTest::newRow("in the password field") << "lePW";
    QTest::newRow("in a command field") << "leCMD5";
}

void TestSettings::escapeCloses()
{
    QFETCH(QString, target);
    Settings dlg;
    // Turns null when the dialog is destroyed, so the check after closing can tell a hidden dialog
    // from a deleted one.
    QPointer<Settings> alive(&dlg);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QWidget *receiver = target.isEmpty() ? static_cast<QWidget *>(&dlg) : dlg.findChild<QWidget *>(target);
    QVERIFY(receiver);
    // Typed before closing, to have something that only the same, still living dialog with its
    // fields intact shows again.
    typeText(child<QLineEdit>(dlg, "leChar"), QStringLiteral("Mira"));

    QTest::keyClick(receiver, Qt::Key_Escape);
    QTRY_VERIFY(!dlg.isVisible());
    // Only hidden: the same dialog opens again with what was typed.
    QVERIFY(alive);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QCOMPARE(child<QLineEdit>(dlg, "leChar")->text(), QStringLiteral("Mira"));
}

// Return and Enter would normally press a dialog's default button, which here would close it. F1
// and a letter sent to the dialog itself cover keys that have no field to go to.
void TestSettings::otherKeysDoNotClose_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("key");
    QTest::newRow("Return in the name field") << "leChar" << int(Qt::Key_Return);
    QTest::newRow("Enter in the name field") << "leChar" << int(Qt::Key_Enter);
    QTest::newRow("Return in the password field") << "lePW" << int(Qt::Key_Return);
    QTest::newRow("Return in a label field") << "leButtonText1" << int(Qt::Key_Return);
    QTest::newRow("Return on the dialog") << "" << int(Qt::Key_Return);
    QTest::newRow("F1 on the dialog") << "" << int(Qt::Key_F1);
    QTest::newRow("letter on the dialog") << "" << int(Qt::Key_Q);
}

void TestSettings::otherKeysDoNotClose()
{
    QFETCH(QString, target);
    QFETCH(int, key);
    Settings dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QWidget *receiver = target.isEmpty() ? static_cast<QWidget *>(&dlg) : dlg.findChild<QWidget *>(target);
    QVERIFY(receiver);
    // Give the close button the default role that a focused button takes in a dialog, so
    // the standard dialog handling would have clicked it.
    child<QPushButton>(dlg, "btnClose")->setDefault(true);
    // Taken just before the key, so the comparison at the end covers this one key press.
    const QByteArray before = ConfigFile::bytes();

    QTest::keyClick(receiver, Qt::Key(key));
    // Gives a close that was only queued by the key the chance to happen before visibility is
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(dlg.isVisible());
    // The result is 0 until a dialog finishes, and 0 is also Rejected. This line therefore rules
    // out an accepted dialog, while the visibility check above rules out a rejected one.
    QCOMPARE(dlg.result(), 0);
    // A key with no text writes nothing either.
    QCOMPARE(ConfigFile::bytes(), before);
}

void TestSettings::closeButtonCloses()
{
    Settings dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::mouseClick(child<QPushButton>(dlg, "btnClose"), Qt::LeftButton);
    QTRY_VERIFY(!dlg.isVisible());
}

// The dialog is one object shown again and again: every time it opens on the character
// name, wherever the focus was when it was closed, and letters typed then never reach the
// theme choice (which would store another mode at once).
void TestSettings::opensOnCharacterName()
{
    Settings dlg;
    auto *name = child<QLineEdit>(dlg, "leChar");
    auto *theme = child<QComboBox>(dlg, "cmbTheme");
    const QString mode = ConfigFile::read(Config::GroupUser, QString::fromLatin1(Config::Mode)).toString();
    const int index = theme->currentIndex();
    // The first round shows a fresh dialog. The later two open it after the focus was left on the
    // theme choice, which is the case that could go wrong.
    for (int round = 0; round < 3; ++round) {
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // dialog is activated before the focus is asked for.
        QApplication::setActiveWindow(&dlg);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(name));
        // The letters go to whatever has the focus, not to the name field directly. On the theme
        // choice they would pick entries by first letter: b for "bernstein", g for "grün
        // monochrom", l for "Lightmode".
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bgl"));
        // Only the end is compared, because the field may still hold the letters of the rounds
        // before.
        QVERIFY2(name->text().endsWith(QStringLiteral("bgl")), qPrintable(name->text()));

        // Leave the focus on the theme choice, then close with Escape from there.
        theme->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(theme));
        QTest::keyClick(theme, Qt::Key_Escape);
        QTRY_VERIFY(!dlg.isVisible());
        QCOMPARE(theme->currentIndex(), index);
        QCOMPARE(ConfigFile::read(Config::GroupUser, QString::fromLatin1(Config::Mode)).toString(), mode);
    }
}

void TestSettings::tabOrder()
{
    Settings dlg;
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QStringList expected = {QStringLiteral("leChar"), QStringLiteral("lePW")};
    for (int n = 1; n <= 10; ++n)
        expected << QStringLiteral("leButtonText%1").arg(n) << QStringLiteral("leCMD%1").arg(n);
    // That makes 23 stops: two user fields, ten pairs of label and command, and the button. The
    // theme choice must not turn up anywhere between the character name and the button.
    expected << QStringLiteral("btnClose");

    child<QLineEdit>(dlg, "leChar")->setFocus(Qt::TabFocusReason);
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        // Asks the dialog, not the application, for its focus widget; this answer does not depend
        // on the window being active.
        QWidget *focus = dlg.focusWidget();
        QVERIFY(focus);
        visited << focus->objectName();
        // The name is noted before Tab is pressed, so the last Tab leaves the close button and
        // where it leads is not checked.
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(visited, expected);
}

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
