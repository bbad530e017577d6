// The rules in the second settings file: a round trip keeps every field, loading skips a
// damaged entry with one German line and keeps every other rule, a skipped entry survives
// the next save, and nothing is written before the player saves.

#include "config/Extras.h"
#include "rules/RuleSet.h"
#include "rules/RuleStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <memory>
#include <sys/stat.h>

namespace
{

using Raw = QMap<QString, QString>; // key below "Regeln/" -> value written by hand

// The caller owns the settings object. Its destructor writes pending changes to the file, so the
// tests below close a scope around it wherever the file must be up to date before the next step.
std::unique_ptr<QSettings> extras()
{
    return std::unique_ptr<QSettings>(Extras::open());
}

// Puts values below "Regeln/" without going through RuleStore, so an entry can hold text that no
// Rule field could take. QSettings still escapes the values here; handWrittenPatterns() writes the
// bytes of the file itself. The values reach the file when s goes out of scope.
void writeRaw(const Raw &raw)
{
    auto s = extras();
    for (auto it = raw.cbegin(); it != raw.cend(); ++it)
        s->setValue(QStringLiteral("Regeln/") + it.key(), it.value());
}

// Fills every field but speech, which keeps its default and is set afterwards by the rows that
// need it. The order of the arguments matters: three flags in a row, then foreground before
// background, then three flags again, and the compiler accepts two swapped neighbours.
Rule make(const QString &pattern, bool regex, bool caseSensitive, bool enabled, Rule::Scope scope, int fg,
          int bg, bool gag, bool alert, bool bell)
{
    Rule r;
    r.pattern = pattern;
    r.regex = regex;
    r.caseSensitive = caseSensitive;
    r.enabled = enabled;
    r.scope = scope;
    r.foreground = fg;
    r.background = bg;
    r.gag = gag;
    r.alert = alert;
    r.bell = bell;
    return r;
}

} // namespace

namespace QTest
{
// QTest calls this to print a Rule when a comparison fails and frees the result with delete[],
// hence qstrdup(): the UTF-8 temporary is gone at the end of the statement. %10 is read as one
// marker, not as %1 followed by a 0, so ten fields fit in one string.
template <> char *toString(const Rule &r)
{
    return qstrdup(QStringLiteral("{%1 re%2 cs%3 on%4 line%5 fg%6 bg%7 gag%8 alert%9 bell%10}")
                       .arg(r.pattern)
                       .arg(r.regex)
                       .arg(r.caseSensitive)
                       .arg(r.enabled)
                       .arg(r.scope == Rule::Scope::Line)
                       .arg(r.foreground)
                       .arg(r.background)
                       .arg(r.gag)
                       .arg(r.alert)
                       .arg(r.bell)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

// Most tests write through one QSettings and read through another, so that a result comes from
// what was stored and not from the state of a RuleStore. The _data functions feed the test of the
// same name, one run per row.
class TestRuleStore : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this before each test and again before each data row, so no row sees the rules of
    // the one before. A file that does not exist is fine, as the result is ignored. It does not
    // remove a directory, which is why unwritableFileIsReported() clears up its own.
    void init() { QFile::remove(Extras::filePath()); }

    void roundTrip_data()
    {
        QTest::addColumn<QVector<Rule>>("rules");
        constexpr int No = Rule::NoColour;
        const auto match = Rule::Scope::Match;
        const auto line = Rule::Scope::Line;
        QTest::newRow("none") << QVector<Rule>{};
        QTest::newRow("a highlight") << QVector<Rule>{
            make("teilt Dir mit", false, false, true, line, 11, No, false, true, true)};
        // Foreground 0 and background 15 are the two ends of the colour range, so a 0 that was
        // mistaken for "no colour" would show here. The rule is also switched off, and must still
        // be stored and listed.
        QTest::newRow("every field set")
            << QVector<Rule>{make("^(\\w+) [Ss]agt:", true, true, false, match, 0, 15, true, true, false)};
        // Unprotected in an INI file, a semicolon starts a comment, a comma splits the value into
        // a list, outer blanks are trimmed and a backslash begins an escape. The last rule is a
        // lone backslash, which has nothing after it to escape.
        QTest::newRow("texts INI would mangle") << QVector<Rule>{
            make("a;b, c = \"d\" [e] #f", false, false, true, match, 3, 4, false, false, false),
            make("Grüße, Ärger; Straße", false, false, true, line, No, 7, true, false, false),
            make("  leading and trailing  ", false, true, true, match, 8, No, false, false, false),
            make("\\", false, false, true, match, 1, No, false, false, false)};
        QVector<Rule> many;
        // The different divisors mix the flags so that fields swapped on the way would show. For i
        // = 7 the rule is a regular expression, not case sensitive, enabled, for the whole line,
        // with colours 7 and 8, no gag, but alert and bell. The colours run from 0 to 11 and from
        // 15 down to 4, so they stay in range.
        for (int i = 0; i < 12; ++i)
            many << make(QStringLiteral("Regel %1").arg(i), i % 2, i % 3 == 0, i % 5 != 0,
                         i % 2 ? line : match, i, 15 - i, i % 4 == 0, i % 3 == 1, i % 6 == 1);
        QTest::newRow("order of twelve (numbers past 9 sort as numbers)") << many;
        // make() does not set speech, so the two choices are set by hand; the rows above cover the
        // default.
        Rule read = make("teilt Dir mit", false, false, true, match, No, No, false, true, false);
        read.speech = Rule::Speech::AlwaysRead;
        Rule unread = make("Werbung", false, false, true, match, No, No, false, false, false);
        unread.speech = Rule::Speech::NeverRead;
        QTest::newRow("read aloud always and never") << QVector<Rule>{read, unread};
    }

    void roundTrip()
    {
        QFETCH(QVector<Rule>, rules);
        {
            // The inner scope ends before the second QSettings is opened, so the rules have been
            // written by then.
            auto s = extras();
            RuleStore store(s.get());
            QVERIFY(store.save(rules));
        }
        auto s = extras();
        RuleStore store(s.get());
        // Compares the order as well as the fields.
        QCOMPARE(store.load(), rules);
        QVERIFY(store.problems().isEmpty());
    }

    // In these rows a missing, empty or broken pattern leaves the rule in the list, while a
    // colour, flag, scope or reading choice that cannot be understood keeps the entry out of it.
    // Either way there is one message, and it names the entry by its number.
    void damagedEntries_data()
    {
        QTest::addColumn<Raw>("entry"); // keys of entry 2, between two good rules
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("listed"); // stays in the list for mending, or is kept aside

        QTest::newRow("no pattern") << Raw{{"regex", "0"}} << "<Kelvor> Regel 2 übersprungen: kein Muster"
                                    << true;
        QTest::newRow("empty pattern")
            << Raw{{"pattern", ""}} << "<Kelvor> Regel 2 übersprungen: kein Muster" << true;
        // "(Ork" has four characters and the missing bracket is noticed at its end, offset 4; the
        // message counts from one, so it says 5.
        QTest::newRow("broken regular expression")
            << Raw{{"pattern", "(Ork"}, {"regex", "1"}}
            << "<Kelvor> Regel 2 übersprungen: ungültiger regulärer Ausdruck „(Ork“ (Fehler an Stelle 5)"
            << true;
        QTest::newRow("colour out of range")
            << Raw{{"pattern", "Ork"}, {"fg", "16"}}
            << "<Kelvor> Regel 2 übersprungen: Vordergrundfarbe 16 gibt es nicht (0 bis 15)" << false;
        // A -1 in the file is reported like any other number outside 0 to 15 and is not read as
        // "no colour".
        QTest::newRow("negative colour")
            << Raw{{"pattern", "Ork"}, {"bg", "-1"}}
            << "<Kelvor> Regel 2 übersprungen: Hintergrundfarbe -1 gibt es nicht (0 bis 15)" << false;
        QTest::newRow("colour not a number")
            << Raw{{"pattern", "Ork"}, {"fg", "rot"}}
            << "<Kelvor> Regel 2 übersprungen: Vordergrundfarbe „rot“ ist keine Zahl" << false;
        QTest::newRow("flag neither 0 nor 1")
            << Raw{{"pattern", "Ork"}, {"gag", "ja"}}
            << "<Kelvor> Regel 2 übersprungen: „ja“ bei „gag“ ist weder 0 noch 1" << false;
        QTest::newRow("unknown scope")
            << Raw{{"pattern", "Ork"}, {"scope", "wort"}}
            << "<Kelvor> Regel 2 übersprungen: Bereich „wort“ ist weder „match“ noch „line“" << false;
        QTest::newRow("unknown reading choice")
            << Raw{{"pattern", "Ork"}, {"speech", "laut"}}
            << "<Kelvor> Regel 2 übersprungen: Vorlesen „laut“ ist weder „always“ noch „never“" << false;
        // The pattern is 60 brackets and a line break, 61 characters, so the error is at place 62.
        // The message shows the first 40 and an ellipsis; the line break is beyond the cut, which
        // keeps the message on one line.
        QTest::newRow("a long pattern is cut in the message")
            << Raw{{"pattern", QString(60, QLatin1Char('(')) + "\n"}, {"regex", "1"}}
            << QStringLiteral(
                   "<Kelvor> Regel 2 übersprungen: ungültiger regulärer Ausdruck „%1…“ (Fehler an Stelle 62)")
                   .arg(QString(40, QLatin1Char('(')))
            << true;
    }

    // Sets the damaged entry as number 2 between two good rules, loads, saves what was loaded and
    // loads again. The good rules must come through both times, and the damaged entry must keep
    // its raw values.
    void damagedEntries()
    {
        QFETCH(Raw, entry);
        QFETCH(QString, problem);
        QFETCH(bool, listed);
        Raw raw{
            {"1/pattern", "Mira"}, {"1/alert", "1"}, {"3/pattern", "Troll"}, {"3/gag", "1"}, {"size", "3"}};
        // The rows give bare keys such as "fg"; here they become "2/fg".
        for (auto it = entry.cbegin(); it != entry.cend(); ++it)
            raw.insert(QStringLiteral("2/") + it.key(), it.value());
        writeRaw(raw);

        auto s = extras();
        RuleStore store(s.get());
        const QVector<Rule> rules = store.load();
        QCOMPARE(store.problems(), QStringList{problem});
        // A listed entry counts as a rule, so there are three; one kept aside leaves only the two
        // good ones.
        QCOMPARE(rules.size(), listed ? 3 : 2);
        QCOMPARE(rules.first().pattern, QStringLiteral("Mira"));
        QVERIFY(rules.first().alert);
        QCOMPARE(rules.last().pattern, QStringLiteral("Troll"));
        QVERIFY(rules.last().gag);
        if (listed) {
            QVERIFY(!rules.at(1).problem().isEmpty());
            // Judged with the others, it never matches and stops nothing.
            const RuleSet set(rules);
            QVERIFY(set.judge(QStringLiteral("Mira")).alert);
            QVERIFY(set.judge(QStringLiteral("Troll")).gag);
            // Judges the broken pattern against its own text. In the rows without a pattern that
            // is an empty line, which an empty pattern would otherwise match.
            QVERIFY(!set.judge(rules.at(1).pattern).matched);
        }

        // Saving what was loaded keeps the damaged entry as it was: in its place when it is
        // listed, otherwise behind the good ones.
        QVERIFY(store.save(rules));
        auto again = extras();
        RuleStore reread(again.get());
        QCOMPARE(reread.load(), rules);
        // A listed rule is saved in its place and stays number 2. When it was kept aside, the good
        // rules become 1 and 2 and the damaged entry follows as 3, so the message of the second
        // load names 3 as well.
        const QString number = listed ? QStringLiteral("2") : QStringLiteral("3");
        QCOMPARE(reread.problems(), QStringList{QString(problem).replace(QStringLiteral("Regel 2"),
                                                                         QStringLiteral("Regel ") + number)});
        // Looks at the stored text and not at a parsed rule: the "ja" given for "gag", for
        // example, must now stand under "Regeln/3/gag".
        for (auto it = entry.cbegin(); it != entry.cend(); ++it)
            QCOMPARE(again->value(QStringLiteral("Regeln/%1/").arg(number) + it.key()).toString(),
                     it.value());
    }

    void garbledNumbering()
    {
        // Gaps, a wrong size, an entry that is no number: every good rule loads in order.
        writeRaw({{"size", "zwei"},
                  {"10/pattern", "zehn"},
                  {"2/pattern", "zwei"},
                  {"x/pattern", "ix"},
                  {"7/pattern", "sieben"}});
        auto s = extras();
        RuleStore store(s.get());
        const QVector<Rule> rules = store.load();
        QCOMPARE(rules.size(), 3);
        // The entries come back as 2, 7, 10. Sorted as text, 10 would come first.
        QCOMPARE(rules.at(0).pattern, QStringLiteral("zwei"));
        QCOMPARE(rules.at(1).pattern, QStringLiteral("sieben"));
        QCOMPARE(rules.at(2).pattern, QStringLiteral("zehn"));
        // Only the entry "x" is reported. The gaps and the unreadable size cause neither a message
        // nor a lost rule.
        QCOMPARE(store.problems(), QStringList{QStringLiteral(
                                       "<Kelvor> Regel x übersprungen: kein gültiger Eintrag (Nummer „x“)")});
    }

    void otherSettingsLoad()
    {
        // A damaged rule spoils neither the other groups of the file nor their values.
        writeRaw({{"1/pattern", "(("}, {"1/regex", "1"}});
        {
            // Closing this scope writes the number to the file, next to the damaged rule already
            // there.
            auto s = extras();
            Extras::setNumber(s.get(), Extras::key(Extras::GroupView, Extras::EchoCommands), 1);
        }
        auto s = extras();
        RuleStore store(s.get());
        QCOMPARE(store.load().size(), 1); // listed for mending
        QCOMPARE(store.problems().size(), 1);
        QCOMPARE(Config::number(s.get(), Extras::key(Extras::GroupView, Extras::EchoCommands)), 1);
        // Saving the rules leaves the other group alone.
        QVERIFY(store.save({}));
        auto again = extras();
        QCOMPARE(Config::number(again.get(), Extras::key(Extras::GroupView, Extras::EchoCommands)), 1);
    }

    void nothingWrittenUntilSaved()
    {
        {
            // The scope matters: if load() had set any value, the destructor of QSettings would
            // write it here and the file would exist at the check below.
            auto s = extras();
            RuleStore store(s.get());
            QVERIFY(store.load().isEmpty());
        }
        QVERIFY(!QFile::exists(Extras::filePath()));
        auto s = extras();
        RuleStore store(s.get());
        Rule r;
        r.pattern = QStringLiteral("Ork");
        QVERIFY(store.save({r}));
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(Extras::filePath()).constData(), &st), 0);
        // The mask drops the file type bits. What is left must be exactly read and write for the
        // owner, with nothing for group or others.
        QCOMPARE(st.st_mode & 0777, mode_t(0600));
    }

    // A pattern written into the file by hand is taken as it stands, though QSettings would read
    // its backslashes, commas, semicolons and quotes as INI syntax; one that Kelvor wrote reads
    // back as it was. Either keeps its meaning through later saves of the file.
    void handWrittenPatterns_data()
    {
        QTest::addColumn<QByteArray>("written"); // the value of "1\pattern" in the file
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("line"); // a line the rule matches

        QTest::newRow("backslashes of a regular expression")
            << QByteArray("^(\\w+\\s?)+$") << QStringLiteral("^(\\w+\\s?)+$") << QStringLiteral("Hallo Welt");
        // Read as INI, \b is the escape for a backspace character, and the rule would no longer
        // match the word.
        QTest::newRow("word boundaries") << QByteArray("\\bDrache\\b") << QStringLiteral("\\bDrache\\b")
                                         << QStringLiteral("Der Drache schläft");
        // Read as INI, the comma would split this into a list of "^a{1" and "3}$".
        QTest::newRow("a comma") << QByteArray("^a{1,3}$") << QStringLiteral("^a{1,3}$")
                                 << QStringLiteral("aaa");
        // Cut at the semicolon, the pattern would be "Ork", which still matches the line; the
        // comparison of the pattern is what notices the loss.
        QTest::newRow("a semicolon") << QByteArray("Ork;Troll") << QStringLiteral("Ork;Troll")
                                     << QStringLiteral("Ork;Troll greifen an");
        QTest::newRow("quotes") << QByteArray("sagt \"hallo\"") << QStringLiteral("sagt \"hallo\"")
                                << QStringLiteral("Mira sagt \"hallo\"");
        QTest::newRow("an escaped dot")
            << QByteArray("\\d+\\.\\d+ Gold") << QStringLiteral("\\d+\\.\\d+ Gold")
            << QStringLiteral("Du hast 3.50 Gold");
        QTest::newRow("umlauts") << QByteArray("Rüstung") << QStringLiteral("Rüstung")
                                 << QStringLiteral("Deine Rüstung glänzt");
        // The C++ literal halves the backslashes first: the file holds two before the w, and the
        // pattern read from it has one.
        QTest::newRow("as Kelvor writes a backslash")
            << QByteArray("^(\\\\w+)$") << QStringLiteral("^(\\w+)$") << QStringLiteral("Ork");
        QTest::newRow("as Kelvor quotes")
            << QByteArray("\"^a{1,3};$\"") << QStringLiteral("^a{1,3};$") << QStringLiteral("aa;");
        // The file holds four backslashes, the pattern read from it has two, and as a regular
        // expression those match the single one in the line.
        QTest::newRow("a doubled backslash reads as one")
            << QByteArray("C:\\\\\\\\Spiel") << QStringLiteral("C:\\\\Spiel") << QStringLiteral("C:\\Spiel");
    }

    void handWrittenPatterns()
    {
        QFETCH(QByteArray, written);
        QFETCH(QString, pattern);
        QFETCH(QString, line);
        // Written as plain bytes, because QSettings would escape the pattern and the hand-written
        // form would never reach the file.
        QFile file(Extras::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // In an INI file of QSettings a backslash in a key separates groups, so 1\pattern below
        // [Regeln] is the key "Regeln/1/pattern". The rule gags, which lets the test see a match
        // in the verdict.
        file.write("[Anzeige]\nfolded=1\n[Regeln]\n1\\pattern=" + written +
                   "\n1\\regex=1\n1\\gag=1\nsize=1\n");
        file.close();

        // Returns the pattern when all is well and otherwise a description of what went wrong,
        // which the comparison then prints. QVERIFY and QCOMPARE cannot be used inside, since they
        // leave the function with a plain return.
        auto loaded = [&](const char *when) {
            auto s = extras();
            RuleStore store(s.get());
            const QVector<Rule> rules = store.load();
            if (rules.size() != 1 || !store.problems().isEmpty())
                return QStringLiteral("%1: %2 rules, %3")
                    .arg(QLatin1String(when))
                    .arg(rules.size())
                    .arg(store.problems().join(QLatin1Char('|')));
            if (!RuleSet(rules).judge(line).gag)
                return QStringLiteral("%1: \"%2\" does not match \"%3\"")
                    .arg(QLatin1String(when), rules.first().pattern, line);
            return rules.first().pattern;
        };
        QCOMPARE(loaded("as written"), pattern);

        // Another setting saved: the file is rewritten in Kelvor's escaping, the pattern stays.
        {
            auto s = extras();
            QVERIFY(Extras::setNumber(s.get(), Extras::key(Extras::GroupView, Extras::FoldedButtons), 0));
        }
        // By now a \w in the pattern may stand in the file as \\w. Taking that as it stands would
        // double the backslashes, so both ways of writing must be told apart.
        QCOMPARE(loaded("after another save"), pattern);
        // The rules saved again, as the dialog does.
        {
            // Loading and saving through the same store, as a pattern that gained or lost a
            // backslash here would change with each save.
            auto s = extras();
            RuleStore store(s.get());
            QVERIFY(store.save(store.load()));
        }
        QCOMPARE(loaded("after the rules were saved"), pattern);
    }

    void unwritableFileIsReported()
    {
        // A directory in the file's place: the save fails and says so, nothing is half written.
        QVERIFY(QDir().mkpath(Extras::filePath()));
        auto s = extras();
        RuleStore store(s.get());
        Rule r;
        r.pattern = QStringLiteral("Ork");
        QVERIFY(!store.save({r}));
        // rmdir() removes only an empty directory, so this also shows that the failed save left
        // nothing inside it. init() could not clear the directory away.
        QVERIFY(QDir().rmdir(Extras::filePath()));
    }
};

QTEST_GUILESS_MAIN(TestRuleStore)
#include "tst_rulestore.moc"
