#pragma once

#include "AnsiScanner.h"

#include <QStringList>
#include <QTextBrowser>
#include <QTextCharFormat>

class QMimeData;
class QTextCursor;

// The read-only output view that renders ANSI SGR colour sequences.
//
// The console keeps the rendition of the incoming stream (colours, underline, weight) in
// `format`, so a colour set at the very end of one chunk applies to the text of the next,
// and an SGR sequence cut in two by a read boundary is held back until the rest arrives
// (the scanning itself is AnsiScanner's). Keys and clicks are not used by the view; they
// are marked ignored so they travel on to the parent widgets.
//
// Everything the program writes into the view goes to the end of the document: the
// incoming stream (insertAnsiText) and its own plain texts (appendPlainText). A selection
// the player made (Select All from the context menu) is neither replaced nor changed.
//
// Display limits, so that a long session and a line without end stay cheap and visible:
//
// - A line longer than MaxParagraphLength characters is continued in a new paragraph of
//   the view. Toolkit text layout lays out a whole paragraph again whenever it grows, so
//   one growing paragraph would cost the square of its length. The continuation
//   paragraphs carry the block user state ContinuationState; copying a selection and
//   streamText() join them again, so the text reads as it was received. The session log
//   and the autologin never see the view and get the text unchanged.
// - Once the view holds more than MaxLines paragraphs, or its laid-out height passes
//   MaxDocumentHeight pixels, the oldest paragraphs are dropped in one batch (LineDropBatch
//   paragraphs, or the same share of them for the height rule). Toolkit text layout stops
//   painting a document taller than about 2^23 pixels (its fixed-point coordinates run
//   out), and the cost per chunk would otherwise grow with the session. The session log
//   keeps everything.
//
// Hook for other views on the same document (a reading pane): the drop is one removal at
// the start of the document through a QTextCursor, so QTextDocument::contentsChange reports
// it as (0, removedCharacters, 0); right after it, linesDropped(paragraphs) is emitted with
// the number of paragraphs (blocks) removed. Block numbers held before the drop are that
// much smaller afterwards.
class QTextConsole : public QTextBrowser
{
    Q_OBJECT

public:
    explicit QTextConsole(QWidget *parent = nullptr);

    // Inserts text at the end, turning ESC[...m sequences into character formats.
    void insertAnsiText(const QString &text);
    void applyAnsiCodes(QTextCursor &cursor, const QStringList &codes);

    // Inserts one of the program's own messages at the end, its SGR sequences rendered like
    // the stream's. It never touches the stream: a sequence the stream holds back stays held
    // for the stream's next chunk, and the message's own codes change neither the stream's
    // rendition nor its bright state.
    void insertStatusText(const QString &text);

    // Appends text at the end of the document without interpreting it, in the format in
    // force there: the view's own when its insertion point is at the end (the stream's
    // rendition, or a format set on the view on purpose), the stream's rendition while
    // the player holds a selection. The selection stays as it was.
    void appendPlainText(const QString &text);

    // Shows the end of the output, whatever the player had scrolled to.
    void scrollToBottom();

    // Forgets a sequence held back at the end of the previous chunk (a new connection
    // starts a new stream).
    void resetAnsiStream();

    // The document's text with the continuation paragraphs of long lines joined again.
    QString streamText() const;

    bool bright;

    // A tail longer than this is not held back but shown as text, so a stream of endless
    // parameters cannot make the console hoard memory.
    static constexpr int MaxHeldTail = AnsiScanner::MaxHeldTail;

    // Longest paragraph the view lays out; a longer line goes on in a new paragraph.
    static constexpr int MaxParagraphLength = 4096;
    // Block user state of a paragraph that continues the line of the paragraph before it.
    static constexpr int ContinuationState = 0x4b43;

    // Paragraphs kept in the view; more make it drop the oldest LineDropBatch at once. A
    // drop makes the layout move every remaining paragraph (about half a second for
    // 150,000), so batches are large and rare: their share of the cost per received line
    // stays small.
    static constexpr int MaxLines = 250000;
    static constexpr int LineDropBatch = 100000;
    // Laid-out height in pixels the view stays below (half the toolkit's painting limit),
    // for wrapped lines and large fonts that reach it before MaxLines.
    static constexpr qreal MaxDocumentHeight = 6000000;

signals:
    // The oldest `paragraphs` blocks were removed from the start of the document.
    void linesDropped(int paragraphs);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    void applyCode(QTextCharFormat &format, int code);
    void insertSegment(QTextCursor &cursor, QStringView text, int &lineLength);
    void keepFormatAtCursor(bool always);
    void restoreSelection(int anchor, int position);
    void dropOldLines();
    QString joinedText(int from, int to) const;

    AnsiScanner scanner;
    QTextCharFormat format; // rendition in force for the next character of the stream
};
