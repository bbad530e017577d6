#include "QTextConsole.h"

#include "AnsiColours.h"

#include <QAbstractTextDocumentLayout>
#include <QBrush>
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

    // Whoever puts the view's cursor back at the end (the main window after its help
    // texts) gets the rendition of the stream there, so plain insertions keep its colours.
    // QTextCursor::movePosition drops a cursor's own format even when the cursor stays
    // where it is, so a cursor set back at the end is caught through the format change.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { keepFormatAtCursor(false); });
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this] { keepFormatAtCursor(false); });
}

void QTextConsole::insertAnsiText(const QString &text)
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
    int lineLength = cursor.position() - cursor.block().position();

    AnsiScanner::Token token;
    while (scanner.next(token)) {
        if (token.kind == AnsiScanner::Kind::Text) {
            insertSegment(cursor, token.text, lineLength);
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
    return joinedText(0, document()->characterCount() - 1);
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

void QTextConsole::insertSegment(QTextCursor &cursor, QStringView text, int &lineLength)
{
    // lineLength counts the characters of the paragraph the cursor is in; a line that would
    // grow past MaxParagraphLength goes on in a continuation paragraph.
    const QChar *data = text.data();
    const int size = int(text.size());
    int start = 0;
    for (int i = 0; i < size; ++i) {
        if (breaksParagraph(data[i].unicode())) {
            lineLength = 0;
            continue;
        }
        if (lineLength >= MaxParagraphLength) {
            int cut = i;
            // A surrogate pair stays in one paragraph.
            if (cut > start && data[cut].isLowSurrogate() && data[cut - 1].isHighSurrogate())
                --cut;
            if (cut > start)
                cursor.insertText(QString::fromRawData(data + start, cut - start), format);
            cursor.insertBlock(cursor.blockFormat(), format);
            cursor.block().setUserState(ContinuationState);
            start = cut;
            lineLength = i - cut;
        }
        ++lineLength;
    }
    // The document copies the characters; no need for a string of our own per segment.
    if (size > start)
        cursor.insertText(QString::fromRawData(data + start, size - start), format);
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

void QTextConsole::dropOldLines()
{
    QTextDocument *doc = document();
    const int blocks = doc->blockCount();
    int drop = 0;
    if (blocks > MaxLines)
        drop = blocks - MaxLines + LineDropBatch;
    else if (blocks > 1 && doc->documentLayout()->documentSize().height() > MaxDocumentHeight)
        drop = qMax(1, int(qint64(blocks) * LineDropBatch / MaxLines));
    drop = qMin(drop, blocks - 1);
    if (drop <= 0)
        return;

    // One removal at the start, so other views on the document see it as one change.
    const int keptFrom = doc->findBlockByNumber(drop).position();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(keptFrom, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
    // The new first paragraph may have continued a dropped one; it now starts the view.
    doc->firstBlock().setUserState(-1);
    emit linesDropped(drop);
}

QString QTextConsole::joinedText(int from, int to) const
{
    QString out;
    QTextBlock block = document()->findBlock(from);
    bool first = true;
    while (block.isValid() && block.position() <= to) {
        const int start = qMax(from, block.position());
        const int stop = qMin(to, block.position() + block.length() - 1);
        if (!first && block.userState() != ContinuationState)
            out += QLatin1Char('\n');
        out += block.text().mid(start - block.position(), stop - start);
        first = false;
        block = block.next();
    }
    return out;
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
    data->setText(joinedText(from, to));
    return data;
}

void QTextConsole::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
}

void QTextConsole::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->ignore();
}

void QTextConsole::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}
