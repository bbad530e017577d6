#pragma once

// What the benchmarks read about their own process: CPU time (the machine is shared, and
// wall time would also count the time other processes hold the cores) and resident memory.

#include <QFile>
#include <QList>

#include <ctime>
#include <unistd.h>

class ProcessMeter
{
public:
    // CPU time the process has used so far, in nanoseconds.
    static qint64 cpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    // Resident memory in bytes (0 where /proc is not there to ask).
    static qint64 rssBytes()
    {
        QFile f(QStringLiteral("/proc/self/statm"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = f.readAll().split(' ');
        return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
    }
};
