/*
 * Puts the two entries for connecting again into the menu and joins them to a ReconnectPolicy.
 * Choosing the first entry only emits reconnectRequested(); toggling the second enables or
 * disables the policy. The policy's texts and the switch's problems pass out through this object's
 * own signals.
 */
#include "mainwindow/ReconnectControl.h"

#include "config/Extras.h"
#include "connection/SystemReconnectClock.h"
#include "mainwindow/MenuSwitch.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace
{

ReconnectPolicy::Timing &timingInForce()
{
    // Made on the first call, so setTiming() works before the first control exists.
    static ReconnectPolicy::Timing timing = ReconnectPolicy::Timing::standard();
    return timing;
}

} // namespace

void ReconnectControl::setTiming(const ReconnectPolicy::Timing &timing)
{
    timingInForce() = timing;
}

ReconnectPolicy::Timing ReconnectControl::timing()
{
    return timingInForce();
}

// m_clock has to stay declared before m_policy: members are initialised in that order, and the
// policy is given the clock.
ReconnectControl::ReconnectControl(QWidget *window, QMenu *menu, QAction *before)
    : QObject(window), m_clock(new SystemReconnectClock(this)),
      m_policy(new ReconnectPolicy(m_clock, timingInForce(), this)),
      m_reconnect(new QAction(tr("&Neu verbinden"), menu))
{
    setObjectName(QStringLiteral("reconnectControl"));
    m_reconnect->setObjectName(QStringLiteral("actionNeuVerbinden"));
    m_reconnect->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_N));
    menu->insertAction(before, m_reconnect);
    connect(m_reconnect, &QAction::triggered, this, &ReconnectControl::reconnectRequested);

    m_automatic = new MenuSwitch(menu, before, QStringLiteral("actionAutomatischNeuVerbinden"),
                                 tr("Au&tomatisch neu verbinden"),
                                 Extras::key(Extras::GroupConnection, Extras::AutoReconnect), this);
    // switched() is not connected yet, so the starting state is handed over here.
    m_policy->setEnabled(m_automatic->isOn());
    connect(m_automatic, &MenuSwitch::switched, m_policy, &ReconnectPolicy::setEnabled);
    connect(m_automatic, &MenuSwitch::problem, this, &ReconnectControl::problem);
    connect(m_policy, &ReconnectPolicy::message, this,
            [this](const QString &text) { emit message(QStringLiteral("\n<Kelvor> ") + text); });
}

QAction *ReconnectControl::automaticAction() const
{
    return m_automatic->action();
}
