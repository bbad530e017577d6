#pragma once

#include <QObject>
#include <QString>

class QWidget;

// A call for the player's attention (a rule's alert) while the window is in the background:
// the window manager is asked to mark the window (the urgency hint), the title gets a leading
// "(*) " until the window is the active one again, and with the bell the bell rings. While the
// player looks at the window there is nothing to call for.
class WindowAlert : public QObject
{
    Q_OBJECT

public:
    // Put in front of the title while an alert waits for the player.
    static const QString Mark;

    explicit WindowAlert(QWidget *window);

public slots:
    void alert(bool bell);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clearMark();

    QWidget *m_window;
};
