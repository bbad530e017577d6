#include "console/ConsoleSearch.h"

#include <QElapsedTimer>
#include <QTextDocument>

namespace
{

// Characters searched per slice, and the time after which a turn of slices gives the event
// loop back: keys typed meanwhile are handled within a few milliseconds.
constexpr int SliceCharacters = 1 << 20;
constexpr qint64 TurnNs = 4 * 1000 * 1000;

} // namespace

ConsoleSearch::ConsoleSearch(QTextDocument *doc, QObject *parent)
    : QObject(parent), document(doc), mirror(doc)
{
    slices.setSingleShot(true);
    slices.setInterval(0);
    connect(&slices, &QTimer::timeout, this, &ConsoleSearch::step);
    connect(&mirror, &ConsoleMirror::ready, this, [this] {
        if (running)
            begin();
    });
    // The copy was made anew: positions taken in it are void, the search starts over.
    connect(&mirror, &ConsoleMirror::reset, this, [this] {
        if (running && mirror.isReady())
            begin();
    });
}

void ConsoleSearch::prepare()
{
    mirror.start();
}

void ConsoleSearch::release()
{
    cancel();
    mirror.stop();
}

void ConsoleSearch::setTurnLimit(int characters)
{
    turnLimit = characters;
    mirror.setTurnLimit(characters > 0 ? qMax(1, characters / 64) : 0);
}

void ConsoleSearch::start(const QString &text, Direction towards, int position, bool inclusive,
                          bool fallBackToNewest)
{
    cancel();
    if (text.isEmpty()) {
        emit finished(-1, 0);
        return;
    }
    needle = ConsoleMirror::fold(text);
    direction = towards;
    from = QTextCursor(document);
    from.setPosition(qBound(0, position, document->characterCount() - 1));
    inclusiveFrom = inclusive;
    fallBack = fallBackToNewest;
    fellBack = false;
    running = true;
    mirror.start();
    if (mirror.isReady())
        begin();
}

void ConsoleSearch::cancel()
{
    running = false;
    slices.stop();
}

void ConsoleSearch::begin()
{
    slices.stop();
    fellBack = false;
    const int size = mirror.text().size();
    const int at = qBound(0, mirror.textIndex(from.position()), size);
    if (direction == Older) {
        low = 0;
        high = qMin(size, at + (inclusiveFrom ? 1 : 0));
    } else {
        low = at + (inclusiveFrom ? 0 : 1);
        high = size;
    }
    // The first turn runs now: a match among the newest lines is answered at once.
    step();
}

void ConsoleSearch::step()
{
    if (!running)
        return;
    const QString &text = mirror.text();
    const int size = text.size();
    const int length = needle.size();
    // Text the console dropped is still in the copy until it is trimmed; it is not searched.
    low = qMax(low, mirror.textIndex(0));
    const int slice = turnLimit > 0 ? qMin(turnLimit, SliceCharacters) : SliceCharacters;
    QElapsedTimer turn;
    turn.start();
    while (low < high) {
        if (direction == Older) {
            // The last match starting in [first, high): the view reaches far enough past high
            // for a match that starts just before it.
            const int first = qMax(low, high - slice);
            const int end = qMin(size, high - 1 + length);
            const QString view = QString::fromRawData(text.constData() + first, end - first);
            const int found = view.lastIndexOf(needle, high - 1 - first);
            if (found >= 0) {
                finish(first + found);
                return;
            }
            high = first;
        } else {
            const int to = qMin(high, low + slice);
            const int end = qMin(size, to - 1 + length);
            const QString view = QString::fromRawData(text.constData() + low, qMax(0, end - low));
            const int found = view.indexOf(needle);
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
    const int start = mirror.documentPosition(index);
    const int end = mirror.documentPosition(index + needle.size() - 1) + 1;
    emit finished(start, end - start);
}
