#pragma once

// A regular expression of a trigger or alias, compiled once, that hands out its captures.
//
// The same dialect as the player's rules (Perl-compatible, Unicode rules for case and for
// \w, \d, \b; case ignored unless asked for). Where the rules only ask whether and where a
// line matches, an action needs the groups too: this keeps match data for all of them. A
// search that runs into the step limit gives up and reports Failed instead of freezing the
// client. The subject must be well-formed UTF-16 (CompiledPattern::wellFormed).

#include <QString>
#include <QStringList>
#include <QStringView>

struct pcre2_real_code_16;
struct pcre2_real_match_data_16;

class CapturePattern
{
public:
    enum class Result { NoMatch, Match, Failed };

    // Steps one search may take before it gives up.
    static constexpr unsigned MatchLimit = 1000000;

    CapturePattern() = default;
    CapturePattern(const QString &regex, bool caseSensitive);
    ~CapturePattern();
    CapturePattern(CapturePattern &&other) noexcept;
    CapturePattern &operator=(CapturePattern &&other) noexcept;
    CapturePattern(const CapturePattern &) = delete;
    CapturePattern &operator=(const CapturePattern &) = delete;

    bool isValid() const { return m_code != nullptr; }
    // Where compiling failed, in UTF-16 code units of the pattern.
    int errorOffset() const { return m_errorAt; }

    // Whether the subject holds a match.
    Result find(QStringView subject) const;
    // The first match: captures[0] the whole match, captures[n] the n-th group (empty when
    // the group took no part in it).
    Result capture(QStringView subject, QStringList *captures) const;

private:
    void release();

    pcre2_real_code_16 *m_code = nullptr;
    pcre2_real_match_data_16 *m_data = nullptr;
    int m_errorAt = -1;
};
