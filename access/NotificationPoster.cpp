#include "access/NotificationPoster.h"

#include "access/Announcement.h"

#include <QAccessible>
#include <QTimer>
#include <QWidget>

NotificationPoster::NotificationPoster(QWidget *statusBar) : QObject(statusBar), bar(statusBar) {}

NotificationPoster::~NotificationPoster()
{
    // The status bar deletes its children itself; the bridge hears of each one here.
    for (const QPointer<Announcement> &a : qAsConst(live)) {
        if (a)
            retire(a);
    }
}

void NotificationPoster::post(const QString &text)
{
    if (text.isEmpty() || !QAccessible::isActive())
        return;
    while (live.size() >= MaxAlive) {
        const QPointer<Announcement> oldest = live.takeFirst();
        if (oldest)
            retire(oldest);
    }
    auto *announcement = new Announcement(text, bar);
    live.append(announcement);

    QAccessibleEvent created(announcement, QAccessible::ObjectCreated);
    QAccessible::updateAccessibility(&created);
    QAccessibleEvent shown(announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);

    QTimer::singleShot(KeepAliveMs, announcement, [this, announcement] {
        live.removeAll(announcement);
        retire(announcement);
    });
}

void NotificationPoster::retire(Announcement *announcement)
{
    QAccessibleEvent gone(announcement, QAccessible::ObjectDestroyed);
    QAccessible::updateAccessibility(&gone);
    announcement->deleteLater();
}
