// The reading pane and the find bar on their own: a console, a pane on its document and a
// find bar in one column, as the main window places them.

#include "console/ConsoleText.h"
#include "console/QFindBar.h"
#include "console/QReadingPane.h"
#include "console/QTextConsole.h"
#include "tests/common/ConsoleView.h"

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

QString lineText(int i)
{
    return QStringLiteral("Zeile %1").arg(i);
}

using consoleview::lineAt;

// Where line n of the stream (0-based) starts in the document.
int positionOfLine(const QTextDocument *doc, int n)
{
    int line = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next()) {
        if (b != doc->firstBlock() && b.userState() != QTextConsole::ContinuationState && ++line == n)
            return b.position();
        if (n == 0)
            return 0;
        const QString text = b.text();
        for (int i = 0; i < text.size(); ++i) {
            if (text.at(i) == QChar::LineSeparator && ++line == n)
                return b.position() + i + 1;
        }
    }
    return -1;
}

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
    int yOf(int line) const
    {
        const int position = positionOfLine(console->document(), line);
        const QTextBlock block = console->document()->findBlock(position);
        const QTextLine shown = block.layout()->lineForTextPosition(position - block.position());
        return int(console->document()->documentLayout()->blockBoundingRect(block).top() + shown.y());
    }
    bool consoleAtBottom() const
    {
        return console->verticalScrollBar()->value() == console->verticalScrollBar()->maximum();
    }
};

int lineNumber(const QString &text)
{
    return text.mid(6).section(QLatin1Char(' '), 0, 0).toInt();
}

} // namespace

class TestReadingPane : public QObject
{
    Q_OBJECT

private slots:
    void sharesTheConsoleDocument();
    void fontFollowsTheConsole();
    void fontChangeKeepsThePlace_data();
    void fontChangeKeepsThePlace();
    void scrollingTheConsoleUpOpensThePane_data();
    void scrollingTheConsoleUpOpensThePane();
    void scrollingDownAtTheBottomKeepsItClosed();
    void topLineStaysWhileTextArrives();
    void topLineStaysWhenOldLinesAreDropped_data();
    void topLineStaysWhenOldLinesAreDropped();
    void topLineStaysWhenTheConsoleDropsItsOldestLines();
    void scrollingThePaneToItsEndClosesIt();
    void pageKeys();
    void copyGivesPlainText_data();
    void copyGivesPlainText();
    void contextMenuCopies();
    void find_data();
    void find();
    void findAcrossContinuation_data();
    void findAcrossContinuation();
    void findBarKeys_data();
    void findBarKeys();
    void escapeInTheFindBarDoesNotQuit();
};

void TestReadingPane::sharesTheConsoleDocument()
{
    Area a;
    a.add(50, QStringLiteral(" \x1b[31mrot\x1b[0m"));
    QCOMPARE(a.pane->document(), a.console->document());
    QVERIFY(!a.pane->isOpen());
    QVERIFY(!a.pane->isVisible());
    // Colours live in the one document: the pane shows the console's red.
    QTextCursor c(a.pane->document());
    c.setPosition(positionOfLine(a.pane->document(), 11) - 1);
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
    QCOMPARE(a.console->document()->defaultFont().pointSize(), big.pointSize());
    // Ctrl + wheel over the pane changes the console's font (the one the document uses).
    a.pane->openAt(0);
    QWheelEvent wheel(QPointF(20, 20), a.pane->viewport()->mapToGlobal(QPoint(20, 20)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(a.pane->viewport(), &wheel);
    QVERIFY(a.console->font().pointSize() > big.pointSize());
    QCOMPARE(a.pane->font(), a.console->font());
    QCOMPARE(a.console->document()->defaultFont().pointSize(), a.console->font().pointSize());
}

void TestReadingPane::fontChangeKeepsThePlace_data()
{
    QTest::addColumn<int>("delta");
    QTest::newRow("larger") << 120;
    QTest::newRow("smaller") << -120;
}

// Ctrl + wheel lays the shared document out in the new size: the pane keeps the line the
// player was reading at its top, the console keeps the newest line in view.
void TestReadingPane::fontChangeKeepsThePlace()
{
    QFETCH(int, delta);
    Area a;
    a.add(6000);
    a.pane->openAt(a.yOf(2500));
    QCOMPARE(Area::top(a.pane), lineText(2500));
    QWheelEvent wheel(QPointF(20, 20), a.console->viewport()->mapToGlobal(QPoint(20, 20)), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(a.console->viewport(), &wheel);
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
        QWheelEvent wheel(QPointF(20, 20), a.console->viewport()->mapToGlobal(QPoint(20, 20)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(a.console->viewport(), &wheel);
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
        // The top line shows whole, not cut in the middle.
        QCOMPARE(a.pane->verticalScrollBar()->value(), a.yOf(paneTop));
    }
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

void TestReadingPane::topLineStaysWhileTextArrives()
{
    Area a;
    a.add(300);
    a.pane->openAt(a.yOf(120));
    QCOMPARE(Area::top(a.pane), lineText(120));
    const int value = a.pane->verticalScrollBar()->value();
    for (int chunk = 0; chunk < 20; ++chunk) {
        a.add(50, QStringLiteral(" \x1b[32mgrün\x1b[0m"));
        QCoreApplication::processEvents();
        QCOMPARE(Area::top(a.pane), lineText(120));
    }
    QCOMPARE(a.pane->verticalScrollBar()->value(), value);
    QVERIFY(a.pane->isOpen());
    QVERIFY(a.consoleAtBottom());
    QCOMPARE(Area::bottom(a.console), lineText(1299) + QStringLiteral(" grün"));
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

// The console drops its oldest lines at the start of the document; the pane shows the same
// text as before (or the oldest that is left).
void TestReadingPane::topLineStaysWhenOldLinesAreDropped()
{
    QFETCH(int, dropped);
    QFETCH(int, expectedTop);
    Area a;
    a.add(2000);
    a.pane->openAt(a.yOf(500));
    QCOMPARE(Area::top(a.pane), lineText(500));

    QTextCursor cut(a.console->document());
    cut.movePosition(QTextCursor::Start);
    cut.setPosition(positionOfLine(a.console->document(), dropped), QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    a.add(100);

    QTRY_COMPARE(Area::top(a.pane), lineText(expectedTop));
    // And it stays there while more text arrives.
    a.add(100);
    QCoreApplication::processEvents();
    QCOMPARE(Area::top(a.pane), lineText(expectedTop));
    QVERIFY(a.pane->isOpen());
}

// The console's own bound: past MaxLines paragraphs it drops a batch at the start.
void TestReadingPane::topLineStaysWhenTheConsoleDropsItsOldestLines()
{
    // A line that survives the batch: the drop takes LineDropBatch lines and the few
    // beyond MaxLines.
    const int kept = QTextConsole::LineDropBatch + 20000;
    Area a;
    a.add(QTextConsole::MaxLines - 20000);
    a.pane->openAt(a.yOf(kept));
    QCOMPARE(Area::top(a.pane), lineText(kept));
    QSignalSpy dropped(a.console, &QTextConsole::linesDropped);
    for (int i = 0; i < 6 && dropped.isEmpty(); ++i) {
        a.add(5000);
        QCoreApplication::processEvents();
    }
    QVERIFY(!dropped.isEmpty());
    QVERIFY(lineAt(a.console->document(), 0) != lineText(0));
    QTRY_COMPARE(Area::top(a.pane), lineText(kept));
    QVERIFY(a.pane->isOpen());
    QCOMPARE(Area::bottom(a.console), lineText(a.lines - 1));
}

void TestReadingPane::scrollingThePaneToItsEndClosesIt()
{
    Area a;
    a.add(400);
    a.pane->openAt(a.yOf(100));
    // Scrolling within the pane leaves it open.
    a.pane->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCoreApplication::processEvents();
    QVERIFY(a.pane->isOpen());
    a.pane->verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    QTRY_VERIFY(!a.pane->isOpen());
    QVERIFY(!a.pane->isVisible());
    QVERIFY(a.consoleAtBottom());
    QCOMPARE(Area::bottom(a.console), lineText(399));
}

void TestReadingPane::pageKeys()
{
    Area a;
    a.add(400);
    QScrollBar *paneBar = a.pane->verticalScrollBar();
    // Page down with the pane closed does nothing.
    a.pane->pageDown();
    QVERIFY(!a.pane->isOpen());

    a.pane->pageUp();
    QVERIFY(a.pane->isOpen());
    QCOMPARE(paneBar->value(), paneBar->maximum() - paneBar->pageStep());
    a.pane->pageUp();
    QCOMPARE(paneBar->value(), paneBar->maximum() - 2 * paneBar->pageStep());
    QVERIFY(a.consoleAtBottom());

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
    const QString longLine = QStringLiteral("lang ").repeated(QTextConsole::MaxParagraphLength / 2);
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
    const int start = a.console->document()->characterCount() - 1;
    a.console->insertAnsiText(shown);
    const int stop = a.console->document()->characterCount() - 1;
    a.add(100);

    a.pane->openAt(a.yOf(95));
    QTextCursor selection(a.pane->document());
    selection.setPosition(start);
    selection.setPosition(stop, QTextCursor::KeepAnchor);
    a.pane->setTextCursor(selection);

    QApplication::clipboard()->clear();
    a.pane->setFocus();
    QTest::keyClick(a.pane, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), copied);
    const QMimeData *data = QApplication::clipboard()->mimeData();
    QVERIFY(data);
    QVERIFY(!data->hasHtml());
}

// The context menu's "Kopieren" copies like Ctrl+C; without a selection it is disabled.
void TestReadingPane::contextMenuCopies()
{
    Area a;
    a.add(100, QStringLiteral(" \x1b[35mlila\x1b[0m"));
    a.pane->openAt(a.yOf(40));
    QTextCursor selection(a.pane->document());
    selection.setPosition(positionOfLine(a.pane->document(), 42));
    selection.setPosition(positionOfLine(a.pane->document(), 43) - 1, QTextCursor::KeepAnchor);

    consoleview::ContextMenu menu;
    auto useMenu = [&](bool trigger) {
        menu.use(a.pane->viewport(), trigger ? QStringLiteral("Kopieren") : QString());
    };

    useMenu(false);
    QCOMPARE(menu.texts, (QStringList{QStringLiteral("Kopieren"), QStringLiteral("Alles auswählen")}));
    QVERIFY(!menu.copyEnabled);

    a.pane->setTextCursor(selection);
    QApplication::clipboard()->clear();
    useMenu(true);
    QVERIFY(menu.copyEnabled);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Zeile 42 lila"));
}

void TestReadingPane::find_data()
{
    // The output holds "Drache" on lines 10, 500 and 900 (in different case) and nowhere
    // else; each step is a direction, whether it steps past the current match, and the
    // line of the expected match (-1: not found, -2: no further match, the current one stays).
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("the newest first, then older")
        << QStringLiteral("drache") << QStringLiteral("o o o") << QList<int>{900, 500, 10};
    QTest::newRow("past the oldest: no further match")
        << QStringLiteral("DRACHE") << QStringLiteral("o o o o o") << QList<int>{900, 500, 10, -2, -2};
    QTest::newRow("past the newest: no further match")
        << QStringLiteral("drache") << QStringLiteral("o n o n n") << QList<int>{900, -2, 500, 900, -2};
    QTest::newRow("newer goes back") << QStringLiteral("Drache") << QStringLiteral("o o o n n")
                                     << QList<int>{900, 500, 10, 500, 900};
    QTest::newRow("typing on keeps the current match")
        << QStringLiteral("drach") << QStringLiteral("o o t") << QList<int>{900, 500, 500};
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
    for (int i = 0; i < 2000; ++i) {
        if (i == 10)
            a.add(1, QStringLiteral(" ein drache"));
        else if (i == 500)
            a.add(1, QStringLiteral(" \x1b[31mDRACHE\x1b[0m!"));
        else if (i == 900)
            a.add(1, QStringLiteral(" Drachenei"));
        else
            a.add(1);
    }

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
        QCOMPARE(lineNumber(lineAt(a.pane->document(), match.selectionStart())), shown);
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
    // The line starts inside a paragraph that holds lines before it; the break comes where
    // that paragraph reaches MaxParagraphLength.
    a.console->insertAnsiText(QStringLiteral("\n"));
    const QTextBlock paragraph = a.console->document()->lastBlock();
    const int used = a.console->document()->characterCount() - 1 - paragraph.position();
    QString line(QTextConsole::MaxParagraphLength - used - cut, QLatin1Char('x'));
    line += word + QStringLiteral(" und mehr");
    a.console->insertAnsiText(line);
    a.add(50);
    QVERIFY(paragraph.next().userState() == QTextConsole::ContinuationState);

    QSignalSpy done(a.pane, &QReadingPane::findDone);
    a.pane->find(QStringLiteral("drachenhort"), QReadingPane::Older, false);
    QTRY_COMPARE(done.count(), 1);
    QCOMPARE(done.at(0).at(0).value<QReadingPane::FindOutcome>(), QReadingPane::Found);
    const QTextCursor match = a.pane->textCursor();
    QCOMPARE(match.selectionStart(), paragraph.position() + QTextConsole::MaxParagraphLength - cut);
    QCOMPARE(ConsoleText::joined(a.console->document(), match.selectionStart(), match.selectionEnd()), word);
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
