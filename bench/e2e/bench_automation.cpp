// What 1,000 triggers cost during a flood, as a player meets it: the real client under an X
// server, connected to a loopback server that floods it with the benchmarks' game stream at
// full speed, with real X key presses (XTest) of a typed command. Each round runs the client
// twice, alternately: once without automation, once with 1,000 triggers (990 rules of the
// "Regeln" dialog that send commands, half plain texts and half regular expressions that
// match rarely or never, and a script of 10 Lua functions on what the stream brings often:
// bench/automation/ThousandTriggers.h). Measured: lines per second the client takes in, and
// the time from the Return key until the command reaches the server (p50, p95, max).
//
//   tools/x11-run.sh --screen 1920x1200 -- build/bench/e2e/bench_e2e_automation [seconds] [rounds]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

#include "bench/automation/ThousandTriggers.h"
#include "bench/common/MudStream.h"
#include "bench/e2e/Flood.h"
#include "bench/e2e/FloodedClient.h"
#include "bench/e2e/XBench.h"
#include "rules/RuleStore.h"

using namespace flood;

namespace
{

// The rules file and the scripts folder beside the client: 1,000 triggers, or nothing.
bool writeAutomation(const QString &dir, bool thousand)
{
    const QString rulesFile = dir + QStringLiteral("/Kelvor.extras.kv");
    const QString scripts = dir + QStringLiteral("/scripts");
    QFile::remove(rulesFile);
    QDir(scripts).removeRecursively();
    if (!thousand)
        return true;
    QVector<Rule> rules;
    for (const PatternAction &t : dialogTriggers()) {
        Rule r;
        r.pattern = t.pattern;
        r.regex = t.regex;
        r.commands = t.commands;
        rules << r;
    }
    QSettings extras(rulesFile, QSettings::IniFormat);
    // As the client stores them (RuleStore::save protects the running program's own file).
    RuleStore::writeGroup(&extras, rules);
    extras.sync();
    if (extras.status() != QSettings::NoError || !QDir().mkpath(scripts))
        return false;
    QFile script(scripts + QStringLiteral("/zehn.lua"));
    const QByteArray lua = tenLuaTriggers();
    return script.open(QIODevice::WriteOnly) && script.write(lua) == lua.size();
}

} // namespace

int main(int argc, char *argv[])
{
    XBench bench("bench_e2e_automation", argc, argv);
    const int seconds = bench.number(1, 8, 2);
    const int rounds = bench.number(2, 2, 1);
    if (!bench.openDisplay(true) || !bench.openServer())
        return 1;

    const int gameLines = 4000;
    const QByteArray stream = MudStream::lines(gameLines);
    const std::string game(stream.constData(), std::size_t(stream.size()));
    std::printf("flood: the game stream; %d cores (nproc)\n", QThread::idealThreadCount());

    const char *const labels[2] = {"no automation", "1000 triggers"};
    Comparison result;
    const int failed = compareAlternately(
        rounds, labels,
        [&](bool thousand, TypedRun &r) {
            FloodedClient client(bench);
            return writeAutomation(bench.binDir(), thousand) && client.launch() &&
                   client.typeWhileFlooding(
                       seconds, [&](int fd) { return Flooder(fd, game, gameLines); }, r);
        },
        result);
    if (failed >= 0)
        return bench.fail(failed ? "the run with 1000 triggers failed" : "the run without automation failed");
    printComparison(result, rounds, labels, "1000 triggers / none", labels[1]);
    return 0;
}
