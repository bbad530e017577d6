#pragma once

// How the automation tests write one entry of the player's lists in a line:
// "{flag,flag} pattern => commands". The flags in braces are optional; without " => " the
// whole rest is the pattern and there are no commands.

#include <QString>
#include <QStringList>

struct EntryText {
    QStringList flags;
    QString pattern;
    QString commands;

    static EntryText parse(const QString &text)
    {
        EntryText out;
        QString rest = text;
        if (rest.startsWith(QLatin1Char('{'))) {
            const int close = rest.indexOf(QLatin1Char('}'));
            out.flags = rest.mid(1, close - 1).split(QLatin1Char(','));
            rest = rest.mid(close + 1).trimmed();
        }
        const int arrow = rest.indexOf(QStringLiteral(" => "));
        out.pattern = arrow < 0 ? rest : rest.left(arrow);
        out.commands = arrow < 0 ? QString() : rest.mid(arrow + 4);
        return out;
    }

    bool has(const char *flag) const { return flags.contains(QLatin1String(flag)); }
};
