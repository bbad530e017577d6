// Resident memory of the real client over an evening: the built kelvor under an X server,
// connected through its window to a loopback server that sends the benchmarks' game stream,
// read off /proc once the client has taken each portion in (its CPU time has stopped growing):
// after 100,000 lines and after 2,000,000 (and past them, where the scrollback lets its oldest
// lines go), flooded, and after 100,000 lines sent one line per write. Baseline of the same
// run: the client connected and idle, before the first line.
//
//   tools/x11-run.sh --screen 1366x768 -- env QT_QPA_PLATFORM=xcb
//       build/bench/scrollback/bench_scrollback_memory [flood lines] [paced lines] [paced rate]
//
// Defaults: 2,500,000 flooded lines, 100,000 paced at 2,000 lines a second.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

// Xlib (through these) defines Bool, which Qt's headers must come before.
#include "bench/common/MudStream.h"
#include "bench/common/ProcessMeter.h"
#include "bench/e2e/ClientLaunch.h"
#include "bench/e2e/Flood.h"

#include <cstdio>
#include <functional>

#include <unistd.h>

using namespace flood;

namespace
{

// Waits until the client's CPU time has not grown for a while.
void waitUntilIdle(qint64 pid)
{
    double last = -1;
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer total;
    total.start();
    while (quiet.elapsed() < 500 && total.elapsed() < 600000) {
        QThread::msleep(20);
        const double cpu = ProcessMeter::cpuSeconds(pid);
        if (cpu > last + 0.005) {
            last = cpu;
            quiet.restart();
        }
    }
}

struct Client {
    QTemporaryDir binDir, workDir;
    QProcess process;
    int fd = -1;
    qint64 pid = 0;
};

bool start(Client &c, XWindowWatch &watch)
{
    Listener listener;
    if (!listener.open())
        return false;
    const QString binary = privateClient(c.binDir.path(), QStringLiteral(KELVOR_BINARY), listener.port);
    if (!launchClient(c.process, binary, c.workDir.path(), watch))
        return false;
    c.fd = connectThroughWindow(watch.display(), listener);
    c.pid = c.process.processId();
    return c.fd >= 0;
}

void stop(Client &c)
{
    ::close(c.fd);
    c.process.terminate();
    if (!c.process.waitForFinished(10000))
        c.process.kill();
    c.process.waitForFinished();
}

void row(const char *what, qint64 lines, qint64 pid, double idleMb)
{
    const double rss = ProcessMeter::statusMegabytes(pid, "VmRSS:");
    std::printf("  %-18s %9lld lines: %6.1f MB resident (%5.1f anonymous), %5.1f bytes per line over idle; "
                "client CPU %.2f s so far\n",
                what, static_cast<long long>(lines), rss, ProcessMeter::statusMegabytes(pid, "RssAnon:"),
                (rss - idleMb) * 1048576.0 / double(lines), ProcessMeter::cpuSeconds(pid));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 floodLines = argc > 1 ? std::max(100000LL, atoll(argv[1])) : 2500000;
    const qint64 pacedLines = argc > 2 ? std::max(1000LL, atoll(argv[2])) : 100000;
    const int pacedRate = argc > 3 ? std::max(10, atoi(argv[3])) : 2000;
    XWindowWatch watch;
    if (!watch.display()) {
        std::fprintf(stderr, "bench_scrollback_memory: no X display (run under tools/x11-run.sh)\n");
        return 1;
    }
    std::printf("bench_scrollback_memory: %d cores usable (nproc %ld)\n", ProcessMeter::usableCores(),
                sysconf(_SC_NPROCESSORS_ONLN));

    QByteArray block = MudStream::lines(100000);
    block.replace("\n", "\r\n");

    {
        Client c;
        if (!start(c, watch))
            return 1;
        waitUntilIdle(c.pid);
        const double idle = ProcessMeter::statusMegabytes(c.pid, "VmRSS:");
        std::printf("flood (reads of up to 1,500 bytes), baseline connected and idle: %.1f MB resident\n",
                    idle);
        qint64 sent = 0;
        for (const qint64 mark : {qint64(100000), qint64(1000000), qint64(2000000), floodLines}) {
            if (mark > floodLines || mark <= sent)
                continue;
            while (sent < mark) {
                if (!sendAll(c.fd, block.constData(), block.size()))
                    return 1;
                sent += 100000;
            }
            waitUntilIdle(c.pid);
            row("flood", sent, c.pid, idle);
        }
        stop(c);
    }
    {
        Client c;
        if (!start(c, watch))
            return 1;
        waitUntilIdle(c.pid);
        const double idle = ProcessMeter::statusMegabytes(c.pid, "VmRSS:");
        std::printf(
            "one line per write at %d lines a second, baseline connected and idle: %.1f MB resident\n",
            pacedRate, idle);
        const QList<QByteArray> lines = block.split('\n');
        const qint64 t0 = ProcessMeter::monotonicNs();
        qint64 sent = 0;
        while (sent < pacedLines) {
            const QByteArray &line = lines.at(int(sent % (lines.size() - 1)));
            while (ProcessMeter::monotonicNs() - t0 < sent * 1000000000 / pacedRate)
                QThread::usleep(50);
            if (!sendAll(c.fd, line.constData(), line.size()) || !sendAll(c.fd, "\n", 1))
                return 1;
            ++sent;
        }
        waitUntilIdle(c.pid);
        row("one line per read", sent, c.pid, idle);
        stop(c);
    }
    return 0;
}
