// The configuration file: completion with defaults at start, the generated vault key, the
// file's permissions.

#include "config/Config.h"
#include "config/DefaultSettings.h"

#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using Values = QMap<QString, QString>; // "Group/key" -> raw value to store before start

// Gives the same "Group/key" form that QSettings::allKeys() returns, so the result can be looked
// up in the map from readFile().
QString fullKey(const Config::Entry &e)
{
    return QString::fromLatin1(e.group) + QLatin1Char('/') + e.name;
}

// Changes the named keys and leaves the rest of an existing file as it is. Removal comes after
// setting, so a key given in both arguments ends up absent. The data reaches the disk when the
// local QSettings is destroyed on return.
void writeFile(const Values &values, const QStringList &removed = {})
{
    QSettings s(Config::filePath(), QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        s.setValue(it.key(), it.value());
    for (const QString &key : removed)
        s.remove(key);
}

// Reads with a settings object of its own and the same UTF-8 codec as writeFile(). Looking up an
// absent key in the result gives an empty string, so tests that must tell absent from empty use
// contains() or the size.
Values readFile()
{
    QSettings s(Config::filePath(), QSettings::IniFormat);
    s.setIniCodec("UTF-8");
    Values v;
    for (const QString &key : s.allKeys())
        v.insert(key, s.value(key).toString());
    return v;
}

// Follows a link to its target and returns 0 if nothing can be examined. The mask 07777 keeps the
// permission bits and drops the file type.
mode_t fileMode()
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(Config::filePath()).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Whatever a test left at the configuration path: a file, a link or a directory.
void removeConfigPath()
{
    // unlink() removes a link itself and not its target. It fails on a directory, which rmdir()
    // then removes if it is empty. With nothing at the path both calls fail and the result is
    // ignored.
    const QByteArray path = QFile::encodeName(Config::filePath());
    if (::unlink(path.constData()) != 0)
        ::rmdir(path.constData());
}

} // namespace

// All tests work on the one path Config::filePath(). QTest calls init() and cleanup() around every
// data row, so each row starts without a configuration file and sets up what it needs.
class TestDefaultSettings : public QObject
{
    Q_OBJECT

private slots:
    void init() { removeConfigPath(); }
    void cleanup() { removeConfigPath(); }
    void cleanupTestCase() { removeConfigPath(); }

    void keyTable();
    void completesFile_data();
    void completesFile();
    void generatedKey();
    void keyIsKeptAndRegeneratedWhenRemoved();
    void fileIsPrivate_data();
    void fileIsPrivate();
    void notARegularFileIsLeftAlone();
    void linkedFileOfOursIsUsed_data();
    void linkedFileOfOursIsUsed();
    void linkedForeignFileIsNeverWritten_data();
    void linkedForeignFileIsNeverWritten();
    void oversizedFileIsNeverRead();
    void umlautsStoredAsUtf8();
    void damagedFileGetsDefaults();
    void fileFormat();
    void accessorsRead_data();
    void accessorsRead();
    void accessorsWrite();
};

// Fixes the names and also their order. Eight User keys and ten button pairs make the 28 keys that
// other tests count, and fileFormat() relies on User/address being at index 1.
void TestDefaultSettings::keyTable()
{
    const auto &entries = Config::entries();
    QStringList names;
    for (const auto &e : entries)
        names << fullKey(e);
    QStringList expected = {QStringLiteral("User/mode"),      QStringLiteral("User/address"),
                            QStringLiteral("User/port"),      QStringLiteral("User/tls"),
                            QStringLiteral("User/autologin"), QStringLiteral("User/login"),
                            QStringLiteral("User/pass"),      QStringLiteral("User/key")};
    for (int n = 1; n <= 10; ++n)
        expected << QStringLiteral("Buttons/button%1text").arg(n)
                 << QStringLiteral("Buttons/button%1cmd").arg(n);
    QCOMPARE(names, expected);
}

void TestDefaultSettings::completesFile_data()
{
    QTest::addColumn<Values>("before");
    QTest::addColumn<QStringList>("removed");
    QTest::addColumn<Values>("after"); // expected values; keys not named here have their default

    QTest::newRow("missing file") << Values{} << QStringList{} << Values{};
    // An empty value counts as not set: the expected map is empty, so the test compares these keys
    // with their defaults.
    QTest::newRow("empty values get defaults") << Values{{"User/port", ""},
                                                         {"User/mode", ""},
                                                         {"Buttons/button1text", ""},
                                                         {"Buttons/button2cmd", ""}}
                                               << QStringList{} << Values{};
    // "0" and a single blank are not empty and therefore have to survive; trimming before the
    // check for emptiness would lose the blank.
    QTest::newRow("kept: tls 0, port 23, a single blank")
        << Values{{"User/tls", "0"}, {"User/port", "23"}, {"Buttons/button3text", " "}} << QStringList{}
        << Values{{"User/tls", "0"}, {"User/port", "23"}, {"Buttons/button3text", " "}};
    QTest::newRow("a stored tls 1 stays 1")
        << Values{{"User/tls", "1"}} << QStringList{} << Values{{"User/tls", "1"}};
    QTest::newRow("kept: login, pass, commands")
        << Values{{"User/login", "Alrik"}, {"User/pass", "x"}, {"Buttons/button6cmd", "sag a;sag b"}}
        << QStringList{}
        << Values{{"User/login", "Alrik"}, {"User/pass", "x"}, {"Buttons/button6cmd", "sag a;sag b"}};
    // Completion does not judge whether a value makes sense, so "abc" as a port is kept.
    QTest::newRow("non-numeric values are text, kept")
        << Values{{"User/port", "abc"}, {"User/mode", "7"}} << QStringList{}
        << Values{{"User/port", "abc"}, {"User/mode", "7"}};
    // Shows that filling in the missing keys does not touch a value that is there: port 23 stays.
    QTest::newRow("removed keys come back")
        << Values{{"User/port", "23"}}
        << QStringList{QStringLiteral("User/address"), QStringLiteral("Buttons/button10text")}
        << Values{{"User/port", "23"}};
}

void TestDefaultSettings::completesFile()
{
    QFETCH(Values, before);
    QFETCH(QStringList, removed);
    QFETCH(Values, after);

    // Both lists are empty just for the "missing file" row, which thus starts with no file at all.
    // The other rows change single keys in an otherwise complete file.
    if (!before.isEmpty() || !removed.isEmpty()) {
        DefaultSettings(); // a complete file to start from, as an earlier run leaves it
        writeFile(before, removed);
    }
    DefaultSettings();

    const Values file = readFile();
    // 8 User keys plus 10 buttons with 2 keys each; a stray extra key fails here as well.
    QCOMPARE(file.size(), 28);
    for (const auto &e : Config::entries()) {
        const QString key = fullKey(e);
        QVERIFY2(file.contains(key), qPrintable(key));
        // Keys named in the row have to match it and the rest have to match the table's default.
        // User/key is left out because it is generated anew; generatedKey() checks its form.
        if (after.contains(key))
            QCOMPARE(file.value(key), after.value(key));
        else if (e.name != QLatin1String(Config::Key))
            QCOMPARE(file.value(key), e.defaultValue);
    }
    // the documented defaults, spelled out once
    if (after.isEmpty()) {
        // The loop above takes its expectations from the same table as the program, so it cannot
        // notice a changed default. These literals can.
        QCOMPARE(file.value("User/port"), QStringLiteral("4712"));
        QCOMPARE(file.value("User/tls"), QStringLiteral("0"));
        QCOMPARE(file.value("User/autologin"), QStringLiteral("0"));
        QCOMPARE(file.value("User/mode"), QStringLiteral("0"));
        QCOMPARE(file.value("User/login"), QString());
        QCOMPARE(file.value("Buttons/button2text"), QStringLiteral("Ausrüstung"));
        QCOMPARE(file.value("Buttons/button5cmd"), QStringLiteral("fertigkeiten"));
        QCOMPARE(file.value("Buttons/button10text"), QStringLiteral("freier Button 5"));
        QCOMPARE(file.value("Buttons/button10cmd"), QString());
    }
}

void TestDefaultSettings::generatedKey()
{
    DefaultSettings();
    const QString key = readFile().value("User/key");
    // A UUID has 32 hex digits once braces and hyphens are gone; the pattern also requires lower
    // case.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(key).hasMatch(), qPrintable(key));
    // the generated key is a version 4 UUID without braces and hyphens
    QCOMPARE(key.at(12), QLatin1Char('4'));
}

// A second start must keep the stored key. Once the key is removed, the next start has to create a
// different one, which rules out a fixed value or one remembered from before.
void TestDefaultSettings::keyIsKeptAndRegeneratedWhenRemoved()
{
    DefaultSettings();
    const QString first = readFile().value("User/key");
    DefaultSettings();
    QCOMPARE(readFile().value("User/key"), first);

    writeFile({}, {QStringLiteral("User/key")});
    DefaultSettings();
    const QString second = readFile().value("User/key");
    QCOMPARE(second.size(), 32);
    QVERIFY(second != first);
}

void TestDefaultSettings::fileIsPrivate_data()
{
    QTest::addColumn<int>("existingMode"); // 0: no file yet
    // For an existing file this is existingMode & 0700: 0755 becomes 0700 and 0444 becomes 0400.
    QTest::addColumn<int>("expectedMode");
    QTest::newRow("new file") << 0 << 0600;
    QTest::newRow("existing 0644") << 0644 << 0600;
    QTest::newRow("existing 0666") << 0666 << 0600;
    QTest::newRow("existing 0640") << 0640 << 0600;
    QTest::newRow("already 0600") << 0600 << 0600;
    // the owner's own rights are the player's business: none is added, none is taken
    QTest::newRow("read-only 0400 stays read-only") << 0400 << 0400;
    QTest::newRow("read-only 0444 keeps the owner's read") << 0444 << 0400;
    QTest::newRow("0755 keeps the owner's bits") << 0755 << 0700;
}

void TestDefaultSettings::fileIsPrivate()
{
    QFETCH(int, existingMode);
    QFETCH(int, expectedMode);
    QByteArray before;
    // The first start makes the file complete, so the second has nothing to add. The mode is then
    // set by hand and confirmed, and the content is kept for the comparison below.
    if (existingMode) {
        DefaultSettings();
        QCOMPARE(::chmod(QFile::encodeName(Config::filePath()).constData(), mode_t(existingMode)), 0);
        QCOMPARE(fileMode(), mode_t(existingMode));
        QFile f(Config::filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }
    DefaultSettings();
    // Holds for a file just created as well as for one whose mode was too wide.
    QCOMPARE(fileMode(), mode_t(expectedMode));
    if (existingMode) {
        // a complete file is not rewritten
        QFile f(Config::filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
    // 0200 is the owner's write bit. The read-only rows end here because the rest of the test
    // stores a value.
    if (!(expectedMode & 0200))
        return;

    // a later write through another settings object keeps the mode
    {
        // The caller owns the object from Config::open(). It is destroyed at the end of the block,
        // which writes the file before the mode is checked. QSettings may write by replacing the
        // file, so the mode has to be looked at again.
        std::unique_ptr<QSettings> s(Config::open());
        s->setValue(QStringLiteral("User/login"), QStringLiteral("Alrik"));
    }
    QCOMPARE(fileMode(), mode_t(expectedMode));
    QCOMPARE(readFile().value("User/login"), QStringLiteral("Alrik"));
}

// With a directory in the file's place, neither protectFile() nor opening and closing the settings
// may change its type or its mode.
void TestDefaultSettings::notARegularFileIsLeftAlone()
{
    const QByteArray path = QFile::encodeName(Config::filePath());
    // mkdir() applies the process umask, so the check for 0755 at the end needs a umask that
    // clears none of these bits, such as 022.
    QCOMPARE(::mkdir(path.constData(), 0755), 0);
    Config::protectFile();
    std::unique_ptr<QSettings> s(Config::open());
    // Destroying the object first lets anything it does on closing happen before the directory is
    // examined.
    s.reset();
    struct stat st;
    QCOMPARE(::lstat(path.constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(mode_t(st.st_mode & 07777), mode_t(0755));
}

void TestDefaultSettings::linkedFileOfOursIsUsed_data()
{
    QTest::addColumn<QByteArray>("content"); // what the linked file holds; "-" for no file yet
    QTest::newRow("settings of ours") << QByteArray("[User]\nlogin=Alrik\n");
    QTest::newRow("an empty file") << QByteArray();
    QTest::newRow("no file yet") << QByteArray("-");
}

// Kelvor.kv kept elsewhere through a link: used like a file in place, owner-only, and still
// a link afterwards.
void TestDefaultSettings::linkedFileOfOursIsUsed()
{
    QFETCH(QByteArray, content);
    const QByteArray path = QFile::encodeName(Config::filePath());
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString target = elsewhere.filePath(QStringLiteral("Kelvor.kv"));
    const QByteArray targetName = QFile::encodeName(target);
    // Without a target file the link points to nothing, and the program has to create the file at
    // the far end.
    if (content != "-") {
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write(content);
        t.close();
        // A mode wider than owner-only, so that the 0600 expected below proves a change.
        QCOMPARE(::chmod(targetName.constData(), 0644), 0);
    }
    QCOMPARE(::symlink(targetName.constData(), path.constData()), 0);

    DefaultSettings();
    {
        std::unique_ptr<QSettings> s(Config::open());
        Config::setText(s.get(), Config::userKey(Config::Address), QStringLiteral("mud.example"));
    }
    // A link to settings of ours, to an empty file or to no file yet is an ordinary case and must
    // not produce a message.
    QVERIFY(Config::takeNotices().isEmpty());

    struct stat st;
    // lstat() looks at the link itself and shows that it was not replaced by a plain file; stat()
    // below follows it to the target, whose mode must be owner-only.
    QCOMPARE(::lstat(path.constData(), &st), 0);
    QVERIFY(S_ISLNK(st.st_mode));
    QCOMPARE(::stat(targetName.constData(), &st), 0);
    QCOMPARE(mode_t(st.st_mode & 07777), mode_t(0600));
    QFile t(target);
    QVERIFY(t.open(QIODevice::ReadOnly));
    const QByteArray bytes = t.readAll();
    // Reads the target directly, so the address must have been written through the link.
    QVERIFY2(bytes.contains("address=mud.example"), bytes.constData());
    // Just the row that begins with settings has a login to keep.
    if (content.startsWith("[User]"))
        QVERIFY(bytes.contains("login=Alrik"));
}

void TestDefaultSettings::linkedForeignFileIsNeverWritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("a copy of the password list")
        << QByteArray("root:x:0:0:root:/root:/bin/bash\ndaemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n");
    // This one is well-formed INI, so being readable as settings is not enough to count as ours.
    QTest::newRow("another program's settings") << QByteArray("[Window]\nwidth=800\n");
    QTest::newRow("a script") << QByteArray("#!/bin/sh\necho hallo\n");
}

// A link to a file that is not ours: the file keeps every byte and its mode, the player is
// told once, and the run goes on with the defaults.
void TestDefaultSettings::linkedForeignFileIsNeverWritten()
{
    QFETCH(QByteArray, content);
    const QByteArray path = QFile::encodeName(Config::filePath());
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString target = elsewhere.filePath(QStringLiteral("passwd"));
    const QByteArray targetName = QFile::encodeName(target);
    {
        // The inner block closes the file, so the content is on disk before the mode is set and
        // the link is made.
        QFile t(target);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write(content);
    }
    QCOMPARE(::chmod(targetName.constData(), 0644), 0);
    QCOMPARE(::symlink(targetName.constData(), path.constData()), 0);

    // Discards messages left from earlier, so that the count below covers this test alone.
    Config::takeNotices();
    DefaultSettings();
    {
        std::unique_ptr<QSettings> s(Config::open());
        Config::setText(s.get(), Config::userKey(Config::Address), QStringLiteral("mud.example"));
        // The foreign file has no port, so the default has to come from settings completed
        // somewhere else.
        QCOMPARE(Config::text(s.get(), Config::userKey(Config::Port)), QStringLiteral("4712"));
    }
    {
        // A second settings object must see what the first one wrote, although the linked file
        // stays as it was: changes last for the run even if they cannot go to the configured path.
        std::unique_ptr<QSettings> s(Config::open());
        QCOMPARE(Config::text(s.get(), Config::userKey(Config::Address)), QStringLiteral("mud.example"));
    }
    const QStringList told = Config::takeNotices();
    // The start and two calls of Config::open() all meet the foreign file, yet there is one
    // message.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(QStringLiteral("\n<Kelvor> Kelvor.kv verweist auf eine Datei, die keine "
                                                    "Kelvor-Einstellungen enthält")),
             qPrintable(told.first()));

    QFile t(target);
    QVERIFY(t.open(QIODevice::ReadOnly));
    QCOMPARE(t.readAll(), content);
    struct stat st;
    QCOMPARE(::stat(targetName.constData(), &st), 0);
    // The mode has to stay 0644 too, so restricting permissions must not reach through the link to
    // a foreign file.
    QCOMPARE(mode_t(st.st_mode & 07777), mode_t(0644));
    QCOMPARE(::lstat(path.constData(), &st), 0);
    QVERIFY(S_ISLNK(st.st_mode));
}

// A Kelvor.kv past the size bound is neither read nor rewritten: the player is told once, and
// the run goes on with the defaults in a stand-in.
void TestDefaultSettings::oversizedFileIsNeverRead()
{
    // The port 23 stands at the very beginning, so reading even the first part of the file would
    // show up in the check for 4712.
    QByteArray big("[User]\nport=23\n[Buttons]\n");
    // Each added line is an INI comment of 2 + 100 + 1 = 103 bytes. The loop stops at the first
    // size above the bound, so the file exceeds it by at most 103 bytes.
    while (big.size() <= Config::MaxSettingsFile)
        big += "; " + QByteArray(100, 'x') + "\n";
    {
        QFile file(Config::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(big), qint64(big.size()));
    }
    Config::takeNotices();
    DefaultSettings();
    {
        std::unique_ptr<QSettings> s(Config::open());
        QCOMPARE(Config::text(s.get(), Config::userKey(Config::Port)), QStringLiteral("4712"));
        // Setting a value must not reach the big file either; the byte comparison at the end
        // covers this.
        Config::setText(s.get(), Config::userKey(Config::Address), QStringLiteral("mud.example"));
    }
    const QStringList told = Config::takeNotices();
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(QStringLiteral("\n<Kelvor> Kelvor.kv ist mit 1,0 MB zu groß für eine "
                                                    "Einstellungsdatei (höchstens 1 MB).")),
             qPrintable(told.first()));
    QFile file(Config::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == big);
}

void TestDefaultSettings::umlautsStoredAsUtf8()
{
    DefaultSettings();
    QFile f(Config::filePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // 0xC3 0xBC is "ü" in UTF-8. Without the UTF-8 codec QSettings would write an escape sequence
    // instead of these two bytes. In the literal, the hex escape ends at the "s" because that is
    // not a hex digit.
    QVERIFY(bytes.contains("button2text=Ausr\xc3\xbcstung"));
    QVERIFY(bytes.contains("[User]"));
    QVERIFY(bytes.contains("[Buttons]"));
}

void TestDefaultSettings::damagedFileGetsDefaults()
{
    QFile f(Config::filePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\x00\xff\xfe garbage [User\nport\n=\n[Buttons]\nbutton1text\n\x80\x81", 40);
    f.close();
    // Starting on unreadable content must still leave a file that reads back with the defaults and
    // a key of full length.
    DefaultSettings();
    const Values file = readFile();
    QCOMPARE(file.value("User/port"), QStringLiteral("4712"));
    QCOMPARE(file.value("Buttons/button1text"), QStringLiteral("Inventar"));
    QCOMPARE(file.value("User/key").size(), 32);
}

// The tests defined below this macro run as well, because QTest finds them through their
// declarations in the class.
QTEST_GUILESS_MAIN(TestDefaultSettings)
#include "tst_defaultsettings.moc"

// The file as the program writes it, byte for byte: two groups, 28 keys, UTF-8 text.
void TestDefaultSettings::fileFormat()
{
    // A fixed key makes the whole file predictable. The other 27 keys are missing at this point
    // and are filled in by the start.
    writeFile(Values{{"User/key", "0123456789abcdef0123456789abcdef"}});
    DefaultSettings();
    QFile file(Config::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray expected = "[Buttons]\n";
    // Keys stand in string order, not in table order: button10 comes before button1cmd because "0"
    // sorts before "c". A renamed key may therefore have to move in this list.
    const char *const buttons[] = {
        "button10cmd=",
        "button10text=freier Button 5",
        "button1cmd=i",
        "button1text=Inventar",
        "button2cmd=ausruestung",
        "button2text=Ausr\xC3\xBCstung",
        "button3cmd=info",
        "button3text=Attribute",
        "button4cmd=liste",
        "button4text=Quests",
        "button5cmd=fertigkeiten",
        "button5text=Fertigkeiten",
        "button6cmd=",
        "button6text=freier Button 1",
        "button7cmd=",
        "button7text=freier Button 2",
        "button8cmd=",
        "button8text=freier Button 3",
        "button9cmd=",
        "button9text=freier Button 4",
    };
    for (const char *line : buttons)
        expected += QByteArray(line) + '\n';
    // The address comes from the table, at the index whose name keyTable() checks. The other
    // values are spelled out, so a changed default has to be changed here too.
    expected +=
        "\n[User]\naddress=" + QString::fromUtf8(Config::entries()[1].defaultValue.toUtf8()).toUtf8() +
        "\nautologin=0\nkey=0123456789abcdef0123456789abcdef\nlogin=\nmode=0\npass=\nport=4712\ntls=0\n";
    QCOMPARE(file.readAll(), expected);
}

// Typed reads by the full key, from a file written by another settings object.
void TestDefaultSettings::accessorsRead_data()
{
    QTest::addColumn<QString>("stored"); // null: the key is not in the file
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    QTest::newRow("missing") << QString() << QString() << 0;
    // A stored empty value reads like a missing key, since a null and an empty QString compare
    // equal.
    QTest::newRow("empty") << QStringLiteral("") << QString() << 0;
    QTest::newRow("number") << QStringLiteral("23") << QStringLiteral("23") << 23;
    QTest::newRow("negative number") << QStringLiteral("-1") << QStringLiteral("-1") << -1;
    // Text that is not a number reads as 0, so number() alone cannot tell it from a stored 0 or a
    // missing key.
    QTest::newRow("not a number") << QStringLiteral("abc") << QStringLiteral("abc") << 0;
    QTest::newRow("a single blank") << QStringLiteral(" ") << QStringLiteral(" ") << 0;
    QTest::newRow("umlauts") << QStringLiteral("Ausrüstung") << QStringLiteral("Ausrüstung") << 0;
}

void TestDefaultSettings::accessorsRead()
{
    QFETCH(QString, stored);
    QFETCH(QString, text);
    QFETCH(int, number);
    // One key from each group, so an accessor that ignores the group or assumes User fails on one
    // of them.
    const Config::FullKey keys[] = {Config::userKey(Config::Port), Config::buttonCmd(10)};
    for (const Config::FullKey &key : keys) {
        const QString path = QString::fromLatin1(key.group) + QLatin1Char('/') + key.name;
        // A null value means removing the key, while an empty one is stored. No start has
        // completed the file, so it holds just what this test put there and a missing key stays
        // missing.
        if (stored.isNull())
            writeFile({}, {path});
        else
            writeFile({{path, stored}});
        std::unique_ptr<QSettings> s(Config::open());
        QCOMPARE(Config::text(s.get(), key), text);
        QCOMPARE(Config::number(s.get(), key), number);
        // The same name in the other group is another key.
        const Config::FullKey other{key.group == Config::GroupUser ? Config::GroupButtons : Config::GroupUser,
                                    key.name};
        QCOMPARE(Config::text(s.get(), other), QString());
        // If an accessor left its group open, the next full key would be looked up inside it, for
        // example as User/User/port.
        QVERIFY(s->group().isEmpty());
    }
}

// Writes by the full key reach another settings object at once and the file as text, and
// leave no group open behind them.
void TestDefaultSettings::accessorsWrite()
{
    DefaultSettings();
    // Both objects are open at the same time. QSettings objects on the same file within one
    // process share their changes, so the reader sees the values without a sync or reopening.
    std::unique_ptr<QSettings> writer(Config::open());
    std::unique_ptr<QSettings> reader(Config::open());
    Config::setNumber(writer.get(), Config::userKey(Config::Mode), 3);
    Config::setText(writer.get(), Config::userKey(Config::Login), QStringLiteral("Jörg"));
    // A semicolon can start a comment in an INI file, so this value shows that a command list
    // comes back whole.
    Config::setText(writer.get(), Config::buttonText(7), QStringLiteral("sag a;sag b"));
    QVERIFY(writer->group().isEmpty());
    QCOMPARE(Config::number(reader.get(), Config::userKey(Config::Mode)), 3);
    QCOMPARE(Config::text(reader.get(), Config::userKey(Config::Login)), QStringLiteral("Jörg"));
    QCOMPARE(Config::text(reader.get(), Config::buttonText(7)), QStringLiteral("sag a;sag b"));
    // Destroying both objects writes what is pending before readFile() opens the file with a fresh
    // one.
    writer.reset();
    reader.reset();
    const Values file = readFile();
    // The count is unchanged, so the three writes went to existing keys and did not add any under
    // a wrong group or name.
    QCOMPARE(file.size(), 28);
    QCOMPARE(file.value("User/mode"), QStringLiteral("3"));
    QCOMPARE(file.value("User/login"), QStringLiteral("Jörg"));
    QCOMPARE(file.value("Buttons/button7text"), QStringLiteral("sag a;sag b"));
}
