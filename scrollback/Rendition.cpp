/*
 * Converts between table numbers and stored colours; the way back tries each entry, and the lowest
 * match wins.
 */
#include "scrollback/Rendition.h"

#include "ansi/AnsiColours.h"

quint32 Rendition::tableColour(int index)
{
    return colour(AnsiColours::rgb(index));
}

int Rendition::tableIndex(quint32 value)
{
    if (value == 0)
        return -1;
    for (int i = 0; i < AnsiColours::Count; ++i) {
        if (tableColour(i) == value)
            return i;
    }
    return -1;
}
