// Throughput and memory of the real main window during a flood, with the reading pane open
// and, as the baseline in the same run, closed; and whether the pane's top line moves.
//
//   tools/x11-run.sh -- bench_readingpane [--lines N] [--rounds R]
//
// The parent starts a flooding telnet server on loopback (this program with --serve) and
// then runs each case in a fresh process of its own (--case closed|open), alternating, so
// that every memory figure starts from the same state. A case shows the main window on the
// X server (painting included), connects, receives a warm-up of 3,000 lines, opens the pane
// the way the wheel does (scroll actions on the console's scroll bar) or leaves it closed,
// asks the server for the flood and measures until the last line is in the console.

#include "bench/common/ProcessMeter.h"
#include "config/Config.h"
#include "config/DefaultSettings.h"
#include "console/QReadingPane.h"
#include "console/QTextConsole.h"
#include "input/QCmdWidget.h"
#include "mainwindow/Kelvor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

const QByteArray EndMarker = "Die Flut ist vorbei.";

QByteArray floodLine(int i)
{
    return "\x1b[32mFlut " + QByteArray::number(i).rightJustified(7, '0') +
           "\x1b[0m: Wellen schlagen ans Ufer und tragen \x1b[1;33mTreibholz\x1b[0m herein\r\n";
}

// The flooding server: 3,000 lines at connection, then `lines` lines and the end marker
// whenever a client sends "flut". Written in slices as the socket drains, so TCP's
// back-pressure paces it.
int serve(int lines)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    std::printf("%d\n", server.serverPort());
    std::fflush(stdout);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            QByteArray warm;
            for (int i = 0; i < 3000; ++i)
                warm += "Vorher " + QByteArray::number(i) + ": der Markt von Skarvenn ist voller Leute\r\n";
            s->write(warm);
            auto *next = new int(0);
            auto *asked = new bool(false);
            auto pump = [s, next, asked, lines] {
                if (!*asked)
                    return;
                while (*next <= lines && s->bytesToWrite() < 256 * 1024) {
                    QByteArray slice;
                    for (int k = 0; k < 500 && *next < lines; ++k)
                        slice += floodLine((*next)++);
                    if (*next == lines) {
                        slice += EndMarker + "\r\n";
                        ++*next;
                    }
                    s->write(slice);
                }
            };
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, asked, pump] {
                if (s->readAll().contains("flut")) {
                    *asked = true;
                    pump();
                }
            });
            QObject::connect(s, &QTcpSocket::bytesWritten, s, pump);
            QObject::connect(s, &QTcpSocket::disconnected, s, [s, next, asked] {
                delete next;
                delete asked;
                s->deleteLater();
            });
        }
    });
    return QCoreApplication::exec();
}

// The newest line with text: lines share paragraphs, separated by U+2028.
QString lastText(QTextConsole *console)
{
    QTextBlock b = console->document()->lastBlock();
    while (b.isValid() && b.text().isEmpty())
        b = b.previous();
    QString text = b.text();
    while (text.endsWith(QChar(QChar::LineSeparator)))
        text.chop(1);
    return text.section(QChar(QChar::LineSeparator), -1);
}

QString topLine(QTextEdit *view)
{
    const QTextCursor at = view->cursorForPosition(QPoint(4, 2));
    const QTextLine line = at.block().layout()->lineForTextPosition(at.positionInBlock());
    return at.block().text().mid(line.textStart(), line.textLength());
}

// One case in this process: prints "ms rssGrowthKb rssKb topKept".
int runCase(bool open, quint16 port)
{
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Consolas.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/carolingia.ttf"));
    QFile::remove(Config::filePath());
    DefaultSettings();
    Kelvor::setNewsUrl(QUrl(QStringLiteral("https://127.0.0.1:1/kelvor/news")));
    Kelvor w;
    w.show();
    auto *console = w.findChild<QTextConsole *>(QStringLiteral("txtConsole"));
    auto *pane = w.findChild<QReadingPane *>();
    auto *cmd = w.findChild<QCmdWidget *>(QStringLiteral("cbCmd"));
    auto wait = [](const std::function<bool()> &done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    wait([&] { return w.isVisible() && console->toPlainText().contains(QStringLiteral("News")); }, 10000);

    w.findChild<QLineEdit *>(QStringLiteral("txtAddr"))->setText(QStringLiteral("127.0.0.1"));
    w.findChild<QSpinBox *>(QStringLiteral("sbPort"))->setValue(port);
    w.findChild<QCheckBox *>(QStringLiteral("cbTLS"))->setChecked(false);
    w.findChild<QPushButton *>(QStringLiteral("btConnect"))->click();
    if (!wait([&] { return lastText(console).startsWith(QLatin1String("Vorher 2999")); }, 30000)) {
        std::fprintf(stderr, "no warm-up text\n");
        return 1;
    }
    QString top;
    if (open) {
        // As the wheel does: three steps up on the console's scroll bar.
        for (int i = 0; i < 3; ++i)
            console->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCoreApplication::processEvents();
        if (!pane->isOpen()) {
            std::fprintf(stderr, "pane did not open\n");
            return 1;
        }
        top = topLine(pane);
    }
    // Let painting settle before the measurement starts.
    wait([] { return false; }, 300);
    const qint64 rssBefore = ProcessMeter::rssBytes() / 1024;

    QElapsedTimer timer;
    timer.start();
    emit cmd->command(QStringLiteral("flut"));
    const QString marker = QString::fromLatin1(EndMarker);
    if (!wait([&] { return lastText(console) == marker; }, 600000)) {
        std::fprintf(stderr, "flood did not end\n");
        return 1;
    }
    const qint64 ms = timer.elapsed();
    const qint64 rssAfter = ProcessMeter::rssBytes() / 1024;
    const bool kept = !open || (pane->isOpen() && topLine(pane) == top);
    std::printf("%lld %lld %lld %d\n", static_cast<long long>(ms),
                static_cast<long long>(rssAfter - rssBefore), static_cast<long long>(rssAfter), kept ? 1 : 0);
    std::fflush(stdout);
    return 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList args = [&] {
        QStringList l;
        for (int i = 1; i < argc; ++i)
            l << QString::fromLocal8Bit(argv[i]);
        return l;
    }();
    auto option = [&](const QString &name, int fallback) {
        const int i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
    };
    const int lines = option(QStringLiteral("--lines"), 60000);
    const int rounds = option(QStringLiteral("--rounds"), 3);

    if (args.contains(QStringLiteral("--serve"))) {
        QCoreApplication app(argc, argv);
        return serve(lines);
    }
    if (args.contains(QStringLiteral("--case"))) {
        QApplication app(argc, argv);
        QDir::setCurrent(QCoreApplication::applicationDirPath());
        const QString which = args.value(args.indexOf(QStringLiteral("--case")) + 1);
        return runCase(which == QLatin1String("open"), quint16(option(QStringLiteral("--port"), 0)));
    }

    QCoreApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QProcess server;
    server.start(self, {QStringLiteral("--serve"), QStringLiteral("--lines"), QString::number(lines)});
    if (!server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "server did not start\n");
        return 1;
    }
    const QString port = QString::fromLatin1(server.readLine().trimmed());

    std::vector<double> ms[2], kb[2], total[2];
    bool kept = true;
    for (int r = 0; r < rounds; ++r) {
        for (int c = 0; c < 2; ++c) {
            const bool open = (r % 2 == 0) ? c == 1 : c == 0; // alternate who goes first
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            run.start(self,
                      {QStringLiteral("--case"), open ? QStringLiteral("open") : QStringLiteral("closed"),
                       QStringLiteral("--port"), port});
            if (!run.waitForFinished(900000) || run.exitCode() != 0) {
                std::fprintf(stderr, "case %s failed\n", open ? "open" : "closed");
                return 1;
            }
            const QList<QByteArray> f = run.readAllStandardOutput().trimmed().split(' ');
            if (f.size() != 4)
                return 1;
            ms[open].push_back(f[0].toDouble());
            kb[open].push_back(f[1].toDouble());
            total[open].push_back(f[2].toDouble());
            kept = kept && f[3] == "1";
            std::printf("round %d %-6s %8.0f ms  flood +%8.0f kB  resident %8.0f kB\n", r + 1,
                        open ? "open" : "closed", f[0].toDouble(), f[1].toDouble(), f[2].toDouble());
            std::fflush(stdout);
        }
    }
    server.kill();
    server.waitForFinished();

    const double bytes = double(lines) * floodLine(0).size();
    const double closedMs = median(ms[0]), openMs = median(ms[1]);
    const double closedKb = median(kb[0]), openKb = median(kb[1]);
    const double closedTotal = median(total[0]), openTotal = median(total[1]);
    std::printf("\nflood of %d lines (%.1f MB), median of %d rounds\n", lines, bytes / 1e6, rounds);
    std::printf("pane closed (baseline): %8.0f ms  %6.2f MB/s  flood +%8.0f kB  resident %8.0f kB\n",
                closedMs, bytes / 1e3 / closedMs, closedKb, closedTotal);
    std::printf("pane open:              %8.0f ms  %6.2f MB/s  flood +%8.0f kB  resident %8.0f kB\n", openMs,
                bytes / 1e3 / openMs, openKb, openTotal);
    std::printf("throughput open/closed: %.3f (goal >= 0.90)\n", closedMs / openMs);
    std::printf("resident memory open/closed: %.3f (goal <= 1.05)\n",
                closedTotal > 0 ? openTotal / closedTotal : 0.0);
    std::printf("growth during the flood open/closed: %.3f\n", closedKb > 0 ? openKb / closedKb : 0.0);
    std::printf("pane top line kept during every flood: %s\n", kept ? "yes" : "NO");
    return 0;
}
