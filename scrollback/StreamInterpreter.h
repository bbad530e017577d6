#pragma once

// The program's one interpreter of the game stream's colour codes.

#include "ansi/AnsiScanner.h"
#include "scrollback/Rendition.h"

#include <QString>
#include <QStringView>

#include <vector>

// Turns decoded text into text pieces, each with the rendition it is drawn in, by the
// console's SGR rules:
//
// - 0 (and ESC[m, its short form) drops both colours and the underline, sets the weight to
//   normal and clears bright; 1 sets bright, which picks the bright row for the colour codes
//   that follow it (1;31 is bright red, 31;1 normal red, and only later codes are bright);
//   22 clears bright; 4 and 24 set and clear the underline; 30-37 and 40-47 pick a colour of
//   the table; 39 and 49 give the foreground and background back to the view. Every other
//   number is ignored, each number on its own (38;5;32 sets green).
// - Escape-bracket sequences that are not SGR are text.
// - A sequence cut by a read boundary is held back and completed by the next piece of the
//   stream (AnsiScanner's held tail, bounded by AnsiScanner::MaxHeldTail).
//
// The rendition and bright state carry from one piece to the next. The pieces hold no escape
// codes; line feeds stay in them, for the line builder to end lines at.
class StreamInterpreter
{
public:
    // Feeds a piece of the stream. `sink(QStringView text, const Rendition &rendition)` is
    // called for every stretch of text, in order; the views are valid during the call.
    template <typename Sink> void feed(const QString &text, Sink &&sink)
    {
        m_scanner.feed(text);
        AnsiScanner::Token token;
        while (m_scanner.next(token)) {
            if (token.kind == AnsiScanner::Kind::Text)
                sink(token.text, m_rendition);
            else
                applyCodes(*token.codes);
        }
    }

    // Gives a held-back tail out as text (a text of our own that ends in the beginning of a
    // sequence shows it) and forgets it.
    template <typename Sink> void flushHeldTail(Sink &&sink)
    {
        const QString tail = m_scanner.heldTail().toString();
        m_scanner.reset();
        if (!tail.isEmpty())
            sink(QStringView(tail), m_rendition);
    }

    // Forgets a held-back tail (a new connection starts a new stream); the rendition stays.
    void resetStream() { m_scanner.reset(); }
    QStringView heldTail() const { return m_scanner.heldTail(); }

    const Rendition &rendition() const { return m_rendition; }
    void setRendition(const Rendition &rendition) { m_rendition = rendition; }
    bool bright() const { return m_bright; }
    void setBright(bool on) { m_bright = on; }

    void applyCodes(const std::vector<int> &codes);
    // One code applied to a rendition and the bright state: the table of the SGR rules above.
    static void applyCode(Rendition &rendition, bool &bright, int code);

private:
    AnsiScanner m_scanner;
    Rendition m_rendition;
    bool m_bright = false;
};
