#pragma once

// A quick, conservative test whether a line can contain a rule's literal text at all.
//
// The line's neighbouring character pairs (case folded, so it holds for rules that ignore
// case as well as for those that do not) are hashed into 256 bits. A rule knows the pairs
// its match must contain: all of a plain text's, and those of the literal runs that every
// match of a regular expression must contain (found by a small conservative reading of the
// pattern; a pattern it does not understand has none, and is then tried on every line by
// other means). If one of a rule's pairs is missing from the line, the rule cannot match
// and its search is skipped. Building the line's bits is one pass over the line; the test
// is four AND operations.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>

class BigramMask
{
public:
    // The pairs of a line.
    static BigramMask ofLine(QStringView line);
    // The pairs every match of the rule's pattern contains; empty when none are known.
    static BigramMask required(const QString &pattern, bool regex);

    // The literal runs (two characters or more) that every match of a regular expression
    // contains; empty when the pattern has none or is not understood (exposed for the tests).
    static QStringList requiredRuns(const QString &regex);

    bool isEmpty() const { return (bits[0] | bits[1] | bits[2] | bits[3]) == 0; }
    // Whether every pair of this mask is in the line's.
    bool within(const BigramMask &line) const
    {
        return ((bits[0] & ~line.bits[0]) | (bits[1] & ~line.bits[1]) | (bits[2] & ~line.bits[2]) |
                (bits[3] & ~line.bits[3])) == 0;
    }

private:
    void addText(QStringView text, bool skipSurrogates);

    std::array<std::uint64_t, 4> bits{};
};
