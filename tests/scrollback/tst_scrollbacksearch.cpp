/*
 * Checks ScrollbackSearch directly on a store, without signals or an event loop. A search is set
 * up with start() and then driven by calling step() with a budget until it returns true; only then
 * is match() read, and an invalid match means nothing was found. The helper search() does this in
 * one call, while tests that look at the budget or change the store midway call step() themselves.
 * Places are given as line, column and length, and the expected columns follow from the texts
 * Fixture writes.
 */
#include "scrollback/ScrollbackSearch.h"
#include "scrollback/ScrollbackStore.h"

#include <QTest>

namespace
{

// A store of `count` lines of forest text over many compressed blocks, with a few words in
// known places: "Drachenhort" in line 37 and line 5000, "ÄSTE" upper-case in line 2100 at
// column 6, and "Mühlbach" only in the open line.
struct Fixture {
    ScrollbackStore store;
    qint64 count = 0;

    // The words in known places exist only if the store has enough lines; with the default of 9000
    // all of them do.
    explicit Fixture(qint64 lines = 9000) : count(lines)
    {
        for (qint64 n = 0; n < count; ++n) {
            QString text = QStringLiteral("Baum %1 und Moos und Farn").arg(n);
            if (n == 37 || n == 5000)
                text = QStringLiteral("Hier liegt der Drachenhort, Zeile %1").arg(n);
            if (n == 2100)
                text = QStringLiteral("Viele ÄSTE knacken");
            store.write(QStringView(text), Rendition(), StyledLine::Kind::Game);
            store.write(u"\n", Rendition(), StyledLine::Kind::Game);
        }
        // No line break follows, so this line stays open and its number equals count.
        store.write(u"Am Mühlbach > ", Rendition(), StyledLine::Kind::Game);
    }
};

// Repeats step() until the search is finished, so it returns only if each step makes some
// progress, however small the budget. The default budget is large enough for tests that do not
// care about slices.
ScrollbackMatch search(const ScrollbackStore &store, const QString &text,
                       ScrollbackSearch::Direction direction, qint64 line, int column, bool inclusive,
                       qint64 budget = 1 << 30)
{
    ScrollbackSearch s;
    s.start(text, direction, line, column, inclusive);
    int steps = 0;
    while (!s.step(store, budget))
        ++steps;
    Q_UNUSED(steps);
    return s.match();
}

} // namespace

Q_DECLARE_METATYPE(ScrollbackSearch::Direction)

namespace QTest
{
template <> char *toString(const ScrollbackMatch &m)
{
    return qstrdup(
        qPrintable(QStringLiteral("line %1 at %2, %3 long").arg(m.line).arg(m.start).arg(m.length)));
}
} // namespace QTest

class TestScrollbackSearch : public QObject
{
    Q_OBJECT

private slots:
    void find_data();
    void find();
    void slicesGiveTheSameAnswer();
    void passesOverBlocksByMask();
    void droppedLinesAreNotSearched();
    void noMatchAcrossLines();
};

void TestScrollbackSearch::find_data()
{
    using D = ScrollbackSearch::Direction;
    QTest::addColumn<QString>("text");
    QTest::addColumn<D>("direction");
    QTest::addColumn<qint64>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("inclusive");
    QTest::addColumn<ScrollbackMatch>("expected");

    // The number of the open line in a Fixture of default size.
    const qint64 open = 9000;
    QTest::newRow("newest match from the end")
        << "drachenhort" << D::Older << open << 100 << true << ScrollbackMatch{5000, 15, 11};
    QTest::newRow("the next older one, in an old compressed block")
        << "Drachenhort" << D::Older << qint64(5000) << 15 << false << ScrollbackMatch{37, 15, 11};
    QTest::newRow("none older than the oldest")
        << "Drachenhort" << D::Older << qint64(37) << 15 << false << ScrollbackMatch();
    QTest::newRow("inclusive keeps the match it stands on")
        << "Drachenhort" << D::Older << qint64(37) << 15 << true << ScrollbackMatch{37, 15, 11};
    QTest::newRow("newer from the oldest")
        << "DRACHENHORT" << D::Newer << qint64(37) << 15 << false << ScrollbackMatch{5000, 15, 11};
    QTest::newRow("none newer than the newest")
        << "drachenhort" << D::Newer << qint64(5000) << 15 << false << ScrollbackMatch();
    QTest::newRow("case ignored beyond ASCII")
        << "äste" << D::Older << open << 0 << true << ScrollbackMatch{2100, 6, 4};
    QTest::newRow("the open line is searched")
        << "mühlbach" << D::Older << open << 100 << true << ScrollbackMatch{open, 3, 8};
    QTest::newRow("in the same line, before the place")
        << "und" << D::Older << qint64(400) << 12 << false << ScrollbackMatch{400, 9, 3};
    QTest::newRow("in the same line, after the place")
        << "und" << D::Newer << qint64(400) << 9 << false << ScrollbackMatch{400, 18, 3};
    // Two characters are too few for a trigram, so the block masks cannot help here. "Baum 19 "
    // has the 9 at column 6.
    QTest::newRow("short needle") << "9 " << D::Older << qint64(20) << 0 << true << ScrollbackMatch{19, 6, 2};
    QTest::newRow("nowhere") << "Einhorn" << D::Older << open << 0 << true << ScrollbackMatch();
    QTest::newRow("nowhere newer") << "Einhorn" << D::Newer << qint64(0) << 0 << true << ScrollbackMatch();
    // An empty text ends the search without a match instead of matching everywhere.
    QTest::newRow("empty text") << "" << D::Older << open << 0 << true << ScrollbackMatch();
}

void TestScrollbackSearch::find()
{
    using D = ScrollbackSearch::Direction;
    QFETCH(QString, text);
    QFETCH(D, direction);
    QFETCH(qint64, line);
    QFETCH(int, column);
    QFETCH(bool, inclusive);
    QFETCH(ScrollbackMatch, expected);

    Fixture f;
    // Makes sure the store has enough blocks for the rows to cross from one to another.
    QVERIFY(f.store.blockCount() > 5);
    QCOMPARE(search(f.store, text, direction, line, column, inclusive), expected);
}

void TestScrollbackSearch::slicesGiveTheSameAnswer()
{
    using D = ScrollbackSearch::Direction;
    Fixture f;
    // Budget 1 is the hard case: a step that did nothing when the budget is too small would keep
    // search() looping for ever.
    for (const qint64 budget : {qint64(1), qint64(50), qint64(1000), qint64(100000)}) {
        QCOMPARE(search(f.store, QStringLiteral("drachenhort"), D::Older, 9000, 0, true, budget),
                 (ScrollbackMatch{5000, 15, 11}));
        QCOMPARE(search(f.store, QStringLiteral("drachenhort"), D::Newer, 38, 0, true, budget),
                 (ScrollbackMatch{5000, 15, 11}));
        QCOMPARE(search(f.store, QStringLiteral("Einhorn"), D::Older, 9000, 0, true, budget),
                 ScrollbackMatch());
    }
    // A small budget makes many steps; the search gets there all the same.
    ScrollbackSearch s;
    s.start(QStringLiteral("drachenhort"), D::Older, 4999, 0, true);
    int steps = 0;
    while (!s.step(f.store, 200))
        ++steps;
    QVERIFY(steps > 10);
    QCOMPARE(s.match(), (ScrollbackMatch{37, 15, 11}));
}

void TestScrollbackSearch::passesOverBlocksByMask()
{
    // A text whose trigrams no block has is answered without reading a line: a budget that
    // covers the block checks alone is enough for the whole store.
    using D = ScrollbackSearch::Direction;
    Fixture f(40 * ScrollbackBlock::MaxLines);
    ScrollbackSearch s;
    s.start(QStringLiteral("Einhorn"), D::Older, f.count, 0, true);
    // One single step must finish. With 40 blocks, for example, the budget is 64 * 41 + 100 = 2724
    // for the whole store.
    QVERIFY(s.step(f.store, 64 * (f.store.blockCount() + 1) + 100));
    QVERIFY(!s.match().isValid());
    // One whose trigrams every block has (though not in that order) takes longer than that.
    s.start(QStringLiteral("und Moos und Moos"), D::Older, f.count, 0, true);
    QVERIFY(!s.step(f.store, 64 * (f.store.blockCount() + 1) + 100));
}

void TestScrollbackSearch::droppedLinesAreNotSearched()
{
    using D = ScrollbackSearch::Direction;
    Fixture f;
    ScrollbackSearch s;
    s.start(QStringLiteral("drachenhort"), D::Older, 4000, 0, true);
    // Must be unfinished here, or the lines would be dropped after the answer.
    QVERIFY(!s.step(f.store, 100));
    // The oldest lines go while the search is under way: line 37 is no longer there.
    f.store.setMaxLines(6000);
    while (!s.step(f.store, 100)) {
    }
    QVERIFY(!s.match().isValid());
    QCOMPARE(search(f.store, QStringLiteral("drachenhort"), D::Newer, 0, 0, true),
             (ScrollbackMatch{5000, 15, 11}));
}

void TestScrollbackSearch::noMatchAcrossLines()
{
    using D = ScrollbackSearch::Direction;
    ScrollbackStore store;
    store.write(u"Der Drachen\nhort hier\n", Rendition(), StyledLine::Kind::Game);
    QCOMPARE(search(store, QStringLiteral("drachenhort"), D::Older, 2, 0, true), ScrollbackMatch());
    QCOMPARE(search(store, QStringLiteral("drachen"), D::Older, 2, 0, true), (ScrollbackMatch{0, 4, 7}));
}

// No application object is needed, as step() is called directly and nothing waits for events.
QTEST_APPLESS_MAIN(TestScrollbackSearch)
#include "tst_scrollbacksearch.moc"
