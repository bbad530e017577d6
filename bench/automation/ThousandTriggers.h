#pragma once

// The triggers a benchmark runs: 1,000 of them, as a player of a big client collects them.
// 990 from the dialog, half plain texts and half regular expressions, that match rarely or
// never in the benchmark stream (friends' tells, channels, monsters and treasures of other
// areas), and a script of 10 Lua functions on what the stream brings often (the prompt, the
// orc, the crow, room titles, exits), each doing a little work with its captures.

#include "automation/PatternAction.h"

#include <QByteArray>
#include <QVector>

inline QVector<PatternAction> dialogTriggers(int count = 990)
{
    QVector<PatternAction> out;
    for (int i = 0; i < count; ++i) {
        PatternAction a;
        a.commands = QStringLiteral("sag gesehen $1");
        switch (i % 6) {
        case 0:
            a.pattern = QStringLiteral("Spieler%1 teilt Dir mit").arg(i);
            break;
        case 1:
            a.pattern = QStringLiteral("Der Drache %1 erwacht").arg(i);
            break;
        case 2:
            a.pattern = QStringLiteral("Du findest einen Schatz Nummer %1").arg(i);
            break;
        case 3:
            a.regex = true;
            a.pattern = QStringLiteral("^\\[Kanal%1\\] (\\w+):").arg(i);
            break;
        case 4:
            a.regex = true;
            a.pattern = QStringLiteral("(?:Drache|Lindwurm)%1 (greift|beisst)").arg(i);
            break;
        default:
            a.regex = true;
            a.pattern = QStringLiteral("\\bSchatz%1\\b (\\d+) Gold").arg(i);
        }
        out << a;
    }
    return out;
}

inline QByteArray tenLuaTriggers()
{
    return "local n = {}\n"
           "local function count(k) n[k] = (n[k] or 0) + 1 end\n"
           "kelvor.trigger('^LP: (\\\\d+)/(\\\\d+)', function(m) if tonumber(m[2]) < 20 then "
           "kelvor.send('heile') end "
           "end)\n"
           "kelvor.trigger('Ork', function(m) count('ork') end)\n"
           "kelvor.trigger('Krähe', function(m) count('kraehe') end)\n"
           "kelvor.trigger('^Die einzigen sichtbaren Ausgänge sind (.*)\\\\.$', function(m) count(m[2]) "
           "end)\n"
           "kelvor.trigger('^(Ein|Eine) (\\\\w+) steht hier', function(m) count(m[3]) end)\n"
           "kelvor.trigger('Mühlbach', function(m) count('bach') end)\n"
           "kelvor.trigger('schwer verletzt', function(m) count('verletzt') end)\n"
           "kelvor.trigger('Du schlägst (\\\\w+)', function(m) count(m[2]) end)\n"
           "kelvor.trigger('^Am Marktplatz$', function(m) count('markt') end)\n"
           "kelvor.trigger('Zwerg', function(m) count('zwerg') end)\n";
}
