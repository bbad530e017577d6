/*
 * Turns each text into a short run of accessibility events on a pooled object. post() picks the
 * object, reports it as created or renamed, then as shown, and starts its timer; the timeout, or
 * an earlier reuse, ends in hide(). Texts posted while accessibility is inactive are dropped, not
 * queued.
 */
#include "access/NotificationPoster.h"

#include "access/Announcement.h"

#include <QAccessible>
#include <QTimer>
#include <QWidget>

NotificationPoster::NotificationPoster(QWidget *statusBar) : QObject(statusBar), m_bar(statusBar) {}

NotificationPoster::~NotificationPoster()
{
    // The window goes, and with it the status bar and its children: the bridge hears of each.
    for (const Slot &slot : qAsConst(m_pool)) {
        if (QAccessible::isActive()) {
            QAccessibleEvent gone(slot.announcement, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&gone);
        }
        slot.announcement->deleteLater();
    }
}

void NotificationPoster::post(const QString &text)
{
    if (text.isEmpty() || !QAccessible::isActive())
        return;
    if (m_pool.size() < PoolSize) {
        auto *announcement = new Announcement(m_bar);
        auto *keepAlive = new QTimer(announcement);
        keepAlive->setSingleShot(true);
        keepAlive->setInterval(m_keepAliveMs);
        const Slot slot{announcement, keepAlive};
        // The slot is captured by value, since a reference into m_pool would dangle once append()
        // moves the elements.
        connect(keepAlive, &QTimer::timeout, this, [this, slot] { hide(slot); });
        m_pool.append(slot);
        announcement->setText(text);
        QAccessibleEvent created(announcement, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
    } else {
        const Slot &slot = m_pool.at(m_next);
        hide(slot);
        slot.announcement->setText(text);
        QAccessibleEvent renamed(slot.announcement, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    // While the pool fills, m_next is the index just appended; after that it is the oldest slot,
    // so text 65 takes slot 0 again.
    const Slot &slot = m_pool.at(m_next);
    m_next = (m_next + 1) % PoolSize;

    slot.announcement->setShown(true);
    QAccessibleEvent shown(slot.announcement, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    slot.keepAlive->start();
}

void NotificationPoster::setKeepAliveMs(int ms)
{
    // At least 1 ms; timers already running start over with the new interval.
    m_keepAliveMs = qMax(1, ms);
    for (const Slot &slot : qAsConst(m_pool))
        slot.keepAlive->setInterval(m_keepAliveMs);
}

int NotificationPoster::alive() const
{
    int shown = 0;
    for (const Slot &slot : m_pool)
        shown += slot.announcement->isShown();
    return shown;
}

void NotificationPoster::hide(const Slot &slot)
{
    // Stopped first, so that a timeout left from the previous text cannot hide the next one early.
    slot.keepAlive->stop();
    if (!slot.announcement->isShown())
        return;
    slot.announcement->setShown(false);
    if (QAccessible::isActive()) {
        QAccessibleEvent hidden(slot.announcement, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
    }
}
