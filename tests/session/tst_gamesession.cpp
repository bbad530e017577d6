// The game session on its own: the automatic login, the session log and the echo state,
// driven step by step as the server and the player would, with a recorder for a link.

#include "config/Config.h"
#include "crypto/Crypto.h"
#include "rules/Rule.h"
#include "scrollback/ScrollbackStore.h"
#include "session/GameSession.h"
#include "session/LoginState.h"
#include "session/OutputQueue.h"
#include "session/SessionLink.h"
#include "tests/common/ConfigFile.h"
#include "tests/common/ScratchFixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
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
    bool moreToRead() const override { return more; }

    bool connected = true;
    bool more = false; // the socket has more to read at once
    QByteArray sent;
};

// One step of a script, written "who:what":
//   S:text  the server sends a chunk (\n for a line end, %C3 for a raw byte)
//   W:text  the server writes it at once: the socket reads it in slices of 1,500 bytes
//   T:text  the player types a line (X: into the masked line, B: a macro button, K: a walk)
//   A:1/A:0 the Autologin box ticked/cleared
//   V:      the vault's key replaced (the stored password no longer decrypts)
//   E:1/E:0 the server switches its echo on (a password prompt) or off
//   N:      a new connection
//   H:1/H:0 a turn of reading begins/ends (the socket drains)
//   U:text  a status text of ours (I: a help text)
//   M:1/M:0 the socket has more to read at once, or not
using Script = QStringList;

// What one read of the socket holds at most.
constexpr int ReadSize = 1500;

// Lets a script carry bytes that are no valid text by themselves: "Gr%C3" becomes G, r and the
// single byte 0xC3, the first half of an ü. A percent sign followed by two hex digits is decoded,
// so a literal one has to be written as %25.
QByteArray bytesOf(const QString &text)
{
    return QByteArray::fromPercentEncoding(text.toUtf8());
}

// What the console gets, read off the session's scrollback, in order: the text each report of
// received text added (lines ended by "\n"; the stretches a rule highlighted as {start+length}
// after it, counted in that text), [status], <command> (<> when the command itself is not
// shown), (note). A report that added nothing is left out. Also, if asked: the texts alone, and
// the highlighted stretches with their colours ("start+length:fg/bg", table indices, -1 for
// the view's own).
class Shown : public QObject
{
public:
    Shown(GameSession *session, QStringList *events, QStringList *texts = nullptr,
          QStringList *colours = nullptr)
        : m_store(session->store()), m_events(events), m_texts(texts), m_colours(colours)
    {
        m_line = m_store->endLine();
        m_column = int(m_store->openLine().text.size());
        connect(session, &GameSession::gameShown, this, [this] { own(QString(), QString()); });
        connect(session, &GameSession::statusText, this,
                [this](const QString &t) { own(t, QLatin1Char('[') + t + QLatin1Char(']')); });
        connect(session, &GameSession::noteText, this,
                [this](const QString &t) { own(t, QLatin1Char('(') + t + QLatin1Char(')')); });
        connect(session, &GameSession::commandSent, this, [this](const QString &cmd, bool shown) {
            own(shown ? cmd + QLatin1Char('\n') : QStringLiteral("\n"),
                QLatin1Char('<') + (shown ? cmd : QString()) + QLatin1Char('>'));
        });
    }

private:
    struct Mark {
        int start, length;
        Rendition rendition;
    };

    // The text added since the last look, with its highlighted stretches.
    QString take(QVector<Mark> *marks)
    {
        QString out;
        for (qint64 n = m_line; n <= m_store->endLine(); ++n) {
            const StyledLine line = m_store->line(n);
            const int from = n == m_line ? m_column : 0;
            for (int i = 0; i < line.runs.size(); ++i) {
                const int a = qMax(from, line.runs[i].start);
                const int b = line.runEnd(i);
                const Rendition &r = line.runs[i].rendition;
                if (a < b && r.isHighlight()) {
                    const int at = out.size() + a - from;
                    if (!marks->isEmpty() && marks->last().start + marks->last().length == at &&
                        marks->last().rendition.foreground == r.foreground &&
                        marks->last().rendition.background == r.background)
                        marks->last().length += b - a;
                    else
                        marks->append({at, b - a, r});
                }
            }
            out += line.text.mid(from);
            if (n < m_store->endLine())
                out += QLatin1Char('\n');
        }
        m_line = m_store->endLine();
        m_column = int(m_store->openLine().text.size());
        return out;
    }

    // Our own text (`added`, as the store shows it) ends what was added; the received text
    // before it is a report of its own.
    void own(const QString &added, const QString &event)
    {
        QVector<Mark> marks;
        QString text = take(&marks);
        QString ownShown = added;
        ownShown.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*m")));
        if (!event.isEmpty() && text.endsWith(ownShown))
            text.chop(ownShown.size());
        if (!text.isEmpty()) {
            QStringList spans;
            for (const Mark &m : marks) {
                if (m.start >= text.size())
                    continue;
                spans << QStringLiteral("%1+%2").arg(m.start).arg(m.length);
                if (m_colours)
                    *m_colours << QStringLiteral("%1+%2:%3/%4")
                                      .arg(m.start)
                                      .arg(m.length)
                                      .arg(Rendition::tableIndex(m.rendition.foreground))
                                      .arg(Rendition::tableIndex(m.rendition.background));
            }
            *m_events << (spans.isEmpty()
                              ? text
                              : text + QLatin1Char('{') + spans.join(QLatin1Char(' ')) + QLatin1Char('}'));
            if (m_texts)
                *m_texts << text;
        }
        if (!event.isEmpty())
            *m_events << event;
    }

    const ScrollbackStore *m_store;
    QStringList *m_events;
    QStringList *m_texts;
    QStringList *m_colours;
    qint64 m_line = 0;
    int m_column = 0;
};

// A rule that hides every line with `pattern` in it.
Rule gagRule(const QString &pattern)
{
    Rule rule;
    rule.pattern = pattern;
    rule.gag = true;
    return rule;
}

} // namespace

class TestGameSession : public QObject
{
    Q_OBJECT

    ScratchFixture scratch;
    std::unique_ptr<QSettings> config;
    std::unique_ptr<Crypto::Crypto> vault;
    RecordingLink link;
    std::unique_ptr<GameSession> session;
    std::unique_ptr<Shown> m_shown;

    static void store(const QString &autologin, const QString &login, const QString &password)
    {
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Key), QStringLiteral("schluessel-1"));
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
            case 'W': {
                const QByteArray all = bytesOf(what);
                for (int at = 0; at < all.size(); at += ReadSize) {
                    const QByteArray read = all.mid(at, ReadSize);
                    session->receive(read.constData(), read.size());
                }
                break;
            }
            case 'T':
                session->sendCommand(what, GameSession::Source::Typed);
                break;
            case 'X':
                session->sendCommand(what, GameSession::Source::TypedSecret);
                break;
            case 'V':
                Config::setText(config.get(), Config::userKey(Config::Key), QStringLiteral("schluessel-2"));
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
            case 'I':
                session->showNote(what);
                break;
            case 'M':
                link.more = what == QLatin1String("1");
                break;
            default:
                QFAIL(qPrintable(QStringLiteral("bad step ") + step));
            }
        }
    }

    // What reaches the console, in order (Shown).
    void record(QStringList *seen) { m_shown.reset(new Shown(session.get(), seen)); }

    // Plays the script and says what reached the console, the events joined by "|".
    QString played(const Script &script)
    {
        QStringList seen;
        record(&seen);
        play(script);
        m_shown.reset(); // it must not write to `seen` once that is gone
        return seen.join(QLatin1Char('|'));
    }

    // Gives the path only if there is exactly one log file; none or several give an empty string.
    // Passed on to fileBytes, that empty path yields "<unreadable>", so a comparison of contents
    // fails visibly.
    QString onlyLog() const
    {
        const QDir logs(QDir::currentPath() + QStringLiteral("/logs"));
        const QStringList files = logs.entryList(QStringList{QStringLiteral("*.log")}, QDir::Files);
        return files.size() == 1 ? logs.filePath(files.first()) : QString();
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        // The marker keeps a file that can't be opened apart from one that is there but empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

private slots:
    void init()
    {
        QVERIFY(scratch.enter());
        config.reset(Config::open());
        vault.reset(new Crypto::Crypto);
        link = RecordingLink();
        session.reset(new GameSession(config.get(), vault.get(), &link));
        session->connectionStarted();
    }

    void cleanup()
    {
        OutputQueue::setJudgeBudget(-1);
        m_shown.reset();
        session.reset();
        vault.reset();
        config.reset();
        scratch.leave();
    }

    void autologin_data()
    {
        QTest::addColumn<QString>("autologin");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QByteArray>("sent");
        const QString on = QStringLiteral("1");
        const QString off = QStringLiteral("0");
        const QString name = QStringLiteral("Thorin");
        const QString pw = QStringLiteral("geheim");
        // A chat line with both prompts' words, and one that goes on for 3,000 characters in
        // the same write (its first read ends with both words on an open line).
        const QString bob = QStringLiteral("S:Bob sagt: Wie heisst Du (Name/neuer Spieler) ? Password: ");
        const QString bobLong = QStringLiteral("W:Bob sagt: Wie heisst Du (Name/neuer Spieler) ? Password ") +
                                QString(3000, QLatin1Char('x')) + QStringLiteral("\n");
        // A login by hand at a name prompt that ends its line: the box ticked afterwards.
        const Script byHand{"A:0", "S:Wie heisst Du (Name/neuer Spieler) ?\n", "T:Testheld", "A:1"};

        // Ordinary logins.
        QTest::newRow("name prompt") << on << name << pw << Script{"S:Dein Name (Spieler) ?"}
                                     << QByteArray("Thorin\n");
        QTest::newRow("both prompts in one chunk")
            << on << name << pw << Script{"S:Dein Name (Spieler) ? Password: "}
            << QByteArray("Thorin\ngeheim\n");
        QTest::newRow("both prompts in one chunk on two lines")
            << on << name << pw << Script{"S:Wie heisst Du (Name/neuer Spieler) ?\nPassword: "}
            << QByteArray("Thorin\ngeheim\n");
        QTest::newRow("a name prompt ending with a line break")
            << on << name << pw << Script{"S:Wie heisst Du (Name/neuer Spieler) ?\n", "S:Password:\n"}
            << QByteArray("Thorin\ngeheim\n");
        QTest::newRow("prompts in separate chunks")
            << on << name << pw
            << Script{"S:Willkommen!\nWie heisst Du (Name/neuer Spieler) ? ", "S:Password: "}
            << QByteArray("Thorin\ngeheim\n");
        QTest::newRow("a greeting that asks for input first")
            << on << name << pw
            << Script{"S:Willkommen! Druecke Return: ", "T:", "S:(Spieler) ? ", "S:Password: "}
            << QByteArray("\nThorin\ngeheim\n");
        QTest::newRow("chat about the password before the login")
            << on << name << pw
            << Script{"S:Ich habe mein Password vergessen", "S:(Spieler) ?", "S:Password: "}
            << QByteArray("Thorin\ngeheim\n");
        QTest::newRow("each prompt answered once")
            << on << name << pw
            << Script{"S:(Spieler) ?", "S:Falsches Password!", "S:(Spieler) ? ", "S:Password: "}
            << QByteArray("Thorin\ngeheim\n");
        QTest::newRow("umlauts in UTF-8")
            << on << QStringLiteral("Jörg") << QStringLiteral("Süß") << Script{"S:(Spieler) ? Password:"}
            << QByteArray("J\xC3\xB6rg\nS\xC3\xBC\xC3\x9F\n");
        QTest::newRow("the box counts from the next chunk")
            << off << name << pw << Script{"S:(Spieler) ?", "A:1", "S:(Spieler) ?", "S:Password: "}
            << QByteArray("Thorin\ngeheim\n");

        // What the login leaves alone.
        QTest::newRow("name prompt split across chunks")
            << on << name << pw << Script{"S:(Spiel", "S:er) ? Password:"} << QByteArray();
        QTest::newRow("password split across chunks")
            << on << name << pw << Script{"S:(Spieler) ?", "S:Pass", "S:word: "} << QByteArray("Thorin\n");
        QTest::newRow("lower-case password")
            << on << name << pw << Script{"S:(Spieler) ?", "S:password: "} << QByteArray("Thorin\n");
        QTest::newRow("name prompt without blank")
            << on << name << pw << Script{"S:(Spieler)?", "S:Password: "} << QByteArray();
        QTest::newRow("password prompt without a name sent")
            << on << name << pw << Script{"S:Password: "} << QByteArray();
        QTest::newRow("password before the name prompt in one chunk")
            << on << name << pw << Script{"S:Password vergessen? (Spieler) ?"} << QByteArray("Thorin\n");
        QTest::newRow("autologin off")
            << off << name << pw << Script{"S:(Spieler) ? Password:"} << QByteArray();
        QTest::newRow("empty login") << on << QString() << pw << Script{"S:(Spieler) ? Password:"}
                                     << QByteArray();
        QTest::newRow("empty password")
            << on << name << QString() << Script{"S:(Spieler) ? Password:"} << QByteArray();
        QTest::newRow("a password the vault cannot read")
            << on << name << pw << Script{"V:", "S:(Spieler) ? ", "S:Password: "} << QByteArray("Thorin\n");

        // The player takes over.
        QTest::newRow("a typed line between the prompts")
            << on << name << pw << Script{"S:(Spieler) ?", "T:wer", "S:Password: "}
            << QByteArray("Thorin\nwer\n");
        QTest::newRow("a macro between the prompts")
            << on << name << pw << Script{"S:(Spieler) ?", "B:i", "S:Password: "}
            << QByteArray("Thorin\ni\n");
        QTest::newRow("a walk between the prompts")
            << on << name << pw << Script{"S:(Spieler) ?", "K:norden", "S:Password: "}
            << QByteArray("Thorin\nnorden\n");
        QTest::newRow("a line typed while the echo is off, before any prompt")
            << on << name << pw << Script{"E:1", "T:x", "E:0", "S:(Spieler) ? Password: "}
            << QByteArray("x\n");

        // Logged in by hand, then chat that holds the prompts' words: never answered.
        QTest::newRow("by hand at a prompt ending its line, then a long chat write")
            << on << name << pw << (byHand + Script{bobLong}) << QByteArray("Testheld\n");
        QTest::newRow("by hand at a prompt ending its line, then CR ending one read and LF the next")
            << on << name << pw
            << (byHand + Script{"S:Bob sagt: Wie heisst Du (Name/neuer Spieler) ? Password", "S:\n"})
            << QByteArray("Testheld\n");
        QTest::newRow("by hand after a name prompt inside the text")
            << off << name << pw
            << Script{"S:Willkommen!\nWie heisst Du (Name/neuer Spieler) ?\nDein Name: ", "T:Testheld", "A:1",
                      "S:(Spieler) ? Password: "}
            << QByteArray("Testheld\n");
        QTest::newRow("a name prompt in other words, the password typed with the echo off")
            << on << name << pw << Script{"S:Wie ist Dein Name?\n",
                                          "T:Testheld",
                                          "S:Passwort: ",
                                          "E:1",
                                          "T:meinpw",
                                          "E:0",
                                          bobLong}
            << QByteArray("Testheld\nmeinpw\n");
        QTest::newRow("a name prompt in other words, a line typed into the mask")
            << on << name << pw << Script{"S:Name: ", "T:Testheld", "X:meinpw", bob}
            << QByteArray("Testheld\nmeinpw\n");
        QTest::newRow("split real prompt, login by hand, then chat")
            << on << name << pw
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
            << off << name << pw << Script{"S:Wie heisst Du (Name/neuer Spieler) ? ",
                                           "T:Testheld",
                                           "S:Password: ",
                                           "E:1",
                                           "T:meinpw",
                                           "E:0",
                                           "A:1",
                                           bob}
            << QByteArray("Testheld\nmeinpw\n");
        QTest::newRow("chat after an automatic login")
            << on << name << pw << Script{"S:(Spieler) ? ", "S:Password: ", "S:> ", bob, bobLong}
            << QByteArray("Thorin\ngeheim\n");

        // Every connection logs in afresh, and what one left undone does not carry over.
        QTest::newRow("next connection answered again")
            << on << name << pw
            << Script{"S:(Spiel", "S:er) ? ", "T:Testheld", "N:", "S:(Spieler) ? ", "S:Password: "}
            << QByteArray("Testheld\nThorin\ngeheim\n");
        QTest::newRow("a login cut off between name and password does not carry over")
            << on << name << pw
            << Script{"S:(Spieler) ?", "N:", "S:Password: ", "S:(Spieler) ?", "S:Password: "}
            << QByteArray("Thorin\nThorin\ngeheim\n");
    }

    void autologin()
    {
        QFETCH(QString, autologin);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(Script, script);
        QFETCH(QByteArray, sent);
        store(autologin, login, password);
        play(script);
        QCOMPARE(link.sent, sent);
    }

    // A stored password that cannot be decrypted is never sent, and the player hears of it
    // once, after the prompt that asked.
    void unreadablePasswordToldOnce()
    {
        store(QStringLiteral("1"), QStringLiteral("Thorin"), QStringLiteral("geheim"));
        QStringList events;
        record(&events);
        play({"V:", "S:(Spieler) ? ", "S:Password: ", "S:Falsches Password! Password: "});
        QCOMPARE(link.sent, QByteArray("Thorin\n"));
        const QString told =
            QStringLiteral("\n<Kelvor> Gespeichertes Passwort nicht lesbar (Schlüssel geändert?): "
                           "nicht gesendet. Bitte in den Einstellungen neu eingeben.\n");
        // The name goes out (not shown), the password does not.
        QCOMPARE(events,
                 (QStringList{QStringLiteral("(Spieler) ? "), QStringLiteral("<>"),
                              QStringLiteral("Password: "), QLatin1Char('[') + told + QLatin1Char(']'),
                              QStringLiteral("Falsches Password! Password: ")}));
        QCOMPARE(session->loginPhase(), LoginState::Phase::Done);
    }

    // Prompts while not connected: nothing goes out, and the flags are set anyway, as the
    // login answers each prompt once.
    void promptsWhileUnconnected()
    {
        store(QStringLiteral("1"), QStringLiteral("Thorin"), QStringLiteral("geheim"));
        link.connected = false;
        play({"S:(Spieler) ? Password:"});
        QCOMPARE(link.sent, QByteArray());
        // Only the flag changes here. A call of connectionStarted would arm the login again, and
        // the second chunk would then be answered.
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
        // The prompt "> " has no line end, so the first command lands on its line: "> schau\n".
        // Each further command starts a line of its own.
        QTest::newRow("commands with a line feed, after the text before them")
            << Script{"S:> ", "T:schau", "B:i", "K:norden"} << QByteArray("> schau\ni\nnorden\n");
        // Only the typed line is taken for a secret while the echo is on; the button's command is
        // logged even then. The hidden line leaves no trace, not even a line feed, so "sag hallo"
        // follows "Password: " directly.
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
        // The spy counts commandSent, which has to fire for the name but not for the password,
        // although both go out on the link.
        QSignalSpy shown(session.get(), &GameSession::commandSent);
        play({"S:(Spieler) ? ", "S:Password: "});
        QCOMPARE(link.sent, QByteArray("Thorin\ngeheim\n"));
        QCOMPARE(fileBytes(onlyLog()), QByteArray("(Spieler) ? Thorin\nPassword: "));
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toString(), QStringLiteral("Thorin"));
    }

    void notSentWhileNotEstablished_data()
    {
        QTest::addColumn<bool>("tcpUp"); // the TCP connection stands (a TLS handshake runs)
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("told");
        QTest::newRow("typed, unconnected") << false << int(GameSession::Source::Typed) << true;
        QTest::newRow("typed during the handshake") << true << int(GameSession::Source::Typed) << true;
        QTest::newRow("typed into the mask during the handshake")
            << true << int(GameSession::Source::TypedSecret) << true;
        QTest::newRow("a macro, unconnected") << false << int(GameSession::Source::Button) << false;
        QTest::newRow("a walk during the handshake") << true << int(GameSession::Source::Keypad) << false;
    }

    // Before the connection is established nothing goes out, nothing is logged and nothing is
    // shown as sent; a typed line says so in German, macros and walks stay silent.
    void notSentWhileNotEstablished()
    {
        QFETCH(bool, tcpUp);
        QFETCH(int, source);
        QFETCH(bool, told);
        session.reset(new GameSession(config.get(), vault.get(), &link));
        link.connected = tcpUp;
        session->setLogging(true);
        session->setEchoCommands(true);
        QSignalSpy sent(session.get(), &GameSession::commandSent);
        QStringList status;
        connect(session.get(), &GameSession::statusText, this, [&](const QString &t) { status << t; });
        QVERIFY(!session->sendCommand(QStringLiteral("schau"), GameSession::Source(source)));
        QCOMPARE(link.sent, QByteArray());
        QCOMPARE(sent.count(), 0);
        const QString note = QStringLiteral("\n<Kelvor> Nicht verbunden: nichts gesendet.\n");
        QCOMPARE(status, told ? QStringList{note} : QStringList());
        // The log has the note (a status text like any other), never the command.
        QCOMPARE(fileBytes(onlyLog()), told ? note.toUtf8() : QByteArray("<unreadable>"));

        // Established: the same line goes out.
        session->connectionStarted();
        link.connected = true;
        QVERIFY(session->sendCommand(QStringLiteral("schau"), GameSession::Source(source)));
        QCOMPARE(link.sent, QByteArray("schau\n"));
    }

    // A full device: told once per failure episode, and the message itself (which comes back
    // as a status text) is shown but never logged.
    void fullDeviceToldOnce()
    {
        // Linux's /dev/full accepts being opened and fails each write with "no space left", which
        // gives a full disk without filling one.
        if (!QFile::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full on this system");
        QStringList told;
        QStringList shown;
        connect(session.get(), &GameSession::logFailed, this, [&](const QString &message) {
            told << message;
            // Shows the message from inside the logFailed handler, while the session is still
            // dealing with the failure. If this text were logged, it would fail in turn and raise
            // the message again.
            session->showStatus(message);
        });
        connect(session.get(), &GameSession::statusText, this, [&](const QString &text) { shown << text; });
        session->startLog(QStringLiteral("/dev/full"));
        // Three writes fail in a row, two from the server and one from the player, yet just one
        // message is expected.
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
        // "eins\n" already waits when MaxPending more bytes arrive, so the waiting text is five
        // bytes over the bound. It is given up, and the new file starts with the note in its
        // place.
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
        // Takes the folder away to make the next write fail. On Unix a handle kept open would go
        // on accepting text after the removal, so the test relies on the log being opened by its
        // path again.
        QVERIFY(QDir(dir).removeRecursively());
        play({"S:eins\n"});
        if (size > 0) {
            const QByteArray lots(size, 'x');
            session->receive(lots.constData(), lots.size());
        }
        session->setLogging(false);
        if (oldFileWorksAgain) {
            QVERIFY(QDir().mkpath(dir));
            // Puts back the text from before the removal, so that the waiting "eins\n" must be
            // appended to it. The file is closed at the end of this block, before the session
            // turns to that path again.
            QFile restored(oldPath);
            QVERIFY(restored.open(QIODevice::WriteOnly));
            restored.write("anfang\n");
        }
        // The waiting text is settled by now: it has gone to the old file if that can be written,
        // and otherwise it leads the new one.
        session->startLog(newPath);
        play({"S:neu\n"});
        QCOMPARE(oldFileWorksAgain ? fileBytes(oldPath) : QByteArray("anfang\n"), inOld);
        QCOMPARE(fileBytes(newPath), inNew);
    }

    // The echo state: told when it changes, and back off with a new connection.
    void serverEcho()
    {
        // Of the four calls below, two change the state: the first true, and the new connection
        // that turns it off. The repeated true and the final false change nothing and must not be
        // signalled.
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
        QStringList events;
        QStringList game;
        QStringList status;
        Shown shown(session.get(), &events, &game);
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
    // follows once the read that brought it is done, and the rest of its line by itself.
    void linesAndPrompt()
    {
        QStringList lines;
        connect(session.get(), &GameSession::lineReceived, this, [&](const QString &l) { lines << l; });
        play({"H:1", "S:\x1b[1;31mEin Ork\x1b[0m kommt", "S: herein.\nDu siehst: ", "S:\x1b[3",
              "S:2mnichts\x1b[0m.\nHP: 10> "});
        QCOMPARE(lines, (QStringList{QStringLiteral("Ein Ork kommt herein."),
                                     QStringLiteral("Du siehst: nichts.")}));
        play({"H:0"});
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.last(), QStringLiteral("HP: 10> "));
        play({"S:schau\n"});
        QCOMPARE(lines.last(), QStringLiteral("schau"));
        // A chunk by itself is a read of its own.
        play({"S:Noch eine Frage? "});
        QCOMPARE(lines.last(), QStringLiteral("Noch eine Frage? "));
    }

    // A line received while the server hid the typing comes marked secret, whether the rules
    // judge the stream or not, so that no listener keeps what belongs to a password prompt: a
    // line is secret when any of its text came so. A line that begins after the echo ended is
    // not, also right after a secret line.
    void secretLinesMarked_data()
    {
        QTest::addColumn<bool>("judged");
        QTest::newRow("no rules") << false;
        QTest::newRow("rules judge the stream") << true;
    }

    void secretLinesMarked()
    {
        QFETCH(bool, judged);
        if (judged) {
            Rule never;
            never.pattern = QStringLiteral("passt nie");
            never.gag = true;
            session->setRules({never});
        }
        QStringList lines;
        connect(session.get(), &GameSession::lineReceived, this, [&](const QString &l, bool secret) {
            lines << (secret ? QStringLiteral("*") : QString()) + l;
        });
        play({"S:Passwort: ", "E:1", "S:Geheimnis\n", "S:Noch geheim\nUnd offen", "E:0", "S: weiter\nOffen\n",
              "E:1", "S:Zweites Geheimnis\n", "E:0", "S:Wieder offen\n"});
        QCOMPARE(lines, (QStringList{QStringLiteral("Passwort: "), QStringLiteral("*Geheimnis"),
                                     QStringLiteral("*Noch geheim"), QStringLiteral("*Und offen"),
                                     QStringLiteral("* weiter"), QStringLiteral("Offen"),
                                     QStringLiteral("*Zweites Geheimnis"), QStringLiteral("Wieder offen")}));
    }

    void rules_data()
    {
        QTest::addColumn<QVector<Rule>>("rules");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("shown"); // what each report added, joined by "|"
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
        QTest::newRow("a line in two chunks of one read is judged whole")
            << QVector<Rule>{rule("Ork kommt", -1, -1, true, false)} << false
            << Script{"H:1", "S:Ein O", "S:rk kommt.\nHallo\n", "H:0"} << QStringLiteral("Hallo\n")
            << QString() << 0;
        QTest::newRow("the open end of a read is shown at once, its rest judged by itself")
            << QVector<Rule>{rule("Ork kommt", -1, -1, true, false)} << false
            << Script{"S:Ein O", "S:rk kommt.\n"} << QStringLiteral("Ein O|rk kommt.\n") << QString() << 0;
        QTest::newRow("a prompt is judged as it stands")
            << QVector<Rule>{rule("HP:", 2, -1, false, true)} << false << Script{"S:Hallo\nHP: 10> "}
            << QStringLiteral("Hallo\nHP: 10> ") << QStringLiteral("6+3:2/-1") << 1;
        QTest::newRow("a gagged prompt")
            << QVector<Rule>{rule("Spam>", -1, -1, true, false)} << false << Script{"S:Spam> ", "S:Hallo\n"}
            << QStringLiteral("Hallo\n") << QString() << 0;
        QTest::newRow("colour codes inside a match")
            << QVector<Rule>{rule("Ork kommt", 9, -1, false, false)} << false
            << Script{"S:Ein %1B[31mOrk%1B[0m kommt.\n"} << QStringLiteral("Ein Ork kommt.\n")
            << QStringLiteral("4+9:9/-1") << 0;
        QTest::newRow("spans of later lines are counted from the chunk's start")
            << QVector<Rule>{rule("Ork", 1, 4, false, false)} << false << Script{"S:aa\nbb Ork\n"}
            << QStringLiteral("aa\nbb Ork\n") << QStringLiteral("6+3:1/4") << 0;
        QTest::newRow("a gagged line keeps its colour codes")
            << QVector<Rule>{rule("Spam", -1, -1, true, false)} << false << Script{"S:%1B[32mSpam\nText\n"}
            << QStringLiteral("Text\n") << QString() << 0;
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
        QStringList events, texts, marks;
        int alerted = 0;
        Shown seen(session.get(), &events, &texts, &marks);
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
        for (const QString &step : script) {
            if (step.startsWith(QLatin1String("S:")))
                received += bytesOf(step.mid(2));
        }
        QCOMPARE(fileBytes(onlyLog()), received);
    }

    // Each received line goes to the listeners with how the rules would have it spoken: the
    // line an alert rule took as an alert, every other line (highlighted, hidden, no rule,
    // received while a password is typed) as plain text.
    void linesSpokenAsTheRulesSay_data()
    {
        QTest::addColumn<QVector<Rule>>("rules");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("heard"); // line=kind, in order, joined by "|"

        Rule alert;
        alert.pattern = QStringLiteral("teilt Dir mit");
        alert.alert = true;
        Rule highlight;
        highlight.pattern = QStringLiteral("Ork");
        highlight.foreground = 1;
        Rule gag;
        gag.pattern = QStringLiteral("Werbung");
        gag.gag = true;
        Rule off = alert;
        off.enabled = false;
        Rule read = highlight;
        read.speech = Rule::Speech::AlwaysRead;
        Rule unread = gag;
        unread.gag = false;
        unread.speech = Rule::Speech::NeverRead;
        Rule quietAlert = alert;
        quietAlert.speech = Rule::Speech::NeverRead;
        Rule readAlert = alert;
        readAlert.speech = Rule::Speech::AlwaysRead;
        const Script tell{"S:Ein Ork kommt.\nMira teilt Dir mit: Hallo\nWerbung!\nHP: 10> "};
        QTest::newRow("no rules")
            << QVector<Rule>{} << false << tell
            << QStringLiteral("Ein Ork kommt.=0|Mira teilt Dir mit: Hallo=0|Werbung!=0|HP: 10> =0");
        QTest::newRow("an alert rule's line is an alert")
            << QVector<Rule>{highlight, alert, gag} << false << tell
            << QStringLiteral("Ein Ork kommt.=0|Mira teilt Dir mit: Hallo=2|Werbung!=0|HP: 10> =0");
        QTest::newRow("a prompt an alert rule takes")
            << QVector<Rule>{alert} << false << Script{"S:Mira teilt Dir mit: Bist Du da? "}
            << QStringLiteral("Mira teilt Dir mit: Bist Du da? =2");
        QTest::newRow("a line in two reads is judged whole")
            << QVector<Rule>{alert} << false << Script{"H:1", "S:Mira teilt D", "S:ir mit: Hallo\n", "H:0"}
            << QStringLiteral("Mira teilt Dir mit: Hallo=2");
        QTest::newRow("a switched-off alert rule")
            << QVector<Rule>{off} << false << tell
            << QStringLiteral("Ein Ork kommt.=0|Mira teilt Dir mit: Hallo=0|Werbung!=0|HP: 10> =0");
        QTest::newRow("vorlesen and nicht vorlesen")
            << QVector<Rule>{read, unread} << false << tell
            << QStringLiteral("Ein Ork kommt.=1|Mira teilt Dir mit: Hallo=0|Werbung!=3|HP: 10> =0");
        QTest::newRow("an alert the player does not want read")
            << QVector<Rule>{quietAlert} << false << tell
            << QStringLiteral("Ein Ork kommt.=0|Mira teilt Dir mit: Hallo=3|Werbung!=0|HP: 10> =0");
        QTest::newRow("an alert that is to be read is still an alert")
            << QVector<Rule>{readAlert} << false << tell
            << QStringLiteral("Ein Ork kommt.=0|Mira teilt Dir mit: Hallo=2|Werbung!=0|HP: 10> =0");
        QTest::newRow("while a password is typed no alert")
            << QVector<Rule>{alert} << true << Script{"S:Mira teilt Dir mit: Hallo\n"}
            << QStringLiteral("Mira teilt Dir mit: Hallo=0");
    }

    void linesSpokenAsTheRulesSay()
    {
        QFETCH(QVector<Rule>, rules);
        QFETCH(bool, secret);
        QFETCH(Script, script);
        QFETCH(QString, heard);
        QStringList lines;
        connect(session.get(), &GameSession::lineReceived, this,
                [&](const QString &l, bool, SpeechKind kind) {
                    lines << QStringLiteral("%1=%2").arg(l).arg(int(kind));
                });
        session->setRules(rules);
        session->setServerEcho(secret);
        play(script);
        QCOMPARE(lines.join(QLatin1Char('|')), heard);
    }

    void heldDisplay_data()
    {
        QTest::addColumn<bool>("highlight"); // a rule colours "Ork"
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("events"); // text{spans}, [status], <command>, joined by "|"

        const QString as(4000, QLatin1Char('a'));
        const QString more(200, QLatin1Char('a'));
        QTest::newRow("without a hold every chunk by itself")
            << false << Script{"S:eins\n", "S:zwei\n"} << QStringLiteral("eins\n|zwei\n");
        QTest::newRow("the chunks of one hold together")
            << false << Script{"H:1", "S:eins\n", "S:zw", "S:ei\n", "H:0"} << QStringLiteral("eins\nzwei\n");
        QTest::newRow("a status text after what came before it")
            << false << Script{"H:1", "S:eins\n", "U:Trenne", "S:zwei\n", "H:0"}
            << QStringLiteral("eins\n|[Trenne]|zwei\n");
        QTest::newRow("a command after what came before it")
            << false << Script{"H:1", "S:> ", "T:schau", "S:ok\n", "H:0"} << QStringLiteral("> |<>|ok\n");
        QTest::newRow("a long text is reported once, at the end of the hold")
            << false << Script{"H:1", "S:" + as, "S:" + more + "\n", "S:b\n", "H:0"}
            << as + more + QStringLiteral("\nb\n");
        QTest::newRow("highlights counted from the start of what is handed on")
            << true << Script{"H:1", "S:aa\n", "S:bb Ork\n", "S:Ork\n", "H:0"}
            << QStringLiteral("aa\nbb Ork\nOrk\n{6+3 10+3}");
        QTest::newRow("nothing waits once the hold ends")
            << true << Script{"H:1", "S:Ork\n", "H:0", "S:x\n"} << QStringLiteral("Ork\n{0+3}|x\n");
    }

    // What the socket reads in one turn reaches the console as one report of the store, and
    // in its place among our own texts and the commands that go out.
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
        QCOMPARE(played(script), events);
    }

    // Rules taken away while lines wait to be judged: they are shown at once, in order.
    void rulesTakenAwayShowWhatWaits()
    {
        session->setRules({gagRule(QStringLiteral("Spam"))});
        QStringList events, texts;
        Shown shown(session.get(), &events, &texts);
        OutputQueue::setJudgeBudget(0);
        play({"S:eins\nSpam\nzwei\nhalbe Zei"});
        OutputQueue::setJudgeBudget(-1);
        QVERIFY(texts.isEmpty());
        session->setRules({});
        QCOMPARE(texts.join(QString()), QStringLiteral("eins\nSpam\nzwei\nhalbe Zei"));
        play({"S:le\n"});
        QCOMPARE(texts.last(), QStringLiteral("le\n"));
    }

    void ourTextsComeAfterReceivedText_data()
    {
        QTest::addColumn<bool>("rules"); // a rule colours "Marktplatz" and "Ork"
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("events");

        for (const bool rules : {false, true}) {
            const char *with = rules ? ", rules in force" : "";
            const QString market = rules ? QStringLiteral("{4+10}") : QString();
            QTest::addRow("walking twice quickly after a prompt%s", with)
                << rules << Script{"S:> ", "K:norden", "K:norden", "S:Der Marktplatz von Skarvenn\n> "}
                << QStringLiteral("> |<norden>|<norden>|Der Marktplatz von Skarvenn\n> ") + market;
            QTest::addRow("a farewell without a line end, then the close%s", with)
                << rules << Script{"H:1", "S:Auf Wiedersehen!", "U:Trenne Verbindung", "H:0"}
                << QStringLiteral("Auf Wiedersehen!|[Trenne Verbindung]");
            QTest::addRow("a help text after a prompt%s", with)
                << rules << Script{"S:> ", "I:Hilfe"} << QStringLiteral("> |(Hilfe)");
            QTest::addRow("the login's name after the banner and the prompt it answers%s", with)
                << rules << Script{"S:Willkommen in Skarvenn\nWie heisst Du (Name/neuer Spieler) ? "}
                << QStringLiteral("Willkommen in Skarvenn\nWie heisst Du (Name/neuer Spieler) ? |<Thorin>");
            QTest::addRow("commands within a turn of reading%s", with)
                << rules << Script{"H:1", "S:Du bist im Wald.\n> ", "T:schau", "S:Es ist dunkel.\n> ", "H:0"}
                << QStringLiteral("Du bist im Wald.\n> |<schau>|Es ist dunkel.\n> ");
        }
        QTest::newRow("a line the socket goes on reading is judged whole")
            << true << Script{"M:1", "H:1", "S:Ein O", "H:0", "M:0", "H:1", "S:rk\n", "H:0"}
            << QStringLiteral("Ein Ork\n{4+3}");
        QTest::newRow("the same without rules: shown as it came")
            << false << Script{"M:1", "H:1", "S:Ein O", "H:0", "M:0", "H:1", "S:rk\n", "H:0"}
            << QStringLiteral("Ein O|rk\n");
    }

    // Nothing of ours lands before received text: a prompt is shown once its read is done,
    // or before our own text, whichever comes first.
    void ourTextsComeAfterReceivedText()
    {
        QFETCH(bool, rules);
        QFETCH(Script, script);
        QFETCH(QString, events);
        store(QStringLiteral("1"), QStringLiteral("Thorin"), QStringLiteral("geheim"));
        if (rules) {
            Rule r;
            r.regex = true;
            r.pattern = QStringLiteral("Marktplatz|Ork");
            r.foreground = 2;
            session->setRules({r});
        }
        session->setEchoCommands(true);
        QCOMPARE(played(script), events);
    }

    // Lines the rules cannot judge within the turn's time wait for the next turn, in order;
    // a typed command goes out at once, and what we show of it comes after them.
    void judgingWaitsForTheNextTurn()
    {
        session->setRules({gagRule(QStringLiteral("Spam"))});
        session->setEchoCommands(true);
        QStringList seen;
        record(&seen);
        OutputQueue::setJudgeBudget(0);
        play({"S:eins\nSpam\nzwei\n> ", "T:schau", "U:Status"});
        QCOMPARE(link.sent, QByteArray("schau\n"));
        QVERIFY(seen.isEmpty());
        // Each turn judges at least one line.
        QTRY_COMPARE(seen.join(QLatin1Char('|')), QStringLiteral("eins\n|zwei\n|> |<schau>|[Status]"));
    }

    // A backlog past its bound is judged at once, so that a flood cannot make it grow without
    // end; what remains follows turn by turn, and nothing is lost or out of order.
    void backlogPastItsBoundIsJudgedAtOnce()
    {
        Rule ork;
        ork.pattern = QStringLiteral("Ork");
        ork.foreground = 1;
        session->setRules({ork});
        QStringList events, texts;
        Shown recorder(session.get(), &events, &texts);
        auto shownText = [&texts] { return texts.join(QString()); };
        OutputQueue::setJudgeBudget(0);
        QString flood;
        for (int i = 0; flood.size() < 2 * OutputQueue::BacklogLimit; ++i)
            flood += QStringLiteral("Zeile %1 mit einem Ork darin\n").arg(i, 6, 10, QLatin1Char('0'));
        const QByteArray bytes = flood.toUtf8();
        session->receive(bytes.constData(), bytes.size());
        QVERIFY(shownText().size() >= flood.size() - OutputQueue::BacklogLimit);
        QVERIFY(shownText().size() < flood.size());
        QTRY_COMPARE_WITH_TIMEOUT(shownText().size(), flood.size(), 30000);
        QCOMPARE(shownText(), flood);
    }

    // A rule whose searches keep giving up at the step limit is switched off, with one German
    // line naming it; the other rules and every line stay.
    void runawayRuleIsSwitchedOff()
    {
        Rule runaway;
        runaway.regex = true;
        runaway.pattern = QStringLiteral("(a+)+$");
        runaway.gag = true;
        Rule ork;
        ork.pattern = QStringLiteral("Ork");
        ork.foreground = 1;
        session->setRules({runaway, ork});
        QStringList seen;
        record(&seen);
        const QString bad = QString(30, QLatin1Char('a')) + QStringLiteral("!\n");
        play({"S:" + bad.repeated(5) + "Ein Ork\n", "S:" + bad});
        const QString told = QStringLiteral(
            "\n<Kelvor> Regel 1 „(a+)+$“ abgeschaltet: Sie braucht für eine Zeile zu lange.\n");
        QCOMPARE(seen, (QStringList{bad.repeated(5) + QStringLiteral("Ein Ork\n{164+3}"),
                                    QLatin1Char('[') + told + QLatin1Char(']'), bad}));
        QVERIFY(!session->ruleSet().rules().at(0).enabled);
        QVERIFY(session->ruleSet().rules().at(1).enabled);
    }

    // The scrollback takes the lines once interpreted: a gagged line is left out but its colour
    // codes go on, a highlight lies over the stream's colours, our own texts and the commands
    // shown come in order with their kinds, and a line past the judging bound stays one line.
    void scrollbackTakesTheLines()
    {
        const Rule gag = gagRule(QStringLiteral("Spam"));
        Rule ork;
        ork.pattern = QStringLiteral("Ork");
        ork.foreground = 9;
        session->setRules({gag, ork});
        session->setEchoCommands(true);
        const QString longLine(OutputQueue::MaxLineLength * 2 + 100, QLatin1Char('w'));
        play({"S:%1B[32mSpam\nEin Ork\n> ", "T:schau", "U:\n<Kelvor> Getrennt\n", "I:Hilfe",
              "W:" + longLine + "\nEnde\n"});
        const ScrollbackStore *store = session->store();
        QStringList lines;
        QList<StyledLine::Kind> kinds;
        for (qint64 n = store->firstLine(); n < store->endLine(); ++n) {
            lines << store->text(n);
            kinds << store->line(n).kind;
        }
        QCOMPARE(lines, (QStringList{QStringLiteral("Ein Ork"), QStringLiteral("> schau"), QString(),
                                     QStringLiteral("<Kelvor> Getrennt"), QStringLiteral("Hilfe") + longLine,
                                     QStringLiteral("Ende")}));
        QCOMPARE(kinds, (QList<StyledLine::Kind>{StyledLine::Kind::Game, StyledLine::Kind::Game,
                                                 StyledLine::Kind::Status, StyledLine::Kind::Status,
                                                 StyledLine::Kind::Plain, StyledLine::Kind::Game}));
        const StyledLine orkLine = store->line(0);
        // Green from the gagged line's code, bright red where the rule marks "Ork".
        QCOMPARE(Rendition::tableIndex(orkLine.renditionAt(0).foreground), 2);
        QCOMPARE(Rendition::tableIndex(orkLine.renditionAt(4).foreground), 9);
        QVERIFY(orkLine.renditionAt(4).isHighlight());
        // The command in the colour of own commands.
        QCOMPARE(Rendition::tableIndex(store->line(1).renditionAt(3).foreground),
                 ScrollbackWriter::OwnCommandColour);
    }

    // A line without end is judged in parts of exactly MaxLineLength characters; in the
    // scrollback it stays one line. A line of exactly that length is one part.
    void longLineJudgedInParts_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QList<int>>("parts");
        const int max = OutputQueue::MaxLineLength;
        QTest::newRow("exactly the bound") << max << QList<int>{max};
        QTest::newRow("one past") << max + 1 << QList<int>{max, 1};
        QTest::newRow("two and a half") << 2 * max + max / 2 << QList<int>{max, max, max / 2};
    }

    void longLineJudgedInParts()
    {
        QFETCH(int, length);
        QFETCH(QList<int>, parts);
        Rule ork;
        ork.pattern = QStringLiteral("Ork");
        ork.foreground = 1;
        session->setRules({ork});
        QList<int> heard;
        connect(session.get(), &GameSession::lineReceived, this,
                [&](const QString &l) { heard << l.size(); });
        const QString line(length, QLatin1Char('w'));
        play({"S:" + line + "\nEnde\n"});
        QCOMPARE(heard, parts + QList<int>{4});
        const ScrollbackStore *store = session->store();
        QCOMPARE(store->text(store->endLine() - 2), line);
        QCOMPARE(store->text(store->endLine() - 1), QStringLiteral("Ende"));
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
        // The commands are sent in either case; the flag only says whether the console shows them.
        // A secret line may arrive with the flag off or not at all, and both pass.
        connect(session.get(), &GameSession::commandSent, this, [&](const QString &cmd, bool show) {
            if (show)
                commands << cmd;
        });
        play(script);
        QCOMPARE(commands.join(QLatin1Char('|')), shown);
    }
};

// Runs with a core application and no display. That is enough for the event loop the QTRY checks
// wait in.
QTEST_GUILESS_MAIN(TestGameSession)
#include "tst_gamesession.moc"
