/*
 * Implements the reconnect clock with Qt's timers, measuring elapsed time from construction.
 */
#pragma once

#include "connection/ReconnectClock.h"

#include <QElapsedTimer>
#include <QTimer>

// The system's monotonic clock, its time of day and a single-shot timer.
class SystemReconnectClock final : public ReconnectClock
{
    Q_OBJECT

public:
    explicit SystemReconnectClock(QObject *parent = nullptr);

    qint64 elapsedMs() const override { return m_elapsed.elapsed(); }
    QTime timeOfDay() const override { return QTime::currentTime(); }
    // Starting a QTimer that already runs stops and restarts it, so a second wait replaces the
    // first.
    void startWait(int ms) override { m_timer.start(ms); }
    void stopWait() override { m_timer.stop(); }
    bool isWaiting() const override { return m_timer.isActive(); }

private:
    QElapsedTimer m_elapsed;
    QTimer m_timer;
};
