#include "console/QReadingPane.h"

#include "console/QTextConsole.h"
#include "console/TextViewMenu.h"
#include "scrollback/ScrollbackStore.h"
#include "scrollback/ScrollbackText.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLayout>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

namespace
{

// The window of stored lines the document holds: this many pages, and at least this many
// lines, around the top line; it moves once the top comes within a page of its edge.
constexpr int WindowPages = 6;
constexpr int WindowLinesAtLeast = 300;

} // namespace

QReadingPane::QReadingPane(QTextConsole *view, QWidget *parent)
    : QTextBrowser(parent), m_console(view), m_store(view->scrollback()), m_renderer(document()),
      m_bar(new QScrollBar(Qt::Vertical, this)), m_finder(new ScrollbackFind(m_store, this))
{
    setObjectName(QStringLiteral("txtReadingPane"));
    setAccessibleName(QStringLiteral("Lesebereich"));
    m_bar->setObjectName(QStringLiteral("sbReadingPane"));
    m_bar->setAccessibleName(QStringLiteral("Lesebereich-Position"));
    setFont(m_console->font());
    document()->setUndoRedoEnabled(false);
    setOpenLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setCursorWidth(0);
    // The view's own scroll bar only moves it within its window of lines; the one the player
    // sees spans the whole scrollback.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, m_bar->sizeHint().width(), 0);
    hide();

    m_console->installEventFilter(this);
    connect(m_console->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &QReadingPane::onConsoleAction);
    connect(m_bar, &QAbstractSlider::actionTriggered, this, &QReadingPane::onBarAction);
    connect(m_bar, &QAbstractSlider::sliderMoved, this, [this](int value) {
        if (!m_moving)
            showTop(m_store->firstLine() + value, 0);
    });
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this, &QReadingPane::onInnerScroll);
    connect(m_store, &ScrollbackStore::appended, this, &QReadingPane::onStoreChanged);
    connect(m_store, &ScrollbackStore::dropped, this, &QReadingPane::onStoreChanged);
    connect(m_finder, &ScrollbackFind::finished, this, &QReadingPane::onFound);
    connect(this, &QTextEdit::selectionChanged, this, [this] {
        if (!m_moving)
            m_allSelected = false;
    });
}

QReadingPane::~QReadingPane() = default;

int QReadingPane::rowHeight() const
{
    return qMax(1, qRound(QFontMetricsF(font()).lineSpacing()));
}

int QReadingPane::pageLines() const
{
    return qMax(1, viewport()->height() / rowHeight());
}

qint64 QReadingPane::totalLines() const
{
    return m_store->lineCount() + (m_store->hasOpenLine() ? 1 : 0);
}

qint64 QReadingPane::lastTop() const
{
    // The top line of the last page: the console below shows the same lines.
    return m_store->firstLine() + qMax<qint64>(0, totalLines() - pageLines());
}

void QReadingPane::updateBar()
{
    m_moving = true;
    const qint64 range = lastTop() - m_store->firstLine();
    m_bar->setRange(0, int(qMin<qint64>(range, INT_MAX)));
    m_bar->setPageStep(pageLines());
    m_bar->setSingleStep(3);
    m_bar->setValue(int(qBound<qint64>(0, m_top - m_store->firstLine(), INT_MAX)));
    m_moving = false;
}

void QReadingPane::setOpen(bool on)
{
    if (m_open == on)
        return;
    m_open = on;
    setVisible(on);
    // Sizes now, not at the next layout pass: the pane's page is needed right away.
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->activate();
    // The console got smaller or larger; it keeps showing the newest line.
    m_console->scrollToBottom();
    if (!on) {
        m_moving = true;
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        setTextCursor(cursor);
        m_moving = false;
        m_allSelected = false;
        m_finder->clearMatch();
    }
    emit openChanged(on);
}

void QReadingPane::openAtLine(qint64 line)
{
    setOpen(true);
    showTop(line, 0);
}

void QReadingPane::openAt(int y)
{
    // The line that starts within the pixel row y.
    const int position = m_console->document()->documentLayout()->hitTest(QPointF(1, y + 1), Qt::FuzzyHit);
    qint64 line = m_store->firstLine();
    int column = 0;
    if (!m_console->placeOf(qMax(0, position), &line, &column))
        line = m_store->endLine();
    openAtLine(line);
}

void QReadingPane::close()
{
    setOpen(false);
}

void QReadingPane::pageUp()
{
    if (!m_open) {
        // Opened first: a page is what the open pane shows.
        setOpen(true);
        showTop(lastTop() - pageLines(), 0);
        return;
    }
    showTop(m_top - pageLines(), 0);
}

void QReadingPane::pageDown()
{
    if (!m_open)
        return;
    const qint64 to = m_top + pageLines();
    if (to >= lastTop())
        close();
    else
        showTop(to, 0);
}

void QReadingPane::window(qint64 line)
{
    const int span = qMax(WindowPages * pageLines(), WindowLinesAtLeast);
    const qint64 first = qMax(m_store->firstLine(), line - span / 2);
    const qint64 end = qMin(m_store->endLine(), first + span);
    m_moving = true;
    m_renderer.reset(first);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    StyledLine stored;
    for (qint64 n = first; n < end; ++n) {
        m_store->readLine(n, stored);
        m_renderer.extend(cursor, stored, true);
    }
    if (end == m_store->endLine())
        m_renderer.extend(cursor, m_store->openLine(), false);
    cursor.endEditBlock();
    m_allSelected = false;
    m_moving = false;
}

int QReadingPane::blockTop(qint64 line) const
{
    const QTextBlock block = document()->findBlock(m_renderer.positionOf(line, 0));
    // Rounded up: the view starts on the line, not on the last pixel of the one above.
    return block.isValid() ? qCeil(document()->documentLayout()->blockBoundingRect(block).top()) : 0;
}

void QReadingPane::showTop(qint64 line, int offset)
{
    line = qBound(m_store->firstLine(), line, qMax(m_store->firstLine(), lastTop()));
    // The window holds the line and a page after it, with a page to spare on either side
    // where the store has them.
    const bool inside = line >= m_renderer.firstLine() && line + pageLines() <= m_renderer.endLine();
    const bool spareAbove =
        line - m_renderer.firstLine() >= pageLines() || m_renderer.firstLine() <= m_store->firstLine();
    const bool spareBelow =
        m_renderer.endLine() - line >= 2 * pageLines() || m_renderer.endLine() >= m_store->endLine();
    if (!inside || !spareAbove || !spareBelow)
        window(line);
    m_top = line;
    m_offset = qMax(0, offset);
    m_moving = true;
    verticalScrollBar()->setValue(blockTop(line) + m_offset);
    m_moving = false;
    updateBar();
}

void QReadingPane::scrollPixels(int dy)
{
    if (!m_open)
        return;
    QScrollBar *inner = verticalScrollBar();
    const int y = inner->value() + dy;
    // Where the top of the view lands, as a line and the pixels into it.
    const int position = document()->documentLayout()->hitTest(QPointF(1, qMax(0, y)), Qt::FuzzyHit);
    qint64 line = m_top;
    int column = 0;
    if (!m_renderer.placeOf(qMax(0, position), &line, &column))
        return;
    if (dy < 0 && y < 0)
        line = m_top - (-y + rowHeight() - 1) / rowHeight();
    if (line >= lastTop() && dy > 0) {
        close();
        return;
    }
    const int offset = y >= 0 ? y - blockTop(line) : 0;
    showTop(line, line < m_renderer.firstLine() || line >= m_renderer.endLine() ? 0 : offset);
}

void QReadingPane::onInnerScroll(int value)
{
    if (m_moving || !m_open)
        return;
    // The view moved itself within its window (a selection dragged past its edge, the
    // cursor made visible): the top line follows.
    const int position = document()->documentLayout()->hitTest(QPointF(1, value), Qt::FuzzyHit);
    qint64 line = m_top;
    int column = 0;
    if (m_renderer.placeOf(qMax(0, position), &line, &column)) {
        m_top = line;
        m_offset = qMax(0, value - blockTop(line));
        updateBar();
    }
}

void QReadingPane::onBarAction(int action)
{
    if (action == QAbstractSlider::SliderNoAction || action == QAbstractSlider::SliderMove || !m_open)
        return;
    // A click or a key on the scroll bar: the top line is where the bar goes. Scrolled to
    // the end the pane closes, after the action has run.
    const qint64 line = m_store->firstLine() + m_bar->sliderPosition();
    if (m_bar->sliderPosition() >= m_bar->maximum()) {
        QMetaObject::invokeMethod(this, &QReadingPane::close, Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, line] { showTop(line, 0); }, Qt::QueuedConnection);
}

void QReadingPane::onConsoleAction(int action)
{
    if (action == QAbstractSlider::SliderNoAction)
        return;
    // The console follows the live output whatever the player does with it; a scroll up is
    // taken over by the pane.
    QScrollBar *bar = m_console->verticalScrollBar();
    const int target = bar->sliderPosition();
    const int from = bar->value();
    const bool dragging = bar->isSliderDown();
    const int bottom = bar->maximum();
    if (target >= bottom && !m_open)
        return;
    bar->setSliderPosition(bottom);
    // While the pane is open the console's scroll bar steers the pane: a drag by where the
    // thumb is (over the lines the console holds), anything else by how far it would have
    // moved.
    if (!m_open || dragging) {
        openAt(target);
        return;
    }
    scrollPixels(target - from);
}

void QReadingPane::onStoreChanged()
{
    if (!m_open)
        return;
    // The view holds still: the same line stays at the top while the scroll range grows, and
    // only a top line that is let go gives way to the oldest one left.
    if (m_top < m_store->firstLine() || m_renderer.firstLine() < m_store->firstLine())
        showTop(qMax(m_top, m_store->firstLine()), m_top < m_store->firstLine() ? 0 : m_offset);
    else
        updateBar();
}

bool QReadingPane::placeOf(int position, qint64 *line, int *column) const
{
    return m_renderer.placeOf(position, line, column);
}

int QReadingPane::positionOf(qint64 line, int column)
{
    if (line < m_renderer.firstLine() || line > m_renderer.endLine())
        window(line);
    return m_renderer.positionOf(line, column);
}

void QReadingPane::showPlace(qint64 line, int start, int length)
{
    setOpen(true);
    // The line in the middle of the pane, with the text around it.
    showTop(line - pageLines() / 2, 0);
    QTextCursor match(document());
    m_moving = true;
    match.setPosition(positionOf(line, start));
    match.setPosition(positionOf(line, start + length), QTextCursor::KeepAnchor);
    setTextCursor(match);
    m_moving = false;
    // Making the cursor visible may have moved the view; the top is put back.
    showTop(m_top, m_offset);
}

void QReadingPane::find(const QString &text, Direction direction, bool again)
{
    if (!m_open)
        m_finder->clearMatch();
    m_finder->find(text,
                   direction == Older ? ScrollbackFind::Direction::Older : ScrollbackFind::Direction::Newer,
                   again);
}

void QReadingPane::onFound(ScrollbackFind::Outcome outcome, const ScrollbackMatch &match)
{
    if (outcome == ScrollbackFind::Outcome::Found) {
        showPlace(match.line, match.start, match.length);
        emit findDone(Found);
        return;
    }
    emit findDone(outcome == ScrollbackFind::Outcome::NoMoreMatches ? NoMoreMatches : NotFound);
}

void QReadingPane::prepareFind() {}

void QReadingPane::cancelFind()
{
    m_finder->cancel();
}

void QReadingPane::backToLiveEnd()
{
    m_finder->cancel();
    setOpen(false);
}

void QReadingPane::selectEverything()
{
    m_moving = true;
    selectAll();
    m_moving = false;
    m_allSelected = true;
}

QString QReadingPane::plainCopy(const QString &selected)
{
    // The console shows escape sequences it does not render as text; a copy leaves them out,
    // and other control characters with them (line breaks and tabs stay).
    static const QRegularExpression sequence(QStringLiteral("\\x1b(\\[[0-?]*[ -/]*[@-~]?)?"));
    QString text = selected;
    text.remove(sequence);
    QString out;
    out.reserve(text.size());
    for (const QChar c : qAsConst(text)) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            out += QLatin1Char('\n');
        else if (c == QChar::Nbsp)
            out += QLatin1Char(' ');
        else if (c.unicode() >= 0x20 || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            out += c;
    }
    return out;
}

QMimeData *QReadingPane::createMimeDataFromSelection() const
{
    // From the store: a long line as it was received, and with Select All every stored line.
    auto *data = new QMimeData;
    if (m_allSelected) {
        data->setText(
            plainCopy(ScrollbackText::between(*m_store, ScrollbackText::Place{m_store->firstLine(), 0},
                                              ScrollbackText::end(*m_store), m_copyTimes)));
        return data;
    }
    const QTextCursor selection = textCursor();
    ScrollbackText::Place from, to;
    m_renderer.placeOf(selection.selectionStart(), &from.line, &from.column);
    m_renderer.placeOf(selection.selectionEnd(), &to.line, &to.column);
    data->setText(plainCopy(ScrollbackText::between(*m_store, from, to, m_copyTimes)));
    return data;
}

void QReadingPane::setColourMap(std::function<quint32(quint32)> map)
{
    m_renderer.setColourMap(std::move(map));
    // The lines shown are laid out again in the new colours; closed, the pane lays them out
    // when it opens.
    if (m_open) {
        window(m_top);
        showTop(m_top, m_offset);
    } else {
        m_renderer.reset(m_store->endLine());
    }
}

void QReadingPane::contextMenuEvent(QContextMenuEvent *event)
{
    TextViewMenu::exec(this, event, [this] { selectEverything(); });
}

void QReadingPane::keyPressEvent(QKeyEvent *event)
{
    // Copy and select all are the pane's own; every other key travels on to the main
    // window, as from the console.
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    if (event == QKeySequence::SelectAll) {
        selectEverything();
        event->accept();
        return;
    }
    event->ignore();
}

void QReadingPane::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    const QRect inner = contentsRect();
    const int width = m_bar->sizeHint().width();
    m_bar->setGeometry(inner.right() - width + 1, inner.top(), width, inner.height());
    // Only the window of lines is laid out anew; the same line stays at the top.
    if (m_open)
        showTop(m_top, m_offset);
}

void QReadingPane::wheelEvent(QWheelEvent *event)
{
    // Ctrl + wheel changes the font size; the console's font is the one both views use.
    if (event->modifiers() & Qt::ControlModifier) {
        QCoreApplication::sendEvent(m_console->viewport(), event);
        return;
    }
    const int steps = event->angleDelta().y();
    if (steps != 0)
        scrollPixels(-steps * QApplication::wheelScrollLines() * rowHeight() / 120);
    event->accept();
}

bool QReadingPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_console && event->type() == QEvent::FontChange && font() != m_console->font()) {
        // The window of lines is laid out anew in the new size; the top line stays the one
        // the player was reading.
        setFont(m_console->font());
        if (m_open)
            showTop(m_top, 0);
    }
    return QTextBrowser::eventFilter(watched, event);
}
