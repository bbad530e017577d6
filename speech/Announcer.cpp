#include "speech/Announcer.h"

#include <QLocale>

#include <algorithm>

namespace
{

// Nothing a voice would say: empty, or only blanks and control characters.
bool isBlank(const QString &line)
{
    for (const QChar c : line) {
        if (!c.isSpace() && c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            return false;
    }
    return true;
}

} // namespace

Announcer::Announcer(QObject *parent) : QObject(parent)
{
    clock.start();
    now = [this] { return clock.elapsed(); };
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &Announcer::flush);
}

QString Announcer::skippedText(qint64 lines)
{
    const QString count = QLocale(QLocale::German, QLocale::Germany).toString(lines);
    return lines == 1 ? QStringLiteral("… 1 Zeile übersprungen")
                      : QStringLiteral("… %1 Zeilen übersprungen").arg(count);
}

void Announcer::setEnabled(bool on)
{
    enabled = on;
    if (!on)
        stop();
}

QString Announcer::speakable(const QString &line)
{
    QString out;
    out.reserve(line.size());
    bool inEscape = false;
    for (const QChar c : line) {
        const ushort u = c.unicode();
        if (inEscape) {
            // ESC [ parameters intermediates final, or ESC and one character.
            if (u >= 0x40 && u <= 0x7e && u != '[')
                inEscape = false;
            continue;
        }
        if (u == 0x1b)
            inEscape = true;
        else if (u == '\t')
            out += QLatin1Char(' ');
        else if (!(u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))) // bell, carriage return and the like
            out += c;
    }
    return out;
}

void Announcer::addLine(const QString &line)
{
    if (!enabled)
        return;
    const QString plain = speakable(line);
    if (isBlank(plain))
        return;
    held.append(plain);
    if (held.size() > MaxHeldLines) {
        held.removeFirst();
        ++skipped;
    }
    if (!timer.isActive())
        timer.start(GroupIntervalMs);
}

void Announcer::speechInterrupted()
{
    spokenUntilMs = 0;
}

void Announcer::stop()
{
    timer.stop();
    held.clear();
    skipped = 0;
    spokenUntilMs = 0;
}

double Announcer::backlogSeconds() const
{
    return std::max<qint64>(0, spokenUntilMs - now()) / 1000.0;
}

void Announcer::flush()
{
    if (held.isEmpty())
        return;
    const double backlog = backlogSeconds();
    if (backlog > maxBacklog) {
        // Try again once enough of the queued speech should have been spoken.
        timer.start(std::max(GroupIntervalMs, int((backlog - maxBacklog) * 1000)));
        return;
    }
    QString text;
    if (skipped > 0)
        text = skippedText(skipped) + QLatin1Char('\n');
    text += held.join(QLatin1Char('\n'));
    held.clear();
    skipped = 0;

    const qint64 start = std::max(spokenUntilMs, now());
    spokenUntilMs = start + qint64(text.size() * 1000.0 / charsPerSecond);
    emit announce(text);
}
