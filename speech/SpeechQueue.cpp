/*
 * Decides what is spoken next and what is given up, working only from an estimate of how long
 * speech takes. add() files a line under alerts or waiting and trims the backlog; dueAt() tells
 * when take() will hand something out, and take() then moves busyUntil to the estimated end of
 * that text. The character totals must change with every entry added or removed, since all time
 * limits are computed from them. Times are milliseconds on the caller's clock.
 */
#include "speech/SpeechQueue.h"

#include "speech/SpeechText.h"

#include <algorithm>
#include <cmath>

void SpeechQueue::setCharsPerSecond(double rate)
{
    // The rate is a divisor in speechMs(), so zero or a negative value leaves the old one in
    // force.
    if (rate > 0)
        cps = rate;
}

qint64 SpeechQueue::speechMs(qint64 chars) const
{
    // Rounded up: 30 characters at 20 per second take 1500 ms, one character at 3 per second takes
    // 334.
    return qint64(std::ceil(double(chars) * 1000.0 / cps));
}

int SpeechQueue::noticeChars() const
{
    // One more than the notice itself, for the line feed that joins it to other text.
    return skippedCount > 0 ? SpeechText::skippedLength(skippedCount) + 1 : 0;
}

qint64 SpeechQueue::waitingMs(qint64 now) const
{
    return std::max<qint64>(0, busyUntil - now) + speechMs(alertChars + noticeChars() + waitingChars);
}

void SpeechQueue::add(const QString &text, SpeechKind kind, qint64 now)
{
    if (kind == SpeechKind::Never || text.isEmpty())
        return;
    // Measured from the burst's first line, not its latest, so a steady stream is split into
    // successive bursts. Numbers start at 1, which leaves 0 free to mean "no burst" in trim().
    if (burst == 0 || now - burstStart > BurstMs) {
        ++burst;
        burstStart = now;
    }
    // Set only when nothing waits, so later lines join the group without pushing its announcement
    // back.
    if (waiting.empty() && alerts.empty() && skippedCount == 0)
        groupStart = now;

    Entry entry{text, kind, now, burst};
    if (kind == SpeechKind::Alert) {
        alerts.push_back(entry);
        alertChars += entry.chars();
        // Even protected text has a limit, but the alert just added stays, however long it is.
        while (speechMs(alertChars) > MaxProtectedMs && alerts.size() > 1)
            dropOldestProtected(alerts, alertChars, SpeechKind::Alert);
    } else {
        waiting.push_back(entry);
        waitingChars += entry.chars();
        if (kind == SpeechKind::Always) {
            alwaysChars += entry.chars();
            // Always text counts in both waitingChars and alwaysChars; the loop ends at the latest
            // when only the new line's share is left.
            while (speechMs(alwaysChars) > MaxProtectedMs && alwaysChars > entry.chars())
                dropOldestProtected(waiting, alwaysChars, SpeechKind::Always);
        }
    }
    trim(now);
}

void SpeechQueue::trim(qint64 now)
{
    // All that is still to be said stays within reach; a burst keeps its newest lines.
    while (!waiting.empty() && waitingMs(now) > MaxAheadMs) {
        if (!dropOldestNormal(0))
            break;
    }
    // The newest text is not kept waiting behind older text for long: earlier bursts give way.
    while (!waiting.empty()) {
        const Entry &newest = waiting.back();
        const qint64 before = alertChars + noticeChars() + waitingChars - newest.chars();
        // When the newest line would begin. With speech busy until 3000, now at 1000 and 40
        // characters ahead of it at 20 per second, that is 5000; a line that arrived at 1000 would
        // be 4000 ms late.
        const qint64 start = std::max(now, busyUntil) + speechMs(before);
        if (start - newest.arrived <= MaxLateMs)
            break;
        if (!dropOldestNormal(newest.burst))
            break;
    }
}

bool SpeechQueue::dropOldestNormal(quint64 keepBurst)
{
    // The last entry is never a candidate, whatever its kind. The caller must make sure waiting is
    // not empty, as there is no entry before end() otherwise.
    const auto newest = std::prev(waiting.end());
    for (auto it = waiting.begin(); it != newest; ++it) {
        if (it->kind != SpeechKind::Normal || it->burst == keepBurst)
            continue;
        // Copied because erase() destroys the entry while skip() still needs its text and arrival
        // time.
        const Entry entry = *it;
        waitingChars -= entry.chars();
        waiting.erase(it);
        skip(entry);
        return true;
    }
    return false;
}

void SpeechQueue::dropOldestProtected(std::deque<Entry> &from, qint64 &chars, SpeechKind kind)
{
    for (auto it = from.begin(); it != from.end(); ++it) {
        if (it->kind != kind)
            continue;
        const Entry entry = *it;
        chars -= entry.chars();
        // `chars` is the total for the protected kind alone; entries in waiting are also part of
        // waitingChars.
        if (&from == &waiting)
            waitingChars -= entry.chars();
        from.erase(it);
        skip(entry);
        return;
    }
}

void SpeechQueue::skip(const Entry &entry)
{
    // Keeps the arrival time of the first line given up since the last notice; utteranceOfLines()
    // weighs the notice's delay by it.
    if (skippedCount++ == 0)
        oldestSkipped = entry.arrived;
    if (onSkip)
        onSkip(entry.text);
}

qint64 SpeechQueue::dueAt() const
{
    if (!alerts.empty()) {
        const qint64 arrived = alerts.front().arrived;
        if (busyUntil <= arrived)
            return arrived;
        // An alert breaks in only on cuttable speech with more than AlertSlackMs left when it
        // arrived; a shorter rest is allowed to finish.
        if (canCut && cuttable && busyUntil - arrived > AlertSlackMs)
            return arrived;
        return busyUntil;
    }
    if (!waiting.empty() || skippedCount > 0)
        return std::max(busyUntil, groupStart + GroupMs);
    return -1;
}

SpeechQueue::Utterance SpeechQueue::take(qint64 now)
{
    const qint64 due = dueAt();
    if (due < 0 || due > now)
        return {};

    if (!alerts.empty()) {
        Utterance u;
        // Speech can still be running here only if dueAt() let the alert break in.
        u.cutShort = busyUntil > now;
        for (const Entry &alert : alerts) {
            if (!u.text.isEmpty())
                u.text += QLatin1Char('\n');
            u.text += alert.text;
        }
        alerts.clear();
        alertChars = 0;
        // The count of lines given up meanwhile follows at once, rather than after the next line.
        const QString notice = takeNotice();
        if (!notice.isEmpty())
            u.text += QLatin1Char('\n') + notice;
        // Not cuttable, so an alert that comes later waits for this one to end.
        busyWith(u.text, now, false);
        return u;
    }

    if (waiting.empty()) {
        // Only the count is left: every line it counts was given up.
        Utterance u{takeNotice(), false};
        busyWith(u.text, now, true);
        return u;
    }
    return utteranceOfLines(now, takeNotice());
}

QString SpeechQueue::takeNotice()
{
    if (skippedCount == 0)
        return QString();
    const QString notice = SpeechText::skipped(skippedCount);
    skippedCount = 0;
    return notice;
}

SpeechQueue::Utterance SpeechQueue::utteranceOfLines(qint64 now, const QString &notice)
{
    // The count goes before the lines, since the lines it counts came before them; but if
    // that makes the first line later than the count would be after the lines, it follows
    // them in the same utterance.
    const qint64 firstArrived = waiting.front().arrived;
    Utterance u;
    bool normalOnly = true;
    // The first line is taken whatever its length, or one longer than MaxUtteranceMs would block
    // the queue for good.
    do {
        const Entry &entry = waiting.front();
        if (!u.text.isEmpty())
            u.text += QLatin1Char('\n');
        u.text += entry.text;
        waitingChars -= entry.chars();
        if (entry.kind == SpeechKind::Always) {
            alwaysChars -= entry.chars();
            normalOnly = false;
        }
        waiting.pop_front();
    } while (!waiting.empty() && speechMs((notice.isEmpty() ? 0 : notice.size() + 1) + u.text.size() +
                                          waiting.front().chars()) <= MaxUtteranceMs);
    if (!notice.isEmpty()) {
        // Each order is rated by its worse delay, and a tie puts the notice first. At 20 per
        // second and now 10000, take a 39-character notice whose first line came at 9000, and 99
        // characters of lines from 2000: notice first gives max(1000, 10000), lines first
        // max(8000, 6000), so the lines lead.
        const qint64 noticeFirst =
            std::max(now - oldestSkipped, now + speechMs(notice.size() + 1) - firstArrived);
        const qint64 linesFirst =
            std::max(now - firstArrived, now + speechMs(u.text.size() + 1) - oldestSkipped);
        u.text = noticeFirst <= linesFirst ? notice + QLatin1Char('\n') + u.text
                                           : u.text + QLatin1Char('\n') + notice;
    }
    busyWith(u.text, now, normalOnly);
    return u;
}

void SpeechQueue::busyWith(const QString &text, qint64 now, bool cuttableText)
{
    busyUntil = now + speechMs(text.size());
    cuttable = cuttableText;
}

void SpeechQueue::interrupted(qint64 now)
{
    // The minimum keeps speech that has already ended from being moved forward to now.
    busyUntil = std::min(busyUntil, now);
    cuttable = false;
}

void SpeechQueue::clear()
{
    // Dropped without skip(), so these lines are neither counted nor reported to the observer.
    waiting.clear();
    alerts.clear();
    waitingChars = alwaysChars = alertChars = 0;
    skippedCount = 0;
    busyUntil = 0;
    cuttable = false;
}
