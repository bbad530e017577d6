#include "console/LiveEndKey.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

LiveEndKey::LiveEndKey(QObject *parent) : QObject(parent) {}

void LiveEndKey::watch(QWidget *field)
{
    if (field)
        field->installEventFilter(this);
}

bool LiveEndKey::isLiveEndKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_End && event->modifiers() == Qt::ShiftModifier;
}

bool LiveEndKey::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (auto *combo = qobject_cast<QComboBox *>(watched))
        field = combo->lineEdit();
    auto *key = static_cast<QKeyEvent *>(event);
    if (!field || !isLiveEndKey(key))
        return false;
    // The field would take the key as "select to the end of the line" and keep it from the
    // window's shortcut. At the end of the text that selects nothing new, so the shortcut
    // gets it: the event is left unaccepted and not shown to the field.
    if (field->cursorPosition() == field->text().size()) {
        event->ignore();
        return true;
    }
    return false;
}
