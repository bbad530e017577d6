#include "scrollback/ScrollbackFind.h"

#include "scrollback/ScrollbackStore.h"

#include <QElapsedTimer>

#include <climits>

namespace
{

// Characters searched between two looks at the clock, and the time after which a turn gives
// the event loop back: a key typed meanwhile is handled within a few milliseconds.
constexpr qint64 SliceCharacters = 1 << 18;
constexpr qint64 TurnNs = 4 * 1000 * 1000;

} // namespace

ScrollbackFind::ScrollbackFind(const ScrollbackStore *store, QObject *parent)
    : QObject(parent), m_store(store)
{
    m_turns.setSingleShot(true);
    m_turns.setInterval(0);
    connect(&m_turns, &QTimer::timeout, this, &ScrollbackFind::turn);
}

void ScrollbackFind::find(const QString &text, Direction direction, bool again)
{
    cancel();
    m_text = text;
    const bool haveMatch = m_match.isValid();
    m_fromMatch = haveMatch && again;
    if (!haveMatch) {
        // From the newest text back.
        m_fallBack = false;
        m_search.start(text, ScrollbackSearch::Direction::Older, m_store->endLine(), INT_MAX, true);
    } else {
        // Typing on: the current match may stay; failing that the nearest older one, or else
        // the newest anywhere. Return and Shift+Return: strictly past it, and no further.
        m_fallBack = !again;
        m_search.start(text,
                       direction == Direction::Older ? ScrollbackSearch::Direction::Older
                                                     : ScrollbackSearch::Direction::Newer,
                       m_match.line, m_match.start, !again);
    }
    m_running = true;
    // The first turn runs now: a match among the newest lines is answered at once.
    turn();
}

void ScrollbackFind::cancel()
{
    m_running = false;
    m_turns.stop();
}

void ScrollbackFind::clearMatch()
{
    m_match = ScrollbackMatch();
}

void ScrollbackFind::turn()
{
    if (!m_running)
        return;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const qint64 budget = m_turnLimit > 0 ? m_turnLimit : SliceCharacters;
        if (m_search.step(*m_store, budget)) {
            if (!m_search.match().isValid() && m_fallBack) {
                // Nothing that way: the newest match anywhere, in the next turn.
                m_fallBack = false;
                m_search.start(m_text, ScrollbackSearch::Direction::Older, m_store->endLine(), INT_MAX, true);
                break;
            }
            done(m_search.match());
            return;
        }
        if (m_turnLimit > 0 || clock.nsecsElapsed() > TurnNs)
            break;
    }
    m_turns.start();
}

void ScrollbackFind::done(const ScrollbackMatch &found)
{
    m_running = false;
    Outcome outcome = Outcome::Found;
    if (found.isValid())
        m_match = found;
    else
        outcome = m_fromMatch ? Outcome::NoMoreMatches : Outcome::NotFound;
    emit finished(outcome, found);
}

QString ScrollbackFind::outcomeText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Found:
        return QString();
    case Outcome::NoMoreMatches:
        return QStringLiteral("keine weiteren Treffer");
    case Outcome::NotFound:
        break;
    }
    return QStringLiteral("nicht gefunden");
}

QString ScrollbackFind::matchedLine() const
{
    return m_match.isValid() ? m_store->text(m_match.line).trimmed() : QString();
}
