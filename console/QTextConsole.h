#pragma once

#include "ansi/AnsiScanner.h"
#include "ansi/ColourSpan.h"
#include "console/LineRenderer.h"
#include "scrollback/ScrollbackWriter.h"

#include <QStringList>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTimer>

#include <memory>

class QMimeData;
class QTextCursor;
class ScrollbackStore;

// The read-only output view that renders ANSI SGR colour sequences.
//
// The console is a view over the scrollback (ScrollbackStore): everything the program writes
// goes into the store, through the store's writer (ScrollbackWriter) with its one stream
// interpreter, and the console shows the newest lines of the store in its document, each
// line a paragraph of its own. insertAnsiText and the other writing functions below are thin
// entries into that path. The console has a store of its own until setWriter() gives it the
// session's.
//
// Keys and clicks are not used by the view; they are marked ignored so they travel on to the
// parent widgets. A left click takes a selection away (Select All from the German context
// menu) without moving the insertion point. Select All and copy reach every stored line.
//
// What the document holds, so that a long evening and a flood stay cheap:
//
// - At most about LiveLines of the newest lines; older ones are let go from the document (the
//   store keeps them, and the reading pane shows them). A line longer than MaxParagraphLength
//   characters goes on in continuation paragraphs (LineRenderer).
// - While text streams in, the view is drawn about once in PaintIntervalMs: once it has been
//   drawn in an interval, the document waits for the interval's end. Lines that would scroll
//   out of the view before it is drawn again never enter the document: once
//   FloodLinesPerInterval lines (or more than the view shows) have entered in an interval, the
//   document waits for the end of the interval and then takes only the newest.
// - Text written into the document by other means (the base view's plain insertion at its
//   cursor) is taken into the store as plain text, in the formats it was given.
class QTextConsole : public QTextBrowser
{
    Q_OBJECT

public:
    explicit QTextConsole(QWidget *parent = nullptr);
    ~QTextConsole() override;

    // The writer (and with it the store and the stream's interpreter) the console shows; its
    // own unless another is given. The given one outlives the console or is set back first.
    void setWriter(ScrollbackWriter *writer);
    ScrollbackWriter *writer() const { return m_writer; }
    ScrollbackStore *scrollback() const { return m_writer->store(); }

    // Inserts text at the end, turning ESC[...m sequences into character formats. The spans
    // (the player's highlights) colour stretches of the shown characters in other colours of
    // the table; everything else keeps the stream's rendition.
    void insertAnsiText(const QString &text, const ColourSpans &spans = ColourSpans());
    // Applies one sequence's parameters, in order, to the character format of the cursor and
    // to `bright`: the interpreter's code table.
    void applyAnsiCodes(QTextCursor &cursor, const QStringList &codes);

    // Inserts one of the program's own messages at the end, its SGR sequences rendered like
    // the stream's. It never touches the stream (ScrollbackWriter::writeStatus).
    void insertStatusText(const QString &text);

    // Appends text at the end without interpreting it, in the format in force there: the
    // view's own when its insertion point is at the end (the stream's rendition, or a format
    // set on the view on purpose), the stream's rendition while the player holds a selection.
    // The selection stays as it was.
    void appendPlainText(const QString &text);

    // Appends a command the player sent, in the colour of the player's own commands, and
    // ends its line. The stream's rendition is not changed.
    void appendOwnCommand(const QString &command);

    // Shows the end of the output, whatever the player had scrolled to.
    void scrollToBottom();

    // Readable colours: the colour a stored text colour is shown in (LineRenderer::setColourMap),
    // or none; what the console shows is laid out again in it.
    void setColourMap(std::function<quint32(quint32)> map);
    // Copies begin every line whose start they hold with its arrival time (the times are shown).
    void setCopyTimes(bool on) { m_copyTimes = on; }

    // Forgets a sequence held back at the end of the previous chunk (a new connection
    // starts a new stream).
    void resetAnsiStream();

    // The text of the lines the console shows (and of those it is about to show), as it was
    // received: a long line whole, lines ended by line feeds.
    QString streamText() const;

    // Lines the document holds: the whole lines and the open one.
    int lineCount() const;
    // The stored line a document position shows, and where in it; false outside the lines.
    bool placeOf(int position, qint64 *line, int *column) const;
    // The document position of a place in a stored line the document holds; -1 for one it
    // does not hold.
    int positionOf(qint64 line, int column) const;

    // Mirrors the stream interpreter's bright state after every write.
    bool bright;

    // Lines the document keeps; past LiveLines + LiveDropBatch the oldest go, LiveDropBatch
    // or more at a time.
    static constexpr int LiveLines = 2000;
    static constexpr int LiveDropBatch = 500;
    // While text streams in, the document takes the newest lines about thirty times a second,
    // like a terminal's jump scroll.
    static constexpr int PaintIntervalMs = 33;
    // Lines that enter the document in one interval before a flood waits for the next.
    static constexpr int FloodLinesPerInterval = 200;
    // Laid-out height in pixels the document stays below (half the toolkit's painting limit),
    // for huge fonts that reach it before LiveLines.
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
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    void attach(ScrollbackWriter *writer);
    void onStoreAppended();
    void onDocumentChange(int position, int removed, int added);
    void importEdit(int position, int added);
    // Brings the document up to the store.
    void render();
    void renderLines(bool deferred);
    // Lets the oldest lines of the document go; returns the characters removed.
    int trim();
    int viewRows() const;
    QTextCharFormat streamFormat();
    void keepFormatAtCursor(bool always);
    void restoreSelection(int anchor, int position);
    void dropSelection();
    void followEnd(int min, int max);
    // The interval of a flood starts with an insertion after a quiet spell.
    void paceDrawing();
    // The newest text in the store is our own (a command, a status text, a help text), and the
    // interval has not yet taken a flood's worth of lines.
    bool newestIsOwnText() const;
    void onPaintPauseOver();

    std::unique_ptr<ScrollbackStore> m_ownStore;
    std::unique_ptr<ScrollbackWriter> m_ownWriter;
    ScrollbackWriter *m_writer = nullptr;
    QMetaObject::Connection m_appended;
    LineRenderer m_renderer;
    QTimer m_paintPause;            // runs for PaintIntervalMs after the view was let draw
    int m_linesSinceDraw = 0;       // lines that entered the document in this interval
    bool m_drawnInInterval = false; // the view was drawn since the interval began
    bool m_pending = false;         // the store has more than the document, for the end of the interval
    bool m_needsReset = false;
    // Where the view was last cleared: it shows nothing before this place again.
    qint64 m_floorLine = 0;
    int m_floorColumn = 0;
    bool m_editing = false;     // the document is being changed by the console itself
    bool m_atEnd = true;        // the view shows the end of the output
    bool m_allSelected = false; // Select All: a copy takes every stored line
    bool m_copyTimes = false;
};
