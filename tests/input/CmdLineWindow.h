#pragma once

// Stands in for the main window around the command line: the line set up as the form does it,
// and a record of the commands and the keypad keys (with their modifiers) the line hands on.

#include "input/QCmdWidget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QList>
#include <QPair>
#include <QStringList>
#include <QTest>
#include <QWidget>

class CmdLineWindow : public QWidget
{
public:
    CmdLineWindow()
    {
        cmd = new QCmdWidget(this);
        // The form makes the combo box editable after construction; do the same.
        cmd->setEditable(true);
        cmd->setGeometry(0, 0, 300, 30);
        QObject::connect(cmd, &QCmdWidget::numPadKeyEvent, cmd, [this](QKeyEvent *event) {
            numPad.append(qMakePair(event->key(), int(event->modifiers())));
        });
        QObject::connect(cmd, &QCmdWidget::command, cmd, [this](const QString &c) { commands.append(c); });
        resize(300, 60);
    }

    // Shows the window, makes it active and waits until keys reach the combo box itself (its
    // line edit hands focus to it), which is where the keypad filter sits. Call it with
    // QVERIFY from init().
    bool showWithLineFocused()
    {
        show();
        if (!QTest::qWaitForWindowExposed(this))
            return false;
        QApplication::setActiveWindow(this);
        cmd->setFocus();
        return QTest::qWaitFor([this] { return QApplication::focusWidget() == cmd; });
    }

    // The keys handed on, without their modifiers.
    QList<int> numPadKeys() const
    {
        QList<int> keys;
        for (const auto &pressed : numPad)
            keys.append(pressed.first);
        return keys;
    }

    QCmdWidget *cmd;
    QStringList commands;
    QList<QPair<int, int>> numPad;
};
