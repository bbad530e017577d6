/*
 * Names the announcement and gives its ownership to the status bar.
 */
#include "access/Announcement.h"

Announcement::Announcement(QObject *statusBar) : QObject(statusBar)
{
    setObjectName(QStringLiteral("announcement"));
}
