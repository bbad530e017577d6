#pragma once

#include "console/ConsoleMirror.h"

#include <QObject>
#include <QString>
#include <QTextCursor>
#include <QTimer>

class QTextDocument;

// Looks for a text, ignoring case, in the console's whole output without holding up the
// window. It searches the console's text as received (ConsoleMirror: a word cut by the
// continuation break of a long line is found) in slices of a few milliseconds, returning to
// the event loop in between, and reports the answer with finished(). Starting a new search
// drops the one still running, so every key typed in the find bar is handled at once.
//
// The copy it searches is made when the first search starts (prepare() makes it earlier, when
// the find bar opens) and kept up to date while the document changes; release() frees it.
class ConsoleSearch : public QObject
{
    Q_OBJECT

public:
    enum Direction { Older, Newer };

    explicit ConsoleSearch(QTextDocument *document, QObject *parent = nullptr);

    void prepare();
    void release();

    // Looks for `text` starting at document position `from`: Older for the last match that
    // starts before it, Newer for the first that starts after it; with `inclusive` a match
    // starting at `from` itself counts too. With `fallBackToNewest`, nothing in that
    // direction means the newest match anywhere.
    void start(const QString &text, Direction direction, int from, bool inclusive, bool fallBackToNewest);
    void cancel();
    bool isRunning() const { return running; }

    // At most this many characters are searched, and paragraphs copied, before the event loop
    // gets a turn (0: as many as fit in a few milliseconds).
    void setTurnLimit(int characters);

signals:
    // position < 0: not found (in that direction, or at all when falling back).
    void finished(int position, int length);

private:
    void begin();
    void step();
    void finish(int index);

    QTextDocument *document;
    ConsoleMirror mirror;

    QString needle; // folded
    Direction direction = Older;
    bool fallBack = false;
    bool running = false;
    bool fellBack = false;
    // Where the search starts; a cursor, so it follows the text while the copy is made.
    QTextCursor from;
    bool inclusiveFrom = false;
    // The part of the copy still to search: [low, high) holds the possible starts.
    int low = 0;
    int high = 0;
    int turnLimit = 0;
    QTimer slices;
};
