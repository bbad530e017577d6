#pragma once

// The rules a benchmark judges with: 100 of them, as a player might collect them.

#include "rules/Rule.h"

#include <QVector>

// 50 plain texts and 50 regular expressions as a player might collect them: friends' tells,
// channel names, monsters, prompts. Three match often in this stream (the prompt, the orc,
// the crow), the rest rarely or never.
inline QVector<Rule> hundredRules()
{
    QVector<Rule> rules;
    for (int i = 0; i < 50; ++i) {
        Rule r;
        r.pattern = QStringLiteral("Spieler%1 teilt Dir mit").arg(i);
        if (i == 0)
            r.pattern = QStringLiteral("Ork");
        if (i == 1)
            r.pattern = QStringLiteral("Krähe");
        r.foreground = i % 16;
        r.alert = i % 7 == 0;
        rules << r;
    }
    for (int i = 0; i < 50; ++i) {
        Rule r;
        r.regex = true;
        r.pattern = QStringLiteral("^\\[Kanal%1\\] \\w+:").arg(i);
        if (i % 5 == 1)
            r.pattern = QStringLiteral("(?:Drache|Lindwurm)%1 (greift|beisst)").arg(i);
        if (i % 5 == 2)
            r.pattern = QStringLiteral("\\bSchatz%1\\b").arg(i);
        if (i == 0)
            r.pattern = QStringLiteral("^LP: \\d+/\\d+");
        r.background = i % 8;
        r.scope = i % 2 ? Rule::Scope::Line : Rule::Scope::Match;
        r.gag = i % 11 == 3;
        rules << r;
    }
    return rules;
}
