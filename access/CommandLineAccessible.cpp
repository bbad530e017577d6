/*
 * Describes the command line to assistive technology in one of two forms, chosen by isSecret(): a
 * combo box with the typed text as its value and a menu action, or a password text field with a
 * masked value and no action. The mode is asked for on each query, not stored, so the answers
 * follow the widget. The child methods share one numbering, the list view at 0 and the line edit
 * at 1, and must change together.
 */
#include "CommandLineAccessible.h"

#include "BusFilter.h"
#include "QCmdWidget.h"

#include <QAbstractItemView>
#include <QLineEdit>

CommandLineAccessible::CommandLineAccessible(QCmdWidget *line)
    : QAccessibleWidget(line, QAccessible::ComboBox)
{
}

QCmdWidget *CommandLineAccessible::line() const
{
    return static_cast<QCmdWidget *>(object());
}

QAccessible::Role CommandLineAccessible::role() const
{
    return line()->isSecret() ? QAccessible::EditableText : QAccessible::ComboBox;
}

QAccessible::State CommandLineAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    if (line()->isSecret())
        s.passwordEdit = true;
    return s;
}

QString CommandLineAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name:
        // Only the name given to the widget: never the typed text, never a buddy label.
        return line()->accessibleName();
    case QAccessible::Value: {
        const QString typed = line()->lineEdit() ? line()->lineEdit()->text() : line()->currentText();
        // Masking keeps the length: four typed characters read as "****".
        return line()->isSecret() ? BusFilter::masked(typed) : typed;
    }
    default:
        return QAccessibleWidget::text(t);
    }
}

int CommandLineAccessible::childCount() const
{
    // The history list and the text field, as Qt's own combo box has them.
    return line()->lineEdit() ? 2 : 1;
}

QAccessibleInterface *CommandLineAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(line()->view());
    if (index == 1 && line()->lineEdit())
        return QAccessible::queryAccessibleInterface(line()->lineEdit());
    return nullptr;
}

int CommandLineAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    if (child->object() == line()->view())
        return 0;
    if (line()->lineEdit() && child->object() == line()->lineEdit())
        return 1;
    return -1;
}

QStringList CommandLineAccessible::actionNames() const
{
    // The history is no choice to offer while a password is typed.
    if (line()->isSecret())
        return {};
    return {showMenuAction()};
}

void CommandLineAccessible::doAction(const QString &actionName)
{
    // Secret mode is checked again here because a client may request an action that actionNames()
    // did not list.
    if (actionName != showMenuAction() || line()->isSecret())
        return;
    // One action works both ways: it closes a list that is open and opens one that is closed.
    if (line()->view()->isVisible())
        line()->hidePopup();
    else
        line()->showPopup();
}
