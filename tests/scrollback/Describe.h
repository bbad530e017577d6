#pragma once

// Styled lines written readably, so that a failing comparison shows what went wrong: every
// run as its text followed by its rendition in braces - fg and bg with the table index
// ("fg9" is bright red) or the colour ("fg#123456"), "u" for underline, "w" for a weight set
// to normal, "h" for a highlight - and lines ended by "\n". Escape characters show as "ESC".

#include "scrollback/StyledLine.h"

#include <QStringList>

namespace Describe
{

inline QString colour(const char *side, quint32 value)
{
    const int index = Rendition::tableIndex(value);
    if (index >= 0)
        return QLatin1String(side) + QString::number(index);
    return QLatin1String(side) + QLatin1Char('#') + QString::number(value & 0xffffff, 16);
}

inline QString rendition(const Rendition &r)
{
    QStringList parts;
    if (r.foreground)
        parts << colour("fg", r.foreground);
    if (r.background)
        parts << colour("bg", r.background);
    if (r.underline())
        parts << QStringLiteral("u");
    if (r.flags & Rendition::NormalWeight)
        parts << QStringLiteral("w");
    if (r.isHighlight())
        parts << QStringLiteral("h");
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

inline QString line(const StyledLine &l)
{
    QString out;
    for (int i = 0; i < l.runs.size(); ++i)
        out += l.text.mid(l.runs[i].start, l.runEnd(i) - l.runs[i].start) + rendition(l.runs[i].rendition);
    out.replace(QChar(0x1b), QLatin1String("ESC"));
    return out;
}

// Test data writes the escape character as "ESC" and the bell as "BEL".
inline QString esc(const QString &s)
{
    QString out = s;
    out.replace(QLatin1String("ESC"), QString(QChar(0x1b)));
    out.replace(QLatin1String("BEL"), QString(QChar(0x07)));
    return out;
}

} // namespace Describe
