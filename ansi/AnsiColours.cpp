/*
 * Looks up a console colour's value and German name in two parallel tables, whose entries must
 * stay in the same order.
 */
#include "ansi/AnsiColours.h"

namespace AnsiColours
{

unsigned int rgb(int index)
{
    static constexpr unsigned int table[Count] = {
        0x000000, 0xbb0000, 0x00bb00, 0xbbbb00, 0x0000bb, 0xbb00bb, 0x00bbbb, 0xbbbbbb,
        0x555555, 0xff5555, 0x55ff55, 0xffff55, 0x5555ff, 0xff55ff, 0x55ffff, 0xffffff,
    };
    // An index outside the table gives 0, which a caller cannot tell from black at index 0.
    return index >= 0 && index < Count ? table[index] : 0;
}

QString name(int index)
{
    static const char *const names[Count] = {
        "Schwarz",    "Rot",     "Grün",     "Gelb",     "Blau",     "Magenta",     "Cyan",     "Hellgrau",
        "Dunkelgrau", "Hellrot", "Hellgrün", "Hellgelb", "Hellblau", "Hellmagenta", "Hellcyan", "Weiß",
    };
    return index >= 0 && index < Count ? QString::fromUtf8(names[index]) : QString();
}

} // namespace AnsiColours
