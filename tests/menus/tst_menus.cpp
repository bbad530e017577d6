// The main window's menu actions: the two help texts, the version line with the about
// dialog, the settings and rules dialogs, and the shortcuts that reach them from anywhere in
// the window.

#include "tests/common/ActiveWindow.h"
#include "tests/common/ConfigFile.h"
#include "tests/common/EventLoopGuard.h"
#include "tests/common/ScratchFixture.h"
#include "tests/common/SilentNewsServer.h"
#include "tests/menus/HelpTexts.h"
#include "tests/menus/WindowFixture.h"

#include "dialogs/Info.h"
#include "dialogs/Rules.h"
#include "dialogs/Settings.h"
#include "mainwindow/Kelvor.h"
#include "theme/Themes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <memory>

using namespace WindowFixture;

namespace
{

// What a shortcut is expected to bring about. shortcuts() switches on it to choose the check that
// follows the key press.
enum class Effect { Funktionen, Navigation, SettingsDialog, RulesDialog, Quit };

} // namespace

// Lets Effect travel through QVariant, which the test data columns and QFETCH rely on. The macro
// has to stand at global scope, which is why the unnamed namespace is closed before it and opened
// again after it.
Q_DECLARE_METATYPE(Effect)

namespace
{

// Finds the output view by its object name; the result is null if no such child exists.
QTextBrowser *console(Kelvor &w)
{
    return w.findChild<QTextBrowser *>(QStringLiteral("txtConsole"));
}

// Enough lines that the console can scroll, and the view parked at the top.
void fillAndScrollToTop(QTextBrowser *view)
{
    QString lines;
    for (int i = 0; i < 200; ++i)
        lines += QStringLiteral("Zeile %1\n").arg(i);
    // Inserts at the view's own text cursor, like typed text, so the cursor moves along with the
    // new lines.
    view->insertPlainText(lines);
    // Starting from the top makes a later check for the bottom meaningful: the view can only get
    // there if printing scrolls it.
    view->verticalScrollBar()->setValue(0);
}

// True if the insertion point is behind the last character and nothing is selected.
// characterCount() includes the closing paragraph separator, so the last valid position is one
// less: an empty document counts 1 and its end is position 0.
bool cursorAtEnd(QTextBrowser *view)
{
    const QTextCursor c = view->textCursor();
    return !c.hasSelection() && c.position() == view->document()->characterCount() - 1;
}

QWidget *focusTarget(Kelvor &w, const QString &name)
{
    // The command line and the port box keep the focus themselves; their inner line edits
    // forward it to them.
    return w.findChild<QWidget *>(name);
}

} // namespace

class TestMenus : public QObject
{
    Q_OBJECT

    // Each test works in an empty directory of its own, where the window puts its logs.
    ScratchFixture m_scratch;
    // Declared after scratch, so it is destroyed first even if cleanup() did not run; the window
    // may still have a log open in that directory.
    std::unique_ptr<Kelvor> window;

private slots:
    void initTestCase() { SilentNewsServer::silenceNews(); }
    void init()
    {
        QVERIFY(m_scratch.enter());
        window = std::make_unique<Kelvor>();
    }
    void cleanup()
    {
        window.reset();
        m_scratch.leave();
    }

    void helpText_data();
    void helpText();
    void helpTextTakesColourOfLastOutput_data();
    void helpTextTakesColourOfLastOutput();
    void versionLineThenModalAboutDialog();
    void gameOutputArrivesWhileAboutDialogIsOpen();
    void ownTextsStayOutOfTheLog();
    void settingsDialogUpdatesWindowOnlyAfterClosing();
    void shortcuts_data();
    void shortcuts();
    void everyEntryHasALetterOfItsOwn();
};

void TestMenus::helpText_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<QString>("thirdLine");
    QTest::addColumn<QList<int>>("indentedLines"); // 1-based
    QTest::addColumn<QString>("lastLine");

    QTest::newRow("F11 Funktionen") << int(Qt::Key_F11) << HelpTexts::funktionen() << 19
                                    << QStringLiteral("<Kelvor> Funktionen: ") << QList<int>{12, 15, 19}
                                    << QStringLiteral("           Z.B. für Backups wichtig.");
    // The null last line tells helpText() to expect two empty pieces at the end, which come from
    // the text's two closing line feeds.
    QTest::newRow("F12 Navigation") << int(Qt::Key_F12) << HelpTexts::navigation() << 38
                                    << QStringLiteral("<Kelvor> Navigation: ") << QList<int>{} << QString();
}

// Each press prints the whole text once more below what is there, shows the bottom of the
// console and leaves the insertion point at the end.
void TestMenus::helpText()
{
    QFETCH(int, key);
    QFETCH(QString, expected);
    QFETCH(int, lineCount);
    QFETCH(QString, thirdLine);
    QFETCH(QList<int>, indentedLines);
    QFETCH(QString, lastLine);

    QVERIFY(showActive(*window));
    QTextBrowser *view = console(*window);
    QVERIFY(view);
    fillAndScrollToTop(view);
    QWidget *cmd = focusTarget(*window, QStringLiteral("cbCmd"));
    cmd->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), cmd);

    for (int press = 1; press <= 2; ++press) {
        const QString before = view->toPlainText();
        view->verticalScrollBar()->setValue(0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));

        const QString after = view->toPlainText();
        QVERIFY2(after.startsWith(before), qPrintable(QStringLiteral("press %1").arg(press)));
        const QString printed = after.mid(before.size());
        QCOMPARE(printed, expected);

        const QStringList lines = printed.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), lineCount);
        QVERIFY(lines.at(0).isEmpty() && lines.at(1).isEmpty());
        QCOMPARE(lines.at(2), thirdLine);
        for (int n : indentedLines) {
            const QString &line = lines.at(n - 1);
            QVERIFY2(line.startsWith(QString(11, QLatin1Char(' '))) && line.at(11) != QLatin1Char(' '),
                     qPrintable(line));
        }
        if (!lastLine.isNull())
            QCOMPARE(lines.last(), lastLine); // no line feed after it
        else
            QVERIFY(lines.at(lineCount - 1).isEmpty() && lines.at(lineCount - 2).isEmpty());

        QScrollBar *bar = view->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(cursorAtEnd(view));
    }
}

void TestMenus::helpTextTakesColourOfLastOutput_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("Funktionen") << QStringLiteral("actionFunktionen");
    QTest::newRow("Navigation") << QStringLiteral("actionNavigation");
}

// Plain insertion: the help text carries the colour the last game output left at the cursor
// and its own characters are not interpreted.
void TestMenus::helpTextTakesColourOfLastOutput()
{
    QFETCH(QString, action);
    QTextBrowser *view = console(*window);
    // The escape sequence switches the foreground to red in the middle of the text, so "Feuer" and
    // "rot" end up with different colours.
    const QByteArray red("Feuer \x1b[31mrot");
    window->addText(red.constData(), red.size());
    const int redPos = view->toPlainText().indexOf(QLatin1String("rot"));
    QVERIFY(redPos >= 0);
    // The end of the document before the action runs, and so the position where the help text
    // begins.
    const int start = view->document()->characterCount() - 1;

    window->findChild<QAction *>(action)->trigger();

    QTextCursor at(view->document());
    // charFormat() describes the character before the cursor, so redPos + 1 reads the "r" of
    // "rot".
    at.setPosition(redPos + 1);
    const QBrush redBrush = at.charFormat().foreground();
    // The help text opens with two line feeds at start and start + 1, then "<" at start + 2; the
    // cursor behind it reads that character's format.
    at.setPosition(start + 3); // inside "<Kelvor>" of the third line
    QCOMPARE(at.charFormat().foreground(), redBrush);
    at.setPosition(1); // inside "Feuer", before the colour was set
    QVERIFY(at.charFormat().foreground() != redBrush);
}

void TestMenus::versionLineThenModalAboutDialog()
{
    QVERIFY(showActive(*window));
    QTextBrowser *view = console(*window);
    const QString before = view->toPlainText();

    bool sawInfo = false;
    bool sawModal = false;
    QString textWhileOpen;
    closeModalSoon([&](QWidget *modal) {
        sawInfo = qobject_cast<Info *>(modal) != nullptr;
        sawModal = modal && modal->isVisible() && modal->isModal();
        textWhileOpen = view->toPlainText();
    });
    window->findChild<QAction *>(QStringLiteral("actionInfo"))->trigger();

    QVERIFY(sawInfo);
    QVERIFY(sawModal);
    QCOMPARE(textWhileOpen, before + HelpTexts::versionLine());
    QCOMPARE(view->toPlainText(), before + HelpTexts::versionLine());
    QVERIFY(cursorAtEnd(view));
    QVERIFY(!QApplication::activeModalWidget());
}

// The about dialog runs its own event loop: a live connection keeps printing behind it, and
// the main window takes keys again once it is closed.
void TestMenus::gameOutputArrivesWhileAboutDialogIsOpen()
{
    QTcpServer game;
    QVERIFY(game.listen(QHostAddress::LocalHost));
    QVERIFY(showActive(*window));
    auto *addr = window->findChild<QLineEdit *>(QStringLiteral("txtAddr"));
    addr->setText(QStringLiteral("127.0.0.1"));
    window->findChild<QSpinBox *>(QStringLiteral("sbPort"))->setValue(game.serverPort());
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btConnect")), Qt::LeftButton);
    QTRY_VERIFY(game.hasPendingConnections());
    std::unique_ptr<QTcpSocket> peer(game.nextPendingConnection());
    QTextBrowser *view = console(*window);

    bool arrivedWhileOpen = false;
    bool wasInfo = false;
    closeModalSoon([&](QWidget *modal) {
        wasInfo = qobject_cast<Info *>(modal) != nullptr;
        peer->write("Ein Ork betritt den Raum.\r\n");
        arrivedWhileOpen = QTest::qWaitFor(
            [&] { return view->toPlainText().contains(QLatin1String("Ein Ork betritt den Raum.")); }, 10000);
    });
    window->findChild<QAction *>(QStringLiteral("actionInfo"))->trigger();
    QVERIFY(wasInfo);
    QVERIFY(arrivedWhileOpen);
    QVERIFY(view->toPlainText().indexOf(HelpTexts::versionLine()) <
            view->toPlainText().indexOf(QLatin1String("Ein Ork")));

    // The offscreen platform has no window manager to hand the activation back.
    QVERIFY(!QApplication::activeModalWidget());
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    const QString before = view->toPlainText();
    QTest::keyClick(window.get(), Qt::Key_F12);
    QCOMPARE(view->toPlainText(), before + HelpTexts::navigation());
}

// The client's own texts go to the screen only; game output still reaches the log.
void TestMenus::ownTextsStayOutOfTheLog()
{
    QDir logs(m_scratch.filePath(QStringLiteral("logs")));
    QVERIFY(logs.exists());

    QVERIFY(showActive(*window));
    auto *log = window->findChild<QCheckBox *>(QStringLiteral("cbLog"));
    QTest::mouseClick(log, Qt::LeftButton);
    QVERIFY(log->isChecked());
    const QByteArray game("Spieltext vom Server\n");
    window->addText(game.constData(), game.size());

    window->findChild<QAction *>(QStringLiteral("actionFunktionen"))->trigger();
    window->findChild<QAction *>(QStringLiteral("actionNavigation"))->trigger();
    closeModalSoon([](QWidget *) {});
    window->findChild<QAction *>(QStringLiteral("actionInfo"))->trigger();
    window.reset(); // closes and flushes the log

    const QStringList files = logs.entryList({QStringLiteral("*.log")}, QDir::Files);
    QCOMPARE(files.size(), 1);
    QFile file(logs.filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(file.readAll());
    QVERIFY2(logged.contains(QLatin1String("Spieltext vom Server")), qPrintable(logged));
    QVERIFY(!logged.contains(QLatin1String("Funktionen")));
    QVERIFY(!logged.contains(QLatin1String("Navigation")));
    QVERIFY(!logged.contains(QLatin1String("Version")));
}

void TestMenus::settingsDialogUpdatesWindowOnlyAfterClosing()
{
    QVERIFY(showActive(*window));
    auto *btn1 = window->findChild<QPushButton *>(QStringLiteral("btn1"));
    auto *cmd = window->findChild<QComboBox *>(QStringLiteral("cbCmd"));
    const QString captionBefore = btn1->text();
    const QString windowSheetBefore = window->styleSheet();
    const QString cmdSheetBefore = cmd->styleSheet();
    Theme::Colors amber;
    QVERIFY(Theme::colors(3, &amber));
    QVERIFY(windowSheetBefore != Theme::sheet(Theme::Sheet::Window, amber)); // the default theme is dark

    bool sawSettings = false;
    QString captionWhileOpen, windowSheetWhileOpen, cmdSheetWhileOpen;
    closeModalSoon([&](QWidget *modal) {
        sawSettings = qobject_cast<Settings *>(modal) != nullptr;
        if (!sawSettings)
            return;
        auto *text1 = modal->findChild<QLineEdit *>(QStringLiteral("leButtonText1"));
        text1->setFocus();
        text1->selectAll();
        QTest::keyClicks(text1, QStringLiteral("Schlagen"));
        modal->findChild<QComboBox *>(QStringLiteral("cmbTheme"))->setCurrentIndex(3);
        captionWhileOpen = btn1->text();
        windowSheetWhileOpen = window->styleSheet();
        cmdSheetWhileOpen = cmd->styleSheet();
    });
    window->findChild<QAction *>(QStringLiteral("actionEinstellungen"))->trigger();

    QVERIFY(sawSettings);
    QCOMPARE(captionWhileOpen, captionBefore);
    QCOMPARE(windowSheetWhileOpen, windowSheetBefore);
    QCOMPARE(cmdSheetWhileOpen, cmdSheetBefore);
    QCOMPARE(btn1->text(), QStringLiteral("F1: Schlagen"));
    QCOMPARE(window->styleSheet(), Theme::sheet(Theme::Sheet::Window, amber));
    QCOMPARE(cmd->styleSheet(), Theme::sheet(Theme::Sheet::CommandLine, amber));
}

// Crosses four focus places with five keys, giving 20 rows named like "cbCmd Ctrl+S". Key and
// modifiers are stored as int and turned back into Qt types when the key is sent.
void TestMenus::shortcuts_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<Effect>("effect");

    const QStringList places{QStringLiteral("cbCmd"), QStringLiteral("txtAddr"), QStringLiteral("sbPort"),
                             QStringLiteral("txtConsole")};
    for (const QString &place : places) {
        const QByteArray p = place.toUtf8();
        QTest::newRow((p + " F11").constData()) << place << int(Qt::Key_F11) << 0 << Effect::Funktionen;
        QTest::newRow((p + " F12").constData()) << place << int(Qt::Key_F12) << 0 << Effect::Navigation;
        QTest::newRow((p + " Ctrl+S").constData())
            << place << int(Qt::Key_S) << int(Qt::ControlModifier) << Effect::SettingsDialog;
        QTest::newRow((p + " Ctrl+R").constData())
            << place << int(Qt::Key_R) << int(Qt::ControlModifier) << Effect::RulesDialog;
        QTest::newRow((p + " Esc").constData()) << place << int(Qt::Key_Escape) << 0 << Effect::Quit;
    }
}

// Real key presses on whatever widget has the focus reach the menu actions.
void TestMenus::shortcuts()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(Effect, effect);

    QVERIFY(showActive(*window));
    QTextBrowser *view = console(*window);
    QWidget *target = focusTarget(*window, focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    const QString before = view->toPlainText();
    auto press = [&] {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    };

    switch (effect) {
    case Effect::Funktionen:
        press();
        QCOMPARE(view->toPlainText(), before + HelpTexts::funktionen());
        break;
    case Effect::Navigation:
        press();
        QCOMPARE(view->toPlainText(), before + HelpTexts::navigation());
        break;
    case Effect::SettingsDialog: {
        bool sawSettings = false;
        closeModalSoon([&](QWidget *modal) { sawSettings = qobject_cast<Settings *>(modal) != nullptr; });
        press();
        QVERIFY(sawSettings);
        QCOMPARE(view->toPlainText(), before);
        break;
    }
    case Effect::RulesDialog: {
        bool sawRules = false;
        closeModalSoon([&](QWidget *modal) { sawRules = qobject_cast<Rules *>(modal) != nullptr; });
        press();
        QVERIFY(sawRules);
        QCOMPARE(view->toPlainText(), before);
        break;
    }
    case Effect::Quit: {
        // Quitting ends the event loop with code 0; the guard ends it with 1 if the key is lost.
        EventLoopGuard guard(10000, 1);
        QTimer::singleShot(0, qApp, press);
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(view->toPlainText(), before);
        break;
    }
    }
}

// Every menu and every entry has a letter (&) to reach it by keyboard, none twice among what is
// seen together (the menu bar; one menu), and the menu bar's letters, taken with Alt, take no
// key the window has already (the walking keys of the letter block, the other shortcuts).
void TestMenus::everyEntryHasALetterOfItsOwn()
{
    auto *bar = window->findChild<QMenuBar *>(QStringLiteral("menuBar"));
    QVERIFY(bar);
    const auto letterOf = [](const QString &text) {
        const int at = text.indexOf(QLatin1Char('&'));
        return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
    };
    const auto checkRow = [&](const QList<QAction *> &actions, const QString &where, QSet<QChar> *letters) {
        for (const QAction *action : actions) {
            if (action->isSeparator())
                continue;
            const QChar letter = letterOf(action->text());
            QVERIFY2(!letter.isNull(), qPrintable(where + QStringLiteral(": ") + action->text()));
            QVERIFY2(!letters->contains(letter), qPrintable(where + QStringLiteral(": ") + action->text()));
            letters->insert(letter);
        }
    };
    QSet<QChar> barLetters;
    checkRow(bar->actions(), QStringLiteral("Menüleiste"), &barLetters);
    QCOMPARE(barLetters.size(), 5);
    for (QMenu *menu : bar->findChildren<QMenu *>()) {
        QSet<QChar> letters;
        checkRow(menu->actions(), menu->title(), &letters);
    }

    // Alt with a letter of the menu bar is no other key of the window.
    QList<QKeySequence> taken;
    for (const QShortcut *shortcut : window->findChildren<QShortcut *>())
        taken << shortcut->key();
    for (const QAction *action : window->findChildren<QAction *>())
        taken << action->shortcuts();
    QCOMPARE(taken.count(QKeySequence(Qt::ALT + Qt::Key_U)), 1); // the letter-block walk is among them
    for (const QChar letter : qAsConst(barLetters)) {
        const QKeySequence withAlt = QKeySequence::mnemonic(QStringLiteral("&") + letter);
        QVERIFY2(!taken.contains(withAlt), qPrintable(withAlt.toString()));
    }
}

// Generates main() with the application object. The test class is declared in this source file, so
// its moc output has to be included after it.
QTEST_MAIN(TestMenus)
#include "tst_menus.moc"
