// How an action's commands are made from a match (split first, then filled in), how plain
// texts of triggers and aliases become patterns, and that the screen in front of many
// patterns never skips a pattern that matches.

#include "automation/CapturePattern.h"
#include "automation/CommandTemplate.h"
#include "automation/PatternAction.h"
#include "automation/PatternSet.h"
#include "rules/CompiledPattern.h"

#include <QRandomGenerator>
#include <QTest>

// Checks how player texts turn into patterns and how a match turns into commands. Each slot with a
// _data twin runs once per table row: the twin fills the columns and the slot reads them by name
// with QFETCH, so column names and types must agree in both. Plain texts go through
// PatternAction::source() into a CapturePattern, whose capture list has the shape
// CommandTemplate::expand() takes: entry 0 the whole match, then the groups. PatternSet is held
// against the same patterns searched one by one. The slots share no state, so they can run alone
// or in any order.
class TestMatching : public QObject
{
    Q_OBJECT

private slots:
    void expand_data();
    void expand();
    void captures_data();
    void captures();
    void sources_data();
    void sources();
    void problems_data();
    void problems();
    void screenNeverSkipsAMatch();
    void matchStopsWhenAsked();
    void runawayPatternGivesUp();
    void eachKindKeepsItsOwnStepLimit();
};

void TestMatching::expand_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<QStringList>("captures");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one command") << "flieh" << QStringList() << QStringList{"flieh"};
    // Four semicolons give five pieces: the empty one between ;; and the empty one after the last
    // ; both count, and " b" keeps its leading space.
    QTest::newRow("split at every ;, empty pieces kept, nothing trimmed")
        << "a; b;;c;" << QStringList() << QStringList{"a", " b", "", "c", ""};
    QTest::newRow("$0 the whole match, $1 $2 the captures")
        << "sag $1 hat $2 ($0)" << QStringList{"Mira 3", "Mira", "3"}
        << QStringList{"sag Mira hat 3 (Mira 3)"};
    // Filling in before splitting would give three commands here, "sag hallo", " ende" and
    // "schau", so text from the game could start a command of its own.
    QTest::newRow("a captured ; stays inside its command")
        << "sag $1;schau" << QStringList{"x", "hallo; ende"} << QStringList{"sag hallo; ende", "schau"};
    // Filling in is a single pass over the template. The inserted "$2" is not read again, or
    // "geheim" would appear in its place.
    QTest::newRow("a captured $2 is not filled in again")
        << "sag $1" << QStringList{"x", "$2", "geheim"} << QStringList{"sag $2"};
    QTest::newRow("a missing capture is empty")
        << "sag [$5]" << QStringList{"x", "a"} << QStringList{"sag []"};
    // $$ is consumed as a pair, so the 1 behind it is plain text and capture "a" is not used. A $
    // before a space or at the end of the text stands for itself.
    QTest::newRow("$$ is a dollar sign, a lone $ stays")
        << "sag $$1 kostet 5$ $" << QStringList{"x", "a"} << QStringList{"sag $1 kostet 5$ $"};
    // Each control character is replaced one for one: \r\n gives two spaces, the later \n gives
    // one. The command stays a single line.
    QTest::newRow("a line break in a capture becomes a space")
        << "sag $1" << QStringList{"x", "a\r\nende\nquit"} << QStringList{"sag a  ende quit"};
    // Escape and tab become spaces, while the rest of the colour code, "[31m", is printable and
    // stays.
    QTest::newRow("other control characters in a capture too")
        << "sag $1" << QStringList{"x", QStringLiteral("a\x1b[31mb\tc")} << QStringList{"sag a [31mb c"};
    QTest::newRow("a line break the player pasted into the commands")
        << "sag a\nquit" << QStringList() << QStringList{"sag a quit"};
    // A reference is one digit long, so $10 is capture 1 followed by a 0, not an empty capture 10.
    QTest::newRow("umlauts and $10 as $1 then 0")
        << "sag $10 für $1" << QStringList{"x", "Äpfel"} << QStringList{"sag Äpfel0 für Äpfel"};
}

void TestMatching::expand()
{
    QFETCH(QString, commands);
    QFETCH(QStringList, captures);
    QFETCH(QStringList, expected);
    QCOMPARE(CommandTemplate::expand(commands, captures), expected);
}

void TestMatching::captures_data()
{
    QTest::addColumn<QString>("regex");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("groups in order") << "^(\\w+) teilt Dir mit: (.*)$"
                                     << "Mira teilt Dir mit: hallo"
                                     << QStringList{"Mira teilt Dir mit: hallo", "Mira", "hallo"};
    // The unused group keeps its place as an empty entry. Without it "Troll" would move up from $2
    // to $1.
    QTest::newRow("a group that took no part is empty") << "(Ork)|(Troll)"
                                                        << "ein Troll" << QStringList{"Troll", "", "Troll"};
    // The captured text has the spelling of the line, not that of the pattern.
    QTest::newRow("case ignored, umlauts too") << "(ÄPFEL)"
                                               << "drei äpfel" << QStringList{"äpfel", "äpfel"};
    QTest::newRow("no match") << "Drache"
                              << "ein Ork" << QStringList();
}

void TestMatching::captures()
{
    QFETCH(QString, regex);
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    const CapturePattern p(regex, false);
    QVERIFY(p.isValid());
    QStringList got;
    // The result is not looked at here: an unmatched line leaves the list empty, while a match has
    // at least entry 0, so the list alone tells the two apart.
    p.capture(line, &got);
    QCOMPARE(got, expected);
}

void TestMatching::sources_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("captures");

    // The kind travels through the table as an int, a type Qt Test can store without registration,
    // and is cast back in sources().
    const int trigger = int(PatternAction::Kind::Trigger), alias = int(PatternAction::Kind::Alias);
    QTest::newRow("trigger text anywhere") << trigger << "greift an"
                                           << "Der Ork greift an!" << QStringList{"greift an"};
    // Taken as a regular expression, (1+1)? would match the empty text at the start of the line.
    // One entry in the result also shows that the parentheses made no group.
    QTest::newRow("trigger text with signs is literal") << trigger << "(1+1)?"
                                                        << "frage (1+1)? ok" << QStringList{"(1+1)?"};
    // An alias has a group for the rest of the line even when nothing follows, so $1 in its
    // commands is then empty. With a rest, as in the next row, the space after the word belongs to
    // neither.
    QTest::newRow("alias word alone") << alias << "ts"
                                      << "ts" << QStringList{"ts", ""};
    QTest::newRow("alias word and rest") << alias << "ts"
                                         << "ts hallo du" << QStringList{"ts hallo du", "hallo du"};
    QTest::newRow("alias word is not a part of a longer one") << alias << "ts"
                                                              << "tsunami" << QStringList();
    QTest::newRow("alias word not in the middle") << alias << "ts"
                                                  << "sag ts" << QStringList();
    QTest::newRow("alias word case ignored") << alias << "TS"
                                             << "ts x" << QStringList{"ts x", "x"};
    // An unescaped dot would stand for the x and let "gx" through.
    QTest::newRow("alias text with a dot") << alias << "g."
                                           << "gx" << QStringList();
}

void TestMatching::sources()
{
    QFETCH(int, kind);
    QFETCH(QString, pattern);
    QFETCH(QString, line);
    QFETCH(QStringList, captures);
    PatternAction a;
    a.pattern = pattern;
    const CapturePattern p(a.source(PatternAction::Kind(kind)), a.caseSensitive);
    QVERIFY(p.isValid());
    QStringList got;
    p.capture(line, &got);
    QCOMPARE(got, captures);
}

void TestMatching::problems_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("problem");

    QTest::newRow("sound plain text") << "Ork" << false << "";
    QTest::newRow("sound regex") << "^(\\w+)$" << true << "";
    QTest::newRow("empty") << "" << false << "kein Muster";
    // Positions in the message count from 1: "(Ork" has four characters, and place 5 is just past
    // its end, where the closing parenthesis is missed.
    QTest::newRow("broken regex") << "(Ork" << true
                                  << "ungültiger regulärer Ausdruck „(Ork“ (Fehler an Stelle 5)";
    QTest::newRow("a broken regex as plain text is fine") << "(Ork" << false << "";
}

void TestMatching::problems()
{
    QFETCH(QString, pattern);
    QFETCH(bool, regex);
    QFETCH(QString, problem);
    PatternAction a;
    a.pattern = pattern;
    a.regex = regex;
    QCOMPARE(a.problem(), problem);
}

void TestMatching::screenNeverSkipsAMatch()
{
    // Patterns of every kind the screen treats differently (literal pairs, the shared
    // alternation, patterns searched on every line) against random lines of game words:
    // the set must report exactly the patterns that match on their own.
    QStringList patterns{
        "Ork",
        "greift Dich an",
        "(?-i)ORK",
        "^\\d+$",
        "Troll|Drache",
        "(\\w+) teilt Dir mit",
        "(a)\\1",
        "x{0}y",
        "[äöü]+",
        "\\bLP: (\\d+)",
        "(?i)mira",
        "Gold(stück)?",
        "^$",
        "\\Qa+b\\E",
        "(?x) o r k # c",
        ".",
        "z?z?",
        "Ä",
    };
    // The words fit the patterns above in different ways: "aa" for the back reference, "a+b" for
    // the quoted text, "LP:" and "42" only when a space joins them, "42" for ^\d+$ only when it is
    // the whole line.
    QStringList words{"Ork",  "ork",   "ORK", "greift", "Dich",      "an",  "Troll", "Drache",
                      "Mira", "teilt", "Dir", "mit",    "LP:",       "42",  "aa",    "y",
                      "äöü",  "Ä",     "ä",   "Gold",   "Goldstück", "a+b", "",      "zz"};
    // Many more that share pairs, so that patterns are filed together and come out of
    // several files for one line, in their order all the same.
    for (int i = 0; i < 300; ++i) {
        // The index runs from 0 to size() inclusive, the range insert() takes, and scatters the
        // new patterns among the first 18. With i % 40 there are 40 texts for 300 patterns, so
        // equal patterns must each be reported under their own index.
        patterns.insert(i * 7 % (patterns.size() + 1), QStringLiteral("Spieler%1 teilt").arg(i % 40));
        // Adds ten words but four different ones, Spieler0, 10, 20 and 30, so most of the numbered
        // patterns match no line.
        if (i % 30 == 0)
            words << QStringLiteral("Spieler%1").arg(i % 40);
    }
    PatternSet set;
    std::vector<CapturePattern> alone;
    for (const QString &p : patterns) {
        // Both lists are filled in step, so an index in the set means the same pattern in "alone".
        // A refused pattern would shift them against each other.
        QVERIFY2(set.add(p, false) >= 0, qPrintable(p));
        alone.emplace_back(p, false);
    }
    // The fixed seed gives the same lines on each run, so a failing line can be had again.
    QRandomGenerator random(2811);
    for (int n = 0; n < 3000; ++n) {
        QStringList parts;
        // Zero to five words. Zero gives an empty line, which ^$ and z?z? still match.
        const int count = int(random.bounded(6));
        for (int i = 0; i < count; ++i)
            parts << words.at(int(random.bounded(words.size())));
        const QString line = parts.join(random.bounded(2) ? QStringLiteral(" ") : QString());
        QList<int> expected;
        for (int i = 0; i < int(alone.size()); ++i)
            if (alone[size_t(i)].find(line) == CapturePattern::Result::Match)
                expected << i;
        QList<int> got;
        // Returning true asks for the next match. A match always has entry 0, so an empty capture
        // list would end the search early and show up as missing indices.
        set.match(line, [&](int index, const QStringList &captures) {
            got << index;
            return !captures.isEmpty();
        });
        QVERIFY2(got == expected, qPrintable(line));
    }
}

void TestMatching::matchStopsWhenAsked()
{
    PatternSet set;
    set.add(QStringLiteral("a"), false);
    set.add(QStringLiteral("b"), false);
    int calls = 0;
    // Both patterns match "ab", but returning false ends the search after the first. match() still
    // returns true, because something matched.
    QVERIFY(set.match(QStringLiteral("ab"), [&](int, const QStringList &) {
        ++calls;
        return false;
    }));
    QCOMPARE(calls, 1);
    QVERIFY(!set.match(QStringLiteral("xyz"), [&](int, const QStringList &) { return true; }));
    // A broken pattern gets a negative index and is not stored, so the size stays at 2.
    QVERIFY(set.add(QStringLiteral("(a"), false) < 0);
    QCOMPARE(set.size(), 2);
}

void TestMatching::runawayPatternGivesUp()
{
    // Catastrophic backtracking on a long line: reported as failed (no match), quickly.
    const CapturePattern p(QStringLiteral("(a+)+$"), false);
    // The ! keeps $ from matching, and (a+)+ can cut 30 letters into groups in 2^29 ways, over 500
    // million, from the first position alone.
    const QString line = QString(30, QLatin1Char('a')) + QLatin1Char('!');
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(p.find(line), CapturePattern::Result::Failed);
    QVERIFY2(timer.elapsed() < 2000, "the step limit holds a search to a moment");
}

void TestMatching::eachKindKeepsItsOwnStepLimit()
{
    // A search of some 100,000 steps: past what a rule may spend on a line, well within
    // what an action may. Both kinds live in one program; neither may take the other's
    // limit, whichever was made first or last.
    const QString pattern = QStringLiteral("^(a+)+$");
    // 16 letters can be cut in 2^15 = 32,768 ways, and ^ allows one starting place, so the search
    // is long but ends.
    const QString line = QString(16, QLatin1Char('a')) + QLatin1Char('!');
    const CompiledPattern rule(pattern, false);
    const CapturePattern action(pattern, false);
    int start = -1, end = -1;
    QCOMPARE(rule.find(line, 0, &start, &end), CompiledPattern::Result::Failed);
    // Filled beforehand to show that capture() empties the list when nothing matches.
    QStringList captures{QStringLiteral("stale")};
    QCOMPARE(action.capture(line, &captures), CapturePattern::Result::NoMatch);
    QVERIFY(captures.isEmpty());
    // On a line it fits, the same pattern hands out its groups.
    QCOMPARE(action.capture(QStringLiteral("aaa"), &captures), CapturePattern::Result::Match);
    // The greedy a+ takes all three letters in its first round, so the group equals the whole
    // match.
    QCOMPARE(captures, (QStringList{QStringLiteral("aaa"), QStringLiteral("aaa")}));
}

QTEST_APPLESS_MAIN(TestMatching)
#include "tst_matching.moc"
