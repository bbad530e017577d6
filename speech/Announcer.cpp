/*
 * Feeds cleaned lines into the speech queue and emits what it hands back, with one single-shot
 * timer as the only driver. Whatever can move the due time (a new line, an interruption, another
 * clock, a finished poll) ends in reschedule(), or the timer would fire at an outdated moment or
 * not at all.
 */
#include "speech/Announcer.h"

#include "speech/SpeechText.h"

#include <algorithm>
#include <climits>

Announcer::Announcer(QObject *parent) : QObject(parent)
{
    clock.start();
    now = [this] { return clock.elapsed(); };
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &Announcer::poll);
    queue.setSkipObserver([this](const QString &line) { emit lineSkipped(line); });
}

QString Announcer::skippedText(qint64 lines)
{
    return SpeechText::skipped(lines);
}

QString Announcer::speakable(const QString &line)
{
    return SpeechText::speakable(line, INT_MAX);
}

int Announcer::maxLineChars() const
{
    // At 20 characters per second this gives 160; the cap is compared as a double, so a huge rate
    // never reaches the int conversion.
    const double chars = charsPerSecond() * MaxLineSeconds;
    return chars >= MaxLineChars ? MaxLineChars : std::max(int(MinLineChars), int(chars));
}

void Announcer::setEnabled(bool on)
{
    enabled = on;
    if (!on)
        stop();
}

void Announcer::setClock(std::function<qint64()> clockMs)
{
    now = std::move(clockMs);
    reschedule();
}

void Announcer::addLine(const QString &line)
{
    addLineAs(line, SpeechKind::Normal);
}

void Announcer::addLineAs(const QString &line, SpeechKind kind)
{
    if (!enabled || kind == SpeechKind::Never)
        return;
    const QString plain = SpeechText::speakable(line, maxLineChars());
    if (SpeechText::isBlank(plain))
        return;
    queue.add(plain, kind, now());
    reschedule();
}

void Announcer::speechInterrupted()
{
    queue.interrupted(now());
    reschedule();
}

void Announcer::stop()
{
    queue.clear();
    timer.stop();
}

void Announcer::poll()
{
    // Empty when the timer fired before anything was due; reschedule() below then simply arms it
    // again.
    const SpeechQueue::Utterance u = queue.take(now());
    if (!u.text.isEmpty()) {
        if (u.cutShort)
            emit cutShort();
        emit announce(u.text);
    }
    reschedule();
}

void Announcer::reschedule()
{
    const qint64 due = queue.dueAt();
    if (due < 0) {
        timer.stop();
        return;
    }
    // An overdue time becomes 0, so the announcement comes from the event loop, not from inside
    // the caller.
    timer.start(int(std::clamp<qint64>(due - now(), 0, INT_MAX)));
}
