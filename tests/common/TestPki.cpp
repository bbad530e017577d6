/*
 * Runs the openssl command line tool to make short-lived certificates in a directory, then loads
 * the PEM files it leaves there into Qt's certificate and key objects. The steps hand files to one
 * another by name, so they run in a fixed order and stop at the first failure, which leaves its
 * message in *error. The resulting Pki is given to a TlsServer, which puts it on each socket
 * before the handshake. A client in the same process accepts an authority after
 * trustInThisProcess() has added it to the default TLS configuration.
 */
#include "tests/common/TestPki.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

namespace TestPki
{
namespace
{

// EC keys: quick to make, and enough for TLS 1.2 and 1.3.
const QStringList NewKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
const QString Days = QStringLiteral("2");

// Blocks until openssl ends, for 60 seconds at most. A tool that is missing also makes
// waitForFinished() return false, so it fails here like a timeout, a crash or a non-zero exit.
// error is written on failure only and must not be null.
bool openssl(const QString &dir, const QStringList &args, QString *error)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    // openssl reports its errors on stderr; with the channels merged, readAll() below puts them
    // into the message.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QStringLiteral("openssl %1: %2")
                     .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll()));
        return false;
    }
    return true;
}

// A file that cannot be opened gives an empty array, which load() then notices as a null
// certificate or key.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads <ca>.crt, <server>.crt and <server>.key from dir. On failure out may already be partly
// filled, so use it only after true.
bool load(const QString &dir, const QString &ca, const QString &server, Pki *out, QString *error)
{
    out->ca = QSslCertificate(readFile(dir + QLatin1Char('/') + ca + QStringLiteral(".crt")), QSsl::Pem);
    out->cert =
        QSslCertificate(readFile(dir + QLatin1Char('/') + server + QStringLiteral(".crt")), QSsl::Pem);
    // The algorithm has to match the one NewKey asks for; an EC key read as another type would
    // come out null.
    out->key =
        QSslKey(readFile(dir + QLatin1Char('/') + server + QStringLiteral(".key")), QSsl::Ec, QSsl::Pem);
    if (out->ca.isNull() || out->cert.isNull() || out->key.isNull()) {
        *error = QStringLiteral("generated certificate or key does not load");
        return false;
    }
    return true;
}

} // namespace

// Every file name starts with name, so several sets can share one directory, while a second call
// with the same name overwrites the first set.
bool makePki(const QString &dir, const QString &name, const QStringList &altNames, Pki *out, QString *error)
{
    const QString ca = name + QStringLiteral("-ca");
    const QString server = name + QStringLiteral("-server");
    const QString ext = name + QStringLiteral(".ext");
    QFile extFile(dir + QLatin1Char('/') + ext);
    if (!extFile.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write extension file");
        return false;
    }
    extFile.write("subjectAltName=" + altNames.join(QLatin1Char(',')).toLatin1() +
                  "\n"
                  "basicConstraints=critical,CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\n"
                  "extendedKeyUsage=serverAuth\n");
    // Flushes the buffered text to disk; openssl reads the file before extFile would go out of
    // scope.
    extFile.close();

    // First the authority's key and certificate, then the server's key and signing request, then
    // the signature, which needs the files of both. The && skips the rest once a step fails, so
    // error keeps the message of that step.
    return openssl(dir,
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + NewKey +
                       QStringList{QStringLiteral("-keyout"), ca + QStringLiteral(".key"),
                                   QStringLiteral("-out"), ca + QStringLiteral(".crt"),
                                   QStringLiteral("-days"), Days, QStringLiteral("-subj"),
                                   QStringLiteral("/CN=Kelvor Test CA ") + name, QStringLiteral("-addext"),
                                   QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                   QStringLiteral("-addext"),
                                   QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                   error) &&
           openssl(dir,
                   QStringList{QStringLiteral("req")} + NewKey +
                       QStringList{QStringLiteral("-keyout"), server + QStringLiteral(".key"),
                                   QStringLiteral("-out"), server + QStringLiteral(".csr"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=Kelvor Testserver")},
                   error) &&
           openssl(dir,
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    server + QStringLiteral(".csr"), QStringLiteral("-CA"), ca + QStringLiteral(".crt"),
                    QStringLiteral("-CAkey"), ca + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-out"), server + QStringLiteral(".crt"), QStringLiteral("-days"), Days,
                    QStringLiteral("-extfile"), ext},
                   error) &&
           load(dir, ca, server, out, error);
}

// One openssl call is enough: req -x509 signs with the new key itself and takes the names through
// -addext. load() gets name twice, so ca and cert are read from the same file.
bool makeSelfSigned(const QString &dir, const QString &name, const QStringList &altNames, Pki *out,
                    QString *error)
{
    return openssl(dir,
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + NewKey +
                       QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                   QStringLiteral("-out"), name + QStringLiteral(".crt"),
                                   QStringLiteral("-days"), Days, QStringLiteral("-subj"),
                                   QStringLiteral("/CN=Kelvor Testserver"), QStringLiteral("-addext"),
                                   QStringLiteral("subjectAltName=") + altNames.join(QLatin1Char(','))},
                   error) &&
           load(dir, name, name, out, error);
}

// defaultConfiguration() returns a copy, so the change counts only once it is set again.
// Connections already under way keep their old configuration, and authorities from earlier calls
// stay trusted.
void trustInThisProcess(const QSslCertificate &ca)
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificate(ca);
    QSslConfiguration::setDefaultConfiguration(conf);
}

// The socket is not added to the pending connections, so nextPendingConnection() does not return
// it; serve() is where a subclass gets hold of it. The server is its parent and deletes it at the
// latest with itself.
void TlsServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // identity is read anew for each connection, so a test that changes it affects the connections
    // that follow.
    socket->setLocalCertificate(identity.cert);
    socket->setPrivateKey(identity.key);
    socket->setProtocol(QSsl::TlsV1_2OrLater);
    serve(socket);
    socket->startServerEncryption();
}

} // namespace TestPki
