// The demo world from the outside: its telnet framing byte by byte, its map, and real
// loopback clients that log in, walk, send the macro commands and throw garbage at it.

#include "tools/demo-world/DemoServer.h"
#include "tools/demo-world/TelnetFramer.h"
#include "tools/demo-world/World.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <queue>

namespace
{

// "%FF%FB%18" style: readable byte strings for tables.
QByteArray bytes(const char *text)
{
    // The percent form keeps NUL bytes possible: "%00" is plain text in the literal and turns into
    // a zero byte only while decoding, so the literal is not cut short.
    return QByteArray::fromPercentEncoding(QByteArray(text));
}

// Turns an event into a short text, so that whole event lists can be compared and read in a
// failure message. Spaces stay as they are, while bytes such as 0xFF appear as "%FF". A truncated
// line is marked "line!("; a truncated subnegotiation gets no mark, so tests must look at its flag
// themselves.
QString describe(const TelnetFramer::Event &e)
{
    using E = TelnetFramer::Event;
    const QString data = QString::fromLatin1(e.data.toPercentEncoding(" "));
    switch (e.kind) {
    case E::Line:
        return (e.truncated ? QStringLiteral("line!(") : QStringLiteral("line(")) + data + QLatin1Char(')');
    case E::Will:
        return QStringLiteral("will(%1)").arg(e.option);
    case E::Wont:
        return QStringLiteral("wont(%1)").arg(e.option);
    case E::Do:
        return QStringLiteral("do(%1)").arg(e.option);
    case E::Dont:
        return QStringLiteral("dont(%1)").arg(e.option);
    case E::Subnegotiation:
        return QStringLiteral("sb(%1,%2)").arg(e.option).arg(data);
    }
    // Reached only for a kind that has no case above.
    return {};
}

// Keeps the order of the events, which the framing table relies on.
QStringList describe(const std::vector<TelnetFramer::Event> &events)
{
    QStringList out;
    for (const auto &e : events)
        out << describe(e);
    return out;
}

// The lengths are given explicitly, as for all raw telnet strings here, because such sequences may
// contain zero bytes. 0xFF is IAC, 0xFB WILL, 0xFC WONT, and option 1 is ECHO.
const QByteArray IacWillEcho("\xff\xfb\x01", 3);
const QByteArray IacWontEcho("\xff\xfc\x01", 3);
const QByteArray IacEor("\xff\xef", 2);
// Only a piece of the name prompt. After waiting for it the read mark stands before the prompt's
// last space.
const QByteArray NamePromptMark("Spieler) ?");

// A raw telnet client: sees exactly the bytes the server sends.
class Client
{
public:
    // Returns at once; the connection is made while an event loop runs, in connected() or
    // waitFor().
    explicit Client(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }

    // Waits in an event loop, so that a server in this thread can accept meanwhile.
    bool connected()
    {
        QElapsedTimer timer;
        timer.start();
        while (socket.state() != QAbstractSocket::ConnectedState && timer.elapsed() < 5000) {
            // The wait ends on a state change or after 50 ms, whichever comes first, and then the
            // loop looks at the state again. That way intermediate states such as "connecting" do
            // not end it early.
            QSignalSpy spy(&socket, &QAbstractSocket::stateChanged);
            spy.wait(50);
        }
        return socket.state() == QAbstractSocket::ConnectedState;
    }

    void send(const QByteArray &data)
    {
        socket.write(data);
        // Hands the bytes to the system right away instead of waiting for the next turn of the
        // event loop.
        socket.flush();
    }

    // Waits until `needle` has arrived after the read mark; moves the mark past it.
    bool waitFor(const QByteArray &needle, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            // Everything is kept in `received` and searched again from the mark, so a needle that
            // arrives in two pieces is still found.
            received += socket.readAll();
            const int at = received.indexOf(needle, mark);
            if (at >= 0) {
                // The next search starts behind this match. Two waits in a row for the same text
                // therefore need it to arrive twice.
                mark = at + needle.size();
                return true;
            }
            // Checked only after reading and searching, so that text sent just before the server
            // closed the connection still counts.
            if (timer.elapsed() > timeoutMs || socket.state() == QAbstractSocket::UnconnectedState)
                return false;
            // The server may live in this thread: wait in an event loop, not in a blocking read.
            QSignalSpy arrived(&socket, &QIODevice::readyRead);
            arrived.wait(50);
        }
    }

    // Everything received since the mark up to and including `needle`.
    QByteArray upTo(const QByteArray &needle, int timeoutMs = 5000)
    {
        // The mark moves inside waitFor(), so its old place is remembered first. The result is
        // empty on failure, in which case the mark has not moved; tests with negative checks
        // should rule that out first.
        const int from = mark;
        if (!waitFor(needle, timeoutMs))
            return {};
        return received.mid(from, mark - from);
    }

    bool login(const QByteArray &name = "alrik")
    {
        // Each comma expression sends one line and then yields the result of the wait, and &&
        // stops at the first step that fails. On success the mark stands behind the first prompt,
        // so later waits do not match text from the login.
        return waitFor(NamePromptMark) && (send(name + "\r\n"), waitFor("Password: ")) &&
               (send("geheim\r\n"), waitFor("> "));
    }

    QTcpSocket socket;
    // Grows for the whole life of the client and is never cut, so tests can also count or exclude
    // bytes over the complete session.
    QByteArray received;
    // Index into `received` just behind the last match.
    int mark = 0;
};

// Clockwise from the north, in the same order as the compass words in directions_data(), which
// uses one index for both.
const char *const RingTitles[8] = {
    "Vor dem Tempel der Gezeiten",
    "Am Wachturm",
    "In der Schmiedegasse",
    "Am Fischmarkt",
    "Am Hafen",
    "Vor der Taverne 'Zum rostigen Anker'",
    "Am Westtor",
    "Im Kräutergarten",
};
const char *const Market = "Der Marktplatz von Skarvenn";
const char *const Vault = "Im Gewölbe unter dem Markt";

} // namespace

class TestDemoWorld : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init() and cleanup() around each test function and each of its data rows, so no
    // row sees a server from the one before.
    void init();
    void cleanup();

    void framing_data();
    void framing();
    void framingBoundsLongInput();

    void mapUsesEveryWalkingWord();

    void negotiationOnConnect();
    void loginTurnsEchoOffAroundPassword();
    void newPlayerIsAskedForAName();
    void directions_data();
    void directions();
    void commands_data();
    void commands();
    void partialLinesAreJoined();
    void tellsComeNowAndThen();
    void wavingBringsATell();
    void monsterAttacksAndThePromptShowsHitPoints();
    void healingAndCollapsing();
    void endeClosesTheConnection();
    void garbageIsSurvived_data();
    void garbageIsSurvived();
    void randomBytesDoNotStopTheServer();
    void manyClientsAtOnce();
    void clientLimitTurnsAway();

    void binaryWritesTranscript();
    void binaryRefusesNonLoopback_data();
    void binaryRefusesNonLoopback();
    void binaryOnceExitsAfterFirstClient();

private:
    // Lives in the test's own thread, so it makes progress only while a test runs an event loop.
    std::unique_ptr<DemoServer> server;
    // With the defaults there are neither tells nor monsters, so that output comes only in answer
    // to input. Returns 0 if the server could not start.
    quint16 startServer(int maxClients = 256, int tellSeconds = 0, double monsterSeconds = 0);
};

void TestDemoWorld::init()
{
    server.reset();
}

void TestDemoWorld::cleanup()
{
    // Also runs after a failed check. The clients are locals of the test function and are already
    // gone by then.
    server.reset();
}

quint16 TestDemoWorld::startServer(int maxClients, int tellSeconds, double monsterSeconds)
{
    server = std::make_unique<DemoServer>();
    DemoServer::Options options;
    // Port 0 lets the system pick a free one, so parallel runs do not collide. The real number is
    // known only after start().
    options.port = 0;
    options.maxClients = maxClients;
    options.tellSeconds = tellSeconds;
    options.monsterSeconds = monsterSeconds;
    if (!server->start(options))
        return 0;
    return server->port();
}

// The expected events use the notation of describe(). Option numbers appear there in decimal: %18
// in the input is option 24, terminal type, and %19 is 25, end-of-record.
void TestDemoWorld::framing_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("CR LF ends a line") << bytes("schau%0D%0A") << QStringList{"line(schau)"};
    QTest::newRow("bare LF ends a line") << bytes("schau%0A") << QStringList{"line(schau)"};
    // The NUL belongs to the line end and must not turn up at the start of the next line.
    QTest::newRow("CR NUL ends a line") << bytes("a%0D%00b%0D%0A") << QStringList{"line(a)", "line(b)"};
    // The byte after a CR decides what the CR was part of. 'b' is neither LF nor NUL, so it
    // already belongs to the next line.
    QTest::newRow("bare CR ends a line, next byte kept")
        << bytes("a%0Db%0A") << QStringList{"line(a)", "line(b)"};
    QTest::newRow("empty lines") << bytes("%0D%0A%0D%0A") << QStringList{"line()", "line()"};
    QTest::newRow("no line end yet") << bytes("unvollst") << QStringList{};
    // A data byte 0xFF is doubled in telnet; the pair stands for a single one.
    QTest::newRow("IAC IAC is a data byte") << bytes("x%FF%FFy%0D%0A") << QStringList{"line(x%FFy)"};
    QTest::newRow("answers to our requests")
        << bytes("%FF%FB%18%FF%FD%19%FF%FD%01%FF%FE%01%FF%FC%18")
        << QStringList{"will(24)", "do(25)", "do(1)", "dont(1)", "wont(24)"};
    // The zero byte after the option is the "IS" of the terminal type answer and stays in the
    // data.
    QTest::newRow("terminal type") << bytes("%FF%FA%18%00MurvaskTerminal%FF%F0")
                                   << QStringList{"sb(24,%00MurvaskTerminal)"};
    QTest::newRow("IAC IAC inside subnegotiation")
        << bytes("%FF%FA%18%00a%FF%FFb%FF%F0") << QStringList{"sb(24,%00a%FFb)"};
    // The negotiation is reported first although it came in the middle of the text, since the line
    // is only complete at its end.
    QTest::newRow("negotiation inside a line")
        << bytes("sch%FF%FB%03au%0D%0A") << QStringList{"will(3)", "line(schau)"};
    QTest::newRow("commands without meaning are dropped")
        << bytes("a%FF%F1%FF%F9%FF%F4b%0D%0A") << QStringList{"line(ab)"};
    // Inside a subnegotiation IAC may be followed by IAC or SE. The 'z' is neither, so the
    // collected data is discarded together with the 'z', and normal text resumes with "schau".
    QTest::newRow("broken subnegotiation is abandoned")
        << bytes("%FF%FA%18xy%FFzschau%0D%0A") << QStringList{"line(schau)"};
    QTest::newRow("NUL in text is dropped") << bytes("sc%00hau%0D%0A") << QStringList{"line(schau)"};
}

void TestDemoWorld::framing()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, events);

    // First the input in one piece, then byte by byte. Both must give the same events, because TCP
    // may split the stream anywhere, for example between CR and LF or behind an IAC.
    TelnetFramer whole;
    std::vector<TelnetFramer::Event> out;
    whole.feed(input, out);
    QCOMPARE(describe(out), events);

    TelnetFramer single;
    out.clear();
    for (char c : input)
        single.feed(&c, 1, out);
    QCOMPARE(describe(out), events);
}

void TestDemoWorld::framingBoundsLongInput()
{
    TelnetFramer framer;
    std::vector<TelnetFramer::Event> out;
    // 1 << 20 is 1048576 bytes without a line end.
    const QByteArray huge(1 << 20, 'x');
    framer.feed(huge, out);
    // The CR LF closes the long line. Exactly two events show that the surplus was dropped and not
    // delivered as further lines.
    framer.feed(QByteArray("\r\nschau\r\n"), out);
    QCOMPARE(out.size(), size_t(2));
    QVERIFY(out[0].truncated);
    // The start of the line is kept up to the limit; the flag tells the receiver that something is
    // missing.
    QCOMPARE(out[0].data.size(), TelnetFramer::MaxLine);
    QCOMPARE(describe(out[1]), QStringLiteral("line(schau)"));

    // A subnegotiation that never ends is bounded as well, and IAC SE still closes it.
    out.clear();
    framer.feed(QByteArray("\xff\xfa\x18", 3) + huge + QByteArray("\xff\xf0ok\r\n", 6), out);
    QCOMPARE(out.size(), size_t(2));
    QCOMPARE(out[0].kind, TelnetFramer::Event::Subnegotiation);
    QVERIFY(out[0].truncated);
    QCOMPARE(out[0].data.size(), TelnetFramer::MaxSubnegotiation);
    // The text directly behind IAC SE is read as an ordinary line again, so the overflow did not
    // upset the framer's state.
    QCOMPARE(describe(out[1]), QStringLiteral("line(ok)"));
}

void TestDemoWorld::mapUsesEveryWalkingWord()
{
    const World world;
    // Eight compass words, the same eight with "unten" and with "oben", and the two plain words: 8
    // + 8 + 8 + 2 = 26.
    QCOMPARE(World::directions().size(), 26);
    QVERIFY(world.roomCount() >= 6 && world.roomCount() <= 10);

    // Every walking word is a way out of some room, every way leads into the map, and every
    // room can be reached from the start.
    QSet<QString> used;
    for (int room = 0; room < world.roomCount(); ++room) {
        for (const QString &dir : World::directions()) {
            // A negative result means there is no way in that direction.
            const int to = world.exitTo(room, dir);
            if (to >= 0) {
                QVERIFY2(to < world.roomCount(), qPrintable(dir));
                used.insert(dir);
            }
        }
    }
    // A set counts each word once, however many rooms use it.
    QCOMPARE(used.size(), 26);

    // Breadth-first search from room 0, where players start. A room is marked when it is queued,
    // not when it is taken out, so circular ways do not queue it twice.
    QSet<int> seen{0};
    std::queue<int> todo;
    todo.push(0);
    while (!todo.empty()) {
        const int room = todo.front();
        todo.pop();
        for (const QString &dir : World::directions()) {
            const int to = world.exitTo(room, dir);
            if (to >= 0 && !seen.contains(to)) {
                seen.insert(to);
                todo.push(to);
            }
        }
    }
    QCOMPARE(seen.size(), world.roomCount());
}

void TestDemoWorld::negotiationOnConnect()
{
    const quint16 port = startServer();
    QVERIFY(port);
    Client c(port);
    QVERIFY(c.connected());

    // The very first bytes ask for the terminal type and offer end-of-record.
    QVERIFY(c.waitFor(NamePromptMark));
    // IAC DO 24 followed by IAC WILL 25. Nothing, not even a line of greeting, may come before
    // them.
    QVERIFY(c.received.startsWith(QByteArray("\xff\xfd\x18\xff\xfb\x19", 6)));
    // The name prompt went out before the client accepted EOR, so it is not marked.
    QVERIFY(!c.received.contains(IacEor));
    QVERIFY(c.received.contains("\r\n"));
    // Each line end has to be CR LF, so two LF never stand directly next to each other, even
    // around blank lines.
    QVERIFY(!c.received.contains(QByteArray("\n\n")));

    // The client's WILL TTYPE is answered with a SEND request, once.
    c.send(QByteArray("\xff\xfb\x18\xff\xfd\x19", 6));
    QVERIFY(c.waitFor(QByteArray("\xff\xfa\x18\x01\xff\xf0", 6)));
    // 4 bytes of header, 15 of name and 2 of IAC SE make 21. Without the length the zero byte
    // after the option would end the string.
    c.send(QByteArray("\xff\xfa\x18\x00MurvaskTerminal\xff\xf0", 21));

    // Now the prompts carry IAC EOR.
    c.send("alrik\r\n");
    const QByteArray prompt = c.upTo(IacEor);
    // The mark follows the prompt directly: 10 characters of text and the 2 bytes of IAC EOR.
    QVERIFY2(prompt.endsWith(QByteArray("Password: \xff\xef", 12)), prompt.constData());
    // IAC DO ECHO agrees to the server's offer to echo, and the password follows in the same
    // write.
    c.send(QByteArray("\xff\xfd\x01", 3) + "geheim\r\n");
    QVERIFY(c.waitFor(QByteArray("> \xff\xef", 4)));

    // The terminal name the client gave is what the game knows.
    c.send("info\r\n");
    QVERIFY(c.waitFor("Terminal:  MurvaskTerminal"));
    // Our requests were not repeated, and the answers were not answered again.
    QCOMPARE(c.received.count(QByteArray("\xff\xfd\x18", 3)), 1);
    QCOMPARE(c.received.count(QByteArray("\xff\xfa\x18\x01", 4)), 1);
    QCOMPARE(c.received.count(IacWillEcho), 1);
}

void TestDemoWorld::loginTurnsEchoOffAroundPassword()
{
    const quint16 port = startServer();
    Client c(port);
    // The complete prompt once, umlauts included; the other tests wait only for a piece of it.
    QVERIFY(c.waitFor("Wie heißt Du? (Name oder 'neu' für neue Spieler) ? "));
    c.send("alrik\r\n");
    const QByteArray beforePassword = c.upTo("Password: ");
    QVERIFY(beforePassword.contains(IacWillEcho));
    // The offer to echo must precede the prompt, or a client would still show the first characters
    // typed.
    QVERIFY(beforePassword.indexOf(IacWillEcho) < beforePassword.indexOf("Password"));
    // The name was sent in lower case and is greeted with a capital.
    QVERIFY(beforePassword.contains("Alrik"));

    c.send(QByteArray("\xff\xfd\x01", 3)); // the client lets us echo (and so echoes nothing)
    c.send("Sehr geheim 123\r\n");
    const QByteArray after = c.upTo("> ");
    // The mark stood right behind "Password: ", so the first bytes after it must give the echo
    // back. The client's DO ECHO got no reply of its own, or that would stand here instead. This
    // client never accepted end-of-record, so no mark comes in between either.
    QVERIFY(after.startsWith(IacWontEcho));
    QVERIFY(after.contains("Willkommen in Skarvenn, Alrik!"));
    // The login ends with the room's coloured title, as if the player had looked around.
    QVERIFY(after.contains(QByteArray("\x1b[1;33m") + Market));
    // Looks at everything received since connecting, not only at the part after the password.
    QVERIFY(!c.received.contains("geheim"));

    // The client's answer DONT ECHO ends the exchange; nothing more about echo is said.
    c.send(QByteArray("\xff\xfe\x01", 3) + "schau\r\n");
    QVERIFY(c.waitFor("Sichtbare Ausgänge"));
    QCOMPARE(c.received.count(IacWontEcho), 1);
}

void TestDemoWorld::newPlayerIsAskedForAName()
{
    const quint16 port = startServer();
    Client c(port);
    QVERIFY(c.waitFor(NamePromptMark));
    c.send("\r\n");
    QVERIFY(c.waitFor(NamePromptMark)); // an empty name asks again
    c.send("neu\r\n");
    const QByteArray ask = c.upTo("Wie soll Dein neuer Charakter heißen? ");
    // On a timeout upTo() returns nothing, and an empty answer would pass the negative check
    // below.
    QVERIFY(!ask.isEmpty());
    QVERIFY(!ask.contains(NamePromptMark)); // an autologin must not answer this one
    c.send("bruni\r\n");
    // The new name is capitalised too, and the dialogue then goes on with the usual password
    // prompt.
    QVERIFY(c.waitFor("Schön, Dich zu sehen, Bruni."));
    QVERIFY(c.waitFor("Password: "));
}

// `path` is one command that leads from the market to the room where `direction` is tried; empty
// means the market itself. `arrival` is the title of the room reached.
void TestDemoWorld::directions_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("direction");
    QTest::addColumn<QString>("arrival");

    // Keypad order: compass words, then ...unten, then ...oben, then unten and oben.
    const char *const compass[8] = {"norden", "nordosten",  "osten",  "suedosten",
                                    "sueden", "suedwesten", "westen", "nordwesten"};
    const char *const stems[8] = {"nord", "nordost",  "ost",  "suedost",
                                  "sued", "suedwest", "west", "nordwest"};
    for (int i = 0; i < 8; ++i)
        QTest::newRow(compass[i]) << QByteArray() << QByteArray(compass[i])
                                  << QString::fromUtf8(RingTitles[i]);
    // The vault can be entered from each place on the ring, by the word that points towards the
    // middle.
    for (int i = 0; i < 8; ++i) {
        // "nordunten" leads from the southern place down into the vault, and so on round.
        const QByteArray word = QByteArray(stems[i]) + "unten";
        // The opposite place is four steps round the ring. For "nordunten", i is 0 and the path is
        // compass[4], "sueden"; for "suedwestunten", i is 5 and (5 + 4) % 8 gives 1, "nordosten".
        QTest::newRow(word.constData())
            << QByteArray(compass[(i + 4) % 8]) << word << QString::fromUtf8(Vault);
    }
    for (int i = 0; i < 8; ++i) {
        // The way back up starts in the vault, hence the path "unten", and ends at the ring place
        // of the same compass point.
        const QByteArray word = QByteArray(stems[i]) + "oben";
        QTest::newRow(word.constData()) << QByteArray("unten") << word << QString::fromUtf8(RingTitles[i]);
    }
    QTest::newRow("unten") << QByteArray() << QByteArray("unten") << QString::fromUtf8(Vault);
    QTest::newRow("oben") << QByteArray("unten") << QByteArray("oben") << QString::fromUtf8(Market);
}

void TestDemoWorld::directions()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, direction);
    QFETCH(QString, arrival);

    const quint16 port = startServer();
    Client c(port);
    QVERIFY(c.login());
    // Both waits are needed: the second moves the mark behind the prompt of the first step, so
    // that upTo() below returns the answer to `direction` and not the one to `path`.
    if (!path.isEmpty()) {
        c.send(path + "\r\n");
        QVERIFY(c.waitFor("Sichtbare Ausgänge"));
        QVERIFY(c.waitFor("> "));
    }
    c.send(direction + "\r\n");
    const QByteArray answer = c.upTo("> ");
    // With the colour codes and the line end around it, the name matches only as a room title, not
    // as a mention in some description.
    QVERIFY2(answer.contains(QByteArray("\x1b[1;33m") + arrival.toUtf8() + "\x1b[0m\r\n"),
             answer.constData());

    // From the start the same word is either a way or a plain refusal, never unknown.
    Client fresh(port);
    QVERIFY(fresh.login("bruni"));
    fresh.send(direction + "\r\n");
    const QByteArray first = fresh.upTo("> ");
    QVERIFY(first.contains("Sichtbare Ausgänge") ||
            first.contains("Du kannst nicht nach " + direction + "."));
    QVERIFY(!first.contains("Wie bitte?"));
}

// `answer` is a piece of the reply, which must arrive before the next prompt.
void TestDemoWorld::commands_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");

    // The default macro commands of the client's buttons first.
    QTest::newRow("i") << QByteArray("i") << QByteArray("Du trägst bei Dir:\r\n");
    QTest::newRow("ausruestung") << QByteArray("ausruestung") << QByteArray("Deine Ausrüstung:\r\n");
    QTest::newRow("info") << QByteArray("info") << QByteArray("Name:      Alrik\r\n");
    QTest::newRow("liste") << QByteArray("liste") << QByteArray("Deine Aufgaben:\r\n");
    QTest::newRow("fertigkeiten") << QByteArray("fertigkeiten") << QByteArray("Deine Fertigkeiten:\r\n");
    QTest::newRow("sag") << QByteArray("sag hallo Welt") << QByteArray("Du sagst: hallo Welt\x1b[0m\r\n");
    // Umlauts are two bytes each in UTF-8 and must come back unchanged.
    QTest::newRow("sag keeps umlauts")
        << QByteArray("sag Grüße aus Köln") << QByteArray("Du sagst: Grüße aus Köln");
    // The semicolon does not split the line into two commands.
    QTest::newRow("sag keeps a semicolon") << QByteArray("sag a;b") << QByteArray("Du sagst: a;b");
    QTest::newRow("sag without text") << QByteArray("sag") << QByteArray("Was willst Du sagen?\r\n");
    QTest::newRow("schau") << QByteArray("schau") << QByteArray(Market);
    QTest::newRow("l") << QByteArray("l") << QByteArray("Sichtbare Ausgänge: norden, nordosten");
    QTest::newRow("hilfe") << QByteArray("hilfe") << QByteArray("Befehle: schau (l), i, ausruestung");
    QTest::newRow("hilfe names the alert")
        << QByteArray("hilfe") << QByteArray("Regel (Strg+R, z.B. 'teilt Dir mit', Melden)");
    QTest::newRow("winke") << QByteArray("winke") << QByteArray("Du winkst Mira zu.");
    // This row and the next look at an early and at the last part of the same long answer, so that
    // it is known to arrive whole.
    QTest::newRow("chronik, far back")
        << QByteArray("chronik") << QByteArray("Zwerge fanden den \x1b[1;33mDrachenhort");
    QTest::newRow("chronik, to its end") << QByteArray("chronik") << QByteArray("Jahr 400: ");
    QTest::newRow("case is ignored") << QByteArray("SCHAU") << QByteArray(Market);
    QTest::newRow("unknown") << QByteArray("tanzen") << QByteArray("Wie bitte?\r\n");
    // An empty line is no unknown command; it just brings the prompt back.
    QTest::newRow("empty line") << QByteArray("") << QByteArray("> ");
}

void TestDemoWorld::commands()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);

    const quint16 port = startServer();
    Client c(port);
    QVERIFY(c.login());
    c.send(command + "\r\n");
    // upTo() includes the prompt itself, which is what the row with the empty line looks for.
    const QByteArray got = c.upTo("> ");
    QVERIFY2(got.contains(answer), got.constData());
}

void TestDemoWorld::partialLinesAreJoined()
{
    const quint16 port = startServer();
    Client c(port);
    QVERIFY(c.login());
    // The loop runs over bytes, not characters, so the two bytes of the 'ü' travel separately as
    // well. The server may decode the text only once the line is complete.
    for (char ch : QByteArray("sag stückweit\r\n")) {
        c.send(QByteArray(1, ch));
        QSignalSpy written(&c.socket, &QIODevice::bytesWritten);
        // flush() has usually written the byte already, and then the signal would not come again;
        // waiting is right only while something is left over.
        if (c.socket.bytesToWrite() > 0)
            QVERIFY(written.wait(1000));
        QCoreApplication::processEvents(); // let the server read this byte on its own
    }
    QVERIFY(c.waitFor("Du sagst: stückweit"));
}

void TestDemoWorld::tellsComeNowAndThen()
{
    // Every second here (every minute from the command line): a line of its own, then the
    // prompt again.
    const quint16 port = startServer(256, 1);
    Client c(port);
    QVERIFY(c.login());
    // The leading line break moves the tell off the line where the prompt stands, and the prompt
    // behind it is printed afresh.
    QVERIFY(
        c.waitFor("\r\n\x1b[35mMira teilt Dir mit: Hast Du den Drachenhort schon gefunden?\x1b[0m\r\n> "));
    // The second tell has another text, so the messages change from one to the next.
    QVERIFY(c.waitFor("Mira teilt Dir mit: Ich warte am Marktplatz auf Dich."));
}

void TestDemoWorld::wavingBringsATell()
{
    const quint16 port = startServer();
    Client c(port);
    QVERIFY(c.login());
    c.send("winke\r\n");
    QVERIFY(c.waitFor("Du winkst Mira zu."));
    // Checked as soon as the reply is there: the tell comes later by itself and is not part of the
    // answer.
    QVERIFY(!c.received.contains("teilt Dir mit"));
    // Allows 15 seconds instead of the usual 5, as the tell is delayed.
    QVERIFY(c.waitFor("Mira teilt Dir mit: ", 15000));
}

void TestDemoWorld::monsterAttacksAndThePromptShowsHitPoints()
{
    // Without the option, no monster and the plain prompt (see login()); with it, attacks
    // in a fixed cycle, each on a line of its own with the prompt again after it.
    const quint16 port = startServer(256, 0, 0.2);
    Client c(port);
    // Logs in by hand to see the first prompt in full: login() would wait for "> " and so move the
    // mark past the hit points.
    QVERIFY(c.waitFor(NamePromptMark));
    c.send("alrik\r\n");
    QVERIFY(c.waitFor("Password: "));
    c.send("geheim\r\n");
    QVERIFY(c.waitFor("LP 42/42 > "));
    // 42 minus 7 leaves 35, and the prompt must already show it.
    QVERIFY(
        c.waitFor("\r\n\x1b[1;31mEin Ork greift Dich an und trifft! Du verlierst 7 Lebenspunkte.\x1b[0m\r\n"
                  "LP 35/42 > "));
    // The second attack of the cycle takes 11, so 35 becomes 24.
    QVERIFY(c.waitFor("Eine Riesenratte greift Dich an und trifft! Du verlierst 11 Lebenspunkte."));
    QVERIFY(c.waitFor("LP 24/42 > "));
    c.send("info\r\n");
    // Attacks go on while this is asked, so no number of hit points is expected here.
    QVERIFY(c.waitFor("Lebenspunkte: "));
    QVERIFY(c.waitFor("Magiepunkte: 17/17"));
}

void TestDemoWorld::healingAndCollapsing()
{
    // Works on the world and a player directly, without server or timer, so each attack comes
    // exactly when the test calls for it.
    World world;
    Player p;
    p.name = QStringLiteral("Alrik");
    QCOMPARE(world.command(p, QStringLiteral("heile")).text, QStringLiteral("Du bist unverletzt.\n"));
    QCOMPARE(World::hitPointPrompt(p), QStringLiteral("LP 42/42 > "));
    QVERIFY(World::attack(p).contains(QStringLiteral("Du verlierst 7 Lebenspunkte.")));
    QVERIFY(World::attack(p).contains(QStringLiteral("Du verlierst 11 Lebenspunkte.")));
    // 42 - 7 - 11 = 24, the same first two attacks as in the test over the network.
    QCOMPARE(p.hitPoints, 24);
    QCOMPARE(world.command(p, QStringLiteral("zustand")).text,
             QStringLiteral("Du hast 24 von 42 Lebenspunkten.\n"));
    QVERIFY(world.command(p, QStringLiteral("trinke heiltrank")).text.contains(QStringLiteral("Heiltrank")));
    // One potion gives 12 points: 24 becomes 36. The next one would make 48 and stops at 42.
    QCOMPARE(p.hitPoints, 36);
    QCOMPARE(world.command(p, QStringLiteral("trinke bier")).text,
             QStringLiteral("Du hast nur Heiltränke dabei.\n"));
    QCOMPARE(p.hitPoints, 36);
    QVERIFY(world.command(p, QStringLiteral("heile")).text.contains(QStringLiteral("Heiltrank")));
    QCOMPARE(p.hitPoints, 42); // never above the maximum
    QVERIFY(world.command(p, QStringLiteral("info"))
                .text.contains(QStringLiteral("Lebenspunkte: 42/42      Magiepunkte")));

    // Walk away from the market, then fall: the player wakes there, healed.
    world.command(p, QStringLiteral("norden"));
    QVERIFY(p.room != 0);
    QString last;
    // Ends at the attack that reports the awakening; the limit of 20 keeps the loop finite if it
    // never comes.
    for (int i = 0; i < 20 && !last.contains(QStringLiteral("erwachst")); ++i)
        last = World::attack(p);
    QVERIFY(last.contains(QStringLiteral("Du erwachst auf dem Marktplatz, Deine Wunden sind verheilt.")));
    QCOMPARE(p.hitPoints, Player::MaxHitPoints);
    QCOMPARE(p.room, 0);
}

void TestDemoWorld::endeClosesTheConnection()
{
    const quint16 port = startServer();
    Client c(port);
    QVERIFY(c.login());
    QCOMPARE(server->sessionCount(), 1);
    // Both commands go out in one write, so "schau" can already be waiting at the server when
    // "ende" is carried out.
    c.send("ende\r\nschau\r\n");
    QVERIFY(c.waitFor("Auf Wiedersehen, Alrik!"));
    QTRY_COMPARE_WITH_TIMEOUT(c.socket.state(), QAbstractSocket::UnconnectedState, 5000);
    // Fetches what arrived between the last wait and the disconnect, so that the check below sees
    // all of it.
    c.received += c.socket.readAll();
    QVERIFY(!c.received.mid(c.mark).contains("Sichtbare")); // nothing read after goodbye
    QTRY_COMPARE(server->sessionCount(), 0);
}

void TestDemoWorld::garbageIsSurvived_data()
{
    QTest::addColumn<QByteArray>("garbage");
    QTest::addColumn<QByteArray>("answer");

    // 0xC3 announces a second byte, but 0x28 is a plain '(' and is kept. 0xC3 and the lone bytes
    // 0xA0 and 0xA1 each become U+FFFD, which is EF BF BD in UTF-8.
    QTest::newRow("invalid UTF-8") << QByteArray("sag a\xc3\x28z\xa0\xa1\r\n")
                                   << QByteArray("Du sagst: a\xef\xbf\xbd(z\xef\xbf\xbd\xef\xbf\xbd");
    // ESC and BEL disappear, while "[2J" remains as harmless text. One player therefore cannot
    // send control sequences to a terminal. The ESC at the end of the expected text is the
    // server's own colour reset.
    QTest::newRow("escape sequences are not passed on")
        << QByteArray("sag \x1b[2Jhallo\x07\r\n") << QByteArray("Du sagst: [2Jhallo\x1b[0m");
    QTest::newRow("overlong line") << QByteArray(200000, 'x') + "\r\n"
                                   << QByteArray(
                                          "Die Zeile war zu lang (mehr als 1024 Bytes) und wurde verworfen.");
    // DO 31 is refused with WONT 31, WILL 3 with DONT 3 and DO 3 with WONT 3, in the order they
    // were asked.
    QTest::newRow("options we do not offer") << QByteArray("\xff\xfd\x1f\xff\xfb\x03\xff\xfd\x03", 9)
                                             << QByteArray("\xff\xfc\x1f\xff\xfe\x03\xff\xfc\x03", 9);
    // Interrupt commands, a subnegotiation broken off by IAC 'A', a lone IAC SE and a DONT for an
    // option that was never on. No reply is expected, so `answer` is empty and only the commands
    // that follow are checked.
    QTest::newRow("cut and stray telnet commands")
        << QByteArray("\xff\xf3\xff\xf4\xff\xfa\x18\x01\xff\x41\xff\xf0\xff\xfe\x05", 15) << QByteArray();
    // Without the two zero bytes the line is "sag null". The explicit 12 keeps the first of them
    // from ending the array.
    QTest::newRow("NUL bytes") << QByteArray("s\0ag nul\0l\r\n", 12) << QByteArray("Du sagst: null");
}

void TestDemoWorld::garbageIsSurvived()
{
    QFETCH(QByteArray, garbage);
    QFETCH(QByteArray, answer);

    const quint16 port = startServer();
    Client c(port);
    QVERIFY(c.login());
    // The telnet rows contain no line end, so nothing of them may stick to the "schau" sent next.
    c.send(garbage);
    if (!answer.isEmpty())
        QVERIFY2(c.waitFor(answer), c.received.mid(c.mark).toPercentEncoding(" \r\n").constData());
    // The same connection keeps playing.
    c.send("schau\r\n");
    // The market title was also shown at login, but the mark is already past that one.
    QVERIFY(c.waitFor(QByteArray("\x1b[1;33m") + Market));
    QVERIFY(c.waitFor("> "));
}

void TestDemoWorld::randomBytesDoNotStopTheServer()
{
    const quint16 port = startServer();
    auto *rng = QRandomGenerator::global();
    // The seed is drawn once and printed if the final login fails. Fixing it to that number
    // repeats the same noise.
    const quint32 seed = rng->generate();
    QRandomGenerator random(seed);
    for (int round = 0; round < 8; ++round) {
        Client c(port);
        QVERIFY(c.waitFor(NamePromptMark));
        // The bytes are left uninitialised because the loop below fills all 65536 of them.
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        for (char &b : noise)
            b = char(random.bounded(256));
        c.send(noise);
        // Waits until the socket has passed on all the noise; abort() would throw away what is
        // still buffered.
        QTRY_COMPARE(c.socket.bytesToWrite(), qint64(0));
        c.socket.abort();
    }
    // Whatever the noise did to those connections, a new player gets in and plays.
    Client after(port);
    QVERIFY2(after.login(), qPrintable(QStringLiteral("seed %1").arg(seed)));
    after.send("sag noch da\r\n");
    QVERIFY(after.waitFor("Du sagst: noch da"));
}

void TestDemoWorld::manyClientsAtOnce()
{
    const quint16 port = startServer();
    // Held by pointer because a Client contains a QTcpSocket, which can be neither copied nor
    // moved into a growing vector.
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 60; ++i) {
        clients.push_back(std::make_unique<Client>(port));
        QVERIFY(clients.back()->connected());
    }
    // Interleave: everyone logs in, then everyone speaks.
    for (auto &c : clients)
        QVERIFY(c->waitFor(NamePromptMark));
    // Name, password and command go out together without waiting for the prompts, so the server
    // has to take the lines one after the other from a single packet.
    for (size_t i = 0; i < clients.size(); ++i)
        clients[i]->send("spieler" + QByteArray::number(int(i)) + "\r\ngeheim\r\nsag ich bin " +
                         QByteArray::number(int(i)) + "\r\n");
    // The ESC of the colour reset ends the number: without it, client 1 would also be content with
    // "ich bin 10", an answer meant for someone else.
    for (size_t i = 0; i < clients.size(); ++i)
        QVERIFY(clients[i]->waitFor("Du sagst: ich bin " + QByteArray::number(int(i)) + "\x1b"));
    QCOMPARE(server->sessionCount(), 60);
    // Destroying the clients closes their sockets. The server notices this only in the event loop,
    // which QTRY_COMPARE keeps running.
    clients.clear();
    QTRY_COMPARE(server->sessionCount(), 0);
}

void TestDemoWorld::clientLimitTurnsAway()
{
    const quint16 port = startServer(2);
    Client a(port), b(port);
    // Both places must really be taken before the third client connects, or it could be let in
    // ahead of one of them.
    QVERIFY(a.waitFor(NamePromptMark));
    QVERIFY(b.waitFor(NamePromptMark));
    Client c(port);
    QVERIFY(c.waitFor("Skarvenn ist gerade voll."));
    QTRY_COMPARE(c.socket.state(), QAbstractSocket::UnconnectedState);
    // When one leaves, there is room again.
    a.socket.disconnectFromHost();
    // Without waiting for the server to register the departure, `d` could still be counted as one
    // too many.
    QTRY_COMPARE(server->sessionCount(), 1);
    Client d(port);
    QVERIFY(d.waitFor(NamePromptMark));
}

namespace
{

// Starts the real program on a free port and reads the port from its first line.
quint16 startProgram(QProcess &process, const QStringList &extra)
{
    // The path comes in as a macro from the build. `extra` follows the port option, and the caller
    // keeps the process and has to see to its end.
    process.start(QStringLiteral(DEMO_WORLD_BINARY),
                  QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extra);
    if (!process.waitForStarted(5000))
        return 0;
    QByteArray out;
    const QRegularExpression re(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        process.waitForReadyRead(100);
        // Output may arrive in pieces, so it is collected and the whole of it is matched again
        // each time.
        out += process.readAllStandardOutput();
        const auto m = re.match(QString::fromUtf8(out));
        if (m.hasMatch())
            return quint16(m.captured(1).toUInt());
        // Checked after reading, so that the last output of a program that has just ended is still
        // looked at.
        if (process.state() == QProcess::NotRunning)
            break;
    }
    return 0;
}

void stopProgram(QProcess &process)
{
    // Does nothing for a program that has already ended. Otherwise it is asked to stop and killed
    // only if it is still running after 5 seconds.
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }
}

} // namespace

void TestDemoWorld::binaryWritesTranscript()
{
    QTemporaryDir dir;
    const QString transcript = dir.filePath(QStringLiteral("transcript.bin"));
    QProcess process;
    const quint16 port = startProgram(process, {QStringLiteral("--transcript"), transcript});
    QVERIFY(port);

    // Begins with IAC WILL 24, because the transcript is expected to hold the client's bytes as
    // they came in, telnet commands included.
    const QByteArray sent = QByteArray("\xff\xfb\x18", 3) + "alrik\r\ngeheim\r\nnorden\r\n";
    {
        Client c(port);
        QVERIFY(c.waitFor(NamePromptMark));
        c.send(sent);
        // The title of the northern room shows that the last command was carried out, so all bytes
        // have reached the server.
        QVERIFY(c.waitFor("Vor dem Tempel der Gezeiten"));
    }
    // Opens the file afresh on each call, since another process writes it; a file that is not
    // there yet reads as empty.
    auto readTranscript = [&] {
        QFile f(transcript);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QTRY_COMPARE(readTranscript(), sent);
    // It holds passwords: owner only.
    QCOMPARE(int(QFileInfo(transcript).permissions() & (QFile::ReadGroup | QFile::ReadOther)), 0);

    // A second client is appended behind the first.
    {
        Client c(port);
        QVERIFY(c.waitFor(NamePromptMark));
        c.send("bruni\r\n");
        QVERIFY(c.waitFor("Password"));
    }
    // The second client's bytes follow directly, with no separator between the sessions.
    QTRY_COMPARE(readTranscript(), sent + "bruni\r\n");
    stopProgram(process);
}

// Besides addresses, the rows hold a port above 65535 and intervals that are no number or
// negative. All of them must be turned down before the program starts to listen.
void TestDemoWorld::binaryRefusesNonLoopback_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("any IPv4 address") << QStringList{QStringLiteral("--host"), QStringLiteral("0.0.0.0")};
    QTest::newRow("any IPv6 address") << QStringList{QStringLiteral("--host"), QStringLiteral("::")};
    QTest::newRow("not an address") << QStringList{QStringLiteral("--host"), QStringLiteral("nonsense")};
    QTest::newRow("port out of range") << QStringList{QStringLiteral("--port"), QStringLiteral("70000")};
    QTest::newRow("monster interval not a number")
        << QStringList{QStringLiteral("--monster"), QStringLiteral("oft")};
    QTest::newRow("negative monster interval")
        << QStringList{QStringLiteral("--monster"), QStringLiteral("-1")};
}

void TestDemoWorld::binaryRefusesNonLoopback()
{
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(QStringLiteral(DEMO_WORLD_BINARY), arguments);
    // A program that accepted the arguments would go on running, and the wait would then fail
    // after 10 seconds.
    QVERIFY(process.waitForFinished(10000));
    // Tells a deliberate exit with an error code from a crash, which would also count as not
    // successful.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    QVERIFY(!process.readAllStandardError().isEmpty());
    QVERIFY(process.readAllStandardOutput().isEmpty()); // never said it was listening
}

void TestDemoWorld::binaryOnceExitsAfterFirstClient()
{
    QProcess process;
    const quint16 port = startProgram(process, {QStringLiteral("--once")});
    QVERIFY(port);
    Client c(port);
    QVERIFY(c.login());
    c.send("ende\r\n");
    QVERIFY(c.waitFor("Auf Wiedersehen"));
    // The program has to end by itself after its client has left, so stopProgram() is not called
    // here.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

// No window system is needed; the sockets and timers run on a QCoreApplication.
QTEST_GUILESS_MAIN(TestDemoWorld)
#include "tst_demoworld.moc"
