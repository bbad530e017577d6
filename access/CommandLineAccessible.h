#pragma once

#include <QAccessibleWidget>

class QCmdWidget;

// The command line as assistive technology sees it.
//
// Qt names an editable combo box on Linux by its current text, so a screen reader would say
// what was typed, a password included, whenever the field gets the focus. Here the name is
// the field's own accessible name ("Befehlszeile") and nothing typed ever is. While the
// server has switched its echo off the field is a password field (role and state), so a
// screen reader neither echoes the keys nor reads its value; otherwise it is a combo box
// whose value is the typed line and whose list is the history.
class CommandLineAccessible : public QAccessibleWidget
{
public:
    explicit CommandLineAccessible(QCmdWidget *line);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    QCmdWidget *line() const;
};
