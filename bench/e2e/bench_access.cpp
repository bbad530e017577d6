// What a screen reader costs during a flood, as a player meets it: the real client under an
// X server with an accessibility bus (tools/x11-run.sh --atspi), connected to a loopback
// server that floods it with coloured lines at full speed, with real X key presses (XTest)
// of a typed command. Each round runs the client twice, alternately: once with the
// accessibility bridge on and a listener attached to every object event of the client
// (tests/access/atspi_probe.py, which asks each event's source for its role and name, as a
// screen reader does), once with the bridge off (the bus hidden from the client). Measured:
// lines per second the client takes in, and the time from the Return key until the command
// reaches the server (p50, p95, max).
//
//   tools/x11-run.sh --atspi --screen 1920x1200 -- build/bench/e2e/bench_e2e_access [seconds] [rounds]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include "bench/e2e/Flood.h"
#include "bench/e2e/FloodedClient.h"
#include "bench/e2e/XBench.h"
#include <X11/Xatom.h>

using namespace flood;

namespace
{

// The address of the accessibility bus, published on the root window by the bus launcher.
// Qt reads it when the client starts; without it (and without a session bus) the client's
// bridge stays off.
class BusProperty
{
public:
    explicit BusProperty(Display *d) : d(d), atom(XInternAtom(d, "AT_SPI_BUS", False))
    {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), atom, 0, 4096, False, AnyPropertyType, &type, &format,
                               &items, &after, &data) == Success &&
            data) {
            value = QByteArray(reinterpret_cast<const char *>(data), int(items));
            XFree(data);
        }
    }
    bool found() const { return !value.isEmpty(); }
    void hide()
    {
        XDeleteProperty(d, DefaultRootWindow(d), atom);
        XSync(d, False);
    }
    void show()
    {
        XChangeProperty(d, DefaultRootWindow(d), atom, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(value.constData()), value.size());
        XSync(d, False);
    }

private:
    Display *d;
    Atom atom;
    QByteArray value;
};

bool readLine(QProcess &p, QByteArray &line)
{
    while (!p.canReadLine()) {
        if (!p.waitForReadyRead(60000))
            return false;
    }
    line = p.readLine();
    return true;
}

// One client run: launch, attach the listener where the bridge is on, connect, flood for
// `seconds` while typing "schau" + Return.
bool runOnce(XBench &bench, bool bridge, int seconds, TypedRun &out)
{
    FloodedClient client(bench);
    QProcess probe;
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bridge)
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    const bool shown = client.launch();
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    if (!shown)
        return false;
    if (bridge) {
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ATSPI_PROBE)});
        QByteArray line;
        if (!probe.waitForStarted(20000) || !readLine(probe, line))
            return false;
        probe.write(QStringLiteral("{\"cmd\": \"attach\", \"pid\": %1}\n").arg(client.processId()).toUtf8());
        if (!readLine(probe, line) || !line.contains("true"))
            return false;
    }

    const bool typed = client.typeWhileFlooding(
        seconds, [](int fd) { return Flooder(fd, Flood::Lines); }, out);
    if (bridge) {
        probe.write("{\"cmd\": \"quit\"}\n");
        if (!probe.waitForFinished(10000))
            probe.kill();
    }
    return typed;
}

} // namespace

int main(int argc, char *argv[])
{
    XBench bench("bench_e2e_access", argc, argv);
    const int seconds = bench.number(1, 8, 2);
    const int rounds = bench.number(2, 2, 1);
    if (!bench.openDisplay(true, "run under tools/x11-run.sh --atspi"))
        return 1;
    Display *d = bench.display();
    BusProperty busProperty(d);
    if (!busProperty.found() || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return bench.fail("no accessibility bus (run under tools/x11-run.sh --atspi)");
    if (!bench.openServer())
        return 1;

    const char *const labels[2] = {"bridge off", "bridge on, listener attached"};
    Comparison result;
    const int failed = compareAlternately(
        rounds, labels,
        [&](bool bridge, TypedRun &r) {
            if (bridge)
                busProperty.show();
            else
                busProperty.hide();
            return runOnce(bench, bridge, seconds, r);
        },
        result);
    busProperty.show();
    if (failed >= 0)
        return bench.fail(failed ? "the run with the bridge on failed"
                                 : "the run with the bridge off failed");
    printComparison(result, rounds, labels, "bridge on / off", "bridge on");
    return 0;
}
