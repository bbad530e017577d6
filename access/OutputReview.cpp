#include "access/OutputReview.h"

#include "access/BusFilter.h"
#include "console/QReadingPane.h"
#include "console/QTextConsole.h"
#include "scrollback/ScrollbackStore.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

namespace
{

// Blank lines looked past, at most, for the newest line that says something.
constexpr int BlankLinesAtMost = 1000;

} // namespace

OutputReview::OutputReview(QTextConsole *console, QReadingPane *pane, QWidget *commandLine, QObject *parent)
    : QObject(parent), m_console(console), m_pane(pane), m_commandLine(commandLine)
{
    m_console->installEventFilter(this);
    m_pane->installEventFilter(this);
    connect(m_pane, &QReadingPane::openChanged, this, &OutputReview::onPaneOpenChanged);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { onFocusChanged(now); });
}

const ScrollbackStore *OutputReview::store() const
{
    return m_console->scrollback();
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

ScrollbackText::Place OutputReview::newestLine() const
{
    // The output usually ends with a line feed, so the open line is empty: the newest line is
    // the newest one that says something.
    qint64 line = store()->endLine();
    for (int i = 0;
         i < BlankLinesAtMost && line > store()->firstLine() && store()->text(line).trimmed().isEmpty(); ++i)
        --line;
    return ScrollbackText::Place{line, 0};
}

ScrollbackText::Place OutputReview::placeIn(QTextEdit *view, int position) const
{
    ScrollbackText::Place at = m_place;
    if (view == m_console)
        m_console->placeOf(position, &at.line, &at.column);
    else
        m_pane->placeOf(position, &at.line, &at.column);
    return at;
}

void OutputReview::enter()
{
    m_active = true;
    m_holder = nullptr;
    placeAndRead(newestLine());
}

void OutputReview::placeAndRead(ScrollbackText::Place where)
{
    {
        const BusFilter::CaretHush quietConsole(m_console);
        const BusFilter::CaretHush quietPane(m_pane);
        place(where);
    }
    const QString line = store()->text(m_place.line).trimmed();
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

QTextCursor OutputReview::consoleCursorShowing(ScrollbackText::Place where) const
{
    const int position = m_console->positionOf(where.line, where.column);
    if (position < 0)
        return QTextCursor();
    QTextCursor cursor(m_console->document());
    cursor.setPosition(position);
    const QRect line = m_console->cursorRect(cursor);
    if (line.top() < 0 || line.bottom() > m_console->viewport()->height())
        return QTextCursor();
    return cursor;
}

void OutputReview::place(ScrollbackText::Place where)
{
    const QScopedValueRollback<bool> moving(m_moving, true);
    where.line = qBound(store()->firstLine(), where.line, store()->endLine());
    m_place = where;
    QTextEdit *target = nullptr;
    QTextCursor cursor = consoleCursorShowing(where);
    if (!cursor.isNull()) {
        // The console shows this line: it holds the caret, and a pane the caret came from is
        // not needed any more.
        if (m_pane->isOpen() && m_holder == m_pane)
            m_pane->close();
        target = m_console;
    } else {
        const int page = m_pane->pageLines();
        if (!m_pane->isOpen()) {
            // Opened with the line near its bottom, so reading on upwards fills the pane.
            m_pane->openAtLine(where.line - page + 2);
        } else if (where.line < m_pane->topLine()) {
            m_pane->openAtLine(where.line);
        } else if (where.line >= m_pane->topLine() + page) {
            m_pane->openAtLine(where.line - page + 1);
        }
        cursor = QTextCursor(m_pane->document());
        cursor.setPosition(m_pane->positionOf(where.line, where.column));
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
    // The pane closed under the caret (scrolled to its end): the console takes the caret, on
    // the same line where it shows it.
    if (!open && m_active && m_holder == m_pane) {
        const bool hadFocus = m_pane->hasFocus() || !m_pane->isVisible();
        m_holder = nullptr;
        ScrollbackText::Place where = m_place;
        if (consoleCursorShowing(where).isNull())
            where = newestLine();
        if (hadFocus)
            place(where);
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
            placeAndRead(ScrollbackText::Place{store()->firstLine(), 0});
        else if (key->key() == Qt::Key_End)
            placeAndRead(newestLine());
        else
            return false;
        return true;
    }
    // The keypad keeps walking; Shift+Page keys page the reading pane as before.
    if (mods != Qt::NoModifier)
        return false;
    QTextCursor::MoveOperation move;
    int times = 1;
    int lines = 0; // where the view's text ends: whole stored lines up or down
    switch (key->key()) {
    case Qt::Key_Up:
        move = QTextCursor::Up;
        lines = -1;
        break;
    case Qt::Key_Down:
        move = QTextCursor::Down;
        lines = 1;
        break;
    case Qt::Key_Left:
        move = QTextCursor::Left;
        break;
    case Qt::Key_Right:
        move = QTextCursor::Right;
        break;
    case Qt::Key_Home:
        move = QTextCursor::StartOfLine;
        break;
    case Qt::Key_End:
        move = QTextCursor::EndOfLine;
        break;
    case Qt::Key_PageUp:
        move = QTextCursor::Up;
        times = page;
        lines = -page;
        break;
    case Qt::Key_PageDown:
        move = QTextCursor::Down;
        times = page;
        lines = page;
        break;
    default:
        return false;
    }
    const int before = cursor.position();
    const bool moved = cursor.movePosition(move, QTextCursor::MoveAnchor, times);
    ScrollbackText::Place where = placeIn(m_holder, cursor.position());
    if (lines != 0 && (!moved || cursor.position() == before)) {
        // The view's text ends here, but the scrollback goes on: the lines beyond it.
        where = ScrollbackText::Place{m_place.line + lines, 0};
        if (where.line < store()->firstLine() || where.line > store()->endLine())
            where = m_place;
    }
    if (key->key() == Qt::Key_End)
        placeAndRead(where);
    else
        place(where);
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
