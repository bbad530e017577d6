/*
 * Runs searches over a store of 3000 lines and checks the answers, which come through the finished
 * signal from the event loop and not from find() itself. Search ties store, finder and spy
 * together; a test starts a search, lets the event loop run with QTRY_COMPARE or qWait, and reads
 * outcome and match from the spy. The finder keeps its current match between searches, so the
 * steps of one row build on each other. Further tests replace, cancel or disturb a search that is
 * still under way.
 */
#include "scrollback/ScrollbackFind.h"
#include "scrollback/ScrollbackStore.h"
#include "scrollback/ScrollbackWriter.h"
#include "tests/scrollback/DragonLines.h"

#include <QSignalSpy>
#include <QTest>

namespace
{

// Lines 0..2999 ("Zeile N"), with the dragons of DragonLines.
void fill(ScrollbackStore &store)
{
    ScrollbackWriter writer(&store);
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("Zeile %1").arg(i) + DragonLines::extra(i) + QLatin1Char('\n');
    writer.writeStream(text);
}

// A filled store and a search over it that answers in turns of `turnLimit` lines through the
// event loop, as in the window, with a spy on its answers.
struct Search {
    // The finder needs the address of the store and the spy that of the finder. Members are built
    // in the order of their declaration and destroyed in reverse, so store, find and done must
    // stay declared in this order.
    explicit Search(int turnLimit) : find(&store), done(&find, &ScrollbackFind::finished)
    {
        fill(store);
        find.setTurnLimit(turnLimit);
    }

    ScrollbackStore store;
    ScrollbackFind find;
    QSignalSpy done;
};

} // namespace

class TestScrollbackFind : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void newSearchDropsTheRunningOne();
    void linesDroppedWhileRunning_data();
    void linesDroppedWhileRunning();
    void outcomeTexts();
};

void TestScrollbackFind::steps_data()
{
    DragonLines::addSharedRows();
    QTest::newRow("past the oldest: no further match")
        << QStringLiteral("DRACHE") << QStringLiteral("o o o o") << QList<int>{900, 500, 10, -2};
    QTest::newRow("typing on without an older match falls back to the newest")
        << QStringLiteral("drache") << QStringLiteral("o o o t") << QList<int>{900, 500, 10, 10};
    QTest::newRow("not there") << QStringLiteral("Einhorn") << QStringLiteral("t o n")
                               << QList<int>{-1, -1, -1};
}

// Plays the steps of a row on one finder and compares each answer, then checks that a cleared
// match makes the search start afresh.
void TestScrollbackFind::steps()
{
    QFETCH(QString, text);
    QFETCH(QString, steps);
    QFETCH(QList<int>, lines);
    Search search(500);
    ScrollbackFind &find = search.find;
    QSignalSpy &done = search.done;
    const QStringList list = steps.split(QLatin1Char(' '));
    // The line of the last match found. A step expected as -2 leaves it alone: in "o n o n n" the
    // first n finds nothing newer than 900, and the match must still be on 900.
    int current = -1;
    for (int i = 0; i < list.size(); ++i) {
        done.clear();
        const QString &step = list.at(i);
        // The last argument is true for o and n, which move on from the current match, and false
        // for t, which may stay on it. Typing searches towards older lines, like o.
        find.find(text,
                  step == QLatin1String("n") ? ScrollbackFind::Direction::Newer
                                             : ScrollbackFind::Direction::Older,
                  step != QLatin1String("t"));
        // Runs the event loop until the answer is there. The spy was cleared before the search, so
        // the count belongs to this step alone.
        QTRY_COMPARE(done.count(), 1);
        const auto outcome = done.at(0).at(0).value<ScrollbackFind::Outcome>();
        const int expected = lines.at(i);
        if (expected == -1) {
            QCOMPARE(outcome, ScrollbackFind::Outcome::NotFound);
            QVERIFY(!find.match().isValid());
            continue;
        }
        QCOMPARE(outcome,
                 expected == -2 ? ScrollbackFind::Outcome::NoMoreMatches : ScrollbackFind::Outcome::Found);
        if (expected >= 0) {
            current = expected;
            QCOMPARE(done.at(0).at(1).value<ScrollbackMatch>().line, qint64(expected));
        }
        QCOMPARE(find.match().line, qint64(current));
        QCOMPARE(find.match().length, text.size());
        QVERIFY(find.matchedLine().startsWith(QStringLiteral("Zeile %1 ").arg(current)));
    }
    // A view that closes forgets the match: the next search starts at the newest line.
    find.clearMatch();
    done.clear();
    find.find(QStringLiteral("drache"), ScrollbackFind::Direction::Older, true);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(find.match().line, qint64(900));
}

void TestScrollbackFind::newSearchDropsTheRunningOne()
{
    Search search(100);
    ScrollbackFind &find = search.find;
    QSignalSpy &done = search.done;
    find.find(QStringLiteral("ein drache"), ScrollbackFind::Direction::Older, false);
    QVERIFY(find.isRunning());
    QVERIFY(done.isEmpty());
    // The next key: a new search, the old one never answers.
    find.find(QStringLiteral("drachenei"), ScrollbackFind::Direction::Older, false);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(1).value<ScrollbackMatch>().line, qint64(900));
    // Gives a late answer of the dropped search time to arrive; it would raise the count to 2. The
    // same wait is used after cancel(), which must not answer either.
    QTest::qWait(50);
    QCOMPARE(done.count(), 1);
    find.find(QStringLiteral("ein drache"), ScrollbackFind::Direction::Older, false);
    find.cancel();
    QTest::qWait(50);
    QCOMPARE(done.count(), 1);
    QVERIFY(!find.isRunning());
}

void TestScrollbackFind::linesDroppedWhileRunning_data()
{
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("expected");
    QTest::newRow("nothing dropped") << 5000 << 10;
    QTest::newRow("lines before the match dropped") << 2995 << 10;
    QTest::newRow("the match itself dropped") << 2980 << -1;
}

void TestScrollbackFind::linesDroppedWhileRunning()
{
    QFETCH(int, keep);
    QFETCH(int, expected);
    Search search(200);
    ScrollbackFind &find = search.find;
    QSignalSpy &done = search.done;
    find.find(QStringLiteral("ein drache"), ScrollbackFind::Direction::Older, false);
    QVERIFY(done.isEmpty());
    // While it runs, the oldest lines go and new ones arrive.
    search.store.setMaxLines(keep);
    ScrollbackWriter writer(&search.store);
    writer.writeStream(QStringLiteral("neu\nneu\n"));
    QTRY_COMPARE(done.count(), 1);
    if (expected < 0) {
        QCOMPARE(done.at(0).at(0).value<ScrollbackFind::Outcome>(), ScrollbackFind::Outcome::NotFound);
    } else {
        QCOMPARE(done.at(0).at(0).value<ScrollbackFind::Outcome>(), ScrollbackFind::Outcome::Found);
        QCOMPARE(find.match().line, qint64(expected));
    }
}

void TestScrollbackFind::outcomeTexts()
{
    QCOMPARE(ScrollbackFind::outcomeText(ScrollbackFind::Outcome::Found), QString());
    QCOMPARE(ScrollbackFind::outcomeText(ScrollbackFind::Outcome::NotFound),
             QStringLiteral("nicht gefunden"));
    QCOMPARE(ScrollbackFind::outcomeText(ScrollbackFind::Outcome::NoMoreMatches),
             QStringLiteral("keine weiteren Treffer"));
}

// The turns need an event loop, which the application object of this macro provides, without a
// window system.
QTEST_GUILESS_MAIN(TestScrollbackFind)
#include "tst_scrollbackfind.moc"
