#pragma once

// Connecting again: the menu entry "Neu verbinden" with its key, and the automatic reconnect
// after a drop the player did not ask for, switched on in the menu and remembered.

#include "connection/ReconnectPolicy.h"

#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QWidget;
class MenuSwitch;
class SystemReconnectClock;

// Holds the reconnect policy with the system's clock. The window tells the policy what the
// connection and the player do and answers its reconnectNow(); this object gives the policy
// its switch and turns its words into connection messages for the console and status bar.
class ReconnectControl : public QObject
{
    Q_OBJECT

public:
    // The waits of every control made from now on (tests shorten them before the window is
    // made); the standard ones until then.
    static void setTiming(const ReconnectPolicy::Timing &timing);
    static ReconnectPolicy::Timing timing();

    // The entries go into `menu` in front of `before`.
    ReconnectControl(QWidget *window, QMenu *menu, QAction *before);

    ReconnectPolicy *policy() const { return m_policy; }
    QAction *reconnectAction() const { return m_reconnect; }
    QAction *automaticAction() const;

signals:
    // The player chose "Neu verbinden" (Ctrl+N).
    void reconnectRequested();
    // A connection message, "\n<Kelvor> " and the policy's words.
    void message(const QString &text);
    // The switch could not be saved, or the save had something to say about the file.
    void problem(const QString &message);

private:
    SystemReconnectClock *m_clock;
    ReconnectPolicy *m_policy;
    QAction *m_reconnect;
    MenuSwitch *m_automatic;
};
