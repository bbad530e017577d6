// Connection control: state messages and captions, the connect button in every state,
// the connection-row fields writing the configuration, server echo, quitting.

#include "crypto/Crypto.h"
#include "tests/common/EventLoopGuard.h"
#include "tests/common/ScratchFixture.h"
#include "tests/common/SilentPort.h"
#include "tests/mainwindow/KelvorFixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QSignalSpy>
#include <QTimer>

using namespace fixture;

namespace
{

QString connectedLine(quint16 port)
{
    return QStringLiteral("\n<Kelvor> Verbunden zu 127.0.0.1 127.0.0.1:%1\n").arg(port);
}

// The tests join these pieces in the order of the events and compare them with the whole console
// text. A missing, doubled or reordered message therefore fails, and so does a lost line break,
// because each piece brings one at either end.
const QString lookupLocal = QStringLiteral("\n<Kelvor> DNS Auflösung 127.0.0.1\n");
const QString closing = QStringLiteral("\n<Kelvor> Trenne Verbindung\n");
// Ends both kinds of attempt: it follows the closing message after a real connection, and stands
// alone when the attempt failed or was abandoned.
const QString unconnected = QStringLiteral("\n<Kelvor> Getrennt\n");

} // namespace

// Each test builds its own window, drives the widgets by object name and reads the outcome from
// the button caption, the console, the status bar, the configuration or the server's counters.
// QTRY macros are used where the event loop must run first; a plain QCOMPARE right after an action
// demands that the window has already reacted.
class TestKelvorConnection : public QObject
{
    Q_OBJECT

    // Each test works in an empty directory of its own, with the logs/ folder the program
    // makes at start-up; whatever a failed test left there goes with it.
    ScratchFixture scratch;

    // The caption doubles as the visible state: "Verbinden" before the first attempt, "Abbrechen"
    // during one, "Trennen" while connected, and "Verbinde" after a connection or an attempt has
    // ended.
    QPushButton *connectButton(Kelvor *w) { return child<QPushButton>(w, "btConnect"); }

private slots:
    // Qt Test calls this before every test function and every data row, so rows do not share
    // files. If it fails, the test function is not run.
    void init() { QVERIFY(scratch.enter()); }

    // The windows are locals of the test functions, so they are already destroyed when this runs,
    // even after a failed check returned early.
    void cleanup() { scratch.leave(); }

    // Kelvor.kv a link to a file that is not ours: the window says so, the file is never
    // written, and the connection row still saves for this run.
    void foreignLinkedConfigurationIsTold()
    {
        // An absolute path, because a relative link target would be resolved from the directory of
        // the link.
        const QString target = QDir::currentPath() + QStringLiteral("/fremd.txt");
        {
            QFile t(target);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write("root:x:0:0:root:/root:/bin/bash\n");
        }
        // QFile::link does not overwrite an existing name, so the regular configuration file has
        // to go first.
        QVERIFY(QFile::remove(Config::filePath()));
        QVERIFY(QFile::link(target, Config::filePath()));
        // Runs with the link already in place, so anything written through it here would show up
        // in the comparison of the target below.
        DefaultSettings();
        auto w = makeWindow();
        QVERIFY2(statusText(w.get()).startsWith(QStringLiteral("Kelvor.kv verweist auf eine Datei, die keine "
                                                               "Kelvor-Einstellungen enthält")),
                 qPrintable(statusText(w.get())));
        child<QLineEdit>(w.get(), "txtAddr")->setText(QStringLiteral("mud.example"));
        // Destroyed before the target is read, so that a write made while the window goes down is
        // caught as well.
        w.reset();
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), QByteArray("root:x:0:0:root:/root:/bin/bash\n"));
        // Removes the link itself, not the file it points to.
        QVERIFY(QFile::remove(Config::filePath()));
        ConfigFile::reset();
    }

    void initialCaption()
    {
        auto w = makeWindow();
        QCOMPARE(connectButton(w.get())->text(), QStringLiteral("Verbinden"));
        QCOMPARE(statusText(w.get()), QString());
    }

    // The column picks both the way in and the way out, except for "server": that row connects
    // with the button and is then cut off from the other end.
    void connectAndDisconnect_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("connect button") << QStringLiteral("button");
        QTest::newRow("Return in the address field") << QStringLiteral("return");
        QTest::newRow("server closes") << QStringLiteral("server");
    }

    void connectAndDisconnect()
    {
        QFETCH(QString, how);
        auto w = makeWindow(true);
        GameServer server;
        QLineEdit *addr = child<QLineEdit>(w.get(), "txtAddr");
        addr->setText(QStringLiteral("127.0.0.1"));
        child<QSpinBox>(w.get(), "sbPort")->setValue(server.port());
        child<QCheckBox>(w.get(), "cbTLS")->setChecked(false);

        // Return in the address field connects while unconnected, like the button.
        if (how == QLatin1String("return")) {
            addr->setFocus();
            QTest::keyClick(addr, Qt::Key_Return);
        } else {
            QTest::mouseClick(connectButton(w.get()), Qt::LeftButton);
        }
        // The two ends learn of the connection at different moments, so each is polled. Console
        // and status bar are then compared without waiting: they must be complete once the caption
        // has changed.
        QTRY_COMPARE(server.connections, 1);
        QTRY_COMPARE(connectButton(w.get())->text(), QStringLiteral("Trennen"));
        QCOMPARE(consoleText(w.get()), lookupLocal + connectedLine(server.port()));
        QCOMPARE(statusText(w.get()),
                 QStringLiteral("Verbunden zu 127.0.0.1 127.0.0.1:%1").arg(server.port()));

        if (how == QLatin1String("return"))
            QTest::keyClick(addr, Qt::Key_Return);
        else if (how == QLatin1String("button"))
            QTest::mouseClick(connectButton(w.get()), Qt::LeftButton);
        else
            server.drop();
        QTRY_COMPARE(connectButton(w.get())->text(), QStringLiteral("Verbinde"));
        QTRY_COMPARE(server.disconnections, 1);
        QCOMPARE(statusText(w.get()), QStringLiteral("Getrennt"));
        // The same text is expected in all three rows, so the closing message appears even when
        // the server is the one that hangs up.
        QCOMPARE(consoleText(w.get()), lookupLocal + connectedLine(server.port()) + closing + unconnected);
    }

    void failedAttempts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused port") << QStringLiteral("127.0.0.1") << true;
        // The top-level domain .invalid is reserved and does not resolve, so this row fails at the
        // lookup and its port does not matter.
        QTest::newRow("unresolvable name") << QStringLiteral("kein-server.invalid") << false;
    }

    void failedAttempts()
    {
        QFETCH(QString, host);
        QFETCH(bool, refused);
        quint16 port = 4712;
        // Listening on port 0 lets the system pick a free port. The server closes at the end of
        // this block, which leaves a port number where nobody listens and the connection is
        // refused.
        if (refused) {
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
            port = gone.serverPort();
        }
        auto w = makeWindow();
        // Records from before the click, because the lookup message has already been replaced by
        // "Getrennt" when the attempt is over.
        QSignalSpy captions(child<QStatusBar>(w.get(), "statusBar"), &QStatusBar::messageChanged);
        child<QLineEdit>(w.get(), "txtAddr")->setText(host);
        child<QSpinBox>(w.get(), "sbPort")->setValue(port);
        QTest::mouseClick(connectButton(w.get()), Qt::LeftButton);
        QCOMPARE(connectButton(w.get())->text(), QStringLiteral("Abbrechen"));
        // A failing name lookup can take longer than the five seconds QTRY_COMPARE allows by
        // default.
        QTRY_COMPARE_WITH_TIMEOUT(connectButton(w.get())->text(), QStringLiteral("Verbinde"), 20000);
        // No closing message here: there was no connection to close.
        QCOMPARE(consoleText(w.get()),
                 QStringLiteral("\n<Kelvor> DNS Auflösung %1\n").arg(host) + unconnected);
        QCOMPARE(statusText(w.get()), QStringLiteral("Getrennt"));
        QCOMPARE(captions.first().first().toString(), QStringLiteral("DNS Auflösung %1").arg(host));
    }

    // "Abbrechen" abandons a hanging attempt and starts a new one to what the fields say now.
    void cancelWhileConnecting()
    {
        SilentPort stuck; // the attempt hangs in the connecting state, as with a slow server
        QVERIFY(stuck.port());
        GameServer server;
        auto w = makeWindow();
        child<QLineEdit>(w.get(), "txtAddr")->setText(QStringLiteral("127.0.0.1"));
        child<QSpinBox>(w.get(), "sbPort")->setValue(stuck.port());
        QTest::mouseClick(connectButton(w.get()), Qt::LeftButton);
        QCOMPARE(connectButton(w.get())->text(), QStringLiteral("Abbrechen"));
        QCOMPARE(consoleText(w.get()), lookupLocal);

        // Changing the field leaves the hanging attempt alone; the next click is what picks up the
        // new port.
        child<QSpinBox>(w.get(), "sbPort")->setValue(server.port());
        QTest::mouseClick(connectButton(w.get()), Qt::LeftButton);
        QTRY_COMPARE(server.connections, 1);
        QTRY_COMPARE(connectButton(w.get())->text(), QStringLiteral("Trennen"));
        // The first lookup, the end of the abandoned attempt, the second lookup, then the
        // connection. Exactly one connected line may appear, with the port of the second server.
        QCOMPARE(consoleText(w.get()),
                 lookupLocal + unconnected + lookupLocal + connectedLine(server.port()));
    }

    void fieldsWriteConfiguration()
    {
        auto w = makeWindow(true);
        QLineEdit *addr = child<QLineEdit>(w.get(), "txtAddr");
        addr->setFocus();
        addr->clear();
        QCOMPARE(ConfigFile::read(Config::GroupUser, QLatin1String(Config::Address)).toString(), QString());
        const QString typed = QStringLiteral("mud.example");
        // Reads the file back after each key, so saving only on Return or on loss of focus would
        // fail: after the third key "mud" must be stored.
        for (int i = 0; i < typed.size(); ++i) {
            QTest::keyClick(addr, typed.at(i).toLatin1());
            QCOMPARE(ConfigFile::read(Config::GroupUser, QLatin1String(Config::Address)).toString(),
                     typed.left(i + 1));
        }

        QSpinBox *port = child<QSpinBox>(w.get(), "sbPort");
        port->setFocus();
        // Selects the old number so that the typed digits replace it instead of being inserted
        // into it.
        port->findChild<QLineEdit *>()->selectAll();
        QTest::keyClicks(port, QStringLiteral("23"));
        QCOMPARE(ConfigFile::read(Config::GroupUser, QLatin1String(Config::Port)).toInt(), 23);

        QCheckBox *tls = child<QCheckBox>(w.get(), "cbTLS");
        QCheckBox *autologin = child<QCheckBox>(w.get(), "cbAutologin");
        for (QCheckBox *box : {tls, autologin}) {
            const QString key = box == tls ? QLatin1String(Config::Tls) : QLatin1String(Config::Autologin);
            // The starting state is read, not assumed. A box that starts checked must store "0"
            // after the first click and "1" after the second, which also puts it back as it was.
            const bool was = box->isChecked();
            QTest::mouseClick(box, Qt::LeftButton);
            QCOMPARE(ConfigFile::read(Config::GroupUser, key).toString(),
                     was ? QStringLiteral("0") : QStringLiteral("1"));
            QTest::mouseClick(box, Qt::LeftButton);
            QCOMPARE(ConfigFile::read(Config::GroupUser, key).toString(),
                     was ? QStringLiteral("1") : QStringLiteral("0"));
        }
    }

    // The first three columns are the raw texts put into the file, the last three what the widgets
    // must show for them.
    void loadValues_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("autologin");
        QTest::addColumn<int>("shownPort");
        QTest::addColumn<bool>("tlsChecked");
        QTest::addColumn<bool>("autologinChecked");
        QTest::newRow("plain values") << "23"
                                      << "1"
                                      << "1" << 23 << true << true;
        QTest::newRow("zeros") << "4712"
                               << "0"
                               << "0" << 4712 << false << false;
        // Only "1" ticks a box in these rows; another non-zero number such as 7 counts as off.
        QTest::newRow("tls 7 unchecked") << "4712"
                                         << "7"
                                         << "0" << 4712 << false << false;
        QTest::newRow("autologin 7 unchecked") << "4712"
                                               << "0"
                                               << "7" << 4712 << false << false;
        // The field shows 65535 but the file must keep 70000, since loadValues also compares the
        // bytes. The same holds for "abc", shown as 1.
        QTest::newRow("port too large clamped") << "70000"
                                                << "0"
                                                << "0" << 65535 << false << false;
        QTest::newRow("port not a number") << "abc"
                                           << "0"
                                           << "0" << 1 << false << false;
    }

    // The window shows the stored values and writes nothing while loading: the file is
    // byte for byte the same after the window has come and gone.
    void loadValues()
    {
        QFETCH(QString, port);
        QFETCH(QString, tls);
        QFETCH(QString, autologin);
        QFETCH(int, shownPort);
        QFETCH(bool, tlsChecked);
        QFETCH(bool, autologinChecked);
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Address), QStringLiteral("mud.example"));
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Port), port);
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Tls), tls);
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Autologin), autologin);
        QFile file(Config::filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        // Closed so that the same QFile object can be opened again after the window is gone.
        file.close();

        auto w = makeWindow();
        QCOMPARE(child<QLineEdit>(w.get(), "txtAddr")->text(), QStringLiteral("mud.example"));
        QCOMPARE(child<QSpinBox>(w.get(), "sbPort")->value(), shownPort);
        QCOMPARE(child<QCheckBox>(w.get(), "cbTLS")->isChecked(), tlsChecked);
        QCOMPARE(child<QCheckBox>(w.get(), "cbAutologin")->isChecked(), autologinChecked);
        w.reset();

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // While the server echoes (a password prompt), the line is masked, and a typed line
    // goes out but stays out of the history and the log.
    void serverEchoKeepsTypedLinesSecret()
    {
        std::unique_ptr<Kelvor> w;
        GameServer server;
        QVERIFY(connectLoggedWindow(w, server));
        QComboBox *cmd = child<QComboBox>(w.get(), "cbCmd");
        QLineEdit *line = cmd->lineEdit();
        QCOMPARE(line->echoMode(), QLineEdit::Normal);

        // Telnet's IAC WILL ECHO: the server announces that it echoes, which switches the line to
        // masked. IAC WONT ECHO further down takes it back.
        server.send("Passwort: \xFF\xFB\x01");
        QTRY_COMPARE(line->echoMode(), QLineEdit::Password);
        cmd->setFocus();
        QTest::keyClicks(cmd, QStringLiteral("geheim"));
        QTest::keyClick(cmd, Qt::Key_Return);
        QTRY_VERIFY(server.received.endsWith("geheim\r\n"));
        QCOMPARE(cmd->count(), 0);

        server.send("\xFF\xFC\x01"
                    "Willkommen\r\n");
        QTRY_COMPARE(line->echoMode(), QLineEdit::Normal);
        QTest::keyClicks(cmd, QStringLiteral("schau"));
        QTest::keyClick(cmd, Qt::Key_Return);
        QTRY_VERIFY(server.received.endsWith("schau\r\n"));
        // One entry, not two: "schau" was recorded and the masked line was not.
        QCOMPARE(cmd->count(), 1);

        QByteArray logged;
        QVERIFY(readSessionLog(&logged));
        // The control for the next check: the log does receive sent lines, so the missing password
        // means something.
        QVERIFY(logged.contains("schau\n"));
        QVERIFY(!logged.contains("geheim"));
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("geheim")));

        // Masked again, then the connection ends: the next one starts normal.
        server.send("\xFF\xFB\x01");
        QTRY_COMPARE(line->echoMode(), QLineEdit::Password);
        server.drop();
        QTRY_COMPARE(statusText(w.get()), QStringLiteral("Getrennt"));
        // Not polled: the mask must already be off when the status bar reports the end.
        QCOMPARE(line->echoMode(), QLineEdit::Normal);
        QVERIFY(connectWindow(w.get(), server));
        QCOMPARE(line->echoMode(), QLineEdit::Normal);
    }

    // Text typed while the server echoes stays when the echo ends, and stays hidden: masked in
    // the line, a password field to the accessibility bus, and once sent neither in the
    // history nor in the log nor in the console (own commands shown or not). It is the
    // player's password typed by hand, so the automatic login rests afterwards.
    void typedUnderTheMaskStaysHidden()
    {
        // Off for now, so the stored password does not answer the prompt. Login and password are
        // stored all the same, so that ticking the box later would have something to send.
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Autologin), QStringLiteral("0"));
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Login), QStringLiteral("Thorin"));
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Pass),
                          Crypto::Crypto().EncryptBase64(QStringLiteral("gespeichert")));
        {
            // The inner scope destroys the QSettings object, which writes the file before the
            // window is created.
            QSettings extras(Extras::filePath(), QSettings::IniFormat);
            extras.setValue(QStringLiteral("Anzeige/echo"), QStringLiteral("1"));
        }
        std::unique_ptr<Kelvor> w;
        GameServer server;
        QVERIFY(connectLoggedWindow(w, server));
        QComboBox *cmd = child<QComboBox>(w.get(), "cbCmd");
        QLineEdit *line = cmd->lineEdit();
        cmd->setFocus();

        server.send("Passwort: \xFF\xFB\x01");
        QTRY_COMPARE(line->echoMode(), QLineEdit::Password);
        // The word is split around the end of the echo: "geh" is typed under the mask, "eim" after
        // the server has lifted it. The line must stay masked as a whole until it is sent.
        QTest::keyClicks(cmd, QStringLiteral("geh"));
        server.send("\xFF\xFC\x01");
        // The client has taken the switch once it has answered it (DONT ECHO).
        QTRY_VERIFY(server.received.contains("\xFF\xFE\x01"));
        QTest::keyClicks(cmd, QStringLiteral("eim"));
        QCOMPARE(line->text(), QStringLiteral("geheim"));
        QCOMPARE(line->echoMode(), QLineEdit::Password);
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(cmd);
        QVERIFY(face);
        QVERIFY(face->state().passwordEdit);
        QVERIFY(!face->text(QAccessible::Value).contains(QStringLiteral("geh")));

        QTest::keyClick(cmd, Qt::Key_Return);
        QTRY_VERIFY(server.received.endsWith("geheim\r\n"));
        QCOMPARE(line->echoMode(), QLineEdit::Normal);
        QCOMPARE(cmd->count(), 0);
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("geheim")));
        QByteArray logged;
        QVERIFY(readSessionLog(&logged));
        QVERIFY(!logged.contains("geheim"));

        // Logged in by hand: the box ticked now, chat with both prompts sends nothing.
        child<QCheckBox>(w.get(), "cbAutologin")->setChecked(true);
        // Emptied so that only bytes sent after the chat line count below.
        server.received.clear();
        server.send("Bob sagt: Wie heisst Du (Name/neuer Spieler) ? Password\r\n");
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("Bob sagt")));
        // That nothing is sent cannot be polled for, so the helper's marker sets the point up to
        // which the received bytes must be empty.
        QCOMPARE(fixture::receivedUpToMarker(w.get(), server), QByteArray());
        QFile::remove(Extras::filePath());
    }

    // The quit button ends the event loop with 0; the window's destruction then closes the
    // connection, which the server sees.
    void quitWhileConnected()
    {
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        // Queued so that the click happens inside exec(); a quit requested before the loop runs
        // would have no effect.
        QTimer::singleShot(
            0, w.get(), [&w] { QTest::mouseClick(child<QPushButton>(w.get(), "btnClose"), Qt::LeftButton); });
        EventLoopGuard guard; // ends the loop with 99 if the button did nothing
        QCOMPARE(qApp->exec(), 0);
        // Leaving the loop does not disconnect by itself; only the reset below does.
        QCOMPARE(server.disconnections, 0);
        w.reset();
        QTRY_COMPARE(server.disconnections, 1);
    }

    void quitFromMenu()
    {
        auto w = makeWindow(true);
        // Triggers the action directly, again from within the running loop, without opening the
        // menu.
        QTimer::singleShot(0, w.get(), [&w] { child<QAction>(w.get(), "actionBeenden")->trigger(); });
        EventLoopGuard guard;
        QCOMPARE(qApp->exec(), 0);
    }
};

// Supplies main() with a QApplication, which the widgets and the qApp->exec() calls need.
QTEST_MAIN(TestKelvorConnection)
#include "tst_kelvor_connection.moc"
