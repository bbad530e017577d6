// Automation through the game session, without a window: received chunks, typed lines and
// echo switches go in as the main window hands them over; what goes to the server, what the
// console gets and the German messages come out. One table, rows by behaviour.

#include "automation/Automation.h"
#include "crypto/Crypto.h"
#include "rules/Rule.h"
#include "scrollback/ScrollbackStore.h"
#include "scrollback/ScrollbackText.h"
#include "session/AutomationLink.h"
#include "session/GameSession.h"
#include "session/SessionLink.h"
#include "tests/automation/EntryText.h"
#include "tests/automation/ScriptFolder.h"

#include <QSettings>
#include <QTest>

namespace
{

// Sent data is appended to one buffer, line ends included, so a row can compare all outgoing
// commands and their order in a single step.
class WireLink : public SessionLink
{
public:
    bool isConnected() const override { return true; }
    void send(const QByteArray &bytes) override { sent += bytes; }
    QByteArray sent;
};

// What the main window gives automation: the session's send path and status path.
class Bridge : public AutomationLink
{
public:
    explicit Bridge(GameSession &session) : m_session(session) {}
    // Asks the session, not the wire: WireLink reports a connection from the start, while table()
    // calls connectionStarted() only after the scripts are set up.
    bool isConnected() const override { return m_session.isEstablished(); }
    bool sendCommand(const QString &cmd) override
    {
        return m_session.sendCommand(cmd, GameSession::Source::Automation);
    }
    void echo(const QString &text) override { m_session.showNote(text + QLatin1Char('\n')); }
    void notify(const QString &message) override
    {
        // The leading line break and the tag are part of the texts the rows expect, so a change
        // here must be made in the table as well.
        m_session.showStatus(QStringLiteral("\n<Kelvor> ") + message + QLatin1Char('\n'));
    }

private:
    // Only a reference, so the session must outlive the bridge; table() declares the session first
    // for that.
    GameSession &m_session;
};

// "pattern => commands" with optional flags in front: "{gag}", "{re}" (EntryText).
Rule rule(const QString &text)
{
    const EntryText parsed = EntryText::parse(text);
    Rule r;
    r.gag = parsed.has("gag");
    r.regex = parsed.has("re");
    r.pattern = parsed.pattern;
    r.commands = parsed.commands;
    return r;
}

} // namespace

class TestSessionAutomation : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with table() by the _data suffix and runs table() once per row, each
    // time with a fresh session and script folder.
    void table_data();
    void table();
};

void TestSessionAutomation::table_data()
{
    // Every row streams its values in the order and with the types of these columns, and table()
    // fetches them by the same names.
    QTest::addColumn<QStringList>("rules");
    QTest::addColumn<QString>("script");
    // "<text" the server sends a chunk; ">line" the player types; "echo:1"/"echo:0" the
    // server hides the typing or stops; "[" and "]" a turn of reading begins and ends.
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QByteArray>("sent");      // on the wire
    QTest::addColumn<QString>("console");      // game text, [command] for a sent command
    QTest::addColumn<QStringList>("messages"); // our own texts, each the start of one

    const QStringList none;
    QTest::newRow("a rule that sends, behind its line")
        << QStringList{"greift Dich an => flieh;heile"} << ""
        << QStringList{"<Der Ork greift Dich an!\n", "<Stille.\n"} << QByteArray("flieh\nheile\n")
        << "Der Ork greift Dich an!\n[flieh][heile]Stille.\n"
        << none;
    // The pattern spans both chunks: neither "Der Ork gre" nor "ift Dich an" contains it, only the
    // joined line does.
    QTest::newRow("a line cut by reads within one turn is judged whole")
        << QStringList{"greift Dich an => flieh"} << ""
        << QStringList{"[", "<Der Ork gre", "<ift Dich an\n", "]"} << QByteArray("flieh\n")
        << "Der Ork greift Dich an\n[flieh]" << none;
    // $2 becomes "a;quit", and its semicolon must not split the command, or text from the game
    // could send "quit" on its own.
    QTest::newRow("the captured text stays in its command")
        << QStringList{"{re} ^(\\w+) sagt: (.*)$ => antworte $1 $2"} << ""
        << QStringList{"<Ork sagt: a;quit\n"} << QByteArray("antworte Ork a;quit\n")
        << "Ork sagt: a;quit\n[antworte Ork a;quit]" << none;
    // The hidden line disappears together with its line break, yet its command still goes out. The
    // colour codes around the word must not prevent the match.
    QTest::newRow("a rule's hiding and the commands it sends")
        << QStringList{"{gag} Werbung => sag nein"} << "" << QStringList{"<\x1b[31mWerbung\x1b[0m\n", "<ok\n"}
        << QByteArray("sag nein\n") << "[sag nein]ok\n"
        << none;
    QTest::newRow("a script hides a line")
        << none << "kelvor.trigger('^Werbung', function() kelvor.hide() end)\n"
        << QStringList{"<Werbung: kauft!\nDer Wirt nickt.\n"} << QByteArray() << "Der Wirt nickt.\n"
        << none;
    // A prompt has no line break and is still judged. m[2] is the first captured group: 30 is not
    // below 15 and sends nothing, 10 is and sends "heile" once.
    QTest::newRow("a prompt meets the triggers")
        << none
        << "kelvor.trigger('^LP (\\\\d+)/42 >', function(m) if tonumber(m[2]) < 15 then kelvor.send('heile') "
           "end end)\n"
        << QStringList{"<LP 30/42 > ", "<\nLP 10/42 > "} << QByteArray("heile\n")
        << "LP 30/42 > \nLP 10/42 > [heile]" << none;
    QTest::newRow("echo of a script is a line of our own, never sent")
        << none << "kelvor.trigger('Gold', function() kelvor.echo('Gold!') end)\n"
        << QStringList{"<12 Gold\n"} << QByteArray() << "12 Gold\n"
        << QStringList{"Gold!\n"};
    // The alias does not match and is there so that the line passes a real check. Unlike in a
    // rule's commands, the semicolon does not separate anything here.
    QTest::newRow("a typed line is one command")
        << none << "kelvor.alias('^nie$', 'x')\n"
        << QStringList{">sag a;b"} << QByteArray("sag a;b\n") << "[sag a;b]" << none;
    QTest::newRow("an alias takes the typed line")
        << none
        << "kelvor.alias('^#(\\\\d)n$', function(m) for i = 1, tonumber(m[2]) do kelvor.send('norden') end "
           "end)\n"
        << QStringList{">#2n"} << QByteArray("norden\nnorden\n") << "[norden][norden]" << none;
    // The rule, the alias and the trigger would each send "verraten" if they saw the prompt or the
    // typed word. "[geheim]" is in the console column only because the commandSent handler in
    // table() notes a command whether or not it was echoed.
    QTest::newRow("while the server hides the typing, nothing reaches automation")
        << QStringList{"Password => verraten"}
        << "kelvor.alias('.', 'verraten')\nkelvor.trigger('geheim', 'verraten')\n"
        << QStringList{"echo:1", "<Password: ", ">geheim", "echo:0", "<\nWillkommen\n"}
        << QByteArray("geheim\n") << "Password: [geheim]\nWillkommen\n"
        << none;
    // The finished line matches the rule, but it began while typing was hidden, and that decides
    // for the whole line.
    QTest::newRow("a password prompt finished after the echo ends stays secret")
        << QStringList{"Password: geheim => verraten"} << ""
        << QStringList{"[", "echo:1", "<Password: ", "echo:0", "<geheim\n", "]"} << QByteArray()
        << "Password: geheim\n"
        << none;
    QTest::newRow("a script error is told with file and line, and play goes on")
        << QStringList{"boom => weiter"} << "\nkelvor.trigger('boom', function() error('kaputt') end)\n"
        << QStringList{"<boom\n"} << QByteArray("weiter\n") << "boom\n[weiter]"
        << QStringList{"\n<Kelvor> Skriptfehler in test.lua, Zeile 2: kaputt\n"};
    // Of the twelve commands, a to j use up the limit of ten. The row compares at once, without
    // waiting, so k and l are still held back, and both together cause one message.
    QTest::newRow("the rate limit holds back and tells once")
        << QStringList{"los => a;b;c;d;e;f;g;h;i;j;k;l"} << "" << QStringList{"<los\n"}
        << QByteArray("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n") << "los\n[a][b][c][d][e][f][g][h][i][j]"
        << QStringList{"\n<Kelvor> Automatik: mehr als 10 Befehle pro Sekunde, die übrigen warten.\n"};
}

void TestSessionAutomation::table()
{
    QFETCH(QStringList, rules);
    QFETCH(QString, script);
    QFETCH(QStringList, input);
    QFETCH(QByteArray, sent);
    QFETCH(QString, console);
    QFETCH(QStringList, messages);

    ScriptFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(folder.writeTestScript(script));
    QSettings config(folder.outside(QStringLiteral("Kelvor.kv")), QSettings::IniFormat);
    Crypto::Crypto vault;
    WireLink wire;
    GameSession session(&config, &vault, &wire);
    Bridge bridge(session);
    Automation automation(&bridge);
    // Connected before triggers and scripts are set, so that a change they cause already reaches
    // the session.
    QObject::connect(&automation, &Automation::linesWantedChanged, &session, &GameSession::automationChanged);
    session.setAutomation(&automation);

    QVector<Rule> list;
    QVector<PatternAction> triggers;
    for (const QString &text : rules) {
        const Rule r = rule(text);
        list << r;
        // The session gets every rule, including those that only hide a line; automation gets just
        // the ones that have something to send.
        if (!r.commands.isEmpty()) {
            PatternAction t;
            t.pattern = r.pattern;
            t.regex = r.regex;
            t.commands = r.commands;
            triggers << t;
        }
    }
    session.setRules(list);
    automation.setTriggers(triggers);

    // What the console shows of the received text, read off the session's scrollback, with the
    // commands sent in their places as [command]; our own texts are told apart.
    QString shown;
    QStringList told;
    const ScrollbackStore *store = session.store();
    ScrollbackText::Place mark = ScrollbackText::end(*store);
    // Returns what the scrollback gained since the last call and moves the mark, so no text is
    // counted twice. ownText is cut off only at the very end; game text that arrived before it is
    // kept.
    auto added = [&](const QString &ownText) {
        QString text = ScrollbackText::between(*store, mark, ScrollbackText::end(*store));
        mark = ScrollbackText::end(*store);
        if (text.endsWith(ownText))
            text.chop(ownText.size());
        return text;
    };
    connect(&session, &GameSession::gameShown, this, [&] { shown += added(QString()); });
    connect(&session, &GameSession::commandSent, this, [&](const QString &cmd, bool echoed) {
        // An echoed "sag a;b" stands in the scrollback as "sag a;b" and a line break; both are cut
        // and "[sag a;b]" is put in their place. Without an echo only the line break is cut.
        shown +=
            added((echoed ? cmd : QString()) + QLatin1Char('\n')) + QLatin1Char('[') + cmd + QLatin1Char(']');
    });
    connect(&session, &GameSession::statusText, this, [&](const QString &text) {
        shown += added(text);
        told << text;
    });
    connect(&session, &GameSession::noteText, this, [&](const QString &text) {
        shown += added(text);
        told << text;
    });

    // Called after the handlers are connected, so text shown while loading also moves the mark and
    // does not turn up in the first row input.
    automation.setScriptsDir(folder.path(), folder.varsFile());
    session.connectionStarted();
    told.clear(); // what loading the scripts said
    wire.sent.clear();

    for (const QString &in : input) {
        if (in.startsWith(QLatin1Char('<'))) {
            const QByteArray bytes = in.mid(1).toUtf8();
            session.receive(bytes.constData(), bytes.size());
        } else if (in.startsWith(QLatin1Char('>'))) {
            // As the main window does with a typed line.
            const QString line = in.mid(1);
            // A true result means that automation has taken the line, as with "#2n", whose two
            // commands go out through the bridge; sending it here too would add the typed text
            // itself.
            if (!automation.lineTyped(line, session.serverEchoes()))
                session.sendCommand(line, session.serverEchoes() ? GameSession::Source::TypedSecret
                                                                 : GameSession::Source::Typed);
        } else if (in.startsWith(QLatin1String("echo:"))) {
            session.setServerEcho(in.endsWith(QLatin1Char('1')));
        } else {
            // Any entry without one of the other prefixes lands here, and everything except "["
            // ends the turn, so a mistyped entry would go unnoticed.
            session.holdDisplay(in == QLatin1String("["));
        }
    }
    QCOMPARE(wire.sent, sent);
    QCOMPARE(shown, console);
    // A failed comparison leaves the function, which keeps told.at(i) below within range.
    QCOMPARE(told.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        QVERIFY2(told.at(i).startsWith(messages.at(i)), qPrintable(told.at(i)));
}

// Provides a main() with a QCoreApplication only, so nothing in this test may need a widget or a
// display.
QTEST_GUILESS_MAIN(TestSessionAutomation)
#include "tst_sessionautomation.moc"
