/*
 * Checks a timer's settings and turns its seconds into milliseconds.
 */
#include "automation/TimerAction.h"

#include <QtGlobal>

#include <cmath>

int TimerAction::intervalMs() const
{
    // 0.01 is raised to 0.1 and gives 100 ms; the upper bound gives 2,000,000,000 ms, which still
    // fits a 32-bit int.
    const double s =
        std::isfinite(seconds) ? qBound(MinimumSeconds, seconds, MaximumSeconds) : MinimumSeconds;
    return int(std::lround(s * 1000.0));
}

QString TimerAction::problem() const
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return QStringLiteral("keine gültige Zeit in Sekunden");
    if (seconds > MaximumSeconds)
        return QStringLiteral("mehr als %1 Sekunden").arg(qint64(MaximumSeconds));
    if (commands.isEmpty())
        return QStringLiteral("keine Befehle");
    return QString();
}
