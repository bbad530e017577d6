#include "rules/CompiledPattern.h"

#include <QRegularExpression>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <utility>

namespace
{

// The limits, and a larger stack for the compiled code than its 32 KiB default, shared by
// every pattern (the program matches on one thread).
pcre2_match_context *matchContext()
{
    static pcre2_match_context *context = [] {
        pcre2_match_context *c = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c, CompiledPattern::MatchLimit);
        pcre2_jit_stack *stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
        if (stack)
            pcre2_jit_stack_assign(c, nullptr, stack);
        return c;
    }();
    return context;
}

const PCRE2_UCHAR EmptySubject[1] = {0};

} // namespace

CompiledPattern::CompiledPattern(const QString &regex, bool caseSensitive)
{
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (!caseSensitive)
        options |= PCRE2_CASELESS;
    int error = 0;
    PCRE2_SIZE offset = 0;
    const auto *source = regex.isEmpty() ? EmptySubject : reinterpret_cast<PCRE2_SPTR>(regex.utf16());
    code = pcre2_compile(source, PCRE2_SIZE(regex.size()), options, &error, &offset, nullptr);
    if (!code) {
        errorAt = int(offset);
        return;
    }
    // Where the machine has no just-in-time compiler the interpreter runs instead.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    // One pair of offsets: only where the whole match lies is ever asked for.
    data = pcre2_match_data_create(1, nullptr);
    if (!data)
        release();
}

CompiledPattern::~CompiledPattern()
{
    release();
}

CompiledPattern::CompiledPattern(CompiledPattern &&other) noexcept
    : code(std::exchange(other.code, nullptr)), data(std::exchange(other.data, nullptr)),
      errorAt(other.errorAt)
{
}

CompiledPattern &CompiledPattern::operator=(CompiledPattern &&other) noexcept
{
    if (this != &other) {
        release();
        code = std::exchange(other.code, nullptr);
        data = std::exchange(other.data, nullptr);
        errorAt = other.errorAt;
    }
    return *this;
}

void CompiledPattern::release()
{
    pcre2_match_data_free(data);
    pcre2_code_free(code);
    data = nullptr;
    code = nullptr;
}

CompiledPattern::Result CompiledPattern::find(QStringView subject, int from, int *start, int *end) const
{
    if (!code)
        return Result::Failed;
    const auto *text = subject.isEmpty() ? EmptySubject : reinterpret_cast<PCRE2_SPTR>(subject.utf16());
    // The caller has checked the text once; checking it again on every search of a line
    // would cost a pass over the whole line each time.
    const int rc = pcre2_match(code, text, PCRE2_SIZE(subject.size()), PCRE2_SIZE(from), PCRE2_NO_UTF_CHECK,
                               data, matchContext());
    if (rc == PCRE2_ERROR_NOMATCH)
        return Result::NoMatch;
    if (rc < 0)
        return Result::Failed;
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(data);
    // \K can put the reported start behind the end; such a match covers nothing.
    *start = int(ovector[0]);
    *end = std::max(int(ovector[0]), int(ovector[1]));
    return Result::Match;
}

QString CompiledPattern::escaped(const QString &text)
{
    // Every character but ASCII letters, digits and "_" is escaped; after a backslash only
    // ASCII letters and digits have a meaning of their own, so the text stays literal.
    return QRegularExpression::escape(text);
}

bool CompiledPattern::wellFormed(QStringView subject)
{
    const QChar *p = subject.begin();
    const QChar *const e = subject.end();
    for (; p != e; ++p) {
        if (!p->isSurrogate())
            continue;
        if (!p->isHighSurrogate() || p + 1 == e || !(p + 1)->isLowSurrogate())
            return false;
        ++p;
    }
    return true;
}
