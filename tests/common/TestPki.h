// Certificates for the TLS tests, made for each run by the openssl tool, and a loopback
// server that presents them. Nothing here touches the system trust store: a test trusts its
// own authority inside its own process only.

#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QSslSocket;

namespace TestPki
{

// A server certificate, its private key, and the certificate that signed it (the
// certificate itself when it is self-signed).
struct Pki {
    QSslCertificate ca;
    QSslCertificate cert;
    QSslKey key;
};

// Makes in dir an authority "<name>-ca" and a server certificate "<name>-server" it signs,
// for the given subject alternative names ("IP:127.0.0.1", "DNS:other.invalid"). On failure
// error says which openssl call failed and what it printed.
bool makePki(const QString &dir, const QString &name, const QStringList &altNames, Pki *out, QString *error);

// A self-signed server certificate "<name>" for the given names, signed by no authority.
bool makeSelfSigned(const QString &dir, const QString &name, const QStringList &altNames, Pki *out,
                    QString *error);

// Adds ca to this process's default TLS configuration, on top of the system store.
void trustInThisProcess(const QSslCertificate &ca);

// Answers every connection in TLS 1.2 or later with identity's certificate and key.
// serve() connects a test's handlers to the new socket before the handshake starts.
class TlsServer : public QTcpServer
{
public:
    explicit TlsServer(const Pki &identity = Pki()) : identity(identity) {}

    Pki identity;

protected:
    void incomingConnection(qintptr descriptor) override;
    virtual void serve(QSslSocket *socket) = 0;
};

} // namespace TestPki
