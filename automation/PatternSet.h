#pragma once

// Many patterns matched against one line, most of them skipped without a search.
//
// The same screen as the rules engine's: each pattern knows character pairs its matches
// must contain (BigramMask), and is searched only on lines that hold them all; patterns
// without such pairs share one alternation that rejects most lines in a single scan (where
// RuleSet::combinable allows it), and the rest are searched on every line. Only a pattern
// that matches hands out its captures.
//
// With a thousand patterns even the bit tests add up, so the patterns are filed by one of
// their pairs, the one least likely in game text (pairs of digits and rare letters rather
// than "en" or "e "): a line looks only at the files whose pair it holds, and tests only the
// patterns in them.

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
    // A line made ready once for any number of sets: its pairs, and a copy with U+FFFD for
    // a stray surrogate half (the same length, a text the engine takes).
    class Line
    {
    public:
        explicit Line(QStringView text);
        Line(const Line &) = delete;
        Line &operator=(const Line &) = delete;
        QStringView text() const { return m_text; }
        const BigramMask &pairs() const { return m_pairs; }

    private:
        QString m_repaired;
        QStringView m_text;
        BigramMask m_pairs;
    };

    void clear();
    // Adds a regular expression; its index (counting from 0 in the order of adding), or -1
    // when it does not compile (it is then not added).
    int add(const QString &regex, bool caseSensitive);
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // Calls hit(index, captures) for every pattern that matches the line, in the order of
    // adding, until hit returns false. Returns whether any pattern matched.
    template <typename Hit> bool match(const Line &line, Hit &&hit) const;
    template <typename Hit> bool match(QStringView text, Hit &&hit) const { return match(Line(text), hit); }

private:
    enum class Screen { Pairs, Alternation, None };
    struct Entry {
        CapturePattern pattern;
        BigramMask pairs;
        Screen screen = Screen::None;
        QString alternative; // its part of the alternation
    };

    // Patterns filed by one pair they must contain.
    struct File {
        BigramMask key;
        std::vector<int> members;
    };

    // The candidates for a well-formed line, in the order of adding: those whose screen lets
    // it through.
    void candidates(const Line &line, std::vector<int> *out) const;
    void buildAlternation() const;
    void file(int index, const QString &regex);

    std::vector<Entry> m_entries;
    std::vector<BigramMask> m_masks; // each entry's pairs, side by side for the tests
    std::vector<File> m_files;
    std::vector<int> m_unfiled; // screened by the alternation, or not at all
    bool m_anyPairs = false;
    mutable bool m_alternationStale = false;
    mutable CompiledPattern m_alternation;
    mutable std::vector<int> m_scratch;
};

template <typename Hit> bool PatternSet::match(const Line &line, Hit &&hit) const
{
    if (m_entries.empty())
        return false;
    // Hit may run a script that matches another line through this set; work on copies.
    std::vector<int> found;
    found.swap(m_scratch);
    candidates(line, &found);
    bool any = false;
    QStringList captures;
    for (int index : found) {
        if (m_entries[size_t(index)].pattern.capture(line.text(), &captures) != CapturePattern::Result::Match)
            continue;
        any = true;
        if (!hit(index, static_cast<const QStringList &>(captures)))
            break;
    }
    found.clear();
    m_scratch.swap(found);
    return any;
}
