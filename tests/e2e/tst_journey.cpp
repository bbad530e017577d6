// A player's first evening with the real client, driven only through real X input
// (xdotool) and watched only from outside: the bytes that reach the demo world, the files
// the client writes, window titles and screenshots.
//
// The steps build on each other and run in declaration order; each one names what it
// checks, and a screenshot of the screen is kept for every step in the output directory.

#include "tests/common/XTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using XTool::key;
using XTool::run;
using XTool::type;

namespace
{

const QString MainTitle = QStringLiteral("^Skarvenn Kelvor$");
const QString SettingsTitle = QStringLiteral("^Einstellungen$");
const QByteArray Name = "Xaver";
const QByteArray Password = "Wolke7-geheim";

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The INI file as the client wrote it: "group/key" -> raw value.
QMap<QString, QString> readIni(const QString &path)
{
    QMap<QString, QString> values;
    QString group;
    for (const QByteArray &raw : readFile(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
        } else if (const int eq = line.indexOf(QLatin1Char('=')); eq > 0) {
            values.insert(group + QLatin1Char('/') + line.left(eq), line.mid(eq + 1));
        }
    }
    return values;
}

QByteArray printable(const QByteArray &bytes)
{
    return bytes.toPercentEncoding(" !\"#$&'()*+,-./:;<=>?@[]^_`{|}~");
}

} // namespace

class TestJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void step01_firstStartWritesConfiguration();
    void step02_connectByKeyboard();
    void step03_credentialsInSettingsDialog();
    void step04_tickAutologinAndLog();
    void step05_reconnectLogsInByItself();
    void step06_walkWithKeypad();
    void step07_functionKeysSendMacros();
    void step08_historyRecall();
    void step09_logFileHasNoPassword();
    void step10_helpKeysKeepWindowResponsive();
    void step11_changeTheme();
    void step12_quitWithEscape();

private:
    void screenshot(const QString &name);
    QString config(const QString &key) const { return readIni(configPath).value(key); }
    // The client writes every change at once; the file is read until it says so.
    bool waitConfig(const QString &key, const QString &value, int timeoutMs = 10000) const
    {
        return QTest::qWaitFor([&] { return config(key) == value; }, timeoutMs);
    }
    // Bytes the demo world received from clients since the mark.
    QByteArray sinceMark() const { return readFile(transcriptPath).mid(mark); }
    bool waitSent(const QByteArray &expected, int timeoutMs = 10000) const
    {
        return QTest::qWaitFor([&] { return sinceMark().contains(expected); }, timeoutMs);
    }
    void setMark() { mark = readFile(transcriptPath).size(); }
    bool waitServerSays(const QString &line, int timeoutMs = 10000);
    bool activateMain() { return XTool::focusWindow(mainWindow); }
    // Every step starts from the same place, whatever the step before it left: the main
    // window focused and the command line empty with the focus in it (Up puts the focus there
    // and recalls the newest command, which is then cleared).
    bool startInCommandLine()
    {
        return activateMain() && key(QStringLiteral("Up")) && key(QStringLiteral("ctrl+a BackSpace"));
    }
    // Presses a walking key once the window it goes to has the focus and Num Lock is on. A
    // press that came at a moment the focus or Num Lock had been taken away (xdotool itself
    // toggles Num Lock around keypad keys, and a loaded machine may let that race) is pressed
    // again once both are back; a press made under the right conditions is never repeated.
    bool walk(const QString &keys, const QByteArray &expected);

    QTemporaryDir binDir;
    QTemporaryDir workDir;
    QTemporaryDir serverDir;
    QString outDir;
    QString binary;
    QString configPath;
    QString transcriptPath;
    QProcess server;
    QByteArray serverOut;
    quint16 port = 0;
    QProcess client;
    QString mainWindow;
    qint64 mark = 0;
    int shot = 0;
};

void TestJourney::initTestCase()
{
    for (const char *tool : {"xdotool", "xset", "import"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (run under tools/x11-run.sh)");

    outDir = qEnvironmentVariable("KELVOR_JOURNEY_OUTPUT",
                                  QCoreApplication::applicationDirPath() + QStringLiteral("/journey"));
    QVERIFY(QDir().mkpath(outDir));
    // Only the screenshots of an earlier run go: the directory may be one of the caller's.
    QDir out(outDir);
    for (const QString &old : out.entryList({QStringLiteral("[0-9][0-9]-*.png")}, QDir::Files))
        QVERIFY(out.remove(old));
    qInfo("screenshots go to %s", qPrintable(outDir));

    // The binary gets a directory of its own, so its Kelvor.kv is private to this run.
    binary = binDir.path() + QStringLiteral("/kelvor");
    QVERIFY(QFile::copy(QStringLiteral(KELVOR_BINARY), binary));
    QVERIFY(QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    configPath = binDir.path() + QStringLiteral("/Kelvor.kv");

    transcriptPath = serverDir.path() + QStringLiteral("/transcript.bin");
    // Without Mira's tells, which would land in the middle of what the journey checks.
    server.start(QStringLiteral(DEMO_WORLD_BINARY),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--transcript"),
                  transcriptPath, QStringLiteral("--tells"), QStringLiteral("0")});
    QVERIFY(server.waitForStarted(5000));
    const QRegularExpression re(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QVERIFY(QTest::qWaitFor(
        [&] {
            serverOut += server.readAllStandardOutput();
            const auto m = re.match(QString::fromUtf8(serverOut));
            if (m.hasMatch())
                port = quint16(m.captured(1).toUInt());
            return port != 0;
        },
        10000));
}

void TestJourney::cleanupTestCase()
{
    for (QProcess *p : {&client, &server}) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    qInfo("screenshots kept in %s", qPrintable(outDir));
}

void TestJourney::screenshot(const QString &name)
{
    const QString file =
        QStringLiteral("%1/%2-%3.png").arg(outDir).arg(++shot, 2, 10, QLatin1Char('0')).arg(name);
    if (run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file}, 20000)
            .isNull())
        qWarning("screenshot %s failed", qPrintable(file));
}

bool TestJourney::waitServerSays(const QString &line, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            serverOut += server.readAllStandardOutput();
            return serverOut.contains(line.toUtf8());
        },
        timeoutMs);
}

bool TestJourney::walk(const QString &keys, const QByteArray &expected)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (XTool::focusedWindow() != mainWindow && !activateMain())
            return false;
        if (!XTool::numLockIsOn() && !XTool::switchNumLockOn())
            return false;
        if (!key(keys))
            return false;
        if (expected.isEmpty() || waitSent(expected, 5000))
            return true;
        const bool conditionsHeld = XTool::focusedWindow() == mainWindow && XTool::numLockIsOn();
        if (conditionsHeld)
            return waitSent(expected);
        qWarning("%s pressed while the window or Num Lock was not ready; pressed again", qPrintable(keys));
    }
    return false;
}

void TestJourney::step01_firstStartWritesConfiguration()
{
    QVERIFY(!QFileInfo::exists(configPath));
    client.setWorkingDirectory(workDir.path());
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(binary, QStringList());
    QVERIFY(client.waitForStarted(10000));
    mainWindow = XTool::findWindow(MainTitle, 30000);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not show");
    screenshot(QStringLiteral("first-start"));

    // The configuration beside the binary, complete; the logs below the working directory.
    QTRY_COMPARE_WITH_TIMEOUT(readIni(configPath).size(), 28, 10000);
    const auto ini = readIni(configPath);
    for (const char *key : {"mode", "address", "port", "tls", "autologin", "login", "pass", "key"})
        QVERIFY2(ini.contains(QStringLiteral("User/") + QLatin1String(key)), key);
    for (int n = 1; n <= 10; ++n) {
        QVERIFY(ini.contains(QStringLiteral("Buttons/button%1text").arg(n)));
        QVERIFY(ini.contains(QStringLiteral("Buttons/button%1cmd").arg(n)));
    }
    QCOMPARE(ini.value(QStringLiteral("User/port")), QStringLiteral("4712"));
    QCOMPARE(ini.value(QStringLiteral("User/autologin")), QStringLiteral("0"));
    QCOMPARE(ini.value(QStringLiteral("User/login")), QString());
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                .match(ini.value(QStringLiteral("User/key")))
                .hasMatch());
    QVERIFY(QFileInfo(workDir.path() + QStringLiteral("/logs")).isDir());
    QVERIFY(!QFileInfo::exists(workDir.path() + QStringLiteral("/Kelvor.kv")));
}

void TestJourney::step02_connectByKeyboard()
{
    QVERIFY(activateMain());
    setMark();
    // Up puts the focus into the command line from wherever it is; then the tab order
    // runs command line, address, port.
    QVERIFY(key(QStringLiteral("Up")));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(type(QStringLiteral("127.0.0.1")));
    QVERIFY2(waitConfig(QStringLiteral("User/address"), QStringLiteral("127.0.0.1")),
             qPrintable(QStringLiteral("address is '%1'").arg(config(QStringLiteral("User/address")))));
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(type(QString::number(port)));
    QVERIFY2(waitConfig(QStringLiteral("User/port"), QString::number(port)),
             qPrintable(QStringLiteral("port is '%1'").arg(config(QStringLiteral("User/port")))));
    QVERIFY(key(QStringLiteral("shift+Tab")));
    QVERIFY(key(QStringLiteral("Return")));

    QVERIFY2(waitServerSays(QStringLiteral("client 1 connected")), serverOut.constData());
    // The client answered the demo world's negotiation: WILL TTYPE, DO EOR, its terminal name.
    QVERIFY2(waitSent(QByteArray("\xff\xfa\x18\x00MurvaskTerminal\xff\xf0", 21)),
             printable(sinceMark()).constData());
    QVERIFY(sinceMark().contains(QByteArray("\xff\xfb\x18", 3)));
    QVERIFY(sinceMark().contains(QByteArray("\xff\xfd\x19", 3)));
    screenshot(QStringLiteral("connected"));
}

void TestJourney::step03_credentialsInSettingsDialog()
{
    QVERIFY(key(QStringLiteral("ctrl+s")));
    const QString dialog = XTool::findWindow(SettingsTitle);
    QVERIFY2(!dialog.isEmpty(), "Ctrl+S did not open \"Einstellungen\"");
    QVERIFY(XTool::focusWindow(dialog));

    // The dialog opens with the focus on the character name: typed letters go there, and
    // none of them reaches the theme box before it on the form.
    QVERIFY(type(QString::fromLatin1(Name)));
    QVERIFY2(waitConfig(QStringLiteral("User/login"), QString::fromLatin1(Name)),
             qPrintable(QStringLiteral("the character name field does not have the focus; login is '%1'")
                            .arg(config(QStringLiteral("User/login")))));
    QCOMPARE(config(QStringLiteral("User/mode")), QStringLiteral("0"));

    // Tab order leChar, lePW. The password is stored, but not as it was typed.
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(type(QString::fromLatin1(Password)));
    QTRY_VERIFY_WITH_TIMEOUT(config(QStringLiteral("User/pass")).size() > 32, 10000);
    QVERIFY(!readFile(configPath).contains(Password));
    QCOMPARE(config(QStringLiteral("User/mode")), QStringLiteral("0"));
    screenshot(QStringLiteral("settings-credentials"));

    QVERIFY(key(QStringLiteral("Escape")));
    QVERIFY2(XTool::waitWindowGone(SettingsTitle), "Escape did not close the settings dialog");
    QCOMPARE(client.state(), QProcess::Running);
}

void TestJourney::step04_tickAutologinAndLog()
{
    QVERIFY(activateMain());
    const QString tls = config(QStringLiteral("User/tls"));
    // The check boxes come last in the window's tab order, right before the console, which
    // comes before the command line: from the command line (Up puts the focus there),
    // Shift+Tab three times reaches "Autologin" and Space ticks it.
    QVERIFY(key(QStringLiteral("Up")));
    QVERIFY(key(QStringLiteral("shift+Tab shift+Tab shift+Tab space")));
    QVERIFY2(waitConfig(QStringLiteral("User/autologin"), QStringLiteral("1")),
             "\"Autologin\" did not get the focus three steps back from the command line");
    QCOMPARE(config(QStringLiteral("User/tls")), tls); // the neighbour is untouched
    // "Log" is not stored; its file shows up with the next text (step 9 reads it).
    QVERIFY(QDir(workDir.path() + QStringLiteral("/logs")).entryList(QDir::Files).isEmpty());
    QVERIFY(key(QStringLiteral("Tab space")));
    screenshot(QStringLiteral("autologin-and-log"));
}

void TestJourney::step05_reconnectLogsInByItself()
{
    QVERIFY(activateMain());
    setMark();
    // Into the address field: Tab leaves the check boxes for the console (on a check box the
    // arrow keys only move between the boxes), Up there puts the focus into the command line
    // and Tab goes on to the address field. Return there ends the connection and Return
    // again opens a new one.
    QVERIFY(key(QStringLiteral("Tab Up Tab")));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(waitServerSays(QStringLiteral("client 1 disconnected")), serverOut.constData());
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(waitServerSays(QStringLiteral("client 2 connected")), serverOut.constData());

    // Name and password arrive without a key pressed.
    // (The client's telnet answers may sit between them.)
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     const QByteArray sent = sinceMark();
                     const int name = sent.indexOf(Name + "\r\n");
                     return name >= 0 && sent.indexOf(Password + "\r\n", name) > name;
                 },
                 10000),
             printable(sinceMark()).constData());
    QVERIFY2(waitServerSays(QStringLiteral("client 2 logged in")), serverOut.constData());
    screenshot(QStringLiteral("autologin"));
}

void TestJourney::step06_walkWithKeypad()
{
    QVERIFY(startInCommandLine());
    // Num Lock on, as the help text asks; checked from the X server's side before each press.
    QVERIFY2(XTool::switchNumLockOn(), "Num Lock is not on");

    setMark();
    const QList<QPair<QString, QByteArray>> walks{
        {QStringLiteral("KP_8"), "norden"},
        {QStringLiteral("KP_2"), "sueden"},
        {QStringLiteral("KP_9"), "nordosten"},
        {QStringLiteral("KP_1"), "suedwesten"},
        {QStringLiteral("KP_6"), "osten"},
        {QStringLiteral("KP_4"), "westen"},
        {QStringLiteral("KP_3"), "suedosten"},
        {QStringLiteral("KP_7"), "nordwesten"},
        {QStringLiteral("KP_5"), ""}, // plain 5 walks nowhere: nothing is sent
        {QStringLiteral("ctrl+KP_5"), "unten"},
        {QStringLiteral("alt+KP_5"), "oben"},
        {QStringLiteral("ctrl+KP_2"), "suedunten"},
        {QStringLiteral("alt+KP_8"), "nordoben"},
        {QStringLiteral("ctrl+KP_7"), "nordwestunten"},
        {QStringLiteral("alt+KP_3"), "suedostoben"},
        {QStringLiteral("ctrl+alt+KP_9"), "nordostunten"},
    };
    QByteArray expected;
    for (const auto &step : walks) {
        if (!step.second.isEmpty())
            expected += step.second + "\r\n";
        QVERIFY2(walk(step.first, step.second.isEmpty() ? QByteArray() : expected),
                 qPrintable(QStringLiteral("%1 should send %2; sent: %3")
                                .arg(step.first, QString::fromLatin1(step.second),
                                     QString::fromLatin1(printable(sinceMark())))));
    }
    // Keypad digits never land in the command line: Return now sends an empty line.
    QVERIFY(key(QStringLiteral("Return")));
    expected += "\r\n";
    QVERIFY(waitSent(expected));
    QCOMPARE(printable(sinceMark()), printable(expected));
    screenshot(QStringLiteral("walked"));
}

void TestJourney::step07_functionKeysSendMacros()
{
    QVERIFY(startInCommandLine());
    setMark();
    // The command line has the focus; there F4 alone opens its history list, so button 4
    // is asked for with Ctrl held.
    for (int n = 1; n <= 10; ++n)
        QVERIFY(key(n == 4 ? QStringLiteral("ctrl+F4") : QStringLiteral("F%1").arg(n)));
    const QByteArray expected = "i\r\nausruestung\r\ninfo\r\nliste\r\nfertigkeiten\r\n\r\n\r\n\r\n\r\n\r\n";
    QTRY_COMPARE_WITH_TIMEOUT(printable(sinceMark()), printable(expected), 10000);
    screenshot(QStringLiteral("macros"));
}

void TestJourney::step08_historyRecall()
{
    QVERIFY(startInCommandLine());
    setMark();
    QVERIFY(type(QStringLiteral("sag hallo")));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY(waitSent("sag hallo\r\n"));
    // Up from outside the command line brings back the newest entry.
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("Up")));
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(printable(sinceMark()), printable("sag hallo\r\nsag hallo\r\n"), 10000);
    screenshot(QStringLiteral("history"));
}

void TestJourney::step09_logFileHasNoPassword()
{
    const QDir logs(workDir.path() + QStringLiteral("/logs"));
    QTRY_COMPARE_WITH_TIMEOUT(logs.entryList(QDir::Files).size(), 1, 10000);
    const QString name = logs.entryList(QDir::Files).first();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-\\d{3}\\.log$"))
                 .match(name)
                 .hasMatch(),
             qPrintable(name));
    const QString path = logs.filePath(name);
    QTRY_VERIFY_WITH_TIMEOUT(readFile(path).contains("Du sagst: hallo"), 10000);
    const QByteArray log = readFile(path);
    QVERIFY(log.contains("Spieler) ?")); // server text
    QVERIFY(log.contains("\x1b[1;33m")); // with its colour codes
    QVERIFY(log.contains(Name + "\n"));  // the name the autologin sent
    QVERIFY(log.contains("norden\n"));   // walking commands
    QVERIFY(log.contains("nordostunten\n"));
    QVERIFY(log.contains("ausruestung\n")); // macro commands
    QVERIFY(log.contains("sag hallo\n"));   // typed commands
    QVERIFY(!log.contains(Password));       // never the password
    QVERIFY(!log.contains("\r"));
}

void TestJourney::step10_helpKeysKeepWindowResponsive()
{
    QVERIFY(startInCommandLine());
    QVERIFY(key(QStringLiteral("F11")));
    QVERIFY(key(QStringLiteral("F12")));
    screenshot(QStringLiteral("help-texts"));
    setMark();
    QVERIFY(type(QStringLiteral("schau")));
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_COMPARE_WITH_TIMEOUT(printable(sinceMark()), printable("schau\r\n"), 10000);
    QCOMPARE(XTool::findWindow(MainTitle), mainWindow);
    // The help texts are the client's own: nothing of them went to the server or the log.
    const QDir logs(workDir.path() + QStringLiteral("/logs"));
    QVERIFY(!readFile(logs.filePath(logs.entryList(QDir::Files).value(0))).contains("Funktionen"));
}

void TestJourney::step11_changeTheme()
{
    QCOMPARE(config(QStringLiteral("User/mode")), QStringLiteral("0"));
    QVERIFY(activateMain());
    QVERIFY(key(QStringLiteral("ctrl+s")));
    const QString dialog = XTool::findWindow(SettingsTitle);
    QVERIFY2(!dialog.isEmpty(), "Ctrl+S did not open \"Einstellungen\" again");
    QVERIFY(XTool::focusWindow(dialog));
    // The dialog opens on the character name again, wherever the focus was left last time;
    // the theme box sits right before it, and Down changes a closed combo box's choice (in
    // a text field it does nothing). The dialog is closed before the verdict, so that a
    // failure here does not take the last step with it.
    QVERIFY(key(QStringLiteral("shift+Tab Down")));
    const bool changed = waitConfig(QStringLiteral("User/mode"), QStringLiteral("1"));
    screenshot(QStringLiteral("settings-light-theme"));
    QVERIFY(key(QStringLiteral("Escape")));
    QVERIFY(XTool::waitWindowGone(SettingsTitle));
    QVERIFY2(changed, "the dialog did not open on the character name field");
    QCOMPARE(config(QStringLiteral("User/login")), QString::fromLatin1(Name));
    screenshot(QStringLiteral("main-light-theme"));
}

void TestJourney::step12_quitWithEscape()
{
    QVERIFY(activateMain());
    QVERIFY(key(QStringLiteral("Escape")));
    QVERIFY2(client.waitForFinished(15000), "Escape did not end the program");
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    QVERIFY2(waitServerSays(QStringLiteral("client 2 disconnected")), serverOut.constData());
    // What the run stored is still there for the next start.
    const auto ini = readIni(configPath);
    QCOMPARE(ini.value(QStringLiteral("User/autologin")), QStringLiteral("1"));
    QCOMPARE(ini.value(QStringLiteral("User/mode")), QStringLiteral("1"));
    QCOMPARE(ini.value(QStringLiteral("User/address")), QStringLiteral("127.0.0.1"));
}

QTEST_GUILESS_MAIN(TestJourney)
#include "tst_journey.moc"
