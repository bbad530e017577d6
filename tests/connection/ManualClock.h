#pragma once

// A reconnect clock that moves only when the test moves it: advance() passes time and fires a
// wait that falls due on the way.

#include "connection/ReconnectClock.h"

class ManualClock final : public ReconnectClock
{
public:
    explicit ManualClock(QTime start = QTime(21, 0, 0)) : m_start(start) {}

    qint64 elapsedMs() const override { return m_now; }
    QTime timeOfDay() const override { return m_start.addMSecs(int(m_now)); }
    void startWait(int ms) override
    {
        m_due = m_now + ms;
        m_waiting = true;
        m_lastWait = ms;
    }
    void stopWait() override { m_waiting = false; }
    bool isWaiting() const override { return m_waiting; }

    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        if (m_waiting && m_due <= target) {
            m_now = m_due;
            m_waiting = false;
            emit timeout();
        }
        m_now = std::max(m_now, target);
    }
    int lastWait() const { return m_lastWait; }

private:
    QTime m_start;
    qint64 m_now = 0;
    qint64 m_due = 0;
    bool m_waiting = false;
    int m_lastWait = -1;
};
