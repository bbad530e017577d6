// Throughput, cost growth and memory of the main window's incoming pipeline (Kelvor::addText
// into the real console, with its per-chunk configuration and autologin reads), side by side
// with a naive QTextBrowser that inserts every SGR segment by itself.
//
//   bench_kelvor_pipeline [--lines N]          runs every mode in a child process and compares
//   bench_kelvor_pipeline --mode M [--lines N] one mode: kelvor, kelvor-log-autologin, baseline
//
// Each mode runs in its own process so that its memory figure is not blurred by another's.

#include "Config.h"
#include "Crypto.h"
#include "DefaultSettings.h"
#include "Kelvor.h"
#include "MudStream.h"
#include "ProcessMeter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextCursor>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace
{

// The naive way: decode each chunk, then one insertText per segment between SGR sequences,
// with the format kept in a variable, and scroll after each chunk.
class NaiveConsole
{
public:
    explicit NaiveConsole(QTextBrowser *b) : browser(b), sgr(QStringLiteral("\x1b\\[([0-9;]+)m")) {}

    void add(const char *data, int len)
    {
        const QString text = QString::fromUtf8(data, len);
        QTextCursor cursor = browser->textCursor();
        cursor.movePosition(QTextCursor::End);
        int last = 0;
        auto it = sgr.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            cursor.insertText(text.mid(last, m.capturedStart() - last), format);
            for (const QString &code : m.captured(1).split(QLatin1Char(';'))) {
                const int c = code.toInt();
                if (c == 0)
                    format = QTextCharFormat();
                else if (c >= 30 && c <= 37)
                    format.setForeground(QColor::fromRgb(c & 1 ? 187 : 0, c & 2 ? 187 : 0, c & 4 ? 187 : 0));
            }
            last = m.capturedEnd();
        }
        cursor.insertText(text.mid(last), format);
        browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum());
    }

private:
    QTextBrowser *browser;
    QRegularExpression sgr;
    QTextCharFormat format;
};

int runMode(const QString &mode, int lines)
{
    const QByteArray stream = MudStream::lines(lines);
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Consolas.ttf"));

    QFile::remove(Config::filePath());
    DefaultSettings();
    QDir().mkpath(QDir::currentPath() + QStringLiteral("/logs"));
    const bool extras = mode == QLatin1String("kelvor-log-autologin");
    if (extras) {
        std::unique_ptr<QSettings> s(Config::open());
        s->beginGroup(QLatin1String(Config::GroupUser));
        s->setValue(QLatin1String(Config::Autologin), QStringLiteral("1"));
        s->setValue(QLatin1String(Config::Login), QStringLiteral("Thorin"));
        s->setValue(QLatin1String(Config::Pass), Crypto::Crypto().EncryptBase64(QStringLiteral("geheim")));
        s->endGroup();
    }

    std::unique_ptr<Kelvor> window;
    std::unique_ptr<QTextBrowser> browser;
    std::unique_ptr<NaiveConsole> naive;
    if (mode == QLatin1String("baseline")) {
        browser.reset(new QTextBrowser);
        browser->resize(1400, 900);
        browser->show();
        naive.reset(new NaiveConsole(browser.get()));
    } else {
        Kelvor::setNewsUrl(QUrl(QStringLiteral("https://127.0.0.1:1/kelvor/news")));
        window.reset(new Kelvor);
        window->show();
        if (extras)
            window->findChild<QCheckBox *>(QStringLiteral("cbLog"))->setChecked(true);
    }
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents();

    const qint64 rssBefore = ProcessMeter::rssBytes();
    std::vector<qint64> costs;
    costs.reserve(stream.size() / MudStream::ChunkSize + 1);
    QElapsedTimer total;
    total.start();
    for (int at = 0; at < stream.size(); at += MudStream::ChunkSize) {
        const int len = std::min(MudStream::ChunkSize, int(stream.size()) - at);
        QElapsedTimer t;
        t.start();
        if (naive)
            naive->add(stream.constData() + at, len);
        else
            window->addText(stream.constData() + at, len);
        costs.push_back(t.nsecsElapsed());
        // Let the view paint now and then, as the event loop would between reads.
        if (costs.size() % 64 == 0)
            QCoreApplication::processEvents();
    }
    const double seconds = total.nsecsElapsed() / 1e9;
    const qint64 rssAfter = ProcessMeter::rssBytes();

    const size_t tenth = std::max<size_t>(1, costs.size() / 10);
    double first = 0, last = 0;
    for (size_t i = 0; i < tenth; ++i) {
        first += costs[i];
        last += costs[costs.size() - 1 - i];
    }
    first /= tenth * 1e3;
    last /= tenth * 1e3;
    std::printf("RESULT %s lines=%d chunks=%zu seconds=%.3f lines_per_s=%.0f first_us=%.1f "
                "last_us=%.1f rss_per_line=%.1f\n",
                qPrintable(mode), lines, costs.size(), seconds, lines / seconds, first, last,
                double(rssAfter - rssBefore) / lines);
    std::fflush(stdout);
    return 0;
}

struct Result {
    double linesPerS = 0, first = 0, last = 0, rssPerLine = 0, seconds = 0;
};

Result parse(const QByteArray &out)
{
    Result r;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        for (const QByteArray &kv : line.split(' ')) {
            const int eq = kv.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray k = kv.left(eq);
            const double v = kv.mid(eq + 1).toDouble();
            if (k == "lines_per_s")
                r.linesPerS = v;
            else if (k == "first_us")
                r.first = v;
            else if (k == "last_us")
                r.last = v;
            else if (k == "rss_per_line")
                r.rssPerLine = v;
            else if (k == "seconds")
                r.seconds = v;
        }
    }
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    int lines = 300000;
    const int li = args.indexOf(QStringLiteral("--lines"));
    if (li >= 0)
        lines = args.value(li + 1).toInt();
    const int mi = args.indexOf(QStringLiteral("--mode"));
    if (mi >= 0)
        return runMode(args.value(mi + 1), lines);

    std::printf("Incoming pipeline, %d lines in %d-byte chunks (offscreen)\n", lines, MudStream::ChunkSize);
    QMap<QString, Result> results;
    for (const QString &mode :
         {QStringLiteral("kelvor"), QStringLiteral("kelvor-log-autologin"), QStringLiteral("baseline")}) {
        QTemporaryDir work; // logs land here, not in the caller's directory
        QProcess child;
        child.setWorkingDirectory(work.path());
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(app.applicationFilePath(),
                    {QStringLiteral("--mode"), mode, QStringLiteral("--lines"), QString::number(lines)});
        child.waitForFinished(-1);
        const QByteArray out = child.readAllStandardOutput();
        std::printf("%s", out.constData());
        results[mode] = parse(out);
    }
    const Result base = results.value(QStringLiteral("baseline"));
    std::printf("\n%-22s %12s %10s %10s %8s %12s\n", "mode", "lines/s", "first us", "last us", "last/first",
                "bytes/line");
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        const Result &r = it.value();
        std::printf("%-22s %12.0f %10.1f %10.1f %8.2f %12.1f\n", qPrintable(it.key()), r.linesPerS, r.first,
                    r.last, r.first > 0 ? r.last / r.first : 0.0, r.rssPerLine);
    }
    for (const QString &mode : {QStringLiteral("kelvor"), QStringLiteral("kelvor-log-autologin")}) {
        const Result &r = results.value(mode);
        std::printf("%s vs baseline: %.2fx lines/s (goal >= 3), cost growth %.2f (goal <= 1.3), "
                    "%.0f bytes/line (goal <= 1024)\n",
                    qPrintable(mode), base.linesPerS > 0 ? r.linesPerS / base.linesPerS : 0.0,
                    r.first > 0 ? r.last / r.first : 0.0, r.rssPerLine);
    }
    return 0;
}
