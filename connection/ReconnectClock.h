#pragma once

// The time the reconnect policy lives by: how long a connection lasted, the time of day the
// player is told, and the one wait before the next attempt.

#include <QObject>
#include <QTime>

// The program uses the system's clock (SystemReconnectClock); a test hands in one that it
// moves on by hand.
class ReconnectClock : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ReconnectClock() override = default;

    // Milliseconds on a clock that never goes back (only differences mean anything).
    virtual qint64 elapsedMs() const = 0;
    // The wall-clock time, for telling the player when the next attempt comes.
    virtual QTime timeOfDay() const = 0;

    // Starts the one wait, replacing a running one; timeout() follows once, after `ms`.
    virtual void startWait(int ms) = 0;
    virtual void stopWait() = 0;
    virtual bool isWaiting() const = 0;

signals:
    void timeout();
};
