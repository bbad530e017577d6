/*
 * Overlays the view's left edge with times painted from the store. setShown() and font changes set
 * the document's left margin first and then size the overlay from it; scrolling and layout updates
 * only repaint. Painting walks the document's blocks from the top visible one, maps them to stored
 * lines through m_lineAt and reads their times from m_store.
 */
#include "console/TimeMargin.h"

#include "console/ConsoleText.h"
#include "scrollback/ScrollbackStore.h"
#include "scrollback/ScrollbackText.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>

TimeMargin::TimeMargin(QTextEdit *view, const ScrollbackStore *store, LineAt lineAt)
    : QWidget(view), m_view(view), m_store(store), m_lineAt(std::move(lineAt))
{
    setObjectName(QStringLiteral("timeMargin"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reachable for a screen reader only as what it is; the times themselves are in copies.
    setAccessibleName(tr("Zeitstempel"));
    hide();
    // Both are watched: FontChange counts from the view only, while a resize or move of either one
    // places the overlay again.
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
    connect(m_view->document()->documentLayout(), &QAbstractTextDocumentLayout::update, this,
            [this] { update(); });
}

int TimeMargin::marginWidth() const
{
    return m_view->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00 "));
}

void TimeMargin::setShown(bool on)
{
    // Set first, since applyMargin() reads it; place() in turn needs the m_margin that
    // applyMargin() stores.
    m_shown = on;
    applyMargin();
    setVisible(on);
    place();
    update();
}

void TimeMargin::applyMargin()
{
    const int wanted = m_shown ? marginWidth() : 0;
    // Setting the frame format lays the document out again, so an unchanged width stops here.
    if (wanted == m_margin)
        return;
    m_margin = wanted;
    QTextFrame *root = m_view->document()->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setLeftMargin(wanted);
    root->setFrameFormat(format);
}

void TimeMargin::place()
{
    const QRect viewport = m_view->viewport()->geometry();
    // The text starts after the document's own margin plus the added one; with 4 and 60 pixels the
    // overlay is 64 wide.
    const int width = int(m_view->document()->documentMargin()) + m_margin;
    setGeometry(viewport.left(), viewport.top(), width, viewport.height());
    raise();
}

bool TimeMargin::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
        if (m_shown)
            place();
        break;
    case QEvent::FontChange:
        // Ctrl + wheel: the times grow with the text.
        if (watched == m_view && m_shown) {
            applyMargin();
            place();
        }
        break;
    default:
        break;
    }
    // Events are only observed here; the view and its viewport still handle them.
    return false;
}

void TimeMargin::paintEvent(QPaintEvent *)
{
    if (!m_shown)
        return;
    QPainter painter(this);
    const QPalette palette = m_view->palette();
    const QColor text = palette.color(QPalette::Text);
    const QColor base = palette.color(QPalette::Base);
    painter.setPen(QColor((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                          (text.blue() + base.blue()) / 2));
    painter.setFont(m_view->font());

    const QTextDocument *document = m_view->document();
    const QAbstractTextDocumentLayout *layout = document->documentLayout();
    const int scrolled = m_view->verticalScrollBar()->value();
    const int left = int(document->documentMargin());
    QTextBlock block = m_view->cursorForPosition(QPoint(0, 0)).block();
    // The block at the top may be a continuation: its line's time stands higher up.
    while (block.isValid() && block.blockNumber() > 0 && block.userState() == ConsoleText::ContinuationState)
        block = block.previous();
    StyledLine line;
    for (; block.isValid(); block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        // Layout coordinates become viewport ones: a block at 500 with the scroll bar at 480 has
        // its top at 20.
        const int top = int(box.top()) - scrolled;
        if (top > height())
            break;
        if (block.userState() == ConsoleText::ContinuationState || !block.layout() ||
            block.layout()->lineCount() == 0)
            continue;
        qint64 number = 0;
        // A block that maps to no stored line, or whose line cannot be read, gets no time.
        if (!m_lineAt(block.position(), &number) || !m_store->readLine(number, line))
            continue;
        const QTextLine first = block.layout()->lineAt(0);
        // drawText() takes the baseline, hence the ascent of the first row.
        painter.drawText(QPointF(left, top + first.y() + first.ascent()), ScrollbackText::timeOf(line.time));
    }
}
