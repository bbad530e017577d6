// Keypad walking from the outside: a real X key press of keypad 8 (XTest, Num Lock locked
// on) until "norden\r\n" arrives at a loopback server. Run under an X server, e.g.
//   tools/x11-run.sh --screen 1920x1200 -- build/bench/e2e/bench_e2e_keypad [presses]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "bench/e2e/XBench.h"
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using flood::tap;

int main(int argc, char *argv[])
{
    XBench bench("bench_e2e_keypad", argc, argv);
    const int presses = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    if (!bench.openDisplay(true))
        return 1;
    Display *d = bench.display();

    // The server is a QTcpServer here: the figure is the time until its socket has the bytes.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return bench.fail("cannot listen on loopback");
    if (!bench.makeClient(server.serverPort()))
        return 1;

    QProcess client;
    const Window w = launchClient(client, bench.binary(), bench.workDir(), bench.watch());
    if (!w)
        return bench.fail("the window did not show");

    // Up puts the focus into the command line, Tab into the address field, Return connects.
    QTcpSocket *peer = nullptr;
    for (int attempt = 0; attempt < 10 && !peer; ++attempt) {
        tap(d, XK_Up);
        tap(d, XK_Tab);
        tap(d, XK_Return);
        if (server.waitForNewConnection(3000))
            peer = server.nextPendingConnection();
    }
    if (!peer)
        return bench.fail("the client did not connect");
    tap(d, XK_Up); // back into the command line, where walking is typed

    // Num Lock locked on, as a player has it.
    const unsigned numLock = XkbKeysymToModifiers(d, XK_Num_Lock);
    XkbLockModifiers(d, XkbUseCoreKbd, numLock, numLock);
    XSync(d, False);

    const KeyCode kp8 = XKeysymToKeycode(d, XK_KP_8);
    const QByteArray expected("norden\r\n");
    std::vector<double> us;
    QByteArray buffer;
    for (int i = 0; i < presses + 5; ++i) {
        buffer.clear();
        QElapsedTimer timer;
        XTestFakeKeyEvent(d, kp8, True, CurrentTime);
        XFlush(d);
        timer.start();
        while (!buffer.contains(expected)) {
            if (!peer->waitForReadyRead(5000))
                return bench.fail("no \"norden\" arrived within 5 s");
            buffer += peer->readAll();
        }
        const double elapsed = timer.nsecsElapsed() / 1e3;
        XTestFakeKeyEvent(d, kp8, False, CurrentTime);
        XFlush(d);
        if (buffer != expected)
            return bench.fail("unexpected bytes at the server");
        if (i >= 5) // the first presses warm up the paths
            us.push_back(elapsed);
    }
    XkbLockModifiers(d, XkbUseCoreKbd, numLock, 0);
    XSync(d, False);
    client.terminate();
    client.waitForFinished(10000);

    std::sort(us.begin(), us.end());
    const double median = us.size() % 2 ? us[us.size() / 2] : (us[us.size() / 2 - 1] + us[us.size() / 2]) / 2;
    const double mean = std::accumulate(us.begin(), us.end(), 0.0) / double(us.size());
    std::printf("keypad 8 to \"norden\\r\\n\" at the server, %d presses: median %.0f us, mean %.0f us, "
                "worst %.0f us, best %.0f us\n",
                presses, median, mean, us.back(), us.front());
    return 0;
}
