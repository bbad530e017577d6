#include "access/ComboBoxAccessible.h"

#include "access/BusFilter.h"
#include "input/QCmdWidget.h"

#include <QAbstractItemView>
#include <QLineEdit>

ComboBoxAccessible::ComboBoxAccessible(QComboBox *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

QComboBox *ComboBoxAccessible::box() const
{
    return static_cast<QComboBox *>(object());
}

bool ComboBoxAccessible::isSecret() const
{
    const auto *line = qobject_cast<const QCmdWidget *>(object());
    return line && line->isSecret();
}

QAccessible::Role ComboBoxAccessible::role() const
{
    return isSecret() ? QAccessible::EditableText : QAccessible::ComboBox;
}

QAccessible::State ComboBoxAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    if (box()->isEditable())
        s.editable = true;
    if (isSecret())
        s.passwordEdit = true;
    return s;
}

QString ComboBoxAccessible::text(QAccessible::Text t) const
{
    switch (t) {
    case QAccessible::Name: {
        // The name given to the widget, never the typed text. A box that offers a choice
        // says what is chosen after its name ("Theme: Darkmode"): a screen reader hears of a
        // new choice as a new name (the bridge tells it so) and would otherwise repeat the
        // name alone. A box without a name is named by what it shows, as Qt does it (only the
        // command line holds typed text, and it has a name).
        const QString name = box()->accessibleName();
        if (box()->isEditable() || (!name.isEmpty() && box()->currentText().isEmpty()))
            return name;
        if (name.isEmpty())
            return box()->currentText();
        return tr("%1: %2").arg(name, box()->currentText());
    }
    case QAccessible::Value: {
        const QString typed = box()->lineEdit() ? box()->lineEdit()->text() : box()->currentText();
        return isSecret() ? BusFilter::masked(typed) : typed;
    }
    default:
        return QAccessibleWidget::text(t);
    }
}

int ComboBoxAccessible::childCount() const
{
    // The history list and the text field, as Qt's own combo box has them.
    return box()->lineEdit() ? 2 : 1;
}

QAccessibleInterface *ComboBoxAccessible::child(int index) const
{
    if (index == 0)
        return QAccessible::queryAccessibleInterface(box()->view());
    if (index == 1 && box()->lineEdit())
        return QAccessible::queryAccessibleInterface(box()->lineEdit());
    return nullptr;
}

int ComboBoxAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    if (child->object() == box()->view())
        return 0;
    if (box()->lineEdit() && child->object() == box()->lineEdit())
        return 1;
    return -1;
}

QStringList ComboBoxAccessible::actionNames() const
{
    // The history is no choice to offer while a password is typed.
    if (isSecret())
        return {};
    return {showMenuAction()};
}

void ComboBoxAccessible::doAction(const QString &actionName)
{
    if (actionName != showMenuAction() || isSecret())
        return;
    if (box()->view()->isVisible())
        box()->hidePopup();
    else
        box()->showPopup();
}
