#pragma once

// What the rules make of one received line.

#include "rules/Rule.h"

#include <QVarLengthArray>

struct Verdict {
    // A stretch of the line to show in the rule's colours; Rule::NoColour keeps the console's
    // own colour for that side. Positions are UTF-16 code units of the plain line.
    struct Span {
        int start = 0;
        int length = 0;
        int foreground = -1;
        int background = -1;
        bool operator==(const Span &o) const
        {
            return start == o.start && length == o.length && foreground == o.foreground &&
                   background == o.background;
        }
    };

    bool matched = false; // some enabled rule matched
    bool gag = false;     // not shown in the console or the reading pane
    bool alert = false;   // ask for the player's attention
    bool bell = false;    // and ring the bell
    bool limited = false; // a rule's search gave up at the step limit (RuleSet::takeRunaways)
    // Whether it is read aloud: the choice of the last matching rule that makes one.
    Rule::Speech speech = Rule::Speech::AsUsual;

    // Sorted by start, never overlapping, never empty. Room for a few is inside the verdict,
    // so judging a line allocates nothing unless it gets many.
    QVarLengthArray<Span, 8> spans;

    void clear()
    {
        matched = gag = alert = bell = limited = false;
        speech = Rule::Speech::AsUsual;
        spans.clear();
    }
};
