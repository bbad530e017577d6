/*
 * Presents an announcement as a notification without children. Text and visibility are read from
 * the object at each query, so a change there shows without telling this interface.
 */
#include "access/AnnouncementAccessible.h"

#include "access/Announcement.h"

AnnouncementAccessible::AnnouncementAccessible(Announcement *announcement) : QAccessibleObject(announcement)
{
}

Announcement *AnnouncementAccessible::announcement() const
{
    // The constructor accepts nothing but an Announcement, so the cast holds; callers test
    // object() first, which is null once the announcement is destroyed.
    return static_cast<Announcement *>(object());
}

QAccessibleInterface *AnnouncementAccessible::parent() const
{
    return object() ? QAccessible::queryAccessibleInterface(object()->parent()) : nullptr;
}

QAccessibleInterface *AnnouncementAccessible::child(int) const
{
    return nullptr;
}

int AnnouncementAccessible::childCount() const
{
    return 0;
}

int AnnouncementAccessible::indexOfChild(const QAccessibleInterface *) const
{
    return -1;
}

QString AnnouncementAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name && object())
        return announcement()->text();
    return QString();
}

QAccessible::Role AnnouncementAccessible::role() const
{
    return QAccessible::Notification;
}

QAccessible::State AnnouncementAccessible::state() const
{
    // Readable; not focusable, so it never takes the focus from the command line. Hidden
    // between its texts.
    QAccessible::State s;
    s.readOnly = true;
    s.invisible = !object() || !announcement()->isShown();
    return s;
}

QRect AnnouncementAccessible::rect() const
{
    // A plain QObject has no geometry, so the status bar's rectangle stands in, or an empty one
    // without a parent interface.
    QAccessibleInterface *bar = parent();
    return bar ? bar->rect() : QRect();
}
