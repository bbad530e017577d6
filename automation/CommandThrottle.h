#pragma once

// Holds automatic commands to a bounded rate, so that a trigger answering its own echo, a
// timer gone wild or a script loop cannot flood the game.
//
// At most `perSecond` commands leave in any second; beyond that they wait, in order, and go
// out as the second moves on. The player is told once when commands start to wait, and not
// again until the throttle has been idle for a while. The waiting line is bounded: what
// comes beyond it is dropped, and the player is told that too, once.

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class CommandThrottle : public QObject
{
    Q_OBJECT

public:
    using Sink = std::function<void(const QString &)>;

    static constexpr int DefaultPerSecond = 10;
    static constexpr int DefaultQueueLimit = 200;
    // How long the throttle must have held nothing back before it tells the player again.
    static constexpr int QuietMs = 10000;

    // send takes each command when it may leave; notify the German messages.
    CommandThrottle(Sink send, Sink notify, QObject *parent = nullptr);

    void setRate(int perSecond, int queueLimit);
    int perSecond() const { return m_perSecond; }

    // A command to send now or as soon as the rate allows.
    void submit(const QString &cmd);
    // Drops every waiting command (automation stopped, connection gone).
    void clear();
    int waiting() const { return int(m_queue.size()); }

private:
    bool mayLeave();
    void drain();
    void holdBack(const QString &cmd);

    Sink m_send;
    Sink m_notify;
    int m_perSecond = DefaultPerSecond;
    int m_queueLimit = DefaultQueueLimit;
    QElapsedTimer m_clock;
    std::deque<qint64> m_sent; // when the commands of the last second left
    std::deque<QString> m_queue;
    QTimer m_timer;
    qint64 m_lastHeld = -1; // when a command last had to wait
    bool m_toldWaiting = false;
    bool m_toldDropped = false;
};
