// Flood rate against a terminal client, in the same run with the same stream: Kelvor in its
// real window, and TinTin++ in xterm, each connected to a loopback server that sends the same
// coloured German game lines as fast as the client takes them. A client is done when its CPU
// time (for TinTin++ in xterm: both processes') stops growing after the server has sent the
// last byte; its rate is the lines over the time from the first byte to that moment. Also
// printed: each client's resident memory at the end. Rounds alternate the two clients.
//
//   tools/x11-run.sh --screen 1920x1200 -- env QT_QPA_PLATFORM=xcb build/bench/e2e/bench_e2e_versus [lines]
//   [rounds] [client]
//
// Needs the Debian packages tintin++ and xterm; without them only Kelvor is measured.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/common/MudStream.h"
#include "bench/common/ProcessMeter.h"
#include "bench/e2e/Flood.h"
#include "bench/e2e/XBench.h"

#include <unistd.h>

using namespace flood;

namespace
{

// The children of a process (xterm runs tt++ as its child).
std::vector<qint64> childrenOf(qint64 pid)
{
    std::vector<qint64> out;
    QFile f(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &c : f.readAll().split(' ')) {
            if (c.toLongLong() > 0)
                out.push_back(c.toLongLong());
        }
    }
    return out;
}

struct Result {
    double linesPerSecond = 0;
    double rss = 0;
};

// Sends the stream to the connected client and follows the CPU time of the given processes
// until it has stopped growing; the rate counts from the first byte sent.
Result measure(int fd, const QByteArray &stream, int lines, const std::function<std::vector<qint64>()> &pids)
{
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> sent{false};
    std::thread writer([&] {
        sendAll(fd, stream.constData(), stream.size());
        sent = true;
    });
    // Done: everything sent, and no process has used CPU for this long.
    const qint64 quietMs = 400;
    double lastCpu = -1;
    qint64 lastGrowth = 0;
    while (true) {
        QThread::msleep(20);
        double cpu = 0;
        for (qint64 pid : pids())
            cpu += std::max(0.0, ProcessMeter::cpuSeconds(pid));
        const qint64 now = clock.elapsed();
        if (cpu > lastCpu + 0.005) {
            lastCpu = cpu;
            lastGrowth = now;
        }
        if (sent && now - lastGrowth > quietMs)
            break;
        if (now > 300000)
            break;
    }
    writer.join();
    Result r;
    r.linesPerSecond = lines / (lastGrowth / 1000.0);
    for (qint64 pid : pids())
        r.rss += ProcessMeter::rssBytes(pid) / 1048576.0;
    return r;
}

bool runKelvor(const QString &clientBinary, const QByteArray &stream, int lines, XWindowWatch &watch,
               Result *out)
{
    Listener listener;
    if (!listener.open())
        return false;
    QTemporaryDir binDir, workDir;
    const QString binary = privateClient(binDir.path(), clientBinary, listener.port);
    QProcess client;
    const Window w = launchClient(client, binary, workDir.path(), watch);
    if (!w)
        return false;
    Display *d = watch.display();
    const int fd = connectThroughWindow(d, listener);
    if (fd < 0)
        return false;
    const qint64 pid = client.processId();
    *out = measure(fd, stream, lines, [pid] { return std::vector<qint64>{pid}; });
    ::close(fd);
    client.terminate();
    if (!client.waitForFinished(10000))
        client.kill();
    client.waitForFinished();
    return true;
}

bool runTinTin(const QByteArray &stream, int lines, Result *out)
{
    Listener listener;
    if (!listener.open())
        return false;
    QProcess term;
    term.setStandardOutputFile(QProcess::nullDevice());
    term.setStandardErrorFile(QProcess::nullDevice());
    // The same window size as the client's console area, about.
    term.start(QStringLiteral("xterm"),
               {QStringLiteral("-geometry"), QStringLiteral("160x60"), QStringLiteral("-e"),
                QStringLiteral("/usr/games/tt++"), QStringLiteral("-G"), QStringLiteral("-e"),
                QStringLiteral("#session s 127.0.0.1 %1").arg(listener.port)});
    if (!term.waitForStarted(10000))
        return false;
    pollfd p{listener.fd, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1)
        return false;
    const int fd = ::accept(listener.fd, nullptr, nullptr);
    const qint64 pid = term.processId();
    *out = measure(fd, stream, lines, [pid] {
        std::vector<qint64> all{pid};
        for (qint64 c : childrenOf(pid))
            all.push_back(c);
        return all;
    });
    ::close(fd);
    term.terminate();
    if (!term.waitForFinished(10000))
        term.kill();
    term.waitForFinished();
    return true;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    XBench bench("bench_e2e_versus", argc, argv);
    const int lines = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString clientBinary = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(KELVOR_BINARY);
    // Each round starts a client of its own (runKelvor), with a listener of its own.
    if (!bench.openDisplay(true))
        return 1;
    XWindowWatch &watch = bench.watch();
    const bool tintin = QFile::exists(QStringLiteral("/usr/games/tt++")) &&
                        !QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty();
    if (!tintin)
        std::fprintf(stderr, "bench_e2e_versus: tintin++ or xterm missing (apt-get install tintin++ xterm); "
                             "Kelvor only\n");

    // The stream as the server sends it: CR LF line ends.
    QByteArray stream = MudStream::lines(lines);
    stream.replace("\n", "\r\n");

    std::vector<double> kelvorRate, kelvorRss, tintinRate, tintinRss;
    for (int round = 1; round <= rounds; ++round) {
        Result r;
        if (!runKelvor(clientBinary, stream, lines, watch, &r))
            return bench.fail("Kelvor did not connect");
        kelvorRate.push_back(r.linesPerSecond);
        kelvorRss.push_back(r.rss);
        std::printf("round %d, Kelvor          : %8.0f lines/s, %6.1f MB resident\n", round, r.linesPerSecond,
                    r.rss);
        std::fflush(stdout);
        if (tintin) {
            if (!runTinTin(stream, lines, &r))
                return bench.fail("TinTin++ in xterm did not connect");
            tintinRate.push_back(r.linesPerSecond);
            tintinRss.push_back(r.rss);
            std::printf("round %d, TinTin++ (xterm): %8.0f lines/s, %6.1f MB resident\n", round,
                        r.linesPerSecond, r.rss);
            std::fflush(stdout);
        }
    }
    std::printf("\n%d lines, median of %d rounds, %d cores usable (nproc %ld):\n", lines, rounds,
                ProcessMeter::usableCores(), sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("  Kelvor              %8.0f lines/s  %6.1f MB\n", median(kelvorRate), median(kelvorRss));
    if (tintin) {
        std::printf("  TinTin++ in xterm   %8.0f lines/s  %6.1f MB\n", median(tintinRate), median(tintinRss));
        std::printf("flood rate, Kelvor / TinTin++ in xterm: %.2f (goal: at least 3)\n",
                    median(kelvorRate) / median(tintinRate));
    }
    return 0;
}
