#pragma once

#include "ansi/AnsiScanner.h"
#include "ansi/ColourSpan.h"
#include "ansi/LayoutCost.h"
#include "console/ConsoleText.h"

#include <QStringList>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTimer>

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
// The view follows the end of the output: when the document is laid out anew (a font change
// with Ctrl + wheel) it stays at the bottom if it was there. A left click takes a selection
// away (Select All from the German context menu, shared with the reading pane) without moving
// the insertion point.
//
// Everything the program writes into the view goes to the end of the document: the
// incoming stream (insertAnsiText) and its own plain texts (appendPlainText). A selection
// the player made (Select All from the context menu) is neither replaced nor changed.
//
// Display limits, so that a long session and a line without end stay cheap and visible:
//
// - Up to LinesPerParagraph lines of the stream share one paragraph of the view, ended by
//   line separators (U+2028) instead of paragraph breaks; a minimum line height keeps them
//   spaced exactly as lines in paragraphs of their own. A paragraph costs the view a layout
//   object of several hundred bytes, and every paragraph is a step of the relayout after a
//   drop; so fewer paragraphs halve the memory per line and shorten that pause. The plain
//   text, copies and searches show each line on a line of its own as before.
// - A line longer than MaxParagraphLength characters is continued in a new paragraph of
//   the view. Toolkit text layout lays out a whole paragraph again whenever it grows, so
//   one growing paragraph would cost the square of its length. The continuation
//   paragraphs carry the block user state ContinuationState; copying a selection and
//   streamText() join them again, so the text reads as it was received. The session log
//   and the autologin never see the view and get the text unchanged.
// - A paragraph that would grow past MaxParagraphLength characters (a long line, or lines
//   together), or past MaxRunsPerParagraph changes of format, goes on in a new paragraph: a
//   continuation paragraph in the middle of a line.
// - Once the view holds more than MaxLines lines, or its laid-out height passes
//   MaxDocumentHeight pixels, the oldest paragraphs holding LineDropBatch lines (or the
//   same share of them for the height rule) are dropped in one removal. Toolkit text layout stops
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

    // Inserts text at the end, turning ESC[...m sequences into character formats. The spans
    // (the player's highlights) colour stretches of the shown characters in other colours of
    // the table; everything else keeps the stream's rendition.
    void insertAnsiText(const QString &text, const ColourSpans &spans = ColourSpans());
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

    // Appends a command the player sent, in the colour of the player's own commands, and
    // ends its line. The stream's rendition is not changed.
    void appendOwnCommand(const QString &command);
    // Own commands are shown in this colour of the table (cyan).
    static constexpr int OwnCommandColour = 6;

    // Shows the end of the output, whatever the player had scrolled to.
    void scrollToBottom();

    // Forgets a sequence held back at the end of the previous chunk (a new connection
    // starts a new stream).
    void resetAnsiStream();

    // The document's text with the continuation paragraphs of long lines joined again.
    QString streamText() const;

    // Lines shown: paragraphs and the line separators inside them.
    int lineCount() const;

    bool bright;

    // A tail longer than this is not held back but shown as text, so a stream of endless
    // parameters cannot make the console hoard memory.
    static constexpr int MaxHeldTail = AnsiScanner::MaxHeldTail;

    // Longest paragraph the view lays out; a longer line goes on in a new paragraph.
    static constexpr int MaxParagraphLength = 4096;
    // Block user state of a paragraph that continues the line of the paragraph before it.
    static constexpr int ContinuationState = ConsoleText::ContinuationState;
    // Lines of the stream kept in one paragraph, separated by line separators (U+2028): every
    // paragraph costs the view a layout object of several hundred bytes and a step of every
    // relayout after a drop, a line inside a paragraph only its text and one line record.
    static constexpr int LinesPerParagraph = 16;
    // Stretches of one format in a paragraph. The toolkit shapes every stretch on its own,
    // whenever the paragraph is laid out or painted; a line that changes colour every few
    // characters goes on in a continuation paragraph after this many, so its paragraphs
    // cost about what plain text costs.
    static constexpr int MaxRunsPerParagraph = 128;
    // Characters from U+0300 on (combining marks, joiners, scripts that are shaped in
    // clusters, symbols from fallback fonts) cost the shaper several times a Latin letter;
    // they count this many times towards MaxParagraphLength (LayoutCost).
    static constexpr int ComplexCharacterCost = LayoutCost::Complex;

    // Lines kept in the view; more make it drop the oldest LineDropBatch. Whatever the
    // batch, a drop makes the layout move every remaining paragraph (about 30 ms for a
    // full view), while the removal itself costs in proportion to the batch; small
    // batches keep every single pause short.
    static constexpr int MaxLines = 250000;
    static constexpr int LineDropBatch = 10000;
    // While text streams in, the view is drawn at most once in this many milliseconds (about
    // thirty times a second, like a terminal's jump scroll): a flood brings new text many
    // times a frame, and drawing each state of it would cost more than taking it in.
    static constexpr int PaintIntervalMs = 33;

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
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    void applyCode(QTextCharFormat &format, int code);
    // The paragraph the stream is writing into: its characters and line separators.
    struct Paragraph {
        int length = 0;
        int lines = 0;
        int runs = 0;         // stretches of one format
        int cost = 0;         // characters, those that are hard to shape counted several times
        bool laidOut = false; // there before this insertion: the layout has been done for it
    };
    void insertSegment(QTextCursor &cursor, QStringView text, Paragraph &paragraph,
                       const QTextCharFormat &fmt);
    void keepFormatAtCursor(bool always);
    void restoreSelection(int anchor, int position);
    void dropOldLines();
    void dropSelection();
    void applyLineHeight();
    void followEnd(int min, int max);

    // Drawing the view after an insertion: now, or once the paint interval is over.
    void paceDrawing();

    AnsiScanner scanner;
    QTimer paintPause;      // runs for PaintIntervalMs after the view was let draw
    QTextCharFormat format; // rendition in force for the next character of the stream
    bool atEnd = true;      // the view shows the end of the output
    qint64 separators = 0;  // line separators in the document
};
