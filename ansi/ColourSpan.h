#pragma once

// A stretch of received text to show in other colours than the stream gives it.

#include <QVector>

// Positions count the characters the console shows of a text: everything but its SGR
// sequences (line feeds included). Colours are indices into the console's 16 (AnsiColours),
// -1 for "the stream's own colour on this side".
struct ColourSpan {
    int start = 0;
    int length = 0;
    int foreground = -1;
    int background = -1;
};

using ColourSpans = QVector<ColourSpan>;
