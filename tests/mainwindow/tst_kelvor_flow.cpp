// The main window against heavy and unfriendly servers: a command typed during a flood goes
// out before the flood is over, text comes before the close, an attempt nobody answers ends,
// a refused echo keeps typed lines visible, and the connection message stays in the status bar.

#include "tests/mainwindow/KelvorFixture.h"

#include <QTextBrowser>

#include <QScrollBar>

#include "input/QCmdWidget.h"
#include "telnet/QTelnet.h"
#include "tests/common/SilentPort.h"
#include <QClipboard>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStatusTipEvent>
#include <QTimer>

using namespace fixture;

namespace
{

QByteArray floodLine(int i)
{
    return "\x1b[1;3" + QByteArray::number(i % 8) + "mZeile " + QByteArray::number(i) +
           " der Flut\x1b[0m\r\n";
}

QByteArray flood(int lines)
{
    QByteArray out;
    for (int i = 0; i < lines; ++i)
        out += floodLine(i);
    return out;
}

// The flood line numbers in the console, in the order shown. A line break the window
// inserts for a typed command may split a line, so the breaks are ignored.
QList<int> shownLines(Kelvor *w)
{
    const QString text = consoleText(w).remove(QLatin1Char('\n'));
    QList<int> numbers;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("Zeile (\\d+) der Flut")).globalMatch(text);
    while (it.hasNext())
        numbers << it.next().captured(1).toInt();
    return numbers;
}

bool inOrder(const QList<int> &numbers, int count)
{
    if (numbers.size() != count)
        return false;
    for (int i = 0; i < count; ++i) {
        if (numbers.at(i) != i)
            return false;
    }
    return true;
}

} // namespace

class TestKelvorFlow : public QObject
{
    Q_OBJECT

private slots:
    void init() { ConfigFile::reset(); }

    void commandGoesOutDuringFlood()
    {
        GameServer server;
        auto w = makeWindow();
        QVERIFY(connectWindow(w.get(), server));
        const int lines = 20000;
        const QString last = QStringLiteral("Zeile %1 der Flut").arg(lines - 1);
        // Whether the flood was all shown when the command arrived.
        int sawCommand = -1;
        QObject::connect(server.client, &QTcpSocket::readyRead, w.get(), [&] {
            if (sawCommand < 0 && server.received.contains("schau\r\n"))
                sawCommand = consoleText(w.get()).contains(last) ? 1 : 0;
        });
        // The player types as soon as the first text of the flood shows, through the event
        // loop like a real key press.
        auto *cmd = child<QCmdWidget>(w.get(), "cbCmd");
        QTelnet *socket = w->findChild<QTelnet *>();
        QVERIFY(socket);
        QObject typing;
        QObject::connect(socket, &QTelnet::newData, &typing, [&] {
            QObject::disconnect(socket, &QTelnet::newData, &typing, nullptr);
            QMetaObject::invokeMethod(
                &typing,
                [cmd] {
                    QTest::keyClicks(cmd, QStringLiteral("schau"));
                    QTest::keyClick(cmd, Qt::Key_Return);
                },
                Qt::QueuedConnection);
        });
        // All of it at once: the socket has far more to read than one turn's portion.
        server.send(flood(lines));
        QTRY_VERIFY_WITH_TIMEOUT(sawCommand >= 0, 60000);
        QCOMPARE(sawCommand, 0);

        // The flood arrives whole and in order.
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(w.get()).contains(last), 120000);
        QVERIFY(inOrder(shownLines(w.get()), lines));
    }

    void textComesBeforeTheClose()
    {
        GameServer server;
        auto w = makeWindow();
        QVERIFY(connectWindow(w.get(), server));
        const int lines = 20000;
        server.send(flood(lines));
        server.drop();
        QTRY_VERIFY_WITH_TIMEOUT(statusText(w.get()) == QStringLiteral("Getrennt"), 60000);
        const QString text = consoleText(w.get());
        const QString lastLine = QStringLiteral("Zeile %1 der Flut\n").arg(lines - 1);
        QVERIFY2(
            text.endsWith(lastLine + QStringLiteral("\n<Kelvor> Trenne Verbindung\n\n<Kelvor> Getrennt\n")),
            qPrintable(text.right(200)));
        QVERIFY(inOrder(shownLines(w.get()), lines));
    }

    void unansweredConnectEnds()
    {
        SilentPort silent;
        QVERIFY(silent.port());
        auto w = makeWindow();
        const int before = QTelnet::attemptTimeout();
        QTelnet::setAttemptTimeout(300);
        child<QLineEdit>(w.get(), "txtAddr")->setText(QStringLiteral("127.0.0.1"));
        child<QSpinBox>(w.get(), "sbPort")->setValue(silent.port());
        QTest::mouseClick(child<QPushButton>(w.get(), "btConnect"), Qt::LeftButton);
        QTelnet::setAttemptTimeout(before);
        QCOMPARE(child<QPushButton>(w.get(), "btConnect")->text(), QStringLiteral("Abbrechen"));
        QTRY_COMPARE_WITH_TIMEOUT(statusText(w.get()), QStringLiteral("Getrennt"), 10000);
        // Only the state messages: no reason, no error text.
        QCOMPARE(consoleText(w.get()),
                 QStringLiteral("\n<Kelvor> DNS Auflösung 127.0.0.1\n\n<Kelvor> Getrennt\n"));
        QCOMPARE(child<QPushButton>(w.get(), "btConnect")->text(), QStringLiteral("Verbinde"));
    }

    void secretModeFollowsServerEcho_data()
    {
        QTest::addColumn<QByteArray>("negotiation");
        QTest::addColumn<bool>("secret");

        QTest::newRow("WILL ECHO") << QByteArray("\xff\xfb\x01") << true;
        QTest::newRow("WILL ECHO then WONT ECHO") << QByteArray("\xff\xfb\x01\xff\xfc\x01") << false;
        QTest::newRow("DONT ECHO") << QByteArray("\xff\xfe\x01") << false;
        QTest::newRow("DO ECHO then DONT ECHO") << QByteArray("\xff\xfd\x01\xff\xfe\x01") << false;
        QTest::newRow("WILL ECHO then DONT ECHO") << QByteArray("\xff\xfb\x01\xff\xfe\x01") << true;
        QTest::newRow("DO ECHO") << QByteArray("\xff\xfd\x01") << false;
    }

    void secretModeFollowsServerEcho()
    {
        QFETCH(QByteArray, negotiation);
        QFETCH(bool, secret);

        GameServer server;
        auto w = makeWindow();
        QVERIFY(connectWindow(w.get(), server));
        server.send(negotiation + "bereit\r\n");
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("bereit")));

        auto *cmd = child<QCmdWidget>(w.get(), "cbCmd");
        QCOMPARE(cmd->isSecret(), secret);
        QTest::keyClicks(cmd, QStringLiteral("sag hallo"));
        QTest::keyClick(cmd, Qt::Key_Return);
        QTRY_VERIFY(server.received.endsWith("sag hallo\r\n"));
        // A secret line is kept out of the history; an ordinary one is there to recall.
        QCOMPARE(cmd->findText(QStringLiteral("sag hallo")) >= 0, !secret);

        // The end of the connection ends the server's echo.
        server.drop();
        QTRY_COMPARE(statusText(w.get()), QStringLiteral("Getrennt"));
        QVERIFY(!cmd->isSecret());
    }

    // A server that switches its echo on and off about a thousand times a second while the
    // player types: an echo switch changes only the mask, so every command arrives whole and
    // in order.
    void typingThroughEchoSwitches()
    {
        GameServer server;
        auto w = makeWindow(true);
        QVERIFY(connectWindow(w.get(), server));
        auto *cmd = child<QCmdWidget>(w.get(), "cbCmd");
        cmd->setFocus();

        QTimer toggler;
        bool on = false;
        QObject::connect(&toggler, &QTimer::timeout, &server, [&] {
            on = !on;
            if (server.client)
                server.send(on ? QByteArray("\xff\xfb\x01") : QByteArray("\xff\xfc\x01"));
        });
        toggler.start(1);

        // The player types one key per turn of the event loop, between the server's switches.
        QStringList commands;
        for (int i = 0; i < 100; ++i)
            commands << QStringLiteral("befehl%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString keys = commands.join(QLatin1Char('\n')) + QLatin1Char('\n');
        QByteArray expected;
        for (const QString &c : commands)
            expected += c.toUtf8() + "\r\n";
        // What the server got, without our answers to its switches (IAC DO/DONT ECHO).
        const auto typed = [&server] {
            QByteArray text = server.received;
            text.replace("\xff\xfd\x01", "").replace("\xff\xfe\x01", "");
            return text;
        };

        int next = 0;
        int switchesSeen = 0;
        QObject::connect(w->findChild<QTelnet *>(), &QTelnet::serverEcho, cmd, [&] {
            if (next > 0 && next < keys.size())
                ++switchesSeen;
        });
        QEventLoop loop;
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, cmd, [&] {
            if (next < keys.size()) {
                const QChar c = keys.at(next++);
                if (c == QLatin1Char('\n'))
                    QTest::keyClick(cmd, Qt::Key_Return);
                else
                    QTest::keyClick(cmd, c.toLatin1());
            } else if (typed().size() >= expected.size()) {
                loop.quit();
            }
        });
        typist.start(1);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        toggler.stop();
        typist.stop();

        QCOMPARE(next, keys.size());
        QCOMPARE(typed(), expected);
        // The switches really came between the keys.
        QVERIFY2(switchesSeen > 100, qPrintable(QString::number(switchesSeen)));
        // Nothing typed under the mask became history.
        for (const QString &entry : cmd->getHistorial())
            QVERIFY(commands.contains(entry));
    }

    void focusWhenConnected_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("moves");
        QTest::newRow("the address field") << QStringLiteral("txtAddr") << true;
        QTest::newRow("the port field") << QStringLiteral("sbPort") << true;
        QTest::newRow("the connect button") << QStringLiteral("btConnect") << true;
        QTest::newRow("the find bar") << QStringLiteral("leFind") << false;
    }

    // Connected, the command line takes the focus when it was in the connection row, so what
    // the player types next reaches the game; a search typed in the open find bar stays there.
    void focusWhenConnected()
    {
        QFETCH(QString, from);
        QFETCH(bool, moves);
        GameServer server;
        auto w = makeWindow(true);
        QLineEdit *addr = child<QLineEdit>(w.get(), "txtAddr");
        addr->setText(QStringLiteral("127.0.0.1"));
        child<QSpinBox>(w.get(), "sbPort")->setValue(server.port());
        child<QCheckBox>(w.get(), "cbTLS")->setChecked(false);
        if (from == QLatin1String("leFind"))
            QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
        QWidget *start = w->findChild<QWidget *>(from);
        QVERIFY(start);
        start->setFocus();
        QTRY_VERIFY(start->hasFocus());
        QTest::mouseClick(child<QPushButton>(w.get(), "btConnect"), Qt::LeftButton);
        if (from != QLatin1String("btConnect"))
            start->setFocus(); // a click does not move the focus off the find bar offscreen either
        QTRY_VERIFY(statusText(w.get()).startsWith(QStringLiteral("Verbunden zu")));
        QWidget *focused = QApplication::focusWidget();
        if (!moves) {
            QCOMPARE(focused, start);
            return;
        }
        QTRY_VERIFY(child<QComboBox>(w.get(), "cbCmd")->hasFocus());
        // Typing now reaches the game, not the address field.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("gast"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(server.received.endsWith("gast\r\n"));
        QCOMPARE(addr->text(), QStringLiteral("127.0.0.1"));
    }

    void typingAfterTouchingTheOutput_data()
    {
        QTest::addColumn<QString>("touch");
        QTest::newRow("a click into the console") << QStringLiteral("console");
        QTest::newRow("a copy in the reading pane") << QStringLiteral("pane");
        QTest::newRow("the console's scroll bar") << QStringLiteral("scrollbar");
    }

    // Letters typed while the output has the focus land in the command line, which takes the
    // focus; the reading pane's Ctrl+C still copies.
    void typingAfterTouchingTheOutput()
    {
        QFETCH(QString, touch);
        auto w = makeWindow(true);
        QByteArray many;
        for (int i = 0; i < 200; ++i)
            many += "Zeile " + QByteArray::number(i) + '\n';
        w->addText(many.constData(), many.size());
        QTextConsole *con = console(w.get());
        QComboBox *cmd = child<QComboBox>(w.get(), "cbCmd");
        if (touch == QLatin1String("console")) {
            QTest::mouseClick(con->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
            con->setFocus(Qt::MouseFocusReason);
        } else if (touch == QLatin1String("pane")) {
            auto *pane = child<QTextBrowser>(w.get(), "txtReadingPane");
            QTest::keyClick(w.get(), Qt::Key_PageUp, Qt::ShiftModifier);
            QTRY_VERIFY(pane->isVisible());
            pane->setFocus(Qt::MouseFocusReason);
            pane->selectAll();
            QTest::keyClick(pane, Qt::Key_C, Qt::ControlModifier);
            QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("Zeile 1")));
        } else {
            QScrollBar *bar = con->verticalScrollBar();
            QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
            QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() / 2));
            con->setFocus(Qt::MouseFocusReason);
        }
        QVERIFY(!cmd->hasFocus());
        // Each key goes where the focus is at that moment, as with a real keyboard.
        for (const QChar c : QStringLiteral("sag Hallo!"))
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QVERIFY(cmd->hasFocus());
        QCOMPARE(cmd->lineEdit()->text(), QStringLiteral("sag Hallo!"));
    }

    void statusTipsLeaveConnectionMessage_data()
    {
        QTest::addColumn<bool>("hoverItem");
        QTest::newRow("a menu item hovered") << true;
        QTest::newRow("an empty status tip at the menu bar") << false;
    }

    void statusTipsLeaveConnectionMessage()
    {
        QFETCH(bool, hoverItem);

        GameServer server;
        auto w = makeWindow(true);
        QVERIFY(connectWindow(w.get(), server));
        const QString message = statusText(w.get());
        QVERIFY(message.startsWith(QStringLiteral("Verbunden zu")));

        QMenuBar *bar = w->menuBar();
        QVERIFY(!bar->actions().isEmpty());
        if (hoverItem) {
            // What a menu does when the mouse passes over one of its items.
            QMenu *menu = bar->actions().first()->menu();
            QVERIFY(menu && !menu->actions().isEmpty());
            menu->actions().first()->showStatusText(bar);
        } else {
            QStatusTipEvent tip{QString()};
            QApplication::sendEvent(bar, &tip);
        }
        QApplication::processEvents();
        QCOMPARE(statusText(w.get()), message);

        // The next connection message replaces it as before.
        server.drop();
        QTRY_COMPARE(statusText(w.get()), QStringLiteral("Getrennt"));
    }
};

QTEST_MAIN(TestKelvorFlow)
#include "tst_kelvor_flow.moc"
