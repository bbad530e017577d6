#pragma once

// Interface agreed between the modules; the telnet module owns and completes this file.

#include <QByteArray>
#include <QSize>
#include <QSslSocket>
#include <QString>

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
};
