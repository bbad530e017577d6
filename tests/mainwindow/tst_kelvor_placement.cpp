// Where the window appears on the primary screen. The offscreen screen is 800 x 600 pixels;
// built with a scale factor of 0.5 it offers 1600 x 1200 and the window fits.

#include "tests/mainwindow/KelvorFixture.h"

#include <QApplication>
#include <QScreen>

using namespace fixture;

// QTest::addColumn and QFETCH look up column types through QMetaType, so QMargins is declared
// here, at global scope and ahead of its first use in the table.
Q_DECLARE_METATYPE(QMargins)

class TestKelvorPlacement : public QObject
{
    Q_OBJECT

private slots:
    void init() { ConfigFile::reset(); }

    // Each row gives the free screen area, the wanted window size, the frame margins and the
    // expected client rectangle, without the frame. placementRule runs once per row.
    void placementRule_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("placed");
        const QMargins none;
        // An openbox-like frame: a title bar and thin borders.
        const QMargins titled(1, 29, 1, 1);
        QTest::newRow("fits: centred")
            << QRect(0, 0, 1920, 1200) << QSize(1459, 1159) << none << QRect(230, 20, 1459, 1159);
        QTest::newRow("fits exactly")
            << QRect(0, 0, 1459, 1159) << QSize(1459, 1159) << none << QRect(0, 0, 1459, 1159);
        QTest::newRow("offset screen")
            << QRect(100, 50, 1600, 1200) << QSize(1000, 800) << none << QRect(400, 250, 1000, 800);
        // Shows which rounding is expected: (0 + 1000) / 2 - (100 - 1) / 2 = 500 - 49 = 451,
        // whereas (1001 - 100) / 2 would give 450.
        QTest::newRow("odd sizes truncate")
            << QRect(0, 0, 1001, 801) << QSize(100, 100) << none << QRect(451, 351, 100, 100);
        QTest::newRow("too tall: shrunk, at the top")
            << QRect(0, 27, 1920, 1053) << QSize(1459, 1159) << none << QRect(230, 27, 1459, 1053);
        QTest::newRow("too small both ways")
            << QRect(0, 0, 800, 600) << QSize(1459, 1159) << none << QRect(0, 0, 800, 600);
        // The width is cut to 1280, so only the left edge itself is right. The plain centring
        // formula would be one pixel off here, as integer division rounds towards zero: -1281 / 2
        // - 1279 / 2 = -640 - 639 = -1279.
        QTest::newRow("negative origin")
            << QRect(-1280, 0, 1280, 1024) << QSize(1459, 1159) << none << QRect(-1280, 0, 1280, 1024);
        // Centring applies to the outer size, 1461 x 1189: its corner is at 959 - 730 = 229 and
        // 599 - 594 = 5, and the left and top margins then give 230 and 34.
        QTest::newRow("framed, fits: the frame centred")
            << QRect(0, 0, 1920, 1200) << QSize(1459, 1159) << titled << QRect(230, 34, 1459, 1159);
        QTest::newRow("framed laptop screen: the frame fills it")
            << QRect(0, 0, 1366, 768) << QSize(1459, 1159) << titled << QRect(1, 29, 1364, 738);
        QTest::newRow("framed, already shrunk to the screen")
            << QRect(0, 0, 1366, 768) << QSize(1366, 768) << titled << QRect(1, 29, 1364, 738);
        // Only the height is short: 744 - 29 - 1 = 714 remain inside the frame, and the top is 24
        // + 29 = 53.
        QTest::newRow("framed, panel at the top")
            << QRect(0, 24, 1366, 744) << QSize(1000, 744) << titled << QRect(183, 53, 1000, 714);
    }

    void placementRule()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, window);
        QFETCH(QMargins, frame);
        QFETCH(QRect, placed);
        const QRect r = Kelvor::placement(available, window, frame);
        QCOMPARE(r, placed);
        // Holds for every row whatever its expected value: the window together with its frame
        // stays inside the free area.
        QVERIFY(available.contains(r.marginsAdded(frame)));
    }

    void windowOnPrimaryScreen()
    {
        auto w = makeWindow();
        const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect frame = w->frameGeometry();
        // The scaled build must really exercise the fitting case, the other the small screen.
        QCOMPARE(avail.width() >= 1459 && avail.height() >= 1159, qstrcmp(KELVOR_SCALE, "0.5") == 0);
        // Only the top left corner is required to be on the screen, because the window may not go
        // below its minimum size hint and can then reach past the right or bottom edge.
        QVERIFY2(avail.contains(frame.topLeft()), qPrintable(QStringLiteral("%1,%2 in %3x%4")
                                                                 .arg(frame.x())
                                                                 .arg(frame.y())
                                                                 .arg(avail.width())
                                                                 .arg(avail.height())));
        if (avail.width() >= 1459 && avail.height() >= 1159) {
            // Fits: exactly where the centring formula puts it, at full size.
            QCOMPARE(w->size(), QSize(1459, 1159));
            // The same rounding as in the table. On 1600 x 1200 starting at 0,0 this gives 799 -
            // 729 = 70 and, for y, 599 - 579 = 20.
            const int x = (avail.left() + avail.right()) / 2 - (1459 - 1) / 2;
            const int y = (avail.top() + avail.bottom()) / 2 - (1159 - 1) / 2;
            QCOMPARE(w->pos(), QPoint(x, y));
        } else {
            // The window may be larger than the screen only as far as its minimum size hint
            // demands it.
            QVERIFY(w->width() <= std::max(avail.width(), w->minimumSizeHint().width()));
            QVERIFY(w->height() <= std::max(avail.height(), w->minimumSizeHint().height()));
            QVERIFY(w->width() < 1459 || w->height() < 1159);
        }
    }
};

int main(int argc, char *argv[])
{
    // Must be set before the application exists.
    qputenv("QT_SCALE_FACTOR", KELVOR_SCALE);
    QApplication app(argc, argv);
    TestKelvorPlacement t;
    // The result is the number of failed tests, so the process exits with a non-zero code when one
    // fails.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_kelvor_placement.moc"
