// The cost of judging received lines against the player's rules, per line, on the game
// output every benchmark uses (escape codes removed, as the session hands lines over):
// no rules, and 100 rules (half plain text, half regular expressions, a few of them
// matching often), next to trying the same 100 patterns one by one.
//
//   bench_rules [lines]     (default 200000)

#include "bench/common/BestOf.h"
#include "bench/common/MudStream.h"
#include "bench/rules/HundredRules.h"
#include "rules/CompiledPattern.h"
#include "rules/RuleSet.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{

QStringList plainLines(int count)
{
    QString text = QString::fromUtf8(MudStream::lines(count));
    text.remove(QRegularExpression(QStringLiteral("\x1b\\[[0-9;]*m")));
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeLast(); // behind the last line feed
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    const QStringList lines = plainLines(count);
    const QVector<Rule> rules = hundredRules();
    const int rounds = 5;

    auto perLine = [&](double seconds) { return seconds * 1e9 / double(lines.size()); };

    Verdict v;
    int matched = 0;
    auto run = [&](const RuleSet &set) {
        return bestSeconds(rounds, [&] {
            matched = 0;
            for (const QString &line : lines) {
                set.judge(QStringView(line), &v);
                matched += v.matched;
            }
        });
    };

    const RuleSet none;
    const double noneTime = run(none);
    const RuleSet hundred(rules);
    const double hundredTime = run(hundred);
    const int hundredMatched = matched;

    // The lines no rule matches, on their own: what a flood of other text costs.
    QStringList unmatched;
    for (const QString &line : lines) {
        hundred.judge(QStringView(line), &v);
        if (!v.matched)
            unmatched << line;
    }
    const double unmatchedTime = bestSeconds(rounds, [&] {
        for (const QString &line : unmatched)
            hundred.judge(QStringView(line), &v);
    });

    // The same patterns without any screening: each one searched on every line.
    std::vector<CompiledPattern> alone;
    for (const Rule &r : rules)
        alone.emplace_back(r.regex ? r.pattern : CompiledPattern::escaped(r.pattern), r.caseSensitive);
    int aloneMatched = 0;
    const double aloneTime = bestSeconds(rounds, [&] {
        aloneMatched = 0;
        for (const QString &line : lines) {
            bool any = false;
            int s = 0, e = 0;
            for (const CompiledPattern &p : alone)
                any = (p.find(QStringView(line), 0, &s, &e) == CompiledPattern::Result::Match) || any;
            aloneMatched += any;
        }
    });

    // A flood of 40,000 lines/s leaves 25 us per line; losing at most 20% of it is 5 us.
    const double budgetNs = 1e9 / 40000.0;
    std::printf("lines: %d (%.1f%% matched by the 100 rules)\n", int(lines.size()),
                100.0 * hundredMatched / double(lines.size()));
    std::printf("%-44s %9.1f ns/line\n", "no rules", perLine(noneTime));
    std::printf("%-44s %9.1f ns/line  (%.2f%% of a 40,000 lines/s flood's time per line)\n",
                "100 rules (RuleSet::judge)", perLine(hundredTime), 100.0 * perLine(hundredTime) / budgetNs);
    std::printf("%-44s %9.1f ns/line\n", "100 rules, lines none of them matches",
                unmatchedTime * 1e9 / double(std::max(1, int(unmatched.size()))));
    std::printf("%-44s %9.1f ns/line  (same matches: %s)\n", "100 patterns searched one by one",
                perLine(aloneTime), aloneMatched == hundredMatched ? "yes" : "NO");
    return aloneMatched == hundredMatched ? 0 : 1;
}
