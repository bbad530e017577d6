// The reading pane and the find bar on their own: a console, a pane over its scrollback and a
// find bar in one column, as the main window places them.

#include "console/ConsoleText.h"
#include "console/LineRenderer.h"
#include "console/QFindBar.h"
#include "console/QReadingPane.h"
#include "console/QTextConsole.h"
#include "scrollback/ScrollbackStore.h"
#include "tests/common/ConsoleView.h"
#include "tests/scrollback/DragonLines.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace
{

constexpr int ScrollToBottom = 268435455;

QString lineText(qint64 i)
{
    return QStringLiteral("Zeile %1").arg(i);
}

using consoleview::lineAt;

// A window with the console area of the main window: find bar, pane, console.
struct Area {
    QWidget window;
    QTextConsole *console;
    QReadingPane *pane;
    QFindBar *bar;
    QAction *quit;
    int lines = 0;

    Area()
    {
        auto *column = new QVBoxLayout(&window);
        console = new QTextConsole(&window);
        console->setFont(QFont(QStringLiteral("Monospace"), 10));
        bar = new QFindBar(&window);
        pane = new QReadingPane(console, &window);
        column->addWidget(bar);
        column->addWidget(pane, 2);
        column->addWidget(console, 1);
        // The window's quit key, as in the main window.
        quit = new QAction(&window);
        quit->setShortcut(QKeySequence(Qt::Key_Escape));
        window.addAction(quit);
        window.resize(700, 600);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Appends lines the way the main window shows a chunk: inserted, then to the bottom.
    void add(int count, const QString &extra = QString())
    {
        QString chunk;
        for (int i = 0; i < count; ++i, ++lines) {
            if (lines)
                chunk += QLatin1Char('\n');
            chunk += lineText(lines) + extra;
        }
        console->insertAnsiText(chunk);
        console->verticalScrollBar()->setValue(ScrollToBottom);
    }

    // The text of the line at the top (or bottom) of a view.
    static QString top(QTextEdit *view)
    {
        return lineAt(view->document(), view->cursorForPosition(QPoint(4, 2)).position());
    }
    static QString bottom(QTextEdit *view)
    {
        return lineAt(view->document(),
                      view->cursorForPosition(QPoint(4, view->viewport()->height() - 3)).position());
    }
    // The pixel position in the console's document of a stored line it holds.
    int yOf(int line) const
    {
        for (QTextBlock b = console->document()->firstBlock(); b.isValid(); b = b.next()) {
            qint64 at = -1;
            int column = 0;
            if (console->placeOf(b.position(), &at, &column) && at == line)
                return int(console->document()->documentLayout()->blockBoundingRect(b).top());
        }
        return -1;
    }
    bool consoleAtBottom() const
    {
        return console->verticalScrollBar()->value() == console->verticalScrollBar()->maximum();
    }
    // Selects [from, to) of stored lines in the pane.
    void selectInPane(qint64 fromLine, int fromColumn, qint64 toLine, int toColumn)
    {
        QTextCursor selection(pane->document());
        selection.setPosition(pane->positionOf(fromLine, fromColumn));
        selection.setPosition(pane->positionOf(toLine, toColumn), QTextCursor::KeepAnchor);
        pane->setTextCursor(selection);
    }
};

int lineNumber(const QString &text)
{
    return text.mid(6).section(QLatin1Char(' '), 0, 0).toInt();
}

void wheel(QWidget *viewport, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWheelEvent event(QPointF(20, 20), viewport->mapToGlobal(QPoint(20, 20)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
}

} // namespace

class TestReadingPane : public QObject
{
    Q_OBJECT

private slots:
    void viewOverTheStore();
    void fontFollowsTheConsole();
    void fontChangeKeepsThePlace_data();
    void fontChangeKeepsThePlace();
    void scrollingTheConsoleUpOpensThePane_data();
    void scrollingTheConsoleUpOpensThePane();
    void scrollingDownAtTheBottomKeepsItClosed();
    void wheelInThePane();
    void topLineStaysWhileTextArrives();
    void topLineStaysWhenOldLinesAreDropped_data();
    void topLineStaysWhenOldLinesAreDropped();
    void topLineStaysWhenTheConsoleLetsLinesGo();
    void scrollingThePaneToItsEndClosesIt();
    void pageKeys();
    void copyGivesPlainText_data();
    void copyGivesPlainText();
    void selectAllCopiesEveryLine();
    void contextMenuCopies();
    void find_data();
    void find();
    void findAcrossContinuation_data();
    void findAcrossContinuation();
    void findAtLineOneOfAMillion();
    void findBarKeys_data();
    void findBarKeys();
    void escapeInTheFindBarDoesNotQuit();
};

void TestReadingPane::viewOverTheStore()
{
    Area a;
    a.add(5000, QStringLiteral(" \x1b[31mrot\x1b[0m"));
    QVERIFY(!a.pane->isOpen());
    QVERIFY(!a.pane->isVisible());
    // The console's document holds only the newest lines; the pane reaches the oldest.
    qint64 consoleFirst = -1;
    int column = 0;
    QVERIFY(a.console->placeOf(0, &consoleFirst, &column));
    QVERIFY2(consoleFirst > 0, qPrintable(QStringLiteral("%1 lines from %2, text %3")
                                              .arg(a.console->lineCount())
                                              .arg(consoleFirst)
                                              .arg(a.console->document()->firstBlock().text())));
    a.pane->openAtLine(0);
    QVERIFY(a.pane->isOpen());
    QVERIFY(a.pane->document() != a.console->document());
    QCOMPARE(Area::top(a.pane), lineText(0) + QStringLiteral(" rot"));
    // Its scroll bar spans every stored line: at the top now, a page short of the end at most.
    QScrollBar *bar = a.pane->scrollbackBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->maximum(), 5000 - a.pane->pageLines());
    QCOMPARE(bar->pageStep(), a.pane->pageLines());
    // The colours come from the store.
    QTextCursor c(a.pane->document());
    c.setPosition(a.pane->positionOf(11, 10));
    QCOMPARE(c.charFormat().foreground().color(), QColor(187, 0, 0));
    // The console still ignores clicks: its cursor stays at the end.
    const int before = a.console->textCursor().position();
    QTest::mouseClick(a.console->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(a.console->textCursor().position(), before);
}

void TestReadingPane::fontFollowsTheConsole()
{
    Area a;
    a.add(10);
    QFont big = a.console->font();
    big.setPointSize(big.pointSize() + 6);
    a.console->setFont(big);
    QCOMPARE(a.pane->font(), big);
    // Ctrl + wheel over the pane changes the console's font, and the pane's with it.
    a.pane->openAtLine(0);
    wheel(a.pane->viewport(), 120, Qt::ControlModifier);
    QVERIFY(a.console->font().pointSize() > big.pointSize());
    QCOMPARE(a.pane->font(), a.console->font());
    QCOMPARE(a.pane->document()->defaultFont().pointSize(), a.console->font().pointSize());
}

void TestReadingPane::fontChangeKeepsThePlace_data()
{
    QTest::addColumn<int>("delta");
    QTest::newRow("larger") << 120;
    QTest::newRow("smaller") << -120;
}

// Ctrl + wheel lays out the console's live lines and the pane's window anew in the new size:
// the pane keeps the line the player was reading at its top, the console the newest in view.
void TestReadingPane::fontChangeKeepsThePlace()
{
    QFETCH(int, delta);
    Area a;
    a.add(6000);
    a.pane->openAtLine(2500);
    QCOMPARE(Area::top(a.pane), lineText(2500));
    wheel(a.console->viewport(), delta, Qt::ControlModifier);
    QCOMPARE(a.pane->font(), a.console->font());
    QTRY_COMPARE(Area::top(a.pane), lineText(2500));
    QTRY_COMPARE(Area::bottom(a.console), lineText(5999));
    QVERIFY(a.consoleAtBottom());
    QVERIFY(a.pane->isOpen());
    // And it stays there as text goes on arriving.
    a.add(10);
    QCoreApplication::processEvents();
    QCOMPARE(Area::top(a.pane), lineText(2500));
}

void TestReadingPane::scrollingTheConsoleUpOpensThePane_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("wheel") << QStringLiteral("wheel");
    QTest::newRow("arrow of the scroll bar") << QStringLiteral("step");
    QTest::newRow("click above the thumb") << QStringLiteral("page");
    QTest::newRow("drag of the thumb") << QStringLiteral("drag");
}

void TestReadingPane::scrollingTheConsoleUpOpensThePane()
{
    QFETCH(QString, how);
    Area a;
    a.add(400);
    QVERIFY(a.consoleAtBottom());
    QScrollBar *bar = a.console->verticalScrollBar();
    const int topBefore = lineNumber(Area::top(a.console));
    QSignalSpy opened(a.pane, &QReadingPane::openChanged);

    if (how == QLatin1String("wheel")) {
        wheel(a.console->viewport(), 120);
    } else if (how == QLatin1String("step")) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (how == QLatin1String("page")) {
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else {
        bar->setSliderDown(true);
        bar->setSliderPosition(a.yOf(100));
    }

    QVERIFY(a.pane->isOpen());
    QVERIFY(a.pane->isVisible());
    QCOMPARE(opened.count(), 1);
    // The console keeps following the output, now below the pane and smaller.
    QVERIFY(a.consoleAtBottom());
    QCOMPARE(Area::bottom(a.console), lineText(399));
    QVERIFY(a.console->height() < a.pane->height());
    const int paneTop = lineNumber(Area::top(a.pane));
    QCOMPARE(a.pane->topLine(), qint64(paneTop));
    if (how == QLatin1String("drag")) {
        QCOMPARE(paneTop, 100);
        // Dragging on moves the pane, not the console.
        bar->setSliderPosition(a.yOf(50));
        QCOMPARE(Area::top(a.pane), lineText(50));
        QVERIFY(a.consoleAtBottom());
        bar->setSliderDown(false);
    } else {
        // Scrolled up from where the console was, by at most a page.
        QVERIFY2(paneTop < topBefore, qPrintable(QStringLiteral("%1 %2").arg(paneTop).arg(topBefore)));
        QVERIFY(paneTop > topBefore - 60);
    }
    // The top line shows whole, not cut in the middle.
    QTextCursor topLine(a.pane->document());
    topLine.setPosition(a.pane->positionOf(a.pane->topLine(), 0));
    QVERIFY(qAbs(a.pane->cursorRect(topLine).top()) <= 1);
}

void TestReadingPane::scrollingDownAtTheBottomKeepsItClosed()
{
    Area a;
    a.add(400);
    a.console->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    a.console->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QVERIFY(!a.pane->isOpen());
    // The program's own scrolling (every chunk) never opens it either.
    a.console->verticalScrollBar()->setValue(0);
    QVERIFY(!a.pane->isOpen());
}

void TestReadingPane::wheelInThePane()
{
    // The wheel scrolls the pane a few lines at a time; down at the end it closes.
    Area a;
    a.add(3000);
    a.pane->openAtLine(1000);
    wheel(a.pane->viewport(), 120);
    const qint64 up = a.pane->topLine();
    QVERIFY(up < 1000 && up >= 990);
    QCOMPARE(Area::top(a.pane), lineText(up));
    QCOMPARE(a.pane->scrollbackBar()->value(), int(up));
    wheel(a.pane->viewport(), -240);
    QVERIFY(a.pane->topLine() > 1000);
    for (int i = 0; i < 2000 && a.pane->isOpen(); ++i)
        wheel(a.pane->viewport(), -120);
    QVERIFY(!a.pane->isOpen());
    QVERIFY(a.consoleAtBottom());
}

void TestReadingPane::topLineStaysWhileTextArrives()
{
    Area a;
    a.add(300);
    a.pane->openAtLine(120);
    QCOMPARE(Area::top(a.pane), lineText(120));
    const int value = a.pane->scrollbackBar()->value();
    const int maximum = a.pane->scrollbackBar()->maximum();
    for (int chunk = 0; chunk < 20; ++chunk) {
        a.add(50, QStringLiteral(" \x1b[32mgrün\x1b[0m"));
        QCoreApplication::processEvents();
        QCOMPARE(Area::top(a.pane), lineText(120));
    }
    // The bar grew below the pane's place and stayed where it was.
    QCOMPARE(a.pane->scrollbackBar()->value(), value);
    QCOMPARE(a.pane->scrollbackBar()->maximum(), maximum + 1000);
    QVERIFY(a.pane->isOpen());
    QVERIFY(a.consoleAtBottom());
    QTRY_COMPARE(Area::bottom(a.console), lineText(1299) + QStringLiteral(" grün"));
}

void TestReadingPane::topLineStaysWhenOldLinesAreDropped_data()
{
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("expectedTop");
    QTest::newRow("lines above the top") << 200 << 500;
    QTest::newRow("one line") << 1 << 500;
    QTest::newRow("everything above the top line") << 500 << 500;
    QTest::newRow("the top line itself") << 600 << 600;
}

// The store lets its oldest lines go (it keeps at most as many as the setting says); the pane
// shows the same line as before, or the oldest that is left.
void TestReadingPane::topLineStaysWhenOldLinesAreDropped()
{
    QFETCH(int, dropped);
    QFETCH(int, expectedTop);
    Area a;
    a.add(2000);
    a.pane->openAtLine(500);
    QCOMPARE(Area::top(a.pane), lineText(500));

    // 2,100 lines, the newest open: the bound lets exactly `dropped` go.
    a.console->scrollback()->setMaxLines(2099 - dropped);
    a.add(100);
    QCOMPARE(a.console->scrollback()->firstLine(), qint64(dropped));

    QTRY_COMPARE(Area::top(a.pane), lineText(expectedTop));
    QCOMPARE(a.pane->topLine(), qint64(expectedTop));
    // And it stays there while more text arrives.
    a.console->scrollback()->setMaxLines(ScrollbackStore::DefaultMaxLines);
    a.add(100);
    QCoreApplication::processEvents();
    QCOMPARE(Area::top(a.pane), lineText(expectedTop));
    QVERIFY(a.pane->isOpen());
}

// The console's document keeps only the newest lines; the pane, over the store, is not
// moved when the console lets its oldest go.
void TestReadingPane::topLineStaysWhenTheConsoleLetsLinesGo()
{
    Area a;
    a.add(3000);
    a.pane->openAtLine(100);
    QCOMPARE(Area::top(a.pane), lineText(100));
    for (int i = 0; i < 6; ++i) {
        a.add(5000);
        QCoreApplication::processEvents();
    }
    // The console catches up within a paint interval; its document starts far below line 100.
    QTRY_VERIFY(a.console->document()->firstBlock().text().mid(6).toInt() > 20000);
    QCOMPARE(Area::top(a.pane), lineText(100));
    QVERIFY(a.pane->isOpen());
    QTRY_COMPARE(Area::bottom(a.console), lineText(a.lines - 1));
}

void TestReadingPane::scrollingThePaneToItsEndClosesIt()
{
    Area a;
    a.add(400);
    a.pane->openAtLine(100);
    // Scrolling within the pane leaves it open.
    a.pane->scrollbackBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCoreApplication::processEvents();
    QVERIFY(a.pane->isOpen());
    QTRY_COMPARE(a.pane->topLine(), qint64(103));
    a.pane->scrollbackBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QTRY_VERIFY(!a.pane->isOpen());
    QVERIFY(!a.pane->isVisible());
    QVERIFY(a.consoleAtBottom());
    QCOMPARE(Area::bottom(a.console), lineText(399));
}

void TestReadingPane::pageKeys()
{
    Area a;
    a.add(400);
    QScrollBar *paneBar = a.pane->scrollbackBar();
    // Page down with the pane closed does nothing.
    a.pane->pageDown();
    QVERIFY(!a.pane->isOpen());

    a.pane->pageUp();
    QVERIFY(a.pane->isOpen());
    QCOMPARE(paneBar->value(), paneBar->maximum() - paneBar->pageStep());
    a.pane->pageUp();
    QCOMPARE(paneBar->value(), paneBar->maximum() - 2 * paneBar->pageStep());
    QVERIFY(a.consoleAtBottom());
    QCOMPARE(Area::top(a.pane), lineText(a.pane->topLine()));

    a.pane->pageDown();
    QVERIFY(a.pane->isOpen());
    QCOMPARE(paneBar->value(), paneBar->maximum() - paneBar->pageStep());
    // The next page would reach the end: the pane closes.
    a.pane->pageDown();
    QVERIFY(!a.pane->isOpen());
    QVERIFY(a.consoleAtBottom());

    // At the very start the page up stays at the first line.
    for (int i = 0; i < 100; ++i)
        a.pane->pageUp();
    QCOMPARE(paneBar->value(), 0);
    QCOMPARE(Area::top(a.pane), lineText(0));
}

void TestReadingPane::copyGivesPlainText_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("copied");
    QTest::newRow("colours") << QStringLiteral("\x1b[1;31mrot\x1b[0m und \x1b[4;32mgrün\x1b[0m\nzwei")
                             << QStringLiteral("rot und grün\nzwei");
    QTest::newRow("sequences shown as text")
        << QStringLiteral("a\x1b[2Jb\x1b[mc\x1b[1;2Hd") << QStringLiteral("abcd");
    QTest::newRow("bell") << QStringLiteral("ding\a dong") << QStringLiteral("ding dong");
    const QString longLine = QStringLiteral("lang ").repeated(LineRenderer::MaxParagraphLength / 2);
    QTest::newRow("a long line in several paragraphs is one line")
        << longLine + QStringLiteral("\nkurz") << longLine + QStringLiteral("\nkurz");
    QTest::newRow("tabs and umlauts stay")
        << QStringLiteral("Größe:\t3\nÄrger") << QStringLiteral("Größe:\t3\nÄrger");
}

void TestReadingPane::copyGivesPlainText()
{
    QFETCH(QString, shown);
    QFETCH(QString, copied);
    Area a;
    a.add(100);
    a.console->insertAnsiText(QStringLiteral("\n"));
    const qint64 first = a.console->scrollback()->endLine();
    a.console->insertAnsiText(shown);
    const ScrollbackStore *store = a.console->scrollback();
    const qint64 last = store->endLine();
    const int lastColumn = int(store->openLine().text.size());
    a.add(100);

    a.pane->openAtLine(95);
    a.selectInPane(first, 0, last, lastColumn);

    QApplication::clipboard()->clear();
    a.pane->setFocus();
    QTest::keyClick(a.pane, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    QVERIFY(data);
    QVERIFY(!data->hasHtml());
}

// Select All reaches every stored line, also those far outside the pane's window and the
// console's document.
void TestReadingPane::selectAllCopiesEveryLine()
{
    Area a;
    a.add(8000);
    a.pane->openAtLine(4000);
    a.pane->setFocus();
    QTest::keyClick(a.pane, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    QTest::keyClick(a.pane, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'));
    QCOMPARE(copied.size(), 8000);
    QCOMPARE(copied.first(), lineText(0));
    QCOMPARE(copied.at(4321), lineText(4321));
    QCOMPARE(copied.last(), lineText(7999));

    // The console's Select All from its menu the same.
    consoleview::ContextMenu menu;
    menu.use(a.console->viewport(), QStringLiteral("Alles auswählen"));
    QApplication::clipboard()->clear();
    menu.use(a.console->viewport(), QStringLiteral("Kopieren"));
    QCOMPARE(QApplication::clipboard()->text().split(QLatin1Char('\n')).size(), 8000);
}

// The context menu's "Kopieren" copies like Ctrl+C; without a selection it is disabled.
void TestReadingPane::contextMenuCopies()
{
    Area a;
    a.add(100, QStringLiteral(" \x1b[35mlila\x1b[0m"));
    a.pane->openAtLine(40);

    consoleview::ContextMenu menu;
    auto useMenu = [&](bool trigger) {
        menu.use(a.pane->viewport(), trigger ? QStringLiteral("Kopieren") : QString());
    };

    useMenu(false);
    QCOMPARE(menu.texts, (QStringList{QStringLiteral("Kopieren"), QStringLiteral("Alles auswählen")}));
    QVERIFY(!menu.copyEnabled);

    a.selectInPane(42, 0, 42, 13);
    QApplication::clipboard()->clear();
    useMenu(true);
    QVERIFY(menu.copyEnabled);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Zeile 42 lila"));
}

void TestReadingPane::find_data()
{
    // The output holds the dragons of DragonLines (2000 lines); each step is a direction,
    // whether it steps past the current match, and the line of the expected match.
    DragonLines::addSharedRows();
    QTest::newRow("past the oldest: no further match")
        << QStringLiteral("DRACHE") << QStringLiteral("o o o o o") << QList<int>{900, 500, 10, -2, -2};
    QTest::newRow("newer goes back") << QStringLiteral("Drache") << QStringLiteral("o o o n n")
                                     << QList<int>{900, 500, 10, 500, 900};
    QTest::newRow("not there") << QStringLiteral("Einhorn") << QStringLiteral("t o") << QList<int>{-1, -1};
    QTest::newRow("only once") << QStringLiteral("zeile 1234") << QStringLiteral("o o n")
                               << QList<int>{1234, -2, -2};
}

void TestReadingPane::find()
{
    QFETCH(QString, text);
    QFETCH(QString, steps);
    QFETCH(QList<int>, lines);
    Area a;
    for (int i = 0; i < 2000; ++i)
        a.add(1, DragonLines::extra(i));

    QSignalSpy done(a.pane, &QReadingPane::findDone);
    const QStringList list = steps.split(QLatin1Char(' '));
    QCOMPARE(list.size(), lines.size());
    int shown = -1;
    for (int i = 0; i < list.size(); ++i) {
        const QString &step = list.at(i);
        done.clear();
        a.pane->find(text, step == QLatin1String("n") ? QReadingPane::Newer : QReadingPane::Older,
                     step != QLatin1String("t"));
        QTRY_COMPARE(done.count(), 1);
        const auto outcome = done.at(0).at(0).value<QReadingPane::FindOutcome>();
        const int expected = lines.at(i);
        if (expected == -1) {
            QCOMPARE(outcome, QReadingPane::NotFound);
            QVERIFY(!a.pane->isOpen());
            continue;
        }
        QCOMPARE(outcome, expected == -2 ? QReadingPane::NoMoreMatches : QReadingPane::Found);
        if (expected >= 0)
            shown = expected;
        // The match (or the one that stays) is selected and in view in the pane, and the
        // console still shows the newest line.
        QVERIFY(a.pane->isOpen());
        const QTextCursor match = a.pane->textCursor();
        QCOMPARE(match.selectedText().toLower(), text.toLower());
        qint64 line = -1;
        int column = 0;
        QVERIFY(a.pane->placeOf(match.selectionStart(), &line, &column));
        QCOMPARE(line, qint64(shown));
        QCOMPARE(a.pane->finder()->match().line, qint64(shown));
        const QRect where = a.pane->cursorRect(match);
        QVERIFY(a.pane->viewport()->rect().contains(where));
        QVERIFY(a.consoleAtBottom());
    }
}

// A word cut by the continuation break of a long line is found, and the whole word is
// selected across the two paragraphs.
void TestReadingPane::findAcrossContinuation_data()
{
    QTest::addColumn<int>("cut"); // characters of the word before the break
    QTest::newRow("cut after the first letter") << 1;
    QTest::newRow("cut in the middle") << 5;
    QTest::newRow("cut before the last letter") << 10;
}

void TestReadingPane::findAcrossContinuation()
{
    QFETCH(int, cut);
    Area a;
    a.add(50);
    const QString word = QStringLiteral("Drachenhort");
    a.console->insertAnsiText(QStringLiteral("\n"));
    const qint64 longLine = a.console->scrollback()->endLine();
    QString line(LineRenderer::MaxParagraphLength - cut, QLatin1Char('x'));
    line += word + QStringLiteral(" und mehr");
    a.console->insertAnsiText(line);
    a.add(50);

    QSignalSpy done(a.pane, &QReadingPane::findDone);
    a.pane->find(QStringLiteral("drachenhort"), QReadingPane::Older, false);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).value<QReadingPane::FindOutcome>(), QReadingPane::Found);
    QCOMPARE(a.pane->finder()->match().line, longLine);
    QCOMPARE(a.pane->finder()->match().start, LineRenderer::MaxParagraphLength - cut);
    const QTextCursor match = a.pane->textCursor();
    const QTextBlock paragraph = a.pane->document()->findBlock(match.selectionStart());
    QCOMPARE(paragraph.next().userState(), int(ConsoleText::ContinuationState));
    QCOMPARE(match.selectionStart(), paragraph.position() + LineRenderer::MaxParagraphLength - cut);
    // The selection copies as the word, the paragraph break left out.
    a.pane->copy();
    QCOMPARE(QApplication::clipboard()->text(), word);
}

// The pane scrolled to line 1 of a million, and a word that only line 1 holds: found there.
void TestReadingPane::findAtLineOneOfAMillion()
{
    Area a;
    ScrollbackWriter *writer = a.console->writer();
    writer->writeStream(QStringLiteral("Zeile 0\nZeile 1 mit dem Drachenhort\n"));
    QString chunk;
    for (int n = 2; n < 1000000; ++n) {
        chunk += QStringLiteral("Zeile %1 im \x1b[32mWald\x1b[0m\n").arg(n);
        if (chunk.size() > 60000) {
            writer->writeStream(chunk);
            chunk.clear();
        }
    }
    writer->writeStream(chunk);
    QCOMPARE(a.console->scrollback()->lineCount(), qint64(1000000));

    a.pane->openAtLine(1);
    QCOMPARE(Area::top(a.pane), QStringLiteral("Zeile 1 mit dem Drachenhort"));
    QCOMPARE(a.pane->scrollbackBar()->value(), 1);
    QCOMPARE(a.pane->scrollbackBar()->maximum(), 1000000 - a.pane->pageLines());

    QSignalSpy done(a.pane, &QReadingPane::findDone);
    a.pane->find(QStringLiteral("drachenhort"), QReadingPane::Older, false);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).value<QReadingPane::FindOutcome>(), QReadingPane::Found);
    QCOMPARE(a.pane->finder()->match().line, qint64(1));
    QCOMPARE(a.pane->textCursor().selectedText(), QStringLiteral("Drachenhort"));
    QVERIFY(a.pane->topLine() <= 1);
    QVERIFY(a.pane->viewport()->rect().contains(a.pane->cursorRect(a.pane->textCursor())));
}

void TestReadingPane::findBarKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("newer");
    QTest::newRow("Return: older") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    QTest::newRow("keypad Enter: older") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
    QTest::newRow("Shift+Return: newer") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
}

void TestReadingPane::findBarKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, newer);
    Area a;
    QSignalSpy search(a.bar, &QFindBar::search);
    a.bar->openBar();
    QVERIFY(a.bar->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), a.bar->field());

    // Typing searches as it goes, allowing the current match.
    QTest::keyClicks(a.bar->field(), QStringLiteral("ab"));
    QCOMPARE(search.count(), 2);
    QCOMPARE(search.at(1).at(0).toString(), QStringLiteral("ab"));
    QCOMPARE(search.at(1).at(1).toBool(), false);
    QCOMPARE(search.at(1).at(2).toBool(), false);

    QTest::keyClick(a.bar->field(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(search.count(), 3);
    QCOMPARE(search.at(2).at(0).toString(), QStringLiteral("ab"));
    QCOMPARE(search.at(2).at(1).toBool(), newer);
    QCOMPARE(search.at(2).at(2).toBool(), true);

    // "nicht gefunden" shows until something is found or the field is emptied.
    auto *status = a.bar->findChild<QLabel *>(QStringLiteral("lblFindStatus"));
    QVERIFY(status);
    a.bar->setFound(false);
    QCOMPARE(status->text(), QStringLiteral("nicht gefunden"));
    a.bar->field()->selectAll();
    QTest::keyClick(a.bar->field(), Qt::Key_Backspace);
    QCOMPARE(status->text(), QString());
    QCOMPARE(search.count(), 3);
    // Return on an empty field asks nothing.
    QTest::keyClick(a.bar->field(), Qt::Key_Return);
    QCOMPARE(search.count(), 3);
}

void TestReadingPane::escapeInTheFindBarDoesNotQuit()
{
    Area a;
    QSignalSpy quit(a.quit, &QAction::triggered);
    QSignalSpy closed(a.bar, &QFindBar::closed);
    a.bar->openBar();
    QTRY_COMPARE(QApplication::focusWidget(), a.bar->field());
    QTest::keyClick(a.bar->field(), Qt::Key_Escape);
    QVERIFY(!a.bar->isVisible());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(quit.count(), 0);

    // Elsewhere Escape is the window's quit key as before.
    a.console->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), a.console);
    QTest::keyClick(a.console, Qt::Key_Escape);
    QCOMPARE(quit.count(), 1);
}

QTEST_MAIN(TestReadingPane)
#include "tst_readingpane.moc"
