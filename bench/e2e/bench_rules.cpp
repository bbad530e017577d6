// What 100 rules cost during a flood, as a player meets it: the real client under an X
// server, connected to a loopback server that floods it at full speed, with real X key
// presses (XTest) of a typed command. Each round runs the client twice, alternately: once
// without rules, once with 100 rules in Kelvor.extras.kv (50 plain texts, 50 regular
// expressions; highlights, gags and alerts). Measured: lines per second the client takes
// in, and the time from the Return key until the command reaches the server (p50, p95,
// max). The flood, the third argument:
//   lines   the flood benchmark's coloured lines; three of the rules match often (a
//           highlight on every fifth line, a gag on every hundredth, an alert on every
//           tenth, which only marks the title while the window is in the background)
//   every   the same lines with a highlight on every single line (the worst case: each
//           line gets one more stretch of colour to lay out)
//   game    the benchmarks' game stream (rooms, fights, prompts); the orc, the crow and
//           the prompt match rules often
//   backtrack  chat lines of words ending in "!", and beside the 100 rules one that
//           backtracks on each of them without end: ^(\w+\s?)+$
//   nested  2,000 short lines of a's ending in "!", and beside the 100 rules (a+)+$
//
//   tools/x11-run.sh --screen 1920x1200 -- build/bench/e2e/bench_e2e_rules [seconds] [rounds]
//   [lines|every|game|backtrack|nested]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

#include "bench/common/MudStream.h"
#include "bench/e2e/Flood.h"
#include "bench/e2e/FloodedClient.h"
#include "bench/e2e/XBench.h"
#include "bench/rules/HundredRules.h"
#include "rules/RuleStore.h"

using namespace flood;

namespace
{

// The rules file beside the client: 100 rules, or none.
enum class Stream { Lines, Every, Game, Backtrack, Nested };

bool writeRules(const QString &path, bool hundred, Stream stream)
{
    QFile::remove(path);
    if (!hundred)
        return true;
    QSettings extras(path, QSettings::IniFormat);
    QVector<Rule> rules = hundredRules();
    // The coloured lines end in their number; three rules that match them often.
    if (stream == Stream::Lines) {
        rules[51].pattern = QStringLiteral("Zeile \\d*[27]$"); // a highlight
        rules[52].pattern = QStringLiteral("Zeile \\d*99$");   // a gag
        rules[52].gag = true;
        rules[53].pattern = QStringLiteral("Zeile \\d*5$"); // an alert
        rules[53].alert = true;
        rules[53].gag = false;
    } else if (stream == Stream::Every) {
        rules[2].pattern = QStringLiteral("Klippen");
    } else if (stream == Stream::Backtrack || stream == Stream::Nested) {
        // A rule as a player might write it, which backtracks without end on these lines.
        Rule runaway;
        runaway.regex = true;
        runaway.pattern =
            stream == Stream::Backtrack ? QStringLiteral("^(\\w+\\s?)+$") : QStringLiteral("(a+)+$");
        runaway.foreground = 11;
        rules << runaway;
    }
    // As the client stores them (without RuleStore::save, which protects the client's own
    // file beside the running program: here the benchmark).
    RuleStore::writeGroup(&extras, rules);
    extras.sync();
    return extras.status() == QSettings::NoError;
}

} // namespace

int main(int argc, char *argv[])
{
    XBench bench("bench_e2e_rules", argc, argv);
    const int seconds = bench.number(1, 8, 2);
    const int rounds = bench.number(2, 2, 1);
    if (!bench.openDisplay(true) || !bench.openServer())
        return 1;
    const QString rulesFile = bench.binDir() + QStringLiteral("/Kelvor.extras.kv");

    const char *const name = argc > 3 ? argv[3] : "lines";
    const Stream stream = qstrcmp(name, "game") == 0        ? Stream::Game
                          : qstrcmp(name, "every") == 0     ? Stream::Every
                          : qstrcmp(name, "backtrack") == 0 ? Stream::Backtrack
                          : qstrcmp(name, "nested") == 0    ? Stream::Nested
                                                            : Stream::Lines;
    int gameLines = 4000;
    std::string game;
    if (stream == Stream::Game) {
        const QByteArray stream = MudStream::lines(gameLines);
        game.assign(stream.constData(), std::size_t(stream.size()));
    } else if (stream == Stream::Backtrack) {
        const char *const words[] = {"Hallo", "wie",  "geht", "es",      "euch", "allen", "heute",
                                     "Abend", "hier", "im",   "dunklen", "Wald", "von",   "Skarvenn"};
        for (gameLines = 0; game.size() < 256 * 1024; ++gameLines) {
            for (int w = 0; w < 10; ++w)
                game += std::string(words[(gameLines + w * 3) % 14]) + ' ';
            game += "Nummer " + std::to_string(gameLines) + "!\r\n";
        }
    } else if (stream == Stream::Nested) {
        for (gameLines = 0; gameLines < 2000; ++gameLines)
            game += std::string(20 + gameLines % 10, 'a') + "!\r\n";
    }
    std::printf("flood: %s\n",
                stream == Stream::Game        ? "the game stream"
                : stream == Stream::Every     ? "coloured lines, every one highlighted"
                : stream == Stream::Backtrack ? "chat lines ending in \"!\", a rule ^(\\w+\\s?)+$ among 100"
                : stream == Stream::Nested    ? "2,000 short lines of a's, a rule (a+)+$ among 100"
                                              : "coloured lines, a few rules matching often");

    const bool runaway = stream == Stream::Backtrack || stream == Stream::Nested;
    const char *const labels[2] = {"no rules", runaway ? "101 rules" : "100 rules"};
    Comparison result;
    const int failed = compareAlternately(
        rounds, labels,
        [&](bool withRules, TypedRun &r) {
            FloodedClient client(bench);
            return writeRules(rulesFile, withRules, stream) && client.launch() &&
                   client.typeWhileFlooding(
                       seconds,
                       [&](int fd) {
                           return game.empty() ? Flooder(fd, Flood::Lines) : Flooder(fd, game, gameLines);
                       },
                       r);
        },
        result);
    if (failed >= 0)
        return bench.fail(failed ? "the run with 100 rules failed" : "the run without rules failed");
    printComparison(result, rounds, labels, runaway ? "101 rules / none" : "100 rules / none", labels[1]);
    return 0;
}
