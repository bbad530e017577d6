// Start-up of the real client: from spawning the process to its main window being mapped
// on the X server. Run under an X server, e.g.
//   tools/x11-run.sh --screen 1920x1200 -- build/bench/e2e/bench_e2e_startup [runs]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/e2e/XBench.h"

int main(int argc, char *argv[])
{
    XBench bench("bench_e2e_startup", argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    if (!bench.openDisplay(false))
        return 1;
    XWindowWatch &watch = bench.watch();
    // A plain copy without a configuration: the first start makes it, as for a new player.
    const QString binary = bench.binDir() + QStringLiteral("/kelvor");
    if (!QFile::copy(QStringLiteral(KELVOR_BINARY), binary))
        return bench.fail("cannot copy " KELVOR_BINARY);
    QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    std::vector<double> ms;
    // One run first so that the configuration file exists and the page cache is warm, as
    // for every start of a player but the very first.
    for (int i = 0; i <= runs; ++i) {
        QProcess client;
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(bench.workDir());
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.setStandardOutputFile(QProcess::nullDevice());
        watch.drain();
        QElapsedTimer timer;
        timer.start();
        client.start(binary, QStringList());
        const Window w = watch.waitMapped(QStringLiteral("Skarvenn Kelvor"), 30000);
        const double elapsed = timer.nsecsElapsed() / 1e6;
        client.terminate();
        if (!client.waitForFinished(10000)) {
            client.kill();
            client.waitForFinished();
        }
        if (!w)
            return bench.fail("the window did not show within 30 s");
        if (i > 0)
            ms.push_back(elapsed);
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    std::printf("start-up to main window mapped, %d runs: median %.1f ms, min %.1f ms, max %.1f ms\n", runs,
                median, ms.front(), ms.back());
    return 0;
}
