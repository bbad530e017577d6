#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The character a connection plays: what the world needs to know about it.
struct Player {
    static constexpr int MaxHitPoints = 42;

    QString name;
    int room = 0;
    QString terminal; // what the client called its terminal, if it told us
    int hitPoints = MaxHitPoints;
    int attacks = 0; // how often a monster has attacked so far
};

// A small piece of Skarvenn: a market square, eight places around it and a vault below it,
// joined so that every one of the 26 walking words of the client's keypad leads somewhere.
// Pure text in, text out; line ends are "\n" and the session turns them into CR LF.
class World
{
public:
    struct Result {
        QString text;
        bool quit = false;    // the player asked to leave; drop the connection after the text
        int tellAfterMs = -1; // a friend's tell follows after this long (for trying alerts)
    };

    // What the friend Mira tells the player, the n-th time: "Mira teilt Dir mit: ...".
    static QString tell(int n);

    // A monster attacks the player (something to automate: "heile" when the hit points run
    // low). The monsters and the damage follow a fixed cycle, so tests know what comes. A
    // player with no hit points left collapses and wakes on the market square, healed.
    static QString attack(Player &player);
    // The prompt that shows the hit points: "LP 42/42 > ".
    static QString hitPointPrompt(const Player &player);

    World();

    // The 26 walking words in keypad order: the eight compass words, their "unten" and
    // "oben" forms, then "unten" and "oben".
    static const QStringList &directions();

    int roomCount() const { return int(m_rooms.size()); }
    QString title(int room) const;
    // The room a walking word leads to from a room, or -1 when there is no way.
    int exitTo(int room, const QString &direction) const;
    QString look(int room) const;

    Result command(Player &player, const QString &line) const;

private:
    struct Exit {
        QString direction;
        int to;
    };
    struct Room {
        QString title;
        QString text;
        std::vector<Exit> exits;
    };

    QString walk(Player &player, const QString &direction) const;
    QString info(const Player &player) const;
    // A long text for trying the reading pane and the search.
    static QString chronicle();

    std::vector<Room> m_rooms;
};
