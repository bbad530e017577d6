#include "input/CommandLineKeys.h"

#include "input/QCmdWidget.h"

#include <QKeyEvent>
#include <QLineEdit>

CommandLineKeys::CommandLineKeys(QCmdWidget *line, const WordMemory *words)
    : QObject(line), m_line(line), m_completion(words)
{
    // Filters installed later are asked first: the line's own keypad filter still sees every
    // key this one leaves.
    m_line->installEventFilter(this);
    // After a send the line is a new line; a recall from the list or by the window is not.
    connect(m_line, &QCmdWidget::command, this, [this] {
        m_newLine = true;
        m_typed.clear();
        m_completion.reset();
    });
    // Any other change of the current entry (a pick from the list, the window's Up elsewhere)
    // is a recall; the first entry of a send becomes current before command() follows.
    connect(m_line, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { m_newLine = false; });
    followEdits();
}

bool CommandLineKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_line)
        return false;
    if (event->type() == QEvent::KeyPress)
        return keyPress(static_cast<QKeyEvent *>(event));
    // The form may make the line editable after this object was made; its field is followed
    // from the moment it exists.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
        followEdits();
    return false;
}

void CommandLineKeys::followEdits()
{
    QLineEdit *edit = m_line->lineEdit();
    if (!edit || edit == m_followed)
        return;
    m_followed = edit;
    connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_typed = text;
        m_completion.reset();
    });
}

bool CommandLineKeys::keyPress(QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    // Keypad keys belong to walking, whatever else is held.
    if (mods & Qt::KeypadModifier)
        return false;

    if (key->key() == Qt::Key_Space && mods == Qt::ControlModifier) {
        completeWord();
        return true;
    }
    if (!m_likeOtherClients)
        return false;

    switch (key->key()) {
    case Qt::Key_Tab:
        if (mods != Qt::NoModifier)
            return false;
        completeWord();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (inlineCompletionStands())
            m_line->lineEdit()->del(); // the selected rest goes, what was typed is sent
        return false;
    case Qt::Key_Up:
        if (mods != Qt::NoModifier || m_line->count() == 0)
            return false;
        // A new line (sent, or typed anew even where it reads like the current entry) starts
        // from the newest entry; a line showing the newest entry goes on to older ones.
        if (!showsRecalledEntry() || (m_newLine && m_line->currentIndex() != m_line->count() - 1)) {
            recall(m_line->count() - 1);
            return true;
        }
        return false;
    case Qt::Key_Down:
        if (mods != Qt::NoModifier || m_line->count() == 0)
            return false;
        if (m_newLine || !showsRecalledEntry())
            return true; // nothing newer than a new line
        if (m_line->currentIndex() == m_line->count() - 1) {
            m_line->clearEditText();
            m_newLine = true;
            m_typed.clear();
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool CommandLineKeys::completeWord()
{
    QLineEdit *edit = m_line->lineEdit();
    if (!edit || m_line->isSecret())
        return false;
    QString text = edit->text();
    int cursor = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        const int start = edit->selectionStart();
        text.remove(start, edit->selectedText().size());
        cursor = start;
    }
    QString completed;
    int completedCursor = 0;
    if (!m_completion.complete(text, cursor, &completed, &completedCursor))
        return false;
    // Set, not typed: the history's inline completion does not answer it.
    edit->setText(completed);
    edit->setCursorPosition(completedCursor);
    return true;
}

bool CommandLineKeys::inlineCompletionStands() const
{
    const QLineEdit *edit = m_line->lineEdit();
    if (!edit || !edit->hasSelectedText() || m_typed.isEmpty())
        return false;
    const QString text = edit->text();
    const int typed = m_typed.size();
    return text.size() > typed && text.startsWith(m_typed) && edit->selectionStart() == typed &&
           edit->cursorPosition() == typed && edit->selectedText().size() == text.size() - typed;
}

bool CommandLineKeys::showsRecalledEntry() const
{
    const int index = m_line->currentIndex();
    return index >= 0 && m_line->currentText() == m_line->itemText(index);
}

void CommandLineKeys::recall(int index)
{
    // The same index again does not refill the field the send emptied.
    m_line->setCurrentIndex(index);
    m_line->setEditText(m_line->itemText(index));
    m_newLine = false;
    m_typed.clear();
    m_completion.reset();
}
