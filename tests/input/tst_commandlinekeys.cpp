// The command line's keys beyond the classic ones: word completion on Ctrl+Space, and the
// switch "Eingabe wie in anderen Clients" (Up, Return, Tab), each with the switch off (the
// classic behaviour, unchanged) and on.

#include "completion/WordMemory.h"
#include "input/CommandLineKeys.h"
#include "input/QCmdWidget.h"
#include "tests/input/CmdLineWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace
{

// The command line with a field after it in the focus chain, and the completion keys on it.
class Window : public CmdLineWindow
{
public:
    Window()
    {
        next = new QLineEdit(this);
        next->setGeometry(0, 30, 300, 30);
        keys = new CommandLineKeys(cmd, &words);
    }

    WordMemory words;
    QLineEdit *next;
    CommandLineKeys *keys;
};

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

class TestCommandLineKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ctrlSpaceCompletes_data();
    void ctrlSpaceCompletes();
    void ctrlSpaceTakesThePlaceOfTheInlineCompletion();
    void nothingCompletedWhileSecret();
    void tab_data();
    void tab();
    void returnWithInlineCompletion_data();
    void returnWithInlineCompletion();
    void upAfterSending_data();
    void upAfterSending();
    void upOnATypedLine();
    void keypadStaysWithWalking();

private:
    void send(const QString &line)
    {
        QTest::keyClicks(window->cmd, line);
        QTest::keyClick(window->cmd, Qt::Key_Return);
    }
    QString field() const { return window->cmd->lineEdit()->text(); }
    int cursor() const { return window->cmd->lineEdit()->cursorPosition(); }

    Window *window = nullptr;
};

void TestCommandLineKeys::init()
{
    window = new Window;
    QVERIFY(window->showWithLineFocused());
}

void TestCommandLineKeys::cleanup()
{
    delete window;
    window = nullptr;
}

void TestCommandLineKeys::ctrlSpaceCompletes_data()
{
    QTest::addColumn<bool>("likeOthers");
    QTest::newRow("switch off") << false;
    QTest::newRow("switch on") << true;
}

void TestCommandLineKeys::ctrlSpaceCompletes()
{
    QFETCH(bool, likeOthers);
    window->keys->setLikeOtherClients(likeOthers);
    window->words.learnReceived(s("Der Drache bewacht den Drachenhort."));

    QTest::keyClicks(window->cmd, s("sag Drach"));
    QTest::keyClick(window->cmd, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(field(), s("sag Drachenhort"));
    QCOMPARE(cursor(), field().size());
    QTest::keyClick(window->cmd, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(field(), s("sag Drache"));
    QTest::keyClick(window->cmd, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(field(), s("sag Drach"));
    QTest::keyClick(window->cmd, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(field(), s("sag Drachenhort"));

    // Typing on starts a new round with the next word.
    QTest::keyClicks(window->cmd, s(" und Dr"));
    QTest::keyClick(window->cmd, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(field(), s("sag Drachenhort und Drachenhort"));
    QTest::keyClick(window->cmd, Qt::Key_Return);
    QCOMPARE(window->commands, QStringList{s("sag Drachenhort und Drachenhort")});
    QVERIFY(window->cmd->hasFocus());
}

void TestCommandLineKeys::ctrlSpaceTakesThePlaceOfTheInlineCompletion()
{
    // The history offers "schau" for "s"; the words know "Schatz". The history's offer makes way.
    send(s("schau"));
    window->words.learnReceived(s("Ein Schatz!"));
    QTest::keyClicks(window->cmd, s("s"));
    QCOMPARE(field(), s("schau"));
    QTest::keyClick(window->cmd, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(field(), s("schatz"));
    QVERIFY(!window->cmd->lineEdit()->hasSelectedText());
    QTest::keyClick(window->cmd, Qt::Key_Return);
    QCOMPARE(window->commands.last(), s("schatz"));

    // Nothing to complete: the line stays as it is, the offer included.
    QTest::keyClicks(window->cmd, s("scha"));
    QCOMPARE(field(), s("schau"));
    window->words.clear();
    QTest::keyClick(window->cmd, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(field(), s("schau"));
}

void TestCommandLineKeys::nothingCompletedWhileSecret()
{
    window->words.learnReceived(s("Drachenhort"));
    window->cmd->setSecret(true);
    QTest::keyClicks(window->cmd, s("Dra"));
    QVERIFY(!window->keys->completeWord());
    QTest::keyClick(window->cmd, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(field(), s("Dra"));
}

void TestCommandLineKeys::tab_data()
{
    QTest::addColumn<bool>("likeOthers");
    QTest::newRow("switch off: Tab keeps its focus chain") << false;
    QTest::newRow("switch on: Tab completes") << true;
}

void TestCommandLineKeys::tab()
{
    QFETCH(bool, likeOthers);
    window->keys->setLikeOtherClients(likeOthers);
    window->words.learnReceived(s("Im Drachenhort"));
    QTest::keyClicks(window->cmd, s("sag Drach"));
    QTest::keyClick(window->cmd, Qt::Key_Tab);
    if (!likeOthers) {
        QTRY_VERIFY(window->next->hasFocus());
        QCOMPARE(field(), s("sag Drach"));
        return;
    }
    QCOMPARE(field(), s("sag Drachenhort"));
    QVERIFY(window->cmd->hasFocus());
    // Nothing more to complete: Tab still stays in the line, so the next letters never land
    // in another field.
    QTest::keyClicks(window->cmd, s(" xyz"));
    QTest::keyClick(window->cmd, Qt::Key_Tab);
    QVERIFY(window->cmd->hasFocus());
    QCOMPARE(field(), s("sag Drachenhort xyz"));
    // Shift+Tab leaves the line as always.
    QTest::keyClick(window->cmd, Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(!window->cmd->hasFocus());
}

void TestCommandLineKeys::returnWithInlineCompletion_data()
{
    QTest::addColumn<bool>("likeOthers");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("keyBeforeReturn"); // 0 for none
    QTest::addColumn<QString>("sent");

    // The history holds "schau" and "winke".
    QTest::newRow("off: the completion is sent") << false << "s" << 0 << "schau";
    QTest::newRow("off: another letter, another completion") << false << "w" << 0 << "winke";
    QTest::newRow("on: only what was typed") << true << "s" << 0 << "s";
    QTest::newRow("on: only what was typed, w") << true << "w" << 0 << "w";
    QTest::newRow("on: Right takes the completion") << true << "s" << int(Qt::Key_Right) << "schau";
    QTest::newRow("on: End takes the completion") << true << "sc" << int(Qt::Key_End) << "schau";
    QTest::newRow("on: a whole entry typed") << true << "schau" << 0 << "schau";
    QTest::newRow("on: typed past the entry") << true << "schaue" << 0 << "schaue";
}

void TestCommandLineKeys::returnWithInlineCompletion()
{
    QFETCH(bool, likeOthers);
    QFETCH(QString, typed);
    QFETCH(int, keyBeforeReturn);
    QFETCH(QString, sent);

    send(s("schau"));
    send(s("winke"));
    window->keys->setLikeOtherClients(likeOthers);
    QTest::keyClicks(window->cmd, typed);
    if (keyBeforeReturn)
        QTest::keyClick(window->cmd, Qt::Key(keyBeforeReturn));
    QTest::keyClick(window->cmd, Qt::Key_Return);
    QCOMPARE(window->commands.last(), sent);
    QCOMPARE(window->cmd->getHistorial().last(), sent);
    QCOMPARE(field(), QString());
}

void TestCommandLineKeys::upAfterSending_data()
{
    QTest::addColumn<bool>("likeOthers");
    QTest::addColumn<QString>("keys"); // U Up, D Down
    QTest::addColumn<QStringList>("shown");

    // After "sag eins", "sag zwei", "sag drei" the classic line stands on the oldest entry.
    QTest::newRow("off: Up does nothing, Down shows the second")
        << false << "UDDD" << QStringList{"", "sag zwei", "sag drei", "sag drei"};
    QTest::newRow("on: Up recalls the command just sent, then older ones")
        << true << "UUUU" << QStringList{"sag drei", "sag zwei", "sag eins", "sag eins"};
    QTest::newRow("on: Down comes back and ends on a new line")
        << true << "UUDDD" << QStringList{"sag drei", "sag zwei", "sag drei", "", ""};
    QTest::newRow("on: Down on a new line does nothing") << true << "DU" << QStringList{"", "sag drei"};
}

void TestCommandLineKeys::upAfterSending()
{
    QFETCH(bool, likeOthers);
    QFETCH(QString, keys);
    QFETCH(QStringList, shown);

    window->keys->setLikeOtherClients(likeOthers);
    send(s("sag eins"));
    send(s("sag zwei"));
    send(s("sag drei"));
    QStringList seen;
    for (const QChar k : keys) {
        QTest::keyClick(window->cmd, k == QLatin1Char('U') ? Qt::Key_Up : Qt::Key_Down);
        seen << field();
    }
    QCOMPARE(seen, shown);
    // What is recalled is sent as it stands, and the next Up recalls that one.
    if (likeOthers) {
        QTest::keyClick(window->cmd, Qt::Key_Up);
        const QString recalled = field();
        QTest::keyClick(window->cmd, Qt::Key_Return);
        QCOMPARE(window->commands.last(), recalled);
        QTest::keyClick(window->cmd, Qt::Key_Up);
        QCOMPARE(field(), recalled);
    }
}

void TestCommandLineKeys::upOnATypedLine()
{
    window->keys->setLikeOtherClients(true);
    send(s("sag eins"));
    send(s("sag zwei"));
    QTest::keyClick(window->cmd, Qt::Key_Up);
    QTest::keyClick(window->cmd, Qt::Key_Up);
    QCOMPARE(field(), s("sag eins"));
    // Changing the recalled entry makes it a line of the player's own: Up starts again from
    // the newest entry.
    QTest::keyClick(window->cmd, Qt::Key_End);
    QTest::keyClicks(window->cmd, s("x"));
    QTest::keyClick(window->cmd, Qt::Key_Up);
    QCOMPARE(field(), s("sag zwei"));
}

void TestCommandLineKeys::keypadStaysWithWalking()
{
    window->keys->setLikeOtherClients(true);
    send(s("norden"));
    // Keypad Enter, 8 and 2 (Up and Down with Num Lock off) are the window's walking keys.
    QTest::keyClick(window->cmd, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(window->cmd, Qt::Key_Up, Qt::KeypadModifier);
    QTest::keyClick(window->cmd, Qt::Key_8, Qt::KeypadModifier);
    QCOMPARE(window->numPadKeys(), (QList<int>{Qt::Key_Enter, Qt::Key_Up, Qt::Key_8}));
    QCOMPARE(window->commands, QStringList{s("norden")});
    QCOMPARE(field(), QString());
}

QTEST_MAIN(TestCommandLineKeys)
#include "tst_commandlinekeys.moc"
