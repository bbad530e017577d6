// The command line's comforts in the window: word completion from the game's text (Ctrl+Space),
// never from what came while the server hid the typing, and the switch "Eingabe wie in anderen
// Clients" with its four behaviours, each against the classic behaviour with the switch off.

#include "input/QCmdWidget.h"
#include "tests/common/EventLoopGuard.h"
#include "tests/common/ScratchFixture.h"
#include "tests/mainwindow/KelvorFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QShortcut>
#include <QTimer>

using namespace fixture;

namespace
{

QAction *likeOthers(Kelvor *w)
{
    return child<QAction>(w, "actionWieAndereClients");
}

QComboBox *commandLine(Kelvor *w)
{
    return child<QComboBox>(w, "cbCmd");
}

QString field(Kelvor *w)
{
    return commandLine(w)->lineEdit()->text();
}

// Sends game text and waits until the console shows it.
void serverSays(Kelvor *w, GameServer &server, const QByteArray &bytes, const QString &shown)
{
    server.send(bytes);
    QTRY_VERIFY(consoleText(w).contains(shown));
}

void type(Kelvor *w, const QString &text)
{
    commandLine(w)->setFocus();
    QTest::keyClicks(commandLine(w), text);
}

// Answers the quit question with a key (Return: "Beenden", Escape: "Weiterspielen") as soon as
// it shows; *asked tells whether it showed.
void answerQuitQuestion(Qt::Key key, bool *asked)
{
    auto *poll = new QTimer(qApp);
    auto *deadline = new QElapsedTimer;
    deadline->start();
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, deadline, key, asked] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->objectName() == QLatin1String("quitQuestion") && box->isVisible()) {
            *asked = true;
            QTest::keyClick(box, key);
        } else if (deadline->elapsed() < 10000) {
            return;
        }
        poll->deleteLater();
        delete deadline;
    });
    poll->start(10);
}

} // namespace

class TestKelvorInput : public QObject
{
    Q_OBJECT

    ScratchFixture scratch;

private slots:
    void init() { QVERIFY(scratch.enter()); }
    void cleanup() { scratch.leave(); }

    // The entries of "Datei": the dialogs, then reconnecting and the input switch, then "Beenden".
    // Ctrl+N is no other key of the window's.
    void menuEntries()
    {
        auto w = makeWindow();
        const QList<QAction *> entries = child<QMenu>(w.get(), "menuDatei")->actions();
        QStringList names;
        for (const QAction *a : entries)
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        QCOMPARE(names, (QStringList{"actionEinstellungen", "actionRegeln", "actionVerlaufSpeichern", "-",
                                     "actionNeuVerbinden", "actionAutomatischNeuVerbinden",
                                     "actionWieAndereClients", "-", "actionBeenden"}));
        QCOMPARE(entries.at(2)->text(), QStringLiteral("&Verlauf speichern…"));
        QCOMPARE(entries.at(2)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
        QCOMPARE(entries.at(4)->text(), QStringLiteral("&Neu verbinden"));
        QCOMPARE(entries.at(4)->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
        QCOMPARE(entries.at(5)->text(), QStringLiteral("Au&tomatisch neu verbinden"));
        QCOMPARE(entries.at(6)->text(), QStringLiteral("Eingabe wie in &anderen Clients"));
        for (int i : {5, 6}) {
            QVERIFY(entries.at(i)->isCheckable());
            QVERIFY(!entries.at(i)->isChecked());
        }
        // The menu "Ansicht" after "Datei", its two switches off.
        const QList<QAction *> bar = child<QMenuBar>(w.get(), "menuBar")->actions();
        QCOMPARE(bar.at(1)->menu(), child<QMenu>(w.get(), "menuAnsicht"));
        QCOMPARE(bar.at(1)->text(), QStringLiteral("A&nsicht"));
        QStringList view;
        for (const QAction *a : child<QMenu>(w.get(), "menuAnsicht")->actions()) {
            view << a->text();
            QVERIFY(a->isCheckable() && !a->isChecked());
        }
        QCOMPARE(view, (QStringList{"&Zeitstempel", "&Lesbare Farben"}));
        // The new keys are no other key of the window's.
        for (const QKeySequence &keys :
             {QKeySequence(Qt::CTRL + Qt::Key_N), QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_S)}) {
            int uses = 0;
            for (const QAction *a : w->findChildren<QAction *>())
                uses += a->shortcuts().contains(keys) ? 1 : 0;
            for (const QShortcut *s : w->findChildren<QShortcut *>())
                uses += s->key() == keys ? 1 : 0;
            QCOMPARE(uses, 1);
        }
    }

    // Ctrl+Space completes from the game's text and the player's own commands; the line sends
    // what it shows.
    void completionFromTheGame()
    {
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        serverSays(w.get(), server, "Im Drachenhort glitzert Gold.\r\n", QStringLiteral("glitzert"));
        type(w.get(), QStringLiteral("sag Drach"));
        QTest::keyClick(commandLine(w.get()), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(field(w.get()), QStringLiteral("sag Drachenhort"));
        QTest::keyClick(commandLine(w.get()), Qt::Key_Return);
        QTRY_VERIFY(server.received.endsWith("sag Drachenhort\r\n"));

        // A word of the player's own.
        type(w.get(), QStringLiteral("kaufe Zaubertrank"));
        QTest::keyClick(commandLine(w.get()), Qt::Key_Return);
        type(w.get(), QStringLiteral("trinke zaub"));
        QTest::keyClick(commandLine(w.get()), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(field(w.get()), QStringLiteral("trinke zaubertrank"));
    }

    // What came while the server hid the typing, and what was typed then, is never offered.
    void secretLinesAreNeverLearned()
    {
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        // WILL ECHO: the server hides the typing; WONT ECHO: it stops.
        serverSays(w.get(), server, "Passwort: \xff\xfb\x01", QStringLiteral("Passwort:"));
        QTRY_VERIFY(child<QCmdWidget>(w.get(), "cbCmd")->isSecret());
        serverSays(w.get(), server, "Geheimwort Zauberstab\r\n", QStringLiteral("Zauberstab"));
        type(w.get(), QStringLiteral("Zaubermeister"));
        QTest::keyClick(commandLine(w.get()), Qt::Key_Return);
        QTRY_VERIFY(server.received.endsWith("Zaubermeister\r\n"));
        server.send("\xff\xfc\x01");
        QTRY_VERIFY(!child<QCmdWidget>(w.get(), "cbCmd")->isSecret());
        serverSays(w.get(), server, "Ein Zauberer erscheint.\r\n", QStringLiteral("erscheint"));

        type(w.get(), QStringLiteral("Geh"));
        QTest::keyClick(commandLine(w.get()), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(field(w.get()), QStringLiteral("Geh"));
        commandLine(w.get())->clearEditText();
        type(w.get(), QStringLiteral("Zau"));
        QTest::keyClick(commandLine(w.get()), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(field(w.get()), QStringLiteral("Zauberer"));
        QTest::keyClick(commandLine(w.get()), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(field(w.get()), QStringLiteral("Zau"));
    }

    void switchIsRemembered()
    {
        {
            auto w = makeWindow();
            likeOthers(w.get())->trigger();
        }
        std::unique_ptr<QSettings> extras(Extras::open());
        QCOMPARE(Config::number(extras.get(), Extras::key(Extras::GroupInput, Extras::LikeOtherClients)), 1);
        auto w = makeWindow();
        QVERIFY(likeOthers(w.get())->isChecked());
    }

    // Return with the history's inline completion: the classic line sends it, the switch sends
    // only what was typed.
    void returnSends_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("off: s sends schau") << false << "s" << QByteArray("schau\r\n");
        QTest::newRow("off: w sends winke") << false << "w" << QByteArray("winke\r\n");
        QTest::newRow("on: s sends s") << true << "s" << QByteArray("s\r\n");
        QTest::newRow("on: w sends w") << true << "w" << QByteArray("w\r\n");
    }

    void returnSends()
    {
        QFETCH(bool, on);
        QFETCH(QString, typed);
        QFETCH(QByteArray, sent);
        auto w = makeWindow(true);
        if (on)
            likeOthers(w.get())->trigger();
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        for (const char *cmd : {"schau", "winke"}) {
            type(w.get(), QString::fromLatin1(cmd));
            QTest::keyClick(commandLine(w.get()), Qt::Key_Return);
        }
        QTRY_VERIFY(server.received.endsWith("winke\r\n"));
        server.received.clear();
        type(w.get(), typed);
        QTest::keyClick(commandLine(w.get()), Qt::Key_Return);
        QTRY_COMPARE(server.received, sent);
    }

    // Up right after sending: nothing for the classic line (it stands on the oldest entry), the
    // command just sent with the switch.
    void upAfterSending_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("off") << false << QStringList{"", ""};
        QTest::newRow("on") << true << QStringList{"sag drei", "sag zwei"};
    }

    void upAfterSending()
    {
        QFETCH(bool, on);
        QFETCH(QStringList, shown);
        auto w = makeWindow(true);
        if (on)
            likeOthers(w.get())->trigger();
        for (const char *cmd : {"Thorin", "sag eins", "sag zwei", "sag drei"}) {
            type(w.get(), QString::fromUtf8(cmd));
            QTest::keyClick(commandLine(w.get()), Qt::Key_Return);
        }
        QStringList seen;
        for (int i = 0; i < shown.size(); ++i) {
            QTest::keyClick(commandLine(w.get()), Qt::Key_Up);
            seen << field(w.get());
        }
        QCOMPARE(seen, shown);
    }

    // Up elsewhere shows the newest entry in the line (as always); Up in the line then goes on
    // to the one before it.
    void upElsewhereThenInTheLine()
    {
        auto w = makeWindow(true);
        likeOthers(w.get())->trigger();
        for (const char *cmd : {"sag eins", "sag zwei", "sag drei"}) {
            type(w.get(), QString::fromLatin1(cmd));
            QTest::keyClick(commandLine(w.get()), Qt::Key_Return);
        }
        QWidget *console = fixture::console(w.get());
        console->setFocus();
        QTRY_VERIFY(console->hasFocus());
        QTest::keyClick(console, Qt::Key_Up);
        QTRY_VERIFY(commandLine(w.get())->hasFocus());
        QCOMPARE(field(w.get()), QStringLiteral("sag drei"));
        QTest::keyClick(commandLine(w.get()), Qt::Key_Up);
        QCOMPARE(field(w.get()), QStringLiteral("sag zwei"));
    }

    // Tab: the classic line hands the focus on to the address field; with the switch it
    // completes and stays.
    void tab_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }

    void tab()
    {
        QFETCH(bool, on);
        auto w = makeWindow(true);
        if (on)
            likeOthers(w.get())->trigger();
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        serverSays(w.get(), server, "Im Drachenhort.\r\n", QStringLiteral("Drachenhort"));
        type(w.get(), QStringLiteral("sag Drach"));
        QTest::keyClick(commandLine(w.get()), Qt::Key_Tab);
        if (on) {
            QCOMPARE(field(w.get()), QStringLiteral("sag Drachenhort"));
            QVERIFY(commandLine(w.get())->hasFocus());
        } else {
            QTRY_VERIFY(child<QLineEdit>(w.get(), "txtAddr")->hasFocus());
            QCOMPARE(field(w.get()), QStringLiteral("sag Drach"));
        }
    }

    // Escape while connected: the classic window quits at once; with the switch it asks, and
    // Escape in the question keeps playing while Return quits. Not connected, it quits at once.
    void escape_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("connected");
        QTest::newRow("off, connected: quits at once") << false << true;
        QTest::newRow("on, not connected: quits at once") << true << false;
        QTest::newRow("on, connected: asks") << true << true;
    }

    void escape()
    {
        QFETCH(bool, on);
        QFETCH(bool, connected);
        auto w = makeWindow(true);
        if (on)
            likeOthers(w.get())->trigger();
        GameServer server;
        if (connected)
            QVERIFY(connectWindow(w.get(), server));
        commandLine(w.get())->setFocus();
        QTRY_VERIFY(commandLine(w.get())->hasFocus());
        const auto pressEscape = [&w] {
            // The question closed: the window is the active one again, its line has the focus.
            QApplication::setActiveWindow(w.get());
            commandLine(w.get())->setFocus();
            QTest::keyClick(commandLine(w.get()), Qt::Key_Escape);
        };

        bool asked = false;
        if (on && connected) {
            // Escape in the question: play on. The loop then ends with 5, not with quitting's 0.
            answerQuitQuestion(Qt::Key_Escape, &asked);
            QTimer::singleShot(0, qApp, [&] {
                pressEscape();
                QCoreApplication::exit(5);
            });
            EventLoopGuard guard(10000, 1);
            QCOMPARE(QCoreApplication::exec(), 5);
            QVERIFY(asked);
            QVERIFY(statusText(w.get()).startsWith(QStringLiteral("Verbunden zu")));
            QCOMPARE(server.disconnections, 0);
            asked = false;
            answerQuitQuestion(Qt::Key_Return, &asked);
        }
        EventLoopGuard guard(10000, 1);
        QTimer::singleShot(0, qApp, pressEscape);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(asked, on && connected);
    }
};

QTEST_MAIN(TestKelvorInput)
#include "tst_kelvor_input.moc"
