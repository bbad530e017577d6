#pragma once

// The ways text gets into the scrollback, each with its rule.

#include "ansi/ColourSpan.h"
#include "scrollback/StreamInterpreter.h"

#include <QString>

class ScrollbackStore;
class StyledLine;

// Writes into a store with the stream's interpreter:
//
// - the game stream, interpreted (the highlight spans of the player's rules laid over the
//   stream's rendition), or a whole line that was already interpreted and judged;
// - our own status texts, whose colour codes are rendered like the stream's from the stream's
//   rendition, but which never touch the stream: a sequence the stream holds back stays held
//   for its next piece, and the text's own codes change neither the stream's rendition nor
//   its bright state; a text ending in the beginning of a sequence shows it;
// - plain texts (help texts, the version line, the news), not interpreted, in the rendition
//   in force at the end of the stream unless another is given;
// - a command that went out: shown in the colour of own commands and ended by a line feed,
//   or (not shown) just the line feed.
class ScrollbackWriter
{
public:
    // Own commands are shown in this colour of the table (cyan).
    static constexpr int OwnCommandColour = 6;

    explicit ScrollbackWriter(ScrollbackStore *store) : m_store(store) {}

    ScrollbackStore *store() const { return m_store; }
    StreamInterpreter &stream() { return m_stream; }
    const StreamInterpreter &stream() const { return m_stream; }

    // Spans count the characters shown: everything but the SGR sequences, line feeds included.
    void writeStream(const QString &text, const ColourSpans &spans = ColourSpans());
    void writeStreamLine(const StyledLine &line);
    // A part of a stream line without its end (a prompt, a piece of a line without end): the
    // line stays open in the store.
    void writeStreamPart(const StyledLine &part);
    void writeStatus(const QString &text);
    void writePlain(const QString &text);
    void writePlain(const QString &text, const Rendition &rendition);
    void writeCommand(const QString &command, bool shown);

    // The rendition of a highlight span over the stream's.
    static Rendition highlighted(Rendition rendition, int foreground, int background);

private:
    ScrollbackStore *m_store;
    StreamInterpreter m_stream;
};
