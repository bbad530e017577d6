// Measures the console's hot path: one insertAnsiText per received chunk of up to 1,500
// bytes followed by a scroll to the bottom, against a naive baseline (a plain QTextBrowser,
// the pattern compiled per chunk, one QTextCursor::insertText per SGR segment).
//
// Run offscreen:  QT_QPA_PLATFORM=offscreen ./bench_console [lines]
// Each variant runs in a child process of its own so that its memory growth is measured
// from a clean heap; the parent prints both side by side.

#include "bench/common/MudStream.h"
#include "bench/common/ProcessMeter.h"
#include "console/QTextConsole.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>
#include <vector>

namespace
{

// The baseline: the plain algorithm with nothing of the console's optimisations.
class NaiveConsole : public QTextBrowser
{
public:
    // Kept between calls, since the bold code and the colour it lightens may arrive in different
    // chunks. It picks the palette only; the font weight is not raised.
    bool bright = false;

    void insertAnsiText(const QString &text)
    {
        QTextCursor cursor = textCursor();
        const QRegularExpression pattern(QStringLiteral("\x1b\\[([0-9;]+)m"));
        int last = 0;
        QRegularExpressionMatchIterator it = pattern.globalMatch(text);
        // Text before an escape goes in before its codes are applied, so it keeps the old format.
        // For "ab", ESC[31m, "cd" the match spans 2 to 7: "ab" is inserted, 31 is applied, and
        // last = 7 leaves "cd" for the rest.
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const QString segment = text.mid(last, m.capturedStart() - last);
            if (!segment.isEmpty())
                cursor.insertText(segment, cursor.charFormat());
            applyCodes(cursor, m.captured(1).split(QLatin1Char(';')));
            last = m.capturedEnd();
        }
        const QString rest = text.mid(last);
        if (!rest.isEmpty())
            cursor.insertText(rest, cursor.charFormat());
    }

private:
    void applyCodes(QTextCursor &cursor, const QStringList &codes)
    {
        static const int normal[8][3] = {{0, 0, 0},   {187, 0, 0},   {0, 187, 0},   {187, 187, 0},
                                         {0, 0, 187}, {187, 0, 187}, {0, 187, 187}, {187, 187, 187}};
        static const int lifted[8][3] = {{85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
                                         {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};
        QTextCharFormat f = cursor.charFormat();
        for (const QString &piece : codes) {
            bool ok = false;
            const int code = piece.toInt(&ok);
            // An empty piece, as in "1;;33", is no number and is skipped.
            if (!ok)
                continue;
            // The palette is chosen when a colour code is read, so order counts: "1;33" gives 255,
            // 255, 85, but "33;1" gives 187, 187, 0 unless bright was already set.
            const auto color = [&](int i) {
                const int *c = bright ? lifted[i] : normal[i];
                return QBrush(QColor(c[0], c[1], c[2]));
            };
            if (code == 0) {
                f.clearBackground();
                f.clearForeground();
                f.setFontWeight(QFont::Normal);
                f.setFontUnderline(false);
                bright = false;
            } else if (code == 1) {
                bright = true;
            } else if (code == 4) {
                f.setFontUnderline(true);
            } else if (code == 22) {
                // Colours already set stay as they are; only later colour codes use the normal
                // palette again.
                bright = false;
            } else if (code == 24) {
                f.setFontUnderline(false);
            } else if (code >= 30 && code <= 37) {
                f.setForeground(color(code - 30));
            } else if (code >= 40 && code <= 47) {
                f.setBackground(color(code - 40));
            }
        }
        // With no selection, this sets the format for the text inserted next and leaves existing
        // text alone.
        cursor.setCharFormat(f);
    }
};

// Feeds the whole stream to one view, timing each chunk, and prints the results as key=value
// lines. runChild() parses them and main() looks them up by key, so a renamed key must change in
// both places; otherwise it reads as 0. View needs insertAnsiText(QString) and the scroll bar and
// document of a text view.
template <typename View> int runVariant(const char *name, int lines)
{
    // Built before the clocks start and the first memory reading, so generating the input does not
    // count.
    const std::vector<QByteArray> chunks = MudStream::chunks(MudStream::lines(lines));

    View view;
    view.resize(1000, 700);
    // A non-empty BENCH_HIDDEN keeps the view hidden, which leaves painting out of the figures.
    if (qEnvironmentVariableIsEmpty("BENCH_HIDDEN"))
        view.show();
    // Handles the events of showing the view now, so the first chunk does not pay for them.
    QCoreApplication::processEvents();

    std::vector<qint64> cost;     // wall nanoseconds per chunk
    std::vector<qint64> cpuCost;  // CPU nanoseconds per chunk
    std::vector<int> linesBefore; // lines received before the chunk
    cost.reserve(chunks.size());
    cpuCost.reserve(chunks.size());
    linesBefore.reserve(chunks.size());

    const long rssBefore = ProcessMeter::rssBytes() / 1024;
    int received = 0;
    QElapsedTimer total;
    total.start();
    const qint64 cpuStart = ProcessMeter::cpuNs();
    QElapsedTimer t;
    qint64 insertNs = 0, scrollNs = 0, eventsNs = 0;
    for (const QByteArray &chunk : chunks) {
        const qint64 cpuBefore = ProcessMeter::cpuNs();
        t.start();
        // What the main window does per chunk: decode, render, scroll to the bottom; then
        // the event loop runs (deferred layout, painting) before the next read.
        view.insertAnsiText(QString::fromUtf8(chunk));
        const qint64 inserted = t.nsecsElapsed();
        // The scroll bar limits the value to its maximum, so an oversized number means the bottom
        // without asking for the range.
        view.verticalScrollBar()->setValue(268435455);
        const qint64 scrolled = t.nsecsElapsed();
        QCoreApplication::processEvents();
        const qint64 done = t.nsecsElapsed();
        // The timer runs on through the three stages, so each stage is a difference: readings of
        // 300, 350 and 900 give 300 for insert, 50 for scroll and 550 for events.
        insertNs += inserted;
        scrollNs += scrolled - inserted;
        eventsNs += done - scrolled;
        cost.push_back(done);
        cpuCost.push_back(ProcessMeter::cpuNs() - cpuBefore);
        // Recorded before received grows, so the chunk is filed under the number of lines that
        // came before it.
        linesBefore.push_back(received);
        received += chunk.count('\n');
    }
    const double seconds = total.nsecsElapsed() / 1e9;
    const double cpuSeconds = (ProcessMeter::cpuNs() - cpuStart) / 1e9;
    const long rssAfter = ProcessMeter::rssBytes() / 1024;

    double first = 0, last = 0, cpuFirst = 0, cpuLast = 0;
    int nFirst = 0, nLast = 0;
    // Compares the chunks at the start and end of the run to show whether the cost grows with the
    // text already fed. With 300000 lines, the first group has fewer than 30000 lines before it
    // and the last at least 270000; the middle is left out.
    for (size_t i = 0; i < cost.size(); ++i) {
        if (linesBefore[i] < received / 10) {
            first += cost[i];
            cpuFirst += cpuCost[i];
            ++nFirst;
        } else if (linesBefore[i] >= received - received / 10) {
            last += cost[i];
            cpuLast += cpuCost[i];
            ++nLast;
        }
    }
    // Turns summed nanoseconds into a mean in microseconds. Below ten lines received / 10 is 0 and
    // the first group stays empty, hence the guard.
    first = nFirst ? first / nFirst / 1e3 : 0;
    last = nLast ? last / nLast / 1e3 : 0;
    cpuFirst = nFirst ? cpuFirst / nFirst / 1e3 : 0;
    cpuLast = nLast ? cpuLast / nLast / 1e3 : 0;

    std::printf("variant=%s\n", name);
    std::printf("lines=%d\n", received);
    std::printf("blocks=%d\n", view.document()->blockCount());
    std::printf("chunks=%d\n", int(chunks.size()));
    std::printf("seconds=%.3f\n", seconds);
    std::printf("lines_per_s=%.0f\n", received / seconds);
    std::printf("cpu_seconds=%.3f\n", cpuSeconds);
    std::printf("cpu_lines_per_s=%.0f\n", received / cpuSeconds);
    std::printf("cpu_first10_us=%.1f\n", cpuFirst);
    std::printf("cpu_last10_us=%.1f\n", cpuLast);
    std::printf("first10_us=%.1f\n", first);
    std::printf("last10_us=%.1f\n", last);
    std::printf("kib_per_line=%.3f\n", double(rssAfter - rssBefore) / received);
    std::printf("insert_us=%.1f\n", insertNs / 1e3 / chunks.size());
    std::printf("scroll_us=%.1f\n", scrollNs / 1e3 / chunks.size());
    std::printf("events_us=%.1f\n", eventsNs / 1e3 / chunks.size());
    // Sends the results out before the view and its document are torn down.
    std::fflush(stdout);
    return 0;
}

// Starts this same program with --variant and waits without a time limit. Standard error goes
// straight through to the parent's; standard output is kept for parsing.
QMap<QString, QString> runChild(const QString &variant, int lines)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--variant"), variant, QString::number(lines)});
    child.waitForFinished(-1);
    QMap<QString, QString> values;
    const QList<QByteArray> out = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : out) {
        // Splits at the first '='; the empty piece after the last line feed has none and is
        // skipped.
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return values;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int lines = 300000;

    const int variantAt = args.indexOf(QStringLiteral("--variant"));
    // The child's role: any name but baseline runs the console. It returns here, before the first
    // argument could be read as a line count.
    if (variantAt >= 0 && variantAt + 1 < args.size()) {
        if (variantAt + 2 < args.size())
            lines = args.at(variantAt + 2).toInt();
        if (args.at(variantAt + 1) == QLatin1String("baseline"))
            return runVariant<NaiveConsole>("baseline", lines);
        return runVariant<QTextConsole>("console", lines);
    }
    if (args.size() > 1)
        lines = args.at(1).toInt();
    // toInt() gives 0 for text that is no number, so such an argument falls back to the default as
    // well.
    if (lines <= 0)
        lines = 300000;

    // runChild() returns only when its child has ended, so the two variants run one after the
    // other and do not compete for the cores.
    const QMap<QString, QString> base = runChild(QStringLiteral("baseline"), lines);
    const QMap<QString, QString> ours = runChild(QStringLiteral("console"), lines);
    auto num = [](const QMap<QString, QString> &m, const char *key) {
        return m.value(QLatin1String(key)).toDouble();
    };

    std::printf("console benchmark: %d lines in %.0f chunks of up to %d bytes, scroll to bottom and "
                "event loop after each chunk\n",
                int(num(ours, "lines")), num(ours, "chunks"), MudStream::ChunkSize);
    std::printf("%-28s %14s %14s\n", "", "baseline", "QTextConsole");
    std::printf("%-28s %14.0f %14.0f\n", "lines/s", num(base, "lines_per_s"), num(ours, "lines_per_s"));
    std::printf("%-28s %14.3f %14.3f\n", "total seconds", num(base, "seconds"), num(ours, "seconds"));
    std::printf("%-28s %14.0f %14.0f\n", "lines per CPU second", num(base, "cpu_lines_per_s"),
                num(ours, "cpu_lines_per_s"));
    std::printf("%-28s %14.1f %14.1f\n", "CPU us/chunk, first 10%", num(base, "cpu_first10_us"),
                num(ours, "cpu_first10_us"));
    std::printf("%-28s %14.1f %14.1f\n", "CPU us/chunk, last 10%", num(base, "cpu_last10_us"),
                num(ours, "cpu_last10_us"));
    // Near 1 means a chunk costs as much at the end of the run as at its start; 200 us rising to
    // 600 us gives 3.00.
    std::printf("%-28s %14.2f %14.2f\n", "CPU last/first 10%",
                num(base, "cpu_last10_us") / num(base, "cpu_first10_us"),
                num(ours, "cpu_last10_us") / num(ours, "cpu_first10_us"));
    std::printf("%-28s %14.1f %14.1f\n", "us/chunk, first 10%", num(base, "first10_us"),
                num(ours, "first10_us"));
    std::printf("%-28s %14.1f %14.1f\n", "us/chunk, last 10%", num(base, "last10_us"),
                num(ours, "last10_us"));
    std::printf("%-28s %14.2f %14.2f\n", "last/first 10%", num(base, "last10_us") / num(base, "first10_us"),
                num(ours, "last10_us") / num(ours, "first10_us"));
    std::printf("%-28s %14.3f %14.3f\n", "KiB RSS per line", num(base, "kib_per_line"),
                num(ours, "kib_per_line"));
    std::printf("%-28s %14.1f %14.1f\n", "  of which insert us/chunk", num(base, "insert_us"),
                num(ours, "insert_us"));
    std::printf("%-28s %14.1f %14.1f\n", "  of which scroll us/chunk", num(base, "scroll_us"),
                num(ours, "scroll_us"));
    std::printf("%-28s %14.1f %14.1f\n", "  of which events us/chunk", num(base, "events_us"),
                num(ours, "events_us"));
    std::printf("%-28s %14.0f %14.0f\n", "blocks in document", num(base, "blocks"), num(ours, "blocks"));
    // Above 1 the console is faster: 90000 against 30000 lines/s gives 3.00x.
    std::printf("speed-up (lines/s ratio): %.2fx wall, %.2fx CPU\n",
                num(ours, "lines_per_s") / num(base, "lines_per_s"),
                num(ours, "cpu_lines_per_s") / num(base, "cpu_lines_per_s"));
    return 0;
}
