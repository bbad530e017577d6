/*
 * Checks a store that turns written text into numbered, styled lines and gives them back by
 * number. Text goes through write() or appendLine() into an open line; a line feed or an appended
 * line ends it, and ended lines sit in blocks until the line bound drops the oldest. The numbers
 * tie the tests together: ended lines run from firstLine() up to but not including endLine(), and
 * an open line answers under endLine(). The fixture derives text and colour from the line number,
 * so a line can be checked without keeping a copy of what was written.
 */
#include "scrollback/ScrollbackStore.h"
#include "tests/scrollback/Describe.h"

#include <QSignalSpy>
#include <QTest>

namespace
{

Rendition fg(int index)
{
    Rendition r;
    r.foreground = Rendition::tableColour(index);
    return r;
}

// Line n of the fixture: its number in words the search tests can find, coloured in turns.
QString lineText(qint64 n)
{
    return QStringLiteral("Zeile %1 im Wald").arg(n);
}

// Writes the lines from "from" up to but not including "to". The store does the numbering itself,
// so text and number agree only if "from" equals the store's endLine() and no line is open at the
// call.
void fill(ScrollbackStore &store, qint64 from, qint64 to)
{
    for (qint64 n = from; n < to; ++n) {
        store.write(QStringView(lineText(n)), fg(int(n % 16)), StyledLine::Kind::Game);
        // The line feed only ends the line. Its default rendition adds no run, which is why a
        // filled line is expected to have exactly one.
        store.write(u"\n", Rendition(), StyledLine::Kind::Game);
    }
}

} // namespace

// QTest runs the private slots in the order declared here and feeds a slot from the one of the
// same name ending in _data. Each test builds its own store, so no line numbers or bounds carry
// over.
class TestScrollbackStore : public QObject
{
    Q_OBJECT

private slots:
    void appendAndNumber();
    void openLine();
    void piecesAcrossWrites();
    void appendLineEndsTheOpenLine();
    void readsAcrossCompressedBlocks();
    void dropKeepsNumbers_data();
    void dropKeepsNumbers();
    void smallerBoundDropsNow();
    void longLine();
    void timesAndKinds();
    void outsideNumbers();
    void compact();
};

void TestScrollbackStore::appendAndNumber()
{
    ScrollbackStore store;
    QSignalSpy appended(&store, &ScrollbackStore::appended);
    QCOMPARE(store.firstLine(), qint64(0));
    QCOMPARE(store.endLine(), qint64(0));
    QVERIFY(!store.hasOpenLine());

    store.write(u"erste\nzweite\n", Rendition(), StyledLine::Kind::Game);
    // Two lines came in with one write, and the signal is counted per write, not per line.
    QCOMPARE(appended.count(), 1);
    QCOMPARE(store.endLine(), qint64(2));
    QCOMPARE(store.lineCount(), qint64(2));
    QCOMPARE(store.text(0), QStringLiteral("erste"));
    QCOMPARE(store.text(1), QStringLiteral("zweite"));
    // Number 2 is endLine() with nothing open: the read gives an empty text.
    QCOMPARE(store.text(2), QString());
    QVERIFY(!store.hasOpenLine());
}

void TestScrollbackStore::openLine()
{
    ScrollbackStore store;
    store.write(u"Wie heisst du, Spieler) ? ", Rendition(), StyledLine::Kind::Game);
    // A prompt stands at the open end, readable at once under the next number.
    QVERIFY(store.hasOpenLine());
    // An open line is not counted yet. Its text is read under number 0, the number it keeps once
    // it is ended.
    QCOMPARE(store.endLine(), qint64(0));
    QCOMPARE(store.text(0), QStringLiteral("Wie heisst du, Spieler) ? "));
    QCOMPARE(store.line(0).text, store.openLine().text);

    store.write(u"Rhea\n", fg(6), StyledLine::Kind::Command);
    QVERIFY(!store.hasOpenLine());
    QCOMPARE(store.endLine(), qint64(1));
    QCOMPARE(Describe::line(store.line(0)), QStringLiteral("Wie heisst du, Spieler) ? {}Rhea{fg6}"));
    // The piece that opened the line decides its kind. The command written behind the prompt adds
    // a colour run but does not turn the line into a Command line.
    QCOMPARE(store.line(0).kind, StyledLine::Kind::Game);
}

void TestScrollbackStore::piecesAcrossWrites()
{
    ScrollbackStore store;
    const QString whole = QStringLiteral("abc\ndef\n\nghi");
    for (const QChar c : whole)
        store.write(QStringView(&c, 1), fg(2), StyledLine::Kind::Game);
    QCOMPARE(store.endLine(), qint64(3));
    QCOMPARE(Describe::line(store.line(0)), QStringLiteral("abc{fg2}"));
    QCOMPARE(Describe::line(store.line(1)), QStringLiteral("def{fg2}"));
    QCOMPARE(store.text(2), QString());
    QCOMPARE(Describe::line(store.line(3)), QStringLiteral("ghi{fg2}"));
    // Three writes of one character with equal renditions join into one run.
    QCOMPARE(store.line(0).runs.size(), 1);
}

void TestScrollbackStore::appendLineEndsTheOpenLine()
{
    ScrollbackStore store;
    StyledLine judged;
    judged.append(u"Ein Ork", fg(1));
    judged.time = 7;
    // With no line open, the appended line is stored as it stands, its time of 7 included.
    store.appendLine(judged);
    QCOMPARE(store.endLine(), qint64(1));
    QCOMPARE(store.line(0), judged);

    store.write(u"<Kelvor> News nicht erreichbar!", Rendition(), StyledLine::Kind::Plain);
    store.appendLine(judged);
    QCOMPARE(store.endLine(), qint64(2));
    QCOMPARE(Describe::line(store.line(1)), QStringLiteral("<Kelvor> News nicht erreichbar!{}Ein Ork{fg1}"));
    QCOMPARE(store.line(1).kind, StyledLine::Kind::Plain);
}

void TestScrollbackStore::readsAcrossCompressedBlocks()
{
    ScrollbackStore store;
    // The 17 lines over keep the end away from a multiple of MaxLines, so the last block is still
    // taking lines and must not be sealed.
    const qint64 count = 5 * ScrollbackBlock::MaxLines + 17;
    fill(store, 0, count);
    QVERIFY(store.blockCount() >= 5);
    for (int i = 0; i + 1 < store.blockCount(); ++i)
        QVERIFY(store.block(i).isSealed());
    QVERIFY(!store.block(store.blockCount() - 1).isSealed());
    // Out of order too: every line comes back with its text and colour.
    for (qint64 n : {qint64(0), count - 1, qint64(1), qint64(ScrollbackBlock::MaxLines), count / 2, qint64(3),
                     count - 2, qint64(ScrollbackBlock::MaxLines - 1)}) {
        const StyledLine line = store.line(n);
        QCOMPARE(line.text, lineText(n));
        QCOMPARE(line.runs.size(), 1);
        QCOMPARE(Rendition::tableIndex(line.runs[0].rendition.foreground), int(n % 16));
    }
    for (qint64 n = 0; n < count; ++n)
        QCOMPARE(store.text(n), lineText(n));
}

void TestScrollbackStore::dropKeepsNumbers_data()
{
    // QTest checks the type of each value against its column, hence the qint64 casts in the rows
    // below.
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<qint64>("written");

    QTest::newRow("within the bound") << qint64(5000) << qint64(4000);
    QTest::newRow("at the bound") << qint64(5000) << qint64(5000);
    QTest::newRow("one past") << qint64(5000) << qint64(5001);
    // 20000 lines less the 2500 kept make 17500 the first line.
    QTest::newRow("many blocks past, bound inside a block") << qint64(2500) << qint64(20000);
    QTest::newRow("the smallest bound") << ScrollbackStore::MinMaxLines << qint64(12345);
}

void TestScrollbackStore::dropKeepsNumbers()
{
    QFETCH(qint64, bound);
    QFETCH(qint64, written);

    ScrollbackStore store;
    // The bound is set before filling, so lines are dropped while others are still being written.
    store.setMaxLines(bound);
    QSignalSpy dropped(&store, &ScrollbackStore::dropped);
    fill(store, 0, written);

    const qint64 kept = qMin(bound, written);
    QCOMPARE(store.lineCount(), kept);
    QCOMPARE(store.endLine(), written);
    QCOMPARE(store.firstLine(), written - kept);
    QCOMPARE(dropped.isEmpty(), written <= bound);
    if (!dropped.isEmpty())
        QCOMPARE(dropped.last().at(0).toLongLong(), store.firstLine());
    // The numbers are the lines' own: nothing was renumbered.
    for (qint64 n = store.firstLine(); n < store.endLine(); ++n)
        QCOMPARE(store.text(n), lineText(n));
    // A dropped line is gone.
    if (store.firstLine() > 0) {
        // Starts out empty, so the check below also shows that a failed read puts no text into it.
        StyledLine line;
        QVERIFY(!store.readLine(store.firstLine() - 1, line));
        QVERIFY(line.text.isEmpty());
    }
    // Blocks wholly below the first kept line were let go.
    QVERIFY(store.block(0).firstLine() + store.block(0).lineCount() > store.firstLine());
    // Lines are dropped singly, blocks only whole: block 0 may begin with lines already dropped,
    // but it must still hold firstLine().
    QVERIFY(store.block(0).firstLine() <= store.firstLine());
}

void TestScrollbackStore::smallerBoundDropsNow()
{
    ScrollbackStore store;
    fill(store, 0, 8000);
    QSignalSpy dropped(&store, &ScrollbackStore::dropped);
    store.setMaxLines(3000);
    QCOMPARE(dropped.count(), 1);
    QCOMPARE(store.firstLine(), qint64(5000));
    QCOMPARE(store.text(5000), lineText(5000));
    // Below the least the store keeps, the least holds.
    store.setMaxLines(1);
    QCOMPARE(store.maxLines(), ScrollbackStore::MinMaxLines);
    QCOMPARE(store.lineCount(), ScrollbackStore::MinMaxLines);
}

void TestScrollbackStore::longLine()
{
    // A line of megabytes is one line; it is kept whole, and so are the lines around it.
    ScrollbackStore store;
    fill(store, 0, 10);
    const QString huge(3 * 1024 * 1024, QLatin1Char('x'));
    // 3145728 characters in steps of 1500 are 2098 writes; mid() cuts the last one to the 228
    // characters left.
    for (int at = 0; at < huge.size(); at += 1500)
        store.write(QStringView(huge).mid(at, 1500), Rendition(), StyledLine::Kind::Game);
    QCOMPARE(store.openLine().text.size(), huge.size());
    store.write(u"\n", Rendition(), StyledLine::Kind::Game);
    // The long line took number 10, so filling goes on at 11 to keep text and number in step.
    fill(store, 11, 3000);
    QCOMPARE(store.text(10), huge);
    QCOMPARE(store.text(9), lineText(9));
    QCOMPARE(store.text(11), lineText(11));
    QCOMPARE(store.text(2999), lineText(2999));
}

void TestScrollbackStore::timesAndKinds()
{
    ScrollbackStore store;
    qint64 now = 1700000000000;
    // The clock reads the local variable by reference, so moving "now" on sets the time for the
    // writes that follow.
    store.setClock([&now] { return now; });
    store.write(u"Spieler) ? ", Rendition(), StyledLine::Kind::Game);
    now += 5000;
    store.write(u"\n\n<Kelvor> Verbindung getrennt\n", Rendition(), StyledLine::Kind::Status);
    now += 3600 * 1000;
    fill(store, 3, 3 + 2 * ScrollbackBlock::MaxLines);
    store.write(u"hilfe\n", fg(6), StyledLine::Kind::Command);

    QCOMPARE(store.line(0).time, qint64(1700000000000));
    QCOMPARE(store.line(0).kind, StyledLine::Kind::Game);
    QCOMPARE(store.line(1).time, qint64(1700000005000));
    QCOMPARE(store.line(1).kind, StyledLine::Kind::Status);
    QCOMPARE(store.line(2).text, QStringLiteral("<Kelvor> Verbindung getrennt"));
    QCOMPARE(store.line(2).kind, StyledLine::Kind::Status);
    QCOMPARE(store.line(3).time, qint64(1700003605000));
    const StyledLine command = store.line(store.endLine() - 1);
    QCOMPARE(command.kind, StyledLine::Kind::Command);
    QCOMPARE(command.time, qint64(1700003605000));
}

void TestScrollbackStore::outsideNumbers()
{
    ScrollbackStore store;
    fill(store, 0, 3);
    StyledLine line;
    QVERIFY(!store.readLine(-1, line));
    QVERIFY(!store.readLine(4, line));
    QVERIFY(store.text(-5).isEmpty());
    QVERIFY(store.text(100).isEmpty());
    // The open line's number belongs to no block, even though a line can be read under it.
    QCOMPARE(store.blockOf(3), -1);
}

void TestScrollbackStore::compact()
{
    // The game's usual lines take a small part of what their characters would as text.
    ScrollbackStore store;
    // Over this many lines, the last block, which is not sealed yet, weighs little in the average.
    const qint64 count = 20 * ScrollbackBlock::MaxLines;
    fill(store, 0, count);
    const double perLine = double(store.memory()) / double(count);
    QVERIFY2(perLine < 40, qPrintable(QStringLiteral("%1 bytes per line").arg(perLine)));
}

// No application object is needed: the signals are delivered directly to the spies, without an
// event loop.
QTEST_APPLESS_MAIN(TestScrollbackStore)
#include "tst_scrollbackstore.moc"
