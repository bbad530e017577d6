#pragma once

#include "speech/SpeechKind.h"
#include "speech/SpeechQueue.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// Turns received lines into announcements that follow the game.
//
// Each line is cleaned for a voice (escape codes and control characters left out) and cut to
// what a listener can take: at most maxLineChars() characters, about MaxLineSeconds of speech,
// ending in "… (Zeile gekürzt)". Blank lines are left out. Lines arriving close together
// (within GroupIntervalMs) are announced together, one line per line of the announcement.
//
// The announcer estimates how long speech takes (the characters announced, at
// charsPerSecond()) and hands out only what can be said soon; what cannot keep up gives way
// to newer text and is counted, and the next announcement says so ("… 1.200 Zeilen
// übersprungen"). The rules are SpeechQueue's. A line may come with a SpeechKind: an alert
// goes before everything else that waits, "vorlesen" (Always) is never given up, "nicht
// vorlesen" (Never) is never spoken.
//
// A screen reader stops speaking at every key press; speechInterrupted() says so, and what
// waits is announced at once. stop() drops what waits.
class Announcer : public QObject
{
    Q_OBJECT

public:
    static constexpr int GroupIntervalMs = int(SpeechQueue::GroupMs);
    static constexpr int MaxLineSeconds = 8;
    static constexpr int MaxLineChars = 1000;
    static constexpr int MinLineChars = 40;

    explicit Announcer(QObject *parent = nullptr);

    // The speed the estimate assumes, in characters per second (20 unless set).
    void setCharsPerSecond(double rate) { queue.setCharsPerSecond(rate); }
    double charsPerSecond() const { return queue.charsPerSecond(); }
    // How much of one line is announced, "… (Zeile gekürzt)" included: MaxLineSeconds at the
    // assumed speed, at most MaxLineChars, at least MinLineChars.
    int maxLineChars() const;

    // Whether whoever speaks the announcements can stop what it is saying when asked to by
    // cutShort(); then an alert cuts ordinary text short instead of waiting for its end. Off
    // unless set.
    void setCanCutShort(bool on) { queue.setCanCutShort(on); }

    // Off: lines are ignored and nothing that waits is announced.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }

    // For tests and benchmarks: the clock, in milliseconds, the announcer runs on. With a
    // clock of one's own, call poll() at dueAt() (the announcer's own timer runs on real time).
    void setClock(std::function<qint64()> clock);
    // When the next announcement is due, on that clock; -1 while nothing waits.
    qint64 dueAt() const { return queue.dueAt(); }

    // The text "… N Zeilen übersprungen" for N skipped lines (German digit grouping).
    static QString skippedText(qint64 lines);

    // A received line as a voice should say it, whole: escape sequences the console shows as
    // text and control characters left out, blanks run together.
    static QString speakable(const QString &line);

public slots:
    // One received line, without colour codes or line feed (what the session gives), to be
    // spoken as SpeechKind::Normal.
    void addLine(const QString &line);
    void addLineAs(const QString &line, SpeechKind kind);
    void speechInterrupted();
    void stop();
    // Announces what is due now; the announcer's timer calls it.
    void poll();

signals:
    void announce(const QString &text);
    // Stop what is being said now: an alert follows at once. Only with setCanCutShort(true).
    void cutShort();
    // A line given up for newer text (it is counted in the next "… übersprungen").
    void lineSkipped(const QString &line);

private:
    void reschedule();

    bool enabled = true;
    SpeechQueue queue;
    QTimer timer;
    QElapsedTimer clock;
    std::function<qint64()> now;
};
