/*
 * Answers a screen reader's text queries on a QTextEdit, with offsets that are plain cursor
 * positions in its document. Incoming offsets are clamped to the text, so a stale or wild one
 * yields the nearest position instead of a failed cursor move. unitAt() is the core: it finds the
 * character, word, line or paragraph around an offset, and the at, before and after queries call
 * it once or twice and fetch the result through text(). Only the selection, caret and scroll calls
 * change the view.
 */
#include "access/OutputAccessible.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

OutputAccessible::OutputAccessible(QTextEdit *view) : QAccessibleWidget(view, QAccessible::EditableText) {}

QTextEdit *OutputAccessible::view() const
{
    // The constructor takes nothing but a QTextEdit, so the cast holds; callers use the result
    // unchecked and need the widget alive.
    return static_cast<QTextEdit *>(object());
}

void *OutputAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State OutputAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

int OutputAccessible::clamped(int offset) const
{
    return qBound(0, offset, characterCount());
}

void OutputAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const QTextCursor cursor = view()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection())
        return;
    *startOffset = cursor.selectionStart();
    *endOffset = cursor.selectionEnd();
}

int OutputAccessible::selectionCount() const
{
    return view()->textCursor().hasSelection() ? 1 : 0;
}

void OutputAccessible::addSelection(int startOffset, int endOffset)
{
    // A text cursor has a single selection, so adding one replaces the current one.
    setSelection(0, startOffset, endOffset);
}

void OutputAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = view()->textCursor();
    cursor.clearSelection();
    view()->setTextCursor(cursor);
}

void OutputAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    QTextCursor cursor = view()->textCursor();
    cursor.setPosition(clamped(startOffset));
    // The anchor stays at the start and the caret ends up at endOffset, which cursorPosition()
    // then reports.
    cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
    view()->setTextCursor(cursor);
}

int OutputAccessible::cursorPosition() const
{
    return view()->textCursor().position();
}

void OutputAccessible::setCursorPosition(int position)
{
    QTextCursor cursor = view()->textCursor();
    cursor.setPosition(clamped(position));
    view()->setTextCursor(cursor);
}

QString OutputAccessible::text(int startOffset, int endOffset) const
{
    QTextCursor cursor(view()->document());
    cursor.setPosition(clamped(startOffset));
    // The offsets may come in either order, as selectedText() reads from the lower to the higher.
    cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    // Paragraph and line separators as a screen reader knows them.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void OutputAccessible::unitAt(int offset, QAccessible::TextBoundaryType boundaryType, int *start,
                              int *end) const
{
    const int count = characterCount();
    offset = clamped(offset);
    QTextCursor cursor(view()->document());
    cursor.setPosition(offset);
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        *start = offset;
        *end = qMin(count, offset + 1);
        return;
    case QAccessible::WordBoundary: {
        // A word, or the run of other characters between two words, within its paragraph.
        const QTextBlock block = cursor.block();
        const QString text = block.text();
        const int at = offset - block.position();
        // The offset is on the paragraph separator, which forms a unit of its own; at the very end
        // of the text the unit is empty.
        if (at >= text.size()) {
            *start = offset;
            *end = qMin(count, offset + 1);
            return;
        }
        // The kind of the character at the offset decides what the run collects. In "foo, bar",
        // offset 3 gives [3, 5) for ", " and offset 5 gives [5, 8) for "bar".
        const bool word = text.at(at).isLetterOrNumber();
        int s = at, e = at + 1;
        while (s > 0 && text.at(s - 1).isLetterOrNumber() == word)
            --s;
        while (e < text.size() && text.at(e).isLetterOrNumber() == word)
            ++e;
        *start = block.position() + s;
        *end = block.position() + e;
        return;
    }
    case QAccessible::LineBoundary: {
        // The line as the view shows it, its separator included, so the next line starts
        // where this one ends.
        const QTextBlock block = cursor.block();
        const QTextLayout *layout = block.layout();
        const int inBlock = offset - block.position();
        if (layout && layout->lineCount() > 0) {
            // Layout positions count from the start of the block. length() includes the separator,
            // so length() - 1 is the position just after the last character.
            const QTextLine line = layout->lineForTextPosition(qMin(inBlock, block.length() - 1));
            if (line.isValid()) {
                *start = block.position() + line.textStart();
                *end = qMin(count, block.position() + line.textStart() + line.textLength());
                // Only the last line of a block takes in the separator. A block at 10 with 100
                // characters, wrapped after 80, gives [10, 90) and [90, 111), and the next block
                // starts at 111.
                if (line.lineNumber() == layout->lineCount() - 1)
                    *end = qMin(count, block.position() + block.length());
                return;
            }
        }
        *start = block.position();
        *end = qMin(count, block.position() + block.length());
        return;
    }
    // Sentences are not told apart: the whole paragraph stands for one.
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary: {
        const QTextBlock block = cursor.block();
        *start = block.position();
        *end = qMin(count, block.position() + block.length());
        return;
    }
    case QAccessible::NoBoundary:
        *start = 0;
        *end = count;
        return;
    }
    *start = *end = offset;
}

QString OutputAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                       int *startOffset, int *endOffset) const
{
    unitAt(offset, boundaryType, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

QString OutputAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                           int *startOffset, int *endOffset) const
{
    int start = 0, end = 0;
    unitAt(offset, boundaryType, &start, &end);
    // The unit before is the one holding the position just left of this one. In "foo, bar", offset
    // 5 has the unit [5, 8), so position 4 is asked and gives [3, 5).
    if (start <= 0 || boundaryType == QAccessible::NoBoundary) {
        *startOffset = *endOffset = 0;
        return QString();
    }
    unitAt(start - 1, boundaryType, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

QString OutputAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int *startOffset, int *endOffset) const
{
    int start = 0, end = 0;
    unitAt(offset, boundaryType, &start, &end);
    const int count = characterCount();
    if (end >= count || boundaryType == QAccessible::NoBoundary) {
        *startOffset = *endOffset = count;
        return QString();
    }
    // At least offset + 1, so a reader stepping forward never gets asked about the same position
    // twice.
    unitAt(qMax(end, offset + 1), boundaryType, startOffset, endOffset);
    return text(*startOffset, *endOffset);
}

int OutputAccessible::characterCount() const
{
    // The document counts a final paragraph separator that is not part of the text: "ab" counts 3
    // there and 2 here, an empty document 1 and 0. The result is also the last valid cursor
    // position.
    return qMax(0, view()->document()->characterCount() - 1);
}

QRect OutputAccessible::characterRect(int offset) const
{
    QTextCursor cursor(view()->document());
    cursor.setPosition(clamped(offset));
    // cursorRect() is relative to the viewport and already scrolled, hence the mapping through the
    // viewport, not the view.
    const QRect r = view()->cursorRect(cursor);
    return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int OutputAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    // cursorForPosition() would give the nearest position even for a point outside, so that case
    // is answered here.
    if (!view()->viewport()->rect().contains(local))
        return -1;
    return view()->cursorForPosition(local).position();
}

void OutputAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    QTextCursor cursor(view()->document());
    cursor.setPosition(clamped(endIndex));
    // The start is set last so that it is the caret end, the one cursorRect() measures.
    cursor.setPosition(clamped(startIndex), QTextCursor::KeepAnchor);
    const QRect r = view()->cursorRect(cursor);
    // Text already in sight does not move. Otherwise its start goes to the top edge where the
    // scroll range allows: at scroll value 500, a top of 320 leads to 820 and a top of -40 to 460.
    if (!view()->viewport()->rect().contains(r))
        view()->verticalScrollBar()->setValue(view()->verticalScrollBar()->value() + r.top());
}

// Reports no attributes, for a run of one character at the clamped offset; at the end of the text
// the run is empty.
QString OutputAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = clamped(offset);
    *endOffset = qMin(characterCount(), *startOffset + 1);
    return QString();
}
