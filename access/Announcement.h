#pragma once

#include <QObject>
#include <QString>

// One announcement of new text for assistive technology: a small object under the status
// bar whose accessible form is a notification carrying the text as its name
// (AnnouncementAccessible). A screen reader speaks a notification that is shown under a
// status bar at once, without its role name, wherever the focus is.
class Announcement : public QObject
{
    Q_OBJECT

public:
    Announcement(const QString &text, QObject *statusBar);

    const QString &text() const { return spoken; }

private:
    QString spoken;
};
