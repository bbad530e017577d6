// The cost of automation per received line, without a window: the benchmark stream's lines
// (escape codes removed, as the session hands them over) through no triggers, through the
// 1,000 triggers of ThousandTriggers.h (990 rarely matching from the dialog, 10 Lua
// functions matching often), and, to show what the screen saves, through the same 990
// patterns tried one by one. All in one run, best of five rounds.
//
//   bench_triggers [lines [skip]]     (default 200000; "skip" leaves out the slow one-by-one run)

#include "automation/Automation.h"
#include "automation/CapturePattern.h"
#include "bench/automation/ThousandTriggers.h"
#include "bench/common/BestOf.h"
#include "bench/common/MudStream.h"
#include "session/AutomationLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

class NullLink : public AutomationLink
{
public:
    bool isConnected() const override { return true; }
    bool sendCommand(const QString &) override
    {
        ++sent;
        return true;
    }
    void echo(const QString &) override {}
    void notify(const QString &message) override { std::printf("  (%s)\n", qPrintable(message)); }
    int sent = 0;
};

QStringList plainLines(int count)
{
    QString text = QString::fromUtf8(MudStream::lines(count));
    text.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*m")));
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    const QStringList lines = plainLines(count);
    const int rounds = 5;
    auto perLine = [&](double seconds) { return seconds * 1e9 / double(lines.size()); };

    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("scripts"));
    const QString scripts = dir.filePath(QStringLiteral("scripts"));
    QFile file(scripts + QStringLiteral("/zehn.lua"));
    if (!file.open(QIODevice::WriteOnly) || file.write(tenLuaTriggers()) < 0)
        return 1;
    file.close();

    NullLink link;
    Automation none(&link);
    none.connectionChanged(true);
    Automation thousand(&link);
    thousand.setRate(1000000, 0);
    thousand.setTriggers(dialogTriggers());
    thousand.setScriptsDir(scripts, dir.filePath(QStringLiteral("vars.json")));
    thousand.connectionChanged(true);

    int hidden = 0;
    auto feed = [&](Automation &a) {
        return bestSeconds(rounds, [&] {
            for (const QString &line : lines)
                hidden += a.lineReceived(line, false) ? 1 : 0;
        });
    };
    const double base = feed(none);
    const double withTriggers = feed(thousand);

    Automation dialogOnly(&link);
    dialogOnly.setTriggers(dialogTriggers());
    dialogOnly.connectionChanged(true);
    const double dialog = feed(dialogOnly);
    Automation luaOnly(&link);
    luaOnly.setRate(1000000, 0);
    luaOnly.setScriptsDir(scripts, dir.filePath(QStringLiteral("vars2.json")));
    luaOnly.connectionChanged(true);
    const double lua = feed(luaOnly);

    // The same 990 patterns without the screen: every pattern searched on every line.
    std::vector<CapturePattern> alone;
    for (const PatternAction &t : dialogTriggers())
        alone.emplace_back(t.source(PatternAction::Kind::Trigger), t.caseSensitive);
    // Slow: a tenth of the lines, once.
    int matches = 0;
    const int some = argc > 2 ? 0 : int(lines.size()) / 10;
    const double oneByOne =
        bestSeconds(1,
                    [&] {
                        for (int i = 0; i < some; ++i)
                            for (const CapturePattern &p : alone)
                                matches += p.find(lines.at(i)) == CapturePattern::Result::Match ? 1 : 0;
                    }) *
        double(lines.size()) / double(qMax(1, some));

    std::printf("automation per received line, %d lines, best of %d, %d cores (nproc)\n", int(lines.size()),
                rounds, QThread::idealThreadCount());
    std::printf("  no triggers                          %8.1f ns\n", perLine(base));
    std::printf("  1000 triggers (990 dialog, 10 Lua)   %8.1f ns\n", perLine(withTriggers));
    std::printf("  990 dialog triggers alone            %8.1f ns\n", perLine(dialog));
    std::printf("  10 Lua triggers alone                %8.1f ns\n", perLine(lua));
    std::printf("  990 patterns one by one, no screen   %8.1f ns\n", perLine(oneByOne));
    std::printf("  lines per second with 1000 triggers: %.0f (%d commands sent, %d dialog matches)\n",
                double(lines.size()) / withTriggers, link.sent, matches);
    return 0;
}
