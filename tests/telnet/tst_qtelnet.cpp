// QTelnet over real loopback connections: a QTcpServer in the test plays the game server.

#include "telnet/QTelnet.h"
#include "tests/common/SilentPort.h"
#include "tests/telnet/ReceiveCases.h"
#include "tests/telnet/Transcript.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QScopeGuard>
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

    void receiveWhole_data()
    {
        receivecases::addColumns(), receivecases::addRows(receivecases::socketRows());
    }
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

    void receiveAfterFlood_data()
    {
        receivecases::addColumns(), receivecases::addRows(receivecases::socketRows());
    }
    void receiveAfterFlood();
    void floodIsHandedOnInTurns();
    void heldReadingTakesSmallPortions();
    void closeComesAfterTheLastText();
    void newAttemptDropsTheOldText();
    void unansweredConnectEnds();
    void repliesWaitForAServerThatDoesNotRead();

private:
    // Connects `client` to `server` and returns the server's side of the connection.
    QTcpSocket *open(const QString &host = QStringLiteral("127.0.0.1"));
    // Sends IAC DO 31, which is answered every time, and waits for the answer: afterwards
    // everything the server sent before it has been processed. With `paced`, the wait sleeps
    // ten milliseconds between its turns of the event loop, as a busy window would spend them,
    // so that timers run out while a flood is still being read.
    bool roundTrip(bool paced = false);

    std::unique_ptr<QTcpServer> server;
    std::unique_ptr<QTelnet> client;
    QTcpSocket *peer = nullptr;
    QByteArray text;           // all newData() bytes
    int chunks = 0;            // newData() emissions
    int largest = 0;           // largest newData() chunk
    QByteArray wire;           // what the server received
    QStringList log;           // echoLocal, endOfRecord and newData in order
    int textAtFirstEvent = -1; // text bytes handed on before the first echo or eor signal
};

namespace
{

// Coloured lines as a game floods them, and the text they become.
void floodLines(int count, QByteArray *wire, QByteArray *text)
{
    for (int i = 0; i < count; ++i) {
        const QByteArray line =
            "\x1b[1;3" + QByteArray::number(i % 8) + "mZeile " + QByteArray::number(i) + " der Flut\x1b[0m";
        *wire += line + "\r\n";
        if (text)
            *text += line + "\n";
    }
}

// Counts turns of the event loop: one tick per pass over the posted events.
class TurnCounter : public QObject
{
public:
    TurnCounter() { post(); }
    int turns = 0;

private:
    void post()
    {
        QMetaObject::invokeMethod(
            this,
            [this] {
                ++turns;
                post();
            },
            Qt::QueuedConnection);
    }
};

// A receive case's expected events: "send …" entries are the reply bytes on the wire, the
// rest are signals in their order.
void splitEvents(const QStringList &events, QString *wire, QStringList *signalNames)
{
    for (const QString &e : events) {
        if (e.startsWith(QLatin1String("send ")))
            *wire += e.mid(5);
        else
            *signalNames << e;
    }
}

// Runs the event loop until `done` holds or `ms` have passed. Unlike QTest::qWaitFor it does
// not sleep between its checks but wakes with every event (the sockets' reads among them), so
// a round trip over loopback costs what it takes rather than ten milliseconds a check.
template <typename Predicate> bool waitFor(Predicate done, int ms)
{
    const QDeadlineTimer deadline(ms);
    QTimer wake; // ends a wait that no event would end
    wake.setSingleShot(true);
    wake.start(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace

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
    textAtFirstEvent = -1;
    auto firstEvent = [this] {
        if (textAtFirstEvent < 0)
            textAtFirstEvent = text.size();
    };
    connect(client.get(), &QTelnet::echoLocal, this, firstEvent);
    connect(client.get(), &QTelnet::endOfRecord, this, firstEvent);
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
    if (!waitFor([&] { return client->isConnected() && server->hasPendingConnections(); }, 5000))
        return nullptr;
    QTcpSocket *s = server->nextPendingConnection();
    connect(s, &QTcpSocket::readyRead, this, [this, s] { wire += s->readAll(); });
    return s;
}

bool TestQTelnet::roundTrip(bool paced)
{
    const int before = wire.size();
    peer->write(kProbe);
    const auto answered = [&] {
        return wire.size() >= before + kProbeAnswer.size() && wire.endsWith(kProbeAnswer);
    };
    // generous: a flood ahead of the probe takes long in a sanitizer build
    return paced ? QTest::qWaitFor(answered, 60000) : waitFor(answered, 60000);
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
    splitEvents(events, &expectedWire, &expectedSignals);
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
    peer = open(QStringLiteral("127.0.0.1"));
    QVERIFY(peer);
    QCOMPARE(client->peerInfo(), QStringLiteral("127.0.0.1 127.0.0.1:%1").arg(server->serverPort()));
}

void TestQTelnet::receiveAfterFlood()
{
    // The same stream behind a flood that is handed on over many turns: nothing is lost,
    // reordered or answered twice, and the signals come after the text before them.
    QFETCH(QByteArray, input);
    QFETCH(QString, text);
    QFETCH(QStringList, events);

    QByteArray flood, floodText;
    floodLines(2500, &flood, &floodText);
    peer = open();
    QVERIFY(peer);
    peer->write(flood + input);
    QVERIFY(roundTrip());

    QString expectedWire;
    QStringList expectedSignals;
    splitEvents(events, &expectedWire, &expectedSignals);
    QVERIFY(this->text.startsWith(floodText));
    QCOMPARE(transcript::encode(this->text.mid(floodText.size())), text);
    QCOMPARE(transcript::encode(wire.left(wire.size() - kProbeAnswer.size())), expectedWire);
    QCOMPARE(log.filter(QRegularExpression(QStringLiteral("^(echo|server echo|eor)"))), expectedSignals);
    if (!expectedSignals.isEmpty())
        // Signals come before the text of their own slice, never before an earlier slice.
        QVERIFY2(textAtFirstEvent >= floodText.size() - QTelnet::BufferSize,
                 qPrintable(QString::number(textAtFirstEvent)));
    QVERIFY(largest <= QTelnet::BufferSize);
}

void TestQTelnet::heldReadingTakesSmallPortions()
{
    // While the reading is held (a key on its way to the window), every turn of the event
    // loop takes at most a slice or two; the hold ends by itself after its limit, and then
    // the portions grow again. Nothing is lost either way. Portions are counted in bytes:
    // the time limit of a turn is lifted, so that a slow machine cannot shrink them.
    QTelnet::setTurnTime(60000);
    const auto restore = qScopeGuard([] { QTelnet::setTurnTime(QTelnet::TurnMilliseconds); });
    QByteArray flood, floodText;
    floodLines(30000, &flood, &floodText);
    peer = open();
    QVERIFY(peer);

    TurnCounter counter;
    int lastTurn = counter.turns;
    int heldTurns = 0;
    qint64 thisTurn = 0, mostWhileHeld = 0, mostAfter = 0;
    QObject scope;
    connect(client.get(), &QTelnet::newData, &scope, [&](const char *, int len) {
        if (counter.turns != lastTurn) {
            lastTurn = counter.turns;
            thisTurn = 0;
            // Held again on each of the first turns, as keys typed one after another would.
            if (++heldTurns < 50)
                client->holdReading(true);
        }
        thisTurn += len;
        if (heldTurns < 50)
            mostWhileHeld = qMax(mostWhileHeld, thisTurn);
        else if (heldTurns > 50 + 20)
            mostAfter = qMax(mostAfter, thisTurn);
    });
    client->holdReading(true);
    peer->write(flood);
    QVERIFY(roundTrip(true));
    QVERIFY(text == floodText);
    QVERIFY2(mostWhileHeld <= 2 * QTelnet::BufferSize, qPrintable(QString::number(mostWhileHeld)));
    QVERIFY2(mostAfter > 2 * QTelnet::BufferSize, qPrintable(QString::number(mostAfter)));
}

void TestQTelnet::floodIsHandedOnInTurns()
{
    // A flood of several megabytes reaches the receiver in bounded portions with turns of
    // the event loop in between, and the socket never holds more than its bound unread.
    QByteArray flood, floodText;
    floodLines(30000, &flood, &floodText);
    peer = open();
    QVERIFY(peer);
    QCOMPARE(client->readBufferSize(), QTelnet::ReadBufferLimit);

    TurnCounter counter;
    int lastTurn = counter.turns;
    qint64 thisTurn = 0, mostPerTurn = 0, mostUnread = 0;
    QObject scope; // the handler below uses this function's locals
    connect(client.get(), &QTelnet::newData, &scope, [&](const char *, int len) {
        if (counter.turns != lastTurn) {
            lastTurn = counter.turns;
            thisTurn = 0;
        }
        thisTurn += len;
        mostPerTurn = qMax(mostPerTurn, thisTurn);
        mostUnread = qMax(mostUnread, client->bytesAvailable());
    });
    const int turnsBefore = counter.turns;
    peer->write(flood);
    QVERIFY(roundTrip());
    QCOMPARE(text.size(), floodText.size());
    QVERIFY(text == floodText);

    // Between two ticks lies one pass over the posted events and one over the sockets, so
    // at most a portion for each, plus the slice that crossed the budget.
    QVERIFY2(mostPerTurn <= 2 * (QTelnet::TurnBudget + QTelnet::BufferSize),
             qPrintable(QString::number(mostPerTurn)));
    QVERIFY2(counter.turns - turnsBefore >= flood.size() / (2 * (QTelnet::TurnBudget + QTelnet::BufferSize)),
             qPrintable(QString::number(counter.turns - turnsBefore)));
    // Unread bytes sit in two places: the plain socket under the TLS layer, which holds at
    // most the limit, and the read-ahead of the socket's own device buffer, which takes at
    // most one block of 16 KB from it when a 1,500-byte slice is read.
    const qint64 readAhead = 16 * 1024;
    QVERIFY2(mostUnread <= QTelnet::ReadBufferLimit + readAhead, qPrintable(QString::number(mostUnread)));
}

void TestQTelnet::closeComesAfterTheLastText()
{
    // The server floods and hangs up at once: every byte reaches the receiver before anyone
    // hears that the connection is closing or gone.
    QByteArray flood, floodText;
    floodLines(20000, &flood, &floodText);
    peer = open();
    QVERIFY(peer);
    connect(client.get(), &QAbstractSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        log << QStringLiteral("state %1 after %2").arg(int(s)).arg(text.size());
    });
    peer->write(flood);
    peer->disconnectFromHost();
    QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 30000);
    QCOMPARE(text.size(), floodText.size());
    QVERIFY(text == floodText);
    const QStringList states = log.filter(QRegularExpression(QStringLiteral("^state ")));
    QVERIFY(!states.isEmpty());
    for (const QString &s : states)
        QVERIFY2(s.endsWith(QStringLiteral(" after %1").arg(floodText.size())),
                 qPrintable(states.join(", ")));
}

void TestQTelnet::newAttemptDropsTheOldText()
{
    // A flood thrown away in the middle (abort): what the socket held unread goes with it,
    // nothing of the old connection turns up later, and the next attempt starts clean.
    QByteArray flood;
    for (int i = 0; i < 30000; ++i)
        flood += "alte Verbindung " + QByteArray::number(i) + "\r\n";
    peer = open();
    QVERIFY(peer);
    int atClose = -1;
    QObject scope; // the handler below uses this function's locals
    connect(client.get(), &QAbstractSocket::stateChanged, &scope, [&](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::UnconnectedState)
            atClose = text.size();
    });
    peer->write(flood);
    QTRY_VERIFY(text.size() > 0);
    client->abort();
    QVERIFY(atClose > 0);
    QVERIFY(text.size() < flood.size());

    QTcpServer second;
    QVERIFY(second.listen(QHostAddress::LocalHost));
    client->connectToHost(QStringLiteral("127.0.0.1"), second.serverPort());
    QTRY_VERIFY(client->isConnected() && second.hasPendingConnections());
    QTcpSocket *fresh = second.nextPendingConnection();
    fresh->write("neu\r\n");
    QTRY_VERIFY(text.endsWith("neu\n"));
    QCOMPARE(text.mid(atClose), QByteArray("neu\n"));
}

void TestQTelnet::unansweredConnectEnds()
{
    // Nobody answers: the attempt ends after the time-out like any failed one.
    SilentPort silent;
    QVERIFY(silent.port());
    const int before = QTelnet::attemptTimeout();
    QTelnet::setAttemptTimeout(300);
    QSignalSpy states(client.get(), &QAbstractSocket::stateChanged);
    QSignalSpy failed(client.get(), &QTelnet::encryptionFailed);
    QSignalSpy established(client.get(), &QTelnet::established);
    client->connectToHost(QStringLiteral("127.0.0.1"), silent.port());
    QTelnet::setAttemptTimeout(before);
    QVERIFY(client->state() != QAbstractSocket::UnconnectedState);
    QTRY_COMPARE_WITH_TIMEOUT(client->state(), QAbstractSocket::UnconnectedState, 10000);
    QCOMPARE(states.last().at(0).value<QAbstractSocket::SocketState>(), QAbstractSocket::UnconnectedState);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(established.count(), 0);

    // A connection that stands is not touched by the time-out.
    QTelnet::setAttemptTimeout(200);
    client->connectToHost(QStringLiteral("127.0.0.1"), server->serverPort());
    QTelnet::setAttemptTimeout(before);
    QTRY_VERIFY(client->isConnected());
    QCOMPARE(established.count(), 1);
    QSignalSpy later(client.get(), &QAbstractSocket::stateChanged);
    QVERIFY(!later.wait(800));
    QVERIFY(client->isConnected());
}

void TestQTelnet::repliesWaitForAServerThatDoesNotRead()
{
    // Every IAC DO 31 is answered. A server that asks endlessly and never reads must not
    // grow our unsent replies without end: we stop reading until it takes them. The limit is
    // made small here, so that tens of thousands of requests show what hundreds of thousands
    // would with the default.
    peer = open();
    QVERIFY(peer);
    QCOMPARE(client->pendingWriteLimit(), QTelnet::PendingWriteLimit);
    const qint64 limit = 8 * 1024;
    client->setPendingWriteLimit(limit);
    QCOMPARE(client->pendingWriteLimit(), limit);
    disconnect(peer, &QTcpSocket::readyRead, this, nullptr);
    peer->setReadBufferSize(1);
    // Small kernel buffers on the way back, so the backlog shows in our own buffer soon. The
    // server's receive buffer stays larger than what one segment carries: below that the
    // kernel reopens the window only on its retransmission timer once the server reads, and
    // the replies would crawl through at a few kilobytes per fifth of a second.
    peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16 * 1024);
    client->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 4096);
    // Replies for well over what the kernel buffers, the limit and one turn's overshoot
    // hold together, so that a client that never paused would be caught by the bound below.
    const int requests = 50000;
    QByteArray asks;
    for (int i = 0; i < requests; ++i)
        asks += kProbe;

    qint64 mostPending = 0;
    QObject scope; // the handler below uses this function's locals
    QTimer sample;
    connect(&sample, &QTimer::timeout, &scope,
            [&] { mostPending = qMax(mostPending, client->bytesToWrite()); });
    sample.start(0);
    peer->write(asks);
    // Stalled: the client holds its limit of replies and reads no more.
    QTRY_VERIFY_WITH_TIMEOUT(client->bytesToWrite() >= limit, 30000);

    // Once the server reads, every request gets its answer, in full.
    peer->setReadBufferSize(0);
    qint64 answered = 0;
    connect(peer, &QTcpSocket::readyRead, &scope, [&] { answered += peer->readAll().size(); });
    answered += peer->readAll().size();
    QTRY_COMPARE_WITH_TIMEOUT(answered, qint64(requests) * kProbeAnswer.size(), 60000);
    QVERIFY2(mostPending <= limit + QTelnet::TurnBudget * kProbeAnswer.size() / kProbe.size(),
             qPrintable(QString::number(mostPending)));
}

QTEST_GUILESS_MAIN(TestQTelnet)
#include "tst_qtelnet.moc"
