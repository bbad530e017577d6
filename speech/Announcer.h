#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// Turns received lines into announcements that speech can keep up with.
//
// Lines that arrive close together are grouped into one announcement (one every
// GroupIntervalMs at most), in order, one line per line of the announcement; blank lines are
// left out. The announcer keeps an estimate of how much speech is still queued (the
// characters announced, spoken at charsPerSecond) and holds new text back while more than
// maxBacklogSeconds wait. What is held back is bounded: only the newest MaxHeldLines lines
// are kept, and the next announcement begins with how many were skipped
// ("… 1.200 Zeilen übersprungen"), so during a flood the player hears the newest text
// instead of text from minutes ago.
//
// A screen reader stops speaking at every key press; speechInterrupted() says so, and the
// estimate starts from zero. stop() also drops what is held back.
class Announcer : public QObject
{
    Q_OBJECT

public:
    static constexpr int GroupIntervalMs = 150;
    static constexpr int MaxHeldLines = 40;

    explicit Announcer(QObject *parent = nullptr);

    // The speed the estimate assumes, and how much queued speech is allowed before text is
    // held back.
    void setCharsPerSecond(double rate) { charsPerSecond = rate; }
    void setMaxBacklogSeconds(double seconds) { maxBacklog = seconds; }

    // Off: lines are ignored and nothing held back is announced.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }

    // For tests: the clock in milliseconds the estimate runs on.
    void setClock(std::function<qint64()> clock) { now = std::move(clock); }

    // The text "… N Zeilen übersprungen" for N skipped lines (German digit grouping).
    static QString skippedText(qint64 lines);

    // A received line as a voice should say it: escape sequences the console shows as text
    // and control characters left out, a tab as a blank.
    static QString speakable(const QString &line);

public slots:
    // One received line, without colour codes or line feed (what the session gives).
    void addLine(const QString &line);
    void speechInterrupted();
    void stop();

signals:
    void announce(const QString &text);

private:
    void flush();
    double backlogSeconds() const;

    bool enabled = true;
    double charsPerSecond = 20.0;
    double maxBacklog = 20.0;
    QStringList held;
    qint64 skipped = 0;
    qint64 spokenUntilMs = 0;
    QTimer timer;
    QElapsedTimer clock;
    std::function<qint64()> now;
};
