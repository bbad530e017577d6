#pragma once

// A regular expression of a trigger or alias, compiled once, that hands out its captures.
//
// The same dialect as the player's rules (Perl-compatible, Unicode rules for case and for
// \w, \d, \b; case ignored unless asked for). Where the rules only ask whether and where a
// line matches, an action needs the groups too: this keeps match data for all of them. A
// search that runs into the step limit gives up and reports Failed instead of freezing the
// client. The subject must be well-formed UTF-16 (CompiledPattern::wellFormed).

#include "rules/RegexCode.h"

#include <QString>
#include <QStringList>
#include <QStringView>

class CapturePattern
{
public:
    using Result = RegexCode::Result;

    // Steps one search may take before it gives up.
    static constexpr unsigned MatchLimit = 1000000;

    CapturePattern() = default;
    CapturePattern(const QString &regex, bool caseSensitive);

    bool isValid() const { return m_code.isValid(); }
    // Where compiling failed, in UTF-16 code units of the pattern.
    int errorOffset() const { return m_code.errorOffset(); }

    // Whether the subject holds a match.
    Result find(QStringView subject) const;
    // The first match: captures[0] the whole match, captures[n] the n-th group (empty when
    // the group took no part in it).
    Result capture(QStringView subject, QStringList *captures) const;

private:
    RegexCode m_code;
};
