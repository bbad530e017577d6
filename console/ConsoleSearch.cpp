#include "ConsoleSearch.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextDocument>

namespace
{

// Characters searched per slice, and the time after which a turn of slices gives the event
// loop back: keys typed meanwhile are handled within a few milliseconds.
constexpr int SliceCharacters = 1 << 18;
constexpr qint64 TurnNs = 4 * 1000 * 1000;

} // namespace

ConsoleSearch::ConsoleSearch(QTextDocument *doc, QObject *parent) : QObject(parent), document(doc)
{
    slices.setSingleShot(true);
    slices.setInterval(0);
    connect(&slices, &QTimer::timeout, this, &ConsoleSearch::step);
    // A document reports its changes only once it has a layout; a view has given it one
    // already, a bare document gets it here.
    document->documentLayout();
    connect(document, &QTextDocument::contentsChange, this, &ConsoleSearch::onContentsChange);
}

void ConsoleSearch::start(const QString &text, Direction towards, int from, bool inclusive,
                          bool fallBackToNewest)
{
    cancel();
    if (text.isEmpty()) {
        emit finished(-1, 0);
        return;
    }
    needle = text;
    direction = towards;
    fromPosition = from;
    inclusiveFrom = inclusive;
    fallBack = fallBackToNewest;
    fellBack = false;
    if (!snapshotValid || stale)
        takeSnapshot();

    const int size = snapshot.text().size();
    const int at = qBound(0, snapshot.textIndex(qMax(0, fromPosition) + shift), size);
    if (direction == Older) {
        low = 0;
        high = qMin(size, at + (inclusiveFrom ? 1 : 0));
    } else {
        low = at + (inclusiveFrom ? 0 : 1);
        high = size;
    }
    running = true;
    // The first turn runs now: a match among the newest lines is answered at once.
    step();
}

void ConsoleSearch::cancel()
{
    running = false;
    slices.stop();
}

void ConsoleSearch::takeSnapshot()
{
    snapshot = ConsoleText::Snapshot(document);
    snapshotValid = true;
    stale = false;
    shift = 0;
}

void ConsoleSearch::step()
{
    if (!running)
        return;
    const QString &text = snapshot.text();
    const int size = text.size();
    const int length = needle.size();
    QElapsedTimer turn;
    turn.start();
    const int slice = turnLimit > 0 ? qMin(turnLimit, SliceCharacters) : SliceCharacters;
    while (low < high) {
        if (direction == Older) {
            // The last match starting in [from, high): the view reaches far enough past high for
            // a match that starts just before it.
            const int from = qMax(low, high - slice);
            const int end = qMin(size, high - 1 + length);
            const QString view = QString::fromRawData(text.constData() + from, end - from);
            const int found = view.lastIndexOf(needle, high - 1 - from, Qt::CaseInsensitive);
            if (found >= 0) {
                finish(from + found);
                return;
            }
            high = from;
        } else {
            const int to = qMin(high, low + slice);
            const int end = qMin(size, to - 1 + length);
            const QString view = QString::fromRawData(text.constData() + low, qMax(0, end - low));
            const int found = view.indexOf(needle, 0, Qt::CaseInsensitive);
            if (found >= 0 && low + found < to) {
                finish(low + found);
                return;
            }
            low = to;
        }
        if (low < high && (turnLimit > 0 || turn.nsecsElapsed() > TurnNs)) {
            slices.start();
            return;
        }
    }
    if (fallBack && !fellBack) {
        // Nothing that way: the newest match anywhere.
        fellBack = true;
        direction = Older;
        low = 0;
        high = size;
        slices.start();
        return;
    }
    finish(-1);
}

void ConsoleSearch::finish(int index)
{
    running = false;
    if (index < 0) {
        emit finished(-1, 0);
        return;
    }
    const int start = snapshot.documentPosition(index) - shift;
    const int end = snapshot.documentPosition(index + needle.size() - 1) + 1 - shift;
    if (start < 0) {
        // The console dropped the match while the search ran: look again in what is left.
        snapshotValid = false;
        this->start(needle, direction, qMax(0, fromPosition - shift), inclusiveFrom, fallBack);
        return;
    }
    emit finished(start, end - start);
}

void ConsoleSearch::onContentsChange(int position, int removed, int added)
{
    if (!snapshotValid)
        return;
    // Lines dropped at the start move every position of the snapshot by the same amount.
    if (position == 0 && added == 0 && removed > 0) {
        shift += removed;
        stale = true;
        return;
    }
    // Text added at the end lies beyond the snapshot: a running search goes on, the next one
    // takes a new snapshot.
    const int snapshotEnd = snapshot.documentPosition(snapshot.text().size()) - shift;
    if (position >= snapshotEnd && removed == 0) {
        stale = true;
        return;
    }
    snapshotValid = false;
    if (running)
        start(needle, direction, fromPosition, inclusiveFrom, fallBack);
}
