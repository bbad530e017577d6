#include "scrollback/ScrollbackFind.h"
#include "scrollback/ScrollbackStore.h"
#include "scrollback/ScrollbackWriter.h"

#include <QSignalSpy>
#include <QTest>

namespace
{

// Lines 0..2999; "Drache" (any case) on lines 10, 500 and 900 and nowhere else.
void fill(ScrollbackStore &store)
{
    ScrollbackWriter writer(&store);
    QString text;
    for (int i = 0; i < 3000; ++i) {
        text += QStringLiteral("Zeile %1").arg(i);
        if (i == 10)
            text += QStringLiteral(" ein drache");
        else if (i == 500)
            text += QStringLiteral(" \x1b[31mDRACHE\x1b[0m!");
        else if (i == 900)
            text += QStringLiteral(" Drachenei");
        text += QLatin1Char('\n');
    }
    writer.writeStream(text);
}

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
    // Each step is a direction (o older, n newer, t typing on) and the line of the expected
    // match (-1: not found, -2: no further match, the current one stays).
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("the newest first, then older")
        << QStringLiteral("drache") << QStringLiteral("o o o") << QList<int>{900, 500, 10};
    QTest::newRow("past the oldest: no further match")
        << QStringLiteral("DRACHE") << QStringLiteral("o o o o") << QList<int>{900, 500, 10, -2};
    QTest::newRow("past the newest: no further match")
        << QStringLiteral("drache") << QStringLiteral("o n o n n") << QList<int>{900, -2, 500, 900, -2};
    QTest::newRow("typing on keeps the current match")
        << QStringLiteral("drach") << QStringLiteral("o o t") << QList<int>{900, 500, 500};
    QTest::newRow("typing on without an older match falls back to the newest")
        << QStringLiteral("drache") << QStringLiteral("o o o t") << QList<int>{900, 500, 10, 10};
    QTest::newRow("not there") << QStringLiteral("Einhorn") << QStringLiteral("t o n")
                               << QList<int>{-1, -1, -1};
}

void TestScrollbackFind::steps()
{
    QFETCH(QString, text);
    QFETCH(QString, steps);
    QFETCH(QList<int>, lines);
    ScrollbackStore store;
    fill(store);
    ScrollbackFind find(&store);
    // Small turns: the answer comes through the event loop, as in the window.
    find.setTurnLimit(500);
    QSignalSpy done(&find, &ScrollbackFind::finished);
    const QStringList list = steps.split(QLatin1Char(' '));
    int current = -1;
    for (int i = 0; i < list.size(); ++i) {
        done.clear();
        const QString &step = list.at(i);
        find.find(text,
                  step == QLatin1String("n") ? ScrollbackFind::Direction::Newer
                                             : ScrollbackFind::Direction::Older,
                  step != QLatin1String("t"));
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
    ScrollbackStore store;
    fill(store);
    ScrollbackFind find(&store);
    find.setTurnLimit(100);
    QSignalSpy done(&find, &ScrollbackFind::finished);
    find.find(QStringLiteral("ein drache"), ScrollbackFind::Direction::Older, false);
    QVERIFY(find.isRunning());
    QVERIFY(done.isEmpty());
    // The next key: a new search, the old one never answers.
    find.find(QStringLiteral("drachenei"), ScrollbackFind::Direction::Older, false);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(1).value<ScrollbackMatch>().line, qint64(900));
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
    ScrollbackStore store;
    fill(store);
    ScrollbackFind find(&store);
    find.setTurnLimit(200);
    QSignalSpy done(&find, &ScrollbackFind::finished);
    find.find(QStringLiteral("ein drache"), ScrollbackFind::Direction::Older, false);
    QVERIFY(done.isEmpty());
    // While it runs, the oldest lines go and new ones arrive.
    store.setMaxLines(keep);
    ScrollbackWriter writer(&store);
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

QTEST_GUILESS_MAIN(TestScrollbackFind)
#include "tst_scrollbackfind.moc"
