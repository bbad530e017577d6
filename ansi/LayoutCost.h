#pragma once

// What a character costs the text layout, counted in Latin letters. Characters from U+0300
// on (combining marks, joiners, scripts that are shaped in clusters, symbols from fallback
// fonts, replacement characters of broken text) cost the shaper several times a Latin
// letter; the line separator, which only ends a line, costs one. Qt Core only: the console
// bounds its paragraphs by it and the game session its gathered display text.

#include <QChar>
#include <QStringView>

namespace LayoutCost
{

constexpr int Complex = 4;

inline int of(ushort u)
{
    return u < 0x300 || u == QChar::LineSeparator ? 1 : Complex;
}

inline int of(QStringView text)
{
    int cost = 0;
    for (const QChar c : text)
        cost += of(c.unicode());
    return cost;
}

} // namespace LayoutCost
