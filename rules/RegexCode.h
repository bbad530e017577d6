#pragma once

// A Perl-compatible regular expression compiled once by PCRE2 (UTF-16, Unicode rules for
// case and for \w, \d, \b; case ignored unless asked for), with the just-in-time compiler
// where the machine has it, and its match data made with it so that a search allocates
// nothing. Each search is held to a step limit: a runaway pattern gives up and reports
// Failed instead of freezing the client. The subject must be well-formed UTF-16.
//
// The rules and the automation both build on it; they differ in the limit and in whether
// the groups are wanted.

#include <QString>
#include <QStringView>

struct pcre2_real_code_16;
struct pcre2_real_match_data_16;
struct pcre2_real_match_context_16;

class RegexCode
{
public:
    enum class Result { NoMatch, Match, Failed };
    // What a match keeps: where the whole match lies, or every group too.
    enum class Groups { WholeMatch, All };

    RegexCode() = default;
    RegexCode(const QString &regex, bool caseSensitive, Groups groups, unsigned matchLimit);
    ~RegexCode();
    RegexCode(RegexCode &&other) noexcept;
    RegexCode &operator=(RegexCode &&other) noexcept;
    RegexCode(const RegexCode &) = delete;
    RegexCode &operator=(const RegexCode &) = delete;

    bool isValid() const { return m_code != nullptr; }
    // Where compiling failed, in UTF-16 code units of the pattern.
    int errorOffset() const { return m_errorAt; }

    // Searches from `from` on; the spans below then describe the match.
    Result match(QStringView subject, int from) const;
    // The groups of the pattern, not counting the whole match.
    int groupCount() const;
    // The span of group `index` (0: the whole match) of the last Match as [start, end);
    // false when the group took no part in it or was not kept. A \K can put the start
    // behind the end: the caller decides what such a span covers.
    bool span(int index, int *start, int *end) const;

private:
    void release();

    pcre2_real_code_16 *m_code = nullptr;
    pcre2_real_match_data_16 *m_data = nullptr;
    pcre2_real_match_context_16 *m_context = nullptr;
    int m_errorAt = -1;
};
