// The scrollback store on its own: what a stored line costs in memory and time, for a flood
// (reads of 1,500 bytes) and for one line per read, what dropping the oldest lines costs once
// the store is full, and how fast the search answers - each beside a baseline from the same
// run: the same styled lines kept the plain way, one QString and one run vector per line, and
// searched with QString::indexOf ignoring case.
//
//   ./bench_scrollback [lines]     (default 2,000,000; the memory figures also at 100,000)

#include "bench/common/MudStream.h"
#include "bench/common/ProcessMeter.h"
#include "scrollback/LineBuilder.h"
#include "scrollback/ScrollbackSearch.h"
#include "scrollback/ScrollbackStore.h"
#include "scrollback/StreamInterpreter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextCodec>
#include <QTextDecoder>
#include <QThread>

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{

qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// The stream, cut into reads: floods in reads of 1,500 bytes, or one line per read.
std::vector<QByteArray> reads(qint64 lines, bool linePerRead)
{
    const QByteArray stream = MudStream::lines(int(qMin<qint64>(lines, 100000)));
    std::vector<QByteArray> out;
    const std::vector<QByteArray> pieces = linePerRead ? [&] {
        std::vector<QByteArray> v;
        for (const QByteArray &l : stream.split('\n')) {
            if (!l.isEmpty())
                v.push_back(l + '\n');
        }
        return v;
    }()
                                                       : MudStream::chunks(stream);
    // Repeated as often as needed: the generator's lines, read after read.
    qint64 have = 0;
    const qint64 perRound = qMin<qint64>(lines, 100000);
    while (have < lines) {
        for (const QByteArray &p : pieces)
            out.push_back(p);
        have += perRound;
    }
    return out;
}

struct Fill {
    qint64 lines = 0;
    qint64 heap = 0;    // heap growth
    qint64 counted = 0; // what the store counts of its own
    double cpuSeconds = 0;
    qint64 longestWriteNs = 0;
};

// Feeds the reads through one interpreter into a store (bounded at `bound`).
Fill fillStore(ScrollbackStore &store, const std::vector<QByteArray> &in, qint64 bound, bool stepClock)
{
    qint64 now = 1700000000000;
    if (stepClock)
        store.setClock([&now] { return now += 4; }); // 250 reads a second
    store.setMaxLines(bound);
    StreamInterpreter interpreter;
    std::unique_ptr<QTextDecoder> decoder(QTextCodec::codecForName("UTF-8")->makeDecoder());
    const qint64 heap0 = heapInUse();
    const qint64 cpu0 = ProcessMeter::cpuNs();
    QElapsedTimer call;
    Fill f;
    for (const QByteArray &chunk : in) {
        call.start();
        const QString text = decoder->toUnicode(chunk.constData(), chunk.size());
        interpreter.feed(text, [&](QStringView piece, const Rendition &r) {
            store.write(piece, r, StyledLine::Kind::Game);
        });
        f.longestWriteNs = qMax(f.longestWriteNs, call.nsecsElapsed());
    }
    f.cpuSeconds = double(ProcessMeter::cpuNs() - cpu0) / 1e9;
    f.heap = heapInUse() - heap0;
    f.counted = store.memory();
    f.lines = store.lineCount();
    store.setClock([] { return qint64(0); });
    return f;
}

// The baseline: the same lines kept as they come out of the builder.
Fill fillPlain(std::vector<StyledLine> &kept, const std::vector<QByteArray> &in)
{
    StreamInterpreter interpreter;
    LineBuilder builder;
    std::unique_ptr<QTextDecoder> decoder(QTextCodec::codecForName("UTF-8")->makeDecoder());
    const qint64 heap0 = heapInUse();
    const qint64 cpu0 = ProcessMeter::cpuNs();
    for (const QByteArray &chunk : in) {
        const QString text = decoder->toUnicode(chunk.constData(), chunk.size());
        interpreter.feed(text, [&](QStringView piece, const Rendition &r) {
            builder.write(piece, r, StyledLine::Kind::Game, 0, [&](const StyledLine &line) {
                kept.push_back(line);
                kept.back().text.squeeze();
                kept.back().runs.squeeze();
            });
        });
    }
    Fill f;
    f.cpuSeconds = double(ProcessMeter::cpuNs() - cpu0) / 1e9;
    f.heap = heapInUse() - heap0;
    f.lines = qint64(kept.size());
    return f;
}

void memoryRow(const char *what, qint64 lines)
{
    for (const bool linePerRead : {false, true}) {
        const std::vector<QByteArray> in = reads(lines, linePerRead);
        Fill store;
        {
            ScrollbackStore s;
            store = fillStore(s, in, ScrollbackStore::DefaultMaxLines, linePerRead);
        }
        Fill plain;
        {
            std::vector<StyledLine> kept;
            kept.reserve(size_t(lines + 1000));
            plain = fillPlain(kept, in);
        }
        std::printf("%-9s %-18s %9lld lines: store %6.1f bytes/line (it counts %6.1f), %8.0f lines/s | "
                    "plain lines %6.1f bytes/line, %8.0f lines/s\n",
                    what, linePerRead ? "one line per read" : "flood", static_cast<long long>(store.lines),
                    double(store.heap) / double(store.lines), double(store.counted) / double(store.lines),
                    double(store.lines) / store.cpuSeconds, double(plain.heap) / double(plain.lines),
                    double(plain.lines) / plain.cpuSeconds);
    }
}

void dropRow(qint64 lines)
{
    // Filled to the bound with the first half, dropping for the second.
    const std::vector<QByteArray> in = reads(lines, false);
    const size_t half = in.size() / 2;
    const std::vector<QByteArray> first(in.begin(), in.begin() + long(half));
    const std::vector<QByteArray> second(in.begin() + long(half), in.end());
    ScrollbackStore s;
    const Fill filling = fillStore(s, first, s.lineCount() + lines, false);
    const qint64 bound = s.lineCount();
    const Fill dropping = fillStore(s, second, bound, false);
    std::printf("drop      bound %lld lines: filling %8.0f lines/s, longest read %5.2f ms | at the bound "
                "(every line drops one) %8.0f lines/s, longest read %5.2f ms\n",
                static_cast<long long>(bound), double(filling.lines) / filling.cpuSeconds,
                double(filling.longestWriteNs) / 1e6,
                double(second.size()) * double(bound) / double(first.size()) / dropping.cpuSeconds,
                double(dropping.longestWriteNs) / 1e6);
}

void searchRow(qint64 lines)
{
    // The oldest line is the only one with a unicorn in it.
    std::vector<QByteArray> in = reads(lines, false);
    in.insert(in.begin(), QByteArrayLiteral("Ein \x1b[35mEinhorn\x1b[0m steht im Nebel.\n"));
    ScrollbackStore s;
    fillStore(s, in, lines + 1, false);
    std::vector<StyledLine> kept;
    kept.reserve(size_t(lines + 1000));
    fillPlain(kept, in);

    struct Case {
        const char *name;
        QString needle;
    };
    const Case cases[] = {
        {"often", QStringLiteral("mühlbachs glitzert")},
        {"only the oldest line", QStringLiteral("einhorn steht")},
        {"nowhere", QStringLiteral("Drachenhort")},
        // Every block has its trigrams, none the text: every block is uncompressed and read.
        {"nowhere, every block", QStringLiteral("der wind weht kühl und das wasser")},
    };
    constexpr qint64 Budget = 1 << 19; // characters a slice
    for (const Case &c : cases) {
        // From the newest line back, in slices, as the find bar runs it.
        ScrollbackSearch search;
        QElapsedTimer total;
        QElapsedTimer slice;
        qint64 longest = 0;
        int slices = 0;
        total.start();
        search.start(c.needle, ScrollbackSearch::Direction::Older, s.endLine(), 0, true);
        bool done = false;
        while (!done) {
            slice.start();
            done = search.step(s, Budget);
            longest = qMax(longest, slice.nsecsElapsed());
            ++slices;
        }
        const double storeMs = double(total.nsecsElapsed()) / 1e6;
        // The baseline: every kept line, newest first, QString::indexOf ignoring case.
        QElapsedTimer plain;
        plain.start();
        qint64 found = -1;
        for (qint64 i = qint64(kept.size()) - 1; i >= 0 && found < 0; --i) {
            if (kept[size_t(i)].text.indexOf(c.needle, 0, Qt::CaseInsensitive) >= 0)
                found = i;
        }
        const double plainMs = double(plain.nsecsElapsed()) / 1e6;
        std::printf(
            "search    %-20s over %lld lines: answered in %7.1f ms (%d slices, longest %5.2f ms), %s | "
            "plain lines %7.1f ms\n",
            c.name, static_cast<long long>(s.lineCount()), storeMs, slices, double(longest) / 1e6,
            search.match().isValid() ? "found" : "none", plainMs);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 lines = argc > 1 ? QByteArray(argv[1]).toLongLong() : 2000000;
    std::printf("bench_scrollback: %lld lines, %d cores (nproc)\n", static_cast<long long>(lines),
                QThread::idealThreadCount());
    memoryRow("memory", qMin<qint64>(lines, 100000));
    if (lines > 100000)
        memoryRow("memory", lines);
    dropRow(lines);
    searchRow(lines);
    return 0;
}
