// QTelnet over TLS against a loopback server whose certificates are made for this run by
// the openssl tool. The test CA is trusted only inside this process.

#include "telnet/QTelnet.h"
#include "tests/common/SilentPort.h"
#include "tests/common/TestPki.h"
#include "tests/telnet/Transcript.h"

#include <QHostAddress>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace
{

// How the loopback server treats a new connection.
enum class ServerMode { Trusted, OtherName, Untrusted, Plain, HangUp, Silent };

// Runs on the test's own event loop. mode and greeting are read afresh while a connection is being
// handled, so a test sets both before the client connects, and can change them between two
// connections on the same port.
class Server : public TestPki::TlsServer
{
public:
    ServerMode mode = ServerMode::Trusted;
    QByteArray greeting; // sent as soon as the server side is ready
    QByteArray wire;     // what the server received (decrypted)
    TestPki::Pki trusted, other, rogue;
    // The most recent connection in whichever mode, set by incomingConnection() for raw sockets
    // and by serve() for TLS ones. A later connection replaces it.
    QTcpSocket *last = nullptr;

protected:
    void incomingConnection(qintptr fd) override
    {
        // These three modes skip the TLS base class and use a bare socket, so nothing gets
        // encrypted and wire stays untouched. A test that wants to see the client's bytes here has
        // to read from last itself.
        if (mode == ServerMode::Plain || mode == ServerMode::HangUp || mode == ServerMode::Silent) {
            auto *s = new QTcpSocket(this);
            s->setSocketDescriptor(fd);
            last = s;
            // The close follows the accept at once and without a byte written, so the client gets
            // its TCP connection and then loses it while its handshake is still waiting for an
            // answer.
            if (mode == ServerMode::HangUp)
                s->close();
            else if (mode == ServerMode::Plain)
                s->write(greeting);
            // Silent: accepts and then says nothing, TLS or otherwise.
            return;
        }
        // The early return above leaves only Trusted, OtherName and Untrusted, so the final branch
        // means Untrusted. The identity is set before the base class takes the descriptor, because
        // it differs from one connection to the next.
        identity = mode == ServerMode::Trusted ? trusted : mode == ServerMode::OtherName ? other : rogue;
        TlsServer::incomingConnection(fd);
    }

    void serve(QSslSocket *s) override
    {
        // The greeting waits for encrypted, so in TLS modes it can only travel inside the finished
        // session. Using s as the context object ends both connections together with the socket.
        QObject::connect(s, &QSslSocket::encrypted, s, [this, s] { s->write(greeting); });
        QObject::connect(s, &QSslSocket::readyRead, s, [this, s] { wire += s->readAll(); });
        last = s;
    }
};

} // namespace

// Lets QTest carry a ServerMode in a data column and hand it back through QFETCH.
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
    void unansweredAttemptEnds_data();
    void unansweredAttemptEnds();
    void cancelDuringHandshake();

private:
    QTemporaryDir dir;
    // Made once in initTestCase() and copied into each new server by init(), so the openssl tool
    // doesn't have to run again for every case.
    TestPki::Pki trusted, other, rogue;
    std::unique_ptr<Server> server;
    std::unique_ptr<QTelnet> client;
    QByteArray text;
    QStringList log; // newData, encryptionFailed, established and state changes in order
};

void TestQTelnetTls::initTestCase()
{
    QVERIFY(QSslSocket::supportsSsl());
    QVERIFY(dir.isValid());
    QString error;
    // Every case connects to 127.0.0.1: no name is looked up. The name mismatch comes from a
    // trusted certificate for a name that is not the address connected to.
    const QStringList names{QStringLiteral("IP:127.0.0.1")};
    QVERIFY2(TestPki::makePki(dir.path(), QStringLiteral("trusted"), names, &trusted, &error),
             qPrintable(error));
    QVERIFY2(TestPki::makePki(dir.path(), QStringLiteral("other"), {QStringLiteral("DNS:other.invalid")},
                              &other, &error),
             qPrintable(error));
    // The rogue certificate carries the same address as the trusted one, and its CA is left out of
    // the trust calls below. Trust is therefore the only thing that can fail for it, just as the
    // name is for the other one.
    QVERIFY2(TestPki::makePki(dir.path(), QStringLiteral("rogue"), names, &rogue, &error), qPrintable(error));

    // Trust the test CAs in this process only, on top of the system store.
    QVERIFY(!trusted.ca.isNull() && !other.ca.isNull());
    TestPki::trustInThisProcess(trusted.ca);
    TestPki::trustInThisProcess(other.ca);
}

// QTest calls this before every test function and every data row, so each starts with a new
// server, a new client and empty records. listen() is given no port and takes a free one, which
// the tests read back through serverPort().
void TestQTelnetTls::init()
{
    server.reset(new Server);
    server->trusted = trusted;
    server->other = other;
    server->rogue = rogue;
    QVERIFY(!server->trusted.cert.isNull() && !server->trusted.key.isNull());
    QVERIFY(!server->rogue.cert.isNull() && !server->rogue.key.isNull());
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
    // States are logged as their enum numbers, which the tests search for: 0 is unconnected, 3 is
    // connected and 6 is closing.
    connect(client.get(), &QAbstractSocket::stateChanged, this,
            [this](QAbstractSocket::SocketState s) { log << QStringLiteral("state %1").arg(int(s)); });
    // isEncrypted() is asked at the moment of the signal, so the log entry shows whether
    // encryption was already on when the session was announced as usable, not merely later.
    connect(client.get(), &QTelnet::established, this, [this] {
        log << (client->isEncrypted() ? QStringLiteral("established encrypted")
                                      : QStringLiteral("established"));
    });
}

void TestQTelnetTls::cleanup()
{
    // The client goes first, while the server it may still be connected to exists.
    client.reset();
    server.reset();
}

void TestQTelnetTls::encryptedSession()
{
    // In order: DO for option 24, a subnegotiation asking for its value, a line of text, and WILL
    // for option 1. Text sits between commands, so the test also shows that the commands are cut
    // out of it.
    server->greeting = transcript::decode("%FF%FD%18%FF%FA%18%01%FF%F0Willkommen in Skarvenn%0D%0A%FF%FB%01");
    QSignalSpy echo(client.get(), &QTelnet::echoLocal);
    client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->serverPort());

    QTRY_COMPARE(text, QByteArray("Willkommen in Skarvenn\n"));
    QVERIFY(client->isEncrypted());
    QVERIFY(client->sessionProtocol() == QSsl::TlsV1_2 || client->sessionProtocol() == QSsl::TlsV1_3);
    // The expected replies are WILL 24, the terminal name, and DO 1. The right side is decoded and
    // encoded again so that both sides use the same spelling, whichever way the literal was
    // written.
    QTRY_COMPARE(
        transcript::encode(server->wire),
        transcript::encode(transcript::decode("%FF%FB%18%FF%FA%18%00MurvaskTerminal%FF%F0%FF%FD%01")));
    // Safe to check without waiting: the DO 1 already seen in wire is the answer to the WILL 1
    // that causes this signal.
    QCOMPARE(echo.count(), 1);

    client->sendData("schau\n");
    QTRY_VERIFY(server->wire.endsWith("schau\r\n"));
    QVERIFY(log.filter(QStringLiteral("failed")).isEmpty());
    // Usable only once the handshake is done: after the TCP connection, before any text.
    QCOMPARE(log.filter(QStringLiteral("established")), QStringList{QStringLiteral("established encrypted")});
    QVERIFY(log.indexOf(QStringLiteral("state 3")) < log.indexOf(QStringLiteral("established encrypted")));
    QVERIFY(log.indexOf(QStringLiteral("established encrypted")) < log.indexOf(QStringLiteral("data")));
}

void TestQTelnetTls::refused_data()
{
    QTest::addColumn<ServerMode>("mode");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason");

    QTest::newRow("certificate from an unknown CA")
        << ServerMode::Untrusted << QStringLiteral("127.0.0.1")
        << QStringLiteral("Das Zertifikat des Servers ist nicht vertrauenswürdig");
    QTest::newRow("certificate for another name")
        << ServerMode::OtherName << QStringLiteral("127.0.0.1")
        << QStringLiteral("Der Servername passt nicht zum Zertifikat");
    QTest::newRow("server speaks plain telnet")
        << ServerMode::Plain << QStringLiteral("127.0.0.1") << QStringLiteral("Der Server spricht kein TLS");
    QTest::newRow("server hangs up during the handshake")
        << ServerMode::HangUp << QStringLiteral("127.0.0.1")
        << QStringLiteral("Der Server hat die Verbindung beim TLS-Aufbau beendet");
}

// Waits for the socket to go down, then checks the log as a whole: exactly one failure with the
// exact wording, reported before the final state, with no text and no established signal.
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
    // The whole reason is ours, in German: nothing of the TLS library's English text.
    QCOMPARE(failures.first().mid(8), reason);
    // Said before the socket reports that it is down, and no text got through.
    QVERIFY2(log.indexOf(failures.first()) < log.indexOf(QStringLiteral("state 0")),
             qPrintable(log.join(", ")));
    QVERIFY(text.isEmpty());
    QVERIFY(!log.contains(QStringLiteral("data")));
    QVERIFY(server->wire.isEmpty());
    QVERIFY(log.filter(QStringLiteral("established")).isEmpty());

    // Nothing more arrives later either (a second report, late data).
    QCoreApplication::processEvents();
    QCOMPARE(log.filter(QRegularExpression(QStringLiteral("^failed: "))).size(), 1);
}

void TestQTelnetTls::plainStaysPlain()
{
    // First a TLS session, then plain telnet on the same object.
    server->greeting = "sicher\r\n";
    client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->serverPort());
    QTRY_COMPARE(text, QByteArray("sicher\n"));
    client->disconnectFromHost();
    // The second connect needs a socket that is fully down; started earlier, it would meet the TLS
    // session still closing.
    QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);

    server->mode = ServerMode::Plain;
    server->greeting = "offen\r\n";
    // text keeps growing across connections. Without this the comparison below would see
    // "sicher\n" in front of "offen\n".
    text.clear();
    client->connectToHost(QStringLiteral("127.0.0.1"), server->serverPort());
    QTRY_COMPARE(text, QByteArray("offen\n"));
    QVERIFY(!client->isEncrypted());
    QVERIFY(server->last);
    QByteArray got;
    // Fetched only after the plain greeting has arrived, so last is the new raw socket and no
    // longer the one from the TLS session.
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
    // Stands for the identity of the connection: the state alone would look the same if the socket
    // had been dropped and connected again.
    const quint16 localPort = client->localPort();
    // Cleared so that any entry found below was caused by the second connect call.
    log.clear();
    client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->serverPort());
    QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(client->localPort(), localPort);
    QVERIFY(!client->isEncrypted());
    QVERIFY(log.isEmpty());
}

void TestQTelnetTls::unansweredAttemptEnds_data()
{
    QTest::addColumn<bool>("tcpAnswers");
    QTest::addColumn<QString>("reason"); // empty: an ordinary failed attempt, no TLS message

    QTest::newRow("no answer to the connect") << false << QString();
    QTest::newRow("no answer to the handshake")
        << true << QStringLiteral("Zeitüberschreitung beim TLS-Aufbau");
}

void TestQTelnetTls::unansweredAttemptEnds()
{
    QFETCH(bool, tcpAnswers);
    QFETCH(QString, reason);

    // The two rows fail at different stages. This port leaves the TCP connect itself unanswered,
    // while the server in Silent mode accepts the connection and then never answers the handshake.
    SilentPort silent;
    QVERIFY(silent.port());
    server->mode = ServerMode::Silent;
    const int before = QTelnet::attemptTimeout();
    QTelnet::setAttemptTimeout(300);
    client->connectToHostEncrypted(QStringLiteral("127.0.0.1"),
                                   tcpAnswers ? server->serverPort() : silent.port());
    // The timeout is shared by all QTelnet objects. It is restored before the first check, because
    // a failing check returns from the function and would leave the short value to later tests.
    QTelnet::setAttemptTimeout(before);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("state 0")), 10000);

    const QStringList failures = log.filter(QRegularExpression(QStringLiteral("^failed: ")));
    if (reason.isEmpty()) {
        QVERIFY2(failures.isEmpty(), qPrintable(log.join(", ")));
        // State 3 must be missing, which proves that this row really ended before TCP was up and
        // not during the handshake.
        QVERIFY(!log.contains(QStringLiteral("state 3")));
    } else {
        QCOMPARE(failures, QStringList{QStringLiteral("failed: ") + reason});
        QVERIFY(log.indexOf(failures.first()) < log.indexOf(QStringLiteral("state 0")));
    }
    QVERIFY(log.filter(QStringLiteral("established")).isEmpty());
    // Also rules out late entries: once the socket is down, nothing more may be reported.
    QCOMPARE(log.last(), QStringLiteral("state 0"));
}

void TestQTelnetTls::cancelDuringHandshake()
{
    // The player gives up while the handshake hangs: a close, not a TLS failure.
    server->mode = ServerMode::Silent;
    client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->serverPort());
    // Cancelling has to wait for the TCP connection. Before state 3 the test would cover an
    // aborted connect, not a pending handshake.
    QTRY_VERIFY(log.contains(QStringLiteral("state 3")));
    client->disconnectFromHost();
    QTRY_VERIFY(log.contains(QStringLiteral("state 0")));
    QVERIFY2(log.filter(QStringLiteral("failed")).isEmpty(), qPrintable(log.join(", ")));
    QVERIFY(log.filter(QStringLiteral("established")).isEmpty());
    QVERIFY(log.contains(QStringLiteral("state 6")));
}

QTEST_GUILESS_MAIN(TestQTelnetTls)
#include "tst_qtelnet_tls.moc"
