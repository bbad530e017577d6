/*
 * Speech is worked out as a list of time slots, without waiting for real time. Handing over text
 * books a slot behind those already booked, and a stop shortens the slots that reach past that
 * moment. What was heard, and for how long, is then read off the slots.
 */
#include "tests/speech/FakeVoice.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

FakeVoice::FakeVoice(double charsPerSecond, bool obeysCutShort) : cps(charsPerSecond), obeys(obeysCutShort) {}

qint64 FakeVoice::msFor(int chars) const
{
    return qint64(std::ceil(double(chars) * 1000.0 / cps));
}

void FakeVoice::say(const QString &text, qint64 now)
{
    const qint64 start = std::max(now, freeAt());
    said.append({text, now, start, start + msFor(text.size())});
}

void FakeVoice::cutShort(qint64 now)
{
    if (obeys)
        stop(now);
}

void FakeVoice::keyPress(qint64 now)
{
    stop(now);
}

void FakeVoice::stop(qint64 now)
{
    for (Utterance &u : said) {
        if (u.end <= now)
            continue;
        // Start and end both become now, so the slot takes no time and none of its lines count as
        // heard.
        if (u.start >= now)
            u.start = now; // never begun
        u.end = now;
    }
}

QVector<FakeVoice::Line> FakeVoice::lines() const
{
    QVector<Line> out;
    for (const Utterance &u : said) {
        int offset = 0;
        for (const QString &text : u.text.split(QLatin1Char('\n'))) {
            Line line;
            line.text = text;
            line.handed = u.handed;
            // The offset includes the line feeds: at 20 characters a second the second line of
            // "ab\ncd" starts at offset 3, 150 ms in, and is unheard if the voice stops at 100 ms.
            line.start = u.start + msFor(offset);
            line.heard = line.start < u.end;
            out.append(line);
            offset += text.size() + 1;
        }
    }
    return out;
}

qint64 FakeVoice::speakingMs() const
{
    qint64 total = 0;
    for (const Utterance &u : said)
        total += u.end - u.start;
    return total;
}
