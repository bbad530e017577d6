/*
 * Lets commands through while fewer than m_perSecond have left in the last 1000 ms, and queues the
 * rest for a single-shot timer. submit() either sends at once or calls holdBack(); drain() empties
 * the queue as far as mayLeave() allows and sets the timer again for what remains.
 */
#include "automation/CommandThrottle.h"

#include <utility>

CommandThrottle::CommandThrottle(Sink send, Sink notify, QObject *parent)
    : QObject(parent), m_send(std::move(send)), m_notify(std::move(notify))
{
    m_clock.start();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CommandThrottle::drain);
}

void CommandThrottle::setRate(int perSecond, int queueLimit)
{
    // With a rate of 0 nothing could ever leave the queue.
    m_perSecond = qMax(1, perSecond);
    m_queueLimit = qMax(0, queueLimit);
}

bool CommandThrottle::mayLeave()
{
    const qint64 now = m_clock.elapsed();
    while (!m_sent.empty() && now - m_sent.front() >= 1000)
        m_sent.pop_front();
    return int(m_sent.size()) < m_perSecond;
}

void CommandThrottle::submit(const QString &cmd)
{
    // Waiting commands go first, or a new one would overtake them.
    if (m_queue.empty() && mayLeave()) {
        // Counted before sending, since m_send may lead back into submit().
        m_sent.push_back(m_clock.elapsed());
        m_send(cmd);
        return;
    }
    holdBack(cmd);
}

void CommandThrottle::holdBack(const QString &cmd)
{
    const qint64 now = m_clock.elapsed();
    if (m_lastHeld >= 0 && now - m_lastHeld >= QuietMs)
        m_toldWaiting = m_toldDropped = false;
    m_lastHeld = now;
    if (int(m_queue.size()) >= m_queueLimit) {
        if (!m_toldDropped) {
            m_toldDropped = true;
            m_notify(
                tr("Automatik: mehr als %1 Befehle warten, weitere werden verworfen.").arg(m_queueLimit));
        }
        return;
    }
    m_queue.push_back(cmd);
    if (!m_toldWaiting) {
        m_toldWaiting = true;
        m_notify(tr("Automatik: mehr als %1 Befehle pro Sekunde, die übrigen warten.").arg(m_perSecond));
    }
    // Waits until the oldest counted command is a second old: if it left 300 ms ago, the timer
    // runs 700 ms.
    if (!m_timer.isActive())
        m_timer.start(int(qMax<qint64>(1, m_sent.empty() ? 1 : 1000 - (now - m_sent.front()))));
}

void CommandThrottle::drain()
{
    // A command sent from here may submit another (a script answering it): that one waits
    // behind the queue, because the queue is not empty while it is worked through.
    while (!m_queue.empty() && mayLeave()) {
        // Moved out first, so that a clear() called during m_send cannot destroy it.
        const QString cmd = std::move(m_queue.front());
        m_queue.pop_front();
        m_sent.push_back(m_clock.elapsed());
        m_send(cmd);
    }
    if (!m_queue.empty() && !m_timer.isActive()) {
        const qint64 now = m_clock.elapsed();
        m_timer.start(int(qMax<qint64>(1, m_sent.empty() ? 1 : 1000 - (now - m_sent.front()))));
    }
}

void CommandThrottle::clear()
{
    // m_sent stays, so the rate also holds right after a clear.
    m_queue.clear();
    m_timer.stop();
}
