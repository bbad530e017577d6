// Judging received lines: what matches (plain text, regular expressions, case, umlauts),
// what a match does (highlight spans, gag, alert, bell), overlapping highlights, secret
// lines, and that the combined first scan never hides a line a rule matches.

#include "rules/BigramMask.h"
#include "rules/CompiledPattern.h"
#include "rules/RuleSet.h"

#include <QRegularExpression>
#include <QTest>

namespace
{

using Span = Verdict::Span;
using Spans = QVector<Span>;

// Short form for the expected spans, where it marks a side that no rule has coloured.
constexpr int No = Rule::NoColour;

// All other fields keep the defaults of Rule. The tests below rely on these: the rule is enabled,
// ignores case and has no action.
Rule plain(const QString &pattern)
{
    Rule r;
    r.pattern = pattern;
    return r;
}

// The pattern is not checked here, so a broken one such as "(Ork" can be handed to a RuleSet.
Rule regex(const QString &pattern)
{
    Rule r = plain(pattern);
    r.regex = true;
    return r;
}

// Takes the rule by value and returns the changed copy, so it can wrap plain() or regex() directly
// inside a table row.
Rule colour(Rule r, int fg, int bg = No, Rule::Scope scope = Rule::Scope::Match)
{
    r.foreground = fg;
    r.background = bg;
    r.scope = scope;
    return r;
}

// Copies the verdict's spans into the QVector type used by the expected values, so that QCOMPARE
// sees the same type on both sides and finds the toString() below.
Spans spansOf(const Verdict &v)
{
    return Spans(v.spans.begin(), v.spans.end());
}

} // namespace

// Needed for the Spans column in highlights_data(). The macro has to stand outside every
// namespace.
Q_DECLARE_METATYPE(Spans)

namespace QTest
{
// QCOMPARE calls this when two lists differ. A span from 0 with length 3 and foreground 9 starts
// as "[0+3 fg9", followed by its background.
template <> char *toString(const Spans &spans)
{
    QStringList parts;
    for (const Span &s : spans)
        parts << QStringLiteral("[%1+%2 fg%3 bg%4]")
                     .arg(s.start)
                     .arg(s.length)
                     .arg(s.foreground)
                     .arg(s.background);
    // The byte array is a temporary that dies with this statement, so the text is copied. QTest
    // frees the result with delete[], which fits qstrdup().
    return qstrdup(parts.join(QLatin1Char(' ')).toUtf8().constData());
}
} // namespace QTest

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. Most tests go through RuleSet::judge(), while combinable() and requiredRuns() ask the
// static pattern checks directly, so a failure there points to the analysis of a pattern and not
// to the judging. The runaway tests need a set that is not const, because takeRunaways() changes
// its rules.
class TestRuleSet : public QObject
{
    Q_OBJECT

private slots:
    void matches_data()
    {
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("matched");

        QTest::newRow("plain text inside a line")
            << plain("teilt Dir mit") << "Mira teilt Dir mit: hallo" << true;
        QTest::newRow("plain text ignores case") << plain("MIRA") << "mira winkt." << true;
        QTest::newRow("umlauts ignore case") << plain("ÄRGER") << "Du hast ärger." << true;
        // Case folding goes character by character, so ß is not treated as ss.
        QTest::newRow("sharp s stays itself") << plain("straße") << "Die Strasse." << false;
        // The lambda is called on the spot, because the row needs one expression and plain()
        // cannot set this field.
        QTest::newRow("case sensitive when asked") << [] {
            Rule r = plain("Mira");
            r.caseSensitive = true;
            return r;
        }() << "mira winkt." << false;
        QTest::newRow("case sensitive exact") << [] {
            Rule r = plain("Mira");
            r.caseSensitive = true;
            return r;
        }() << "Mira winkt." << true;
        QTest::newRow("plain dot is a dot") << plain("a.b") << "axb" << false;
        QTest::newRow("plain brackets are literal") << plain("[Gilde](") << "x [Gilde]( y" << true;
        // Quoting the text by putting \Q and \E around it would end at the pattern's own \E. This
        // row keeps such text literal as a whole.
        QTest::newRow("plain backslash E is literal") << plain("\\E\\Q)") << "a\\E\\Q) b" << true;
        QTest::newRow("regex alternation") << regex("Ork|Troll") << "Ein Troll steht hier." << true;
        QTest::newRow("regex anchored start") << regex("^Du ") << "Er sagt: Du bist dran" << false;
        // The match needs the blank at the end of the line, so lines must not be trimmed before
        // they are judged.
        QTest::newRow("regex anchored end") << regex("> $") << "LP: 112/140 > " << true;
        // Without Unicode properties \w would stop at the ü and the anchored pattern would fail.
        QTest::newRow("regex word class has umlauts") << regex("^\\w+$") << "Brücke" << true;
        QTest::newRow("regex ignores case") << regex("ork") << "Ein ORK." << true;
        QTest::newRow("regex back reference") << regex("(\\w)\\1") << "Moos" << true;
        QTest::newRow("regex back reference fails") << regex("(\\w)\\1") << "Mos" << false;
        // In extended mode a # starts a comment that runs to the end of the line, so anything
        // joined on behind this pattern would be swallowed.
        QTest::newRow("regex extended mode with comment")
            << regex("(?x) O r k # the orc") << "Ein Ork." << true;
        QTest::newRow("regex named group") << regex("(?<who>\\w+) teilt") << "Mira teilt Dir mit" << true;
        // The quotation is never closed, so text joined on behind it would become part of the
        // literal.
        QTest::newRow("regex quoting to the end") << regex("\\Q(a|b") << "x(a|b" << true;
        QTest::newRow("disabled rule") << [] {
            Rule r = plain("Ork");
            r.enabled = false;
            return r;
        }() << "Ein Ork." << false;
        // The line contains exactly the text of the pattern, so this also shows that a broken
        // regex is not searched for as plain text.
        QTest::newRow("broken regex never matches") << regex("(Ork") << "(Ork" << false;
        QTest::newRow("empty line") << plain("Ork") << "" << false;
        // A match of length zero still counts as a match.
        QTest::newRow("empty match on an empty line") << regex("^$") << "" << true;
        // Half a surrogate pair is not valid UTF-16, yet the rest of the line must still be
        // searched.
        QTest::newRow("lone surrogate in the line")
            << plain("Ork") << QString::fromUtf16(u"\xD800 Ork") << true;
        QTest::newRow("characters beyond 16 bits")
            << plain("x\U0001F409y") << QString::fromUtf16(u"a x\U0001F409y b") << true;
    }

    void matches()
    {
        QFETCH(Rule, rule);
        QFETCH(QString, line);
        QFETCH(bool, matched);
        // With the gag set, both checks below can ask for the action as well as the match.
        rule.gag = true;
        const RuleSet set({rule});
        const Verdict v = set.judge(line);
        QCOMPARE(v.matched, matched);
        QCOMPARE(v.gag, matched);
        // The same rule behind 60 others that never match: the combined scan changes nothing.
        QVector<Rule> many;
        // Even numbers give regexes such as nie\d+x0, odd ones plain texts such as nie1. No line
        // in the table contains "nie", so a gag can come only from the rule added last.
        for (int i = 0; i < 60; ++i)
            many << (i % 2 ? plain(QStringLiteral("nie%1").arg(i))
                           : regex(QStringLiteral("nie\\d+x%1").arg(i)));
        many << rule;
        QCOMPARE(RuleSet(many).judge(line).gag, matched);
    }

    // A span is start, length, foreground and background, with positions counted in UTF-16 units.
    void highlights_data()
    {
        QTest::addColumn<QVector<Rule>>("rules");
        QTest::addColumn<QString>("line");
        QTest::addColumn<Spans>("spans");

        QTest::newRow("every match of a plain text")
            << QVector<Rule>{colour(plain("ork"), 9)} << "Ork und ork" << Spans{{0, 3, 9, No}, {8, 3, 9, No}};
        QTest::newRow("the whole line") << QVector<Rule>{colour(plain("Mira"), 11, 4, Rule::Scope::Line)}
                                        << "Mira teilt Dir mit" << Spans{{0, 18, 11, 4}};
        // The digits 12 start at 4 and 140 at 7. The slash at 6 belongs to no match and stays
        // uncoloured.
        QTest::newRow("background only") << QVector<Rule>{colour(regex("\\d+"), No, 1)} << "LP: 12/140"
                                         << Spans{{4, 2, No, 1}, {7, 3, No, 1}};
        // The first match covers 0 to 9, the second 5 to 13. The second takes over from 5, so the
        // first keeps only five characters.
        QTest::newRow("the later rule wins where they overlap")
            << QVector<Rule>{colour(plain("Mira teilt"), 1), colour(plain("teilt Dir"), 2)}
            << "Mira teilt Dir mit" << Spans{{0, 5, 1, No}, {5, 9, 2, No}};
        // Foreground and background are settled separately. The first rule colours all ten
        // characters, and the second adds a background to "Dir" at 5, which cuts the line into
        // three spans.
        QTest::newRow("an earlier rule's side stays where the later leaves it")
            << QVector<Rule>{colour(plain("Mira"), 3, No, Rule::Scope::Line), colour(plain("Dir"), No, 4)}
            << "Mira Dir x" << Spans{{0, 5, 3, No}, {5, 3, 3, 4}, {8, 2, 3, No}};
        // "a" at 1 and "b" at 2 come from different rules, but touch and look the same, so one
        // span of length 2 is expected.
        QTest::newRow("same colours on neighbouring matches join")
            << QVector<Rule>{colour(plain("a"), 2), colour(plain("b"), 2)} << "xaby" << Spans{{1, 2, 2, No}};
        // x* also matches with length zero at 0 and 1. The search has to step on after such a
        // match, or it would stay at the same place forever.
        QTest::newRow("an empty match colours nothing")
            << QVector<Rule>{colour(regex("x*"), 5)} << "abxxc" << Spans{{2, 2, 5, No}};
        // The first character takes units 0 and 1, so y is at 2. After the empty match at 0 the
        // search must step over both units and not land between them.
        QTest::newRow("empty matches next to a character beyond 16 bits")
            << QVector<Rule>{colour(regex("y*"), 5)} << QString::fromUtf16(u"\U0001F409y")
            << Spans{{2, 1, 5, No}};
        QTest::newRow("a gag without colours has no spans") << QVector<Rule>{[] {
            Rule r = plain("Ork");
            r.gag = true;
            return r;
        }()} << "Ork" << Spans{};
        // The rule does match, but a span of length zero must not be reported.
        QTest::newRow("the whole of an empty line is nothing")
            << QVector<Rule>{colour(regex("^"), 1, 2, Rule::Scope::Line)} << "" << Spans{};
        QTest::newRow("a rule below that does not match changes nothing")
            << QVector<Rule>{colour(plain("Ork"), 1), colour(plain("Troll"), 2)} << "Ork"
            << Spans{{0, 3, 1, No}};
    }

    void highlights()
    {
        QFETCH(QVector<Rule>, rules);
        QFETCH(QString, line);
        QFETCH(Spans, spans);
        const RuleSet set(rules);
        QCOMPARE(spansOf(set.judge(line)), spans);
        // Judging again into the same verdict forgets the earlier line.
        Verdict v;
        // This line contains the words or letters of many rules in the table, so spans left over
        // from it would show up in the comparison below.
        set.judge(QStringLiteral("Ork Mira Dir ab"), &v);
        set.judge(line, &v);
        QCOMPARE(spansOf(v), spans);
    }

    // The columns for the expected values have names of their own, because QTEST looks its value
    // up by column name.
    void actions_data()
    {
        QTest::addColumn<bool>("gag");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<bool>("bell");
        QTest::addColumn<bool>("gives gag");
        QTest::addColumn<bool>("gives alert");
        QTest::addColumn<bool>("gives bell");

        QTest::newRow("gag") << true << false << false << true << false << false;
        QTest::newRow("alert") << false << true << false << false << true << false;
        QTest::newRow("alert with bell") << false << true << true << false << true << true;
        // The bell belongs to the alert: set alone, it has no effect even though the rule matches.
        QTest::newRow("bell without alert rings nothing")
            << false << false << true << false << false << false;
        QTest::newRow("all three") << true << true << true << true << true << true;
    }

    void actions()
    {
        QFETCH(bool, gag);
        QFETCH(bool, alert);
        QFETCH(bool, bell);
        Rule r = plain("teilt Dir mit");
        r.gag = gag;
        r.alert = alert;
        r.bell = bell;
        // The rule in front never matches, so the actions must come from the second one.
        const RuleSet set({plain("nie"), r});
        const Verdict hit = set.judge(QStringLiteral("Mira teilt Dir mit: komm"));
        QVERIFY(hit.matched);
        QTEST(hit.gag, "gives gag");
        QTEST(hit.alert, "gives alert");
        QTEST(hit.bell, "gives bell");
        const Verdict miss = set.judge(QStringLiteral("Mira sagt: komm"));
        // The same set gives no action for a line without a match, so nothing is carried over from
        // the hit above.
        QVERIFY(!miss.matched && !miss.gag && !miss.alert && !miss.bell);
    }

    // Whether a line is read aloud: the last matching rule that chooses decides; rules that do
    // not choose, or do not match, leave it as it is.
    void speech_data()
    {
        // The choices travel as int, so the enum needs no registration as a column type. speech()
        // casts them back.
        QTest::addColumn<int>("first");  // Rule::Speech of a rule on "Ork"
        QTest::addColumn<int>("second"); // and of a later rule on "greift"
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("gives");
        const int usual = int(Rule::Speech::AsUsual);
        const int read = int(Rule::Speech::AlwaysRead);
        const int unread = int(Rule::Speech::NeverRead);
        QTest::newRow("no choice") << usual << usual << "Ein Ork greift an" << usual;
        QTest::newRow("one rule reads") << read << usual << "Ein Ork greift an" << read;
        QTest::newRow("the later rule wins") << read << unread << "Ein Ork greift an" << unread;
        QTest::newRow("the earlier rule wins back") << unread << read << "Ein Ork greift an" << read;
        QTest::newRow("a later rule without a choice keeps it")
            << unread << usual << "Ein Ork greift an" << unread;
        // "greift" is not in this line, so the later rule has no say and the first one's choice
        // stands.
        QTest::newRow("only the matching rule") << unread << read << "Ein Ork kommt" << unread;
        QTest::newRow("no match") << unread << read << "Ruhe" << usual;
    }

    void speech()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QString, line);
        Rule a = plain("Ork");
        a.speech = Rule::Speech(first);
        Rule b = plain("greift");
        b.speech = Rule::Speech(second);
        Verdict v = RuleSet({a, b}).judge(line);
        QTEST(int(v.speech), "gives");
        // clear() must also put the speech choice back, or a reused verdict would pass it on to
        // the next line.
        v.clear();
        QCOMPARE(v.speech, Rule::Speech::AsUsual);
    }

    // On a secret line only a rule that does nothing but gag is used. The judged column says
    // whether the rule counts as matched at all.
    void secretLines_data()
    {
        QTest::addColumn<Rule>("rule");
        QTest::addColumn<bool>("judged");

        Rule gag = plain("Passwort");
        gag.gag = true;
        Rule alert = plain("Passwort");
        alert.alert = true;
        // A copy of the gag with a colour added, so the colour is the only difference from the
        // first row.
        Rule both = gag;
        both.foreground = 1;
        QTest::newRow("a gag still hides") << gag << true;
        QTest::newRow("an alert is not raised") << alert << false;
        QTest::newRow("a highlight is not shown") << colour(plain("Passwort"), 2) << false;
        QTest::newRow("a gag that also colours is not used") << both << false;
    }

    void secretLines()
    {
        QFETCH(Rule, rule);
        QFETCH(bool, judged);
        const RuleSet set({rule});
        const Verdict v = set.judge(QStringLiteral("Passwort: geheim"), RuleSet::Line::Secret);
        QCOMPARE(v.matched, judged);
        QVERIFY(!v.alert && v.spans.isEmpty());
        // The same text judged as an ordinary line matches in every row, which shows that a miss
        // above comes from Line::Secret and not from the pattern.
        QVERIFY(set.judge(QStringLiteral("Passwort: geheim")).matched);
    }

    // Tells whether a regex keeps its meaning when it is joined with others into one pattern. The
    // rows giving false depend on group numbers or names, or on what stands before or after them.
    void combinable_data()
    {
        QTest::addColumn<QString>("regex");
        QTest::addColumn<bool>("combinable");

        QTest::newRow("literal") << "Ork" << true;
        QTest::newRow("groups and classes") << "(Ork|Troll)s? [a-z]+\\d{2,}" << true;
        QTest::newRow("case option") << "(?i)ork(?-i)X" << true;
        QTest::newRow("non-capturing and look-around") << "(?:a)(?=b)(?!c)(?<=d)(?<!e)(?>f)" << true;
        // Both characters are escaped, so this is literal text and not the start of an option
        // group.
        QTest::newRow("escaped parenthesis") << "\\(\\?x" << true;
        // Behind another pattern with a group of its own, \1 would mean that other group.
        QTest::newRow("back reference") << "(a)\\1" << false;
        QTest::newRow("relative back reference") << "(a)\\g{-1}" << false;
        QTest::newRow("named reference") << "(?<n>a)\\k<n>" << false;
        // Two rules may use the same group name, which a single pattern does not normally allow.
        QTest::newRow("named group") << "(?<n>a)" << false;
        QTest::newRow("python named group") << "(?P<n>a)" << false;
        QTest::newRow("extended mode") << "(?x)a # b" << false;
        QTest::newRow("extended among options") << "(?ix)a" << false;
        QTest::newRow("quoting") << "\\Qa(" << false;
        // Such a verb is only valid at the very start of a pattern.
        QTest::newRow("verb") << "(*UCP)a" << false;
        // (?R) repeats the whole pattern, which after joining would be all the rules together.
        QTest::newRow("recursion") << "a(?R)?b" << false;
        QTest::newRow("condition") << "(a)?(?(1)b|c)" << false;
        // The backslash would escape the first character joined on behind it.
        QTest::newRow("trailing backslash") << "a\\" << false;
    }

    void combinable()
    {
        QFETCH(QString, regex);
        QTEST(RuleSet::combinable(regex), "combinable");
    }

    // In these rows every two neighbouring characters of a run occur side by side in each match,
    // though the run as a whole need not. An empty list claims nothing about the line, and is the
    // expected answer where the pattern is hard to read. Pieces of a single character are left
    // out.
    void requiredRuns_data()
    {
        QTest::addColumn<QString>("regex");
        QTest::addColumn<QStringList>("runs");

        QTest::newRow("literal") << "teilt Dir mit" << QStringList{"teilt Dir mit"};
        // The colon after \w+ would be a run of one character, so it is not listed.
        QTest::newRow("anchors and classes split") << "^\\[Kanal7\\] \\w+:" << QStringList{"[Kanal7] "};
        QTest::newRow("escaped characters are literal") << "a\\.b\\(c" << QStringList{"a.b(c"};
        // The s may be missing, so neither "ks" nor "sx" is certain. The x left over is too short
        // for a run.
        QTest::newRow("optional character drops out") << "Orks?x" << QStringList{"Ork"};
        QTest::newRow("star drops the character") << "abc*de" << QStringList{"ab", "de"};
        // "abbc" matches without containing "abc", but the pairs "ab" and "bc" are both there, and
        // that is all a run promises.
        QTest::newRow("plus keeps the run") << "ab+c" << QStringList{"abc"};
        QTest::newRow("counted at least once") << "xa{2,3}y" << QStringList{"xay"};
        // Without any a the x is followed directly by y, so the run is cut there. The x alone is
        // dropped.
        QTest::newRow("counted maybe never") << "xa{0,3}yz" << QStringList{"yz"};
        QTest::newRow("brace that is no quantifier") << "a{,3}" << QStringList{"a{,3}"};
        QTest::newRow("groups are skipped")
            << "(?:Drache|Lindwurm)7 (greift|beisst) dich" << QStringList{"7 ", " dich"};
        // A ] directly after the opening bracket is a member of the class and the next one is
        // escaped, so the third one closes it.
        QTest::newRow("class with bracket and escape") << "[]\\]a]bc" << QStringList{"bc"};
        // A comment ends at the first closing parenthesis. The one opened inside it does not
        // count, or "cd" would be lost.
        QTest::newRow("comment group") << "ab(?#x(y)cd" << QStringList{"ab", "cd"};
        QTest::newRow("lazy quantifier") << "ab*?cd" << QStringList{"cd"};
        // A match needs only one of the two words, so neither can be required.
        QTest::newRow("top-level alternation") << "Ork|Troll" << QStringList{};
        QTest::newRow("extended mode") << "(?x) a b c" << QStringList{};
        // The first closing parenthesis is inside the comment, so counting parentheses would end
        // the group too early.
        QTest::newRow("extended mode inside a group") << "xy((?x) a # )\n)" << QStringList{};
        QTest::newRow("quoting") << "ab\\Q|cd" << QStringList{};
        // The quoted ] does not close the class, so a simple search for its end would go wrong.
        QTest::newRow("quoting in a class") << "ab[\\Q]\\E]" << QStringList{};
        QTest::newRow("hex escape") << "ab\\x41cd" << QStringList{};
        QTest::newRow("back reference") << "(a)\\1bc" << QStringList{};
        // The verb ends the match at once, so "cd" need not be in the line.
        QTest::newRow("verb") << "ab(*ACCEPT)cd" << QStringList{};
        QTest::newRow("newline escape ends a run") << "ab\\ncd" << QStringList{"ab", "cd"};
        // The character is a surrogate pair. It ends the run and neither half appears in one.
        QTest::newRow("character beyond 16 bits ends a run")
            << QString::fromUtf16(u"ab\U0001F409cd") << QStringList{"ab", "cd"};
    }

    void requiredRuns()
    {
        QFETCH(QString, regex);
        QTEST(BigramMask::requiredRuns(regex), "runs");
    }

    void sameAsEachRuleAlone()
    {
        // A hundred rules of all kinds, judged together, against each rule asked on its own
        // through QRegularExpression (the same engine, the same options): the combined first
        // scan must never hide a line that some rule matches.
        QVector<Rule> rules;
        const QStringList words = {"Ork",  "Troll", "Mira",  "Brücke", "ÄRGER",
                                   "gold", "LP",    "Süden", "a.b",    "(x"};
        // The first ten rules are the bare words, later ones get their number added: 13 gives
        // "Brücke13". Every third rule is case sensitive, so both kinds occur.
        for (int i = 0; i < 50; ++i) {
            Rule r = plain(words.at(i % words.size()) + (i < 10 ? QString() : QString::number(i)));
            r.caseSensitive = i % 3 == 0;
            r.gag = true;
            rules << r;
        }
        // Some of these can be joined with others and some cannot, such as the back reference, the
        // named group and the open quotation, so both ways of searching are used in one set.
        const QStringList regexes = {"\\d+/\\d+", "(\\w)\\1",   "^Du ",     "(?x) t r o l l", "(?<n>Mi)ra",
                                     "ork$",      "\\bgold\\b", "[äöü]{2}", "\\Q(x",          "s(?=ü)"};
        for (int i = 0; i < 50; ++i) {
            Rule r =
                regex(regexes.at(i % regexes.size()) + (i < 10 ? QString() : QStringLiteral("%1").arg(i)));
            r.caseSensitive = i % 4 == 1;
            r.gag = true;
            rules << r;
        }
        const RuleSet set(rules);
        QVector<QRegularExpression> alone;
        for (const Rule &r : rules) {
            QRegularExpression::PatternOptions o = QRegularExpression::UseUnicodePropertiesOption;
            if (!r.caseSensitive)
                o |= QRegularExpression::CaseInsensitiveOption;
            // Plain rules are escaped so that QRegularExpression takes them literally, "(x"
            // included.
            alone << QRegularExpression(r.regex ? r.pattern : QRegularExpression::escape(r.pattern), o);
            // An invalid pattern would simply never match here and weaken the comparison, so it
            // stops the test.
            QVERIFY2(alone.last().isValid(), qPrintable(r.pattern));
        }
        const QStringList lines = {
            "Ein Ork steht hier.",
            "Du gehst nach Süden.",
            "LP: 112/140 > ",
            "Mira teilt Dir mit: hallo",
            "Das Moos ist grün.",
            "Ein TROLL brüllt.",
            "Du findest gold.",
            "nichts davon",
            "Der Ork",
            "müüde",
            "ax(x)",
            "Brücke7 Brücke17",
            "t r o l l",
            "Südens",
            "",
            "ärger und ÄRGER11",
        };
        int hits = 0;
        for (const QString &line : lines) {
            bool any = false;
            for (const QRegularExpression &re : alone)
                any = any || re.match(line).hasMatch();
            hits += any;
            // The comparison works both ways: a line that was missed fails, and so does one
            // matched without a reason.
            QVERIFY2(set.judge(line).matched == any, qPrintable(line));
        }
        // Guards the table itself. If nearly no line or every line matched, the comparison above
        // would prove little.
        QVERIFY(hits > 5 && hits < lines.size());
    }

    void runawayPatternGivesUp()
    {
        // A pattern that backtracks without end on this line stops at the engine's limit:
        // no match, no freeze, the verdict says so, and the other rules still work.
        Rule runaway = regex("(a+)+$");
        runaway.gag = true;
        Rule other = plain("b");
        other.alert = true;
        const RuleSet set({runaway, other});
        // The forty a's can be shared out between the inner and the outer plus in a huge number of
        // ways, and the b behind them makes each one fail at $.
        const Verdict v = set.judge(QString(40, QLatin1Char('a')) + QStringLiteral("b!"));
        QVERIFY(!v.gag);
        QVERIFY(v.alert);
        QVERIFY(v.limited);
        // The mark belongs to the one line. Here there is a single a to try, so the search ends
        // well below the limit.
        QVERIFY(!set.judge(QStringLiteral("ab")).limited);
    }

    void soundPatternsStayUnderTheLimit_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("matches");
        QTest::newRow("plain text") << QStringLiteral("Ork kommt") << true;
        QTest::newRow("word bounds") << QStringLiteral("\\bDrache\\b") << false;
        QTest::newRow("alternation") << QStringLiteral("(?:Drache|Lindwurm) (greift|beisst)") << false;
        QTest::newRow("anchored channel") << QStringLiteral("^\\[Kanal\\d+\\] \\w+:") << false;
        // "Hallo" occurs 93 times in the line, and from each the gap runs to the end and then
        // backs up in search of "Wald".
        QTest::newRow("greedy gap") << QStringLiteral("Hallo.*Wald") << false;
        QTest::newRow("leading greedy gap") << QStringLiteral(".*Drache") << false;
        QTest::newRow("groups to the end") << QStringLiteral("(\\w+) sagt: (.*)$") << false;
        // The words before "zu" are "und sagt Hallo", so [A-Z] has to accept the small u. The
        // match therefore depends on case being ignored.
        QTest::newRow("words") << QStringLiteral("[A-Z]\\w+ \\w+ \\w+ zu") << true;
    }

    // The step limit is far lower than it was, yet searches of sound patterns over the
    // longest line (4,096 characters, longer ones come in pieces) never reach it.
    void soundPatternsStayUnderTheLimit()
    {
        QFETCH(QString, pattern);
        QFETCH(bool, matches);
        QString line;
        while (line.size() < 4096)
            line += QStringLiteral("Ein Ork kommt herein und sagt Hallo zu Dir. ");
        // The sentence has 44 characters, so the loop stops at 94 copies or 4136 characters, and
        // the rest is cut off.
        line.truncate(4096);
        const CompiledPattern compiled(pattern, false);
        QVERIFY(compiled.isValid());
        int start = 0, end = 0;
        // NoMatch and Failed are different results, so a search that gave up at the limit cannot
        // pass as a plain miss.
        QCOMPARE(compiled.find(line, 0, &start, &end),
                 matches ? CompiledPattern::Result::Match : CompiledPattern::Result::NoMatch);
        // The counterpart: \s? may be empty, so each word can be split in many ways, and the final
        // "!" makes them all fail. This pattern must still reach the limit, on a short line.
        const CompiledPattern runaway(QStringLiteral("^(\\w+\\s?)+$"), false);
        QCOMPARE(runaway.find(QStringLiteral("Hallo wie geht es euch allen heute Abend hier im Wald!"), 0,
                              &start, &end),
                 CompiledPattern::Result::Failed);
    }

    // A rule that keeps giving up at the limit is switched off; its place and the others stay.
    void runawaysAreSwitchedOff()
    {
        Rule aRunaway = regex("(a+)+$");
        aRunaway.gag = true;
        Rule xRunaway = regex("(x+)+$");
        Rule ork = colour(plain("Ork"), 1);
        RuleSet set({aRunaway, ork, xRunaway});
        // Each line upsets one pattern only: thirty equal letters, then a character that keeps $
        // from matching. The two counts can therefore be raised separately.
        const QString aLine = QString(30, QLatin1Char('a')) + QStringLiteral("!");
        const QString xLine = QString(30, QLatin1Char('x')) + QStringLiteral("?");

        // Starts at 1, so it stops one hit short of the limit and nothing may be reported yet.
        for (int i = 1; i < RuleSet::RunawayHits; ++i) {
            QVERIFY(set.judge(aLine).limited);
            QVERIFY(set.takeRunaways().isEmpty());
        }
        // Brings the third rule to one hit short as well, before the first one is switched off.
        for (int i = 1; i < RuleSet::RunawayHits; ++i)
            QVERIFY(set.judge(xLine).limited);
        QVERIFY(set.judge(aLine).limited);
        // The result holds positions in the rule list, here that of the first rule.
        QCOMPARE(set.takeRunaways(), QVector<int>{0});
        // The rule is disabled and not removed, so the positions of the rules behind it stay
        // valid.
        QVERIFY(!set.rules().at(0).enabled);
        QVERIFY(set.rules().at(2).enabled);
        QVERIFY(!set.judge(aLine).limited);
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(spansOf(set.judge(QStringLiteral("Ein Ork"))), (Spans{{4, 3, 1, No}}));

        // The other runaway kept its count through the rebuild.
        QVERIFY(set.judge(xLine).limited);
        // One hit was enough, as this rule already stood at RunawayHits - 1. Had the count started
        // again, the list would be empty.
        QCOMPARE(set.takeRunaways(), QVector<int>{2});
        QVERIFY(!set.judge(xLine).limited);
        QVERIFY(set.isActive());
        // Each runaway is reported once. Taking the list again gives nothing new.
        QVERIFY(set.takeRunaways().isEmpty());
    }

    // Hits far apart are no runaway: a count is forgotten after RunawayWindow quiet lines.
    void hitsFarApartAreForgotten()
    {
        RuleSet set({regex("(a+)+$")});
        const QString aLine = QString(30, QLatin1Char('a')) + QStringLiteral("!");
        // Twice as many hits as it takes to switch the rule off, so a count that was not forgotten
        // would show.
        for (int round = 0; round < 2 * RuleSet::RunawayHits; ++round) {
            QVERIFY(set.judge(aLine).limited);
            // The loop runs RunawayWindow + 1 times, which is one line more than the window.
            for (int i = 0; i <= RuleSet::RunawayWindow; ++i)
                set.judge(QStringLiteral("ruhig"));
            QVERIFY(set.takeRunaways().isEmpty());
        }
        // Close together, they are.
        for (int i = 0; i < RuleSet::RunawayHits; ++i)
            set.judge(aLine);
        QCOMPARE(set.takeRunaways(), QVector<int>{0});
        // The only rule is now disabled, so the set has nothing left to do.
        QVERIFY(!set.isActive());
    }

    void longLine()
    {
        // A line of megabytes with many matches: every match coloured, in one pass.
        const QString line = QStringLiteral("Ork ").repeated(250000);
        const RuleSet set({colour(plain("ork"), 1), colour(plain("ork"), No, 2, Rule::Scope::Line)});
        const Verdict v = set.judge(line);
        QVERIFY(v.matched);
        // Each "Ork " gives two spans, the word with both colours and the blank with the
        // background alone, so 250,000 copies make 500,000.
        QCOMPARE(v.spans.size(), 500000);
        QCOMPARE(v.spans.first(), (Span{0, 3, 1, 2}));
        QCOMPARE(v.spans.at(1), (Span{3, 1, No, 2}));
        // The last blank is the last character of the line, at 999,999.
        QCOMPARE(v.spans.last(), (Span{999999, 1, No, 2}));
    }

    void rulesAreKeptAsGiven()
    {
        QVector<Rule> rules{plain("Ork"), regex("(kaputt"), [] {
                                Rule r = plain("aus");
                                r.enabled = false;
                                return r;
                            }()};
        const RuleSet set(rules);
        // The broken and the disabled rule stay in the list at their places, so positions still
        // refer to the list that was handed in.
        QCOMPARE(set.rules(), rules);
        QVERIFY(set.isActive());
        // Left with a broken regex and a disabled rule, the set has nothing that could match and
        // reports itself as inactive.
        QVERIFY(!RuleSet({rules.at(1), rules.at(2)}).isActive());
    }
};

// These tests only work on strings and rules, so no application object is created.
QTEST_APPLESS_MAIN(TestRuleSet)
#include "tst_ruleset.moc"
