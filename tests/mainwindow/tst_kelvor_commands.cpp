// Command dispatch, macro buttons and the keys of the main window, checked as bytes at a
// loopback game server.

#include "tests/mainwindow/KelvorFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>

using namespace fixture;

class TestKelvorCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<Kelvor> w;
    // Null until connected() or the test itself creates it, so receivedUpToMarker() may only be
    // called after that.
    std::unique_ptr<GameServer> server;

    QComboBox *cmd() { return child<QComboBox>(w.get(), "cbCmd"); }
    QTextConsole *con() { return console(w.get()); }

    // The namespace must be spelled out: inside the class this member hides the free function of
    // the same name.
    QByteArray receivedUpToMarker() { return fixture::receivedUpToMarker(w.get(), *server); }

    // The keypad and function-key tables run all their rows in one window over one
    // connection: a row's keys take milliseconds, a window and a connection far longer. Each
    // row starts as in a fresh window: empty console, command line and history, and nothing
    // at the server.
    QByteArray sharedBy; // the test function whose rows share the window kept from its last row
    bool reused = false; // this row runs in that window

    static bool sharesWindow()
    {
        const QByteArray f = QTest::currentTestFunction();
        return f == "keypad" || f == "functionKeys";
    }

    void connected()
    {
        if (reused) {
            con()->clear();
            return;
        }
        server.reset(new GameServer);
        QVERIFY(connectWindow(w.get(), *server));
        con()->clear();
    }

private slots:
    void init()
    {
        reused = sharesWindow() && sharedBy == QTest::currentTestFunction() && w && server && server->client;
        sharedBy.clear();
        if (reused) {
            cmd()->clear(); // the history is the command line's list
            cmd()->clearEditText();
            server->received.clear();
            return;
        }
        w.reset();
        server.reset();
        ConfigFile::reset();
        for (int n = 1; n <= 10; ++n)
            ConfigFile::write(Config::GroupButtons, Config::buttonCmdKey(n), QStringLiteral("b%1").arg(n));
        w = makeWindow(true);
    }

    void cleanup()
    {
        // A failed row leaves its window behind; the next row starts afresh.
        if (sharesWindow() && !QTest::currentTestFailed()) {
            sharedBy = QTest::currentTestFunction();
            return;
        }
        w.reset();
        server.reset();
    }

    void cleanupTestCase()
    {
        w.reset();
        server.reset();
    }

    void keypad_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("sent");

        // The tables are indexed by digit minus one and follow the keypad's layout: 7 is index 6,
        // "nordwesten", at the top left. The plain table has a null for 5, the middle key, which
        // leads nowhere without a modifier.
        const char *plain[9] = {"suedwesten", "sueden",     "suedosten", "westen",   nullptr,
                                "osten",      "nordwesten", "norden",    "nordosten"};
        const char *down[9] = {"suedwestunten", "suedunten",     "suedostunten", "westunten",   "unten",
                               "ostunten",      "nordwestunten", "nordunten",    "nordostunten"};
        const char *up[9] = {"suedwestoben", "suedoben",     "suedostoben", "westoben",   "oben",
                             "ostoben",      "nordwestoben", "nordoben",    "nordostoben"};
        // Makes four rows per digit, 36 in all.
        for (int d = 1; d <= 9; ++d) {
            const int key = Qt::Key_0 + d;
            // For 5 the null becomes an empty array, so the row expects no bytes, not even a line
            // end.
            const QByteArray p = plain[d - 1] ? QByteArray(plain[d - 1]) + "\r\n" : QByteArray();
            const QByteArray c = QByteArray(down[d - 1]) + "\r\n";
            const QByteArray a = QByteArray(up[d - 1]) + "\r\n";
            const QString in = QStringLiteral("cbCmd");
            QTest::addRow("keypad %d", d) << key << int(Qt::KeypadModifier) << in << p;
            QTest::addRow("ctrl+keypad %d", d)
                << key << int(Qt::KeypadModifier | Qt::ControlModifier) << in << c;
            QTest::addRow("alt+keypad %d", d) << key << int(Qt::KeypadModifier | Qt::AltModifier) << in << a;
            // With both modifiers held Ctrl wins: the expected command is the downward one, as for
            // Ctrl alone.
            QTest::addRow("ctrl+alt+keypad %d", d)
                << key << int(Qt::KeypadModifier | Qt::ControlModifier | Qt::AltModifier) << in << c;
        }
        // From the console the key travels up to the window the other way.
        QTest::newRow("console: keypad 7") << int(Qt::Key_7) << int(Qt::KeypadModifier)
                                           << QStringLiteral("txtConsole") << QByteArray("nordwesten\r\n");
        QTest::newRow("console: alt+keypad 5") << int(Qt::Key_5) << int(Qt::KeypadModifier | Qt::AltModifier)
                                               << QStringLiteral("txtConsole") << QByteArray("oben\r\n");
        QTest::newRow("console: keypad 5")
            << int(Qt::Key_5) << int(Qt::KeypadModifier) << QStringLiteral("txtConsole") << QByteArray();
        // Keys of the keypad that are not digits send nothing.
        QTest::newRow("keypad 0") << int(Qt::Key_0) << int(Qt::KeypadModifier) << QStringLiteral("cbCmd")
                                  << QByteArray();
        QTest::newRow("keypad +") << int(Qt::Key_Plus) << int(Qt::KeypadModifier) << QStringLiteral("cbCmd")
                                  << QByteArray();
        // Unlike Return, which sends a bare line end for an empty line, the keypad's Enter is
        // expected to send nothing.
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QStringLiteral("cbCmd") << QByteArray();
        // Main-row digits never walk (typed with the output focused, they go to the command
        // line, see below).
        QTest::newRow("main row 8") << int(Qt::Key_8) << int(Qt::NoModifier) << QStringLiteral("txtConsole")
                                    << QByteArray();
        QTest::newRow("ctrl+main row 8")
            << int(Qt::Key_8) << int(Qt::ControlModifier) << QStringLiteral("txtConsole") << QByteArray();
    }

    void keypad()
    {
        QFETCH(int, key);
        QFETCH(int, mods);
        QFETCH(QString, target);
        QFETCH(QByteArray, sent);
        connected();
        // Looked up as a plain QWidget because the target is the command line in some rows and the
        // console in others.
        QWidget *to = w->findChild<QWidget *>(target);
        QVERIFY(to);
        to->setFocus();
        QTest::keyClick(to, Qt::Key(key), Qt::KeyboardModifiers(mods));
        // Keypad keys never reach the line; a digit of the main row typed while the console
        // has the focus is text for the command line and lands there.
        const bool typed = key == Qt::Key_8 && mods == Qt::NoModifier;
        QCOMPARE(cmd()->currentText(), typed ? QStringLiteral("8") : QString());
        // A digit left in the line would become part of the marker: "8ende" would arrive, and the
        // check below would see a stray "8".
        cmd()->clearEditText();
        QCOMPARE(receivedUpToMarker(), sent);
        // One line break per command (the marker's included); the command itself is not shown.
        QCOMPARE(con()->toPlainText(), QString(sent.isEmpty() ? 1 : 2, QLatin1Char('\n')));
        QCOMPARE(cmd()->count(), 1); // only the marker is in the history
    }

    void typedDigitsStayInTheirField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QString>("text");
        QTest::newRow("keypad in address")
            << QStringLiteral("txtAddr") << int(Qt::KeypadModifier) << QStringLiteral("127.0.0.18");
        QTest::newRow("keypad in port")
            << QStringLiteral("sbPort") << int(Qt::KeypadModifier) << QStringLiteral("8");
        QTest::newRow("main row in command line")
            << QStringLiteral("cbCmd") << int(Qt::NoModifier) << QStringLiteral("8");
    }

    void typedDigitsStayInTheirField()
    {
        QFETCH(QString, field);
        QFETCH(int, mods);
        QFETCH(QString, text);
        connected();
        QWidget *f = w->findChild<QWidget *>(field);
        f->setFocus();
        if (auto *spin = qobject_cast<QSpinBox *>(f))
            spin->findChild<QLineEdit *>()->selectAll();
        else if (auto *edit = qobject_cast<QLineEdit *>(f))
            edit->end(false);
        QTest::keyClick(f, Qt::Key_8, Qt::KeyboardModifiers(mods));
        if (auto *spin = qobject_cast<QSpinBox *>(f))
            QCOMPARE(spin->text(), text);
        else if (auto *edit = qobject_cast<QLineEdit *>(f))
            QCOMPARE(edit->text(), text);
        else
            QCOMPARE(cmd()->currentText(), text);
        cmd()->clearEditText();
        // The digit was text for the field, so the keypad rows must not have sent "norden" as
        // well.
        QCOMPARE(receivedUpToMarker(), QByteArray());
    }

    void functionKeys_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("mods");
        // Three rows per key, 30 in all: Ctrl and Shift must not change which button a function
        // key runs.
        for (int n = 1; n <= 10; ++n) {
            QTest::addRow("F%d", n) << n << int(Qt::NoModifier);
            QTest::addRow("ctrl+F%d", n) << n << int(Qt::ControlModifier);
            QTest::addRow("shift+F%d", n) << n << int(Qt::ShiftModifier);
        }
    }

    void functionKeys()
    {
        QFETCH(int, n);
        QFETCH(int, mods);
        connected();
        // The focus must not be in the command line, where a plain F4 opens the history instead of
        // running button 4.
        con()->setFocus();
        // The key codes follow each other, so n = 10 gives F1 + 9, which is F10.
        QTest::keyClick(con(), Qt::Key(Qt::Key_F1 + n - 1), Qt::KeyboardModifiers(mods));
        QCOMPARE(receivedUpToMarker(), QStringLiteral("b%1\r\n").arg(n).toUtf8());
    }

    void f4InCommandLineOpensHistory()
    {
        cmd()->setFocus();
        // Typed before there is a server: the line is not sent, but it still enters the history,
        // so the popup has an entry.
        QTest::keyClicks(cmd(), QStringLiteral("norden")); // a history to show
        QTest::keyClick(cmd(), Qt::Key_Return);
        connected();
        cmd()->setFocus();
        QTest::keyClick(cmd(), Qt::Key_F4);
        QTRY_VERIFY(cmd()->view()->isVisible());
        cmd()->hidePopup();
        // The popup has to be gone before the marker is typed, so that its keys go to the command
        // line.
        QTRY_VERIFY(!cmd()->view()->isVisible());
        QCOMPARE(receivedUpToMarker(), QByteArray());
        // With a modifier the command line leaves F4 alone and button 4 runs.
        server->received.clear();
        cmd()->setFocus();
        QTest::keyClick(cmd(), Qt::Key_F4, Qt::ControlModifier);
        QCOMPARE(receivedUpToMarker(), QByteArray("b4\r\n"));
    }

    void upDownFromConsole_data()
    {
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("shown");
        // Listed in the order they are typed, so "alt" is the oldest entry and "neu" the newest.
        const QStringList three{QStringLiteral("alt"), QStringLiteral("mitte"), QStringLiteral("neu")};
        QTest::newRow("up shows newest") << three << int(Qt::Key_Up) << QStringLiteral("neu");
        QTest::newRow("down shows oldest") << three << int(Qt::Key_Down) << QStringLiteral("alt");
        QTest::newRow("up with empty history") << QStringList() << int(Qt::Key_Up) << QString();
        QTest::newRow("down with empty history") << QStringList() << int(Qt::Key_Down) << QString();
    }

    void upDownFromConsole()
    {
        QFETCH(QStringList, history);
        QFETCH(int, key);
        QFETCH(QString, shown);
        cmd()->setFocus();
        // No server is needed, since lines typed while unconnected are kept in the history too.
        for (const QString &h : history) {
            QTest::keyClicks(cmd(), h);
            QTest::keyClick(cmd(), Qt::Key_Return);
        }
        QTest::keyClicks(cmd(), QStringLiteral("x")); // half-typed text is replaced
        con()->setFocus();
        QTRY_VERIFY(con()->hasFocus());
        QTest::keyClick(con(), Qt::Key(key));
        QTRY_VERIFY(cmd()->hasFocus());
        // With an empty history the expected text is empty, so even then the half-typed "x" must
        // be gone.
        QCOMPARE(cmd()->currentText(), shown);
    }

    void macroButtons_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("sent");
        // The number of line breaks in the console, one for each command sent, empty ones
        // included.
        QTest::addColumn<int>("lines");
        QTest::newRow("two commands")
            << QStringLiteral("sag test;sag test2") << QByteArray("sag test\r\nsag test2\r\n") << 2;
        QTest::newRow("leading blank kept") << QStringLiteral("a; b") << QByteArray("a\r\n b\r\n") << 2;
        QTest::newRow("trailing semicolon") << QStringLiteral("a;") << QByteArray("a\r\n\r\n") << 2;
        // Splitting at semicolons keeps empty parts: "a;;b" gives "a", an empty command and "b",
        // so three line ends go out.
        QTest::newRow("two in a row") << QStringLiteral("a;;b") << QByteArray("a\r\n\r\nb\r\n") << 3;
        QTest::newRow("empty sends a bare line end") << QString() << QByteArray("\r\n") << 1;
        QTest::newRow("blanks kept") << QStringLiteral("  leer  ") << QByteArray("  leer  \r\n") << 1;
        QTest::newRow("UTF-8 on the wire")
            << QStringLiteral("sag grüß") << QByteArray("sag gr\xC3\xBC\xC3\x9F\r\n") << 1;
    }

    void macroButtons()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, sent);
        QFETCH(int, lines);
        // Replaces the "b7" from init after the window was built. The click must still send the
        // new text, so the command may not be fixed when the window is created.
        ConfigFile::write(Config::GroupButtons, Config::buttonCmdKey(7), stored);
        connected();
        QTest::mouseClick(child<QPushButton>(w.get(), "btn7"), Qt::LeftButton);
        // Compared before the marker is typed, so its line break does not count here. There is no
        // waiting either: the breaks must be there as soon as the click returns.
        QCOMPARE(con()->toPlainText(), QString(lines, QLatin1Char('\n')));
        QCOMPARE(receivedUpToMarker(), sent);
    }

    // A player starts typing at once: the command line has the focus when the window opens.
    void commandLineHasFocusAtStart()
    {
        QTRY_VERIFY(QApplication::focusWidget());
        // Either the box or the line edit inside it may hold the focus; both lead to the same
        // text.
        QVERIFY(QApplication::focusWidget() == cmd() || QApplication::focusWidget() == cmd()->lineEdit());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("schau"));
        QCOMPARE(cmd()->currentText(), QStringLiteral("schau"));
    }

    void typedLineIsOneCommand()
    {
        connected();
        cmd()->setFocus();
        // A semicolon separates commands only in a macro button. Typed, it is ordinary text and
        // goes out unchanged in one line.
        QTest::keyClicks(cmd(), QStringLiteral("sag a;b"));
        QTest::keyClick(cmd(), Qt::Key_Return);
        QCOMPARE(con()->toPlainText(), QStringLiteral("\n"));
        QTest::keyClick(cmd(), Qt::Key_Return); // an empty line is a bare line end
        QCOMPARE(receivedUpToMarker(), QByteArray("sag a;b\r\n\r\n"));
    }

    // Unconnected: nothing is sent; a typed line is still in the history and the console
    // says that nothing was sent; macros, walks and function keys stay silent.
    void droppedWhileUnconnected()
    {
        server.reset(new GameServer);
        QVERIFY(connectWindow(w.get(), *server));
        QTest::mouseClick(child<QPushButton>(w.get(), "btConnect"), Qt::LeftButton);
        QTRY_COMPARE(statusText(w.get()), QStringLiteral("Getrennt"));
        QTRY_COMPARE(server->disconnections, 1);
        con()->clear();
        cmd()->setFocus();
        QTest::keyClicks(cmd(), QStringLiteral("schau"));
        QTest::keyClick(cmd(), Qt::Key_Return);
        QTest::mouseClick(child<QPushButton>(w.get(), "btn1"), Qt::LeftButton);
        QTest::keyClick(cmd(), Qt::Key_8, Qt::KeypadModifier);
        QTest::keyClick(con(), Qt::Key_F2);
        QCOMPARE(con()->toPlainText(), QStringLiteral("\n<Kelvor> Nicht verbunden: nichts gesendet.\n"));
        QCOMPARE(cmd()->currentText(), QString());
        QCOMPARE(cmd()->count(), 1);
        QCOMPARE(cmd()->itemText(0), QStringLiteral("schau"));
        // Reconnected, the marker is the first thing the server gets.
        QVERIFY(connectWindow(w.get(), *server));
        server->received.clear();
        QCOMPARE(receivedUpToMarker(), QByteArray());
    }

    void buttonCaptions()
    {
        // A caption stored as empty must stay empty and not fall back to a default; button 10
        // checks the same for a single blank.
        ConfigFile::write(Config::GroupButtons, Config::buttonTextKey(1), QString());
        ConfigFile::write(Config::GroupButtons, Config::buttonTextKey(10), QStringLiteral(" "));
        // The stored captions are checked in a new window. It is built completely before the
        // assignment destroys the one from init.
        w = makeWindow();
        QCOMPARE(child<QPushButton>(w.get(), "btn1")->text(), QStringLiteral("F1: "));
        // Number and caption are joined by a colon and a blank, so an empty caption leaves "F1: "
        // and a blank one ends in two blanks. Buttons 2 and 6 have no stored caption and show
        // their defaults.
        QCOMPARE(child<QPushButton>(w.get(), "btn2")->text(), QStringLiteral("F2: Ausrüstung"));
        QCOMPARE(child<QPushButton>(w.get(), "btn6")->text(), QStringLiteral("F6: freier Button 1"));
        QCOMPARE(child<QPushButton>(w.get(), "btn10")->text(), QStringLiteral("F10:  "));
    }
};

// Runs the private slots as tests. A slot ending in _data supplies the rows for the one it is
// named after, while init and cleanup run around each row.
QTEST_MAIN(TestKelvorCommands)
#include "tst_kelvor_commands.moc"
