// The window on a 1366 x 768 laptop screen under a real window manager (openbox on Xvfb),
// with the two rows of macro buttons folded away (Ctrl+B): the console takes their height
// and shows at least 28 lines of output; unfolded, the buttons are back and the console as
// before. And an alert while another window is active asks the window manager for attention.

#include "tests/mainwindow/KelvorFixture.h"

#include "tests/common/ScratchFixture.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

using namespace fixture;

namespace
{

// Output lines the console shows at once: its viewport's height in the console font's lines.
int visibleLines(Kelvor *w)
{
    QTextConsole *view = console(w);
    return view->viewport()->height() / QFontMetrics(view->font()).lineSpacing();
}

// What xprop prints for the arguments; bounded in time.
QString xprop(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(1000);
        return QStringLiteral("xprop gave no answer");
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QString netWmState(QWidget *w)
{
    return xprop({QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_STATE")});
}

// The window the window manager has made the active one.
WId activeWindow()
{
    // "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x400007"
    const QString out = xprop({QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")});
    return WId(out.mid(out.lastIndexOf(QLatin1Char('#')) + 1).trimmed().toULongLong(nullptr, 16));
}

} // namespace

class TestKelvorFold : public QObject
{
    Q_OBJECT

    ScratchFixture m_scratch;

private slots:
    void init() { QVERIFY(m_scratch.enter()); }
    void cleanup() { m_scratch.leave(); }

    void foldedShowsMoreLines()
    {
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(avail.height() <= 768);
        auto w = makeWindow(true);
        // Framed and fitted onto the screen by the window manager first.
        QTRY_VERIFY(!w->windowHandle()->frameMargins().isNull());
        QTRY_VERIFY(avail.contains(w->frameGeometry()));
        const QSize windowSize = w->size();
        const int unfolded = visibleLines(w.get());
        const int consoleHeight = console(w.get())->height();

        QTest::keyClick(child<QWidget>(w.get(), "cbCmd"), Qt::Key_B, Qt::ControlModifier);
        QTRY_VERIFY(console(w.get())->height() > consoleHeight);
        QTRY_VERIFY2(
            visibleLines(w.get()) >= 28,
            qPrintable(
                QStringLiteral("%1 lines folded, %2 unfolded").arg(visibleLines(w.get())).arg(unfolded)));
        qInfo("console lines: %d unfolded, %d folded", unfolded, visibleLines(w.get()));
        // The window keeps its size and place on the screen; only the console grew.
        QCOMPARE(w->size(), windowSize);
        QVERIFY(avail.contains(w->frameGeometry()));
        for (const char *name : {"cbCmd", "txtAddr", "btConnect", "btnClose", "statusBar"}) {
            QWidget *part = child<QWidget>(w.get(), name);
            QVERIFY2(part->isVisible(), name);
            QVERIFY2(avail.contains(QRect(part->mapToGlobal(QPoint(0, 0)), part->size())), name);
        }
        // The connection buttons stay tall enough for their captions.
        for (const char *name : {"btConnect", "btnClose"}) {
            auto *button = child<QPushButton>(w.get(), name);
            QVERIFY2(button->height() >= button->fontMetrics().height(), name);
        }

        QTest::keyClick(child<QWidget>(w.get(), "cbCmd"), Qt::Key_B, Qt::ControlModifier);
        QTRY_COMPARE(console(w.get())->height(), consoleHeight);
        QCOMPARE(visibleLines(w.get()), unfolded);
        for (const char *name : {"btn1", "btn10", "btConnect", "btnClose"})
            QVERIFY2(child<QWidget>(w.get(), name)->height() >= 62, name);
    }

    void alertAsksTheWindowManager()
    {
        auto w = makeWindow(true);
        QTRY_VERIFY(w->isActiveWindow());
        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QTRY_VERIFY(!w->isActiveWindow());
        // The window manager agrees, so nothing hands the focus back while the alert is asked.
        QTRY_COMPARE(activeWindow(), other.winId());

        alertOf(w.get())->alert(false);
        QCOMPARE(w->windowTitle(), QStringLiteral("(*) Skarvenn Kelvor"));
        QString state;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         state = netWmState(w.get());
                         return state.contains(QLatin1String("_NET_WM_STATE_DEMANDS_ATTENTION"));
                     },
                     10000),
                 qPrintable(state));

        // Back at the window: the mark and the request are gone.
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        QCOMPARE(w->windowTitle(), QStringLiteral("Skarvenn Kelvor"));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         state = netWmState(w.get());
                         return !state.contains(QLatin1String("_NET_WM_STATE_DEMANDS_ATTENTION"));
                     },
                     10000),
                 qPrintable(state));
    }
};

QTEST_MAIN(TestKelvorFold)
#include "tst_kelvor_fold.moc"
