// A player's first evening with the real client, driven only through real X input
// (xdotool) and watched only from outside: the bytes that reach the demo world, the files
// the client writes, window titles and screenshots.
//
// The steps build on each other and run in declaration order; each one names what it
// checks, and a screenshot of the screen is kept for every step in the output directory.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace
{

const QString MainTitle = QStringLiteral("^Skarvenn Kelvor$");
const QString SettingsTitle = QStringLiteral("^Einstellungen$");
const QByteArray Name = "Xaver";
const QByteArray Password = "Wolke7-geheim";

// Runs a helper program to its end; returns its standard output, or a null array on failure.
QByteArray run(const QString &program, const QStringList &args, int timeoutMs = 15000,
               int *exitCode = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    if (exitCode)
        *exitCode = p.exitCode();
    if (p.exitStatus() != QProcess::NormalExit || (!exitCode && p.exitCode() != 0))
        return {};
    const QByteArray out = p.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

QByteArray xdo(const QStringList &args, int timeoutMs = 15000)
{
    return run(QStringLiteral("xdotool"), args, timeoutMs);
}

// Polls until the condition holds; the condition is checked at least once after the
// deadline so that a slow machine does not turn a success into a failure.
bool poll(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return condition();
        QTest::qWait(20);
    }
    return true;
}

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
    bool waitConfig(const QString &key, const QString &value, int timeoutMs = 5000) const
    {
        return poll([&] { return config(key) == value; }, timeoutMs);
    }
    // Bytes the demo world received from clients since the mark.
    QByteArray sinceMark() const { return readFile(transcriptPath).mid(mark); }
    bool waitSent(const QByteArray &expected, int timeoutMs = 10000) const
    {
        return poll([&] { return sinceMark().contains(expected); }, timeoutMs);
    }
    void setMark() { mark = readFile(transcriptPath).size(); }
    bool waitServerSays(const QString &line, int timeoutMs = 10000);
    bool key(const QString &keys)
    {
        return !xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), keys}).isNull();
    }
    bool type(const QString &text)
    {
        return !xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}).isNull();
    }
    QString findWindow(const QString &title, int timeoutMs = 20000);
    bool waitWindowGone(const QString &title, int timeoutMs = 10000);
    bool activate(const QString &window);
    bool activateMain() { return activate(mainWindow); }
    bool clickCheckBox(const QString &configKey, int thirdOfCell);
    bool clickAddressField();
    // x of a point in the connection row: column 0 to 4, at sixths 1, 3 or 5 of the cell.
    int rowX(int column, int sixth) const
    {
        const int margin = 11, spacing = 6;
        const int cell = (geometry.value(QStringLiteral("WIDTH")) - 2 * margin - 4 * spacing) / 5;
        return geometry.value(QStringLiteral("X")) + margin + column * (cell + spacing) + cell * sixth / 6;
    }
    QMap<QString, int> geometry;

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
    int checkBoxRowY = -1; // found when ticking Autologin, reused for Log
};

void TestJourney::initTestCase()
{
    for (const char *tool : {"xdotool", "import"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (run under tools/x11-run.sh)");

    outDir = qEnvironmentVariable("KELVOR_JOURNEY_OUTPUT",
                                  QCoreApplication::applicationDirPath() + QStringLiteral("/journey"));
    QDir(outDir).removeRecursively();
    QVERIFY(QDir().mkpath(outDir));
    qInfo("screenshots go to %s", qPrintable(outDir));

    // The binary gets a directory of its own, so its Kelvor.kv is private to this run.
    binary = binDir.path() + QStringLiteral("/kelvor");
    QVERIFY(QFile::copy(QStringLiteral(KELVOR_BINARY), binary));
    QVERIFY(QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    configPath = binDir.path() + QStringLiteral("/Kelvor.kv");

    transcriptPath = serverDir.path() + QStringLiteral("/transcript.bin");
    server.start(QStringLiteral(DEMO_WORLD_BINARY), {QStringLiteral("--port"), QStringLiteral("0"),
                                                     QStringLiteral("--transcript"), transcriptPath});
    QVERIFY(server.waitForStarted(5000));
    const QRegularExpression re(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QVERIFY(poll(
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
    return poll(
        [&] {
            serverOut += server.readAllStandardOutput();
            return serverOut.contains(line.toUtf8());
        },
        timeoutMs);
}

QString TestJourney::findWindow(const QString &title, int timeoutMs)
{
    const QByteArray out = xdo({QStringLiteral("search"), QStringLiteral("--sync"),
                                QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title},
                               timeoutMs);
    const QList<QByteArray> ids = out.trimmed().split('\n');
    return ids.isEmpty() ? QString() : QString::fromLatin1(ids.last().trimmed());
}

// True once no visible window has the title any more.
bool TestJourney::waitWindowGone(const QString &title, int timeoutMs)
{
    return poll(
        [&] {
            int code = 0;
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title}, 5000,
                &code);
            return code != 0;
        },
        timeoutMs);
}

bool TestJourney::activate(const QString &window)
{
    // Xvfb runs without a window manager, and windowactivate needs one; giving the window
    // the input focus directly is what a window manager would do.
    if (!xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, 3000).isNull())
        return true;
    return !xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}).isNull();
}

void TestJourney::step01_firstStartWritesConfiguration()
{
    QVERIFY(!QFileInfo::exists(configPath));
    client.setWorkingDirectory(workDir.path());
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(binary, QStringList());
    QVERIFY(client.waitForStarted(10000));
    mainWindow = findWindow(MainTitle, 30000);
    QVERIFY2(!mainWindow.isEmpty(), "the main window did not show");
    screenshot(QStringLiteral("first-start"));

    // The configuration beside the binary, complete; the logs below the working directory.
    QVERIFY(poll([&] { return readIni(configPath).size() == 28; }, 10000));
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
    const QString dialog = findWindow(SettingsTitle);
    QVERIFY2(!dialog.isEmpty(), "Ctrl+S did not open \"Einstellungen\"");
    QVERIFY(activate(dialog));

    // The character field may not be the first to have the focus (the theme box comes first
    // on the form). A letter that starts no theme name finds out harmlessly where we are.
    QVERIFY(type(QStringLiteral("x")));
    if (!waitConfig(QStringLiteral("User/login"), QStringLiteral("x"), 2000)) {
        QVERIFY(key(QStringLiteral("Tab")));
        QVERIFY(type(QStringLiteral("x")));
        QVERIFY2(waitConfig(QStringLiteral("User/login"), QStringLiteral("x")),
                 "cannot reach the field leChar");
    }
    QVERIFY(key(QStringLiteral("BackSpace")));
    QVERIFY(type(QString::fromLatin1(Name)));
    QVERIFY(waitConfig(QStringLiteral("User/login"), QString::fromLatin1(Name)));

    // Tab order leChar, lePW. The password is stored, but not as it was typed.
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(type(QString::fromLatin1(Password)));
    QVERIFY(poll([&] { return config(QStringLiteral("User/pass")).size() > 32; }, 5000));
    QVERIFY(!readFile(configPath).contains(Password));
    QCOMPARE(config(QStringLiteral("User/mode")), QStringLiteral("0"));
    screenshot(QStringLiteral("settings-credentials"));

    QVERIFY(key(QStringLiteral("Escape")));
    QVERIFY2(waitWindowGone(SettingsTitle),
             "Escape did not close the settings dialog");
    QCOMPARE(client.state(), QProcess::Running);
}

bool TestJourney::clickCheckBox(const QString &configKey, int thirdOfCell)
{
    // The check boxes share the third cell of the connection row (address, port, check
    // boxes, connect, quit), above the two rows of macro buttons; the five columns are of
    // equal width. Where exactly the row lies depends on the fonts, so the row is searched
    // upwards from the macro buttons, inside the check boxes' column only (what else lies
    // in that column is the command line above and macro button 3 below, both harmless).
    const QByteArray shell =
        xdo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), mainWindow});
    geometry.clear();
    for (const QByteArray &line : shell.split('\n')) {
        const QList<QByteArray> kv = line.split('=');
        if (kv.size() == 2)
            geometry.insert(QString::fromLatin1(kv[0]), kv[1].toInt());
    }
    if (!geometry.contains(QStringLiteral("WIDTH")))
        return false;
    const int x = rowX(2, 2 * thirdOfCell + 1);
    const int bottom = geometry.value(QStringLiteral("Y")) + geometry.value(QStringLiteral("HEIGHT"));
    const QString before = config(configKey);

    QList<int> rows;
    if (checkBoxRowY >= 0)
        rows << checkBoxRowY;
    for (int fromBottom = 190; fromBottom <= 260; fromBottom += 10)
        rows << bottom - fromBottom;
    for (int y : rows) {
        xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x), QString::number(y)});
        xdo({QStringLiteral("click"), QStringLiteral("1")});
        if (configKey.isEmpty() || poll([&] { return config(configKey) != before; }, 800)) {
            checkBoxRowY = y;
            return true;
        }
    }
    return false;
}

bool TestJourney::clickAddressField()
{
    if (checkBoxRowY < 0)
        return false;
    // The address field is the first cell of the check boxes' row.
    return !xdo({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(rowX(0, 3)),
                 QString::number(checkBoxRowY)})
                .isNull() &&
           !xdo({QStringLiteral("click"), QStringLiteral("1")}).isNull();
}

void TestJourney::step04_tickAutologinAndLog()
{
    QVERIFY(activateMain());
    const QString tls = config(QStringLiteral("User/tls"));
    QVERIFY2(clickCheckBox(QStringLiteral("User/autologin"), 1), "could not tick \"Autologin\"");
    QCOMPARE(config(QStringLiteral("User/autologin")), QStringLiteral("1"));
    QCOMPARE(config(QStringLiteral("User/tls")), tls); // the neighbour is untouched
    // "Log" is not stored; its file shows up with the next text (step 9 reads it).
    QVERIFY(QDir(workDir.path() + QStringLiteral("/logs")).entryList(QDir::Files).isEmpty());
    QVERIFY(clickCheckBox(QString(), 2));
    screenshot(QStringLiteral("autologin-and-log"));
}

void TestJourney::step05_reconnectLogsInByItself()
{
    QVERIFY(activateMain());
    setMark();
    // Into the address field (the click on "Log" left the focus there); Return in the
    // address field ends the connection and Return again opens a new one.
    QVERIFY(clickAddressField());
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(waitServerSays(QStringLiteral("client 1 disconnected")), serverOut.constData());
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(waitServerSays(QStringLiteral("client 2 connected")), serverOut.constData());

    // Name and password arrive without a key pressed.
    // (The client's telnet answers may sit between them.)
    QVERIFY2(poll(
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
    QVERIFY(activateMain());
    // Num Lock on, as the help text asks; checked from the X server's side. (xdotool itself
    // presses Num Lock around keypad keys as it sees fit, so the state may flip afterwards;
    // the keys still arrive as keypad digits.)
    auto numLockOn = [] {
        return QRegularExpression(QStringLiteral("Num Lock:\\s+on"))
            .match(QString::fromLatin1(run(QStringLiteral("xset"), {QStringLiteral("q")})))
            .hasMatch();
    };
    if (!QStandardPaths::findExecutable(QStringLiteral("numlockx")).isEmpty())
        QVERIFY(!run(QStringLiteral("numlockx"), {QStringLiteral("on")}).isNull());
    else if (!numLockOn())
        QVERIFY(key(QStringLiteral("Num_Lock")));
    if (QStandardPaths::findExecutable(QStringLiteral("xset")).isEmpty())
        qWarning("xset (x11-xserver-utils) is missing: Num Lock is not checked on the X server");
    else
        QVERIFY2(poll(numLockOn, 5000), "Num Lock is not on");

    QVERIFY(key(QStringLiteral("Up"))); // focus into the command line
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
    for (const auto &walk : walks) {
        QVERIFY(key(walk.first));
        if (walk.second.isEmpty())
            continue;
        expected += walk.second + "\r\n";
        QVERIFY2(waitSent(expected), qPrintable(QStringLiteral("%1 should send %2; sent: %3")
                                                    .arg(walk.first, QString::fromLatin1(walk.second),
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
    QVERIFY(activateMain());
    setMark();
    // The command line has the focus; there F4 alone opens its history list, so button 4
    // is asked for with Ctrl held.
    for (int n = 1; n <= 10; ++n)
        QVERIFY(key(n == 4 ? QStringLiteral("ctrl+F4") : QStringLiteral("F%1").arg(n)));
    const QByteArray expected = "i\r\nausruestung\r\ninfo\r\nliste\r\nfertigkeiten\r\n\r\n\r\n\r\n\r\n\r\n";
    QVERIFY2(poll([&] { return sinceMark() == expected; }, 10000), printable(sinceMark()).constData());
    screenshot(QStringLiteral("macros"));
}

void TestJourney::step08_historyRecall()
{
    QVERIFY(activateMain());
    setMark();
    QVERIFY(type(QStringLiteral("sag hallo")));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY(waitSent("sag hallo\r\n"));
    // Up from outside the command line brings back the newest entry.
    QVERIFY(key(QStringLiteral("Tab")));
    QVERIFY(key(QStringLiteral("Up")));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(poll([&] { return sinceMark() == "sag hallo\r\nsag hallo\r\n"; }, 10000),
             printable(sinceMark()).constData());
    screenshot(QStringLiteral("history"));
}

void TestJourney::step09_logFileHasNoPassword()
{
    const QDir logs(workDir.path() + QStringLiteral("/logs"));
    QVERIFY(poll([&] { return logs.entryList(QDir::Files).size() == 1; }, 5000));
    const QString name = logs.entryList(QDir::Files).first();
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-\\d{3}\\.log$"))
                 .match(name)
                 .hasMatch(),
             qPrintable(name));
    const QString path = logs.filePath(name);
    QVERIFY(poll([&] { return readFile(path).contains("Du sagst: hallo"); }, 10000));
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
    QVERIFY(activateMain());
    QVERIFY(key(QStringLiteral("F11")));
    QVERIFY(key(QStringLiteral("F12")));
    screenshot(QStringLiteral("help-texts"));
    setMark();
    QVERIFY(type(QStringLiteral("schau")));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY2(poll([&] { return sinceMark() == "schau\r\n"; }, 10000), printable(sinceMark()).constData());
    QCOMPARE(findWindow(MainTitle), mainWindow);
    // The help texts are the client's own: nothing of them went to the server or the log.
    const QDir logs(workDir.path() + QStringLiteral("/logs"));
    QVERIFY(!readFile(logs.filePath(logs.entryList(QDir::Files).value(0))).contains("Funktionen"));
}

void TestJourney::step11_changeTheme()
{
    QCOMPARE(config(QStringLiteral("User/mode")), QStringLiteral("0"));
    QVERIFY(activateMain());
    QVERIFY(key(QStringLiteral("ctrl+s")));
    const QString dialog = findWindow(SettingsTitle);
    QVERIFY2(!dialog.isEmpty(), "Ctrl+S did not open \"Einstellungen\" again");
    QVERIFY(activate(dialog));
    // The dialog kept its focus in the password field; the theme box sits before the
    // character field. Down changes a closed combo box's choice and does nothing in a field.
    bool changed = false;
    for (int attempt = 0; attempt < 4 && !changed; ++attempt) {
        QVERIFY(key(QStringLiteral("shift+Tab")));
        QVERIFY(key(QStringLiteral("Down")));
        changed = poll([&] { return config(QStringLiteral("User/mode")) != QLatin1String("0"); }, 1000);
    }
    QVERIFY2(changed, "could not reach the theme box");
    QCOMPARE(config(QStringLiteral("User/mode")), QStringLiteral("1"));
    QCOMPARE(config(QStringLiteral("User/login")), QString::fromLatin1(Name));
    screenshot(QStringLiteral("settings-light-theme"));
    QVERIFY(key(QStringLiteral("Escape")));
    QVERIFY(waitWindowGone(SettingsTitle));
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
