#pragma once

// Interface agreed between the modules; the telnet module owns and completes this file.

#include <QByteArray>
#include <QSize>
#include <QSslError>
#include <QSslSocket>
#include <QString>

#include "TelnetEngine.h"

// The client's connection to the game server: a TCP (optionally TLS) socket speaking telnet.
class QTelnet : public QSslSocket
{
    Q_OBJECT

public:
    explicit QTelnet(QObject *parent = nullptr);
    ~QTelnet() override;

    // Plain telnet. Does nothing while connected; otherwise resets the protocol state,
    // aborts whatever the socket is doing and starts a new attempt.
    virtual void connectToHost(const QString &host, quint16 port);
    // The same over TLS (1.2 or later, server certificate verified against the system
    // trust store). A certificate or handshake failure ends the attempt; encryptionFailed()
    // says why, before the socket reports the unconnected state.
    void connectToHostEncrypted(const QString &host, quint16 port);

    bool isConnected() const;
    QString peerInfo() const;
    void sendData(const QByteArray &data);
    bool testBinaryMode() const;

    static void setCustomCR(char c1, char c2);
    static void setCustomCRLF(char c1, char c2);
    void sendTelnetControl(char code);

signals:
    void newData(const char *buff, int len);
    void endOfRecord();
    void echoLocal(bool echo);
    // A German, human-readable reason why the TLS connection could not be made.
    void encryptionFailed(const QString &reason);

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
        bool linkUp() const override;

    private:
        QTelnet &m_owner;
    };

    static constexpr int BufferSize = 1500;

    void resetProtocol();
    qint64 doTelnetInProtocol(qint64 len);
    void transpose(const char *data, int len);

    // Connects with or without TLS after the common "not while connected, reset, abort" rule.
    void startAttempt(const QString &host, quint16 port, bool encrypted);
    void onSslErrors(const QList<QSslError> &errors);
    void onErrorOccurred(QAbstractSocket::SocketError err);
    void onStateChanged(QAbstractSocket::SocketState state);
    void reportEncryptionFailure(const QString &reason);

    // Shared by every instance: what a CR and an LF become on the wire outside binary mode.
    static char _arrCR[2];
    static char _arrCRLF[2];
    static char _sendCodeArray[2];

    // Option negotiation, subnegotiation, window size and the receive state live in the engine.
    EngineEvents _events{*this};
    telnet::TelnetEngine _engine{_events};
    char _rawBuffer[BufferSize];
    char _dataBuffer[BufferSize];

    // The current attempt is a TLS one and its failure has not been reported yet.
    bool _tlsAttempt = false;
    // The TCP connection of that attempt is up and the handshake is under way.
    bool _tlsHandshaking = false;
};
