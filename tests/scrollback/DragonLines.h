#pragma once

// The output the find tests search: "Drache" in three spellings on lines 10, 500 and 900 (one
// of them coloured, one inside a longer word) and nowhere else; and the steps through it that
// the store's search and the reading pane must both answer alike.

#include <QList>
#include <QString>
#include <QTest>

namespace DragonLines
{

// What line `line` carries after its own text ("Zeile N"); empty for all other lines.
inline QString extra(int line)
{
    switch (line) {
    case 10:
        return QStringLiteral(" ein drache");
    case 500:
        return QStringLiteral(" \x1b[31mDRACHE\x1b[0m!");
    case 900:
        return QStringLiteral(" Drachenei");
    default:
        return QString();
    }
}

// Columns "text" (what is searched), "steps" (each a direction: o older, n newer, t typing on)
// and "lines" (the line of the expected match per step; -1: not found, -2: no further match,
// the current one stays), with the rows both searches share.
inline void addSharedRows()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("lines");
    QTest::newRow("the newest first, then older")
        << QStringLiteral("drache") << QStringLiteral("o o o") << QList<int>{900, 500, 10};
    QTest::newRow("past the newest: no further match")
        << QStringLiteral("drache") << QStringLiteral("o n o n n") << QList<int>{900, -2, 500, 900, -2};
    QTest::newRow("typing on keeps the current match")
        << QStringLiteral("drach") << QStringLiteral("o o t") << QList<int>{900, 500, 500};
}

} // namespace DragonLines
