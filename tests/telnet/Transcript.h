#pragma once

// Readable byte transcripts for the telnet tests: "%FF%FD%18" is IAC DO 24, every other
// character stands for itself ("%%" is a percent sign). Results are printed the same way,
// so a failing comparison shows the bytes.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace transcript
{

inline QByteArray decode(const char *text)
{
    QByteArray out;
    for (const char *p = text; *p; ++p) {
        if (*p == '%' && p[1] == '%') {
            out.append('%');
            ++p;
        } else if (*p == '%' && p[1] && p[2]) {
            out.append(char(QByteArray(p + 1, 2).toInt(nullptr, 16)));
            p += 2;
        } else {
            out.append(*p);
        }
    }
    return out;
}

inline QString encode(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u == '%')
            out += QStringLiteral("%%");
        else if (u >= 0x20 && u < 0x7f)
            out += QChar(u);
        else
            out += QStringLiteral("%%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

} // namespace transcript
