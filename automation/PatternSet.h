#pragma once

// Many patterns matched against one line, most of them skipped without a search.
//
// The same screen as the rules engine's: each pattern knows character pairs its matches
// must contain (BigramMask), and is searched only on lines that hold them all; patterns
// without such pairs share one alternation that rejects most lines in a single scan (where
// RuleSet::combinable allows it), and the rest are searched on every line. Only a pattern
// that matches hands out its captures, so a flood of lines that nothing matches costs one
// pass over each line plus a few bit tests per pattern.

#include "automation/CapturePattern.h"
#include "rules/BigramMask.h"
#include "rules/CompiledPattern.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

class PatternSet
{
public:
    void clear();
    // Adds a regular expression; its index (counting from 0 in the order of adding), or -1
    // when it does not compile (it is then not added).
    int add(const QString &regex, bool caseSensitive);
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // Calls hit(index, captures) for every pattern that matches the line, in the order of
    // adding, until hit returns false. Returns whether any pattern matched.
    template <typename Hit> bool match(QStringView line, Hit &&hit) const;

private:
    enum class Screen { Pairs, Alternation, None };
    struct Entry {
        CapturePattern pattern;
        BigramMask pairs;
        Screen screen = Screen::None;
        QString alternative; // its part of the alternation
    };

    // The candidates for a well-formed line: those whose screen lets it through.
    void candidates(QStringView line, std::vector<int> *out) const;
    void buildAlternation() const;

    std::vector<Entry> m_entries;
    bool m_anyPairs = false;
    mutable bool m_alternationStale = false;
    mutable CompiledPattern m_alternation;
    mutable std::vector<int> m_scratch;
};

template <typename Hit> bool PatternSet::match(QStringView line, Hit &&hit) const
{
    if (m_entries.empty())
        return false;
    QString repaired;
    if (Q_UNLIKELY(!CompiledPattern::wellFormed(line))) {
        // A stray surrogate half becomes U+FFFD: the same length, a text the engine takes.
        repaired = line.toString();
        for (int i = 0; i < repaired.size(); ++i) {
            const QChar c = repaired.at(i);
            if (c.isHighSurrogate() && i + 1 < repaired.size() && repaired.at(i + 1).isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                repaired[i] = QChar::ReplacementCharacter;
        }
        line = QStringView(repaired);
    }
    // Hit may run a script that matches another line through this set; work on copies.
    std::vector<int> found;
    found.swap(m_scratch);
    candidates(line, &found);
    bool any = false;
    QStringList captures;
    for (int index : found) {
        if (m_entries[size_t(index)].pattern.capture(line, &captures) != CapturePattern::Result::Match)
            continue;
        any = true;
        if (!hit(index, static_cast<const QStringList &>(captures)))
            break;
    }
    found.clear();
    m_scratch.swap(found);
    return any;
}
