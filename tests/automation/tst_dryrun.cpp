// The dry run: a pasted text or a session log, line by line through the rules, triggers,
// aliases and scripts, with what each would have done and sent, and nothing sent or kept.

#include "automation/DryRun.h"
#include "tests/automation/ScriptFolder.h"

#include <QFile>
#include <QTest>

namespace
{

// Without a colour the rule does not highlight, so a test sees just the effects it asks for.
Rule rule(const QString &pattern, bool gag, bool alert, int foreground = Rule::NoColour)
{
    Rule r;
    r.pattern = pattern;
    r.gag = gag;
    r.alert = alert;
    r.foreground = foreground;
    return r;
}

PatternAction action(const QString &pattern, const QString &commands, bool regex = false)
{
    PatternAction a;
    a.pattern = pattern;
    a.commands = commands;
    a.regex = regex;
    return a;
}

} // namespace

// Each test builds a DryRun from rules, triggers and aliases, in that order, and optionally a
// script folder with its variables file. It then compares the structured results or their
// describe() text, so the German wording and the separators are part of what is checked.
class TestDryRun : public QObject
{
    Q_OBJECT

private slots:
    void linesAreDescribed_data();
    void linesAreDescribed();
    void scriptsRunButKeepNothing();
    void sessionLogWithColourCodes();
    void aBrokenScriptIsNamed();
    void longTextsAreCut();
};

void TestDryRun::linesAreDescribed_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("described");

    QTest::newRow("nothing") << "Stille."
                             << "—";
    QTest::newRow("a highlight") << "Ein Ork steht hier."
                                 << "hervorgehoben";
    QTest::newRow("hidden and alerted") << "Werbung: kauft"
                                        << "ausgeblendet, gemeldet";
    // The commands are split at ";" before the captures are put in. With $2 = "a;b" the result is
    // therefore one command, not "sag Mira: a" followed by "b".
    QTest::newRow("a trigger would send, the capture after the split") << "Mira teilt Dir mit: a;b"
                                                                       << "sendet „sag Mira: a;b“";
    // A line is also tried as if it had been typed. What an alias would send is kept apart from
    // what triggers send and is introduced by "getippt".
    QTest::newRow("an alias would take the line") << "ts hallo"
                                                  << "getippt: Alias sendet „teile mira mit hallo“";
    // A semicolon separates the rule's effect from the sending, a comma the two commands that
    // "flieh;heile" splits into.
    QTest::newRow("rule and trigger on one line") << "Der Ork greift an"
                                                  << "hervorgehoben; sendet „flieh“, „heile“";
}

void TestDryRun::linesAreDescribed()
{
    QFETCH(QString, line);
    QFETCH(QString, described);
    // The same set serves all rows, so each row also shows that the entries it does not mention
    // stay silent.
    DryRun dry(
        {rule("Ork", false, false, 9), rule("Werbung", true, true)},
        {action("^(\\w+) teilt Dir mit: (.*)$", "sag $1: $2", true), action("greift an", "flieh;heile")},
        {action("ts", "teile mira mit $1")});
    QCOMPARE(dry.runLine(line).describe(), described);
}

void TestDryRun::scriptsRunButKeepNothing()
{
    ScriptFolder folder;
    QFile vars(folder.varsFile());
    QVERIFY(vars.open(QIODevice::WriteOnly));
    vars.write("{\"n\": 5}");
    vars.close();
    // Backslashes are escaped twice, once for C++ and once for the Lua string: four here become
    // two in the script file and one in the pattern, giving "\d".
    QVERIFY(folder.write(
        QStringLiteral("s.lua"),
        "kelvor.trigger('^LP (\\\\d+)', function(m)\n"
        "  kelvor.vars.n = kelvor.vars.n + 1\n"
        "  if tonumber(m[2]) < 10 then kelvor.send('heile ' .. kelvor.vars.n) end\n"
        "  kelvor.hide()\n"
        "end)\n"
        "kelvor.alias('^#(\\\\d)n$', function(m) for i = 1, tonumber(m[2]) do kelvor.send('norden') "
        "end end)\n"
        "kelvor.timer(0.01, 'nie', true)\n"));
    {
        // The scope destroys the dry run before the variables file is read again, so a write on
        // destruction would be noticed too.
        DryRun dry({}, {}, {}, folder.path(), folder.varsFile());
        QVERIFY2(dry.loadMessages().size() == 1, qPrintable(dry.loadMessages().join(QLatin1Char('\n'))));
        // The line break at the end does not start a fourth, empty line.
        const QVector<DryRun::Result> results = dry.run(QStringLiteral("LP 30\nLP 7\n#3n\n"));
        QCOMPARE(results.size(), 3);
        QVERIFY(results[0].hidden);
        QVERIFY(results[0].sent.isEmpty());
        // n starts at 5; "LP 30" raises it to 6 without sending, and "LP 7" raises it to 7 and
        // sends because 7 is below 10. Variables thus carry over from line to line within one run.
        QCOMPARE(results[1].sent, QStringList{"heile 7"}); // the variables as stored, then counted on
        QCOMPARE(results[2].aliasSent, (QStringList{"norden", "norden", "norden"}));
        QCOMPARE(results[2].describe(), QStringLiteral("getippt: Alias sendet „norden“, „norden“, „norden“"));
        QTest::qWait(100); // a timer of the scripts would have fired by now; nothing may come
        QCOMPARE(dry.runLine(QStringLiteral("x")).describe(), QStringLiteral("—"));
    }
    QFile again(folder.varsFile());
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), QByteArray("{\"n\": 5}"));
}

void TestDryRun::sessionLogWithColourCodes()
{
    ScriptFolder folder;
    const QString log = folder.outside(QStringLiteral("2024-03-05_14-07-09-042.log"));
    QFile f(log);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // One colour code sits inside the word "Ork", so the rule and the trigger can match only once
    // the codes are removed. The empty line and the CR LF ending check how lines are split.
    f.write("\x1b[1;33mAm Markt\x1b[0m\n\x1b[31mEin O\x1b[1mrk\x1b[0m greift an\nsag hallo\n\n<Kelvor> "
            "Verbunden\r\n");
    f.close();
    QString text, reason;
    QVERIFY(DryRun::readLog(log, &text, &reason));
    QVERIFY(reason.isEmpty());
    DryRun dry({rule("Ork greift", false, true)}, {action("Ork greift", "flieh")}, {});
    const QVector<DryRun::Result> results = dry.run(text);
    QStringList lines;
    for (const auto &r : results)
        lines << r.line;
    // The empty line keeps its place, so the results match the lines of the log one to one, and no
    // CR is left on the last line.
    QCOMPARE(lines, (QStringList{"Am Markt", "Ein Ork greift an", "sag hallo", "", "<Kelvor> Verbunden"}));
    QCOMPARE(results[1].describe(), QStringLiteral("gemeldet; sendet „flieh“"));
    QVERIFY(!DryRun::readLog(folder.outside(QStringLiteral("fehlt.log")), &text, &reason));
    QVERIFY(reason.contains(QStringLiteral("kann nicht gelesen werden")));
}

void TestDryRun::aBrokenScriptIsNamed()
{
    ScriptFolder folder;
    // The first line alone would be a valid trigger for "x". The syntax error in the second keeps
    // the whole file from running, so that trigger is never registered.
    QVERIFY(folder.write(QStringLiteral("kaputt.lua"), "kelvor.trigger('x', 'y')\nkelvor.trigger(\n"));
    QVERIFY(folder.write(QStringLiteral("laufzeit.lua"), ""));
    DryRun dry({}, {}, {}, folder.path(), QString());
    QCOMPARE(dry.loadMessages().size(), 1);
    QVERIFY2(dry.loadMessages().first().startsWith(
                 QStringLiteral("Skripte nicht geladen: Skriptfehler in kaputt.lua, Zeile")),
             qPrintable(dry.loadMessages().first()));
    // A failed load leaves the dry run usable, just without scripts.
    QCOMPARE(dry.runLine(QStringLiteral("x")).describe(), QStringLiteral("—"));

    QVERIFY(
        folder.write(QStringLiteral("kaputt.lua"), "kelvor.trigger('x', function() error('nein') end)\n"));
    // A new dry run is needed to pick up the rewritten file. This one loads without a syntax error
    // and fails only when the trigger runs, so the error appears in the line's result.
    DryRun second({}, {}, {}, folder.path(), QString());
    QCOMPARE(second.runLine(QStringLiteral("x")).describe(),
             QStringLiteral("Skriptfehler in kaputt.lua, Zeile 1: nein"));
}

void TestDryRun::longTextsAreCut()
{
    QString text;
    for (int i = 0; i < DryRun::MaxLines + 5; ++i)
        text += QStringLiteral("Zeile %1\n").arg(i);
    DryRun dry({}, {action("Zeile 7", "x")}, {});
    const QVector<DryRun::Result> results = dry.run(text);
    QCOMPARE(results.size(), DryRun::MaxLines);
    // The notice is attached to the last line that was run, "Zeile 19999", which the trigger for
    // "Zeile 7" does not match.
    QCOMPARE(results.last().messages, QStringList{"Nur die ersten 20000 Zeilen wurden durchgespielt."});
}

QTEST_GUILESS_MAIN(TestDryRun)
#include "tst_dryrun.moc"
