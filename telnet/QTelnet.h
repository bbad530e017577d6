#pragma once

// The telnet session socket: a TCP (optionally TLS) connection that speaks telnet, hands the
// text on in bounded slices and ends attempts that get no answer.

#include <QByteArray>
#include <QSize>
#include <QSslError>
#include <QSslSocket>
#include <QString>
#include <QTimer>

#include "telnet/TelnetEngine.h"

// The client's connection to the game server: a TCP (optionally TLS) socket speaking telnet.
class QTelnet : public QSslSocket
{
    Q_OBJECT

public:
    explicit QTelnet(QObject *parent = nullptr);
    ~QTelnet() override;

    // Plain telnet. Does nothing while the connection is established; otherwise resets the
    // protocol state, aborts whatever the socket is doing (a lookup, a connect, a TLS
    // handshake, a close) and starts a new attempt.
    virtual void connectToHost(const QString &host, quint16 port);
    // The same over TLS (1.2 or later, server certificate verified against the system
    // trust store). A certificate or handshake failure ends the attempt; encryptionFailed()
    // says why, before the socket reports the unconnected state.
    void connectToHostEncrypted(const QString &host, quint16 port);

    bool isConnected() const;
    // The connection can carry the game: connected and, for TLS, the handshake and the
    // certificate check done (what established() announced). A TLS handshake still running
    // is part of the attempt.
    bool isEstablished() const;
    QString peerInfo() const;
    void sendData(const QByteArray &data);
    bool testBinaryMode() const;

    static void setCustomCR(char c1, char c2);
    static void setCustomCRLF(char c1, char c2);
    void sendTelnetControl(char code);

    // Reading slows to one slice per turn while the player's input is on its way to the
    // window (a key the accessibility bridge first hands to the screen reader): the event
    // loop then turns quickly instead of spending its turns on a flood. A hold ends with
    // holdReading(false) or after HoldLimitMs, whichever comes first; an orderly close still
    // reads everything at once.
    void holdReading(bool hold);
    static constexpr int HoldLimitMs = 150;

    // How long the TCP connect (host lookup included) may take, and then again the TLS
    // handshake, before the attempt is given up. 20 s unless changed (tests shorten it).
    static void setAttemptTimeout(int ms);
    static int attemptTimeout();

    // The most text handed on per turn of the event loop, and the most the socket holds
    // unread: a flood is taken in portions so that keys and painting get their turns.
    static constexpr int BufferSize = 1500;
    static constexpr int TurnBudget = 32 * BufferSize;
    // ... and at most about this long: text that is costly to show (random bytes, escape
    // sequences) gets fewer bytes per turn.
    static constexpr int TurnMilliseconds = 8;
    // The time limit of a turn, TurnMilliseconds unless changed (a test that counts bytes
    // per turn lifts it, so that a slow machine does not change the count).
    static void setTurnTime(int ms);
    static constexpr qint64 ReadBufferLimit = 64 * 1024;
    // Replies not yet taken by a server that does not read: past this, reading pauses. The
    // default for every socket; one socket may be given another (a test makes it small so
    // that a stalled server shows with little traffic).
    static constexpr qint64 PendingWriteLimit = 256 * 1024;
    void setPendingWriteLimit(qint64 bytes);
    qint64 pendingWriteLimit() const;

signals:
    void newData(const char *buff, int len);
    void endOfRecord();
    void echoLocal(bool echo);
    // The server echoes what is typed (WILL ECHO, on) or no longer does (WONT ECHO, off).
    // This is what makes a prompt a password prompt; echoLocal also follows our own DONT.
    void serverEcho(bool on);
    // A German, human-readable reason why the TLS connection could not be made.
    void encryptionFailed(const QString &reason);
    // The connection can carry the game: the TCP connection stands and, for TLS, the
    // handshake and the certificate check have succeeded.
    void established();
    // A portion of reading begins (true) or has ended (false): the newData() between belong
    // to one turn of the event loop, so a receiver may show them together.
    void draining(bool busy);

private slots:
    void socketError(QAbstractSocket::SocketError err);
    void onReadyRead();

private:
    // Hands the engine's replies and events to the socket and to our signals.
    class EngineEvents : public telnet::TelnetEvents
    {
    public:
        explicit EngineEvents(QTelnet &owner) : m_owner(owner) {}
        void sendBytes(const unsigned char *data, std::size_t len) override;
        void endOfRecord() override;
        void echoLocal(bool echo) override;
        void serverEcho(bool on) override;
        bool linkUp() const override;

    private:
        QTelnet &m_owner;
    };

    // Where a TLS attempt stands. A plain attempt stays in None.
    enum class TlsPhase {
        None,        // no TLS attempt under way (plain, over, or its failure already told)
        Connecting,  // a TLS attempt whose TCP connection is not up yet
        Handshaking, // TCP is up, the handshake and certificate check are running
        Encrypted,   // the handshake succeeded
    };
    // What can happen to it; tlsEvent() is the one place where the phase changes.
    enum class TlsEvent {
        Started,   // a TLS attempt began
        TcpUp,     // its TCP connection stands
        Succeeded, // encrypted
        Failed,    // the handshake or the certificate check failed (reason given)
        Closing,   // the socket is being closed (by us or by the player)
        Down,      // the socket is unconnected
    };

    void resetProtocol();
    qint64 doTelnetInProtocol(qint64 len);
    void transpose(const char *data, int len);

    // Reads and processes slices until `budget` bytes are done or nothing is left; a
    // negative budget takes everything.
    void drain(qint64 budget);
    void queueDrain();

    // Connects with or without TLS after the common "not while connected, reset, abort" rule.
    void startAttempt(const QString &host, quint16 port, bool encrypted);
    void onAttemptTimeout();
    void onSslErrors(const QList<QSslError> &errors);
    void onErrorOccurred(QAbstractSocket::SocketError err);
    void onStateChanged(QAbstractSocket::SocketState state);
    void tlsEvent(TlsEvent event, const QString &reason = QString());

    // Shared by every instance: what a CR and an LF become on the wire outside binary mode.
    static char _arrCR[2];
    static char _arrCRLF[2];
    static char _sendCodeArray[2];
    static int _attemptTimeoutMs;
    static int _turnTimeMs;

    // Option negotiation, subnegotiation, window size and the receive state live in the engine.
    EngineEvents _events{*this};
    telnet::TelnetEngine _engine{_events};
    char _rawBuffer[BufferSize];
    char _dataBuffer[BufferSize];

    TlsPhase _tlsPhase = TlsPhase::None;
    QTimer _attemptTimer;
    QTimer _holdTimer;
    bool _held = false;

    // Flow control: a continuation is queued for the next turn; which attempt it belongs to.
    bool _drainQueued = false;
    quint64 _attempt = 0;
    // drain() is running (a receiver may close the socket from inside it).
    bool _draining = false;
    // The socket is closing while drain() runs: the rest must come before the close is told.
    bool _drainRest = false;
    // Reading waits until the server has taken our pending replies.
    bool _waitingForWrite = false;
    qint64 m_pendingWriteLimit = PendingWriteLimit;
    // The current connection is being thrown away for a new attempt: its unread text is stale.
    bool _discarding = false;
};
