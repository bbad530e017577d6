#pragma once

#include "tools/demo-world/TelnetFramer.h"
#include "tools/demo-world/World.h"

#include <QObject>

#include <array>
#include <functional>

class QTcpSocket;
class QTimer;

// One player's connection: the telnet conversation (options, prompts, line ends), the login
// and then the game commands, handed to the world one line at a time.
class Session : public QObject
{
    Q_OBJECT

public:
    enum Option : unsigned char { Echo = 1, TerminalType = 24, EndOfRecord = 25 };
    enum class Phase { Name, NewName, Password, Playing, Closing };

    // Output a client lets pile up without reading it; beyond this the connection is dropped
    // rather than buffering without bound.
    static constexpr qint64 MaxPendingOutput = 1 << 20;

    Session(int id, QTcpSocket *socket, const World &world, QObject *parent = nullptr);

    int id() const { return m_id; }
    Phase phase() const { return m_phase; }

    // Called with every byte received, before it is interpreted.
    std::function<void(const QByteArray &)> onReceived;

    void start();

    // While playing, Mira tells the player something every `seconds` (0: never).
    void setTellInterval(int seconds);
    // While playing, a monster attacks every `seconds` and the prompt shows the hit points
    // (0: no monster, the plain prompt "> ").
    void setMonsterInterval(double seconds);

signals:
    void loggedIn(int id);
    void finished(int id);

private:
    // Option states in the manner of RFC 1143, without its queue bits: we only ever ask once.
    enum class Negotiation { No, Yes, WantYes, WantNo };

    void onReadyRead();
    void handle(const TelnetFramer::Event &event);
    void handleLine(const QByteArray &bytes, bool truncated);
    void handleSubnegotiation(int option, const QByteArray &data);
    void receivedWill(int option, bool will);
    void receivedDo(int option, bool doIt);

    void askName();
    void askPassword();
    void enterGame();

    void sendRaw(const QByteArray &bytes);
    void sendText(const QString &text);
    void sendPrompt(const QString &text);
    void sendCommand(unsigned char verb, unsigned char option);
    // A tell arrives on a line of its own, and the prompt is given again after it.
    void sendTell();
    void sendAttack();
    // The prompt of the game: with the hit points while a monster is about.
    void sendGamePrompt();

    static QString cleanLine(const QByteArray &bytes);

    int m_id;
    QTcpSocket *m_socket;
    const World &m_world;
    TelnetFramer m_framer;
    Phase m_phase = Phase::Name;
    Player m_player;
    std::array<Negotiation, 256> m_us{};  // options the server performs (WILL/WONT from us)
    std::array<Negotiation, 256> m_him{}; // options the client performs (DO/DONT from us)
    bool m_finished = false;
    QTimer *m_tellTimer = nullptr;
    int m_tellInterval = 0;
    int m_tells = 0;
    QTimer *m_monsterTimer = nullptr;
    double m_monsterInterval = 0;
};
