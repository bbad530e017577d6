#include "rules/CompiledPattern.h"

#include <QRegularExpression>

#include <algorithm>

CompiledPattern::CompiledPattern(const QString &regex, bool caseSensitive)
    : m_code(regex, caseSensitive, RegexCode::Groups::WholeMatch, MatchLimit)
{
}

CompiledPattern::Result CompiledPattern::find(QStringView subject, int from, int *start, int *end) const
{
    const Result r = m_code.match(subject, from);
    if (r != Result::Match)
        return r;
    int s = 0, e = 0;
    if (!m_code.span(0, &s, &e))
        return Result::Failed;
    // \K can put the reported start behind the end; such a match covers nothing.
    *start = s;
    *end = std::max(s, e);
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

QString CompiledPattern::repaired(QStringView subject)
{
    QString text = subject.toString();
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}
