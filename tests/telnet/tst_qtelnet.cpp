// QTelnet over real loopback connections: a QTcpServer in the test plays the game server.

#include "QTelnet.h"
#include "ReceiveCases.h"
#include "Transcript.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

class TestQTelnet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void receiveWhole_data() { receivecases::addColumns(), receivecases::addRows(); }
    void receiveWhole();
    void signalsComeBeforeTheirData();
    void bigStreamInSlices();
    void sendPath_data();
    void sendPath();
    void receiverMaySendDuringNewData();
    void sendWhileUnconnectedIsDropped();
    void connectWhileConnectedChangesNothing();
    void connectWhileConnectingStartsAnew();
    void newAttemptResetsProtocol();
    void peerInfoFormat();

private:
    // Connects `client` to `server` and returns the server's side of the connection.
    QTcpSocket *open(const QString &host = QStringLiteral("127.0.0.1"));
    // Sends IAC DO 31, which is answered every time, and waits for the answer: afterwards
    // everything the server sent before it has been processed.
    bool roundTrip();

    std::unique_ptr<QTcpServer> server;
    std::unique_ptr<QTelnet> client;
    QTcpSocket *peer = nullptr;
    QByteArray text; // all newData() bytes
    int chunks = 0;  // newData() emissions
    int largest = 0; // largest newData() chunk
    QByteArray wire; // what the server received
    QStringList log; // echoLocal, endOfRecord and newData in order
};

static const QByteArray kProbe = transcript::decode("%FF%FD%1F");
static const QByteArray kProbeAnswer = transcript::decode("%FF%FB%1F");

void TestQTelnet::init()
{
    server.reset(new QTcpServer);
    QVERIFY(server->listen(QHostAddress::LocalHost));
    client.reset(new QTelnet);
    peer = nullptr;
    text.clear();
    wire.clear();
    log.clear();
    chunks = largest = 0;
    connect(client.get(), &QTelnet::newData, this, [this](const char *buff, int len) {
        text.append(buff, len);
        ++chunks;
        largest = qMax(largest, len);
        log << QStringLiteral("data ") + transcript::encode(QByteArray(buff, len));
    });
    connect(client.get(), &QTelnet::echoLocal, this,
            [this](bool on) { log << (on ? QStringLiteral("echo on") : QStringLiteral("echo off")); });
    connect(client.get(), &QTelnet::serverEcho, this, [this](bool on) {
        log << (on ? QStringLiteral("server echo on") : QStringLiteral("server echo off"));
    });
    connect(client.get(), &QTelnet::endOfRecord, this, [this] { log << QStringLiteral("eor"); });
}

void TestQTelnet::cleanup()
{
    client.reset();
    server.reset();
}

QTcpSocket *TestQTelnet::open(const QString &host)
{
    client->connectToHost(host, server->serverPort());
    if (!QTest::qWaitFor([&] { return client->isConnected() && server->hasPendingConnections(); }, 5000))
        return nullptr;
    QTcpSocket *s = server->nextPendingConnection();
    connect(s, &QTcpSocket::readyRead, this, [this, s] { wire += s->readAll(); });
    return s;
}

bool TestQTelnet::roundTrip()
{
    const int before = wire.size();
    peer->write(kProbe);
    return QTest::qWaitFor(
        [&] { return wire.size() >= before + kProbeAnswer.size() && wire.endsWith(kProbeAnswer); }, 5000);
}

void TestQTelnet::receiveWhole()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, text);
    QFETCH(QStringList, events);

    peer = open();
    QVERIFY(peer);
    peer->write(input);
    QVERIFY(roundTrip());

    QString expectedWire;
    QStringList expectedSignals;
    for (const QString &e : events) {
        if (e.startsWith(QLatin1String("send ")))
            expectedWire += e.mid(5);
        else
            expectedSignals << e;
    }
    QStringList gotSignals = log.filter(QRegularExpression(QStringLiteral("^(echo|server echo|eor)")));
    QCOMPARE(transcript::encode(this->text), text);
    QCOMPARE(transcript::encode(wire.left(wire.size() - kProbeAnswer.size())), expectedWire);
    QCOMPARE(gotSignals, expectedSignals);
    // Reads that leave no text are not reported at all.
    if (text.isEmpty())
        QCOMPARE(chunks, 0);
}

void TestQTelnet::signalsComeBeforeTheirData()
{
    peer = open();
    QVERIFY(peer);
    peer->write(transcript::decode("abc%FF%FB%01def%FF%EFg"));
    QVERIFY(roundTrip());
    // One read: both signals fire while it is processed, the text follows in one chunk.
    QCOMPARE(log, (QStringList{QStringLiteral("echo off"), QStringLiteral("server echo on"),
                               QStringLiteral("eor"), QStringLiteral("data abcdefg")}));
}

void TestQTelnet::bigStreamInSlices()
{
    peer = open();
    QVERIFY(peer);
    QByteArray input, expected;
    for (int i = 0; i < 2000; ++i) {
        const QByteArray line = "\x1b[32mZeile " + QByteArray::number(i) + "\x1b[0m \xff\xff";
        input += line + "\r\n";
        expected += line.left(line.size() - 1) + "\n";
    }
    peer->write(input);
    QVERIFY(roundTrip());
    QCOMPARE(text.size(), expected.size());
    QVERIFY(text == expected);
    QVERIFY2(largest <= 1500, qPrintable(QString::number(largest)));
    QVERIFY(chunks >= input.size() / 1500);
}

void TestQTelnet::sendPath_data()
{
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");

    auto row = [](const char *name, bool binary, const char *data, const char *expected) {
        QTest::newRow(name) << binary << transcript::decode(data)
                            << transcript::encode(transcript::decode(expected));
    };
    row("word LF", false, "look%0A", "look%0D%0A");
    row("word LF binary", true, "look%0A", "look%0A");
    row("CR", false, "a%0Db", "a%0D%00b");
    row("CR binary", true, "a%0Db", "a%0Db");
    row("CR LF", false, "a%0D%0A", "a%0D%00%0D%0A");
    row("CR LF binary", true, "a%0D%0A", "a%0D%0A");
    row("255 doubled", false, "a%FFb", "a%FF%FFb");
    row("255 doubled binary", true, "a%FFb", "a%FF%FFb");
    row("UTF-8 text", false, "gehe n%C3%B6rdlich%0A", "gehe n%C3%B6rdlich%0D%0A");
    row("NUL passes", false, "a%00b", "a%00b");
    row("empty", false, "", "");
}

void TestQTelnet::sendPath()
{
    QFETCH(bool, binary);
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);

    peer = open();
    QVERIFY(peer);
    if (binary) {
        peer->write(transcript::decode("%FF%FD%00"));
        QTRY_VERIFY(client->testBinaryMode());
        QTRY_COMPARE(transcript::encode(wire), transcript::encode(transcript::decode("%FF%FB%00")));
        wire.clear();
    }
    QVERIFY(!binary || client->testBinaryMode());
    client->sendData(data);
    client->sendData("!");
    QTRY_VERIFY(wire.endsWith('!'));
    QCOMPARE(transcript::encode(wire.left(wire.size() - 1)), expected);
}

void TestQTelnet::receiverMaySendDuringNewData()
{
    peer = open();
    QVERIFY(peer);
    connect(client.get(), &QTelnet::newData, this, [this](const char *buff, int len) {
        if (QByteArray(buff, len).contains("Name"))
            client->sendData("gast\n");
    });
    peer->write("Dein Name?\r\n");
    QTRY_COMPARE(wire, QByteArray("gast\r\n"));
    QCOMPARE(text, QByteArray("Dein Name?\n"));
}

void TestQTelnet::sendWhileUnconnectedIsDropped()
{
    client->sendData("verloren\n");
    QCOMPARE(client->bytesToWrite(), qint64(0));
    peer = open();
    QVERIFY(peer);
    client->sendData("x");
    QTRY_COMPARE(wire, QByteArray("x"));
}

void TestQTelnet::connectWhileConnectedChangesNothing()
{
    peer = open();
    QVERIFY(peer);
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::LocalHost));
    peer->write(transcript::decode("%FF%FB%01"));
    QTRY_COMPARE(wire, transcript::decode("%FF%FD%01"));
    const quint16 localPort = client->localPort();
    QSignalSpy states(client.get(), &QAbstractSocket::stateChanged);

    client->connectToHost(QStringLiteral("127.0.0.1"), other.serverPort());

    QCOMPARE(client->state(), QAbstractSocket::ConnectedState);
    // The protocol state was kept: the repeated request stays unanswered.
    peer->write(transcript::decode("%FF%FB%01"));
    QVERIFY(roundTrip());
    QCOMPARE(transcript::encode(wire), transcript::encode(transcript::decode("%FF%FD%01") + kProbeAnswer));
    QCOMPARE(client->localPort(), localPort);
    QCOMPARE(client->peerPort(), server->serverPort());
    QVERIFY(!other.hasPendingConnections());
    QCOMPARE(states.count(), 0);
}

void TestQTelnet::connectWhileConnectingStartsAnew()
{
    QTcpServer second;
    QVERIFY(second.listen(QHostAddress::LocalHost));
    QSignalSpy states(client.get(), &QAbstractSocket::stateChanged);

    client->connectToHost(QStringLiteral("127.0.0.1"), server->serverPort());
    QVERIFY(client->state() == QAbstractSocket::ConnectingState ||
            client->state() == QAbstractSocket::HostLookupState);
    client->connectToHost(QStringLiteral("127.0.0.1"), second.serverPort());

    QTRY_VERIFY(client->isConnected());
    QCOMPARE(client->peerPort(), second.serverPort());
    QTRY_VERIFY(second.hasPendingConnections());
    // The abandoned attempt went down before the new one started.
    QList<QAbstractSocket::SocketState> seen;
    for (const auto &args : states)
        seen << args.at(0).value<QAbstractSocket::SocketState>();
    QVERIFY(seen.contains(QAbstractSocket::UnconnectedState));
    QCOMPARE(seen.last(), QAbstractSocket::ConnectedState);
    QVERIFY(seen.indexOf(QAbstractSocket::UnconnectedState) <
            seen.lastIndexOf(QAbstractSocket::ConnectingState));

    QTcpSocket *s = second.nextPendingConnection();
    QByteArray got;
    connect(s, &QTcpSocket::readyRead, this, [&] { got += s->readAll(); });
    client->sendData("hallo\n");
    QTRY_COMPARE(got, QByteArray("hallo\r\n"));
}

void TestQTelnet::newAttemptResetsProtocol()
{
    peer = open();
    QVERIFY(peer);
    // Binary mode and a half-received subnegotiation must not leak into the next session.
    peer->write(transcript::decode("%FF%FB%01%FF%FD%00%FF%FA%18%01"));
    QTRY_COMPARE(transcript::encode(wire), transcript::encode(transcript::decode("%FF%FD%01%FF%FB%00")));
    QTRY_VERIFY(client->testBinaryMode());
    client->disconnectFromHost();
    QTRY_COMPARE(client->state(), QAbstractSocket::UnconnectedState);
    // The protocol state outlives the disconnection...
    QVERIFY(client->testBinaryMode());

    // ...until the next attempt.
    wire.clear();
    peer = open();
    QVERIFY(peer);
    QVERIFY(!client->testBinaryMode());
    peer->write(transcript::decode("%FF%FB%01neu%0D%0A"));
    QTRY_COMPARE(text, QByteArray("neu\n"));
    QTRY_COMPARE(transcript::encode(wire), transcript::encode(transcript::decode("%FF%FD%01")));
    client->sendData("x\n");
    QTRY_COMPARE(transcript::encode(wire), transcript::encode(transcript::decode("%FF%FD%01x%0D%0A")));
}

void TestQTelnet::peerInfoFormat()
{
    peer = open(QStringLiteral("localhost"));
    QVERIFY(peer);
    QCOMPARE(client->peerInfo(), QStringLiteral("localhost 127.0.0.1:%1").arg(server->serverPort()));
}

QTEST_GUILESS_MAIN(TestQTelnet)
#include "tst_qtelnet.moc"
