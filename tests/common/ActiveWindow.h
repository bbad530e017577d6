#pragma once

// Shows a top-level widget, makes it the active window and waits until the window system says
// it is, so that key events reach it. Call it with QVERIFY.

#include <QApplication>
#include <QTest>
#include <QWidget>

inline bool showActive(QWidget &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}
