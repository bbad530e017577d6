#include "connection/SystemReconnectClock.h"

SystemReconnectClock::SystemReconnectClock(QObject *parent) : ReconnectClock(parent)
{
    m_elapsed.start();
    m_timer.setSingleShot(true);
    // A wait of seconds needs no precision, but a shortened one in a test should not be
    // stretched by the coarse timer's five percent either way.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ReconnectClock::timeout);
}
