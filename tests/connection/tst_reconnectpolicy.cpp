// The reconnect policy against a table of events: the player's doings, the connection's ups and
// downs and the passing of time, and what the policy does in return.

#include "connection/ReconnectPolicy.h"
#include "connection/SystemReconnectClock.h"
#include "tests/connection/ManualClock.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace
{

// Four attempts against three waits make the last wait repeat: 100, 200, 400, 400. In the tables a
// connection of 10 or 50 ms is therefore short and one of 5000 ms has held. The numbers 4 and 2
// also stand in the message texts that Transcript expects, so they must be changed together.
ReconnectPolicy::Timing shortTiming()
{
    ReconnectPolicy::Timing t;
    t.waitsMs = {100, 200, 400};
    t.maxAttempts = 4;
    t.shortConnectionMs = 1000;
    t.maxShortConnections = 2;
    return t;
}

// What the policy did, in order: "W<ms>" a wait began, "-" it ended, "A<n>" the console was
// told of attempt n, "R" reconnect now, "G-fail" / "G-short" it gave up after failures / short
// connections, "X" the waiting was cancelled. A message of any other form fails the test.
class Transcript : public QObject
{
public:
    // The policy and the clock must outlive the signals recorded here, as the lambdas use the
    // clock's bare pointer. Everything runs in one thread, so the entries stand in the order in
    // which the policy emitted them.
    Transcript(ReconnectPolicy *policy, ManualClock *clock)
    {
        // The length is read from the clock at the moment of the signal, so the policy has to
        // start the wait before it announces it; otherwise the entry would show the previous wait,
        // or -1 for the first.
        connect(policy, &ReconnectPolicy::waitingChanged, this, [this, clock](bool on) {
            entries << (on ? QStringLiteral("W%1").arg(clock->lastWait()) : QStringLiteral("-"));
        });
        connect(policy, &ReconnectPolicy::reconnectNow, this, [this] { entries << QStringLiteral("R"); });
        connect(policy, &ReconnectPolicy::message, this, [this](const QString &text) { classify(text); });
    }

    QStringList entries;

private:
    void classify(const QString &text)
    {
        static const QRegularExpression attempt(
            QStringLiteral("^Verbinde neu \\(Versuch (\\d+) von 4\\)\\.$"));
        static const QRegularExpression wait(
            QStringLiteral("^Neuer Verbindungsversuch in .*Versuch \\d+ von 4"));
        // The match declared in the condition stays in scope for the whole chain, but only the
        // first branch needs its captured attempt number.
        if (const auto m = attempt.match(text); m.hasMatch())
            entries << QStringLiteral("A") + m.captured(1);
        else if (wait.match(text).hasMatch())
            ; // the W entry stands for it; its words are checked in messages()
        else if (text ==
                 QStringLiteral("Kein neuer Verbindungsversuch: 4 Versuche nacheinander ohne Erfolg."))
            entries << QStringLiteral("G-fail");
        else if (text == QStringLiteral(
                             "Kein neuer Verbindungsversuch: die letzten 2 Verbindungen hielten nur wenige "
                             "Sekunden."))
            entries << QStringLiteral("G-short");
        else if (text == QStringLiteral("Neuer Verbindungsversuch abgebrochen."))
            entries << QStringLiteral("X");
        else
            entries << QStringLiteral("unexpected message: ") + text;
    }
};

// Events: "on" / "off" the switch, "play+" the player connects, "play-" the player ends the
// connection (or quits), "cancel", "up" the connection stands, "down" it is gone, "+N" N
// milliseconds pass.
void play(ReconnectPolicy &policy, ManualClock &clock, const QStringList &events)
{
    // A "+N" fires at most one wait, however large N is, because the clock checks for a due wait
    // once per advance. "+100000" after a drop thus shows whether a single wait was still running.
    // An unknown word fails the test and leaves this function, not its caller.
    for (const QString &e : events) {
        if (e == QLatin1String("on"))
            policy.setEnabled(true);
        else if (e == QLatin1String("off"))
            policy.setEnabled(false);
        else if (e == QLatin1String("play+"))
            policy.playerConnects();
        else if (e == QLatin1String("play-"))
            policy.playerDisconnects();
        else if (e == QLatin1String("cancel"))
            policy.cancel();
        else if (e == QLatin1String("up"))
            policy.connected();
        else if (e == QLatin1String("down"))
            policy.connectionEnded();
        else if (e.startsWith(QLatin1Char('+')))
            clock.advance(e.mid(1).toLongLong());
        else
            QFAIL(qPrintable(QStringLiteral("unknown event ") + e));
    }
}

} // namespace

// All tests that pass time do so on the ManualClock, except systemClockWaits(), which needs real
// time and an event loop.
class TestReconnectPolicy : public QObject
{
    Q_OBJECT

private slots:
    void events_data();
    void events();
    void cancelOnlyWhileWaiting();
    void messages();
    void duration_data();
    void duration();
    void systemClockWaits();
};

void TestReconnectPolicy::events_data()
{
    using State = ReconnectPolicy::State;
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<State>("finalState");

    // These events leave no entry in the transcript, so the rows built on them begin with what
    // follows the drop.
    const QStringList held{"on", "play+", "up", "+5000"}; // switched on, a connection that held

    QTest::newRow("off by default: a drop is not followed by anything")
        << QStringList{"play+", "up", "+5000", "down", "+100000"} << QStringList{} << State::Idle;
    // One millisecond before the wait of 100 is over: no "-" yet, and the policy still waits. The
    // next row adds that millisecond.
    QTest::newRow("drop after a connection that held: the first wait, then the attempt")
        << held + QStringList{"down", "+99"} << QStringList{"W100"} << State::Waiting;
    QTest::newRow("the attempt comes when the wait is over")
        << held + QStringList{"down", "+100"} << QStringList{"W100", "-", "A1", "R"} << State::Reconnecting;
    // Each "down" after an attempt is a refusal. The fourth wait reuses 400 because the list has
    // ended, and the fourth refusal brings the message of giving up instead of a fifth wait.
    QTest::newRow("refused again and again: waits grow, the last repeats, then it gives up")
        << held +
               QStringList{"down", "+100", "down", "+200", "down", "+400", "down", "+400", "down", "+100000"}
        << QStringList{"W100", "-",  "A1", "R",    "W200", "-",  "A2", "R",     "W400",
                       "-",    "A3", "R",  "W400", "-",    "A4", "R",  "G-fail"}
        << State::Idle;
    // A short connection does not end the series: after the first one the wait is 200, not 100
    // again. The second one gives up, although two of the four attempts are still left.
    QTest::newRow("accepted and dropped at once, twice in a row: gives up")
        << held + QStringList{"down", "+100", "up", "+50", "down", "+200", "up", "+50", "down", "+100000"}
        << QStringList{"W100", "-", "A1", "R", "W200", "-", "A2", "R", "G-short"} << State::Idle;
    QTest::newRow("the player's own connection thrown out at once counts as short")
        << QStringList{"on", "play+", "up", "+10", "down", "+100", "up", "+10", "down"}
        << QStringList{"W100", "-", "A1", "R", "G-short"} << State::Idle;
    // The refusal in between neither counts as a short connection nor resets their count, so the
    // second short one still gives up.
    QTest::newRow("short, refused, short is still two in a row")
        << QStringList{"on", "play+", "up", "+10", "down", "+100", "down", "+200", "up", "+10", "down"}
        << QStringList{"W100", "-", "A1", "R", "W200", "-", "A2", "R", "G-short"} << State::Idle;
    QTest::newRow("a connection that held ends the series; the next drop starts from the first wait")
        << held + QStringList{"down", "+100", "down", "+200", "up", "+5000", "down"}
        << QStringList{"W100", "-", "A1", "R", "W200", "-", "A2", "R", "W100"} << State::Waiting;
    // The connection of 5000 ms clears both counts: the next wait is 100 again, and the short one
    // after it is the first of its kind. It only moves the series on to the second wait, 200.
    QTest::newRow("short, then one that held, then short: not two in a row")
        << QStringList{"on",    "play+", "up",   "+10", "down", "+100", "up",
                       "+5000", "down",  "+100", "up",  "+10",  "down"}
        << QStringList{"W100", "-", "A1", "R", "W100", "-", "A1", "R", "W200"} << State::Waiting;
    QTest::newRow("Trennen: no reconnect")
        << held + QStringList{"play-", "down", "+100000"} << QStringList{} << State::Idle;
    // The wait ends without a message here, while "cancel" in the next row also reports the end,
    // shown as "X".
    QTest::newRow("Trennen while waiting ends the wait")
        << held + QStringList{"down", "play-", "+100000"} << QStringList{"W100", "-"} << State::Idle;
    QTest::newRow("Abbrechen ends the waiting")
        << held + QStringList{"down", "cancel", "+100000"} << QStringList{"W100", "-", "X"} << State::Idle;
    QTest::newRow("Abbrechen in the second wait of a series")
        << held + QStringList{"down", "+100", "down", "cancel", "+100000"}
        << QStringList{"W100", "-", "A1", "R", "W200", "-", "X"} << State::Idle;
    QTest::newRow("the player connects during the wait: no attempt of ours")
        << held + QStringList{"down", "play+", "+100000"} << QStringList{"W100", "-"} << State::PlayerAttempt;
    // Only the end of a connection that stood starts a series. Here "down" comes without an "up",
    // so the policy goes idle although it is switched on.
    QTest::newRow("an attempt the player started that fails is not retried")
        << QStringList{"on", "play+", "down", "+100000"} << QStringList{} << State::Idle;
    QTest::newRow("the player's attempt after a series fails: not retried either")
        << held + QStringList{"down", "+100", "down", "play+", "down", "+100000"}
        << QStringList{"W100", "-", "A1", "R", "W200", "-"} << State::Idle;
    QTest::newRow("switched off during the wait")
        << held + QStringList{"down", "off", "+100000"} << QStringList{"W100", "-", "X"} << State::Idle;
    // Switching off does not break off the running attempt and says nothing; the policy only stops
    // following it up, so the failure adds no entry.
    QTest::newRow("switched off during an attempt: its failure ends the series")
        << held + QStringList{"down", "+100", "off", "down", "+100000"} << QStringList{"W100", "-", "A1", "R"}
        << State::Idle;
    QTest::newRow("switched on while connected: the drop is followed")
        << QStringList{"play+", "up", "+5000", "on", "down"} << QStringList{"W100"} << State::Waiting;
    // The second "down" arrives while the policy is already waiting. Were it counted as another
    // failure, a further wait would show up in the transcript.
    QTest::newRow("an end reported twice is one drop")
        << held + QStringList{"down", "down", "+100"} << QStringList{"W100", "-", "A1", "R"}
        << State::Reconnecting;
    QTest::newRow("a reconnect that holds") << held + QStringList{"down", "+100", "up", "+100000"}
                                            << QStringList{"W100", "-", "A1", "R"} << State::Connected;
}

void TestReconnectPolicy::events()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, expected);
    QFETCH(ReconnectPolicy::State, finalState);

    // The policy keeps a pointer to the clock, so the clock is declared first and destroyed last.
    // The transcript is connected before the first event so that it misses no signal.
    ManualClock clock;
    ReconnectPolicy policy(&clock, shortTiming());
    QVERIFY(!policy.isEnabled());
    Transcript transcript(&policy, &clock);
    play(policy, clock, events);
    QCOMPARE(transcript.entries, expected);
    QCOMPARE(policy.state(), finalState);
    // No wait runs unless the policy says it is waiting.
    QCOMPARE(clock.isWaiting(), finalState == ReconnectPolicy::State::Waiting);
}

void TestReconnectPolicy::cancelOnlyWhileWaiting()
{
    ManualClock clock;
    ReconnectPolicy policy(&clock, shortTiming());
    QSignalSpy messages(&policy, &ReconnectPolicy::message);
    policy.setEnabled(true);
    QVERIFY(!policy.cancel());
    policy.playerConnects();
    QVERIFY(!policy.cancel());
    QCOMPARE(policy.state(), ReconnectPolicy::State::PlayerAttempt);
    policy.connected();
    QVERIFY(!policy.cancel());
    // Held for five times the short bound, so the drop that follows starts an ordinary series.
    clock.advance(5000);
    policy.connectionEnded();
    QVERIFY(policy.isWaiting());
    QVERIFY(policy.cancel());
    QVERIFY(!policy.cancel());
    QCOMPARE(messages.count(), 2); // the wait and its end, nothing for the refused cancels
    // A cancelled series leaves no attempt behind; the count is back at zero.
    QCOMPARE(policy.attempt(), 0);
}

void TestReconnectPolicy::messages()
{
    // The standard waits, with the time of day the player is told.
    ManualClock clock(QTime(21, 0, 0));
    ReconnectPolicy policy(&clock);
    QSignalSpy spy(&policy, &ReconnectPolicy::message);
    policy.setEnabled(true);
    policy.playerConnects();
    policy.connected();
    // Ten seconds is just enough for a connection to count as held. It also puts the drop at
    // 21:00:10, so the first wait of 5 seconds ends at 21:00:15.
    clock.advance(10000);
    policy.connectionEnded();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).toString(),
             QStringLiteral("Neuer Verbindungsversuch in 5 Sekunden, um 21:00:15 (Versuch 1 von 6). "
                            "„Abbrechen“ beendet das Warten."));

    // The first wait was checked above, so entry 0 belongs to attempt 2: after attempt n is
    // refused, the message names waits.at(n - 1).
    const QStringList waits{"10 Sekunden", "20 Sekunden", "40 Sekunden", "1 Minute", "1 Minute"};
    for (int attempt = 1; attempt <= 6; ++attempt) {
        // Advancing by exactly the announced wait makes the attempt fall due. Each message is
        // taken off the spy as it is checked, so a surplus one would upset the next comparison or
        // the isEmpty() at the end.
        clock.advance(policy.waitBefore(attempt));
        QCOMPARE(spy.takeFirst().at(0).toString(),
                 QStringLiteral("Verbinde neu (Versuch %1 von 6).").arg(attempt));
        // Worked out before the refusal is reported; the clock does not move in between, so this
        // is the time the message must name.
        const QString at = clock.timeOfDay().addMSecs(policy.waitBefore(attempt + 1)).toString("hh:mm:ss");
        policy.connectionEnded(); // refused
        if (attempt < 6)
            QCOMPARE(spy.takeFirst().at(0).toString(),
                     QStringLiteral("Neuer Verbindungsversuch in %1, um %2 (Versuch %3 von 6). "
                                    "„Abbrechen“ beendet das Warten.")
                         .arg(waits.at(attempt - 1), at)
                         .arg(attempt + 1));
    }
    QCOMPARE(spy.takeFirst().at(0).toString(),
             QStringLiteral("Kein neuer Verbindungsversuch: 6 Versuche nacheinander ohne Erfolg."));
    QVERIFY(spy.isEmpty());
    // Three minutes and fifteen seconds of waiting in all after the drop at 21:00:10.
    QCOMPARE(clock.timeOfDay(), QTime(21, 3, 25));

    // Thrown out at once twice, with the standard bound of ten seconds.
    policy.playerConnects();
    // The player's connection starts afresh after the policy gave up: 9999 ms is one short of the
    // bound, so this is the first short connection and it still gets a wait of 5 seconds.
    policy.connected();
    clock.advance(9999);
    policy.connectionEnded();
    clock.advance(5000);
    policy.connected();
    clock.advance(3000);
    policy.connectionEnded();
    // The three messages are the wait, the attempt and the giving up.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).toString(),
             QStringLiteral("Kein neuer Verbindungsversuch: die letzten 2 Verbindungen hielten nur wenige "
                            "Sekunden."));
}

void TestReconnectPolicy::duration_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<QString>("text");
    // Durations are rounded up to whole seconds, so 30 ms gives 1 and 1001 ms gives 2. Only a
    // whole number of minutes is told in minutes, which is why 90000 ms stays "90 Sekunden".
    QTest::newRow("a shortened wait is one second") << 30 << "1 Sekunde";
    QTest::newRow("one second") << 1000 << "1 Sekunde";
    QTest::newRow("part of a second counts whole") << 1001 << "2 Sekunden";
    QTest::newRow("five seconds") << 5000 << "5 Sekunden";
    QTest::newRow("a minute") << 60000 << "1 Minute";
    QTest::newRow("ninety seconds stay seconds") << 90000 << "90 Sekunden";
    QTest::newRow("two minutes") << 120000 << "2 Minuten";
}

void TestReconnectPolicy::duration()
{
    QFETCH(int, ms);
    QFETCH(QString, text);
    QCOMPARE(ReconnectPolicy::duration(ms), text);
}

void TestReconnectPolicy::systemClockWaits()
{
    // The program's own clock with the waits shortened: the attempt comes after the wait, not
    // before, and a cancelled wait is stopped.
    SystemReconnectClock clock;
    ReconnectPolicy::Timing timing = shortTiming();
    timing.waitsMs = {80};
    // With a bound of zero even a connection that ends at once is not short, so the test need not
    // spend real time keeping one up.
    timing.shortConnectionMs = 0; // every connection held
    ReconnectPolicy policy(&clock, timing);
    policy.setEnabled(true);
    QSignalSpy now(&policy, &ReconnectPolicy::reconnectNow);
    policy.playerConnects();
    policy.connected();
    QElapsedTimer waited;
    // Started before the drop, so the measured time cannot come out shorter than the wait itself.
    waited.start();
    policy.connectionEnded();
    QVERIFY(clock.isWaiting());
    // Runs the event loop until the signal comes, which the timer needs to fire; the 5000 ms are
    // only an upper limit for a slow machine.
    QVERIFY(now.wait(5000));
    // One millisecond of slack below the wait of 80, since elapsed() counts whole milliseconds.
    QVERIFY2(waited.elapsed() >= 79, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(policy.state(), ReconnectPolicy::State::Reconnecting);

    // The attempt is refused, and the only wait in the list is used again for the second one.
    policy.connectionEnded();
    QVERIFY(policy.isWaiting());
    QVERIFY(policy.cancel());
    QVERIFY(!clock.isWaiting());
    QCOMPARE(now.count(), 1);
}

// Sets up a QCoreApplication without a GUI, whose event loop the system clock test relies on.
QTEST_GUILESS_MAIN(TestReconnectPolicy)
#include "tst_reconnectpolicy.moc"
