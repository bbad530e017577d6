// The receive machine on its own: every case fed whole and one byte per read.

#include "telnet/TelnetEngine.h"
#include "tests/telnet/ReceiveCases.h"
#include "tests/telnet/Transcript.h"

#include <QtTest>

#include <vector>

using telnet::RxState;
using telnet::TelnetEngine;

namespace
{

// Records what the engine asks of its surroundings, in order.
class Recorder : public telnet::TelnetEvents
{
public:
    // Each call becomes one entry, so the tests also see how the engine groups its output: a reply
    // and a window size sent separately are two events. The bytes are turned into text at once, so
    // data need not outlive the call.
    void sendBytes(const unsigned char *data, std::size_t len) override
    {
        events << QStringLiteral("send ") +
                      transcript::encode(QByteArray(reinterpret_cast<const char *>(data), int(len)));
    }
    void endOfRecord() override { events << QStringLiteral("eor"); }
    void echoLocal(bool echo) override
    {
        events << (echo ? QStringLiteral("echo on") : QStringLiteral("echo off"));
    }
    void serverEcho(bool on) override
    {
        events << (on ? QStringLiteral("server echo on") : QStringLiteral("server echo off"));
    }
    bool linkUp() const override { return up; }

    QStringList events;
    // Returned by linkUp(). A test sets it to false to act as if the connection were gone.
    bool up = true;
};

// Feeds `input` in reads of `chunk` bytes and returns the text. A read that yields more text
// than it had bytes would overrun the socket's buffer, so it fails the test.
QByteArray feed(TelnetEngine &engine, const QByteArray &input, int chunk)
{
    QByteArray text;
    std::vector<unsigned char> out(std::size_t(qMax(chunk, 1)));
    for (int pos = 0; pos < input.size(); pos += chunk) {
        // The last read may be shorter: five bytes in chunks of two are read as 2, 2 and 1. chunk
        // must be positive, since the loop advances by it.
        const int len = qMin(chunk, input.size() - pos);
        // out is overwritten by every read while the engine keeps its state between them, so a
        // sequence split across two reads has to be completed from that state alone.
        const std::size_t n = engine.feed(reinterpret_cast<const unsigned char *>(input.constData() + pos),
                                          std::size_t(len), out.data());
        if (n > std::size_t(len)) {
            QTest::qFail("a read yielded more text than it had bytes", __FILE__, __LINE__);
            return QByteArray();
        }
        text.append(reinterpret_cast<const char *>(out.data()), int(n));
    }
    return text;
}

} // namespace

Q_DECLARE_METATYPE(telnet::RxState)

namespace QTest
{
// Makes a failed QCOMPARE print both states as numbers. It has to be declared before the first
// comparison of two RxState values.
template <> char *toString(const RxState &state)
{
    return QTest::toString(int(state));
}
} // namespace QTest

class TestTelnetEngine : public QObject
{
    Q_OBJECT

private slots:
    // The three receive tests share these rows. QTest finds a test's data by the function name
    // plus "_data", so each needs a slot of its own that forwards here.
    void receiveWhole_data() { receivecases::addColumns(), receivecases::addRows(); }
    // Zero stands for the whole input in one read; check() turns it into the input's length.
    void receiveWhole() { check(0); }
    void receiveByteByByte_data() { receiveWhole_data(); }
    void receiveByteByByte() { check(1); }
    void receiveInPairs_data() { receiveWhole_data(); }
    void receiveInPairs() { check(2); }

    void state_data();
    void state();
    void subnegotiationIsCapped();
    void resetForgetsEverything();
    void windowSizeUnknownIsNotSent();
    void windowSizeDoublesIac_data();
    void windowSizeDoublesIac();

private:
    void check(int chunk);
};

// Feeds one row to a fresh engine and compares the text and the ordered events. As the
// expectations don't depend on chunk, the three callers together show that read boundaries make no
// difference.
void TestTelnetEngine::check(int chunk)
{
    QFETCH(QByteArray, input);
    QFETCH(QString, text);
    QFETCH(QStringList, events);

    Recorder rec;
    TelnetEngine engine(rec);
    engine.reset();
    // An empty input would give a chunk of zero, so at least one is used; feed() then makes no
    // read at all.
    const QByteArray got = feed(engine, input, chunk > 0 ? chunk : qMax(1, input.size()));
    QCOMPARE(transcript::encode(got), text);
    QCOMPARE(rec.events, events);
    QVERIFY(!got.contains('\r'));
}

void TestTelnetEngine::state_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<RxState>("state");
    QTest::addColumn<int>("sbOption");
    QTest::addColumn<QString>("sbBuffer");

    // Most rows end outside a subnegotiation, hence the defaults of option 0 and an empty buffer.
    // sb is decoded and encoded again so that its spelling matches what the test produces from the
    // engine's buffer.
    auto row = [](const char *name, const char *input, RxState state, int option = 0, const char *sb = "") {
        QTest::newRow(name) << transcript::decode(input) << state << option
                            << transcript::encode(transcript::decode(sb));
    };
    row("nothing", "", RxState::Data);
    row("text", "abc", RxState::Data);
    row("after CR", "a%0D", RxState::AfterCr);
    row("after CR CR", "a%0D%0D", RxState::AfterCrCr);
    row("after CR CR LF", "a%0D%0D%0A", RxState::Data);
    // A third CR drops back to AfterCr, so a run of them alternates between the two states and
    // doesn't need a counter.
    row("after CR CR CR", "a%0D%0D%0D", RxState::AfterCr);
    row("after LF", "a%0A", RxState::AfterLf);
    row("after CR LF", "a%0D%0A", RxState::Data);
    // LF CR counts as a finished pair, just as CR LF does, so the CR here leaves nothing pending.
    row("after LF CR", "a%0A%0D", RxState::Data);
    row("IAC", "%FF", RxState::Iac);
    row("IAC after CR", "%0D%FF", RxState::Iac);
    row("WILL", "%FF%FB", RxState::Will);
    row("WONT", "%FF%FC", RxState::Wont);
    row("DO", "%FF%FD", RxState::Do);
    row("DONT", "%FF%FE", RxState::Dont);
    row("SB", "%FF%FA", RxState::SbOption);
    row("SB IAC", "%FF%FA%FF", RxState::SbOptionIac);
    // The option byte itself is an escaped 255 here. The engine returns to Data with option -1,
    // unlike the next row, where another byte after IAC leaves option 0.
    row("SB IAC IAC marks the option unusable", "%FF%FA%FF%FF", RxState::Data, -1);
    row("SB IAC x", "%FF%FA%FF%05", RxState::Data, 0);
    row("SB option", "%FF%FA%18", RxState::SbData, 24);
    row("SB data", "%FF%FA%18%01ab", RxState::SbData, 24, "%01ab");
    row("SB data IAC", "%FF%FA%18%01%FF", RxState::SbDataIac, 24, "%01");
    row("SB data IAC IAC keeps one 255", "%FF%FA%18%01%FF%FFab", RxState::SbData, 24, "%01%FFab");
    // The option is held as a signed byte: C8 is 200, and 200 - 256 gives -56.
    row("SB option above 127 reads negative", "%FF%FA%C8x", RxState::SbData, -56, "x");
    row("SB data CR LF kept as data", "%FF%FA%18%0D%0A", RxState::SbData, 24, "%0D%0A");
    row("SB ended", "%FF%FA%18%01%FF%F0", RxState::Data, 0);
    // The new SB closes the old subnegotiation and empties its buffer, but option 24 stays
    // readable until the next option byte arrives.
    row("SB ended by SB", "%FF%FA%18%01%FF%FA", RxState::SbOption, 24);
    row("SB abandoned", "%FF%FA%18%01%FF%01", RxState::Data, 0);
}

void TestTelnetEngine::state()
{
    QFETCH(QByteArray, input);
    QFETCH(RxState, state);
    QFETCH(int, sbOption);
    QFETCH(QString, sbBuffer);

    // Both rounds build their own engine and must end in the same place. No reset() is called, so
    // the rows also pin down the state a newly constructed engine starts in.
    for (const int chunk : {qMax(1, input.size()), 1}) {
        Recorder rec;
        TelnetEngine engine(rec);
        feed(engine, input, chunk);
        QCOMPARE(engine.state(), state);
        QCOMPARE(engine.sbOption(), sbOption);
        const auto &sb = engine.sbBuffer();
        QCOMPARE(transcript::encode(QByteArray(reinterpret_cast<const char *>(sb.data()), int(sb.size()))),
                 sbBuffer);
    }
}

void TestTelnetEngine::subnegotiationIsCapped()
{
    // A server that never ends its subnegotiation must not grow our memory without end,
    // and the stream must still recover once it does end it.
    Recorder rec;
    TelnetEngine engine(rec);
    QByteArray input = transcript::decode("%FF%FA%18%01");
    input.append(QByteArray(100000, 'x'));
    // The input is 100004 bytes, so the cap has to hold across 67 reads and not just within one.
    feed(engine, input, 1500);
    // Still inside the subnegotiation: bytes beyond the cap are dropped and don't leak into the
    // text.
    QCOMPARE(engine.state(), RxState::SbData);
    QCOMPARE(engine.sbBuffer().size(), TelnetEngine::MaxSubnegotiation);
    QCOMPARE(feed(engine, transcript::decode("%FF%F0ok%0D%0A"), 1500), QByteArray("ok\n"));
    // The leading 01 was stored before the cap was reached, so the request is still answered, and
    // answered once.
    QCOMPARE(rec.events, QStringList{receivecases::send("%FF%FA%18%00MurvaskTerminal%FF%F0")});
}

void TestTelnetEngine::resetForgetsEverything()
{
    Recorder rec;
    TelnetEngine engine(rec);
    // Leaves three things for reset() to undo: an agreed option 1, binary mode, and a
    // subnegotiation that is still open.
    feed(engine, transcript::decode("%FF%FB%01%FF%FD%00%FF%FA%18%01"), 100);
    QVERIFY(engine.binaryMode());
    QCOMPARE(engine.state(), RxState::SbData);

    engine.reset();
    QVERIFY(!engine.binaryMode());
    QCOMPARE(engine.state(), RxState::Data);
    QCOMPARE(engine.sbOption(), 0);
    QVERIFY(engine.sbBuffer().empty());

    // The same request is answered again after the reset.
    rec.events.clear();
    // The x arriving as text shows that the open subnegotiation is gone. The events show that
    // option 1 is no longer remembered as agreed, since it is announced and answered anew.
    QCOMPARE(feed(engine, transcript::decode("%FF%FB%01x"), 100), QByteArray("x"));
    QCOMPARE(rec.events, (QStringList{QStringLiteral("echo off"), QStringLiteral("server echo on"),
                                      receivecases::send("%FF%FD%01")}));
}

void TestTelnetEngine::windowSizeUnknownIsNotSent()
{
    Recorder rec;
    TelnetEngine engine(rec);
    engine.reset();
    feed(engine, transcript::decode("%FF%FD%1F"), 10);
    QCOMPARE(rec.events, QStringList{receivecases::send("%FF%FB%1F")});

    // Once a size is known it goes out with the next DO NAWS, big-endian, and only once.
    engine.setWindowSize(80, 300);
    rec.events.clear();
    feed(engine, transcript::decode("%FF%FD%1F%FF%FD%1F"), 10);
    // 80 is 00 50, shown as %00P, and 300 is 01 2C. The first DO gets the WILL and the size, the
    // second only the WILL.
    QCOMPARE(rec.events,
             (QStringList{receivecases::send("%FF%FB%1F"), receivecases::send("%FF%FA%1F%00P%01%2C%FF%F0"),
                          receivecases::send("%FF%FB%1F")}));

    // Without a connection there is nobody to tell.
    engine.reset();
    engine.setWindowSize(100, 40);
    rec.up = false;
    rec.events.clear();
    // The WILL is still handed to sendBytes() with the link down; only the size is held back.
    feed(engine, transcript::decode("%FF%FD%1F"), 10);
    QCOMPARE(rec.events, QStringList{receivecases::send("%FF%FB%1F")});
}

void TestTelnetEngine::windowSizeDoublesIac_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QByteArray>("sent");

    auto row = [](const char *name, int w, int h, const char *sent) {
        QTest::newRow(name) << w << h << transcript::decode(sent);
    };
    row("no 255", 80, 24, "%FF%FA%1F%00P%00%18%FF%F0");
    // 255 is sent as 00 FF, and the FF is doubled, giving 00 FF FF. The height 24 follows
    // unchanged as 00 18.
    row("low byte 255", 255, 24, "%FF%FA%1F%00%FF%FF%00%18%FF%F0");
    row("high byte 255", 0xff00, 24, "%FF%FA%1F%FF%FF%00%00%18%FF%F0");
    // All four size bytes are 255, so eight FF bytes stand between the option and the closing FF
    // F0.
    row("every byte 255", 0xffff, 0xffff, "%FF%FA%1F%FF%FF%FF%FF%FF%FF%FF%FF%FF%F0");
}

void TestTelnetEngine::windowSizeDoublesIac()
{
    // A 255 inside subnegotiation data would end it early on the other side.
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QByteArray, sent);

    Recorder rec;
    TelnetEngine engine(rec);
    engine.setWindowSize(width, height);
    feed(engine, transcript::decode("%FF%FD%1F"), 10);
    QCOMPARE(rec.events, (QStringList{receivecases::send("%FF%FB%1F"),
                                      QStringLiteral("send ") + transcript::encode(sent)}));

    // What we sent reads back as the same four bytes through a receive machine.
    Recorder peer;
    TelnetEngine reader(peer);
    // The closing FF F0 is cut off on purpose. Ending the subnegotiation would clear the option
    // and the buffer, and there would be nothing left to compare.
    QCOMPARE(feed(reader, sent.left(sent.size() - 2), 100), QByteArray());
    const auto &sb = reader.sbBuffer();
    QCOMPARE(reader.sbOption(), 31);
    // High byte first, as on the wire but without doubling: 255 by 24 gives 00 FF 00 18. A match
    // shows that the reader undoes exactly what the sender added.
    const char size[4] = {char(width >> 8), char(width & 0xff), char(height >> 8), char(height & 0xff)};
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(sb.data()), int(sb.size())), QByteArray(size, 4));
}

QTEST_GUILESS_MAIN(TestTelnetEngine)
#include "tst_telnetengine.moc"
