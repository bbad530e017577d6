#pragma once

// How a stretch of text is drawn: colours, underline, and whether a player's rule coloured it.

#include <QtGlobal>

// Colours are 0xAARRGGBB with the alpha byte set, or 0 for "the view's own colour on this
// side" (the text falls back to the console's colours: code 0, 39 and 49). The sixteen colours
// of the stream come from the console's table (AnsiColours); a plain text the program writes
// may carry any colour.
struct Rendition {
    enum Flag : quint8 {
        Underline = 0x01,
        // The weight was set to normal explicitly (code 0 does); the view writes it into the
        // format, otherwise the weight is left to the view's font.
        NormalWeight = 0x02,
        // The colours are those of a player's highlight rule, laid over the stream's.
        Highlight = 0x04,
    };

    quint32 foreground = 0;
    quint32 background = 0;
    quint8 flags = 0;

    bool underline() const { return flags & Underline; }
    bool isHighlight() const { return flags & Highlight; }
    void setFlag(Flag flag, bool on) { flags = on ? quint8(flags | flag) : quint8(flags & ~flag); }

    // The stored form of a colour given as 0xRRGGBB.
    static constexpr quint32 colour(quint32 rgb) { return 0xff000000u | rgb; }
    // A colour of the console's table, 0 to 15 (normal row, then the bright row).
    static quint32 tableColour(int index);
    // The table index of a stored colour, or -1 for one that is not in the table (or none).
    static int tableIndex(quint32 colour);

    friend bool operator==(const Rendition &a, const Rendition &b)
    {
        return a.foreground == b.foreground && a.background == b.background && a.flags == b.flags;
    }
    friend bool operator!=(const Rendition &a, const Rendition &b) { return !(a == b); }
};
