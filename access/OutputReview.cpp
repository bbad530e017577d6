#include "access/OutputReview.h"

#include "access/BusFilter.h"
#include "console/ConsoleText.h"

#include "console/QReadingPane.h"
#include "console/QTextConsole.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>

OutputReview::OutputReview(QTextConsole *console, QReadingPane *pane, QWidget *commandLine, QObject *parent)
    : QObject(parent), m_console(console), m_pane(pane), m_commandLine(commandLine)
{
    m_console->installEventFilter(this);
    m_pane->installEventFilter(this);
    connect(m_pane, &QReadingPane::openChanged, this, &OutputReview::onPaneOpenChanged);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { onFocusChanged(now); });
}

QTextEdit *OutputReview::caretView() const
{
    return m_active ? m_holder : nullptr;
}

void OutputReview::toggle()
{
    if (m_active && m_holder && m_holder->hasFocus())
        leave();
    else
        enter();
}

QTextCursor OutputReview::newestLine() const
{
    // The output ends with a line feed, so its last paragraph is usually empty: the newest
    // line is the last visual line of the last paragraph that says something.
    // Lines share paragraphs, separated by line separators, so the newest line is found by
    // its last character that is not blank.
    QTextCursor cursor(m_console->document());
    cursor.setPosition(ConsoleText::newestTextEnd(m_console->document()));
    cursor.movePosition(QTextCursor::StartOfLine);
    return cursor;
}

void OutputReview::enter()
{
    m_active = true;
    m_holder = nullptr;
    placeAndRead(newestLine());
}

void OutputReview::placeAndRead(const QTextCursor &cursor)
{
    {
        const BusFilter::CaretHush quietConsole(m_console);
        const BusFilter::CaretHush quietPane(m_pane);
        place(cursor);
    }
    const QTextCursor at = m_holder->textCursor();
    const QString line = ConsoleText::lineAt(at.document(), at.position()).trimmed();
    emit readLine(line.isEmpty() ? tr("leer") : line);
}

void OutputReview::leave()
{
    stop();
    if (m_commandLine)
        m_commandLine->setFocus(Qt::OtherFocusReason);
}

void OutputReview::stop()
{
    m_active = false;
    for (QTextEdit *view : {static_cast<QTextEdit *>(m_console), static_cast<QTextEdit *>(m_pane)})
        view->setExtraSelections({});
    m_holder = nullptr;
}

bool OutputReview::isOutput(const QWidget *widget) const
{
    return widget == m_console || widget == m_pane || m_console->isAncestorOf(widget) ||
           m_pane->isAncestorOf(widget);
}

void OutputReview::onFocusChanged(QWidget *now)
{
    if (!m_active || m_moving || !now || isOutput(now))
        return;
    // A dialog, a menu or another window takes the focus for a while and gives it back.
    if (now->window() != m_console->window())
        return;
    stop();
}

bool OutputReview::liveEndShows(const QTextCursor &cursor) const
{
    const QRect line = m_console->cursorRect(cursor);
    return line.top() >= 0 && line.bottom() <= m_console->viewport()->height();
}

void OutputReview::place(QTextCursor cursor)
{
    const QScopedValueRollback<bool> moving(m_moving, true);
    cursor.clearSelection();
    QTextEdit *target = nullptr;
    if (liveEndShows(cursor)) {
        // The console shows this line: it holds the caret, and a pane the caret came from is
        // not needed any more.
        if (m_pane->isOpen() && m_holder == m_pane)
            m_pane->close();
        target = m_console;
    } else {
        if (!m_pane->isOpen()) {
            // Opened with the line near its bottom, so reading on upwards fills the pane.
            const QRect line = m_console->cursorRect(cursor);
            const int lineTop = m_console->verticalScrollBar()->value() + line.top();
            m_pane->openAt(qMax(0, lineTop - m_pane->viewport()->height() + 2 * line.height()));
        }
        target = m_pane;
    }
    if (m_holder && m_holder != target)
        m_holder->setExtraSelections({});
    m_holder = target;
    target->setTextCursor(cursor);
    if (target == m_pane)
        m_pane->ensureCursorVisible();
    if (!target->hasFocus())
        target->setFocus(Qt::OtherFocusReason);
    markLine();
}

void OutputReview::markLine()
{
    // The caret itself is not drawn in the output views; the caret's line is shown instead,
    // for whoever reads along on the screen.
    QTextEdit::ExtraSelection line;
    line.cursor = m_holder->textCursor();
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    QColor shade = m_holder->palette().color(QPalette::Highlight);
    shade.setAlpha(110);
    line.format.setBackground(shade);
    m_holder->setExtraSelections({line});
}

void OutputReview::onPaneOpenChanged(bool open)
{
    // The pane closed under the caret (scrolled to its end): the console takes the caret.
    if (!open && m_active && m_holder == m_pane) {
        const bool hadFocus = m_pane->hasFocus() || !m_pane->isVisible();
        QTextCursor cursor = m_pane->textCursor();
        m_holder = nullptr;
        if (!liveEndShows(cursor))
            cursor = newestLine();
        if (hadFocus)
            place(cursor);
    }
}

bool OutputReview::moveCaret(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers();
    QTextCursor cursor = m_holder->textCursor();
    cursor.clearSelection();
    const int lineHeight = qMax(1, m_holder->cursorRect(cursor).height());
    const int page = qMax(1, m_holder->viewport()->height() / lineHeight - 1);

    if (mods == Qt::ControlModifier) {
        if (key->key() == Qt::Key_Home)
            cursor.movePosition(QTextCursor::Start);
        else if (key->key() == Qt::Key_End)
            cursor = newestLine();
        else
            return false;
        placeAndRead(cursor);
        return true;
    }
    // The keypad keeps walking; Shift+Page keys page the reading pane as before.
    if (mods != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Up:
        cursor.movePosition(QTextCursor::Up);
        break;
    case Qt::Key_Down:
        cursor.movePosition(QTextCursor::Down);
        break;
    case Qt::Key_Left:
        cursor.movePosition(QTextCursor::Left);
        break;
    case Qt::Key_Right:
        cursor.movePosition(QTextCursor::Right);
        break;
    case Qt::Key_Home:
        cursor.movePosition(QTextCursor::StartOfLine);
        break;
    case Qt::Key_End:
        cursor.movePosition(QTextCursor::EndOfLine);
        placeAndRead(cursor);
        return true;
    case Qt::Key_PageUp:
        cursor.movePosition(QTextCursor::Up, QTextCursor::MoveAnchor, page);
        break;
    case Qt::Key_PageDown:
        cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, page);
        break;
    default:
        return false;
    }
    place(cursor);
    return true;
}

bool OutputReview::eventFilter(QObject *watched, QEvent *event)
{
    if (m_active && event->type() == QEvent::KeyPress && m_holder && watched == m_holder) {
        if (moveCaret(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QObject::eventFilter(watched, event);
}
