// The game session on its own: the automatic login, the session log and the echo state,
// driven step by step as the server and the player would, with a recorder for a link.

#include "ansi/LayoutCost.h"
#include "config/Config.h"
#include "crypto/Crypto.h"
#include "rules/Rule.h"
#include "session/GameSession.h"
#include "session/SessionLink.h"
#include "tests/common/ConfigFile.h"
#include "tests/common/ScratchDir.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace
{

// Records what the session sends; connected unless told otherwise.
class RecordingLink : public SessionLink
{
public:
    bool isConnected() const override { return connected; }
    void send(const QByteArray &bytes) override { sent += bytes; }

    bool connected = true;
    QByteArray sent;
};

// One step of a script, written "who:what":
//   S:text  the server sends a chunk (\n for a line end, %C3 for a raw byte)
//   T:text  the player types a line (B: a macro button, K: a keypad walk)
//   A:1/A:0 the Autologin box ticked/cleared
//   E:1/E:0 the server switches its echo on (a password prompt) or off
//   N:      a new connection
using Script = QStringList;

// Characters from U+0300 on that fill the held display by themselves.
constexpr int HeldDisplayLimitInDearChars = GameSession::HeldDisplayLimit / LayoutCost::Complex;

QByteArray bytesOf(const QString &text)
{
    return QByteArray::fromPercentEncoding(text.toUtf8());
}

} // namespace

class TestGameSession : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchDir> scratch;
    std::unique_ptr<QSettings> config;
    std::unique_ptr<Crypto::Crypto> vault;
    RecordingLink link;
    std::unique_ptr<GameSession> session;

    static void store(const QString &autologin, const QString &login, const QString &password)
    {
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Autologin), autologin);
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Login), login);
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Pass),
                          password.isEmpty() ? QString() : Crypto::Crypto().EncryptBase64(password));
    }

    void play(const Script &script)
    {
        for (const QString &step : script) {
            const QString what = step.mid(2);
            switch (step.at(0).toLatin1()) {
            case 'S': {
                const QByteArray chunk = bytesOf(what);
                session->receive(chunk.constData(), chunk.size());
                break;
            }
            case 'T':
                session->sendCommand(what, GameSession::Source::Typed);
                break;
            case 'B':
                session->sendCommand(what, GameSession::Source::Button);
                break;
            case 'K':
                session->sendCommand(what, GameSession::Source::Keypad);
                break;
            case 'A':
                Config::setText(config.get(), Config::userKey(Config::Autologin), what);
                break;
            case 'E':
                session->setServerEcho(what == QLatin1String("1"));
                break;
            case 'N':
                session->connectionStarted();
                break;
            case 'H':
                session->holdDisplay(what == QLatin1String("1"));
                break;
            case 'U':
                session->showStatus(what);
                break;
            default:
                QFAIL(qPrintable(QStringLiteral("bad step ") + step));
            }
        }
    }

    QString onlyLog() const
    {
        const QDir logs(QDir::currentPath() + QStringLiteral("/logs"));
        const QStringList files = logs.entryList(QStringList{QStringLiteral("*.log")}, QDir::Files);
        return files.size() == 1 ? logs.filePath(files.first()) : QString();
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

private slots:
    void init()
    {
        scratch.reset(new ScratchDir);
        QVERIFY(scratch->isValid());
        QVERIFY(QDir().mkpath(QStringLiteral("logs")));
        ConfigFile::reset();
        config.reset(Config::open());
        vault.reset(new Crypto::Crypto);
        link = RecordingLink();
        session.reset(new GameSession(config.get(), vault.get(), &link));
        session->connectionStarted();
    }

    void cleanup()
    {
        session.reset();
        vault.reset();
        config.reset();
        scratch.reset();
    }

    void autologin_data()
    {
        QTest::addColumn<QString>("autologin");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QByteArray>("sent");
        const QString on = QStringLiteral("1");
        const QString pw = QStringLiteral("geheim");
        const QString bob = QStringLiteral("S:Bob sagt: Wie heisst Du (Name/neuer Spieler) ? Password: ");

        // Ordinary logins.
        QTest::newRow("name prompt") << on << pw << Script{"S:Dein Name (Spieler) ?"}
                                     << QByteArray("Thorin\n");
        QTest::newRow("both prompts in one chunk")
            << on << pw << Script{"S:Dein Name (Spieler) ? Password: "} << QByteArray("Thorin\ngeheim\n");
        QTest::newRow("prompts in separate chunks")
            << on << pw << Script{"S:Willkommen!\nWie heisst Du (Name/neuer Spieler) ? ", "S:Password: "}
            << QByteArray("Thorin\ngeheim\n");
        QTest::newRow("a greeting that asks for input first")
            << on << pw << Script{"S:Willkommen! Druecke Return: ", "T:", "S:(Spieler) ? ", "S:Password: "}
            << QByteArray("\nThorin\ngeheim\n");
        QTest::newRow("the real prompt after the same words in a finished line")
            << on << pw
            << Script{"S:Bob sagt: (Spieler) ?\nWie heisst Du (Name/neuer Spieler) ? ", "S:Password: "}
            << QByteArray("Thorin\ngeheim\n");
        QTest::newRow("each prompt answered once")
            << on << pw << Script{"S:(Spieler) ?", "S:Password: ", "S:(Spieler) ? ", "S:Password: "}
            << QByteArray("Thorin\ngeheim\n");

        // What the login leaves alone.
        QTest::newRow("name prompt split across chunks")
            << on << pw << Script{"S:(Spiel", "S:er) ? Password:"} << QByteArray();
        QTest::newRow("password split across chunks")
            << on << pw << Script{"S:(Spieler) ?", "S:Pass", "S:word: "} << QByteArray("Thorin\n");
        QTest::newRow("lower-case password")
            << on << pw << Script{"S:(Spieler) ?", "S:password: "} << QByteArray("Thorin\n");
        QTest::newRow("name prompt without blank")
            << on << pw << Script{"S:(Spieler)?", "S:Password: "} << QByteArray();
        QTest::newRow("password prompt without a name sent")
            << on << pw << Script{"S:Password: "} << QByteArray();
        QTest::newRow("password before the name prompt on its line")
            << on << pw << Script{"S:Password vergessen? (Spieler) ?"} << QByteArray("Thorin\n");
        QTest::newRow("autologin off")
            << QStringLiteral("0") << pw << Script{"S:(Spieler) ? Password:"} << QByteArray();
        QTest::newRow("empty password")
            << on << QString() << Script{"S:(Spieler) ? Password:"} << QByteArray();

        // The player takes over.
        QTest::newRow("a typed line between the prompts")
            << on << pw << Script{"S:(Spieler) ?", "T:wer", "S:Password: "} << QByteArray("Thorin\nwer\n");
        QTest::newRow("a macro between the prompts")
            << on << pw << Script{"S:(Spieler) ?", "B:i", "S:Password: "} << QByteArray("Thorin\ni\n");
        QTest::newRow("a walk between the prompts")
            << on << pw << Script{"S:(Spieler) ?", "K:norden", "S:Password: "}
            << QByteArray("Thorin\nnorden\n");

        // Chat holding the prompts' words mid-game.
        QTest::newRow("split real prompt, login by hand, then chat")
            << on << pw
            << Script{"S:Wie heisst Du (Name/neuer Spie",
                      "S:ler) ? ",
                      "T:Testheld",
                      "S:Password: ",
                      "E:1",
                      "T:meinpw",
                      "E:0",
                      "T:schau",
                      bob}
            << QByteArray("Testheld\nmeinpw\nschau\n");
        QTest::newRow("box ticked after a login by hand, then chat")
            << QStringLiteral("0") << pw << Script{"S:Wie heisst Du (Name/neuer Spieler) ? ",
                                                   "T:Testheld",
                                                   "S:Password: ",
                                                   "E:1",
                                                   "T:meinpw",
                                                   "E:0",
                                                   "A:1",
                                                   bob}
            << QByteArray("Testheld\nmeinpw\n");
        QTest::newRow("name prompt in one chat line, Password in a later one")
            << on << pw
            << Script{"S:Bob sagt: Wie heisst Du (Name/neuer Spieler) ?\n",
                      "S:Alice sagt: Mein Password ist weg\n"}
            << QByteArray();
        QTest::newRow("both in chat lines of one chunk")
            << on << pw << Script{"S:Bob sagt: (Spieler) ?\nAlice sagt: Password\n> "} << QByteArray();
        QTest::newRow("chat after an automatic login")
            << on << pw << Script{"S:(Spieler) ? ", "S:Password: ", "S:> ", bob}
            << QByteArray("Thorin\ngeheim\n");

        // A new connection logs in again.
        QTest::newRow("next connection answered again")
            << on << pw
            << Script{"S:(Spiel", "S:er) ? ", "T:Testheld", "N:", "S:(Spieler) ? ", "S:Password: "}
            << QByteArray("Testheld\nThorin\ngeheim\n");
    }

    void autologin()
    {
        QFETCH(QString, autologin);
        QFETCH(QString, password);
        QFETCH(Script, script);
        QFETCH(QByteArray, sent);
        store(autologin, QStringLiteral("Thorin"), password);
        play(script);
        QCOMPARE(link.sent, sent);
    }

    // Prompts while not connected: nothing goes out, and the flags are set anyway, as the
    // login answers each prompt once.
    void promptsWhileUnconnected()
    {
        store(QStringLiteral("1"), QStringLiteral("Thorin"), QStringLiteral("geheim"));
        link.connected = false;
        play({"S:(Spieler) ? Password:"});
        QCOMPARE(link.sent, QByteArray());
        link.connected = true;
        play({"S:(Spieler) ? Password:"});
        QCOMPARE(link.sent, QByteArray());
    }

    void logContent_data()
    {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QByteArray>("logged");

        QTest::newRow("game text as received, colour codes and all")
            << Script{"S:\x1b[31mRot\x1b[0m\n", "S:Tab\tGlocke\x07\n"}
            << QByteArray("\x1b[31mRot\x1b[0m\nTab\tGlocke\x07\n");
        QTest::newRow("commands with a line feed, after the text before them")
            << Script{"S:> ", "T:schau", "B:i", "K:norden"} << QByteArray("> schau\ni\nnorden\n");
        QTest::newRow("a line typed while the server echoes stays out")
            << Script{"S:Password: ", "E:1", "T:geheim", "B:sag hallo", "E:0", "T:schau"}
            << QByteArray("Password: sag hallo\nschau\n");
        QTest::newRow("a character cut by a read boundary")
            << Script{"S:Gr%C3", "S:%BCn\n"} << QByteArray("Gr\xC3\xBCn\n");
    }

    void logContent()
    {
        QFETCH(Script, script);
        QFETCH(QByteArray, logged);
        session->setLogging(true);
        play(script);
        QCOMPARE(fileBytes(onlyLog()), logged);
    }

    // The automatic login's name is a command like any other; its password never shows.
    void loginInLog()
    {
        store(QStringLiteral("1"), QStringLiteral("Thorin"), QStringLiteral("geheim"));
        session->setLogging(true);
        QSignalSpy shown(session.get(), &GameSession::commandSent);
        play({"S:(Spieler) ? ", "S:Password: "});
        QCOMPARE(link.sent, QByteArray("Thorin\ngeheim\n"));
        QCOMPARE(fileBytes(onlyLog()), QByteArray("(Spieler) ? Thorin\nPassword: "));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toString(), QStringLiteral("Thorin"));
    }

    void nothingSentOrLoggedWhileUnconnected()
    {
        session->setLogging(true);
        link.connected = false;
        QVERIFY(!session->sendCommand(QStringLiteral("schau"), GameSession::Source::Typed));
        QCOMPARE(link.sent, QByteArray());
        QCOMPARE(onlyLog(), QString());
    }

    // A full device: told once per failure episode, and the message itself (which comes back
    // as a status text) is shown but never logged.
    void fullDeviceToldOnce()
    {
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full on this system");
        QStringList told;
        QStringList shown;
        connect(session.get(), &GameSession::logFailed, this, [&](const QString &message) {
            told << message;
            session->showStatus(message);
        });
        connect(session.get(), &GameSession::statusText, this, [&](const QString &text) { shown << text; });
        session->startLog(QStringLiteral("/dev/full"));
        play({"S:eins\n", "S:zwei\n", "T:schau"});
        QCOMPARE(told, QStringList{
                           QStringLiteral("\n<Kelvor> Log kann nicht geschrieben werden: Datenträger voll")});
        QCOMPARE(shown, told);
        QVERIFY(session->isLogging());
    }

    // Text that waits after a failed write is not dropped when the box is cleared and ticked
    // again: it goes to the old file if that works now, otherwise it leads the new one.
    void waitingTextSurvivesRetick_data()
    {
        QTest::addColumn<bool>("oldFileWorksAgain");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("inOld");
        QTest::addColumn<QByteArray>("inNew");
        const QByteArray note(SessionLog::Note);
        QTest::newRow("old file works again")
            << true << 0 << QByteArray("anfang\neins\n") << QByteArray("neu\n");
        QTest::newRow("old file still broken")
            << false << 0 << QByteArray("anfang\n") << QByteArray("eins\nneu\n");
        QTest::newRow("too much waited")
            << false << SessionLog::MaxPending << QByteArray("anfang\n") << QByteArray(note + "neu\n");
    }

    void waitingTextSurvivesRetick()
    {
        QFETCH(bool, oldFileWorksAgain);
        QFETCH(int, size);
        QFETCH(QByteArray, inOld);
        QFETCH(QByteArray, inNew);
        const QString dir = QDir::currentPath() + QStringLiteral("/alt");
        QVERIFY(QDir().mkpath(dir));
        const QString oldPath = dir + QStringLiteral("/a.log");
        const QString newPath = QDir::currentPath() + QStringLiteral("/b.log");
        session->startLog(oldPath);
        play({"S:anfang\n"});
        QVERIFY(QDir(dir).removeRecursively());
        play({"S:eins\n"});
        if (size > 0) {
            const QByteArray lots(size, 'x');
            session->receive(lots.constData(), lots.size());
        }
        session->setLogging(false);
        if (oldFileWorksAgain) {
            QVERIFY(QDir().mkpath(dir));
            QFile restored(oldPath);
            QVERIFY(restored.open(QIODevice::WriteOnly));
            restored.write("anfang\n");
        }
        session->startLog(newPath);
        play({"S:neu\n"});
        QCOMPARE(oldFileWorksAgain ? fileBytes(oldPath) : QByteArray("anfang\n"), inOld);
        QCOMPARE(fileBytes(newPath), inNew);
    }

    // The echo state: told when it changes, and back off with a new connection.
    void serverEcho()
    {
        QSignalSpy changes(session.get(), &GameSession::serverEchoChanged);
        session->setServerEcho(true);
        session->setServerEcho(true);
        QVERIFY(session->serverEchoes());
        session->connectionStarted();
        QVERIFY(!session->serverEchoes());
        session->setServerEcho(false);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.at(0).first().toBool(), true);
        QCOMPARE(changes.at(1).first().toBool(), false);
    }

    // Our own texts never pass the stream's decoder: a character the stream holds back comes
    // out whole after a status text in between.
    void statusTextLeavesStreamAlone()
    {
        QStringList game;
        QStringList status;
        connect(session.get(), &GameSession::gameText, this, [&](const QString &t) { game << t; });
        connect(session.get(), &GameSession::statusText, this, [&](const QString &t) { status << t; });
        session->setLogging(true);
        play({"S:Gr%C3"});
        session->showStatus(QStringLiteral("\n<Kelvor> Trenne Verbindung"));
        play({"S:%BCn\n"});
        QCOMPARE(game, (QStringList{QStringLiteral("Gr"), QStringLiteral("ün\n")}));
        QCOMPARE(status, QStringList{QStringLiteral("\n<Kelvor> Trenne Verbindung")});
        QCOMPARE(fileBytes(onlyLog()), QByteArray("Gr\n<Kelvor> Trenne Verbindungün\n"));
    }

    // Received lines come whole and plain, once each, in order; the open end of the stream
    // follows once it has stood still.
    void linesAndPrompt()
    {
        QStringList lines;
        connect(session.get(), &GameSession::lineReceived, this, [&](const QString &l) { lines << l; });
        play({"S:\x1b[1;31mEin Ork\x1b[0m kommt", "S: herein.\nDu siehst: ", "S:\x1b[3",
              "S:2mnichts\x1b[0m.\nHP: 10> "});
        QCOMPARE(lines, (QStringList{QStringLiteral("Ein Ork kommt herein."),
                                     QStringLiteral("Du siehst: nichts.")}));
        QTRY_COMPARE(lines.size(), 3);
        QCOMPARE(lines.last(), QStringLiteral("HP: 10> "));
        play({"S:schau\n"});
        QCOMPARE(lines.last(), QStringLiteral("schau"));
    }

    void rules_data()
    {
        QTest::addColumn<QVector<Rule>>("rules");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("shown"); // what gameText gave, chunks joined by "|"
        QTest::addColumn<QString>("spans"); // start+length:fg/bg, in order
        QTest::addColumn<int>("alerts");

        const auto rule = [](const char *pattern, int fg, int bg, bool gag, bool alert) {
            Rule r;
            r.pattern = QString::fromUtf8(pattern);
            r.foreground = fg;
            r.background = bg;
            r.gag = gag;
            r.alert = alert;
            return r;
        };
        const QString esc(QChar(0x1b));
        QTest::newRow("a line in two chunks is judged whole")
            << QVector<Rule>{rule("Ork kommt", -1, -1, true, false)} << false
            << Script{"S:Ein O", "S:rk kommt.\nHallo\n"} << QStringLiteral("Hallo\n") << QString() << 0;
        QTest::newRow("colour codes inside a match")
            << QVector<Rule>{rule("Ork kommt", 9, -1, false, false)} << false
            << Script{"S:Ein %1B[31mOrk%1B[0m kommt.\n"}
            << QStringLiteral("Ein ") + esc + QStringLiteral("[31mOrk") + esc + QStringLiteral("[0m kommt.\n")
            << QStringLiteral("4+9:9/-1") << 0;
        QTest::newRow("spans of later lines are counted from the chunk's start")
            << QVector<Rule>{rule("Ork", 1, 4, false, false)} << false << Script{"S:aa\nbb Ork\n"}
            << QStringLiteral("aa\nbb Ork\n") << QStringLiteral("6+3:1/4") << 0;
        QTest::newRow("a gagged line keeps its colour codes")
            << QVector<Rule>{rule("Spam", -1, -1, true, false)} << false << Script{"S:%1B[32mSpam\nText\n"}
            << esc + QStringLiteral("[32mText\n") << QString() << 0;
        QTest::newRow("an alert") << QVector<Rule>{rule("teilt Dir mit", -1, -1, false, true)} << false
                                  << Script{"S:Mira teilt Dir mit: Hallo!\nNichts\n"}
                                  << QStringLiteral("Mira teilt Dir mit: Hallo!\nNichts\n") << QString() << 1;
        QTest::newRow("a secret line meets only hiding rules")
            << QVector<Rule>{rule("geheim", 2, -1, false, true), rule("Spam", -1, -1, true, false)} << true
            << Script{"S:geheim\nSpam\n"} << QStringLiteral("geheim\n") << QString() << 0;
        QTest::newRow("no rule in force: chunks as they come")
            << QVector<Rule>{} << false << Script{"S:Ein O", "S:rk\n"} << QStringLiteral("Ein O|rk\n")
            << QString() << 0;
    }

    void rules()
    {
        QFETCH(QVector<Rule>, rules);
        QFETCH(bool, secret);
        QFETCH(Script, script);
        QFETCH(QString, shown);
        QFETCH(QString, spans);
        QFETCH(int, alerts);
        QStringList texts, marks;
        int alerted = 0;
        connect(session.get(), &GameSession::gameText, this, [&](const QString &t, const ColourSpans &s) {
            texts << t;
            for (const ColourSpan &span : s)
                marks << QStringLiteral("%1+%2:%3/%4")
                             .arg(span.start)
                             .arg(span.length)
                             .arg(span.foreground)
                             .arg(span.background);
        });
        connect(session.get(), &GameSession::attention, this, [&] { ++alerted; });
        session->setRules(rules);
        session->setServerEcho(secret);
        session->setLogging(true);
        play(script);
        QCOMPARE(texts.join(QLatin1Char('|')), shown);
        QCOMPARE(marks.join(QLatin1Char(' ')), spans);
        QCOMPARE(alerted, alerts);
        // The log has everything as received, gagged lines included.
        QByteArray received;
        for (const QString &step : script)
            received += bytesOf(step.mid(2));
        QCOMPARE(fileBytes(onlyLog()), received);
    }

    // A prompt (a line without line end) is judged and shown once it has stood for a moment;
    // its rest, if it comes later, is judged by itself.
    void promptJudgedAfterThePause()
    {
        Rule alert;
        alert.pattern = QStringLiteral("HP:");
        alert.alert = true;
        session->setRules({alert});
        QStringList texts;
        int alerted = 0;
        connect(session.get(), &GameSession::gameText, this, [&](const QString &t) { texts << t; });
        connect(session.get(), &GameSession::attention, this, [&] { ++alerted; });
        play({"S:Hallo\nHP: 10> "});
        QCOMPARE(texts, QStringList{QStringLiteral("Hallo\n")});
        QTRY_COMPARE(texts.size(), 2);
        QCOMPARE(texts.last(), QStringLiteral("HP: 10> "));
        QCOMPARE(alerted, 1);
        play({"S:schau\n"});
        QCOMPARE(texts.last(), QStringLiteral("schau\n"));
    }

    void heldDisplay_data()
    {
        QTest::addColumn<bool>("highlight"); // a rule colours "Ork"
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("events"); // text{spans}, [status], <command>, joined by "|"

        const QString as(4000, QLatin1Char('a'));
        const QString more(200, QLatin1Char('a'));
        const QString dear(HeldDisplayLimitInDearChars, QChar(0x0436));
        QTest::newRow("without a hold every chunk by itself")
            << false << Script{"S:eins\n", "S:zwei\n"} << QStringLiteral("eins\n|zwei\n");
        QTest::newRow("the chunks of one hold together")
            << false << Script{"H:1", "S:eins\n", "S:zw", "S:ei\n", "H:0"} << QStringLiteral("eins\nzwei\n");
        QTest::newRow("a status text after what came before it")
            << false << Script{"H:1", "S:eins\n", "U:Trenne", "S:zwei\n", "H:0"}
            << QStringLiteral("eins\n|[Trenne]|zwei\n");
        QTest::newRow("a command after what came before it")
            << false << Script{"H:1", "S:> ", "T:schau", "S:ok\n", "H:0"}
            << QStringLiteral("> |<schau>|ok\n");
        QTest::newRow("a long text is handed on while held")
            << false << Script{"H:1", "S:" + as, "S:" + more + "\n", "S:b\n", "H:0"}
            << as + more + QStringLiteral("\n|b\n");
        QTest::newRow("dear characters count more")
            << false << Script{"H:1", "S:" + dear, "S:b", "H:0"} << dear + QStringLiteral("|b");
        QTest::newRow("highlights counted from the start of what is handed on")
            << true << Script{"H:1", "S:aa\n", "S:bb Ork\n", "S:Ork\n", "H:0"}
            << QStringLiteral("aa\nbb Ork\nOrk\n{6+3 10+3}");
        QTest::newRow("nothing waits once the hold ends")
            << true << Script{"H:1", "S:Ork\n", "H:0", "S:x\n"} << QStringLiteral("Ork\n{0+3}|x\n");
    }

    // What the socket reads in one turn reaches the console as one text, and in its place
    // among our own texts and the commands that go out.
    void heldDisplay()
    {
        QFETCH(bool, highlight);
        QFETCH(Script, script);
        QFETCH(QString, events);
        if (highlight) {
            Rule ork;
            ork.pattern = QStringLiteral("Ork");
            ork.foreground = 1;
            session->setRules({ork});
        }
        QStringList seen;
        connect(session.get(), &GameSession::gameText, this, [&](const QString &t, const ColourSpans &s) {
            QStringList marks;
            for (const ColourSpan &span : s)
                marks << QStringLiteral("%1+%2").arg(span.start).arg(span.length);
            seen << (marks.isEmpty()
                         ? t
                         : t + QLatin1Char('{') + marks.join(QLatin1Char(' ')) + QLatin1Char('}'));
        });
        connect(session.get(), &GameSession::statusText, this,
                [&](const QString &t) { seen << QLatin1Char('[') + t + QLatin1Char(']'); });
        connect(session.get(), &GameSession::commandSent, this,
                [&](const QString &cmd) { seen << QLatin1Char('<') + cmd + QLatin1Char('>'); });
        play(script);
        QCOMPARE(seen.join(QLatin1Char('|')), events);
    }

    // Rules taken away while a line waits to be judged: it is shown at once.
    void rulesTakenAwayShowWhatWaits()
    {
        Rule gag;
        gag.pattern = QStringLiteral("Spam");
        gag.gag = true;
        session->setRules({gag});
        QStringList texts;
        connect(session.get(), &GameSession::gameText, this, [&](const QString &t) { texts << t; });
        play({"S:halbe Zei"});
        QVERIFY(texts.isEmpty());
        session->setRules({});
        QCOMPARE(texts, QStringList{QStringLiteral("halbe Zei")});
        play({"S:le\n"});
        QCOMPARE(texts.last(), QStringLiteral("le\n"));
    }

    void ownCommandsShown_data()
    {
        QTest::addColumn<bool>("echo");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("shown"); // the commands shown, joined by "|"
        QTest::newRow("off") << false << Script{"T:schau", "B:i"} << QString();
        QTest::newRow("typed, macro and walk")
            << true << Script{"T:schau", "B:i", "K:norden"} << QStringLiteral("schau|i|norden");
        QTest::newRow("never a line typed while the server echoes")
            << true << Script{"E:1", "T:geheim", "E:0", "T:schau"} << QStringLiteral("schau");
    }

    void ownCommandsShown()
    {
        QFETCH(bool, echo);
        QFETCH(Script, script);
        QFETCH(QString, shown);
        session->setEchoCommands(echo);
        QStringList commands;
        connect(session.get(), &GameSession::commandSent, this, [&](const QString &cmd, bool show) {
            if (show)
                commands << cmd;
        });
        play(script);
        QCOMPARE(commands.join(QLatin1Char('|')), shown);
    }
};

QTEST_GUILESS_MAIN(TestGameSession)
#include "tst_gamesession.moc"
