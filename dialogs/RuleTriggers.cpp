/*
 * Copies the rules in a single pass; a switched-off rule is copied too and stays switched off,
 * while one without commands is skipped.
 */
#include "dialogs/RuleTriggers.h"

QVector<PatternAction> RuleTriggers::of(const QVector<Rule> &rules)
{
    QVector<PatternAction> triggers;
    for (const Rule &rule : rules) {
        if (rule.commands.isEmpty())
            continue;
        PatternAction t;
        t.pattern = rule.pattern;
        t.regex = rule.regex;
        t.caseSensitive = rule.caseSensitive;
        t.enabled = rule.enabled;
        t.commands = rule.commands;
        triggers << t;
    }
    return triggers;
}
