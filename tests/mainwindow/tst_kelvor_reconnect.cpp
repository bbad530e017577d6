// Reconnecting through the window, against a loopback game server that drops the line, refuses
// new connections, or accepts and drops them at once; the waits are shortened. "Neu verbinden"
// (Ctrl+N), the automatic reconnect switch and what the console says.

#include "connection/ReconnectPolicy.h"
#include "crypto/Crypto.h"
#include "mainwindow/ReconnectControl.h"
#include "tests/common/EventLoopGuard.h"
#include "tests/common/ScratchFixture.h"
#include "tests/mainwindow/KelvorFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

using namespace fixture;

namespace
{

// Three doubling waits, one for each of the three attempts: timing(100, 0) waits 100, 200 and 400
// ms. A connection shorter than shortConnectionMs counts as short, and two of those in a row end
// the trying; with 0 none is short. The counts 3 and 2 reappear in the console messages the tests
// expect, so change them together.
ReconnectPolicy::Timing timing(int firstWaitMs, int shortConnectionMs)
{
    ReconnectPolicy::Timing t;
    t.waitsMs = {firstWaitMs, 2 * firstWaitMs, 4 * firstWaitMs};
    t.maxAttempts = 3;
    t.shortConnectionMs = shortConnectionMs;
    t.maxShortConnections = 2;
    return t;
}

// The tests read the state from the window's own policy object, found through the control's object
// name. It belongs to the window, so the pointer must not be used after the window is gone.
ReconnectPolicy *policy(Kelvor *w)
{
    return child<ReconnectControl>(w, "reconnectControl")->policy();
}

QAction *automatic(Kelvor *w)
{
    return child<QAction>(w, "actionAutomatischNeuVerbinden");
}

// One button with three roles, told apart by its caption: "Verbinde" when idle, "Trennen" when
// connected, "Abbrechen" while a reconnect is waiting. A click in a test therefore means whatever
// the caption says at that moment.
QPushButton *connectButton(Kelvor *w)
{
    return child<QPushButton>(w, "btConnect");
}

// The console's text from `from` on, each of the given pieces in this order.
bool inOrder(const QString &text, const QStringList &pieces)
{
    // Where the next search starts. Other text may stand between two pieces, but a piece found
    // before this position does not count.
    int at = 0;
    for (const QString &piece : pieces) {
        at = text.indexOf(piece, at);
        if (at < 0)
            return false;
        // Moves past the match, so a piece listed three times, such as the "Getrennt" line of the
        // refused attempts, must really occur three times.
        at += piece.size();
    }
    return true;
}

// Ends before the time of day, which differs from run to run; the text after it is matched as a
// separate piece. The test wait of 100 ms is announced as 1 second.
const QString waitMessage = QStringLiteral("<Kelvor> Neuer Verbindungsversuch in 1 Sekunde, um ");

} // namespace

// Each test builds its own window and loopback server, brings the two into a state and then checks
// the policy state, the button caption, the console text and the number of connections the server
// counted. Network events need the event loop, so a test first waits with a QTRY macro for the
// last expected event and checks the rest directly afterwards. A test that needs other waits sets
// them before it makes the window.
class TestKelvorReconnect : public QObject
{
    Q_OBJECT

    ScratchFixture scratch;

private slots:
    void init()
    {
        QVERIFY(scratch.enter());
        // Every connection holds unless a test says otherwise.
        ReconnectControl::setTiming(timing(100, 0));
    }

    // The timing is static and outlives the windows, so the standard values are put back after
    // each test, also after a failed one.
    void cleanup()
    {
        ReconnectControl::setTiming(ReconnectPolicy::Timing::standard());
        scratch.leave();
    }

    // Off by default: a drop is followed by nothing but "Getrennt".
    void offByDefault()
    {
        auto w = makeWindow(true);
        QVERIFY(!automatic(w.get())->isChecked());
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        server.drop();
        QTRY_COMPARE(statusText(w.get()), QStringLiteral("Getrennt"));
        // Idle means that no attempt is pending, so the checks below need no further waiting.
        QCOMPARE(policy(w.get())->state(), ReconnectPolicy::State::Idle);
        QCOMPARE(connectButton(w.get())->text(), QStringLiteral("Verbinde"));
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("Verbindungsversuch")));
        QCOMPARE(server.connections, 1);
    }

    void switchIsRemembered()
    {
        {
            // This window lives in its own block, so it is destroyed before the settings are read
            // and the second window is made, as when the program is started again.
            auto w = makeWindow();
            automatic(w.get())->trigger();
            QVERIFY(policy(w.get())->isEnabled());
        }
        std::unique_ptr<QSettings> extras(Extras::open());
        QCOMPARE(Config::number(extras.get(), Extras::key(Extras::GroupConnection, Extras::AutoReconnect)),
                 1);
        auto w = makeWindow();
        QVERIFY(automatic(w.get())->isChecked());
        QVERIFY(policy(w.get())->isEnabled());
        automatic(w.get())->trigger();
        QVERIFY(!policy(w.get())->isEnabled());
        // Opens the settings again, as the first object was opened before the switch was turned
        // off.
        extras.reset(Extras::open());
        QCOMPARE(Config::number(extras.get(), Extras::key(Extras::GroupConnection, Extras::AutoReconnect)),
                 0);
    }

    // The server drops the line: after the wait the window connects again, says so, and the
    // automatic login answers the name prompt of the new connection.
    void dropIsFollowedByANewConnectionAndLogin()
    {
        // The login data is in place before the window is made. The server asks only for the name,
        // so the password is not expected among the bytes received.
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Autologin), QStringLiteral("1"));
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Login), QStringLiteral("Thorin"));
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Pass),
                          Crypto::Crypto().EncryptBase64("geheim"));
        auto w = makeWindow(true);
        automatic(w.get())->trigger();
        GameServer server;
        server.onConnect = [](QTcpSocket *s) {
            s->write("Wie heisst Du (Name/neuer Spieler) ?");
            s->flush();
        };
        QVERIFY(connectWindow(w.get(), server));
        // The first login must be complete before the line is dropped, or the name could be
        // missing from the total below.
        QTRY_COMPARE(server.received, QByteArray("Thorin\r\n"));
        // Marks the end of the console text so far, so that the messages of the first connection
        // cannot satisfy the search for those of the second.
        const int before = consoleText(w.get()).size();

        server.drop();
        QTRY_COMPARE(server.connections, 2);
        QTRY_VERIFY(statusText(w.get()).startsWith(QStringLiteral("Verbunden zu")));
        // The server collects the bytes of all its connections in one buffer, so the second login
        // shows up as the name received twice.
        QTRY_COMPARE(server.received, QByteArray("Thorin\r\nThorin\r\n"));
        const QString after = consoleText(w.get()).mid(before);
        QVERIFY2(inOrder(after, {QStringLiteral("<Kelvor> Getrennt\n"), waitMessage,
                                 QStringLiteral(" (Versuch 1 von 3). „Abbrechen“ beendet das Warten.\n"),
                                 QStringLiteral("<Kelvor> Verbinde neu (Versuch 1 von 3).\n"),
                                 QStringLiteral("<Kelvor> Verbunden zu 127.0.0.1")}),
                 qPrintable(after));
        QCOMPARE(connectButton(w.get())->text(), QStringLiteral("Trennen"));
        QCOMPARE(policy(w.get())->state(), ReconnectPolicy::State::Connected);
    }

    // The game is gone: every attempt is refused, the waits grow, and after the last one the
    // window gives up and says why.
    void refusedAttemptsGiveUp()
    {
        auto w = makeWindow(true);
        automatic(w.get())->trigger();
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        // Closing the listener comes first: the connection already accepted stays up until drop(),
        // and each later attempt finds nobody listening and is refused.
        server.server.close();
        const int before = consoleText(w.get()).size();
        server.drop();
        // The waits alone add up to 100 + 200 + 400 = 700 ms; the longer limit leaves room for
        // slow machines.
        QTRY_VERIFY_WITH_TIMEOUT(
            consoleText(w.get()).contains(QStringLiteral("Kein neuer Verbindungsversuch")), 10000);
        const QString after = consoleText(w.get()).mid(before);
        // Three rounds of wait, attempt and "Getrennt". The word „Abbrechen“ after the bracket
        // sets the announcement of a wait apart from the line that starts the attempt, which
        // carries the same count.
        QVERIFY2(
            inOrder(after,
                    {QStringLiteral("Versuch 1 von 3). „Abbrechen“"),
                     QStringLiteral("<Kelvor> Verbinde neu (Versuch 1 von 3).\n"),
                     QStringLiteral("<Kelvor> Getrennt\n"), QStringLiteral("Versuch 2 von 3). „Abbrechen“"),
                     QStringLiteral("<Kelvor> Verbinde neu (Versuch 2 von 3).\n"),
                     QStringLiteral("<Kelvor> Getrennt\n"), QStringLiteral("Versuch 3 von 3). „Abbrechen“"),
                     QStringLiteral("<Kelvor> Verbinde neu (Versuch 3 von 3).\n"),
                     QStringLiteral("<Kelvor> Getrennt\n"),
                     QStringLiteral("<Kelvor> Kein neuer Verbindungsversuch: 3 Versuche nacheinander "
                                    "ohne Erfolg.\n")}),
            qPrintable(after));
        QVERIFY(!after.contains(QStringLiteral("Versuch 4")));
        QCOMPARE(policy(w.get())->state(), ReconnectPolicy::State::Idle);
        QCOMPARE(connectButton(w.get())->text(), QStringLiteral("Verbinde"));
        // Refused attempts do not reach the server, so it still counts just the first connection.
        QCOMPARE(server.connections, 1);
    }

    // A game that accepts and throws us out at once: two short connections in a row, then the
    // window stops trying, so that it never hammers the game.
    void acceptedAndDroppedAtOnceGivesUp()
    {
        // With a limit of 60000 ms a connection would have to last a minute to count as lasting.
        ReconnectControl::setTiming(timing(100, 60000)); // every connection is short
        auto w = makeWindow(true);
        automatic(w.get())->trigger();
        GameServer server;
        server.onConnect = [](QTcpSocket *s) {
            s->write("Voll. Tschuess!\r\n");
            // disconnectFromHost() lets the pending text go out before it closes the socket, so
            // the window still receives the farewell.
            s->disconnectFromHost();
        };
        fillConnectionRow(w.get(), server.port());
        // Clicks the button directly and then waits for the final message: the connection ends
        // almost at once, and a wait for the connected state could miss it.
        QTest::mouseClick(connectButton(w.get()), Qt::LeftButton);
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("Kein neuer Verbindungsversuch")));
        QVERIFY2(consoleText(w.get()).contains(
                     QStringLiteral("<Kelvor> Kein neuer Verbindungsversuch: die letzten 2 "
                                    "Verbindungen hielten nur wenige Sekunden.\n")),
                 qPrintable(consoleText(w.get())));
        QCOMPARE(consoleText(w.get()).count(QStringLiteral("Voll. Tschuess!")), 2);
        // The player's own connection and one automatic one. The limit on short connections stops
        // the trying here, not the three attempts, since each attempt did connect.
        QCOMPARE(server.connections, 2);
        QCOMPARE(policy(w.get())->state(), ReconnectPolicy::State::Idle);
    }

    // "Abbrechen" ends the wait; the button is the connect button again.
    void abbrechenEndsTheWait()
    {
        // A wait of one minute cannot run out during the test, so the wait ends only through the
        // click. It also gives the message its "1 Minute".
        ReconnectControl::setTiming(timing(60000, 0));
        auto w = makeWindow(true);
        automatic(w.get())->trigger();
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        server.drop();
        QTRY_COMPARE(connectButton(w.get())->text(), QStringLiteral("Abbrechen"));
        QVERIFY(policy(w.get())->isWaiting());
        QVERIFY(consoleText(w.get()).contains(
            QStringLiteral("<Kelvor> Neuer Verbindungsversuch in 1 Minute, um ")));
        QTest::mouseClick(connectButton(w.get()), Qt::LeftButton);
        QVERIFY(consoleText(w.get()).endsWith(
            QStringLiteral("<Kelvor> Neuer Verbindungsversuch abgebrochen.\n")));
        QCOMPARE(statusText(w.get()), QStringLiteral("Neuer Verbindungsversuch abgebrochen."));
        QCOMPARE(connectButton(w.get())->text(), QStringLiteral("Verbinde"));
        QCOMPARE(policy(w.get())->state(), ReconnectPolicy::State::Idle);
        QCOMPARE(server.connections, 1);
        // The button connects again as always.
        QTest::mouseClick(connectButton(w.get()), Qt::LeftButton);
        // The address and port are still in the connection row, so a plain click is enough; the
        // count rises from 1 to 2.
        QTRY_COMPARE(server.connections, 2);
        QTRY_COMPARE(connectButton(w.get())->text(), QStringLiteral("Trennen"));
    }

    // The player's "Trennen" is never followed by a reconnect.
    void trennenMeansNoReconnect()
    {
        auto w = makeWindow(true);
        automatic(w.get())->trigger();
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        QTest::mouseClick(connectButton(w.get()), Qt::LeftButton);
        // Waits until the server has seen the line close, so the checks that follow look at a
        // finished disconnect.
        QTRY_COMPARE(server.disconnections, 1);
        QTRY_COMPARE(statusText(w.get()), QStringLiteral("Getrennt"));
        QCOMPARE(policy(w.get())->state(), ReconnectPolicy::State::Idle);
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("Verbindungsversuch")));
        QCOMPARE(server.connections, 1);
    }

    // Quitting while connected: the window's own closing is no drop to be followed.
    void quittingMeansNoReconnect()
    {
        auto w = makeWindow(true);
        automatic(w.get())->trigger();
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        // The action is triggered from inside the event loop: the timer fires once exec() runs, as
        // quitting before that would have no effect on a loop that has not started.
        QTimer::singleShot(0, w.get(), [&w] { child<QAction>(w.get(), "actionBeenden")->trigger(); });
        EventLoopGuard guard;
        QCOMPARE(qApp->exec(), 0);
        // Must be read before w.reset(), as the policy goes away with the window.
        QCOMPARE(policy(w.get())->state(), ReconnectPolicy::State::Idle);
        w.reset();
        // The server sees the end of the connection at the latest when the window is destroyed,
        // and no new connection follows.
        QTRY_COMPARE(server.disconnections, 1);
        QCOMPARE(server.connections, 1);
    }

    // "Neu verbinden" (Ctrl+N, wherever the focus is): a connection that stands ends and a new
    // one starts, logged in again; unconnected it connects; a waiting reconnect is replaced.
    void neuVerbinden_data()
    {
        // "state" is what the window is doing when the key is pressed, "focus" the object name of
        // the widget that has the keyboard. The address field is tried as well because a line edit
        // handles keys itself.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("focus");
        QTest::newRow("connected, from the command line") << "connected"
                                                          << "cbCmd";
        QTest::newRow("connected, from the address field") << "connected"
                                                           << "txtAddr";
        QTest::newRow("not connected") << "unconnected"
                                       << "cbCmd";
        QTest::newRow("waiting for a reconnect") << "waiting"
                                                 << "cbCmd";
    }

    void neuVerbinden()
    {
        QFETCH(QString, state);
        QFETCH(QString, focus);
        // With a first wait of one minute, a new connection within the test can come only from the
        // key, also in the "waiting" row.
        ReconnectControl::setTiming(timing(60000, 0));
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Autologin), QStringLiteral("1"));
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Login), QStringLiteral("Thorin"));
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Pass),
                          Crypto::Crypto().EncryptBase64("geheim"));
        auto w = makeWindow(true);
        GameServer server;
        server.onConnect = [](QTcpSocket *s) {
            s->write("(Spieler) ?");
            s->flush();
        };
        // The connections the server should have counted at the end: one if the key makes the
        // first, two if connectWindow() has already made one.
        int expected = 1;
        if (state == QLatin1String("unconnected")) {
            fillConnectionRow(w.get(), server.port());
            expected = 1;
        } else {
            QVERIFY(connectWindow(w.get(), server));
            // The first login has to arrive before the key or the drop ends that connection,
            // because the names received are counted below.
            QTRY_COMPARE(server.received, QByteArray("Thorin\r\n"));
            expected = 2;
        }
        if (state == QLatin1String("waiting")) {
            // Automatic reconnecting is switched on for this row alone; in the others a new
            // connection cannot be put down to it.
            automatic(w.get())->trigger();
            server.drop();
            QTRY_VERIFY(policy(w.get())->isWaiting());
        }
        QWidget *target = w->findChild<QWidget *>(focus);
        target->setFocus();
        // Focus arrives through the event loop, and the key press is only meaningful once the
        // widget really has it.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(server.connections, expected);
        QTRY_VERIFY(statusText(w.get()).startsWith(QStringLiteral("Verbunden zu")));
        // One name per connection: the new connection has logged in by itself, and no login was
        // sent twice.
        QTRY_COMPARE(server.received.count("Thorin\r\n"), expected);
        QCOMPARE(policy(w.get())->state(), ReconnectPolicy::State::Connected);
        QCOMPARE(connectButton(w.get())->text(), QStringLiteral("Trennen"));
        // The key typed nothing anywhere.
        QCOMPARE(child<QComboBox>(w.get(), "cbCmd")->currentText(), QString());
        // Checks the address field too, since in one row it had the focus when the key was
        // pressed.
        QCOMPARE(child<QLineEdit>(w.get(), "txtAddr")->text(), QStringLiteral("127.0.0.1"));
    }
};

QTEST_MAIN(TestKelvorReconnect)
#include "tst_kelvor_reconnect.moc"
