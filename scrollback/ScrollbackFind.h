#pragma once

// The find bar's search, as the reading pane, the find bar and speech share it.

#include "scrollback/ScrollbackSearch.h"

#include <QObject>
#include <QTimer>

class ScrollbackStore;

// Looks for a text in the whole scrollback without holding up the window: the search runs in
// turns of a few milliseconds, the event loop gets a turn in between (a key typed meanwhile
// starts a new search at once), and finished() gives the answer.
//
// The current match is where the next search starts from. Typing on (find with `again`
// false) may keep the current match; failing that it takes the nearest older match or else
// the newest anywhere. Return and Shift+Return (`again`) step strictly past the current match
// towards the older or newer lines and stop at the oldest or newest (NoMoreMatches, the
// current match stays). Without a current match every search starts from the newest line.
class ScrollbackFind : public QObject
{
    Q_OBJECT

public:
    enum class Direction { Older, Newer };
    enum class Outcome { Found, NoMoreMatches, NotFound };
    Q_ENUM(Outcome)

    explicit ScrollbackFind(const ScrollbackStore *store, QObject *parent = nullptr);

    void find(const QString &text, Direction direction, bool again);
    void cancel();
    bool isRunning() const { return m_running; }

    // The current match; clearMatch() forgets it (the view that showed it closed).
    const ScrollbackMatch &match() const { return m_match; }
    void clearMatch();

    // What the find bar shows and speech says for an outcome: nothing for a match,
    // "nicht gefunden", "keine weiteren Treffer".
    static QString outcomeText(Outcome outcome);
    // The text of the match's line, without the blanks around it.
    QString matchedLine() const;

    // Characters searched per turn (0: as many as fit in a few milliseconds).
    void setTurnLimit(qint64 characters) { m_turnLimit = characters; }

signals:
    void finished(ScrollbackFind::Outcome outcome, const ScrollbackMatch &match);

private:
    void turn();
    void done(const ScrollbackMatch &match);

    const ScrollbackStore *m_store;
    ScrollbackSearch m_search;
    ScrollbackMatch m_match;
    QString m_text;
    bool m_running = false;
    bool m_fromMatch = false; // Return or Shift+Return from a current match
    bool m_fallBack = false;  // nothing that way: the newest match anywhere
    qint64 m_turnLimit = 0;
    QTimer m_turns;
};
