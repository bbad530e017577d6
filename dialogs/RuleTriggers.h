#pragma once

// The player's rules that send commands, as the triggers the automation runs them as.

#include "automation/PatternAction.h"
#include "rules/Rule.h"

#include <QVector>

// A rule with commands is a trigger as well: the same pattern, case and switch, and its
// commands. The main window hands these to the automation; the dry run plays them through.
class RuleTriggers
{
public:
    // The triggers of the rules that send something, in the rules' order.
    static QVector<PatternAction> of(const QVector<Rule> &rules);
};
