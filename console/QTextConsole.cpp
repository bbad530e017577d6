#include "console/QTextConsole.h"

#include "ansi/AnsiColours.h"
#include "console/TextViewMenu.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <utility>

namespace
{

// Far beyond any real document height; the scroll bar clamps it to its maximum.
constexpr int ScrollToBottom = 0x0FFFFFFF;

// The sixteen solid brushes of the colour table (AnsiColours), the normal row first. Built
// once, because the hot path would otherwise allocate a brush per colour code.
const QBrush &tableBrush(int index, bool brightRow)
{
    static const std::array<QBrush, AnsiColours::Count> brushes = [] {
        std::array<QBrush, AnsiColours::Count> b;
        for (int i = 0; i < AnsiColours::Count; ++i)
            b[std::size_t(i)] = QBrush(QColor(QRgb(AnsiColours::rgb(i))));
        return b;
    }();
    return brushes[std::size_t((brightRow ? 8 : 0) + index)];
}

// The characters with which QTextCursor::insertText starts a new paragraph.
// Characters a monospaced face cannot draw right without OpenType shaping: combining marks
// (placed over the letter before them), joiners and variation selectors, and whatever lies
// beyond the basic plane (emoji and their sequences). The console's font asks for no shaping,
// which spares most of the cost of laying out a flood; text holding these gets it back.
inline bool needsShaping(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x0300)
        return false;
    if (c.isSurrogate() || (u >= 0xfe00 && u <= 0xfe0f))
        return true;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// The format for text that needs shaping: the same, with the font's usual shaping.
QTextCharFormat shapedFormat(const QTextCharFormat &fmt)
{
    QTextCharFormat shaped = fmt;
    shaped.setFontStyleStrategy(QFont::PreferDefault);
    return shaped;
}

inline bool breaksParagraph(ushort u)
{
    return u == '\n' || u == '\r' || u == 0x2029 || u == 0xfdd0 || u == 0xfdd1;
}

} // namespace

QTextConsole::QTextConsole(QWidget *parent) : QTextBrowser(parent), bright(false)
{
    // A read-only view never undoes anything; the undo stack would only cost memory and
    // time for every insertion of a run that may receive millions of lines.
    document()->setUndoRedoEnabled(false);

    // Lines run left to right, as on a terminal; a line of a right-to-left script is still
    // ordered within itself. A base direction that is not guessed spares the layout a
    // search for the first letter of every paragraph each time it moves the paragraphs
    // (a third of the pause when old lines are dropped), and keeps a paragraph whose
    // first line happens to be Hebrew from turning all its lines to the right margin.
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    document()->setDefaultTextOption(option);

    // Whoever puts the view's cursor back at the end (the main window after its help
    // texts) gets the rendition of the stream there, so plain insertions keep its colours.
    // QTextCursor::movePosition drops a cursor's own format even when the cursor stays
    // where it is, so a cursor set back at the end is caught through the format change.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { keepFormatAtCursor(false); });
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this] { keepFormatAtCursor(false); });

    // A font change lays the whole document out again, step by step, and the scroll range
    // grows with it; a view that showed the end keeps showing it instead of being left at
    // a pixel offset that now lies thousands of lines back.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this,
            [this](int value) { atEnd = value >= verticalScrollBar()->maximum(); });
    connect(verticalScrollBar(), &QAbstractSlider::rangeChanged, this, &QTextConsole::followEnd);
    applyLineHeight();

    paintPause.setSingleShot(true);
    paintPause.setInterval(PaintIntervalMs);
    connect(&paintPause, &QTimer::timeout, this, [this] {
        if (viewport()->updatesEnabled())
            return;
        // Drawn once with everything that came meanwhile; the next interval starts.
        viewport()->setUpdatesEnabled(true);
        paintPause.start();
    });
}

void QTextConsole::paceDrawing()
{
    // The first insertion after a quiet spell is drawn at once (a line typed and answered
    // shows without delay); further ones wait for the interval to end.
    if (paintPause.isActive())
        viewport()->setUpdatesEnabled(false);
    else
        paintPause.start();
}

void QTextConsole::applyLineHeight()
{
    // Inside a paragraph the toolkit spaces lines by the font's line spacing rounded up,
    // while a paragraph of one line takes the font's full height. A minimum line height of
    // that full height spaces both alike, so lines kept together in paragraphs look exactly as
    // lines in paragraphs of their own. New paragraphs take the format of the one before.
    QTextBlockFormat lines;
    lines.setLineHeight(QFontMetricsF(font()).height(), QTextBlockFormat::MinimumHeight);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(lines);
}

void QTextConsole::changeEvent(QEvent *event)
{
    if (event->type() != QEvent::FontChange) {
        QTextBrowser::changeEvent(event);
        return;
    }
    // The line height follows the font. Nothing is laid out while both change (the page size
    // of a document without one stops its layout); then the document is laid out once, in
    // steps, in the new size.
    QTextDocument *doc = document();
    const QSizeF page = doc->pageSize();
    doc->setPageSize(QSizeF());
    applyLineHeight();
    QTextBrowser::changeEvent(event);
    doc->setPageSize(page);
}

void QTextConsole::followEnd(int, int max)
{
    if (atEnd)
        verticalScrollBar()->setValue(max);
}

void QTextConsole::insertAnsiText(const QString &text, const ColourSpans &spans)
{
    scanner.feed(text);

    // The stream is appended at the end even while the player holds a selection (Select
    // All from the context menu): inserting there would replace the selected output.
    const QTextCursor view = textCursor();
    const bool selected = view.hasSelection();
    const int anchor = view.anchor();
    const int position = view.position();

    QTextCursor cursor(document());
    // Inside the edit block the cursor moves without asking the layout where it is.
    cursor.beginEditBlock();
    cursor.setPosition(document()->characterCount() - 1);
    Paragraph paragraph;
    paragraph.length = cursor.position() - cursor.block().position();
    paragraph.laidOut = paragraph.length > 0;
    const QString current = cursor.block().text();
    paragraph.lines = current.count(QChar(QChar::LineSeparator));
    paragraph.cost = LayoutCost::of(current);
    for (QTextBlock::iterator it = cursor.block().begin(); !it.atEnd(); ++it)
        ++paragraph.runs;

    AnsiScanner::Token token;
    int shown = 0;     // characters of text inserted so far, for the spans
    int spanIndex = 0; // the first span not yet passed
    while (scanner.next(token)) {
        if (token.kind == AnsiScanner::Kind::Text) {
            if (spans.isEmpty()) {
                insertSegment(cursor, token.text, paragraph, format);
                continue;
            }
            // The token in stretches: outside the spans in the stream's rendition, inside a
            // span in its colours.
            const int size = int(token.text.size());
            int at = 0;
            while (at < size) {
                while (spanIndex < spans.size() &&
                       spans[spanIndex].start + spans[spanIndex].length <= shown + at)
                    ++spanIndex;
                if (spanIndex == spans.size()) {
                    insertSegment(cursor, token.text.mid(at), paragraph, format);
                    break;
                }
                const ColourSpan &span = spans[spanIndex];
                const int spanStart = span.start - shown;
                if (at < spanStart) {
                    const int n = qMin(size, spanStart) - at;
                    insertSegment(cursor, token.text.mid(at, n), paragraph, format);
                    at += n;
                    continue;
                }
                const int n = qMin(size, spanStart + span.length) - at;
                QTextCharFormat marked = format;
                if (span.foreground >= 0)
                    marked.setForeground(tableBrush(span.foreground % 8, span.foreground >= 8));
                if (span.background >= 0)
                    marked.setBackground(tableBrush(span.background % 8, span.background >= 8));
                insertSegment(cursor, token.text.mid(at, n), paragraph, marked);
                at += n;
            }
            shown += size;
        } else {
            for (const int code : *token.codes)
                applyCode(format, code);
        }
    }
    // One edit block per chunk: the layout runs once for the chunk, not per segment.
    cursor.endEditBlock();

    if (selected)
        restoreSelection(anchor, position);
    dropOldLines();
    keepFormatAtCursor(true);
    paceDrawing();
}

void QTextConsole::insertStatusText(const QString &text)
{
    // The message runs through a scanner of its own from the stream's rendition; afterwards
    // the stream's scanner, rendition and bright state are back as they were.
    AnsiScanner streamScanner = std::exchange(scanner, AnsiScanner());
    const QTextCharFormat streamFormat = format;
    const bool streamBright = bright;
    insertAnsiText(text);
    // A message that ends in the beginning of a sequence shows it as text.
    const QString rest = scanner.heldTail().toString();
    if (!rest.isEmpty())
        appendPlainText(rest);
    scanner = std::move(streamScanner);
    format = streamFormat;
    bright = streamBright;
    keepFormatAtCursor(true);
}

void QTextConsole::applyAnsiCodes(QTextCursor &cursor, const QStringList &codes)
{
    QTextCharFormat f = cursor.charFormat();
    for (const QString &piece : codes) {
        int value = 0;
        if (AnsiScanner::parseCode(QStringView(piece), value))
            applyCode(f, value);
    }
    cursor.setCharFormat(f);
}

void QTextConsole::appendPlainText(const QString &text)
{
    const QTextCursor view = textCursor();
    if (!view.hasSelection() && view.atEnd()) {
        // The plain insertion of the base view, at its cursor, which is at the end.
        insertPlainText(text);
    } else {
        const int anchor = view.anchor();
        const int position = view.position();
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.setPosition(document()->characterCount() - 1);
        cursor.insertText(text, format);
        cursor.endEditBlock();
        if (view.hasSelection())
            restoreSelection(anchor, position);
    }
    dropOldLines();
}

void QTextConsole::appendOwnCommand(const QString &command)
{
    const QTextCursor view = textCursor();
    const bool selected = view.hasSelection();
    const int anchor = view.anchor();
    const int position = view.position();
    QTextCharFormat own = format;
    own.setForeground(tableBrush(OwnCommandColour, false));
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(document()->characterCount() - 1);
    cursor.insertText(command, own);
    cursor.insertText(QStringLiteral("\n"), format);
    cursor.endEditBlock();
    if (selected)
        restoreSelection(anchor, position);
    dropOldLines();
    keepFormatAtCursor(true);
}

void QTextConsole::scrollToBottom()
{
    verticalScrollBar()->setValue(ScrollToBottom);
}

void QTextConsole::resetAnsiStream()
{
    scanner.reset();
}

QString QTextConsole::streamText() const
{
    return ConsoleText::joined(document(), 0, document()->characterCount() - 1);
}

void QTextConsole::applyCode(QTextCharFormat &f, int code)
{
    switch (code) {
    case 0:
        f.clearBackground();
        f.clearForeground();
        f.setFontWeight(QFont::Normal);
        f.setFontUnderline(false);
        bright = false;
        break;
    case 1:
        // Bold is shown as the bright colour row only; the weight stays.
        bright = true;
        break;
    case 4:
        f.setFontUnderline(true);
        break;
    case 22:
        bright = false;
        break;
    case 24:
        f.setFontUnderline(false);
        break;
    case 39:
        f.clearForeground();
        break;
    case 49:
        f.clearBackground();
        break;
    default:
        if (code >= 30 && code <= 37)
            f.setForeground(tableBrush(code - 30, bright));
        else if (code >= 40 && code <= 47)
            f.setBackground(tableBrush(code - 40, bright));
        break;
    }
}

void QTextConsole::insertSegment(QTextCursor &cursor, QStringView text, Paragraph &paragraph,
                                 const QTextCharFormat &fmt)
{
    // Lines go into the current paragraph, each ended by a line separator, until it holds
    // LinesPerParagraph lines; then a line feed starts a new paragraph. A paragraph that would
    // grow past MaxParagraphLength characters in the middle of a line goes on in a
    // continuation paragraph.
    const QChar *data = text.data();
    const int size = int(text.size());
    QString piece;
    piece.reserve(size);
    // A new stretch of format: a paragraph that has enough of them goes on in a new one.
    if (size > 0 && paragraph.runs >= MaxRunsPerParagraph && paragraph.length > 0 &&
        !data[0].isLowSurrogate()) {
        cursor.insertBlock(cursor.blockFormat(), fmt);
        cursor.block().setUserState(ContinuationState);
        paragraph = Paragraph();
    }
    ++paragraph.runs;
    bool shapes = false; // the piece holds text that needs shaping
    auto flush = [&] {
        if (!piece.isEmpty()) {
            cursor.insertText(piece, shapes ? shapedFormat(fmt) : fmt);
            piece.clear();
            shapes = false;
        }
    };
    for (int i = 0; i < size; ++i) {
        const QChar c = data[i];
        const ushort u = c.unicode();
        if (u == '\n') {
            // A paragraph laid out before only gets the rest of its line: another line in it
            // would lay all its lines out again.
            if (!paragraph.laidOut && paragraph.lines + 1 < LinesPerParagraph &&
                paragraph.cost < MaxParagraphLength) {
                piece += QChar(QChar::LineSeparator);
                ++paragraph.length;
                ++paragraph.cost;
                ++paragraph.lines;
                ++separators;
            } else {
                flush();
                cursor.insertBlock(cursor.blockFormat(), fmt);
                paragraph = Paragraph();
            }
            continue;
        }
        if (breaksParagraph(u)) {
            // The toolkit makes a paragraph of it.
            piece += c;
            paragraph = Paragraph();
            continue;
        }
        if (paragraph.length >= MaxParagraphLength || paragraph.cost >= MaxParagraphLength) {
            // A surrogate pair stays in one paragraph.
            QChar high;
            if (c.isLowSurrogate() && !piece.isEmpty() && QChar(piece.back()).isHighSurrogate()) {
                high = QChar(piece.back());
                piece.chop(1);
            }
            flush();
            cursor.insertBlock(cursor.blockFormat(), fmt);
            cursor.block().setUserState(ContinuationState);
            paragraph = Paragraph();
            if (!high.isNull()) {
                piece += high;
                ++paragraph.length;
                paragraph.cost += LayoutCost::of(high.unicode());
            }
        }
        if (u == QChar::LineSeparator) {
            ++paragraph.lines;
            ++separators;
        }
        piece += c;
        shapes = shapes || needsShaping(c);
        ++paragraph.length;
        paragraph.cost += LayoutCost::of(u);
    }
    // The document copies the characters.
    flush();
}

void QTextConsole::keepFormatAtCursor(bool always)
{
    // Only an insertion point at the end takes the stream's rendition; a selection would
    // have the format applied to the selected text instead.
    const QTextCursor view = textCursor();
    if (view.hasSelection() || !view.atEnd())
        return;
    const QTextCharFormat current = view.charFormat();
    if (current == format)
        return;
    if (!always) {
        // A cursor that merely reads the format of the text before it takes the stream's
        // rendition; a format that other code set on purpose (setTextColor) stays. Inside
        // an edit block the probe reads the document without asking the layout where it
        // is, so a long document is not laid out for it.
        QTextCursor probe(document());
        probe.beginEditBlock();
        probe.setPosition(view.position());
        const bool readsDocument = probe.charFormat() == current;
        probe.endEditBlock();
        if (!readsDocument)
            return;
    }
    setCurrentCharFormat(format);
}

void QTextConsole::restoreSelection(int anchor, int position)
{
    const QTextCursor view = textCursor();
    if (view.anchor() == anchor && view.position() == position)
        return;
    // The selection ended at the end of the document and grew with the insertion.
    QTextCursor kept(document());
    kept.setPosition(anchor);
    kept.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(kept);
}

int QTextConsole::lineCount() const
{
    return document()->blockCount() + int(separators);
}

void QTextConsole::dropOldLines()
{
    QTextDocument *doc = document();
    const int blocks = doc->blockCount();
    const int lines = lineCount();
    int lineTarget = 0;
    if (lines > MaxLines)
        lineTarget = lines - MaxLines + LineDropBatch;
    else if (blocks > 1 && doc->documentLayout()->documentSize().height() > MaxDocumentHeight)
        lineTarget = qMax(1, int(qint64(lines) * LineDropBatch / MaxLines));
    if (lineTarget <= 0)
        return;

    // Whole paragraphs, as many as hold the lines to drop; the newest paragraph stays.
    int drop = 0;
    int droppedLines = 0;
    qint64 droppedSeparators = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid() && b.next().isValid() && droppedLines < lineTarget;
         b = b.next()) {
        const int inside = b.text().count(QChar(QChar::LineSeparator));
        droppedSeparators += inside;
        droppedLines += 1 + inside;
        ++drop;
    }
    if (drop <= 0)
        return;

    // One removal at the start, so other views on the document see it as one change.
    const int keptFrom = doc->findBlockByNumber(drop).position();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(keptFrom, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    separators -= droppedSeparators;
    // The new first paragraph may have continued a dropped one; it now starts the view.
    doc->firstBlock().setUserState(-1);
    emit linesDropped(drop);
}

QMimeData *QTextConsole::createMimeDataFromSelection() const
{
    // A selection over a long line copies the line as it was received, without the breaks
    // between its continuation paragraphs; any other selection copies as the base view does.
    const QTextCursor view = textCursor();
    const int from = view.selectionStart();
    const int to = view.selectionEnd();
    bool continued = false;
    for (QTextBlock b = document()->findBlock(from).next(); b.isValid() && b.position() <= to; b = b.next()) {
        if (b.userState() == ContinuationState) {
            continued = true;
            break;
        }
    }
    if (!continued)
        return QTextBrowser::createMimeDataFromSelection();
    auto *data = new QMimeData;
    data->setText(ConsoleText::joined(document(), from, to));
    return data;
}

void QTextConsole::dropSelection()
{
    QTextCursor view = textCursor();
    if (!view.hasSelection())
        return;
    // The insertion point stays where the program's texts go: the end.
    view.movePosition(QTextCursor::End);
    setTextCursor(view);
}

void QTextConsole::mousePressEvent(QMouseEvent *event)
{
    // A left click takes the player's selection away; the right button keeps it for the
    // context menu's "Kopieren". Neither moves the insertion point or starts a selection.
    if (event->button() == Qt::LeftButton)
        dropSelection();
    event->ignore();
}

void QTextConsole::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        dropSelection();
    event->ignore();
}

void QTextConsole::contextMenuEvent(QContextMenuEvent *event)
{
    TextViewMenu::exec(this, event);
}

void QTextConsole::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}
