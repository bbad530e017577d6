#pragma once

#include <QObject>
#include <QVector>

class Announcement;
class QTimer;
class QWidget;

// Puts text on the accessibility bus so that a screen reader speaks it while the focus stays
// where it is (in the command line): each text is shown as a notification under the status
// bar (Announcement). A screen reader reads such an object a moment later, from its own queue,
// so it stays shown for a while (KeepAliveMs unless set), and the next text takes another object: reusing one
// object for the next text at once would let a slow reader find the newer text, or none, and
// lose the older one.
//
// The objects are made once, at most PoolSize of them, and taken in turn, the one shown
// longest first; none is destroyed while the window lives. Qt hands the bus path of an
// accessible object that is gone to the next object that appears, and a screen reader knows
// an object by its path, with the role and name it met it with: a notification destroyed
// after a few thousand announcements would make the next dialog, or one of its fields, a
// notification to the screen reader. A kept object is shown again with a new name instead
// (hidden, renamed, shown), which a screen reader follows.
class NotificationPoster : public QObject
{
    Q_OBJECT

public:
    static constexpr int KeepAliveMs = 30000;
    static constexpr int PoolSize = 64;

    explicit NotificationPoster(QWidget *statusBar);
    ~NotificationPoster() override;

    // How long a notification stays shown; tests that wait for all to be put away shorten it.
    void setKeepAliveMs(int ms);
    int keepAliveMs() const { return m_keepAliveMs; }

    // Shows the text as a notification; nothing while no assistive technology listens.
    void post(const QString &text);

    // Notifications shown now.
    int alive() const;
    // Notification objects made so far.
    int made() const { return m_pool.size(); }

private:
    struct Slot {
        Announcement *announcement;
        QTimer *keepAlive;
    };

    void hide(const Slot &slot);

    QWidget *m_bar;
    QVector<Slot> m_pool;
    int m_next = 0;
    int m_keepAliveMs = KeepAliveMs;
};
