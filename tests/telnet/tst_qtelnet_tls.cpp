// QTelnet over TLS against a loopback server whose certificates are made for this run by
// the openssl tool. The test CA is trusted only inside this process.

#include "QTelnet.h"
#include "Transcript.h"

#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace
{

// How the loopback server treats a new connection.
enum class ServerMode { Trusted, Untrusted, Plain, HangUp };

class Server : public QTcpServer
{
public:
    ServerMode mode = ServerMode::Trusted;
    QByteArray greeting; // sent as soon as the server side is ready
    QByteArray wire;     // what the server received (decrypted)
    QSslCertificate cert, rogueCert;
    QSslKey key, rogueKey;
    QTcpSocket *last = nullptr;

protected:
    void incomingConnection(qintptr fd) override
    {
        if (mode == ServerMode::Plain || mode == ServerMode::HangUp) {
            auto *s = new QTcpSocket(this);
            s->setSocketDescriptor(fd);
            last = s;
            if (mode == ServerMode::HangUp)
                s->close();
            else
                s->write(greeting);
            return;
        }
        auto *s = new QSslSocket(this);
        s->setSocketDescriptor(fd);
        const bool trusted = mode == ServerMode::Trusted;
        s->setLocalCertificate(trusted ? cert : rogueCert);
        s->setPrivateKey(trusted ? key : rogueKey);
        s->setProtocol(QSsl::TlsV1_2OrLater);
        QObject::connect(s, &QSslSocket::encrypted, s, [this, s] { s->write(greeting); });
        QObject::connect(s, &QSslSocket::readyRead, s, [this, s] { wire += s->readAll(); });
        last = s;
        s->startServerEncryption();
    }
};

bool run(const QString &dir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning("openssl %s: %s", qPrintable(args.join(QLatin1Char(' '))), p.readAll().constData());
        return false;
    }
    return true;
}

// A CA and a server certificate for "localhost" signed by it, as ca.crt, <name>.crt, <name>.key.
bool makeCa(const QString &dir, const QString &ca, const QString &name)
{
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QFile ext(dir + QStringLiteral("/ext.cnf"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
              "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
    ext.close();
    return run(dir,
               QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                   QStringList{QStringLiteral("-keyout"), ca + QStringLiteral(".key"), QStringLiteral("-out"),
                               ca + QStringLiteral(".crt"), QStringLiteral("-days"), QStringLiteral("2"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=Kelvor Test ") + ca}) &&
           run(dir, QStringList{QStringLiteral("req")} + ec +
                        QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                    QStringLiteral("-out"), name + QStringLiteral(".csr"),
                                    QStringLiteral("-subj"), QStringLiteral("/CN=localhost")}) &&
           run(dir,
               QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                           name + QStringLiteral(".csr"), QStringLiteral("-CA"), ca + QStringLiteral(".crt"),
                           QStringLiteral("-CAkey"), ca + QStringLiteral(".key"),
                           QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                           name + QStringLiteral(".crt"), QStringLiteral("-days"), QStringLiteral("2"),
                           QStringLiteral("-extfile"), QStringLiteral("ext.cnf")});
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(ServerMode)

class TestQTelnetTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void encryptedSession();
    void refused_data();
    void refused();
    void plainStaysPlain();
    void connectEncryptedWhileConnectedChangesNothing();

private:
    QTemporaryDir dir;
    std::unique_ptr<Server> server;
    std::unique_ptr<QTelnet> client;
    QByteArray text;
    QStringList log; // newData, encryptionFailed and state changes in order
};

void TestQTelnetTls::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(dir.isValid());
    QVERIFY(makeCa(dir.path(), QStringLiteral("ca"), QStringLiteral("server")));
    QVERIFY(makeCa(dir.path(), QStringLiteral("rogueca"), QStringLiteral("rogue")));

    // Trust the test CA in this process only, on top of the system store.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    const auto ca = QSslCertificate::fromPath(dir.filePath(QStringLiteral("ca.crt")));
    QCOMPARE(ca.size(), 1);
    conf.addCaCertificates(ca);
    QSslConfiguration::setDefaultConfiguration(conf);
}

void TestQTelnetTls::init()
{
    server.reset(new Server);
    server->cert = QSslCertificate(readFile(dir.filePath(QStringLiteral("server.crt"))));
    server->key = QSslKey(readFile(dir.filePath(QStringLiteral("server.key"))), QSsl::Ec);
    server->rogueCert = QSslCertificate(readFile(dir.filePath(QStringLiteral("rogue.crt"))));
    server->rogueKey = QSslKey(readFile(dir.filePath(QStringLiteral("rogue.key"))), QSsl::Ec);
    QVERIFY(!server->cert.isNull() && !server->key.isNull());
    QVERIFY(!server->rogueCert.isNull() && !server->rogueKey.isNull());
    QVERIFY(server->listen(QHostAddress::LocalHost));

    client.reset(new QTelnet);
    text.clear();
    log.clear();
    // Connected after the socket's own connections, as the main window's would be.
    connect(client.get(), &QTelnet::newData, this, [this](const char *buff, int len) {
        text.append(buff, len);
        log << QStringLiteral("data");
    });
    connect(client.get(), &QTelnet::encryptionFailed, this,
            [this](const QString &reason) { log << QStringLiteral("failed: ") + reason; });
    connect(client.get(), &QAbstractSocket::stateChanged, this,
            [this](QAbstractSocket::SocketState s) { log << QStringLiteral("state %1").arg(int(s)); });
}

void TestQTelnetTls::cleanup()
{
    client.reset();
    server.reset();
}

void TestQTelnetTls::encryptedSession()
{
    server->greeting = transcript::decode("%FF%FD%18%FF%FA%18%01%FF%F0Willkommen in Skarvenn%0D%0A%FF%FB%01");
    QSignalSpy echo(client.get(), &QTelnet::echoLocal);
    client->connectToHostEncrypted(QStringLiteral("localhost"), server->serverPort());

    QTRY_COMPARE(text, QByteArray("Willkommen in Skarvenn\n"));
    QVERIFY(client->isEncrypted());
    QVERIFY(client->sessionProtocol() == QSsl::TlsV1_2 || client->sessionProtocol() == QSsl::TlsV1_3);
    QTRY_COMPARE(
        transcript::encode(server->wire),
        transcript::encode(transcript::decode("%FF%FB%18%FF%FA%18%00MurvaskTerminal%FF%F0%FF%FD%01")));
    QCOMPARE(echo.count(), 1);

    client->sendData("schau\n");
    QTRY_VERIFY(server->wire.endsWith("schau\r\n"));
    QVERIFY(log.filter(QStringLiteral("failed")).isEmpty());
}

void TestQTelnetTls::refused_data()
{
    QTest::addColumn<ServerMode>("mode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason"); // exact, or a prefix ending in ": "

    QTest::newRow("certificate from an unknown CA")
        << ServerMode::Untrusted << QStringLiteral("localhost")
        << QStringLiteral("Das Zertifikat des Servers ist nicht vertrauenswürdig");
    QTest::newRow("certificate for another name")
        << ServerMode::Trusted << QStringLiteral("127.0.0.1")
        << QStringLiteral("Der Servername passt nicht zum Zertifikat");
    QTest::newRow("server speaks plain telnet") << ServerMode::Plain << QStringLiteral("localhost")
                                                << QStringLiteral("TLS-Verbindung fehlgeschlagen: ");
    QTest::newRow("server hangs up during the handshake")
        << ServerMode::HangUp << QStringLiteral("localhost")
        << QStringLiteral("TLS-Verbindung fehlgeschlagen: ");
}

void TestQTelnetTls::refused()
{
    QFETCH(ServerMode, mode);
    QFETCH(QString, host);
    QFETCH(QString, reason);

    server->mode = mode;
    server->greeting = "Willkommen\r\n";
    client->connectToHostEncrypted(host, server->serverPort());
    QTRY_VERIFY(log.contains(QStringLiteral("state 0")));
    QCOMPARE(client->state(), QAbstractSocket::UnconnectedState);

    const QStringList failures = log.filter(QRegularExpression(QStringLiteral("^failed: ")));
    QCOMPARE(failures.size(), 1);
    const QString got = failures.first().mid(8);
    if (reason.endsWith(QLatin1String(": ")))
        QVERIFY2(got.startsWith(reason) && got.size() > reason.size(), qPrintable(got));
    else
        QCOMPARE(got, reason);
    // Said before the socket reports that it is down, and no text got through.
    QVERIFY2(log.indexOf(failures.first()) < log.indexOf(QStringLiteral("state 0")),
             qPrintable(log.join(", ")));
    QVERIFY(text.isEmpty());
    QVERIFY(!log.contains(QStringLiteral("data")));
    QVERIFY(server->wire.isEmpty());

    // Nothing more arrives later either (a second report, late data).
    QCoreApplication::processEvents();
    QCOMPARE(log.filter(QRegularExpression(QStringLiteral("^failed: "))).size(), 1);
}

void TestQTelnetTls::plainStaysPlain()
{
    // First a TLS session, then plain telnet on the same object.
    server->greeting = "sicher\r\n";
    client->connectToHostEncrypted(QStringLiteral("localhost"), server->serverPort());
    QTRY_COMPARE(text, QByteArray("sicher\n"));
    client->disconnectFromHost();
    QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);

    server->mode = ServerMode::Plain;
    server->greeting = "offen\r\n";
    text.clear();
    client->connectToHost(QStringLiteral("127.0.0.1"), server->serverPort());
    QTRY_COMPARE(text, QByteArray("offen\n"));
    QVERIFY(!client->isEncrypted());
    QVERIFY(server->last);
    QByteArray got;
    QTcpSocket *s = server->last;
    connect(s, &QTcpSocket::readyRead, this, [&] { got += s->readAll(); });
    client->sendData("klar\n");
    QTRY_COMPARE(got, QByteArray("klar\r\n"));
    QVERIFY(log.filter(QStringLiteral("failed")).isEmpty());
}

void TestQTelnetTls::connectEncryptedWhileConnectedChangesNothing()
{
    server->mode = ServerMode::Plain;
    server->greeting = "da\r\n";
    client->connectToHost(QStringLiteral("127.0.0.1"), server->serverPort());
    QTRY_COMPARE(text, QByteArray("da\n"));
    const quint16 localPort = client->localPort();
    log.clear();
    client->connectToHostEncrypted(QStringLiteral("localhost"), server->serverPort());
    QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(client->localPort(), localPort);
    QVERIFY(!client->isEncrypted());
    QVERIFY(log.isEmpty());
}

QTEST_GUILESS_MAIN(TestQTelnetTls)
#include "tst_qtelnet_tls.moc"
