#pragma once

// One regular expression compiled once (with the just-in-time compiler where the machine has
// it) and matched many times without allocating: the match data is made with the pattern.
//
// Patterns are Perl-compatible, as in QRegularExpression, with Unicode rules for case and
// for \w, \d, \b (so "ä" is a word character and matches "Ä" when case is ignored). A search
// that runs into the backtracking limit (a pattern like (a+)+$ on a long line) gives up and
// reports Failed instead of freezing the client.

#include "rules/RegexCode.h"

#include <QString>
#include <QStringView>

class CompiledPattern
{
public:
    using Result = RegexCode::Result;

    // The most backtracking steps one search may take: about 0.1 ms of a runaway search on
    // an ordinary machine. Searches of sound patterns over the longest line (4,096
    // characters) stay far below it.
    static constexpr unsigned MatchLimit = 50000;

    CompiledPattern() = default;
    CompiledPattern(const QString &regex, bool caseSensitive);

    bool isValid() const { return m_code.isValid(); }
    // Where compiling failed, in UTF-16 code units of the pattern.
    int errorOffset() const { return m_code.errorOffset(); }

    // The first match at or after `from`, as [start, end). The subject must be well-formed
    // UTF-16 (no lone surrogates) and `from` must not point into a surrogate pair.
    Result find(QStringView subject, int from, int *start, int *end) const;

    // A regular expression that matches `text` literally.
    static QString escaped(const QString &text);

    // Whether the subject is well-formed UTF-16; find() may only be given such text.
    static bool wellFormed(QStringView subject);
    // A copy of the subject with U+FFFD for every stray surrogate half: the same length, so
    // positions hold, and well-formed.
    static QString repaired(QStringView subject);

private:
    RegexCode m_code;
};
