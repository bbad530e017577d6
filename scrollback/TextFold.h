#pragma once

// Case folding for searches: one UTF-16 unit at a time, so folded text keeps its length and
// a match's position in the folded text is its position in the original.

#include <QChar>
#include <QString>
#include <QStringView>

namespace TextFold
{

inline QChar fold(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return QChar(u >= 'A' && u <= 'Z' ? ushort(u + 32) : u);
    if (c.isSurrogate())
        return c;
    return QChar(QChar::toCaseFolded(u));
}

// Folds `text` into `out` (resized to the same length).
inline void fold(QStringView text, QString &out)
{
    out.resize(int(text.size()));
    QChar *d = out.data();
    for (const QChar c : text)
        *d++ = fold(c);
}

inline QString folded(QStringView text)
{
    QString out;
    fold(text, out);
    return out;
}

} // namespace TextFold
