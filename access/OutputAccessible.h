#pragma once

#include <QAccessibleWidget>

class QTextCursor;
class QTextEdit;

// An output view (the console, the reading pane) as assistive technology sees it: a read-only
// text of many lines with a caret, which a screen reader reads line by line. Qt presents a
// text browser as a label, which a screen reader neither reads by caret nor announces as text.
//
// Every query works on the document through a text cursor around the asked position; nothing
// here copies more of the document than was asked for (it may hold 250,000 lines).
class OutputAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit OutputAccessible(QTextEdit *view);

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                            int *endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                         int *endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    using QAccessibleWidget::text;

private:
    QTextEdit *view() const;
    int clamped(int offset) const;
    // The stretch of the given kind around the position: [*start, *end).
    void unitAt(int offset, QAccessible::TextBoundaryType boundaryType, int *start, int *end) const;
};
