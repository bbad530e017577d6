/*
 * Drives a QCmdWidget with simulated keys inside a shown window and checks four results: the text
 * in its line edit, the commands it emits, the history it keeps, and the keys it leaves to its
 * parent. Keys go straight to the combo box. Its signals are collected by CmdLineWindow, and key
 * events it does not accept travel up to the local window class, which records them too. Each test
 * function and each data row runs on a freshly built window, so no history or mask carries over.
 * Most tests first fill the history, then type, then compare.
 */
#include "input/QCmdWidget.h"
#include "tests/input/CmdLineWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace
{

// Also records every key the command line leaves to the window.
class Window : public CmdLineWindow
{
public:
    // Key codes in order of arrival, without modifiers. An empty list after a test means that the
    // command line consumed everything it was sent.
    QList<int> keys;

protected:
    // Qt passes a key event on to the parent widget when the child does not accept it, so this
    // sees only what the command line refused.
    void keyPressEvent(QKeyEvent *event) override
    {
        // QTest presses the modifier keys themselves before the key.
        const int key = event->key();
        // Without this filter a simulated Ctrl+F1 would leave two entries, Control and F1, and the
        // comparison with a one-element list in functionKeysReachWindow would fail.
        if (key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Shift && key != Qt::Key_Meta)
            keys.append(key);
        event->accept();
    }
};

// The text is typed behind whatever the field already holds, so callers start from an empty field.
// The inline completion is active while typing: a line that is only the beginning of a history
// entry would be sent as the whole entry.
void send(QCmdWidget *cmd, const QString &line, Qt::Key key = Qt::Key_Return)
{
    QTest::keyClicks(cmd, line);
    QTest::keyClick(cmd, key);
}

} // namespace

class TestQCmdWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void returnSendsAndStores_data();
    void returnSendsAndStores();
    void stepThroughHistory();
    void editRecalledEntry();
    void historial();
    void inlineCompletion_data();
    void inlineCompletion();
    void keypadKeysHandedOn_data();
    void keypadKeysHandedOn();
    void mainRowDigitsTyped();
    void functionKeysReachWindow_data();
    void functionKeysReachWindow();
    void popupKeys_data();
    void popupKeys();
    void secretMode_data();
    void secretMode();
    void echoSwitchKeepsTheText_data();
    void echoSwitchKeepsTheText();
    void manySwitchesWhileTyping();

private:
    Window *window = nullptr;
};

// Qt Test calls this before every data row as well as every plain test function. The focus has to
// be on the combo box before the first key, because the keypad handling sits there.
void TestQCmdWidget::init()
{
    window = new Window;
    QVERIFY(window->showWithLineFocused());
}

// The command line is a child of the window and goes with it, including the one secretMode builds
// as a replacement.
void TestQCmdWidget::cleanup()
{
    delete window;
    window = nullptr;
}

void TestQCmdWidget::returnSendsAndStores_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("history");

    QTest::newRow("one line") << QStringList{"schau"} << int(Qt::Key_Return) << QStringList{"schau"};
    QTest::newRow("enter key") << QStringList{"schau"} << int(Qt::Key_Enter) << QStringList{"schau"};
    // An empty line is still sent as a command, but it leaves no history entry. A line of spaces
    // counts as text and is stored untrimmed.
    QTest::newRow("empty line not stored") << QStringList{""} << int(Qt::Key_Return) << QStringList{};
    QTest::newRow("empty between") << QStringList{"a", "", "b"} << int(Qt::Key_Return)
                                   << QStringList{"a", "b"};
    QTest::newRow("duplicates kept") << QStringList{"schau", "schau"} << int(Qt::Key_Return)
                                     << QStringList{"schau", "schau"};
    QTest::newRow("spaces kept") << QStringList{"  sag hallo  "} << int(Qt::Key_Return)
                                 << QStringList{"  sag hallo  "};
    QTest::newRow("only spaces") << QStringList{"   "} << int(Qt::Key_Return) << QStringList{"   "};
    QTest::newRow("punctuation") << QStringList{"sag Hallo, wie geht's?"} << int(Qt::Key_Return)
                                 << QStringList{"sag Hallo, wie geht's?"};
}

void TestQCmdWidget::returnSendsAndStores()
{
    QFETCH(QStringList, lines);
    QFETCH(int, key);
    QFETCH(QStringList, history);

    QCmdWidget *cmd = window->cmd;
    for (const QString &line : lines) {
        send(cmd, line, Qt::Key(key));
        // The field has to be empty after each line, or the next one would be appended to it.
        QCOMPARE(cmd->lineEdit()->text(), QString());
    }
    // All lines are sent, the empty ones included: for "a", "", "b" there are three commands but
    // only two history entries.
    QCOMPARE(window->commands, lines);
    QCOMPARE(cmd->getHistorial(), history);
    // Sending does not move to the new entry: the index stays on 0, the oldest one. With nothing
    // stored the combo box has no current entry, which is -1.
    QCOMPARE(cmd->currentIndex(), history.isEmpty() ? -1 : 0);
    QVERIFY(window->keys.isEmpty());
}

void TestQCmdWidget::stepThroughHistory()
{
    QCmdWidget *cmd = window->cmd;
    send(cmd, QStringLiteral("A"));
    send(cmd, QStringLiteral("B"));
    send(cmd, QStringLiteral("C"));
    // The entries are A, B, C at 0, 1, 2. The index stands on A although the field is empty, and
    // the steps below follow from that.
    QCOMPARE(cmd->currentIndex(), 0);

    // Already at the first index, so Up neither moves nor brings A into the field.
    QTest::keyClick(cmd, Qt::Key_Up);
    QCOMPARE(cmd->currentIndex(), 0);
    QCOMPARE(cmd->lineEdit()->text(), QString());

    // Moves from 0 to 1, so the first entry shown is B and A is passed over.
    QTest::keyClick(cmd, Qt::Key_Down);
    QCOMPARE(cmd->currentIndex(), 1);
    QCOMPARE(cmd->lineEdit()->text(), QStringLiteral("B"));

    QTest::keyClick(cmd, Qt::Key_PageDown);
    QCOMPARE(cmd->lineEdit()->text(), QStringLiteral("C"));
    // The history does not wrap around: Down on the last entry stays on C.
    QTest::keyClick(cmd, Qt::Key_Down);
    QCOMPARE(cmd->lineEdit()->text(), QStringLiteral("C"));
    QTest::keyClick(cmd, Qt::Key_PageUp);
    QCOMPARE(cmd->lineEdit()->text(), QStringLiteral("B"));
    QTest::keyClick(cmd, Qt::Key_Up);
    QCOMPARE(cmd->lineEdit()->text(), QStringLiteral("A"));
    QVERIFY(window->keys.isEmpty());
}

void TestQCmdWidget::editRecalledEntry()
{
    QCmdWidget *cmd = window->cmd;
    send(cmd, QStringLiteral("A"));
    send(cmd, QStringLiteral("B"));
    QTest::keyClick(cmd, Qt::Key_Down);
    QCOMPARE(cmd->lineEdit()->text(), QStringLiteral("B"));
    // Puts the cursor behind the B and drops any selection, so that the x is appended and does not
    // replace the recalled text.
    QTest::keyClick(cmd, Qt::Key_End);
    QTest::keyClicks(cmd, QStringLiteral("x"));
    QTest::keyClick(cmd, Qt::Key_Return);

    QCOMPARE(window->commands.last(), QStringLiteral("Bx"));
    // The changed line becomes a new entry at the end; the recalled B keeps its place and its
    // text.
    QCOMPARE(cmd->getHistorial(), (QStringList{"A", "B", "Bx"}));
    // Sending leaves the index where the recall had put it, here on B, and does not return it to
    // 0.
    QCOMPARE(cmd->currentIndex(), 1);
    QCOMPARE(cmd->lineEdit()->text(), QString());
}

void TestQCmdWidget::historial()
{
    QCmdWidget *cmd = window->cmd;
    send(cmd, QStringLiteral("erst"));
    // Adds to the history and does not replace it: "erst" stays in front and the second "b" is
    // kept. An empty list therefore changes nothing, and the count stays at 4.
    cmd->setHistorial({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")});
    QCOMPARE(cmd->getHistorial(), (QStringList{"erst", "b", "a", "b"}));
    cmd->setHistorial({});
    QCOMPARE(cmd->getHistorial().size(), 4);
}

void TestQCmdWidget::inlineCompletion_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("deleteSelection");
    QTest::addColumn<QString>("field");
    // The part the completion added. It is selected, so typing on or Delete removes it: "n" shows
    // "norden" with "orden" selected.
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("sent");

    QTest::newRow("n completes") << "n" << false << "norden"
                                 << "orden"
                                 << "norden";
    QTest::newRow("n delete sends n") << "n" << true << "norden"
                                      << "orden"
                                      << "n";
    QTest::newRow("case of typed part kept") << "N" << false << "Norden"
                                             << "orden"
                                             << "Norden";
    // Both "norden" and "nordosten" begin with "no"; the one sent first is offered.
    QTest::newRow("oldest match first") << "no" << false << "norden"
                                        << "rden"
                                        << "norden";
    QTest::newRow("no match") << "s" << false << "s"
                              << ""
                              << "s";
}

void TestQCmdWidget::inlineCompletion()
{
    QFETCH(QString, typed);
    QFETCH(bool, deleteSelection);
    QFETCH(QString, field);
    QFETCH(QString, selected);
    QFETCH(QString, sent);

    QCmdWidget *cmd = window->cmd;
    send(cmd, QStringLiteral("norden"));
    send(cmd, QStringLiteral("nordosten"));
    // Drops the two lines that filled the history, so that the final comparison sees only the line
    // under test.
    window->commands.clear();
    QTest::keyClicks(cmd, typed);
    QCOMPARE(cmd->lineEdit()->text(), field);
    QCOMPARE(cmd->lineEdit()->selectedText(), selected);
    if (deleteSelection)
        QTest::keyClick(cmd, Qt::Key_Delete);
    QTest::keyClick(cmd, Qt::Key_Return);
    QCOMPARE(window->commands, QStringList{sent});
}

// Crosses 11 keys with 5 modifier sets into 55 rows, named for instance "ctrl keypad 8". The
// modifiers column already includes the keypad flag, because the test expects the signal to carry
// exactly the value that was pressed.
void TestQCmdWidget::keypadKeysHandedOn_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    const struct {
        const char *name;
        int key;
    } keys[] = {{"0", Qt::Key_0},
                {"1", Qt::Key_1},
                {"5", Qt::Key_5},
                {"8", Qt::Key_8},
                {"9", Qt::Key_9},
                {"enter", Qt::Key_Enter},
                {"plus", Qt::Key_Plus},
                {"slash", Qt::Key_Slash},
                {"comma", Qt::Key_Comma},
                {"up (num lock off)", Qt::Key_Up},
                {"home (num lock off)", Qt::Key_Home}};
    // With Num Lock off, keypad 8 arrives as Key_Up, the same code as the cursor key. Only the
    // keypad flag tells walking from stepping through the history.
    const struct {
        const char *name;
        int modifiers;
    } mods[] = {{"", 0},
                {"ctrl ", Qt::ControlModifier},
                {"alt ", Qt::AltModifier},
                {"ctrl alt ", Qt::ControlModifier | Qt::AltModifier},
                {"shift ", Qt::ShiftModifier}};
    for (const auto &m : mods) {
        for (const auto &k : keys) {
            QTest::newRow(
                qPrintable(QStringLiteral("%1keypad %2").arg(QLatin1String(m.name), QLatin1String(k.name))))
                << k.key << int(m.modifiers | Qt::KeypadModifier);
        }
    }
}

void TestQCmdWidget::keypadKeysHandedOn()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    QCmdWidget *cmd = window->cmd;
    send(cmd, QStringLiteral("alt"));
    send(cmd, QStringLiteral("neu"));
    window->commands.clear();
    // Shows up a key that leaks into the line: a digit would turn "x" into "x8", and Enter would
    // send it. No stored entry begins with x, so no completion interferes.
    QTest::keyClicks(cmd, QStringLiteral("x"));
    QTest::keyClick(cmd, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // Exactly one, although QTest also presses Ctrl, Alt or Shift on their own before the key.
    QCOMPARE(window->numPad.size(), 1);
    QCOMPARE(window->numPad.first().first, key);
    QCOMPARE(window->numPad.first().second, modifiers);
    QCOMPARE(cmd->lineEdit()->text(), QStringLiteral("x"));
    QCOMPARE(cmd->currentIndex(), 0);
    QVERIFY(window->commands.isEmpty());
    QVERIFY(window->keys.isEmpty());
}

void TestQCmdWidget::mainRowDigitsTyped()
{
    QCmdWidget *cmd = window->cmd;
    // The same digit codes as on the keypad but without the keypad flag, so they are ordinary
    // text.
    QTest::keyClicks(cmd, QStringLiteral("sag 1234567890"));
    QCOMPARE(cmd->lineEdit()->text(), QStringLiteral("sag 1234567890"));
    QVERIFY(window->numPad.isEmpty());
    QTest::keyClick(cmd, Qt::Key_Return);
    QCOMPARE(window->commands, QStringList{"sag 1234567890"});
}

void TestQCmdWidget::functionKeysReachWindow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    const int fkeys[] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F5,  Qt::Key_F6,
                         Qt::Key_F7, Qt::Key_F8, Qt::Key_F9, Qt::Key_F10, Qt::Key_F12};
    // Qt numbers the function keys consecutively, so the distance from F1 gives the name: F5 is 4
    // further on, plus 1. Plain F4 is not in the list because it opens the popup, see popupKeys.
    for (int k : fkeys)
        QTest::newRow(qPrintable(QStringLiteral("F%1").arg(k - Qt::Key_F1 + 1))) << k << int(Qt::NoModifier);
    QTest::newRow("ctrl F1") << int(Qt::Key_F1) << int(Qt::ControlModifier);
    QTest::newRow("shift F1") << int(Qt::Key_F1) << int(Qt::ShiftModifier);
    QTest::newRow("ctrl F4") << int(Qt::Key_F4) << int(Qt::ControlModifier);
    QTest::newRow("shift F4") << int(Qt::Key_F4) << int(Qt::ShiftModifier);
    QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
}

void TestQCmdWidget::functionKeysReachWindow()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    QCmdWidget *cmd = window->cmd;
    // A combo box without entries never opens its popup, so the check that it stays closed needs
    // at least one.
    cmd->setHistorial({QStringLiteral("norden")});
    QTest::keyClick(cmd, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(window->keys, QList<int>{key});
    QVERIFY(!cmd->view()->isVisible());
    QVERIFY(window->numPad.isEmpty());
}

void TestQCmdWidget::popupKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    QTest::newRow("alt down") << int(Qt::Key_Down) << int(Qt::AltModifier);
}

void TestQCmdWidget::popupKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);

    QCmdWidget *cmd = window->cmd;
    cmd->setHistorial({QStringLiteral("norden"), QStringLiteral("sueden")});
    QTest::keyClick(cmd, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // Polls, since the popup need not be visible as soon as the key has been handled.
    QTRY_VERIFY(cmd->view()->isVisible());
    QVERIFY(window->keys.isEmpty());
    cmd->hidePopup();
}

void TestQCmdWidget::secretMode_data()
{
    QTest::addColumn<bool>("beforeEditable");

    QTest::newRow("secret set on an editable line") << false;
    QTest::newRow("secret set before the line edit exists") << true;
}

void TestQCmdWidget::secretMode()
{
    QFETCH(bool, beforeEditable);

    QCmdWidget *cmd = window->cmd;
    if (beforeEditable) {
        // Rebuild the line as the form does: created first, made editable later.
        delete window->cmd;
        // Deleting the old line also dropped the connections made in the CmdLineWindow
        // constructor. Only the command signal is connected again, so keypad keys are not recorded
        // in this row.
        cmd = window->cmd = new QCmdWidget(window);
        QObject::connect(cmd, &QCmdWidget::command, cmd,
                         [this](const QString &c) { window->commands.append(c); });
        // No line edit exists yet, so the widget has to remember the mode by itself.
        cmd->setSecret(true);
        QVERIFY(cmd->isSecret());
        cmd->setEditable(true);
        cmd->setGeometry(0, 0, 300, 30);
        // A child added to a window that is already visible stays hidden until shown, and a hidden
        // widget cannot take the focus.
        cmd->show();
        cmd->setFocus();
    }
    cmd->setHistorial({QStringLiteral("norden")});
    // A combo box can put its first entry into the edit field by itself. This empties the field
    // and leaves the history alone.
    cmd->clearEditText();
    cmd->setSecret(true);
    QVERIFY(cmd->isSecret());

    // "norden" is in the history and would be completed here in normal mode, so a plain "n" shows
    // that the completion is off.
    QTest::keyClicks(cmd, QStringLiteral("n"));
    QCOMPARE(cmd->lineEdit()->echoMode(), QLineEdit::Password);
    QVERIFY(!cmd->lineEdit()->completer());
    QCOMPARE(cmd->lineEdit()->text(), QStringLiteral("n"));
    QVERIFY(cmd->lineEdit()->displayText() != QStringLiteral("n"));
    QTest::keyClicks(cmd, QStringLiteral("ebel42"));
    QTest::keyClick(cmd, Qt::Key_Return);
    // Only the display is masked: the command carries the real text, while the history still holds
    // nothing but "norden".
    QCOMPARE(window->commands, QStringList{"nebel42"});
    QCOMPARE(cmd->getHistorial(), QStringList{"norden"});
    QCOMPARE(cmd->lineEdit()->text(), QString());

    // The field is empty after sending, so the mask goes at once. With masked text still in it, it
    // would stay, see echoSwitchKeepsTheText.
    cmd->setSecret(false);
    QVERIFY(!cmd->isSecret());
    QCOMPARE(cmd->lineEdit()->echoMode(), QLineEdit::Normal);
    QVERIFY(cmd->lineEdit()->completer());
    QTest::keyClicks(cmd, QStringLiteral("n"));
    QCOMPARE(cmd->lineEdit()->text(), QStringLiteral("norden"));
    QCOMPARE(cmd->lineEdit()->selectedText(), QStringLiteral("orden"));
    QTest::keyClick(cmd, Qt::Key_Return);
    QCOMPARE(window->commands.last(), QStringLiteral("norden"));
    QCOMPARE(cmd->getHistorial(), (QStringList{"norden", "norden"}));
}

void TestQCmdWidget::echoSwitchKeepsTheText_data()
{
    // Steps: +text types, ~ the server's echo on, - off, < a backspace.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("text");    // in the field at the end
    QTest::addColumn<bool>("masked");     // at the end
    QTest::addColumn<bool>("secretLine"); // the line, sent now, is secret
    QTest::newRow("typed under the mask, echo back: stays masked")
        << QStringList{"~", "+geh", "-"} << QStringLiteral("geh") << true << true;
    QTest::newRow("more typed after the echo came back: still masked")
        << QStringList{"~", "+geh", "-", "+eim"} << QStringLiteral("geheim") << true << true;
    // The mask outlives the "-" because "ab" is still in the field. The second backspace empties
    // it and ends the mask, so "sag" is an ordinary line and is stored.
    QTest::newRow("emptied by the player: readable again")
        << QStringList{"~", "+ab", "-", "<", "<", "+sag"} << QStringLiteral("sag") << false << false;
    QTest::newRow("typed before the mask, nothing under it: readable again")
        << QStringList{"+sag", "~", "-"} << QStringLiteral("sag") << false << false;
    QTest::newRow("typed before the mask and under it: masked")
        << QStringList{"+sag", "~", "+x", "-"} << QStringLiteral("sagx") << true << true;
    // No "-" follows, so the server still echoes at the end and the emptied field stays masked
    // after sending.
    QTest::newRow("the echo switched on under the player's hands")
        << QStringList{"+sag ", "~", "+hallo"} << QStringLiteral("sag hallo") << true << true;
}

// An echo switch changes the mask, never the text; what was typed under the mask is never
// shown, and is sent as a secret line.
void TestQCmdWidget::echoSwitchKeepsTheText()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, text);
    QFETCH(bool, masked);
    QFETCH(bool, secretLine);

    QCmdWidget *cmd = window->cmd;
    cmd->setHistorial({QStringLiteral("norden")});
    cmd->clearEditText();
    // Follows the last switch in the steps; it decides how the field must look after sending,
    // whatever the line itself was.
    bool serverEchoes = false;
    for (const QString &step : steps) {
        if (step.startsWith(QLatin1Char('+'))) {
            QTest::keyClicks(cmd, step.mid(1));
        } else if (step == QLatin1String("~") || step == QLatin1String("-")) {
            serverEchoes = step == QLatin1String("~");
            cmd->setSecret(serverEchoes);
        } else {
            QTest::keyClick(cmd, Qt::Key_Backspace);
        }
    }
    QCOMPARE(cmd->lineEdit()->text(), text);
    QCOMPARE(cmd->isSecret(), masked);
    QCOMPARE(cmd->lineEdit()->echoMode(), masked ? QLineEdit::Password : QLineEdit::Normal);
    if (masked) {
        QVERIFY(cmd->lineEdit()->displayText() != text);
        QVERIFY(!cmd->lineEdit()->completer());
    }

    // Starts as the opposite of the expected value, so the comparison also fails if the command
    // signal never arrives.
    bool maskedWhenSent = !secretLine;
    // The mode is read while the command is being emitted, because it may change right after: in
    // the first row it is secret here and readable once the line has gone. The lambda refers to
    // local variables, so no command may be sent after this function returns.
    QObject::connect(cmd, &QCmdWidget::command, cmd, [&] { maskedWhenSent = cmd->isSecret(); });
    QTest::keyClick(cmd, Qt::Key_Return);
    QCOMPARE(window->commands, QStringList{text});
    QCOMPARE(maskedWhenSent, secretLine);
    QCOMPARE(cmd->getHistorial().contains(text), !secretLine);
    // Sent: the field is empty, and readable again once the server no longer echoes.
    QCOMPARE(cmd->lineEdit()->text(), QString());
    QCOMPARE(cmd->isSecret(), serverEchoes);
    QCOMPARE(cmd->lineEdit()->echoMode(), serverEchoes ? QLineEdit::Password : QLineEdit::Normal);
}

// A server that switches its echo with every character typed: nothing typed is lost, and the
// line stays masked from the first character typed under the mask.
void TestQCmdWidget::manySwitchesWhileTyping()
{
    QCmdWidget *cmd = window->cmd;
    cmd->clearEditText();
    const QString typed = QStringLiteral("sag hallo an alle im Wald, wie geht es euch?");
    for (int i = 0; i < typed.size(); ++i) {
        // Off for even positions, on for odd ones. The "s" is typed in the open; the "a" is the
        // first letter under the mask, and from then on switching off must not uncover the line.
        cmd->setSecret(i % 2 == 1);
        QTest::keyClick(cmd, typed.at(i).toLatin1());
        QCOMPARE(cmd->lineEdit()->text(), typed.left(i + 1));
        QCOMPARE(cmd->lineEdit()->echoMode(), i == 0 ? QLineEdit::Normal : QLineEdit::Password);
    }
    // The 44 characters end on an odd position, with the echo on. Switching it off lets the field
    // become readable once the line is sent; until then the mask holds, and so the line is not
    // stored.
    cmd->setSecret(false);
    QTest::keyClick(cmd, Qt::Key_Return);
    QCOMPARE(window->commands, QStringList{typed});
    QVERIFY(cmd->getHistorial().isEmpty());
    QCOMPARE(cmd->lineEdit()->echoMode(), QLineEdit::Normal);
}

QTEST_MAIN(TestQCmdWidget)
#include "tst_qcmdwidget.moc"
