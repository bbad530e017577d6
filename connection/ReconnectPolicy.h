#pragma once

// When to connect again after a connection the player did not end, and when to stop trying.

#include <QObject>
#include <QString>
#include <QVector>

class ReconnectClock;

// The window tells the policy what happens to the connection and what the player does; the
// policy answers with reconnectNow() when it is time for the next attempt, and with a German
// line for the console (message()) for everything it does.
//
// A drop the player did not ask for (the connection stood and then ended) starts a series of
// attempts, each after a wait that grows from a few seconds to a minute. An attempt of the
// series that fails is followed by the next, up to Timing::maxAttempts; then the policy gives
// up. A connection that ends within Timing::shortConnectionMs counts as short: after
// Timing::maxShortConnections of them in a row (the game throws us out at once) the policy
// gives up too, so that it never hammers a game. A connection that lasted longer ends the
// series; its drop starts a new one from the first wait.
//
// The player's own doing always wins: ending the connection ("Trennen", Escape, quitting)
// means no reconnect, and starting one ("Verbinden", "Neu verbinden") ends the waiting and
// the series. An attempt the player started that fails is not retried. cancel() ("Abbrechen"
// while waiting) ends the waiting. Switched off (the default), the policy never reconnects.
class ReconnectPolicy : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Idle,          // no connection, nothing planned
        PlayerAttempt, // the player is connecting
        Connected,     // a connection stands
        Waiting,       // waiting for the next attempt of a series
        Reconnecting,  // an attempt of the series is under way
    };
    Q_ENUM(State)

    struct Timing {
        // The wait before the first, second, ... attempt of a series; the last one repeats.
        QVector<int> waitsMs;
        int maxAttempts = 0;
        int shortConnectionMs = 0;
        int maxShortConnections = 0;

        // 5, 10, 20 and 40 seconds, then a minute; six attempts; a connection under ten
        // seconds is short, and two short ones in a row end the series.
        static Timing standard();
    };

    // The clock belongs to the caller and outlives the policy.
    explicit ReconnectPolicy(ReconnectClock *clock, const Timing &timing = Timing::standard(),
                             QObject *parent = nullptr);

    // The automatic reconnect on request; switching it off ends a wait.
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }

    State state() const { return m_state; }
    bool isWaiting() const { return m_state == State::Waiting; }
    // The number of the attempt in the current series (0 outside a series).
    int attempt() const { return m_attempt; }
    const Timing &timing() const { return m_timing; }
    // The wait before attempt `n` (from 1) of a series.
    int waitBefore(int n) const;

    // What the player does.
    void playerConnects();
    void playerDisconnects();
    // Ends the waiting; false (and nothing changes) when there was none.
    bool cancel();

    // What the connection does: it can carry the game now; it is gone (an attempt failed or a
    // connection ended).
    void connected();
    void connectionEnded();

    // "5 Sekunden", "1 Sekunde", "1 Minute": a wait as the player is told it (part seconds
    // count as a whole one).
    static QString duration(int ms);

signals:
    void message(const QString &text);
    // Time for the next attempt: connect to the address and port the window shows.
    void reconnectNow();
    void waitingChanged(bool waiting);

private:
    void waitForNext();
    void giveUp(const QString &why);
    void endSeries();
    void stopWaiting();
    void onTimeout();

    ReconnectClock *m_clock;
    Timing m_timing;
    bool m_enabled = false;
    State m_state = State::Idle;
    int m_attempt = 0;
    int m_shortInARow = 0;
    qint64 m_connectedAt = 0;
};
