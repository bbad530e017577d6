#pragma once

// One run of the client in the benchmarks that type during a flood: the benchmark's private
// copy of the client started on its X display, connected through its window to the stand-in
// server, flooded while "schau" is typed, and ended (terminated, waited for) when the run
// goes, also after a step failed.

#include "bench/e2e/ClientLaunch.h"
#include "bench/e2e/Flood.h"
#include "bench/e2e/XBench.h"

#include <QProcess>

#include <unistd.h>

class FloodedClient
{
public:
    explicit FloodedClient(XBench &bench) : m_bench(bench) {}

    FloodedClient(const FloodedClient &) = delete;
    FloodedClient &operator=(const FloodedClient &) = delete;

    ~FloodedClient()
    {
        m_client.terminate();
        m_client.waitForFinished(10000);
    }

    // Starts the client and waits for its window; false when it did not show.
    bool launch()
    {
        return launchClient(m_client, m_bench.binary(), m_bench.workDir(), m_bench.watch()) != 0;
    }

    qint64 processId() const { return m_client.processId(); }

    // Connects the launched client through its window, puts the focus into its command line,
    // and for `seconds` floods it with the flood::Flooder that `makeFlooder(fd)` builds on the
    // server's side of the connection while typing "schau" + Return (flood::typeWhileFlooding).
    // Closes the connection afterwards. False when the client did not connect or a command did
    // not arrive.
    template <typename MakeFlooder>
    bool typeWhileFlooding(int seconds, MakeFlooder makeFlooder, flood::TypedRun &out)
    {
        Display *d = m_bench.display();
        const int fd = flood::connectThroughWindow(d, m_bench.listener());
        if (fd < 0)
            return false;
        flood::focusCommandLine(d);
        bool typed;
        {
            flood::Flooder flooder = makeFlooder(fd);
            typed = flood::typeWhileFlooding(d, fd, flooder, seconds, out);
        }
        ::close(fd);
        return typed;
    }

private:
    XBench &m_bench;
    QProcess m_client;
};
