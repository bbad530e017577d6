// Announcements speech can keep up with: lines grouped in order, blank lines left out, a flood
// held back and told as "… N Zeilen übersprungen" with the newest lines, the estimate started
// afresh by a key press, and the switch. The clock is the test's own; the grouping timer is
// real and awaited with QSignalSpy.

#include "speech/Announcer.h"

#include <QSignalSpy>
#include <QTest>

class TestAnnouncer : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void linesGroupedInOrder_data();
    void linesGroupedInOrder();
    void floodKeepsTheNewestAndCountsTheRest();
    void heldBackWhileSpeechIsQueued();
    void keyPressStartsTheEstimateAfresh();
    void switchedOffSaysNothing();
    void stopDropsWhatWaits();
    void skippedText_data();
    void skippedText();
    void speakable_data();
    void speakable();

private:
    qint64 now = 0;
    std::unique_ptr<Announcer> announcer;
};

void TestAnnouncer::init()
{
    now = 0;
    announcer.reset(new Announcer);
    announcer->setClock([this] { return now; });
}

void TestAnnouncer::linesGroupedInOrder_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("announced");
    QTest::newRow("one line") << QStringList{QStringLiteral("Du stehst im Wald.")}
                              << QStringLiteral("Du stehst im Wald.");
    QTest::newRow("several, in order")
        << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}
        << QStringLiteral("a\nb\nc");
    QTest::newRow("blank lines left out")
        << QStringList{QString(), QStringLiteral("a"), QStringLiteral("   "), QStringLiteral("\t\a"),
                       QStringLiteral("b")}
        << QStringLiteral("a\nb");
    QTest::newRow("a prompt") << QStringList{QStringLiteral("Wie heißt du, Spieler) ?")}
                              << QStringLiteral("Wie heißt du, Spieler) ?");
}

void TestAnnouncer::linesGroupedInOrder()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, announced);
    QSignalSpy spy(announcer.get(), &Announcer::announce);
    for (const QString &line : lines)
        announcer->addLine(line);
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), announced);
}

void TestAnnouncer::floodKeepsTheNewestAndCountsTheRest()
{
    QSignalSpy spy(announcer.get(), &Announcer::announce);
    const int total = 1240;
    for (int i = 0; i < total; ++i)
        announcer->addLine(QStringLiteral("Zeile %1").arg(i));
    QVERIFY(spy.wait(5000));
    const QStringList said = spy.at(0).at(0).toString().split(QLatin1Char('\n'));
    QCOMPARE(said.size(), Announcer::MaxHeldLines + 1);
    QCOMPARE(said.first(), Announcer::skippedText(total - Announcer::MaxHeldLines));
    QCOMPARE(said.first(), QStringLiteral("… 1.200 Zeilen übersprungen"));
    QCOMPARE(said.at(1), QStringLiteral("Zeile %1").arg(total - Announcer::MaxHeldLines));
    QCOMPARE(said.last(), QStringLiteral("Zeile %1").arg(total - 1));
}

void TestAnnouncer::heldBackWhileSpeechIsQueued()
{
    // 20 characters a second, at most 2 seconds queued: a 100-character line fills 5 seconds.
    announcer->setCharsPerSecond(20);
    announcer->setMaxBacklogSeconds(2);
    QSignalSpy spy(announcer.get(), &Announcer::announce);
    const QString longLine(100, QLatin1Char('x'));
    announcer->addLine(longLine);
    QVERIFY(spy.wait(5000));
    announcer->addLine(QStringLiteral("danach"));
    // Still 5 seconds of speech queued by the clock: nothing goes out.
    QVERIFY(!spy.wait(600));
    QCOMPARE(spy.size(), 1);
    // Speech has caught up: the held line follows, nothing was skipped.
    now += 3500;
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("danach"));
}

void TestAnnouncer::keyPressStartsTheEstimateAfresh()
{
    announcer->setCharsPerSecond(20);
    announcer->setMaxBacklogSeconds(2);
    QSignalSpy spy(announcer.get(), &Announcer::announce);
    announcer->addLine(QString(100, QLatin1Char('x')));
    QVERIFY(spy.wait(5000));
    // The screen reader was silenced by a key: what comes next is said at once.
    announcer->speechInterrupted();
    announcer->addLine(QStringLiteral("sofort"));
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("sofort"));
}

void TestAnnouncer::switchedOffSaysNothing()
{
    QSignalSpy spy(announcer.get(), &Announcer::announce);
    announcer->addLine(QStringLiteral("vorher"));
    announcer->setEnabled(false);
    announcer->addLine(QStringLiteral("still"));
    QVERIFY(!spy.wait(600));
    announcer->setEnabled(true);
    announcer->addLine(QStringLiteral("wieder da"));
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("wieder da"));
}

void TestAnnouncer::stopDropsWhatWaits()
{
    QSignalSpy spy(announcer.get(), &Announcer::announce);
    announcer->addLine(QStringLiteral("weg damit"));
    announcer->stop();
    QVERIFY(!spy.wait(600));
    announcer->addLine(QStringLiteral("neu"));
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("neu"));
}

void TestAnnouncer::skippedText_data()
{
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << qint64(1) << QStringLiteral("… 1 Zeile übersprungen");
    QTest::newRow("few") << qint64(12) << QStringLiteral("… 12 Zeilen übersprungen");
    QTest::newRow("thousands grouped") << qint64(1200) << QStringLiteral("… 1.200 Zeilen übersprungen");
    QTest::newRow("millions") << qint64(2500000) << QStringLiteral("… 2.500.000 Zeilen übersprungen");
}

void TestAnnouncer::skippedText()
{
    QFETCH(qint64, lines);
    QFETCH(QString, text);
    QCOMPARE(Announcer::skippedText(lines), text);
}

void TestAnnouncer::speakable_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("spoken");
    const QString esc(QChar(0x1b));
    QTest::newRow("plain") << QStringLiteral("Süden") << QStringLiteral("Süden");
    QTest::newRow("other escape sequences left out")
        << esc + QStringLiteral("[2Jleer") + esc + QStringLiteral("[H") + esc + QStringLiteral("cda")
        << QStringLiteral("leerda");
    QTest::newRow("control characters") << QStringLiteral("a\a\rb\tc\x7f") << QStringLiteral("ab c");
}

void TestAnnouncer::speakable()
{
    QFETCH(QString, line);
    QFETCH(QString, spoken);
    QCOMPARE(Announcer::speakable(line), spoken);
}

QTEST_GUILESS_MAIN(TestAnnouncer)
#include "tst_announcer.moc"
