#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class Announcement;
class QWidget;

// Puts text on the accessibility bus so that a screen reader speaks it while the focus
// stays where it is (in the command line): each text becomes a fresh notification under the
// status bar (Announcement), shown at once. A screen reader reads such an object a moment
// later, from its own queue, so it lives on for KeepAliveMs; reusing one object for the next
// text would let a slow reader find the newer text, or none, and lose the older one. At most
// MaxAlive live at once; the oldest goes first.
class NotificationPoster : public QObject
{
    Q_OBJECT

public:
    static constexpr int KeepAliveMs = 30000;
    static constexpr int MaxAlive = 64;

    explicit NotificationPoster(QWidget *statusBar);
    ~NotificationPoster() override;

    // Shows the text as a new notification; nothing while no assistive technology listens.
    void post(const QString &text);

    int alive() const { return live.size(); }

private:
    void retire(Announcement *announcement);

    QWidget *bar;
    QList<QPointer<Announcement>> live;
};
