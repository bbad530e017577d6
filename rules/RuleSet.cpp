#include "rules/RuleSet.h"

#include <QHash>
#include <QPair>
#include <QVarLengthArray>

#include <algorithm>

namespace
{

// The source given to the regular expression engine: a plain text escaped.
QString source(const Rule &rule)
{
    return rule.regex ? rule.pattern : CompiledPattern::escaped(rule.pattern);
}

// "(?:" then option letters that only switch case, line and dot behaviour, up to ":" or ")".
bool harmlessOptions(QStringView rest)
{
    for (QChar c : rest) {
        if (c == QLatin1Char(':') || c == QLatin1Char(')'))
            return true;
        if (!QStringView(u"imsnU-^").contains(c))
            return false;
    }
    return false;
}

} // namespace

RuleSet::RuleSet(const QVector<Rule> &rules)
{
    setRules(rules);
}

bool RuleSet::combinable(const QString &regex)
{
    // Conservative: anything that numbers or names groups for later use (a back reference,
    // a recursion, a condition, a named group would clash with another rule's), that quotes
    // to the end (\Q), that starts a verb or sets extended mode (whose comments run to the
    // end of the line and would swallow the closing parenthesis) makes the rule run alone.
    const int n = regex.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = regex.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= n)
                return false;
            const QChar e = regex.at(i + 1);
            if ((e >= QLatin1Char('1') && e <= QLatin1Char('9')) || e == QLatin1Char('g') ||
                e == QLatin1Char('k') || e == QLatin1Char('Q') || e == QLatin1Char('E'))
                return false;
            ++i;
        } else if (c == QLatin1Char('(') && i + 1 < n) {
            const QChar e = regex.at(i + 1);
            if (e == QLatin1Char('*'))
                return false;
            if (e != QLatin1Char('?'))
                continue;
            const QStringView rest = QStringView(regex).mid(i + 2);
            if (rest.startsWith(QLatin1Char(':')) || rest.startsWith(QLatin1Char('=')) ||
                rest.startsWith(QLatin1Char('!')) || rest.startsWith(QLatin1Char('>')) ||
                rest.startsWith(QLatin1String("<=")) || rest.startsWith(QLatin1String("<!")))
                continue;
            if (!harmlessOptions(rest))
                return false;
        }
    }
    return true;
}

void RuleSet::setRules(const QVector<Rule> &rules)
{
    list = rules;
    active.clear();
    anyRunaway = false;
    anyPairs = false;
    alternation = CompiledPattern();

    QString combined;
    for (int i = 0; i < list.size(); ++i) {
        const Rule &rule = list.at(i);
        if (!rule.enabled || !rule.problem().isEmpty())
            continue;
        Active a;
        a.rule = i;
        a.pattern = CompiledPattern(source(rule), rule.caseSensitive);
        if (!a.pattern.isValid())
            continue;
        a.shows = rule.shows();
        a.pairs = BigramMask::required(rule.pattern, rule.regex);
        if (!a.pairs.isEmpty()) {
            a.screen = Screen::Pairs;
            anyPairs = true;
        } else if (!rule.regex || combinable(rule.pattern)) {
            a.screen = Screen::Alternation;
            if (!combined.isEmpty())
                combined += QLatin1Char('|');
            // Each alternative carries its own case option; the group keeps its options
            // and alternations from reaching its neighbours.
            combined += rule.caseSensitive ? QLatin1String("(?-i:") : QLatin1String("(?i:");
            combined += source(rule);
            combined += QLatin1Char(')');
        }
        active.push_back(std::move(a));
    }
    if (!combined.isEmpty())
        alternation = CompiledPattern(combined, true);
    // Should the alternation not compile after all, its rules are searched on every line:
    // slower, never wrong.
    if (!alternation.isValid())
        for (Active &a : active)
            if (a.screen == Screen::Alternation)
                a.screen = Screen::None;
}

Verdict RuleSet::judge(QStringView line, Line kind) const
{
    Verdict v;
    judge(line, &v, kind);
    return v;
}

void RuleSet::judge(QStringView line, Verdict *verdict, Line kind) const
{
    verdict->clear();
    if (active.empty())
        return;
    // The engine is told the text is well-formed so it does not check it on every search;
    // a line with a stray surrogate half is judged as a copy with U+FFFD in its place (the
    // same length, so positions hold).
    if (Q_LIKELY(CompiledPattern::wellFormed(line))) {
        judgeWellFormed(line, verdict, kind);
        return;
    }
    const QString repaired = CompiledPattern::repaired(line);
    judgeWellFormed(QStringView(repaired), verdict, kind);
}

QVector<int> RuleSet::takeRunaways()
{
    QVector<int> off;
    if (!anyRunaway)
        return off;
    // The other rules keep their counts across the rebuild.
    QHash<int, QPair<int, qint64>> counts;
    for (const Active &a : active) {
        if (a.limitHits >= RunawayHits)
            off.append(a.rule);
        else if (a.limitHits > 0)
            counts.insert(a.rule, qMakePair(a.limitHits, a.lastLimitHit));
    }
    QVector<Rule> next = list;
    for (int index : off)
        next[index].enabled = false;
    const qint64 judged = linesJudged;
    setRules(next);
    linesJudged = judged;
    for (Active &a : active) {
        const auto kept = counts.constFind(a.rule);
        if (kept != counts.constEnd()) {
            a.limitHits = kept->first;
            a.lastLimitHit = kept->second;
        }
    }
    return off;
}

void RuleSet::judgeWellFormed(QStringView line, Verdict *verdict, Line kind) const
{
    raw.clear();
    ++linesJudged;
    const BigramMask pairs = anyPairs ? BigramMask::ofLine(line) : BigramMask();
    bool alternationPasses = true;
    if (alternation.isValid()) {
        int s = 0, e = 0;
        // A search that fails (a limit reached) lets the line through: never wrong.
        alternationPasses = alternation.find(line, 0, &s, &e) != CompiledPattern::Result::NoMatch;
    }
    // In the rules' order: a later highlight is painted over an earlier one.
    for (const Active &a : active) {
        if (kind == Line::Secret && a.shows)
            continue;
        if (a.screen == Screen::Pairs && !a.pairs.within(pairs))
            continue;
        if (a.screen == Screen::Alternation && !alternationPasses)
            continue;
        apply(a, line, verdict);
    }
    if (!raw.isEmpty())
        resolveSpans(line.size(), verdict);
}

void RuleSet::apply(const Active &a, QStringView line, Verdict *verdict) const
{
    const Rule &rule = list.at(a.rule);
    int start = 0, end = 0;
    const CompiledPattern::Result result = a.pattern.find(line, 0, &start, &end);
    if (result == CompiledPattern::Result::Failed)
        noteLimitHit(a, verdict);
    if (result != CompiledPattern::Result::Match)
        return;
    verdict->matched = true;
    verdict->gag = verdict->gag || rule.gag;
    verdict->alert = verdict->alert || rule.alert;
    verdict->bell = verdict->bell || (rule.alert && rule.bell);
    if (rule.speech != Rule::Speech::AsUsual)
        verdict->speech = rule.speech;
    if (!rule.highlights())
        return;
    if (rule.scope == Rule::Scope::Line) {
        if (!line.isEmpty())
            raw.append(Raw{0, int(line.size()), rule.foreground, rule.background});
        return;
    }
    // Every match in the line, left to right; an empty match colours nothing and the search
    // goes on behind it (never inside a surrogate pair).
    const int length = int(line.size());
    for (;;) {
        if (end > start)
            raw.append(Raw{start, end, rule.foreground, rule.background});
        int from = end;
        if (end == start) {
            if (from >= length)
                break;
            from += (line.at(from).isHighSurrogate() && from + 1 < length) ? 2 : 1;
        }
        if (from > length)
            break;
        const CompiledPattern::Result next = a.pattern.find(line, from, &start, &end);
        if (next == CompiledPattern::Result::Failed)
            noteLimitHit(a, verdict);
        if (next != CompiledPattern::Result::Match)
            break;
    }
}

void RuleSet::noteLimitHit(const Active &a, Verdict *verdict) const
{
    verdict->limited = true;
    // One count per line, however many searches on it gave up; a hit long ago is forgotten.
    if (a.limitHits > 0 && a.lastLimitHit == linesJudged)
        return;
    if (a.limitHits > 0 && linesJudged - a.lastLimitHit > RunawayWindow)
        a.limitHits = 0;
    ++a.limitHits;
    a.lastLimitHit = linesJudged;
    if (a.limitHits >= RunawayHits)
        anyRunaway = true;
}

void RuleSet::resolveSpans(int length, Verdict *verdict) const
{
    auto &spans = verdict->spans;
    if (raw.size() == 1) {
        const Raw &r = raw.at(0);
        spans.append(Verdict::Span{r.start, r.end - r.start, r.foreground, r.background});
        return;
    }
    // Paint the colours over the line in rule order, later over earlier, then read off the
    // runs. Linear in the line and the highlighted characters.
    QVarLengthArray<qint8, 512> fg(length), bg(length);
    std::fill(fg.begin(), fg.end(), qint8(Rule::NoColour));
    std::fill(bg.begin(), bg.end(), qint8(Rule::NoColour));
    for (const Raw &r : raw) {
        if (r.foreground != Rule::NoColour)
            std::fill(fg.begin() + r.start, fg.begin() + r.end, qint8(r.foreground));
        if (r.background != Rule::NoColour)
            std::fill(bg.begin() + r.start, bg.begin() + r.end, qint8(r.background));
    }
    int i = 0;
    while (i < length) {
        const qint8 f = fg[i], b = bg[i];
        int j = i + 1;
        while (j < length && fg[j] == f && bg[j] == b)
            ++j;
        if (f != Rule::NoColour || b != Rule::NoColour)
            spans.append(Verdict::Span{i, j - i, f, b});
        i = j;
    }
}
