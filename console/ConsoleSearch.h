#pragma once

#include "ConsoleText.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QTextDocument;

// Looks for a text, ignoring case, in the console's whole output without holding up the
// window: it searches a snapshot of the joined text (ConsoleText::Snapshot, so a word cut by
// a continuation break is found) in slices of a few milliseconds, returning to the event loop
// in between, and reports the answer with finished(). Starting a new search drops the one
// still running, so every key typed in the find bar is handled at once.
//
// The document may change while a search runs: text added at the end is not searched, and
// old lines the console drops at the start only move the answer's position; any other change
// starts the search again on a fresh snapshot.
class ConsoleSearch : public QObject
{
    Q_OBJECT

public:
    enum Direction { Older, Newer };

    explicit ConsoleSearch(QTextDocument *document, QObject *parent = nullptr);

    // Looks for `text` starting at document position `from`: Older for the last match that
    // starts before it, Newer for the first that starts after it; with `inclusive` a match
    // starting at `from` itself counts too. With `fallBackToNewest`, nothing in that
    // direction means the newest match anywhere.
    void start(const QString &text, Direction direction, int from, bool inclusive, bool fallBackToNewest);
    void cancel();
    bool isRunning() const { return running; }

    // At most this many characters are searched before the event loop gets a turn (0: as many
    // as fit in a few milliseconds).
    void setTurnLimit(int characters) { turnLimit = characters; }

signals:
    // position < 0: not found (in that direction, or at all when falling back).
    void finished(int position, int length);

private:
    void step();
    void onContentsChange(int position, int removed, int added);
    void takeSnapshot();
    void finish(int index);

    QTextDocument *document;
    ConsoleText::Snapshot snapshot;
    bool snapshotValid = false;
    // The document changed since the snapshot, in a way a running search can ignore.
    bool stale = false;
    // Characters dropped at the start of the document since the snapshot was taken.
    int shift = 0;

    QString needle;
    Direction direction = Older;
    bool fallBack = false;
    bool running = false;
    bool fellBack = false;
    int fromPosition = 0;
    bool inclusiveFrom = false;
    // The part of the snapshot's text still to search: [low, high) holds the possible starts.
    int low = 0;
    int high = 0;
    int turnLimit = 0;
    QTimer slices;
};
