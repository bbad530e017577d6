#include "speech/SpeechText.h"

#include <QLocale>

#include <algorithm>

namespace
{

bool isControl(ushort u)
{
    // Bell, carriage return, delete, the C1 controls and the like.
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0);
}

} // namespace

QString SpeechText::cutMark()
{
    return QStringLiteral(" … (Zeile gekürzt)");
}

QString SpeechText::skipped(qint64 lines)
{
    if (lines == 1)
        return QStringLiteral("… 1 Zeile übersprungen");
    return QStringLiteral("… %1 Zeilen übersprungen")
        .arg(QLocale(QLocale::German, QLocale::Germany).toString(lines));
}

int SpeechText::skippedLength(qint64 lines)
{
    int digits = 1;
    for (qint64 n = lines; n >= 10; n /= 10)
        ++digits;
    const int grouped = digits + (digits - 1) / 3;
    // "… " and " Zeile übersprungen" or " Zeilen übersprungen"
    return 2 + grouped + (lines == 1 ? 19 : 20);
}

QString SpeechText::speakable(const QString &line, int maxChars)
{
    QString out;
    out.reserve(int(std::min<qint64>(line.size(), qint64(maxChars) + 1)));
    bool inEscape = false;
    bool blank = false; // a blank is due before the next character kept
    bool cut = false;
    for (const QChar c : line) {
        const ushort u = c.unicode();
        if (inEscape) {
            // ESC [ parameters intermediates final, or ESC and one character.
            if (u >= 0x40 && u <= 0x7e && u != '[')
                inEscape = false;
            continue;
        }
        if (u == 0x1b) {
            inEscape = true;
        } else if (u == '\t') {
            blank = !out.isEmpty();
        } else if (isControl(u)) {
            continue;
        } else if (c.isSpace()) {
            blank = !out.isEmpty();
        } else {
            if (out.size() + (blank ? 2 : 1) > maxChars) {
                cut = true;
                break;
            }
            if (blank)
                out += QLatin1Char(' ');
            blank = false;
            out += c;
        }
    }
    if (!cut)
        return out;
    const QString mark = cutMark();
    out.truncate(std::max(0, maxChars - mark.size()));
    if (!out.isEmpty() && QChar(out.back()).isHighSurrogate())
        out.chop(1);
    // After a whole word where one ends in the last quarter; a word longer than that is cut.
    const int space = out.lastIndexOf(QLatin1Char(' '));
    if (space >= out.size() - out.size() / 4)
        out.truncate(space);
    return (out + mark).left(maxChars);
}

bool SpeechText::isBlank(const QString &text)
{
    for (const QChar c : text) {
        if (!c.isSpace() && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            return false;
    }
    return true;
}
