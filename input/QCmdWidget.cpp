#include "input/QCmdWidget.h"

#include <QAccessible>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

QCmdWidget::QCmdWidget(QWidget *parent) : QComboBox(parent)
{
    // The filter sees key presses before the combo box and its line edit do, so keypad
    // keys can be taken away before anything is typed.
    installEventFilter(this);
    // A name of its own: Qt would name an editable combo box by the text typed into it.
    setAccessibleName(QStringLiteral("Befehlszeile"));
    connect(this, &QComboBox::editTextChanged, this, &QCmdWidget::onTextChanged);
}

void QCmdWidget::setHistorial(const QStringList &entries)
{
    addItems(entries);
}

QStringList QCmdWidget::getHistorial() const
{
    QStringList entries;
    entries.reserve(count());
    for (int i = 0; i < count(); ++i)
        entries.append(itemText(i));
    return entries;
}

void QCmdWidget::setSecret(bool serverEchoes)
{
    secret = serverEchoes;
    syncLineEdit();
}

bool QCmdWidget::isSecret() const
{
    return secret || m_typedMasked;
}

void QCmdWidget::onTextChanged(const QString &text)
{
    // Whatever the field holds once something was typed under the mask stays masked until
    // the field is empty again (sent, cleared or deleted by the player).
    if (text.isEmpty())
        m_typedMasked = false;
    else if (isSecret())
        m_typedMasked = true;
    syncLineEdit();
}

bool QCmdWidget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // The line edit may have appeared after setSecret (the form makes the combo box
        // editable after construction); mask it before the first character lands.
        syncLineEdit();
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & Qt::KeypadModifier) {
            emit numPadKeyEvent(key);
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
    case QEvent::Show:
    case QEvent::ChildPolished:
        syncLineEdit();
        break;
    default:
        break;
    }
    return QComboBox::eventFilter(watched, event);
}

void QCmdWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QString line = currentText();
        // A line typed under the mask is a password: it is sent but never kept.
        if (!line.isEmpty() && !isSecret())
            addItem(line);
        emit command(line);
        clearEditText();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void QCmdWidget::syncLineEdit()
{
    QLineEdit *edit = lineEdit();
    if (!edit)
        return;
    if (edit->accessibleName().isEmpty())
        edit->setAccessibleName(accessibleName());
    const bool masked = isSecret();
    if (masked) {
        if (edit->echoMode() != QLineEdit::Password)
            edit->setEchoMode(QLineEdit::Password);
        // Inline completion would write a history entry into the masked field.
        // The line edit deletes a completer it owns when it is taken away, so the
        // completer is parked with the combo box until the line is normal again.
        if (QCompleter *completer = edit->completer()) {
            if (parkedCompleter && parkedCompleter != completer)
                delete parkedCompleter; // belonged to a line edit that has been replaced
            parkedCompleter = completer;
            parkedParent = completer->parent() == edit ? edit : nullptr;
            completer->setParent(this);
            edit->setCompleter(nullptr);
        }
    } else {
        if (edit->echoMode() != QLineEdit::Normal)
            edit->setEchoMode(QLineEdit::Normal);
        if (parkedCompleter) {
            if (!edit->completer()) {
                edit->setCompleter(parkedCompleter);
                if (parkedParent == edit)
                    parkedCompleter->setParent(edit);
            } else {
                delete parkedCompleter; // the line got a completer of its own meanwhile
            }
        }
        parkedCompleter.clear();
        parkedParent.clear();
    }
    // The field turns into a password field (or back) under the player's hands: a screen
    // reader learns it from a new focus event, before the first character is typed.
    if (masked != m_shownMasked) {
        m_shownMasked = masked;
        if (hasFocus() && QAccessible::isActive()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}
