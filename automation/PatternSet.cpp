#include "automation/PatternSet.h"

#include "rules/RuleSet.h"

#include <algorithm>

namespace
{

// The commonest character pairs of German game text, case folded, the commonest first: a
// pattern is not filed under a pair that shares its bit with one of these if it can help it.
const char16_t *const CommonPairs[] = {
    u"en", u"er", u"n ", u"ch", u"e ", u"de", u"ei", u"r ", u"te", u"in", u" d", u"nd", u"ie", u"ge", u"t ",
    u"st", u" s", u"ne", u"be", u"es", u"un", u" e", u"re", u"an", u"he", u"s ", u" u", u"au", u"ng", u"se",
    u" w", u"it", u" i", u"di", u"ic", u"sc", u"le", u"da", u"d ", u"h ", u"ns", u" a", u"si", u" b", u"ss",
    u"nt", u"ll", u"em", u"is", u"el", u" m", u"al", u" g", u"ri", u"hr", u" k", u"ra", u"la", u"li", u" v",
    u"na", u"ar", u"ht", u"tt", u"or", u"on", u"m ", u" h", u". ", u", ", u"ü",  u"ab", u"ak", u"ke", u"ue",
};

// How likely a pair's bit is set in a line of game text: by the common pairs that share it,
// and by what the pair is made of (two lower-case letters or a space are ordinary; digits,
// signs and rare letters are not).
int commonness(const QString &pair, const BigramMask &bit)
{
    int score = 0;
    const int n = int(sizeof CommonPairs / sizeof *CommonPairs);
    for (int i = 0; i < n; ++i) {
        static std::vector<BigramMask> masks = [] {
            std::vector<BigramMask> m;
            for (const char16_t *p : CommonPairs)
                m.push_back(BigramMask::required(QString::fromUtf16(p), false));
            return m;
        }();
        if (bit.within(masks[size_t(i)]))
            score += 10 * (n - i);
    }
    for (QChar c : pair) {
        const QChar f = c.toCaseFolded();
        if (f == QLatin1Char(' '))
            score += 8;
        else if (QStringView(u"enirstadhulgocmb").contains(f))
            score += 4;
        else if (f.isLetter())
            score += 2;
    }
    return score;
}

} // namespace

PatternSet::Line::Line(QStringView text) : m_text(text)
{
    if (Q_UNLIKELY(!CompiledPattern::wellFormed(text))) {
        m_repaired = CompiledPattern::repaired(text);
        m_text = QStringView(m_repaired);
    }
    m_pairs = BigramMask::ofLine(m_text);
}

void PatternSet::clear()
{
    m_entries.clear();
    m_masks.clear();
    m_files.clear();
    m_unfiled.clear();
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
    const bool pairs = e.screen == Screen::Pairs;
    m_masks.push_back(e.pairs);
    m_entries.push_back(std::move(e));
    const int index = int(m_entries.size()) - 1;
    if (pairs)
        file(index, regex);
    else
        m_unfiled.push_back(index);
    return index;
}

void PatternSet::file(int index, const QString &regex)
{
    // The least common of the pattern's required pairs.
    BigramMask best;
    int bestScore = -1;
    for (const QString &run : BigramMask::requiredRuns(regex)) {
        for (int i = 1; i < run.size(); ++i) {
            const QString pair = run.mid(i - 1, 2);
            const BigramMask bit = BigramMask::required(pair, false);
            if (bit.isEmpty())
                continue; // a surrogate half: no pair of its own
            const int score = commonness(pair, bit);
            if (bestScore < 0 || score < bestScore) {
                best = bit;
                bestScore = score;
            }
        }
    }
    if (bestScore < 0)
        best = m_masks[size_t(index)]; // cannot happen for a pattern with pairs; stays correct
    for (File &f : m_files) {
        if (f.key.within(best) && best.within(f.key)) {
            f.members.push_back(index);
            return;
        }
    }
    m_files.push_back(File{best, {index}});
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

void PatternSet::candidates(const Line &line, std::vector<int> *out) const
{
    if (m_alternationStale)
        buildAlternation();
    const BigramMask &pairs = line.pairs();
    bool alternationPasses = true;
    if (m_alternation.isValid()) {
        int s = 0, e = 0;
        // A search that gives up lets the line through: slower, never wrong.
        alternationPasses = m_alternation.find(line.text(), 0, &s, &e) != CompiledPattern::Result::NoMatch;
    }
    for (const File &f : m_files) {
        if (!f.key.within(pairs))
            continue;
        for (int i : f.members)
            if (m_masks[size_t(i)].within(pairs))
                out->push_back(i);
    }
    const size_t filed = out->size();
    for (int i : m_unfiled) {
        if (m_entries[size_t(i)].screen == Screen::Alternation && !alternationPasses)
            continue;
        out->push_back(i);
    }
    // The files mix the order; the patterns act in the order they were added.
    if (filed > 1 || (filed > 0 && out->size() > filed))
        std::sort(out->begin(), out->end());
}
