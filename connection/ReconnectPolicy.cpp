/*
 * Runs the reconnect policy as a state machine driven by events: calls from outside and the
 * clock's timeout move m_state, and signals carry the answers out. A drop goes through
 * connectionEnded() to waitForNext(), which starts the clock; onTimeout() then asks for the
 * attempt, whose outcome comes back through connected() or connectionEnded(). The counters
 * m_attempt and m_shortInARow span a whole series and are cleared together in endSeries().
 */
#include "connection/ReconnectPolicy.h"

#include "connection/ReconnectClock.h"

#include <algorithm>

ReconnectPolicy::Timing ReconnectPolicy::Timing::standard()
{
    Timing t;
    t.waitsMs = {5000, 10000, 20000, 40000, 60000};
    t.maxAttempts = 6;
    t.shortConnectionMs = 10000;
    t.maxShortConnections = 2;
    return t;
}

ReconnectPolicy::ReconnectPolicy(ReconnectClock *clock, const Timing &timing, QObject *parent)
    : QObject(parent), m_clock(clock), m_timing(timing)
{
    // With an empty list waitBefore() would have no index to clamp to.
    if (m_timing.waitsMs.isEmpty())
        m_timing.waitsMs = Timing::standard().waitsMs;
    m_timing.maxAttempts = std::max(1, m_timing.maxAttempts);
    m_timing.maxShortConnections = std::max(1, m_timing.maxShortConnections);
    connect(m_clock, &ReconnectClock::timeout, this, &ReconnectPolicy::onTimeout);
}

void ReconnectPolicy::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    if (!on && m_state == State::Waiting)
        cancel();
}

int ReconnectPolicy::waitBefore(int n) const
{
    // Attempt 1 takes index 0; with the five standard waits attempt 6 is clamped to index 4 and
    // waits 60000 ms again.
    const int i = std::clamp(n - 1, 0, int(m_timing.waitsMs.size()) - 1);
    return m_timing.waitsMs.at(i);
}

void ReconnectPolicy::playerConnects()
{
    // Comes before the new state is set, because stopWaiting() tells a running wait by m_state.
    stopWaiting();
    endSeries();
    m_state = State::PlayerAttempt;
}

void ReconnectPolicy::playerDisconnects()
{
    stopWaiting();
    endSeries();
    m_state = State::Idle;
}

bool ReconnectPolicy::cancel()
{
    if (m_state != State::Waiting)
        return false;
    stopWaiting();
    endSeries();
    m_state = State::Idle;
    emit message(tr("Neuer Verbindungsversuch abgebrochen."));
    return true;
}

void ReconnectPolicy::connected()
{
    // The counters are kept here: if attempt 2 succeeds but drops early for the first time, the
    // series goes on with attempt 3 and its 20000 ms.
    stopWaiting();
    m_state = State::Connected;
    m_connectedAt = m_clock->elapsedMs();
}

void ReconnectPolicy::connectionEnded()
{
    switch (m_state) {
    case State::Idle:
    case State::Waiting:
        // Already told (a socket may report its end twice), or nothing to do.
        return;
    case State::PlayerAttempt:
        // The player's own attempt failed: the player sees it and decides.
        endSeries();
        m_state = State::Idle;
        return;
    case State::Reconnecting:
        waitForNext();
        return;
    case State::Connected:
        break;
    }

    if (!m_enabled) {
        endSeries();
        m_state = State::Idle;
        return;
    }
    const qint64 lasted = m_clock->elapsedMs() - m_connectedAt;
    if (lasted < m_timing.shortConnectionMs) {
        // With the standard limit of 2, the first short connection counts 1 and is followed by a
        // wait; the second counts 2 and ends the series.
        if (++m_shortInARow >= m_timing.maxShortConnections) {
            giveUp(tr("Kein neuer Verbindungsversuch: die letzten %1 Verbindungen hielten nur wenige "
                      "Sekunden.")
                       .arg(m_shortInARow));
            return;
        }
    } else {
        // A connection that held: its drop starts a series of its own.
        endSeries();
    }
    waitForNext();
}

void ReconnectPolicy::waitForNext()
{
    // Reached when the policy was switched off during an attempt, since setEnabled() cancels
    // nothing but a wait.
    if (!m_enabled) {
        endSeries();
        m_state = State::Idle;
        return;
    }
    if (m_attempt >= m_timing.maxAttempts) {
        giveUp(tr("Kein neuer Verbindungsversuch: %1 Versuche nacheinander ohne Erfolg.").arg(m_attempt));
        return;
    }
    ++m_attempt;
    const int wait = waitBefore(m_attempt);
    m_state = State::Waiting;
    m_clock->startWait(wait);
    // QTime wraps at midnight: 23:59:55 plus 10 seconds is told as 00:00:05.
    const QString at = m_clock->timeOfDay().addMSecs(wait).toString(QStringLiteral("hh:mm:ss"));
    emit message(tr("Neuer Verbindungsversuch in %1, um %2 (Versuch %3 von %4). „Abbrechen“ beendet "
                    "das Warten.")
                     .arg(duration(wait), at)
                     .arg(m_attempt)
                     .arg(m_timing.maxAttempts));
    emit waitingChanged(true);
}

void ReconnectPolicy::giveUp(const QString &why)
{
    endSeries();
    m_state = State::Idle;
    emit message(why);
}

void ReconnectPolicy::endSeries()
{
    m_attempt = 0;
    m_shortInARow = 0;
}

void ReconnectPolicy::stopWaiting()
{
    // Read before the state changes, so that waitingChanged(false) follows a real wait and no
    // other call.
    const bool was = m_state == State::Waiting;
    m_clock->stopWait();
    if (was) {
        m_state = State::Idle;
        emit waitingChanged(false);
    }
}

void ReconnectPolicy::onTimeout()
{
    if (m_state != State::Waiting)
        return;
    m_state = State::Reconnecting;
    emit waitingChanged(false);
    emit message(tr("Verbinde neu (Versuch %1 von %2).").arg(m_attempt).arg(m_timing.maxAttempts));
    emit reconnectNow();
}

QString ReconnectPolicy::duration(int ms)
{
    // 60000 gives one minute, while 90000 is no whole number of minutes and is told as 90 seconds.
    if (ms >= 60000 && ms % 60000 == 0) {
        const int minutes = ms / 60000;
        return minutes == 1 ? tr("1 Minute") : tr("%1 Minuten").arg(minutes);
    }
    // Rounds up: 5001 ms becomes 6 seconds, and 0 is raised to 1.
    const int seconds = std::max(1, (ms + 999) / 1000);
    return seconds == 1 ? tr("1 Sekunde") : tr("%1 Sekunden").arg(seconds);
}
