// Reading back while the game goes on, with real X input (xdotool) on the real main window
// and a scripted game server on loopback: the wheel and Shift+Page Up/Down open and close
// the reading pane, its top line holds still during a flood, a mouse selection copies plain
// text to the clipboard (read back with xclip), Ctrl+F finds a word far back, and the keys
// the window had before keep their meaning.

#include "console/QFindBar.h"
#include "console/QReadingPane.h"
#include "scrollback/ScrollbackStore.h"
#include "tests/common/ConsoleView.h"
#include "tests/mainwindow/KelvorFixture.h"
#include "theme/Themes.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTimer>

using namespace fixture;

namespace
{

// Runs a helper program while the event loop goes on (xclip asks this very process for the
// clipboard); returns its output, or a null array if it failed.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    const QByteArray out = p.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

bool xdo(const QStringList &args)
{
    return !run(QStringLiteral("xdotool"), args).isNull();
}

// One or more keys, separated by blanks ("s a g Return").
bool key(const QString &keys)
{
    return xdo(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers"),
                           QStringLiteral("--delay"), QStringLiteral("30")} +
               keys.split(QLatin1Char(' ')));
}

// The focus is on the widget or inside it (the editable command line's own field).
bool focusIn(QWidget *w)
{
    QWidget *f = QApplication::focusWidget();
    return f && (f == w || w->isAncestorOf(f));
}

bool type(const QString &text)
{
    return xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

bool moveTo(QWidget *w, QPoint at)
{
    const QPoint g = w->mapToGlobal(at);
    return xdo({QStringLiteral("mousemove"), QString::number(g.x()), QString::number(g.y())});
}

QByteArray lines(int from, int to, const QByteArray &extra = QByteArray())
{
    QByteArray out;
    for (int i = from; i < to; ++i)
        out += "Zeile " + QByteArray::number(i) + extra + "\r\n";
    return out;
}

using consoleview::lineAt;

// The text of the line at the top or at the bottom of a view.
QString topLine(QTextEdit *view)
{
    return lineAt(view->document(), view->cursorForPosition(QPoint(4, 2)).position());
}

// The server ends its lines with a line end, so the last line is the empty one after the
// newest line.
QString bottomLine(QTextEdit *view)
{
    const int position = view->cursorForPosition(QPoint(4, view->viewport()->height() - 3)).position();
    const QString text = lineAt(view->document(), position);
    if (text.isEmpty() && position > 0)
        return lineAt(view->document(), position - 1);
    return text;
}

} // namespace

class TestReadingPaneX11 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void wheelUpDuringFloodKeepsThePaneStill();
    void dragSelectAndCopyGivePlainText();
    void ctrlFFindsAWordFarBack();
    void shiftPageKeysOpenAndClose_data();
    void shiftPageKeysOpenAndClose();
    void shiftEndBackToTheLiveEnd_data();
    void shiftEndBackToTheLiveEnd();
    void keysKeepTheirMeaning_data();
    void themes_data();
    void themes();
    void keysKeepTheirMeaning();

private:
    bool connectAndShow(const QByteArray &text, const QString &lastLine);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<GameServer> server;
    std::unique_ptr<Kelvor> window;
    QTextConsole *view = nullptr;
    QReadingPane *pane = nullptr;
    QFindBar *bar = nullptr;
};

void TestReadingPaneX11::init()
{
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    QDir::setCurrent(dir->path());
    ConfigFile::reset();
    server.reset(new GameServer);
    window = makeWindow(true);
    view = console(window.get());
    pane = window->findChild<QReadingPane *>();
    bar = window->findChild<QFindBar *>();
    QVERIFY(pane);
    QVERIFY(bar);
    // Make sure X sends the keys to this window.
    QVERIFY(
        xdo({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId())}));
    QTRY_VERIFY(window->isActiveWindow());
}

void TestReadingPaneX11::cleanup()
{
    window.reset();
    server.reset();
    QDir::setCurrent(QDir::tempPath());
    dir.reset();
}

bool TestReadingPaneX11::connectAndShow(const QByteArray &text, const QString &lastLine)
{
    if (!connectWindow(window.get(), *server))
        return false;
    server->send(text);
    return QTest::qWaitFor([&] { return bottomLine(view) == lastLine; }, 30000);
}

void TestReadingPaneX11::wheelUpDuringFloodKeepsThePaneStill()
{
    QVERIFY(connectAndShow(lines(0, 3000), QStringLiteral("Zeile 2999")));
    QVERIFY(!pane->isVisible());

    QVERIFY(moveTo(view, view->rect().center()));
    QVERIFY(
        xdo({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("4")}));
    QTRY_VERIFY(pane->isVisible());
    const QString top = topLine(pane);
    QVERIFY2(top.startsWith(QLatin1String("Zeile ")) && top != QLatin1String("Zeile 2999"), qPrintable(top));

    // A flood of 1,000 lines: the pane's first line stays, the console shows the newest.
    QByteArray flood;
    for (int i = 0; i < 1000; ++i)
        flood += "\x1b[32mFlut " + QByteArray::number(i) + "\x1b[0m: Wellen schlagen ans Ufer\r\n";
    server->send(flood);
    QStringList tops;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (topLine(pane) != top)
                tops << topLine(pane);
            return bottomLine(view) == QLatin1String("Flut 999: Wellen schlagen ans Ufer");
        },
        60000));
    QVERIFY2(tops.isEmpty(), qPrintable(tops.join(QLatin1String(", "))));
    QCOMPARE(topLine(pane), top);
    QVERIFY(pane->isVisible());
    QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    QVERIFY(view->height() < pane->height());
}

void TestReadingPaneX11::dragSelectAndCopyGivePlainText()
{
    QVERIFY(connectAndShow(lines(0, 100) +
                               lines(100, 200, " \x1b[1;33mSchatz\x1b[0m liegt \x1b[4mhier\x1b[0m") +
                               lines(200, 400),
                           QStringLiteral("Zeile 399")));
    // The connection messages come first; the lines are found by their text in the scrollback,
    // and the pane opens a few lines above them.
    const ScrollbackStore *store = view->scrollback();
    qint64 first = -1;
    for (qint64 n = store->firstLine(); n < store->endLine() && first < 0; ++n) {
        if (store->text(n).startsWith(QLatin1String("Zeile 150 ")))
            first = n;
    }
    QVERIFY(first >= 0);
    QCOMPARE(store->text(first), QStringLiteral("Zeile 150 Schatz liegt hier"));
    pane->openAtLine(first - 5);
    QVERIFY(pane->isVisible());

    QTextCursor at(pane->document());
    at.setPosition(pane->positionOf(first, 0));
    const QRect from = pane->cursorRect(at);
    at.setPosition(pane->positionOf(first + 2, int(store->text(first + 2).size())));
    const QRect to = pane->cursorRect(at);
    QVERIFY(pane->viewport()->rect().contains(from) && pane->viewport()->rect().contains(to));

    // Press left of the first character, drag to beyond the end of the third line.
    QVERIFY(moveTo(pane->viewport(), QPoint(1, from.center().y())));
    QVERIFY(xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
    QVERIFY(moveTo(pane->viewport(), QPoint(to.right() / 2, (from.center().y() + to.center().y()) / 2)));
    QVERIFY(moveTo(pane->viewport(), QPoint(to.right() + 40, to.center().y())));
    QVERIFY(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    const QString expected = QStringLiteral("Zeile 150 Schatz liegt hier\nZeile 151 Schatz liegt hier\n"
                                            "Zeile 152 Schatz liegt hier");
    QTRY_COMPARE(pane->textCursor().selection().toPlainText(), expected);

    QVERIFY(key(QStringLiteral("ctrl+c")));
    QTRY_COMPARE(
        QString::fromUtf8(run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                        QStringLiteral("clipboard")})),
        expected);
    // The mouse selection is also the X primary selection, plain as well.
    QCOMPARE(QString::fromUtf8(run(QStringLiteral("xclip"), {QStringLiteral("-o")})), expected);
    // No formatted copy is offered.
    const QString targets =
        QString::fromUtf8(run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                        QStringLiteral("clipboard"), QStringLiteral("-t"),
                                                        QStringLiteral("TARGETS")}));
    QVERIFY2(!targets.contains(QLatin1String("html")), qPrintable(targets));
}

void TestReadingPaneX11::ctrlFFindsAWordFarBack()
{
    QVERIFY(connectAndShow("Der \x1b[31mDrachenhort\x1b[0m liegt im Norden.\r\n" + lines(0, 10000),
                           QStringLiteral("Zeile 9999")));
    QVERIFY(!pane->isVisible());
    child<QComboBox>(window.get(), "cbCmd")->setFocus();

    QVERIFY(key(QStringLiteral("ctrl+f")));
    QTRY_VERIFY(bar->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), bar->field());
    auto *status = bar->findChild<QLabel *>(QStringLiteral("lblFindStatus"));
    QVERIFY(type(QStringLiteral("drachenhort")));

    QTRY_VERIFY(pane->isVisible());
    QTRY_COMPARE(pane->textCursor().selectedText(), QStringLiteral("Drachenhort"));
    QCOMPARE(lineAt(pane->document(), pane->textCursor().selectionStart()),
             QStringLiteral("Der Drachenhort liegt im Norden."));
    QVERIFY(pane->viewport()->rect().contains(pane->cursorRect(pane->textCursor())));
    QVERIFY(pane->isVisible());
    QCOMPARE(status->text(), QString());
    // The console still shows the newest line below.
    QCOMPARE(bottomLine(view), QStringLiteral("Zeile 9999"));
    // It is the oldest match: Return says so and the match stays.
    QVERIFY(key(QStringLiteral("Return")));
    QTRY_COMPARE(status->text(), QStringLiteral("keine weiteren Treffer"));
    QCOMPARE(pane->textCursor().selectedText(), QStringLiteral("Drachenhort"));

    // A word that is not there.
    QVERIFY(key(QStringLiteral("ctrl+a")));
    QVERIFY(type(QStringLiteral("Einhorn")));
    QTRY_COMPARE(status->text(), QStringLiteral("nicht gefunden"));

    // Escape in the bar closes the bar, not the window.
    QVERIFY(key(QStringLiteral("Escape")));
    QTRY_VERIFY(!bar->isVisible());
    QVERIFY(window->isVisible());
    QTRY_VERIFY(focusIn(child<QComboBox>(window.get(), "cbCmd")));
}

void TestReadingPaneX11::shiftPageKeysOpenAndClose_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("command line") << QStringLiteral("cbCmd");
    QTest::newRow("address field") << QStringLiteral("txtAddr");
    QTest::newRow("console") << QStringLiteral("txtConsole");
    QTest::newRow("reading pane") << QStringLiteral("txtReadingPane");
}

void TestReadingPaneX11::shiftPageKeysOpenAndClose()
{
    QFETCH(QString, focus);
    QVERIFY(connectAndShow(lines(0, 500), QStringLiteral("Zeile 499")));
    auto *cmd = child<QComboBox>(window.get(), "cbCmd");
    cmd->addItems({QStringLiteral("eins"), QStringLiteral("zwei")});
    cmd->setCurrentIndex(1);
    cmd->setEditText(QString());

    if (focus == QLatin1String("txtReadingPane")) {
        QVERIFY(key(QStringLiteral("shift+Prior")));
        QTRY_VERIFY(pane->isVisible());
    }
    QWidget *target = window->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_VERIFY(focusIn(target));

    const int before = pane->isVisible() ? pane->verticalScrollBar()->value() : -1;
    QVERIFY(key(QStringLiteral("shift+Prior")));
    QTRY_VERIFY(pane->isVisible());
    const QScrollBar *paneBar = pane->verticalScrollBar();
    QTRY_VERIFY(paneBar->value() < paneBar->maximum() && (before < 0 || paneBar->value() < before));
    QVERIFY(key(QStringLiteral("shift+Prior")));
    QTRY_VERIFY(paneBar->value() <= paneBar->maximum() - 2 * paneBar->pageStep() + 1);
    QCOMPARE(bottomLine(view), QStringLiteral("Zeile 499"));
    // The command line's history did not move.
    QCOMPARE(cmd->currentIndex(), 1);

    QVERIFY(key(QStringLiteral("shift+Next")));
    QVERIFY(pane->isVisible());
    QVERIFY(key(QStringLiteral("shift+Next shift+Next shift+Next")));
    QTRY_VERIFY(!pane->isVisible());
    QCOMPARE(bottomLine(view), QStringLiteral("Zeile 499"));
}

void TestReadingPaneX11::shiftEndBackToTheLiveEnd_data()
{
    // Where the focus is, the text in that field and where its cursor stands (-1: no field),
    // and whether Shift+End closes the pane or selects in the field.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("closes");
    QTest::newRow("command line, cursor at the end") << "cbCmd"
                                                     << "sag hallo" << 9 << true;
    QTest::newRow("command line, empty") << "cbCmd"
                                         << "" << 0 << true;
    QTest::newRow("command line, cursor inside: selects") << "cbCmd"
                                                          << "sag hallo" << 4 << false;
    QTest::newRow("find field, cursor at the end") << "leFind"
                                                   << "drachenhort" << 11 << true;
    QTest::newRow("find field, cursor inside: selects") << "leFind"
                                                        << "drachenhort" << 0 << false;
    QTest::newRow("address field, cursor at the end") << "txtAddr"
                                                      << "127.0.0.1" << 9 << true;
    QTest::newRow("console") << "txtConsole"
                             << "" << -1 << true;
    QTest::newRow("reading pane") << "txtReadingPane"
                                  << "" << -1 << true;
}

// After a search 5,000 lines back, Shift+End closes the reading pane at once: the console
// below shows the live end. In a line edit it does so only where the field's own Shift+End
// would select nothing.
void TestReadingPaneX11::shiftEndBackToTheLiveEnd()
{
    QFETCH(QString, focus);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(bool, closes);
    QVERIFY(connectAndShow("Der Drachenhort liegt im Norden.\r\n" + lines(0, 5000),
                           QStringLiteral("Zeile 4999")));
    QVERIFY(key(QStringLiteral("ctrl+f")));
    QTRY_COMPARE(QApplication::focusWidget(), bar->field());
    QVERIFY(type(QStringLiteral("drachenhort")));
    QTRY_COMPARE(pane->textCursor().selectedText(), QStringLiteral("Drachenhort"));
    QVERIFY(pane->isVisible());

    QWidget *target = window->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_VERIFY(focusIn(target));
    QLineEdit *field = qobject_cast<QLineEdit *>(target);
    if (auto *combo = qobject_cast<QComboBox *>(target))
        field = combo->lineEdit();
    if (cursor >= 0) {
        QVERIFY(field);
        field->setText(text);
        field->setCursorPosition(cursor);
    }

    QVERIFY(key(QStringLiteral("shift+End")));
    if (closes) {
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
        QCOMPARE(bottomLine(view), QStringLiteral("Zeile 4999"));
        if (field) {
            QCOMPARE(field->text(), text);
            QVERIFY(!field->hasSelectedText());
        }
    } else {
        QTRY_COMPARE(field->selectedText(), text.mid(cursor));
        QVERIFY(pane->isVisible());
        // Now at the end of the text, the next Shift+End is the window's.
        QVERIFY(key(QStringLiteral("shift+End")));
        QTRY_VERIFY(!pane->isVisible());
        QCOMPARE(field->text(), text);
    }
    QVERIFY(window->isVisible());
}

void TestReadingPaneX11::keysKeepTheirMeaning_data()
{
    // Where the focus is (with the pane open), the keys, and what must happen: bytes at the
    // server, "quit", "history" (the command line steps back), or "focus" (Up: the command
    // line takes the focus).
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("effect");
    QTest::newRow("F1 in the find bar")
        << QStringLiteral("leFind") << QStringLiteral("F1") << QStringLiteral("schlag\r\n");
    QTest::newRow("F2 in the reading pane")
        << QStringLiteral("txtReadingPane") << QStringLiteral("F2") << QStringLiteral("rast\r\n");
    QTest::newRow("keypad 8 in the command line")
        << QStringLiteral("cbCmd") << QStringLiteral("KP_8") << QStringLiteral("norden\r\n");
    QTest::newRow("Page Up in the command line")
        << QStringLiteral("cbCmd") << QStringLiteral("Prior") << QStringLiteral("history");
    QTest::newRow("Up in the reading pane")
        << QStringLiteral("txtReadingPane") << QStringLiteral("Up") << QStringLiteral("focus");
    QTest::newRow("Return in the command line")
        << QStringLiteral("cbCmd") << QStringLiteral("s a g Return") << QStringLiteral("sag\r\n");
    QTest::newRow("Escape in the reading pane")
        << QStringLiteral("txtReadingPane") << QStringLiteral("Escape") << QStringLiteral("quit");
    QTest::newRow("Escape in the command line")
        << QStringLiteral("cbCmd") << QStringLiteral("Escape") << QStringLiteral("quit");
}

void TestReadingPaneX11::keysKeepTheirMeaning()
{
    QFETCH(QString, focus);
    QFETCH(QString, keys);
    QFETCH(QString, effect);
    ConfigFile::write(Config::GroupButtons, Config::buttonCmdKey(1), QStringLiteral("schlag"));
    ConfigFile::write(Config::GroupButtons, Config::buttonCmdKey(2), QStringLiteral("rast"));
    QVERIFY(connectAndShow(lines(0, 500), QStringLiteral("Zeile 499")));
    auto *cmd = child<QComboBox>(window.get(), "cbCmd");
    cmd->addItems({QStringLiteral("eins"), QStringLiteral("zwei")});
    cmd->setCurrentIndex(1);
    cmd->setEditText(QString());
    if (!run(QStringLiteral("numlockx"), {QStringLiteral("on")}).isNull())
        qInfo("Num Lock switched on");

    // The pane and the find bar are open, as while reading back.
    QVERIFY(key(QStringLiteral("shift+Prior")));
    QTRY_VERIFY(pane->isVisible());
    QVERIFY(key(QStringLiteral("ctrl+f")));
    QTRY_VERIFY(bar->isVisible());
    QWidget *target = window->findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    QTRY_VERIFY(focusIn(target));
    server->received.clear();

    if (effect == QLatin1String("quit")) {
        // Quitting ends the event loop with code 0; the guard ends it with 1 if the key is
        // lost.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
        guard.start(20000);
        QTimer::singleShot(0, qApp, [&] { key(keys); });
        QCOMPARE(QCoreApplication::exec(), 0);
        guard.stop();
        return;
    }
    QVERIFY(key(keys));
    if (effect == QLatin1String("history")) {
        QTRY_COMPARE(cmd->currentIndex(), 0);
        QCOMPARE(cmd->currentText(), QStringLiteral("eins"));
        QVERIFY(window->isVisible());
    } else if (effect == QLatin1String("focus")) {
        QTRY_VERIFY(focusIn(cmd));
        QCOMPARE(cmd->currentText(), QStringLiteral("zwei"));
    } else {
        QTRY_COMPARE(server->received, effect.toUtf8());
        QVERIFY(window->isVisible());
    }
    // Nothing of this closed the pane or the find bar.
    QVERIFY(bar->isVisible());
    QVERIFY(pane->isVisible());
}

void TestReadingPaneX11::themes_data()
{
    QTest::addColumn<int>("mode");
    for (int mode = 0; mode < 4; ++mode)
        QTest::newRow(qPrintable(Theme::names().at(mode))) << mode;
}

// The pane and the find bar take the theme's colours like the console, and the pane keeps
// the console's width (one document is laid out at one width).
void TestReadingPaneX11::themes()
{
    QFETCH(int, mode);
    ConfigFile::writeMode(QString::number(mode));
    window = makeWindow(true);
    pane = window->findChild<QReadingPane *>();
    bar = window->findChild<QFindBar *>();
    view = console(window.get());
    Theme::Colors c;
    QVERIFY(Theme::colors(mode, &c));
    QCOMPARE(pane->styleSheet(), Theme::sheet(Theme::Sheet::ReadingPane, c));
    QCOMPARE(bar->styleSheet(), Theme::sheet(Theme::Sheet::FindBar, c));
    QCOMPARE(bar->field()->styleSheet(), Theme::sheet(Theme::Sheet::Selection, c));
    QCOMPARE(view->styleSheet(), Theme::sheet(Theme::Sheet::ThinBorder, c));

    QVERIFY(connectAndShow(lines(0, 300), QStringLiteral("Zeile 299")));
    QVERIFY(key(QStringLiteral("shift+Prior")));
    QTRY_VERIFY(pane->isVisible());
    QCOMPARE(pane->viewport()->width(), view->viewport()->width());
    QCOMPARE(pane->frameWidth(), view->frameWidth());
    QVERIFY(key(QStringLiteral("ctrl+f")));
    QTRY_VERIFY(bar->isVisible());
    // The base colours come from the window sheet, as for the console.
    QCOMPARE(pane->palette().color(QPalette::Base), view->palette().color(QPalette::Base));
    QCOMPARE(pane->palette().color(QPalette::Text), view->palette().color(QPalette::Text));
}

QTEST_MAIN(TestReadingPaneX11)
#include "tst_readingpane_x11.moc"
