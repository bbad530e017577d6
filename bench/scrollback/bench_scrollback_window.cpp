// The whole evening in the real window: the client in this process, connected to a loopback
// server that floods it with coloured German game lines as fast as it takes them, far past the
// scrollback's bound. Printed at every checkpoint of the fill: the flood rate, the resident
// memory and what the store keeps per line, and the longest pause of the window (the longest
// gap between two turns of its event loop). During the flood a command is typed every 50 ms
// (key events queued behind the socket reads, as the window system queues them): when it
// reaches the server. At the full store: a Ctrl + wheel step and a resize, each followed at
// once by a typed command. Baselines of the same run: the same commands typed with the server
// quiet, and the event loop's gaps while idle. (Resident memory here is this benchmark's
// process, larger than the client's own; bench_scrollback_memory measures the built client.)
//
//   tools/x11-run.sh --wm --screen 1366x768 -- env QT_QPA_PLATFORM=xcb
//       build/bench/scrollback/bench_scrollback_window [--lines N] [--paced LINES_PER_SECOND]
//
// --lines defaults to 2,500,000; --paced sends one line per write at the given rate instead of
// a flood (for memory with one line per read).

#include "bench/common/MudStream.h"
#include "bench/common/ProcessMeter.h"
#include "config/Config.h"
#include "config/DefaultSettings.h"
#include "console/QTextConsole.h"
#include "mainwindow/Kelvor.h"
#include "scrollback/ScrollbackStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

void waitForEvents(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The stand-in server, in a process of its own so that the client's resident memory is the
// client's: one client; sends `lines` lines (CR LF ends) as fast as the client takes them (or
// paced) once the client says "go", then "ENDE". Tells on its standard output "PORT n", then
// "CMD n nanoseconds" as each command "k<n>" arrives and "SENT" after the last byte.
class Server
{
public:
    static int serve(qint64 lines, int paced)
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a);
        listen(listener, 1);
        socklen_t len = sizeof a;
        getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len);
        std::printf("PORT %d\n", ntohs(a.sin_port));
        std::fflush(stdout);
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0)
            return 1;
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::atomic<bool> go{false};
        std::thread reader([&] {
            QByteArray received;
            char buffer[4096];
            for (;;) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    return;
                const qint64 now = ProcessMeter::monotonicNs();
                received.append(buffer, int(n));
                int eol;
                while ((eol = received.indexOf('\n')) >= 0) {
                    const QByteArray line = received.left(eol).trimmed();
                    received.remove(0, eol + 1);
                    if (line == "go")
                        go = true;
                    else if (line.startsWith('k'))
                        std::printf("CMD %d %lld\n", line.mid(1).toInt(), static_cast<long long>(now));
                    std::fflush(stdout);
                }
            }
        });
        auto writeAll = [client](const QByteArray &bytes) {
            const char *p = bytes.constData();
            qint64 left = bytes.size();
            while (left > 0) {
                const ssize_t n = send(client, p, size_t(left), MSG_NOSIGNAL);
                if (n <= 0)
                    return false;
                p += n;
                left -= n;
            }
            return true;
        };
        QByteArray block = MudStream::lines(int(std::min<qint64>(lines, 100000)));
        block.replace("\n", "\r\n");
        const QList<QByteArray> single = paced ? block.split('\n') : QList<QByteArray>();
        writeAll("Willkommen in Skarvenn!\r\n");
        while (!go)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const qint64 perBlock = std::min<qint64>(lines, 100000);
        bool ok = true;
        for (qint64 sent = 0; sent < lines && ok; sent += perBlock) {
            if (!paced) {
                ok = writeAll(block);
                continue;
            }
            const qint64 start = ProcessMeter::monotonicNs();
            for (int i = 0; i + 1 < single.size() && ok; ++i) {
                while (ProcessMeter::monotonicNs() - start < qint64(i) * 1000000000 / paced)
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                ok = writeAll(single[i] + '\n');
            }
        }
        writeAll("ENDE\r\n");
        std::printf("SENT\n");
        std::fflush(stdout);
        reader.join();
        close(client);
        close(listener);
        return 0;
    }

    Server(qint64 lines, int paced)
    {
        m_child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_child.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--serve"), QString::number(lines), QString::number(paced)});
        m_child.waitForReadyRead(30000);
        m_port = m_child.readLine().mid(5).trimmed().toInt();
        QObject::connect(&m_child, &QProcess::readyReadStandardOutput, [this] {
            while (m_child.canReadLine()) {
                const QList<QByteArray> f = m_child.readLine().trimmed().split(' ');
                if (f.value(0) == "SENT") {
                    m_sentAll = true;
                } else if (f.size() == 3 && f[0] == "CMD") {
                    const int k = f[1].toInt();
                    if (k >= int(m_arrivals.size()))
                        m_arrivals.resize(size_t(k) + 1, 0);
                    m_arrivals[size_t(k)] = f[2].toLongLong();
                }
            }
        });
    }
    ~Server()
    {
        m_child.kill();
        m_child.waitForFinished(5000);
    }

    int port() const { return m_port; }
    bool sentAll() const { return m_sentAll; }
    // Arrival time of command k<n>, 0 if not yet.
    qint64 arrival(int n) const { return n < int(m_arrivals.size()) ? m_arrivals[size_t(n)] : 0; }

private:
    QProcess m_child;
    int m_port = 0;
    bool m_sentAll = false;
    std::vector<qint64> m_arrivals;
};

// Types "k<n>" and Return into the command line, the keys queued as the window system queues
// them; remembers when.
class Typist
{
public:
    explicit Typist(QWidget *field) : m_field(field) {}
    int type()
    {
        const int n = int(m_posted.size());
        m_posted.push_back(ProcessMeter::monotonicNs());
        for (const QChar c : QStringLiteral("k%1").arg(n)) {
            const int key = c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_K;
            QCoreApplication::postEvent(m_field,
                                        new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(m_field,
                                        new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
        }
        QCoreApplication::postEvent(m_field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::postEvent(m_field,
                                    new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
        return n;
    }
    qint64 postedAt(int n) const { return m_posted[size_t(n)]; }
    int count() const { return int(m_posted.size()); }

private:
    QWidget *m_field;
    std::vector<qint64> m_posted;
};

// The longest gap between two turns of the event loop since the last take().
class GapMeter : public QObject
{
public:
    GapMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = ProcessMeter::monotonicNs();
            if (m_last)
                m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    double takeMs()
    {
        const double ms = m_longest / 1e6;
        m_longest = 0;
        return ms;
    }

private:
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct Latencies {
    std::vector<double> ms;
    double at(double q)
    {
        if (ms.empty())
            return -1;
        std::sort(ms.begin(), ms.end());
        return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
    }
};

// Waits until command n has reached the server; its latency in ms (-1 after the timeout).
double commandLatency(const Server &server, const Typist &typist, int n, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!server.arrival(n) && clock.elapsed() < timeoutMs)
        waitForEvents(1);
    const qint64 at = server.arrival(n);
    return at ? (at - typist.postedAt(n)) / 1e6 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--serve")
        return Server::serve(QByteArray(argv[2]).toLongLong(), QByteArray(argv[3]).toInt());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int li = int(args.indexOf(QStringLiteral("--lines")));
    const qint64 lines = li >= 0 ? args.value(li + 1).toLongLong() : 2500000;
    const int pi = int(args.indexOf(QStringLiteral("--paced")));
    const int paced = pi >= 0 ? args.value(pi + 1).toInt() : 0;

    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Consolas.ttf"));
    QFile::remove(Config::filePath());
    DefaultSettings();
    Kelvor::setNewsUrl(QUrl(QStringLiteral("https://127.0.0.1:1/kelvor/news")));
    Kelvor window;
    window.resize(1366, 740);
    window.show();
    waitForEvents(300);
    auto *console = window.findChild<QTextConsole *>(QStringLiteral("txtConsole"));
    auto *cmd = window.findChild<QComboBox *>(QStringLiteral("cbCmd"));
    const ScrollbackStore *store = console->scrollback();

    std::printf("bench_scrollback_window: %lld lines%s, %d cores usable (nproc %ld), platform %s\n",
                static_cast<long long>(lines),
                paced ? qPrintable(QStringLiteral(", one line per write at %1 a second").arg(paced)) : "",
                ProcessMeter::usableCores(), sysconf(_SC_NPROCESSORS_ONLN),
                qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);

    Server server(lines, paced);
    window.findChild<QLineEdit *>(QStringLiteral("txtAddr"))->setText(QStringLiteral("127.0.0.1"));
    window.findChild<QSpinBox *>(QStringLiteral("sbPort"))->setValue(server.port());
    window.findChild<QCheckBox *>(QStringLiteral("cbTLS"))->setChecked(false);
    window.findChild<QPushButton *>(QStringLiteral("btConnect"))->click();
    QElapsedTimer wait;
    wait.start();
    while (store->text(store->endLine() - 1).isEmpty() && wait.elapsed() < 10000)
        waitForEvents(5);
    cmd->setFocus();
    Typist typist(cmd);
    GapMeter gaps;

    // Baselines: idle gaps, and commands typed with the server quiet.
    waitForEvents(500);
    const double idleGap = gaps.takeMs();
    Latencies quiet;
    for (int i = 0; i < 20; ++i) {
        quiet.ms.push_back(commandLatency(server, typist, typist.type(), 5000));
        waitForEvents(20);
    }
    std::printf("baseline (quiet): longest event-loop gap %.1f ms; typed command p50 %.1f ms, p95 %.1f ms; "
                "%.1f MB resident\n",
                idleGap, quiet.at(0.5), quiet.at(0.95), ProcessMeter::rssBytes() / 1048576.0);
    std::fflush(stdout);
    gaps.takeMs();

    // The flood, with checkpoints.
    const std::vector<qint64> checkpoints = {100000, 500000, 1000000, 1500000, 2000000, 2500000, 3000000};
    size_t next = 0;
    const qint64 startLines = store->endLine();
    const qint64 cpu0 = ProcessMeter::cpuNs();
    QElapsedTimer flood;
    flood.start();
    qint64 segmentStartNs = 0, segmentStartLines = 0;
    double worstGap = 0;
    Latencies during;
    std::vector<int> floodCommands;
    qint64 nextType = 0;
    QCoreApplication::postEvent(
        cmd, new QKeyEvent(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier, QStringLiteral("g")));
    QCoreApplication::postEvent(
        cmd, new QKeyEvent(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, QStringLiteral("o")));
    QCoreApplication::postEvent(cmd, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    while (!(server.sentAll() && store->text(store->endLine() - 1) == QLatin1String("ENDE"))) {
        waitForEvents(1);
        const qint64 elapsed = flood.nsecsElapsed();
        if (elapsed >= nextType) {
            floodCommands.push_back(typist.type());
            nextType = elapsed + 50 * 1000000;
        }
        const qint64 received = store->endLine() - startLines;
        if (next < checkpoints.size() && received >= checkpoints[next] && checkpoints[next] <= lines) {
            const double gap = gaps.takeMs();
            worstGap = std::max(worstGap, gap);
            std::printf("  %8lld lines: %8.0f lines/s since the last mark, %6.1f MB resident, store %5.1f "
                        "bytes/line, %d lines kept, longest gap %5.1f ms\n",
                        static_cast<long long>(received),
                        double(received - segmentStartLines) / ((elapsed - segmentStartNs) / 1e9),
                        ProcessMeter::rssBytes() / 1048576.0,
                        double(store->memory()) / double(store->lineCount()), int(store->lineCount()), gap);
            std::fflush(stdout);
            segmentStartNs = elapsed;
            segmentStartLines = received;
            ++next;
        }
        if (flood.elapsed() > 900000)
            break;
    }
    const double floodSeconds = flood.nsecsElapsed() / 1e9;
    const double floodCpu = (ProcessMeter::cpuNs() - cpu0) / 1e9;
    worstGap = std::max(worstGap, gaps.takeMs());
    for (const int n : floodCommands)
        during.ms.push_back(commandLatency(server, typist, n, 5000));
    const qint64 received = store->endLine() - startLines;
    std::printf(
        "flood: %lld lines in %.2f s: %.0f lines/s (%.0f lines per CPU second); longest event-loop gap "
        "%.1f ms; %zu typed commands: p50 %.1f ms, p95 %.1f ms, max %.1f ms\n",
        static_cast<long long>(received), floodSeconds, received / floodSeconds, received / floodCpu,
        worstGap, during.ms.size(), during.at(0.5), during.at(0.95), during.at(1.0));
    std::fflush(stdout);

    // At the full store: a Ctrl + wheel step, then a resize, each followed by a command.
    waitForEvents(300);
    gaps.takeMs();
    QWheelEvent wheel(QPointF(40, 40), console->viewport()->mapToGlobal(QPoint(40, 40)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(console->viewport(), &wheel);
    const double afterWheel = commandLatency(server, typist, typist.type(), 10000);
    const double wheelGap = gaps.takeMs();
    waitForEvents(300);
    gaps.takeMs();
    window.resize(1000, 700);
    const double afterResize = commandLatency(server, typist, typist.type(), 10000);
    const double resizeGap = gaps.takeMs();
    std::printf("at %lld stored lines: Ctrl+wheel step, next command after %.1f ms (longest gap %.1f ms); "
                "resize, next command after %.1f ms (longest gap %.1f ms)\n",
                static_cast<long long>(store->lineCount()), afterWheel, wheelGap, afterResize, resizeGap);
    std::printf("memory: %.1f MB resident, the store %.1f bytes per stored line\n",
                ProcessMeter::rssBytes() / 1048576.0, double(store->memory()) / double(store->lineCount()));
    return 0;
}
