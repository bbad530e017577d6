#include "console/QTextConsole.h"

#include "console/TextViewMenu.h"
#include "scrollback/ScrollbackStore.h"
#include "scrollback/ScrollbackText.h"
#include "scrollback/StreamInterpreter.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace
{

// Far beyond any real document height; the scroll bar clamps it to its maximum.
constexpr int ScrollToBottom = 0x0FFFFFFF;
// Lines a flood leaves in the document at least when it takes only the newest.
constexpr int FloodLines = 100;

// The rendition a character format stands for: its colours, underline and a weight set to
// normal. What a format has beyond that (fonts, sizes) the scrollback does not keep.
Rendition renditionOf(const QTextCharFormat &f)
{
    Rendition r;
    if (f.hasProperty(LineRenderer::StoredForeground))
        r.foreground = f.property(LineRenderer::StoredForeground).toUInt();
    else if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
        r.foreground = Rendition::colour(f.foreground().color().rgb() & 0xffffffu);
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        r.background = Rendition::colour(f.background().color().rgb() & 0xffffffu);
    r.setFlag(Rendition::Underline, f.fontUnderline());
    r.setFlag(Rendition::NormalWeight,
              f.hasProperty(QTextFormat::FontWeight) && f.fontWeight() == int(QFont::Normal));
    return r;
}

} // namespace

QTextConsole::QTextConsole(QWidget *parent)
    : QTextBrowser(parent), bright(false), m_ownStore(std::make_unique<ScrollbackStore>()),
      m_ownWriter(std::make_unique<ScrollbackWriter>(m_ownStore.get())), m_renderer(document())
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
    // Select All (the context menu's, or a selection of the whole document) means every line.
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (m_editing)
            return;
        const QTextCursor view = textCursor();
        m_allSelected = view.hasSelection() && view.selectionStart() == 0 &&
                        view.selectionEnd() == document()->characterCount() - 1;
    });
    document()->documentLayout(); // a document reports its changes once it has a layout
    connect(document(), &QTextDocument::contentsChange, this, &QTextConsole::onDocumentChange);

    // A font change lays the document out again, step by step, and the scroll range grows
    // with it; a view that showed the end keeps showing it.
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this,
            [this](int value) { m_atEnd = value >= verticalScrollBar()->maximum(); });
    connect(verticalScrollBar(), &QAbstractSlider::rangeChanged, this, &QTextConsole::followEnd);

    m_paintPause.setSingleShot(true);
    m_paintPause.setInterval(PaintIntervalMs);
    connect(&m_paintPause, &QTimer::timeout, this, &QTextConsole::onPaintPauseOver);

    attach(m_ownWriter.get());
}

QTextConsole::~QTextConsole()
{
    disconnect(m_appended);
}

void QTextConsole::setWriter(ScrollbackWriter *writer)
{
    attach(writer ? writer : m_ownWriter.get());
}

void QTextConsole::attach(ScrollbackWriter *writer)
{
    disconnect(m_appended);
    m_writer = writer;
    m_appended = connect(writer->store(), &ScrollbackStore::appended, this, &QTextConsole::onStoreAppended);
    bright = writer->stream().bright();
    m_needsReset = true;
    render();
}

void QTextConsole::insertAnsiText(const QString &text, const ColourSpans &spans)
{
    m_writer->writeStream(text, spans);
    bright = m_writer->stream().bright();
    keepFormatAtCursor(true);
}

void QTextConsole::applyAnsiCodes(QTextCursor &cursor, const QStringList &codes)
{
    Rendition r = renditionOf(cursor.charFormat());
    for (const QString &piece : codes) {
        int value = 0;
        if (AnsiScanner::parseCode(QStringView(piece), value))
            StreamInterpreter::applyCode(r, bright, value);
    }
    m_writer->stream().setBright(bright);
    QTextCharFormat f = cursor.charFormat();
    f.clearForeground();
    f.clearBackground();
    f.clearProperty(LineRenderer::StoredForeground);
    f.merge(m_renderer.format(r, false));
    f.setFontUnderline(r.underline());
    cursor.setCharFormat(f);
}

void QTextConsole::insertStatusText(const QString &text)
{
    m_writer->writeStatus(text);
    keepFormatAtCursor(true);
}

void QTextConsole::appendPlainText(const QString &text)
{
    const QTextCursor view = textCursor();
    if (!view.hasSelection() && view.atEnd())
        m_writer->writePlain(text, renditionOf(currentCharFormat()));
    else
        m_writer->writePlain(text);
}

void QTextConsole::appendOwnCommand(const QString &command)
{
    m_writer->writeCommand(command, true);
    keepFormatAtCursor(true);
}

void QTextConsole::scrollToBottom()
{
    verticalScrollBar()->setValue(ScrollToBottom);
}

void QTextConsole::resetAnsiStream()
{
    m_writer->stream().resetStream();
}

QString QTextConsole::streamText() const
{
    return ScrollbackText::between(*scrollback(), {m_renderer.firstLine(), m_renderer.firstColumn()},
                                   ScrollbackText::end(*scrollback()));
}

int QTextConsole::lineCount() const
{
    return m_renderer.lineCount() + 1;
}

bool QTextConsole::placeOf(int position, qint64 *line, int *column) const
{
    return m_renderer.placeOf(position, line, column);
}

int QTextConsole::positionOf(qint64 line, int column) const
{
    if (line < m_renderer.firstLine() || line > m_renderer.endLine() ||
        (line == m_renderer.firstLine() && column < m_renderer.firstColumn()))
        return -1;
    return m_renderer.positionOf(line, column);
}

int QTextConsole::viewRows() const
{
    const qreal rowHeight = QFontMetricsF(font()).lineSpacing();
    return int(viewport()->height() / qMax<qreal>(1, rowHeight)) + 1;
}

QTextCharFormat QTextConsole::streamFormat()
{
    return m_renderer.format(m_writer->stream().rendition(), false);
}

void QTextConsole::onStoreAppended()
{
    bright = m_writer->stream().bright();
    if (m_editing)
        return;
    // Within an interval, once the view has been drawn, or once many more lines than it shows
    // have come (a flood), the game's text waits for the end of the interval and the document
    // then takes the newest lines: the view is drawn about thirty times a second however often
    // text comes, and lines in between that would scroll out unseen never enter the document.
    // Changes before the view was drawn again cost no drawing of their own and are taken at once.
    // Our own texts (a command, a status text, a help text) come seldom and show at once.
    if (isVisible() && m_paintPause.isActive() &&
        (m_drawnInInterval || m_linesSinceDraw > qMax(viewRows(), FloodLinesPerInterval)) &&
        !newestIsOwnText()) {
        m_pending = true;
        return;
    }
    render();
}

bool QTextConsole::newestIsOwnText() const
{
    // Asked only while the game's text would wait: reading the newest whole line decodes it.
    if (m_linesSinceDraw > FloodLinesPerInterval)
        return false;
    const ScrollbackStore *store = scrollback();
    const StyledLine::Kind newest =
        store->hasOpenLine() ? store->openLine().kind : store->line(store->endLine() - 1).kind;
    return newest != StyledLine::Kind::Game;
}

void QTextConsole::onPaintPauseOver()
{
    // The document takes the newest of what came meanwhile, and the next interval starts.
    m_linesSinceDraw = 0;
    if (m_pending)
        renderLines(true);
}

void QTextConsole::render()
{
    renderLines(false);
}

void QTextConsole::renderLines(bool deferred)
{
    m_pending = false;
    const ScrollbackStore *store = scrollback();
    const qint64 end = store->endLine();
    const StyledLine &open = store->openLine();
    if (!m_needsReset && m_renderer.endLine() == end && m_renderer.openShown() == open.text.size())
        return;

    // The stream is appended at the end even while the player holds a selection (Select
    // All from the context menu): inserting there would replace the selected output.
    const QTextCursor view = textCursor();
    const bool selected = view.hasSelection();
    int anchor = view.anchor();
    int position = view.position();
    bool rebuilt = false;

    m_editing = true;
    // Too far behind (a flood, or lines written while the document was elsewhere): the
    // document starts afresh with the newest lines, as many as it keeps, or in a flood as
    // many as the view can use.
    const qint64 behind = end - m_renderer.endLine();
    const qint64 keep = deferred ? qMax(2 * viewRows(), FloodLines) : LiveLines;
    if (m_needsReset || m_renderer.endLine() < store->firstLine() || behind > keep ||
        (behind == 0 && m_renderer.openShown() > open.text.size())) {
        const qint64 first = qMax(qMax(store->firstLine(), m_floorLine), end - keep);
        m_renderer.reset(first);
        if (first == m_floorLine)
            m_renderer.restartAt(first, m_floorColumn);
        m_needsReset = false;
        rebuilt = true;
    }
    const qint64 from = m_renderer.endLine();
    const int openFrom = m_renderer.openShown();
    QTextCursor cursor(document());
    // Inside the edit block the cursor moves without asking the layout where it is.
    cursor.beginEditBlock();
    StyledLine line;
    while (m_renderer.endLine() < end) {
        store->readLine(m_renderer.endLine(), line);
        m_renderer.extend(cursor, line, true);
    }
    m_renderer.extend(cursor, open, false);
    cursor.endEditBlock();
    m_linesSinceDraw += int(m_renderer.endLine() - from);

    const int removed = trim();
    if (rebuilt && m_allSelected) {
        // Select All goes on covering what the document shows now.
        QTextCursor everything(document());
        everything.select(QTextCursor::Document);
        setTextCursor(everything);
    } else if (selected && !rebuilt) {
        restoreSelection(anchor - removed, position - removed);
    }
    m_editing = false;
    if (m_renderer.endLine() != from || m_renderer.openShown() != openFrom)
        paceDrawing();
}

int QTextConsole::trim()
{
    QTextDocument *doc = document();
    int drop = 0;
    if (m_renderer.lineCount() > LiveLines + LiveDropBatch)
        drop = m_renderer.lineCount() - LiveLines;
    else if (m_renderer.lineCount() > 1 && doc->documentLayout()->documentSize().height() > MaxDocumentHeight)
        drop = qMax(1, m_renderer.lineCount() / 10);
    if (drop <= 0)
        return 0;
    const int paragraphs = m_renderer.paragraphsOf(drop);
    const int characters = m_renderer.dropFront(drop);
    emit linesDropped(paragraphs);
    return characters;
}

void QTextConsole::onDocumentChange(int position, int removed, int added)
{
    // A change of formats only moves no text.
    if (m_editing || removed == added)
        return;
    const ScrollbackStore *store = scrollback();
    if (removed > 0 && document()->characterCount() <= 1) {
        // The view was cleared (QTextEdit::clear): it goes on from the end of the store,
        // which keeps everything, and never shows what came before again.
        m_floorLine = store->endLine();
        m_floorColumn = int(store->openLine().text.size());
        m_renderer.restartAt(m_floorLine, m_floorColumn);
        m_needsReset = false;
        m_pending = false;
        return;
    }
    const bool upToDate = !m_needsReset && m_renderer.endLine() == store->endLine() &&
                          m_renderer.openShown() == store->openLine().text.size();
    if (removed == 0 && upToDate && position + added == document()->characterCount() - 1) {
        importEdit(position, added);
        m_renderer.adopt(store->endLine(), int(store->openLine().text.size()));
        return;
    }
    // Anything else: the document is made from the store again, once this change is over.
    m_needsReset = true;
    QMetaObject::invokeMethod(this, &QTextConsole::render, Qt::QueuedConnection);
}

void QTextConsole::importEdit(int position, int added)
{
    // Text the base view inserted at its cursor, at the end: into the store as plain text,
    // paragraph by paragraph, in the formats it was given.
    m_editing = true;
    const int end = position + added;
    for (QTextBlock block = document()->findBlock(position); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (block.position() > position)
            m_writer->writePlain(QStringLiteral("\n"));
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int a = qMax(position, fragment.position());
            const int b = qMin(end, fragment.position() + fragment.length());
            if (a < b)
                m_writer->writePlain(fragment.text().mid(a - fragment.position(), b - a),
                                     renditionOf(fragment.charFormat()));
        }
    }
    m_editing = false;
}

void QTextConsole::paceDrawing()
{
    // An interval starts with the first lines after a quiet spell, which are shown at once (a
    // line typed and answered shows without delay). The view itself is never kept from
    // drawing: while it waits, its document does not change, so there is nothing to draw, and
    // a view kept from drawing would show blank where it scrolls.
    if (!m_paintPause.isActive()) {
        m_paintPause.start();
        m_drawnInInterval = false;
    }
}

bool QTextConsole::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Paint)
        m_drawnInInterval = true;
    return QTextBrowser::viewportEvent(event);
}

void QTextConsole::changeEvent(QEvent *event)
{
    if (event->type() != QEvent::FontChange) {
        QTextBrowser::changeEvent(event);
        return;
    }
    // Nothing is laid out while the font changes (the page size of a document without one
    // stops its layout); then the document is laid out once, in the new size.
    QTextDocument *doc = document();
    const QSizeF page = doc->pageSize();
    doc->setPageSize(QSizeF());
    QTextBrowser::changeEvent(event);
    doc->setPageSize(page);
}

void QTextConsole::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // A taller view than the document fills takes more of the newest lines.
    if (m_renderer.lineCount() + 1 < viewRows() && scrollback()->firstLine() < m_renderer.firstLine()) {
        m_needsReset = true;
        render();
    }
}

void QTextConsole::followEnd(int, int max)
{
    if (m_atEnd)
        verticalScrollBar()->setValue(max);
}

void QTextConsole::keepFormatAtCursor(bool always)
{
    // Only an insertion point at the end takes the stream's rendition; a selection would
    // have the format applied to the selected text instead.
    const QTextCursor view = textCursor();
    if (view.hasSelection() || !view.atEnd())
        return;
    const QTextCharFormat format = streamFormat();
    const QTextCharFormat current = view.charFormat();
    if (current == format)
        return;
    if (!always) {
        // A cursor that merely reads the format of the text before it takes the stream's
        // rendition; a format that other code set on purpose (setTextColor) stays. Inside
        // an edit block the probe reads the document without asking the layout where it
        // is, so the document is not laid out for it.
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
    const int last = document()->characterCount() - 1;
    QTextCursor kept(document());
    kept.setPosition(qBound(0, anchor, last));
    kept.setPosition(qBound(0, position, last), QTextCursor::KeepAnchor);
    setTextCursor(kept);
}

QMimeData *QTextConsole::createMimeDataFromSelection() const
{
    // The text comes from the store: a long line as it was received, and with Select All
    // every stored line, also those the document no longer holds.
    const QTextCursor view = textCursor();
    ScrollbackText::Place from{m_renderer.firstLine(), 0};
    ScrollbackText::Place to = ScrollbackText::end(*scrollback());
    const bool beyond = m_allSelected && scrollback()->firstLine() < m_renderer.firstLine();
    // Select All starts at the oldest stored line; the selection's end is where it ends.
    if (m_allSelected)
        from.line = scrollback()->firstLine();
    else
        m_renderer.placeOf(view.selectionStart(), &from.line, &from.column);
    m_renderer.placeOf(view.selectionEnd(), &to.line, &to.column);
    auto *data = new QMimeData;
    // The formatted copy shows no times; while they are shown, the plain text alone is copied.
    if (!beyond && !m_copyTimes) {
        // The formats as the base view gives them, for what the document shows.
        std::unique_ptr<QMimeData> formatted(QTextBrowser::createMimeDataFromSelection());
        if (formatted && formatted->hasHtml())
            data->setHtml(formatted->html());
    }
    data->setText(ScrollbackText::between(*scrollback(), from, to, m_copyTimes));
    return data;
}

void QTextConsole::setColourMap(std::function<quint32(quint32)> map)
{
    m_renderer.setColourMap(std::move(map));
    m_needsReset = true;
    render();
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
