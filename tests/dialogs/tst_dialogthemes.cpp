// The style sheets that the settings and about dialogs carry for each stored theme number,
// read back from the widgets themselves and compared with the expected texts spelled out here.

#include "dialogs/Info.h"
#include "dialogs/Settings.h"
#include "tests/common/ConfigFile.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace
{

// Spells out the style sheets of four themes as literal text and compares them with what the
// widgets of Settings and Info report. Each test row first stores a theme number through
// ConfigFile and then constructs the dialogs, which pick the number up themselves; the order
// matters because Settings is themed on construction. expectedSheets turns a theme name into the
// four texts, the two verify helpers hold a dialog against them, and CHECKED carries a failure in
// a helper out into the test. The last test covers numbers without a theme, both on fresh dialogs
// and on dialogs already themed.
struct Sheets {
    QString window;
    QString field;
    QString button;
    QString border;
};

// Every sheet a themed dialog widget can carry, written out in full.
Sheets expectedSheets(const QString &theme)
{
    // Each theme uses two colours in fixed roles. Here 58 is the background and 235 the text;
    // borders take the text colour, while a selection and a hovered button swap the two. The
    // sheets are compared as whole strings, so a changed space or property order fails as well as
    // a changed colour.
    if (theme == QLatin1String("dark"))
        return {QStringLiteral("background-color: rgb(58, 58, 58); color: rgb(235, 235, 235);"),
                QStringLiteral("border: 2px solid; border-color: rgb(235, 235, 235); "
                               "selection-background-color: rgb(235, 235, 235); "
                               "selection-color: rgb(58, 58, 58);"),
                QStringLiteral("QPushButton{border: 2px solid; border-color: rgb(235, 235, 235);} "
                               "QPushButton:hover{background-color: rgb(235, 235, 235); "
                               "color: rgb(58, 58, 58);}"),
                QStringLiteral("border: 2px solid; border-color: rgb(235, 235, 235);")};
    if (theme == QLatin1String("light"))
        return {QStringLiteral("background-color: rgb(235, 235, 235); color: rgb(0, 0, 0);"),
                QStringLiteral("border: 2px solid; border-color: rgb(0, 0, 0); "
                               "selection-background-color: rgb(0, 0, 0); "
                               "selection-color: rgb(235, 235, 235);"),
                QStringLiteral("QPushButton{border: 2px solid; border-color: rgb(0, 0, 0);} "
                               "QPushButton:hover{background-color: rgb(0, 0, 0); "
                               "color: rgb(235, 235, 235);}"),
                QStringLiteral("border: 2px solid; border-color: rgb(0, 0, 0);")};
    if (theme == QLatin1String("green"))
        return {QStringLiteral("background-color: rgb(0, 0, 0); color: rgb(127, 255, 127);"),
                QStringLiteral("border: 2px solid; border-color: rgb(127, 255, 127); "
                               "selection-background-color: rgb(127, 255, 127); "
                               "selection-color: rgb(0, 0, 0);"),
                QStringLiteral("QPushButton{border: 2px solid; border-color: rgb(127, 255, 127);} "
                               "QPushButton:hover{background-color: rgb(127, 255, 127); "
                               "color: rgb(0, 0, 0);}"),
                QStringLiteral("border: 2px solid; border-color: rgb(127, 255, 127);")};
    if (theme == QLatin1String("bernstein"))
        return {QStringLiteral("background-color: rgb(0, 0, 0); color: rgb(238, 160, 64);"),
                QStringLiteral("border: 2px solid; border-color: rgb(238, 160, 64); "
                               "selection-background-color: rgb(238, 160, 64); "
                               "selection-color: rgb(0, 0, 0);"),
                QStringLiteral("QPushButton{border: 2px solid; border-color: rgb(238, 160, 64);} "
                               "QPushButton:hover{background-color: rgb(238, 160, 64); "
                               "color: rgb(0, 0, 0);}"),
                QStringLiteral("border: 2px solid; border-color: rgb(238, 160, 64);")};
    // Every name not matched above ends here, not only "none", so a misspelt theme in a data row
    // makes the test expect empty sheets. A null QString compares equal to an empty one, which is
    // what an unstyled widget returns.
    return {}; // "none": nothing applied, the toolkit's own look
}

// Checks every widget of the settings dialog that the theme touches, and that the theme
// touches nothing else.
void verifySettingsSheets(Settings &dlg, const Sheets &expected)
{
    QCOMPARE(dlg.styleSheet(), expected.window);
    const QList<QLineEdit *> fields = dlg.findChildren<QLineEdit *>();
    // findChildren searches all levels, so the count covers fields inside group boxes or pages
    // too. Without it the loop below would pass on an empty list. A new line edit, also the inner
    // one of a spin box or an editable combo box, changes the number.
    QCOMPARE(fields.size(), 22);
    for (QLineEdit *field : fields) {
        QVERIFY2(field->styleSheet() == expected.field, qPrintable(field->objectName()));
    }
    QCOMPARE(dlg.findChild<QPushButton *>(QStringLiteral("btnClose"))->styleSheet(), expected.button);
    QCOMPARE(dlg.findChild<QComboBox *>(QStringLiteral("cmbTheme"))->styleSheet(), expected.border);
    // styleSheet() returns only what was set on the widget itself. Labels get their colours by
    // inheriting the window's sheet, so their own text has to stay empty.
    for (QLabel *label : dlg.findChildren<QLabel *>())
        QVERIFY2(label->styleSheet().isEmpty(), qPrintable(label->objectName()));
}

// Info is checked for the window and button sheets only; the field and border texts of Sheets are
// not compared here.
void verifyInfoSheets(Info &dlg, const Sheets &expected)
{
    QCOMPARE(dlg.styleSheet(), expected.window);
    QCOMPARE(dlg.findChild<QPushButton *>(QStringLiteral("btnClose"))->styleSheet(), expected.button);
    for (QLabel *label : dlg.findChildren<QLabel *>())
        QVERIFY2(label->styleSheet().isEmpty(), qPrintable(label->objectName()));
}

} // namespace

// The helpers fail through QCOMPARE, which only leaves the helper; stop the test as well.
#define CHECKED(call)                                                                                        \
    do {                                                                                                     \
        call;                                                                                                \
        if (QTest::currentTestFailed())                                                                      \
            return;                                                                                          \
    } while (false)

class TestDialogThemes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void settingsSheets_data();
    void settingsSheets();
    void infoSheets_data();
    void infoSheets();
    void unknownModeLeavesSheets_data();
    void unknownModeLeavesSheets();
};

void TestDialogThemes::initTestCase()
{
    // addApplicationFont returns -1 when the font cannot be loaded. A failure in this function
    // keeps Qt Test from running the tests at all.
    QVERIFY(QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/carolingia.ttf")) >= 0);
}

void TestDialogThemes::init()
{
    // Runs before every data row, as the rows write different modes into the same configuration.
    ConfigFile::reset();
}

// Shared by both dialogs' tests so that they face the same modes. It has to be called from a _data
// function, because addColumn and newRow fill the table of the test about to run.
static void addThemeRows()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("theme");
    QTest::newRow("0 dark") << QStringLiteral("0") << QStringLiteral("dark");
    QTest::newRow("1 light") << QStringLiteral("1") << QStringLiteral("light");
    QTest::newRow("2 green") << QStringLiteral("2") << QStringLiteral("green");
    QTest::newRow("3 bernstein") << QStringLiteral("3") << QStringLiteral("bernstein");
    // Text that is no number ends in the same theme as 0, unlike a number outside 0 to 3, which
    // changes nothing.
    QTest::newRow("non-numeric reads as dark") << QStringLiteral("abc") << QStringLiteral("dark");
}

void TestDialogThemes::settingsSheets_data()
{
    addThemeRows();
}

void TestDialogThemes::settingsSheets()
{
    QFETCH(QString, mode);
    QFETCH(QString, theme);
    ConfigFile::writeMode(mode);

    // Themed by its constructor already, and again on every showing.
    Settings dlg;
    CHECKED(verifySettingsSheets(dlg, expectedSheets(theme)));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // Showing applies the theme a second time, and the result must equal the first: a sheet that
    // was appended to instead of replaced would fail here.
    CHECKED(verifySettingsSheets(dlg, expectedSheets(theme)));
}

void TestDialogThemes::infoSheets_data()
{
    addThemeRows();
}

void TestDialogThemes::infoSheets()
{
    QFETCH(QString, mode);
    QFETCH(QString, theme);
    ConfigFile::writeMode(mode);

    // Not themed until it is shown.
    Info dlg;
    CHECKED(verifyInfoSheets(dlg, expectedSheets(QStringLiteral("none"))));
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    CHECKED(verifyInfoSheets(dlg, expectedSheets(theme)));
}

void TestDialogThemes::unknownModeLeavesSheets_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("7") << QStringLiteral("7");
    QTest::newRow("-1") << QStringLiteral("-1");
    // The themes are numbered 0 to 3, so 4 and -1 are the nearest numbers outside on either side.
    QTest::newRow("4") << QStringLiteral("4");
}

void TestDialogThemes::unknownModeLeavesSheets()
{
    QFETCH(QString, mode);

    // Nothing applied before: the sheets stay empty.
    ConfigFile::writeMode(mode);
    {
        // The inner block destroys these two dialogs before the second half starts with new ones.
        // Both are shown first, so that every moment at which a theme could be applied has passed.
        Settings settings;
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        CHECKED(verifySettingsSheets(settings, expectedSheets(QStringLiteral("none"))));
        Info info;
        info.show();
        QVERIFY(QTest::qWaitForWindowExposed(&info));
        CHECKED(verifyInfoSheets(info, expectedSheets(QStringLiteral("none"))));
    }

    // A theme applied before stays when the number turns unknown.
    ConfigFile::writeMode(QStringLiteral("2"));
    Settings settings;
    Info info;
    settings.show();
    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&info));
    // Hiding comes first because show() on a visible widget does nothing, and the new number would
    // then never be looked at.
    settings.hide();
    info.hide();
    ConfigFile::writeMode(mode);
    settings.show();
    info.show();
    QVERIFY(QTest::qWaitForWindowExposed(&info));
    // Green tells the cases apart: cleared sheets would be empty, and a fallback to mode 0 would
    // be dark.
    CHECKED(verifySettingsSheets(settings, expectedSheets(QStringLiteral("green"))));
    CHECKED(verifyInfoSheets(info, expectedSheets(QStringLiteral("green"))));
    // Nothing was written back either.
    QCOMPARE(ConfigFile::read(Config::GroupUser, QString::fromLatin1(Config::Mode)).toString(), mode);
}

QTEST_MAIN(TestDialogThemes)
#include "tst_dialogthemes.moc"
