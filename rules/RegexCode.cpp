#include "rules/RegexCode.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <utility>
#include <vector>

namespace
{

// The limit, and a larger stack for the compiled code than its 32 KiB default, shared by
// every pattern of that limit (the program matches on one thread). There are only ever a
// few limits, so the contexts live as long as the program.
pcre2_match_context *matchContext(unsigned matchLimit)
{
    // Never destroyed: a pattern may still be matched while the program ends.
    static auto *const contexts = new std::vector<std::pair<unsigned, pcre2_match_context *>>;
    for (const auto &c : *contexts) {
        if (c.first == matchLimit)
            return c.second;
    }
    pcre2_match_context *c = pcre2_match_context_create(nullptr);
    if (!c)
        return nullptr;
    pcre2_set_match_limit(c, matchLimit);
    pcre2_jit_stack *stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    if (stack)
        pcre2_jit_stack_assign(c, nullptr, stack);
    contexts->emplace_back(matchLimit, c);
    return c;
}

const PCRE2_UCHAR EmptySubject[1] = {0};

PCRE2_SPTR units(QStringView text)
{
    return text.isEmpty() ? EmptySubject : reinterpret_cast<PCRE2_SPTR>(text.utf16());
}

} // namespace

RegexCode::RegexCode(const QString &regex, bool caseSensitive, Groups groups, unsigned matchLimit)
{
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (!caseSensitive)
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    m_code = pcre2_compile(units(regex), PCRE2_SIZE(regex.size()), options, &error, &offset, nullptr);
    if (!m_code) {
        m_errorAt = int(offset);
        return;
    }
    // Where the machine has no just-in-time compiler the interpreter runs instead.
    pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
    // One pair of offsets where only the whole match is ever asked for.
    m_data = groups == Groups::All ? pcre2_match_data_create_from_pattern(m_code, nullptr)
                                   : pcre2_match_data_create(1, nullptr);
    // Without its limit a search could run away; such a pattern is not used at all.
    m_context = matchContext(matchLimit);
    if (!m_data || !m_context)
        release();
}

RegexCode::~RegexCode()
{
    release();
}

RegexCode::RegexCode(RegexCode &&other) noexcept
    : m_code(std::exchange(other.m_code, nullptr)), m_data(std::exchange(other.m_data, nullptr)),
      m_context(other.m_context), m_errorAt(other.m_errorAt)
{
}

RegexCode &RegexCode::operator=(RegexCode &&other) noexcept
{
    if (this != &other) {
        release();
        m_code = std::exchange(other.m_code, nullptr);
        m_data = std::exchange(other.m_data, nullptr);
        m_context = other.m_context;
        m_errorAt = other.m_errorAt;
    }
    return *this;
}

void RegexCode::release()
{
    // The match context is shared and stays.
    pcre2_match_data_free(m_data);
    pcre2_code_free(m_code);
    m_data = nullptr;
    m_code = nullptr;
}

RegexCode::Result RegexCode::match(QStringView subject, int from) const
{
    if (!m_code)
        return Result::Failed;
    // The caller has checked the text once; checking it again on every search of a line
    // would cost a pass over the whole line each time.
    const int rc = pcre2_match(m_code, units(subject), PCRE2_SIZE(subject.size()), PCRE2_SIZE(from),
                               PCRE2_NO_UTF_CHECK, m_data, m_context);
    if (rc == PCRE2_ERROR_NOMATCH)
        return Result::NoMatch;
    return rc < 0 ? Result::Failed : Result::Match;
}

int RegexCode::groupCount() const
{
    uint32_t groups = 0;
    if (m_code)
        pcre2_pattern_info(m_code, PCRE2_INFO_CAPTURECOUNT, &groups);
    return int(groups);
}

bool RegexCode::span(int index, int *start, int *end) const
{
    if (!m_data || index < 0 || uint32_t(index) >= pcre2_get_ovector_count(m_data))
        return false;
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(m_data);
    const PCRE2_SIZE s = ovector[2 * index], e = ovector[2 * index + 1];
    if (s == PCRE2_UNSET || e == PCRE2_UNSET)
        return false;
    *start = int(s);
    *end = int(e);
    return true;
}
