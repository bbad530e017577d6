#include "automation/CapturePattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <utility>

namespace
{

pcre2_match_context *matchContext()
{
    // Shared by every pattern: automation matches on the one thread of the program.
    static pcre2_match_context *context = [] {
        pcre2_match_context *c = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c, CapturePattern::MatchLimit);
        pcre2_jit_stack *stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        if (stack)
            pcre2_jit_stack_assign(c, nullptr, stack);
        return c;
    }();
    return context;
}

const PCRE2_UCHAR EmptySubject[1] = {0};

PCRE2_SPTR units(QStringView text)
{
    return text.isEmpty() ? EmptySubject : reinterpret_cast<PCRE2_SPTR>(text.utf16());
}

} // namespace

CapturePattern::CapturePattern(const QString &regex, bool caseSensitive)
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
    pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE);
    m_data = pcre2_match_data_create_from_pattern(m_code, nullptr);
    if (!m_data)
        release();
}

CapturePattern::~CapturePattern()
{
    release();
}

CapturePattern::CapturePattern(CapturePattern &&other) noexcept
    : m_code(std::exchange(other.m_code, nullptr)), m_data(std::exchange(other.m_data, nullptr)),
      m_errorAt(other.m_errorAt)
{
}

CapturePattern &CapturePattern::operator=(CapturePattern &&other) noexcept
{
    if (this != &other) {
        release();
        m_code = std::exchange(other.m_code, nullptr);
        m_data = std::exchange(other.m_data, nullptr);
        m_errorAt = other.m_errorAt;
    }
    return *this;
}

void CapturePattern::release()
{
    pcre2_match_data_free(m_data);
    pcre2_code_free(m_code);
    m_data = nullptr;
    m_code = nullptr;
}

CapturePattern::Result CapturePattern::find(QStringView subject) const
{
    if (!m_code)
        return Result::Failed;
    const int rc = pcre2_match(m_code, units(subject), PCRE2_SIZE(subject.size()), 0, PCRE2_NO_UTF_CHECK,
                               m_data, matchContext());
    if (rc == PCRE2_ERROR_NOMATCH)
        return Result::NoMatch;
    return rc < 0 ? Result::Failed : Result::Match;
}

CapturePattern::Result CapturePattern::capture(QStringView subject, QStringList *captures) const
{
    const Result r = find(subject);
    captures->clear();
    if (r != Result::Match)
        return r;
    const uint32_t pairs = pcre2_get_ovector_count(m_data);
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(m_data);
    uint32_t groups = 0;
    pcre2_pattern_info(m_code, PCRE2_INFO_CAPTURECOUNT, &groups);
    for (uint32_t i = 0; i <= groups && i < pairs; ++i) {
        const PCRE2_SIZE s = ovector[2 * i], e = ovector[2 * i + 1];
        // An unset group, or a \K that put the start behind the end, covers nothing.
        if (s == PCRE2_UNSET || e == PCRE2_UNSET || e < s)
            captures->append(QString());
        else
            captures->append(subject.mid(qsizetype(s), qsizetype(e - s)).toString());
    }
    return r;
}
