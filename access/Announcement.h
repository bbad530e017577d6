#pragma once

#include <QObject>
#include <QString>

// One notification of new text for assistive technology: a small object under the status bar
// whose accessible form is a notification carrying the text as its name
// (AnnouncementAccessible). A screen reader speaks a notification that is shown under a
// status bar at once, without its role name, wherever the focus is. The object is shown for a
// while and hidden again; NotificationPoster keeps it and shows it again with later text.
class Announcement : public QObject
{
    Q_OBJECT

public:
    explicit Announcement(QObject *statusBar);

    const QString &text() const { return m_text; }
    void setText(const QString &text) { m_text = text; }

    bool isShown() const { return m_shown; }
    void setShown(bool shown) { m_shown = shown; }

private:
    QString m_text;
    bool m_shown = false;
};
