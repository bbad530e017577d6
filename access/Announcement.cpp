#include "access/Announcement.h"

Announcement::Announcement(const QString &text, QObject *statusBar) : QObject(statusBar), spoken(text)
{
    setObjectName(QStringLiteral("announcement"));
}
