/*
 * Flags the window while it is inactive and watches its events to undo the title mark on
 * activation.
 */
#include "mainwindow/WindowAlert.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

const QString WindowAlert::Mark = QStringLiteral("(*) ");

WindowAlert::WindowAlert(QWidget *window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("windowAlert"));
    window->installEventFilter(this);
}

void WindowAlert::alert(bool bell)
{
    if (m_window->isActiveWindow())
        return;
    QApplication::alert(m_window);
    // Repeated alerts must not stack marks, since clearMark() removes just one.
    if (!m_window->windowTitle().startsWith(Mark))
        m_window->setWindowTitle(Mark + m_window->windowTitle());
    if (bell)
        QApplication::beep();
}

bool WindowAlert::eventFilter(QObject *watched, QEvent *event)
{
    // ActivationChange also comes when the window loses activation, hence the isActiveWindow()
    // test.
    if (watched == m_window && event->type() == QEvent::ActivationChange && m_window->isActiveWindow())
        clearMark();
    // The window still gets the event.
    return false;
}

void WindowAlert::clearMark()
{
    if (m_window->windowTitle().startsWith(Mark))
        m_window->setWindowTitle(m_window->windowTitle().mid(Mark.size()));
}
