// The window on a 1366 x 768 laptop screen under a real window manager (openbox on Xvfb):
// the whole framed window lies on the screen, and the console, not the command line, the
// buttons or the status bar, gives up the height that is missing.

#include "tests/mainwindow/KelvorFixture.h"

#include <QApplication>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>

using namespace fixture;

class TestKelvorFit : public QObject
{
    Q_OBJECT

    static QRect onScreen(QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

    static QString text(const QRect &r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

private slots:
    void init() { ConfigFile::reset(); }

    void framedWindowFitsTheScreen()
    {
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(avail.height() <= 768, qPrintable(text(avail)));
        auto w = makeWindow(true);
        // Framed by the window manager: a title bar above the window.
        QTRY_VERIFY(!w->windowHandle()->frameMargins().isNull());
        QVERIFY(w->windowHandle()->frameMargins().top() > 0);
        QTRY_VERIFY2(avail.contains(w->frameGeometry()),
                     qPrintable(text(w->frameGeometry()) + QStringLiteral(" in ") + text(avail)));

        // Everything the player needs is on the screen and has its designed height.
        const char *const needed[] = {"statusBar", "cbCmd", "btn1", "btn6", "btn10", "btnClose", "cbLog"};
        for (const char *name : needed) {
            QWidget *part = child<QWidget>(w.get(), name);
            QVERIFY2(part->isVisible(), name);
            QVERIFY2(avail.contains(onScreen(part)),
                     qPrintable(QString::fromLatin1(name) + QLatin1Char(' ') + text(onScreen(part))));
        }
        QVERIFY(child<QWidget>(w.get(), "cbCmd")->height() >= 46);
        for (const char *name : {"btn1", "btn6", "btn10", "btConnect"})
            QVERIFY2(child<QWidget>(w.get(), name)->height() >= 62, name);
        // The console gave up the height: it is shorter than on a screen the window fits.
        QWidget *console = child<QWidget>(w.get(), "txtConsole");
        QVERIFY(console->height() > 100);
        QVERIFY(w->height() < 1159);
        QVERIFY2(avail.contains(onScreen(console)), qPrintable(text(onScreen(console))));
    }
};

QTEST_MAIN(TestKelvorFit)
#include "tst_kelvor_fit.moc"
