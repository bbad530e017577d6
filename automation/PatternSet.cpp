#include "automation/PatternSet.h"

#include "rules/RuleSet.h"

void PatternSet::clear()
{
    m_entries.clear();
    m_anyPairs = false;
    m_alternation = CompiledPattern();
    m_alternationStale = false;
}

int PatternSet::add(const QString &regex, bool caseSensitive)
{
    Entry e;
    e.pattern = CapturePattern(regex, caseSensitive);
    if (!e.pattern.isValid())
        return -1;
    e.pairs = BigramMask::required(regex, true);
    if (!e.pairs.isEmpty()) {
        e.screen = Screen::Pairs;
        m_anyPairs = true;
    } else if (RuleSet::combinable(regex)) {
        e.screen = Screen::Alternation;
        // Each alternative carries its own case option; the group keeps its options and
        // alternations from reaching its neighbours.
        e.alternative =
            (caseSensitive ? QStringLiteral("(?-i:") : QStringLiteral("(?i:")) + regex + QLatin1Char(')');
        m_alternationStale = true;
    }
    m_entries.push_back(std::move(e));
    return int(m_entries.size()) - 1;
}

void PatternSet::buildAlternation() const
{
    m_alternationStale = false;
    QString combined;
    for (const Entry &e : m_entries) {
        if (e.screen != Screen::Alternation)
            continue;
        if (!combined.isEmpty())
            combined += QLatin1Char('|');
        combined += e.alternative;
    }
    m_alternation = combined.isEmpty() ? CompiledPattern() : CompiledPattern(combined, true);
}

void PatternSet::candidates(QStringView line, std::vector<int> *out) const
{
    if (m_alternationStale)
        buildAlternation();
    const BigramMask pairs = m_anyPairs ? BigramMask::ofLine(line) : BigramMask();
    bool alternationPasses = true;
    if (m_alternation.isValid()) {
        int s = 0, e = 0;
        // A search that gives up lets the line through: slower, never wrong.
        alternationPasses = m_alternation.find(line, 0, &s, &e) != CompiledPattern::Result::NoMatch;
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry &e = m_entries[i];
        if (e.screen == Screen::Pairs && !e.pairs.within(pairs))
            continue;
        if (e.screen == Screen::Alternation && !alternationPasses)
            continue;
        out->push_back(int(i));
    }
}
