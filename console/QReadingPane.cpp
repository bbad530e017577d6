#include "console/QReadingPane.h"

#include "console/ConsoleSearch.h"
#include "console/ConsoleText.h"
#include "console/QTextConsole.h"
#include "console/TextViewMenu.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

QReadingPane::QReadingPane(QTextConsole *view, QWidget *parent)
    : QTextBrowser(parent), console(view), search(new ConsoleSearch(view->document(), this))
{
    setObjectName(QStringLiteral("txtReadingPane"));
    setAccessibleName(QStringLiteral("Lesebereich"));
    // The same font before the document is shared: a view sets its font as the document's
    // default font, and the console's must stay.
    setFont(console->font());
    setDocument(console->document());
    setUndoRedoEnabled(false);
    setOpenLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setCursorWidth(0);
    // Both views lay out one document at one text width; with the scroll bar always there
    // the two viewports stay equally wide (the console gets the same while the pane is open).
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    hide();

    console->installEventFilter(this);
    connect(console->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            &QReadingPane::onConsoleAction);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &QReadingPane::onOwnAction);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, this, [this] {
        if (open && !restoring && !restorePending)
            rememberTop();
    });
    connect(document(), &QTextDocument::contentsChange, this, &QReadingPane::onContentsChange);
    connect(search, &ConsoleSearch::finished, this, &QReadingPane::onSearchFinished);
}

void QReadingPane::setOpen(bool on)
{
    if (open == on)
        return;
    open = on;
    console->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    setVisible(on);
    // Sizes now, not at the next layout pass: the pane's scroll range is needed right away.
    if (parentWidget() && parentWidget()->layout())
        parentWidget()->layout()->activate();
    // The console got smaller or larger; it keeps showing the newest line.
    console->verticalScrollBar()->setValue(console->verticalScrollBar()->maximum());
    if (!on) {
        QTextCursor cursor = textCursor();
        cursor.clearSelection();
        setTextCursor(cursor);
    }
    emit openChanged(on);
}

void QReadingPane::openAt(int y)
{
    setOpen(true);
    scrollTo(y);
    // A line cut at the top shows whole.
    if (anchorOffset > 0) {
        anchorOffset = 0;
        restoreTop();
    }
}

void QReadingPane::close()
{
    setOpen(false);
}

void QReadingPane::pageUp()
{
    QScrollBar *bar = verticalScrollBar();
    if (!open) {
        setOpen(true);
        scrollTo(bar->maximum() - bar->pageStep());
        return;
    }
    scrollTo(bar->value() - bar->pageStep());
}

void QReadingPane::pageDown()
{
    if (!open)
        return;
    QScrollBar *bar = verticalScrollBar();
    const int y = bar->value() + bar->pageStep();
    if (y >= bar->maximum())
        close();
    else
        scrollTo(y);
}

void QReadingPane::scrollTo(int y)
{
    verticalScrollBar()->setValue(y);
    rememberTop();
}

void QReadingPane::onConsoleAction(int action)
{
    if (action == QAbstractSlider::SliderNoAction)
        return;
    // The console follows the live output whatever the player does with it; a scroll up is
    // taken over by the pane.
    QScrollBar *bar = console->verticalScrollBar();
    const int target = bar->sliderPosition();
    const int from = bar->value();
    const bool dragging = bar->isSliderDown();
    const int bottom = bar->maximum();
    if (target >= bottom && !open)
        return;
    bar->setSliderPosition(bottom);
    if (!open) {
        openAt(target);
        return;
    }
    // While the pane is open the console's scroll bar steers the pane: a drag by where the
    // thumb is, anything else by how far it would have moved.
    const int y = dragging ? target : verticalScrollBar()->value() + (target - from);
    if (y >= verticalScrollBar()->maximum())
        QMetaObject::invokeMethod(this, &QReadingPane::close, Qt::QueuedConnection);
    else
        scrollTo(y);
}

void QReadingPane::onOwnAction(int action)
{
    if (action == QAbstractSlider::SliderNoAction || !open)
        return;
    // Scrolled to the end: the console below shows that text anyway. Closed after the
    // action has run, not in the middle of it.
    QScrollBar *bar = verticalScrollBar();
    if (bar->sliderPosition() >= bar->maximum())
        QMetaObject::invokeMethod(this, &QReadingPane::close, Qt::QueuedConnection);
}

int QReadingPane::topOf(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    if (!block.isValid())
        return 0;
    // Asking for the block's rectangle lays the document out up to it.
    const qreal blockTop = document()->documentLayout()->blockBoundingRect(block).top();
    qreal lineTop = 0;
    if (const QTextLayout *layout = block.layout()) {
        const QTextLine line = layout->lineForTextPosition(position - block.position());
        if (line.isValid())
            lineTop = line.y();
    }
    return int(blockTop + lineTop);
}

void QReadingPane::rememberTop()
{
    const int y = verticalScrollBar()->value();
    int position = document()->documentLayout()->hitTest(QPointF(1, y), Qt::FuzzyHit);
    if (position < 0)
        position = 0;
    // A line whose bottom edge is the top of the view counts as above it: the anchor is
    // the first line that is (at least partly) shown.
    const QTextBlock block = document()->findBlock(position);
    if (const QTextLayout *layout = block.isValid() ? block.layout() : nullptr) {
        const QTextLine line = layout->lineForTextPosition(position - block.position());
        if (line.isValid() && topOf(position) + line.height() <= y) {
            if (line.lineNumber() + 1 < layout->lineCount())
                position = block.position() + layout->lineAt(line.lineNumber() + 1).textStart();
            else if (block.next().isValid())
                position = block.next().position();
        }
    }
    anchorPosition = position;
    anchorOffset = y - topOf(position);
}

void QReadingPane::restoreTop()
{
    restorePending = false;
    if (!open)
        return;
    restoring = true;
    verticalScrollBar()->setValue(topOf(anchorPosition) + anchorOffset);
    restoring = false;
}

void QReadingPane::onContentsChange(int position, int removed, int added)
{
    // Text appended below the top changes nothing: the view stays put by itself. A change of
    // formats only (the console's line height after a font change) moves no text.
    if (!open || position >= anchorPosition || removed == added)
        return;
    // Text went away (the console drops its oldest lines) or came in above the top line: the
    // same text moves up or down in the layout, so the view follows it.
    if (position + removed <= anchorPosition)
        anchorPosition += added - removed;
    else {
        // The top line itself is gone: the oldest line left goes to the top.
        anchorPosition = position + added;
        anchorOffset = 0;
    }
    anchorPosition = qBound(0, anchorPosition, qMax(0, document()->characterCount() - 1));
    scheduleRestore();
}

void QReadingPane::scheduleRestore()
{
    if (restorePending)
        return;
    restorePending = true;
    // The document is laid out again after the change; the view is put back once that has
    // happened (or before the next paint, whichever comes first).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (restorePending)
                restoreTop();
        },
        Qt::QueuedConnection);
}

void QReadingPane::paintEvent(QPaintEvent *event)
{
    if (restorePending)
        restoreTop();
    QTextBrowser::paintEvent(event);
}

void QReadingPane::resizeEvent(QResizeEvent *event)
{
    // A view that gets a new width lays the whole shared document out again at that width.
    // When the document already has this width (the console has it), a height change is all
    // there is, and the layout is left alone.
    const int width = viewport()->width();
    if (event->oldSize().width() != event->size().width() &&
        qRound(document()->pageSize().width()) == width) {
        QResizeEvent heightOnly(event->size(), QSize(event->size().width(), event->oldSize().height()));
        QTextBrowser::resizeEvent(&heightOnly);
    } else {
        QTextBrowser::resizeEvent(event);
    }
    if (open)
        restoreTop();
}

void QReadingPane::showMatch(const QTextCursor &match)
{
    if (!open)
        setOpen(true);
    setTextCursor(match);
    // The match in the middle of the pane, with the text around it.
    scrollTo(topOf(match.selectionStart()) - viewport()->height() / 2);
}

void QReadingPane::find(const QString &text, Direction direction, bool again)
{
    const QTextCursor current = textCursor();
    const bool haveMatch = open && current.hasSelection();
    searchFromMatch = haveMatch && again;
    if (!haveMatch) {
        // From the newest text back.
        search->start(text, ConsoleSearch::Older, document()->characterCount() - 1, true, false);
        return;
    }
    const auto towards = direction == Older ? ConsoleSearch::Older : ConsoleSearch::Newer;
    // Typing on: the current match may stay; failing that the nearest older one, or else the
    // newest anywhere. Return and Shift+Return: strictly past it, and no further at the end.
    search->start(text, towards, current.selectionStart(), !again, !again);
}

void QReadingPane::prepareFind()
{
    search->prepare();
}

void QReadingPane::cancelFind()
{
    search->release();
}

void QReadingPane::onSearchFinished(int position, int length)
{
    if (position < 0) {
        emit findDone(searchFromMatch ? NoMoreMatches : NotFound);
        return;
    }
    QTextCursor match(document());
    match.setPosition(position);
    match.setPosition(position + length, QTextCursor::KeepAnchor);
    showMatch(match);
    emit findDone(Found);
}

void QReadingPane::backToLiveEnd()
{
    search->cancel();
    setOpen(false);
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
    // Paragraphs that continue a long line are joined again, so the line reads as it was
    // received; every other paragraph ends with a line break.
    const QTextCursor selection = textCursor();
    auto *data = new QMimeData;
    data->setText(
        plainCopy(ConsoleText::joined(document(), selection.selectionStart(), selection.selectionEnd())));
    return data;
}

void QReadingPane::contextMenuEvent(QContextMenuEvent *event)
{
    TextViewMenu::exec(this, event);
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
        selectAll();
        event->accept();
        return;
    }
    event->ignore();
}

void QReadingPane::wheelEvent(QWheelEvent *event)
{
    // Ctrl + wheel changes the font size; the console's font is the one the document uses.
    if (event->modifiers() & Qt::ControlModifier) {
        QCoreApplication::sendEvent(console->viewport(), event);
        return;
    }
    QTextBrowser::wheelEvent(event);
}

bool QReadingPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == console && event->type() == QEvent::FontChange) {
        // The document is laid out anew in the new size; the pane's top line stays the one
        // the player was reading, put back once the layout has reached it.
        if (open)
            scheduleRestore();
        if (font() != console->font())
            setFont(console->font());
    }
    return QTextBrowser::eventFilter(watched, event);
}
