#pragma once

// What the benchmarks read about a process, their own or one they started: CPU time (the
// machine is shared, and wall time would also count the time other processes hold the cores)
// and resident memory; and the monotonic clock they time waits and replies with.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <ctime>
#include <sched.h>
#include <unistd.h>

class ProcessMeter
{
public:
    // The monotonic clock, in nanoseconds.
    static qint64 monotonicNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    // The cores this process may run on (its affinity mask); all online ones where the mask
    // cannot be read.
    static int usableCores()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                           : int(sysconf(_SC_NPROCESSORS_ONLN));
    }

    // CPU time the process has used so far, in nanoseconds.
    static qint64 cpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    // CPU time (user and system) another process has used so far, in seconds; -1 once it is
    // gone.
    static double cpuSeconds(qint64 pid)
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray stat = f.readAll();
        // The command name in parentheses may hold blanks; the fields after it are counted.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }

    // Resident memory in bytes (0 where /proc is not there to ask).
    static qint64 rssBytes() { return statmResident(QStringLiteral("/proc/self/statm")); }

    // Resident memory of another process in bytes; 0 once it is gone.
    static qint64 rssBytes(qint64 pid) { return statmResident(QStringLiteral("/proc/%1/statm").arg(pid)); }

    // A field of /proc/<pid>/status that the kernel gives in kB (VmRSS, RssAnon), in MB; 0 where
    // the process or the field is not there.
    static double statusMegabytes(qint64 pid, const char *field)
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith(field))
                return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
        return 0;
    }

private:
    static qint64 statmResident(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = f.readAll().split(' ');
        return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
    }
};
