#pragma once

// The player's rules in their order, compiled for judging received lines one by one.
//
// judge() takes one complete received line as plain text (escape codes removed, no line
// feed) and says what the rules make of it. It is called for every line of a flood, so a
// line that no rule matches must cost little: each rule knows character pairs its matches
// must contain (BigramMask), and its search runs only on lines that hold them all. Rules
// without such pairs (a regular expression like "Ork|Troll" or "^\\d+$") are compiled into
// one alternation that rejects most lines in a single scan; a pattern that cannot take part
// in it (it refers to its own groups, or sets options that would reach past its end) is
// searched on every line. Judging allocates nothing unless a line gets many highlights.
//
// A search that gives up at the engine's step limit (CompiledPattern::MatchLimit) counts as
// no match, and the verdict says so (Verdict::limited). A rule that keeps giving up
// (RunawayHits times, each within RunawayWindow lines of the one before) is a runaway:
// takeRunaways() switches it off, so that it stops costing every line its limit.
//
// Overlapping highlights: rules further down the list win. Where two highlights cover the
// same characters, the later rule's colours are shown; a side (foreground or background) the
// later rule leaves unset keeps the earlier rule's colour.

#include "rules/BigramMask.h"
#include "rules/CompiledPattern.h"
#include "rules/Rule.h"
#include "rules/Verdict.h"

#include <QStringView>
#include <QVector>

#include <vector>

class RuleSet
{
public:
    // What kind of line is judged. A secret line (received while the server echoes, so while
    // a password is typed) is only judged by rules that neither show nor send anything.
    enum class Line { Plain, Secret };

    RuleSet() = default;
    explicit RuleSet(const QVector<Rule> &rules);

    // Replaces the rules. Disabled rules and rules with a problem (Rule::problem) are kept
    // in rules() but never match.
    void setRules(const QVector<Rule> &rules);
    const QVector<Rule> &rules() const { return list; }

    // Whether any rule can match at all.
    bool isActive() const { return !active.empty(); }

    // Searches given up at the step limit before a rule counts as a runaway, and how many
    // lines judged may lie between two of them.
    static constexpr int RunawayHits = 3;
    static constexpr int RunawayWindow = 1000;
    // Switches the runaways off (their Rule::enabled becomes false in rules()) and returns
    // their positions in rules(); the other rules go on as before.
    QVector<int> takeRunaways();

    void judge(QStringView line, Verdict *verdict, Line kind = Line::Plain) const;
    Verdict judge(QStringView line, Line kind = Line::Plain) const;

    // Whether a regular expression means the same as one alternative among others as it
    // does on its own (exposed for the tests).
    static bool combinable(const QString &regex);

private:
    // How a rule's search is spared on lines it cannot match.
    enum class Screen { Pairs, Alternation, None };
    struct Active {
        int rule = 0; // index into list
        CompiledPattern pattern;
        BigramMask pairs;
        Screen screen = Screen::None;
        bool shows = false; // Rule::shows(), for secret lines
        // Searches given up at the step limit, and the line of the last one.
        mutable int limitHits = 0;
        mutable qint64 lastLimitHit = 0;
    };
    struct Raw {
        int start;
        int end;
        int foreground;
        int background;
    };

    void judgeWellFormed(QStringView line, Verdict *verdict, Line kind) const;
    void apply(const Active &a, QStringView line, Verdict *verdict) const;
    void noteLimitHit(const Active &a, Verdict *verdict) const;
    void resolveSpans(int length, Verdict *verdict) const;

    QVector<Rule> list;
    std::vector<Active> active;
    mutable qint64 linesJudged = 0;
    mutable bool anyRunaway = false;
    bool anyPairs = false;
    CompiledPattern alternation; // of the rules screened by it

    // Scratch space kept between calls, so a line with highlights rarely allocates.
    mutable QVarLengthArray<Raw, 16> raw;
};
