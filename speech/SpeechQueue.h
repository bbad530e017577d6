#pragma once

#include "speech/SpeechKind.h"

#include <QString>

#include <deque>
#include <functional>

// What waits to be spoken, and when the next utterance goes to the voice: the announcer's
// rules without a clock or a timer (every call is told the time, in milliseconds).
//
// The voice is a queue we cannot take text back from (a screen reader speaks what it was
// given, in order), so the queue hands it little at a time: one utterance when the voice is
// free, of at most MaxUtteranceMs of speech (but always one whole line, with the count of
// skipped lines before it), and keeps the rest here, where it can still give way to newer
// text. How long the voice takes is estimated from the characters handed and the speed.
//
// Bounds, in speaking time:
// - a burst (lines arriving within BurstMs of the first of them: a room, the first moment of
//   a flood) is read in order, but all that is still to be said (what the voice has, the
//   waiting alerts and text, the count of skipped lines) stays within MaxAheadMs: the oldest
//   waiting Normal line gives way first;
// - newer text does not wait behind older text for long: when the newest line would start
//   more than MaxLateMs after it arrived, Normal lines of earlier bursts give way, oldest
//   first;
// - Alert lines go before all other waiting text; if the voice can be cut short (the caller
//   says so) and is saying Normal text with more than AlertSlackMs to go, it is cut for the
//   alert. Alert and Always lines are never given up for newer text; only more than
//   MaxProtectedMs of either, waiting, drops the oldest of them.
// Lines given up are counted, and the count is said in the next utterance, before its lines
// ("… 12 Zeilen übersprungen", then the line), or after them where that makes neither the
// lines nor the count as late; it never waits for an utterance after that.
class SpeechQueue
{
public:
    static constexpr qint64 GroupMs = 150;
    static constexpr qint64 BurstMs = 150;
    static constexpr qint64 MaxLateMs = 2500;
    static constexpr qint64 MaxAheadMs = 9000;
    static constexpr qint64 MaxUtteranceMs = 2500;
    static constexpr qint64 AlertSlackMs = 300;
    static constexpr qint64 MaxProtectedMs = 60000;

    struct Utterance {
        QString text;          // empty: nothing to say now
        bool cutShort = false; // stop what the voice is saying before this text
    };

    void setCharsPerSecond(double rate);
    double charsPerSecond() const { return cps; }
    void setCanCutShort(bool on) { canCut = on; }
    // Called with each line given up, as it is given up.
    void setSkipObserver(std::function<void(const QString &)> observer) { onSkip = std::move(observer); }

    // A line as the voice should say it (speakable, not blank), arrived at now.
    void add(const QString &text, SpeechKind kind, qint64 now);
    // When the next utterance is due (it may be in the past: at once); -1 while nothing waits.
    qint64 dueAt() const;
    // The utterance due at now, and the voice counted busy with it.
    Utterance take(qint64 now);
    // The voice stopped speaking (a key): it is free now.
    void interrupted(qint64 now);
    void clear();

private:
    struct Entry {
        QString text;
        SpeechKind kind;
        qint64 arrived;
        quint64 burst;
        int chars() const { return text.size() + 1; } // with the line feed that joins it
    };

    qint64 speechMs(qint64 chars) const;
    int noticeChars() const;
    qint64 waitingMs(qint64 now) const;
    void trim(qint64 now);
    // Gives up the oldest waiting Normal line but the newest line, and none of burst keepBurst
    // (bursts are counted from 1, so 0 keeps none); false when there is none to give up.
    bool dropOldestNormal(quint64 keepBurst);
    void dropOldestProtected(std::deque<Entry> &from, qint64 &chars, SpeechKind kind);
    void skip(const Entry &entry);
    // "… N Zeilen übersprungen" for the lines given up since the last count (empty for none);
    // they are counted as told.
    QString takeNotice();
    Utterance utteranceOfLines(qint64 now, const QString &notice);
    void busyWith(const QString &text, qint64 now, bool cuttable);

    double cps = 20.0;
    bool canCut = false;
    std::function<void(const QString &)> onSkip;

    std::deque<Entry> waiting; // Normal and Always, in order of arrival
    std::deque<Entry> alerts;
    qint64 waitingChars = 0;
    qint64 alwaysChars = 0;
    qint64 alertChars = 0;
    qint64 skippedCount = 0;
    qint64 oldestSkipped = 0; // when the first of the lines counted arrived

    qint64 groupStart = 0; // the first arrival since nothing waited
    qint64 burstStart = 0;
    quint64 burst = 0; // the number of the newest burst; none before the first arrival

    qint64 busyUntil = 0;  // when the voice is estimated to finish what it was given
    bool cuttable = false; // what it is saying may be cut short for an alert
};
