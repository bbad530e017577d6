// The player's automation as the session meets it, without a window: one table of (dialog
// entries or script, received lines and typed commands) against (commands sent, lines
// hidden, lines of our own, German messages); then secret lines, the rate limit, the stop
// switch and the timers.

#include "automation/Automation.h"
#include "automation/ScriptState.h"
#include "tests/automation/EntryText.h"
#include "tests/automation/RecordingLink.h"
#include "tests/automation/ScriptFolder.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

namespace
{

// "{re,cs,off} pattern => commands": the flags are optional (EntryText).
PatternAction entry(const QString &text)
{
    // For example "{cs} TROLL => flieh" gives the pattern "TROLL", the commands "flieh" and
    // caseSensitive true, while regex stays false and enabled true. Flags other than the three
    // below are ignored.
    const EntryText parsed = EntryText::parse(text);
    PatternAction a;
    a.regex = parsed.has("re");
    a.caseSensitive = parsed.has("cs");
    a.enabled = !parsed.has("off");
    a.pattern = parsed.pattern;
    a.commands = parsed.commands;
    return a;
}

QVector<PatternAction> entries(const QStringList &texts)
{
    QVector<PatternAction> out;
    // The order of the texts is kept, because it decides which alias wins and in which order
    // triggers act.
    for (const QString &t : texts)
        out << entry(t);
    return out;
}

} // namespace

// Each test puts an Automation on a RecordingLink, feeds it lines through lineReceived and
// lineTyped or lets its timers run, and then compares what the link recorded. The link is declared
// before the Automation, so it outlives the object that holds a pointer to it.
class TestAutomation : public QObject
{
    Q_OBJECT

private slots:
    void table_data();
    void table();
    void secretLinesNeverReachAutomation();
    void brokenEntriesNeverAct();
    void rateLimitHoldsBackAndTellsOnce();
    void rateLimitDropsBeyondTheQueue();
    void triggerAnsweringItsOwnEchoCannotFlood();
    void echoesAreBounded();
    void stopSwitchStopsEverything();
    void dialogTimers();
    void scriptTimers();
    void disconnectDropsWaitingCommands();
};

void TestAutomation::table_data()
{
    QTest::addColumn<QStringList>("triggers");
    QTest::addColumn<QStringList>("aliases");
    QTest::addColumn<QString>("script");
    // The first two characters give the direction and are cut off by table() before the line is
    // used.
    QTest::addColumn<QStringList>("input"); // "< received line", "> typed line"
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QStringList>("echoes");
    // Only the start is compared, so a row can leave out the variable part at the end of a Lua
    // error. The number of messages must match exactly.
    QTest::addColumn<QStringList>("messages"); // each the start of one message, in order

    // An empty list is an expectation too: in the last four columns it means that nothing of that
    // kind may happen.
    const QStringList none;

    // The dialog's triggers and aliases.
    QTest::newRow("trigger sends its command") << QStringList{"greift Dich an => flieh"} << none << ""
                                               << QStringList{"< Der Ork greift Dich an!", "< Stille."}
                                               << QStringList{"flieh"} << none << none << none;
    QTest::newRow("trigger commands split at ;")
        << QStringList{"Du bist hungrig => iss brot;trink wasser"} << none << ""
        << QStringList{"< Du bist hungrig."} << QStringList{"iss brot", "trink wasser"} << none << none
        << none;
    // The commands are split while they still read "sag $1 sagte: $2", which is one piece. Only
    // then does $2 become "hallo; ende". The other way round, another player's text could add
    // "ende" as a command of its own.
    QTest::newRow("captures fill in after the split: a captured ; is no second command")
        << QStringList{"{re} ^(\\w+) teilt Dir mit: (.*)$ => sag $1 sagte: $2"} << none << ""
        << QStringList{"< Mira teilt Dir mit: hallo; ende"} << QStringList{"sag Mira sagte: hallo; ende"}
        << none << none << none;
    // The carriage return and the vertical tab in the captured text each become a space, so the
    // server would not see "ende" or "quit" as separate commands.
    QTest::newRow("a line break inside a received line is no second command")
        << QStringList{"{re} sagt: (.*) => sag $1"} << none << "" << QStringList{"< Ork sagt: a\rende\vquit"}
        << QStringList{"sag a ende quit"} << none << none << none;
    QTest::newRow("$0 is the whole match")
        << QStringList{"{re} \\d+ Gold => notiere $0"} << none << "" << QStringList{"< Du findest 12 Gold."}
        << QStringList{"notiere 12 Gold"} << none << none << none;
    // "ORK" finds "ork" because case is ignored by default, while "{cs} TROLL" does not find
    // "Troll", so only the first line gets an answer.
    QTest::newRow("case ignored unless asked")
        << QStringList{"ORK => toete ork", "{cs} TROLL => flieh"} << none << ""
        << QStringList{"< Ein ork steht hier.", "< Ein Troll steht hier."} << QStringList{"toete ork"} << none
        << none << none;
    QTest::newRow("a switched-off trigger does nothing")
        << QStringList{"{off} Ork => toete ork"} << none << "" << QStringList{"< Ein Ork."} << none << none
        << none << none;
    QTest::newRow("every matching trigger acts, in order")
        << QStringList{"Ork => eins", "greift => zwei"} << none << "" << QStringList{"< Ork greift an"}
        << QStringList{"eins", "zwei"} << none << none << none;
    // No alias takes the line, so table() sends it whole. Splitting at ; applies to an entry's
    // commands and not to what the player types.
    QTest::newRow("a typed line is one command, ; included")
        << none << none << "" << QStringList{"> sag a;b"} << QStringList{"sag a;b"} << none << none << none;
    // $1 is what follows the alias word, here "hallo; du". It is filled in after the split, so its
    // ; stays inside the single command.
    QTest::newRow("alias replaces the typed line, its rest in $1")
        << none << QStringList{"ts => teile mira mit $1"} << "" << QStringList{"> ts hallo; du"}
        << QStringList{"teile mira mit hallo; du"} << none << none << none;
    QTest::newRow("alias commands split at ;")
        << none << QStringList{"w2 => westen;westen"} << "" << QStringList{"> w2"}
        << QStringList{"westen", "westen"} << none << none << none;
    // The word has to open the line and end there or at a space: "tsunami" only begins with the
    // letters and "sag ts" has the word too late. Both go out as typed.
    QTest::newRow("a plain alias is a whole word")
        << none << QStringList{"ts => teile mira mit $1"} << "" << QStringList{"> tsunami", "> sag ts"}
        << QStringList{"tsunami", "sag ts"} << none << none << none;
    // Both patterns match "no". Position in the list decides, not the longer or closer match.
    QTest::newRow("the first matching alias takes the line")
        << none << QStringList{"{re} ^n => eins", "{re} ^no => zwei"} << "" << QStringList{"> no"}
        << QStringList{"eins"} << none << none << none;
    // "a" turns into "b" and stops there. Passing the result through again would give "c", and two
    // aliases naming each other would never end.
    QTest::newRow("alias output does not pass the aliases again")
        << none << QStringList{"a => b", "b => c"} << "" << QStringList{"> a"} << QStringList{"b"} << none
        << none << none;
    QTest::newRow("triggers do not see typed lines, aliases not received ones")
        << QStringList{"Ork => t"} << QStringList{"Ork => a"} << "" << QStringList{"< Ork", "> Ork"}
        << QStringList{"t", "a"} << none << none << none;

    // Scripts.
    QTest::newRow("script trigger function gets the match and its captures")
        << none << none
        << "kelvor.trigger('^(\\\\w+) teilt Dir mit: (.*)$', function(m)\n"
           "  kelvor.send('antworte ' .. m[2] .. ' ' .. #m .. ' ' .. m[3])\n"
           "end)\n"
        << QStringList{"< Mira teilt Dir mit: hallo", "< Ork sagt nichts"}
        << QStringList{"antworte Mira 3 hallo"} << none << none << none;
    // Backslashes are halved twice, by C++ and then by Lua, so four of them here reach the regular
    // expression as one. In "x;y kommt herein" the ; is no word character, so \w+ captures just
    // "y" and the commands are "winke y" and "sag hallo y".
    QTest::newRow("script trigger with a text action fills in after the split")
        << none << none << "kelvor.trigger('(\\\\w+) kommt herein', 'winke $1;sag hallo $1')\n"
        << QStringList{"< Alrik kommt herein.", "< x;y kommt herein"}
        << QStringList{"winke Alrik", "sag hallo Alrik", "winke y", "sag hallo y"} << none << none << none;
    // lineReceived returns true for a line to be hidden, and table() collects those lines.
    QTest::newRow("script hides the line it matched")
        << none << none << "kelvor.trigger('^Werbung', function() kelvor.hide() end)\n"
        << QStringList{"< Werbung: Kauft Äpfel!", "< Der Wirt nickt."} << none
        << QStringList{"Werbung: Kauft Äpfel!"} << none << none;
    // Hiding is asked for once while the script loads and once from an alias. Neither request may
    // linger and swallow the received "x" that follows.
    QTest::newRow("kelvor.hide outside a trigger hides nothing")
        << none << none << "kelvor.alias('^x$', function() kelvor.hide() end)\nkelvor.hide()\n"
        << QStringList{"> x", "< x"} << none << none << none << none;
    // print joins its arguments with a tab as in plain Lua, so 'p' and 1 arrive as one line, after
    // the one from kelvor.echo.
    QTest::newRow("echo and print show lines of our own, never sent")
        << none << none
        << "kelvor.trigger('(\\\\d+) Gold', function(m) kelvor.echo('Gold: ' .. m[2]) print('p', 1) end)\n"
        << QStringList{"< 12 Gold"} << none << none << QStringList{"Gold: 12", "p\t1"} << none;
    // The lines hold Lua code, a closing long bracket and a shell command. They must come back
    // unchanged through m[1], with nothing sent.
    QTest::newRow("server text is only data, never run")
        << none << none << "kelvor.trigger('(.*)', function(m) kelvor.echo(m[1]) end)\n"
        << QStringList{"< kelvor.send('quit') ]] os.exit() --[[", "< $(rm -rf /);quit"} << none << none
        << QStringList{"kelvor.send('quit') ]] os.exit() --[[", "$(rm -rf /);quit"} << none;
    // Unlike a text action, kelvor.send does not split at ;. The \n that Lua makes of the escape
    // becomes a space, which leaves one command, "sag a;b quit".
    QTest::newRow("kelvor.send is one command: a ; or line break in it stays inside")
        << none << none << "kelvor.trigger('^los$', function() kelvor.send('sag a;b\\nquit') end)\n"
        << QStringList{"< los"} << QStringList{"sag a;b quit"} << none << none << none;
    // "#3n" gives m[2] = "3" and m[3] = "n", so "norden" goes out three times. In "#o" the number
    // is empty, tonumber returns nil and the loop runs once. "#x" does not match and goes out as
    // typed.
    QTest::newRow("script alias takes the line: a speedwalk")
        << none << none
        << "local w = {n='norden', s='sueden', o='osten', w='westen'}\n"
           "kelvor.alias('^#(\\\\d*)([nsow])$', function(m)\n"
           "  for i = 1, tonumber(m[2]) or 1 do kelvor.send(w[m[3]]) end\n"
           "end)\n"
        << QStringList{"> #3n", "> #o", "> #x"} << QStringList{"norden", "norden", "norden", "osten", "#x"}
        << none << none << none;
    // The alias sends the very text it matches, so a second pass through the aliases would loop
    // without end.
    QTest::newRow("kelvor.send from an alias does not pass the aliases again")
        << none << none << "kelvor.alias('^a$', function() kelvor.send('a') end)\n"
        << QStringList{"> a"} << QStringList{"a"} << none << none << none;
    // Both aliases match, but the dialog's takes the line and the script's never sees it.
    QTest::newRow("dialog alias before script alias")
        << none << QStringList{"x => dialog"} << "kelvor.alias('^x$', 'skript')\n"
        << QStringList{"> x"} << QStringList{"dialog"} << none << none << none;
    // Triggers differ from aliases here: a match in the dialog does not keep the script's trigger
    // from acting.
    QTest::newRow("dialog triggers act before script triggers")
        << QStringList{"Ork => dialog"} << none << "kelvor.trigger('Ork', 'skript')\n"
        << QStringList{"< Ork"} << QStringList{"dialog", "skript"} << none << none << none;
    // a is removed and b disabled, so only c answers. Removing a second time and enabling the
    // unknown id 999 return false. A failing assert would be a load error and would show up as an
    // unexpected message.
    QTest::newRow("remove and enable by id")
        << none << none
        << "local a = kelvor.trigger('Ork', 'a')\nlocal b = kelvor.trigger('Ork', 'b')\n"
           "local c = kelvor.trigger('Ork', 'c')\n"
           "assert(kelvor.remove(a) == true and kelvor.remove(a) == false)\n"
           "assert(kelvor.enable(b, false) == true and kelvor.enable(999, true) == false)\n"
        << QStringList{"< Ork"} << QStringList{"c"} << none << none << none;
    // The trigger is removed while its own function is still running. id is declared on a line of
    // its own first, because the function could not see a local that is declared in the same
    // statement.
    QTest::newRow("a trigger that removes itself acts once")
        << none << none
        << "local id\nid = kelvor.trigger('Tür', function() kelvor.send('öffne tür') kelvor.remove(id) end)\n"
        << QStringList{"< Eine Tür.", "< Eine Tür."} << QStringList{"öffne tür"} << none << none << none;
    // The pattern '^' matches any line. If the new trigger already acted on "eins", which created
    // it, "neu" would be sent twice instead of once.
    QTest::newRow("a trigger made by a trigger acts from the next line on")
        << none << none << "kelvor.trigger('^eins$', function() kelvor.trigger('^', 'neu') end)\n"
        << QStringList{"< eins", "< zwei"} << QStringList{"neu"} << none << none << none;
    QTest::newRow("an error names file and line, and play goes on")
        << QStringList{"boom => weiter"} << none
        << "-- Zeile 1\nkelvor.trigger('boom', function()\n  local x = nil\n  return x.y\nend)\n"
        << QStringList{"< boom"} << QStringList{"weiter"} << none << none
        << QStringList{"Skriptfehler in test.lua, Zeile 4: attempt to index a nil value"};
    // The error value is a table, so Lua adds no position to it. The message falls back to the
    // line of the kelvor.trigger call, 3 after two empty lines, and names the type of the value.
    QTest::newRow("error() without a place names where the action was made")
        << none << none << "\n\nkelvor.trigger('boom', function() error({}) end)\n"
        << QStringList{"< boom"} << none << none << none
        << QStringList{"Skriptfehler in test.lua, Zeile 3: ein Fehler ohne Text (table)"};
    // Three faults give three messages and then the notice of switching off. The fourth "boom"
    // adds nothing, because the trigger no longer runs.
    QTest::newRow("repeated faults switch the trigger off")
        << none << none << "kelvor.trigger('boom', function() error('kaputt') end)\n"
        << QStringList{"< boom", "< boom", "< boom", "< boom"} << none << none << none
        << QStringList{"Skriptfehler in test.lua, Zeile 1: kaputt",
                       "Skriptfehler in test.lua, Zeile 1: kaputt",
                       "Skriptfehler in test.lua, Zeile 1: kaputt",
                       "Auslöser aus test.lua, Zeile 1 nach 3 Fehlern abgeschaltet."};
    // The first trigger is valid and was made before the bad one, yet "ok" gets no answer: a
    // script that fails to load leaves none of its triggers active.
    QTest::newRow("a bad pattern in a script is a load error with its line")
        << none << none << "kelvor.trigger('ok', 'x')\nkelvor.trigger('(Ork', 'y')\n"
        << QStringList{"< ok"} << none << none << none
        << QStringList{"Skripte nicht geladen: Skriptfehler in test.lua, Zeile 2: kelvor.trigger: ungültiger "
                       "regulärer Ausdruck „(Ork“"};
    // There is no input, since the message comes while the script loads and not when the alias is
    // used.
    QTest::newRow("a wrong action is a load error with its line")
        << none << none << "kelvor.alias('x', 42)\n"
        << QStringList() << none << none << none
        << QStringList{"Skripte nicht geladen: Skriptfehler in test.lua, Zeile 1: kelvor.alias: als Aktion "
                       "Befehle (Text) oder eine Funktion erwartet, nicht number"};
    QTest::newRow("a wrong timer action is a load error with its line")
        << none << none << "\nkelvor.timer(5, {})\n"
        << QStringList() << none << none << none
        << QStringList{"Skripte nicht geladen: Skriptfehler in test.lua, Zeile 2: kelvor.timer: als Aktion "
                       "Befehle (Text) oder eine Funktion erwartet, nicht table"};
}

void TestAutomation::table()
{
    QFETCH(QStringList, triggers);
    QFETCH(QStringList, aliases);
    QFETCH(QString, script);
    QFETCH(QStringList, input);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, hidden);
    QFETCH(QStringList, echoes);
    QFETCH(QStringList, messages);

    // A fresh folder for each row, so that no script or saved variable passes from one row to the
    // next.
    ScriptFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(folder.writeTestScript(script));
    RecordingLink link;
    Automation automation(&link);
    automation.setTriggers(entries(triggers));
    automation.setAliases(entries(aliases));
    // Scripts load within this call, so load errors are among the link's notices before the first
    // line is fed in.
    automation.setScriptsDir(folder.path(), folder.varsFile());
    automation.connectionChanged(true);

    QStringList gone;
    for (const QString &in : input) {
        const QString line = in.mid(2);
        // A line that does not start with < counts as typed.
        if (in.startsWith(QLatin1Char('<'))) {
            if (automation.lineReceived(line, false))
                gone << line;
        } else if (!automation.lineTyped(line, false)) {
            link.sendCommand(line); // what the session does with a line no alias took
        }
    }
    QCOMPARE(link.sent, sent);
    QCOMPARE(gone, hidden);
    QCOMPARE(link.echoes, echoes);
    const QStringList problems = link.problems();
    // Must come before the loop: it returns on a mismatch, which keeps problems.at(i) within
    // range.
    QCOMPARE(problems.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i)
        QVERIFY2(problems.at(i).startsWith(messages.at(i)), qPrintable(problems.at(i)));
}

void TestAutomation::secretLinesNeverReachAutomation()
{
    ScriptFolder folder;
    // Keeps what it sees in kelvor.vars, where C++ can read it back through vars(). The pattern
    // '.' matches any line that is not empty, so nothing gets past it for want of a match.
    QVERIFY(folder.write(QStringLiteral("spy.lua"),
                         "kelvor.vars.seen = {}\n"
                         "kelvor.trigger('.', function(m) table.insert(kelvor.vars.seen, m[1]) end)\n"
                         "kelvor.alias('.', function(m) table.insert(kelvor.vars.seen, m[1]) end)\n"));
    RecordingLink link;
    Automation automation(&link);
    automation.setTriggers(entries({"{re} . => gesehen $0"}));
    automation.setAliases(entries({"{re} . => getippt $0"}));
    automation.setScriptsDir(folder.path(), folder.varsFile());
    automation.connectionChanged(true);

    // The second argument marks the line as secret. The result false hands it back to the session:
    // neither hidden nor taken by an alias, although triggers and aliases here match it.
    QVERIFY(!automation.lineReceived(QStringLiteral("Password: "), true));
    QVERIFY(!automation.lineTyped(QStringLiteral("geheim"), true));
    QVERIFY(link.sent.isEmpty());
    QVERIFY(automation.scripts()->vars().value(QStringLiteral("seen")).toArray().isEmpty());

    // The same lines, not secret, are seen: the switch above is what kept them out.
    QVERIFY(automation.lineTyped(QStringLiteral("offen"), false));
    // The pattern is a single dot, so $0 is just the first character of "offen".
    QCOMPARE(link.sent, QStringList{"getippt o"});
}

void TestAutomation::brokenEntriesNeverAct()
{
    RecordingLink link;
    Automation automation(&link);
    // An unclosed group, an empty pattern that would fit every line if it were used, and one good
    // entry that must go on working beside them.
    automation.setTriggers(entries({"{re} (Ork => a", " => leer", "Troll => b"}));
    automation.setAliases(entries({"{re} [x => a", "y => b"}));
    TimerAction broken;
    broken.seconds = -1;
    broken.commands = QStringLiteral("nie");
    automation.setTimers({broken});
    automation.connectionChanged(true);
    // The line contains "(Ork" literally, so this would also notice if a broken expression were
    // matched as plain text instead.
    automation.lineReceived(QStringLiteral("(Ork Troll"), false);
    QVERIFY(!automation.lineTyped(QStringLiteral("[x"), false));
    QVERIFY(automation.lineTyped(QStringLiteral("y"), false));
    // The first "b" comes from the Troll trigger, the second from the alias y.
    QCOMPARE(link.sent, (QStringList{"b", "b"}));
    QCOMPARE(automation.triggers().size(), 3); // kept for mending in the dialog
}

void TestAutomation::rateLimitHoldsBackAndTellsOnce()
{
    ScriptFolder folder;
    QVERIFY(
        folder.write(QStringLiteral("loop.lua"),
                     "kelvor.trigger('^los$', function() for i = 1, 12 do kelvor.send('c' .. i) end end)\n"));
    RecordingLink link;
    Automation automation(&link);
    // Five commands a second and room for a hundred waiting. Of the twelve, five go at once and
    // seven wait, so none is dropped.
    automation.setRate(5, 100);
    automation.setScriptsDir(folder.path(), folder.varsFile());
    automation.connectionChanged(true);
    // Drops the notice about loaded scripts, so that the comparisons below see the rate limit's
    // messages alone.
    link.notices.clear();

    QElapsedTimer clock;
    clock.start();
    automation.lineReceived(QStringLiteral("los"), false);
    // The first five are sent within lineReceived itself, before the event loop runs.
    QCOMPARE(link.sent, (QStringList{"c1", "c2", "c3", "c4", "c5"}));
    QCOMPARE(link.notices, QStringList{"Automatik: mehr als 5 Befehle pro Sekunde, die übrigen warten."});

    QTRY_COMPARE_WITH_TIMEOUT(link.sent.size(), 10, 3000);
    // Slightly less than a full second, as timers may fire a little early.
    QVERIFY2(clock.elapsed() >= 900, "the second five wait for the second second");
    QTRY_COMPARE_WITH_TIMEOUT(link.sent.size(), 12, 3000);
    // The last two need a third second: 5 + 5 + 2.
    QVERIFY(clock.elapsed() >= 1900);
    QStringList all;
    for (int i = 1; i <= 12; ++i)
        all << QStringLiteral("c%1").arg(i);
    // Waiting commands go out in the order in which they were made.
    QCOMPARE(link.sent, all);
    QCOMPARE(link.notices.size(), 1); // told once
}

void TestAutomation::rateLimitDropsBeyondTheQueue()
{
    RecordingLink link;
    Automation automation(&link);
    // Three commands a second and four places to wait: of the ten, a to c go at once, d to g wait,
    // and h, i and j are dropped.
    automation.setRate(3, 4);
    automation.setTriggers(entries({"los => a;b;c;d;e;f;g;h;i;j"}));
    automation.connectionChanged(true);
    automation.lineReceived(QStringLiteral("los"), false);
    QCOMPARE(link.sent, (QStringList{"a", "b", "c"}));
    // Each of the two messages comes once, although three commands were dropped.
    QCOMPARE(link.notices, (QStringList{"Automatik: mehr als 3 Befehle pro Sekunde, die übrigen warten.",
                                        "Automatik: mehr als 4 Befehle warten, weitere werden verworfen."}));
    // The four that wait need two further seconds: d, e, f and then g.
    QTRY_COMPARE_WITH_TIMEOUT(link.sent.size(), 7, 4000);
    QCOMPARE(link.sent, (QStringList{"a", "b", "c", "d", "e", "f", "g"}));
}

void TestAutomation::triggerAnsweringItsOwnEchoCannotFlood()
{
    // The server echoes every command; a trigger answers the echo with the same command.
    RecordingLink link;
    Automation automation(&link);
    automation.setRate(10, 50);
    automation.setTriggers(entries({"hallo => hallo"}));
    automation.connectionChanged(true);
    link.onSent = [&](const QString &cmd) {
        // The echo comes back from the event loop, as from a socket, and not from inside
        // sendCommand, where it would recurse. cmd is copied because the reference is gone by
        // then, and naming automation as context cancels echoes still pending when it is
        // destroyed.
        QTimer::singleShot(0, &automation, [&automation, cmd] { automation.lineReceived(cmd, false); });
    };
    QElapsedTimer clock;
    clock.start();
    automation.lineReceived(QStringLiteral("hallo"), false);
    // More than twenty commands takes a third second at ten a second, so the limit is seen across
    // several seconds.
    QTRY_VERIFY_WITH_TIMEOUT(link.sent.size() > 20, 5000);
    const qint64 elapsed = clock.elapsed();
    // Ten in every second and no more.
    QVERIFY2(link.sent.size() <= 10 * (elapsed / 1000 + 1), qPrintable(QString::number(link.sent.size())));
    // The limit holds in each second, but the player is told only once while it lasts.
    QCOMPARE(link.notices.size(), 1);
}

void TestAutomation::echoesAreBounded()
{
    ScriptFolder folder;
    QVERIFY(folder.write(QStringLiteral("e.lua"),
                         "for i = 1, 5000 do kelvor.echo('beim Laden ' .. i) end\n"
                         "kelvor.trigger('^los$', function() for i = 1, 3000 do print(i) end end)\n"));
    RecordingLink link;
    Automation automation(&link);
    // Room enough for the loops on a slow (sanitizer) build: this is about the lines shown.
    automation.setScriptLimits(5000, LuaRuntime::DefaultMemoryLimit);
    automation.setScriptsDir(folder.path(), folder.varsFile());
    // Loading alone already reaches the limit. The connection was never announced, so lines of our
    // own do not wait for one.
    QCOMPARE(link.echoes.size(), Automation::EchoesPerSecond);
    // The earliest lines are the ones shown; those beyond the limit are lost.
    QCOMPARE(link.echoes.first(), QStringLiteral("beim Laden 1"));
    automation.lineReceived(QStringLiteral("los"), false);
    automation.lineReceived(QStringLiteral("los"), false);
    // An upper bound and not an exact number: on a slow machine the load and the two received
    // lines may each fall into a different second, with a new allowance each time.
    QVERIFY(link.echoes.size() <= 3 * Automation::EchoesPerSecond);
    QCOMPARE(link.problems(),
             QStringList{"Automatik: mehr als 100 eigene Zeilen pro Sekunde, weitere werden nicht "
                         "gezeigt."});
}

void TestAutomation::stopSwitchStopsEverything()
{
    ScriptFolder folder;
    QVERIFY(folder.write(QStringLiteral("s.lua"),
                         "kelvor.trigger('Ork', 'skript')\nkelvor.alias('^x$', 'skriptalias')\n"
                         "kelvor.timer(0.05, 'skripttimer', true)\n"));
    RecordingLink link;
    Automation automation(&link);
    // Set up before the first change, since a spy counts only signals emitted after it exists.
    QSignalSpy stopped(&automation, &Automation::stoppedChanged);
    // The limit is below the five commands of the dialog trigger, so d, e and the script's command
    // are still waiting when the switch is used.
    automation.setRate(3, 100);
    automation.setTriggers(entries({"Ork => a;b;c;d;e"}));
    TimerAction t;
    t.seconds = 0.05;
    t.commands = QStringLiteral("timer");
    automation.setTimers({t});
    automation.setScriptsDir(folder.path(), folder.varsFile());
    automation.connectionChanged(true);
    automation.lineReceived(QStringLiteral("Ork"), false);
    // No timer can have added to this yet, because the event loop has not run since they were set.
    QCOMPARE(link.sent.size(), 3);

    automation.setStopped(true);
    QCOMPARE(stopped.count(), 1);
    QVERIFY(link.notices.last().startsWith(QLatin1String("Automatik angehalten")));
    // While stopped, both calls return false even for text that matches: received lines are shown
    // and typed lines go to the session as they are.
    QVERIFY(!automation.lineReceived(QStringLiteral("Ork"), false));
    QVERIFY(!automation.lineTyped(QStringLiteral("x"), false));
    // Longer than the one second after which waiting commands would be sent, and many times the
    // 0.05 s of both timers.
    QTest::qWait(1500); // the waiting commands and the timers must stay silent; nothing to wait for
    QCOMPARE(link.sent.size(), 3);

    automation.setStopped(false);
    QCOMPARE(link.notices.last(), QStringLiteral("Automatik läuft wieder."));
    // The script's alias is still there after the stop, without loading the scripts again.
    QVERIFY(automation.lineTyped(QStringLiteral("x"), false));
    QTRY_VERIFY(link.sent.contains(QStringLiteral("skripttimer")));
    // Needs no wait of its own: the alias acted before the event loop could fire a timer, so its
    // command was ahead of "skripttimer".
    QVERIFY(link.sent.contains(QStringLiteral("skriptalias")));
}

void TestAutomation::dialogTimers()
{
    RecordingLink link;
    link.connected = false;
    Automation automation(&link);
    TimerAction every;
    every.seconds = 0.1;
    every.commands = QStringLiteral("tick");
    TimerAction once;
    once.seconds = 0.15;
    once.repeat = false;
    // Timer commands split at ; like those of triggers and aliases, so one firing sends two
    // commands.
    once.commands = QStringLiteral("einmal;zweimal");
    // A copy of the repeating timer, so that being switched off is what keeps it silent.
    TimerAction off = every;
    off.enabled = false;
    off.commands = QStringLiteral("nie");
    automation.setTimers({every, once, off});

    QTest::qWait(400); // not connected: no timer may fire; nothing to wait for
    QVERIFY(link.sent.isEmpty());

    // Both are needed: the flag makes the link accept commands, and the call below tells
    // Automation about the connection.
    link.connected = true;
    automation.connectionChanged(true);
    // Three ticks take about 0.3 s, by which time the one-off timer of 0.15 s has fired. The
    // counts below therefore need no wait, and would show a second firing.
    QTRY_VERIFY(link.sent.count(QStringLiteral("tick")) >= 3);
    QCOMPARE(link.sent.count(QStringLiteral("einmal")), 1);
    QCOMPARE(link.sent.count(QStringLiteral("zweimal")), 1);
    QVERIFY(!link.sent.contains(QStringLiteral("nie")));

    link.connected = false;
    automation.connectionChanged(false);
    // Taken after the disconnect has been announced, so that commands sent before it do not count
    // against the timers.
    const int ticks = link.sent.size();
    QTest::qWait(300);
    QCOMPARE(link.sent.size(), ticks);

    // A new connection: the one-off timer runs again, once.
    link.connected = true;
    automation.connectionChanged(true);
    QTRY_COMPARE(link.sent.count(QStringLiteral("einmal")), 2);
}

void TestAutomation::scriptTimers()
{
    ScriptFolder folder;
    // Covers a repeating function, a one-off text action and a timer removed before it could run.
    // n outlives each call, so the commands are numbered rep1, rep2 and so on. The 1 in
    // kelvor.enable is the id of the first timer made here.
    QVERIFY(folder.write(QStringLiteral("t.lua"),
                         "local n = 0\n"
                         "kelvor.timer(0.05, function() n = n + 1 kelvor.send('rep' .. n) end, true)\n"
                         "local once = kelvor.timer(0.1, 'einmal')\n"
                         "local gone = kelvor.timer(0.05, 'weg', true)\n"
                         "kelvor.remove(gone)\n"
                         "kelvor.alias('^halt$', function() kelvor.enable(1, false) end)\n"));
    RecordingLink link;
    Automation automation(&link);
    automation.setScriptsDir(folder.path(), folder.varsFile());
    // The link counts as connected from the start, so it would record a command. Only the missing
    // connectionChanged(true) holds the timers back.
    QTest::qWait(200);
    QVERIFY2(link.sent.isEmpty(), "script timers wait for the connection");
    automation.connectionChanged(true);
    QTRY_VERIFY(link.sent.contains(QStringLiteral("rep3")));
    // Waiting for the one-off timer here keeps it from firing later and upsetting the count taken
    // after "halt".
    QTRY_VERIFY(link.sent.contains(QStringLiteral("einmal")));
    QVERIFY(automation.lineTyped(QStringLiteral("halt"), false));
    // The alias only disables the timer and sends nothing, so from here on the number must stand
    // still for several of its intervals.
    const int count = link.sent.size();
    QTest::qWait(300);
    QCOMPARE(link.sent.size(), count);
    QCOMPARE(link.sent.count(QStringLiteral("einmal")), 1);
    QVERIFY(!link.sent.contains(QStringLiteral("weg")));
}

void TestAutomation::disconnectDropsWaitingCommands()
{
    RecordingLink link;
    Automation automation(&link);
    // Two commands go at once, which leaves c and d waiting when the connection drops.
    automation.setRate(2, 100);
    automation.setTriggers(entries({"los => a;b;c;d"}));
    automation.connectionChanged(true);
    automation.lineReceived(QStringLiteral("los"), false);
    QCOMPARE(link.sent, (QStringList{"a", "b"}));
    automation.connectionChanged(false);
    // Reconnecting at once makes sending possible again, so c and d would show up if they had only
    // been paused. Commands meant for the old connection must not reach the new one.
    automation.connectionChanged(true);
    // Longer than the one second after which waiting commands would have gone out.
    QTest::qWait(1300);
    QCOMPARE(link.sent, (QStringList{"a", "b"}));
}

// The timers need an event loop but no window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestAutomation)
#include "tst_automation.moc"
