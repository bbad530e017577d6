#pragma once

// The cases around the bound on an unfinished escape sequence held back between two pieces of
// the stream (AnsiScanner::MaxHeldTail), for the scanner's tests and those of the readers built
// on it: a tail up to the bound waits for the rest of its sequence, a longer one is given up
// and shown as text. Header only; a test using it links kelvor_ansi (or a library on it).

#include "ansi/AnsiScanner.h"

#include <QString>
#include <QTest>

namespace HeldTail
{

// Columns "tailLength" (int) and "held" (bool), one row each side of the bound and far past it.
inline void addRows()
{
    QTest::addColumn<int>("tailLength");
    QTest::addColumn<bool>("held");

    QTest::newRow("short tail held") << 5 << true;
    QTest::newRow("tail at the bound held") << int(AnsiScanner::MaxHeldTail) << true;
    QTest::newRow("tail past the bound not held") << int(AnsiScanner::MaxHeldTail) + 1 << false;
    QTest::newRow("huge tail not held") << 100000 << false;
}

// ESC [ 000...031 with exactly `length` characters (at least four); an "m" after it completes
// it as a red foreground.
inline QString sequence(int length)
{
    return QStringLiteral("\x1b[") + QString(length - 4, QLatin1Char('0')) + QStringLiteral("31");
}

} // namespace HeldTail
