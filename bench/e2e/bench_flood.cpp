// Responsiveness during a flood, as a player meets it: the real client under an X server,
// connected to a loopback server that floods it at full speed, and real X key presses
// (XTest) of keypad 8 and of a typed command. Measured: the time from the key press until
// the command's bytes reach the server, first with the server quiet (the baseline of the
// same run), then while it floods coloured lines, then while it floods random bytes; and
// how many lines per second the client takes in during the coloured flood.
//
//   tools/x11-run.sh --screen 1920x1200 -- env QT_QPA_PLATFORM=xcb build/bench/e2e/bench_e2e_flood [samples]
//   [client]
//
// `client` defaults to the kelvor built beside this program; give another build's binary to
// compare versions on the same machine in the same way.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/e2e/Flood.h"
#include "bench/e2e/XBench.h"
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace flood;

int main(int argc, char *argv[])
{
    XBench bench("bench_e2e_flood", argc, argv);
    const int samples = argc > 1 ? std::max(5, atoi(argv[1])) : 40;
    const QString clientBinary = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(KELVOR_BINARY);
    if (!bench.openDisplay(true) || !bench.openServer(clientBinary))
        return 1;
    Display *d = bench.display();

    QProcess client;
    const Window w = launchClient(client, bench.binary(), bench.workDir(), bench.watch());
    if (!w)
        return bench.fail("the window did not show");

    const int fd = connectThroughWindow(d, bench.listener());
    if (fd < 0)
        return bench.fail("the client did not connect");
    focusCommandLine(d);

    const unsigned numLock = XkbKeysymToModifiers(d, XK_Num_Lock);
    XkbLockModifiers(d, XkbUseCoreKbd, numLock, numLock);
    XSync(d, False);

    std::printf("client: %s\n", qPrintable(clientBinary));
    std::printf("%-16s %-10s %10s %10s %10s %14s\n", "flood", "command", "p50 ms", "p95 ms", "max ms",
                "flood lines/s");
    std::string seen;
    const std::pair<Flood, const char *> floods[] = {
        {Flood::Quiet, "none"}, {Flood::Lines, "coloured lines"}, {Flood::Noise, "random bytes"}};
    for (const auto &flood : floods) {
        Flooder flooder(fd, flood.first);
        // Let the flood fill every buffer between us and the client first.
        usleep(flood.first == Flood::Quiet ? 100 * 1000 : 1000 * 1000);
        QElapsedTimer floodTime;
        floodTime.start();
        const long long floodStart = flooder.bytes();
        const double linesStart = flooder.lines();
        std::vector<double> keypad, typed;
        bool answered = true;
        for (int i = 0; i < samples && answered; ++i) {
            QElapsedTimer t;
            press(d, XK_KP_8, true);
            t.start();
            answered = waitFor(fd, "norden", seen);
            press(d, XK_KP_8, false);
            if (!answered)
                break;
            keypad.push_back(t.nsecsElapsed() / 1e6);

            tap(d, XK_s);
            tap(d, XK_c);
            tap(d, XK_h);
            tap(d, XK_a);
            tap(d, XK_u);
            press(d, XK_Return, true);
            t.restart();
            answered = waitFor(fd, "schau", seen);
            press(d, XK_Return, false);
            if (answered)
                typed.push_back(t.nsecsElapsed() / 1e6);
        }
        if (!answered) {
            // The client did not let a command through at all: that is the figure.
            std::printf("%-16s %-10s no command reached the server within 30 s\n", flood.second, "");
            std::fflush(stdout);
            break;
        }
        const double seconds = floodTime.nsecsElapsed() / 1e9;
        const double linesPerSecond = (flooder.lines() - linesStart) / seconds;
        flooder.stop();
        const Stats k = stats(keypad), c = stats(typed);
        char rate[32] = "-";
        if (flood.first == Flood::Lines)
            std::snprintf(rate, sizeof rate, "%.0f", linesPerSecond);
        else if (flood.first == Flood::Noise)
            std::snprintf(rate, sizeof rate, "(%.1f MB/s)",
                          double(flooder.bytes() - floodStart) / seconds / 1e6);
        std::printf("%-16s %-10s %10.1f %10.1f %10.1f %14s\n", flood.second, "keypad 8", k.p50, k.p95, k.max,
                    rate);
        std::printf("%-16s %-10s %10.1f %10.1f %10.1f %14s\n", flood.second, "schau", c.p50, c.p95, c.max,
                    "");
        std::fflush(stdout);
        seen.clear();
    }

    XkbLockModifiers(d, XkbUseCoreKbd, numLock, 0);
    XSync(d, False);
    ::close(fd);
    client.terminate();
    client.waitForFinished(10000);
    return 0;
}
