#pragma once

// A stretch of the scrollback written to a file: plain text, or an HTML page with the colours
// and the times.

#include "scrollback/ScrollbackText.h"

#include <QString>

#include <functional>

class QIODevice;
class ScrollbackStore;
class StyledLine;

// Writes the lines between two places of the store, line by line, so that a whole evening of
// millions of lines never has to be held as one text.
//
// Text: the lines as they were received, without escape codes, each ended by a line feed;
// with times, each line that starts within the stretch begins with its arrival time
// "hh:mm:ss " (ScrollbackText::timeOf), as a copy of the stretch with times gives it.
//
// HTML: a page in UTF-8 that shows the stretch as the console does: the theme's colours, the
// colours of the runs (through Look::textColour, so readable colours show as the console
// shows them), underline, and the arrival time of each line dimmed in front of it. Every
// character of the text is escaped; nothing of it can become markup.
class TranscriptWriter
{
public:
    enum class Format { Text, Html };

    struct Look {
        quint32 foreground = 0xebebeb; // the theme's colours, 0xRRGGBB
        quint32 background = 0x3a3a3a;
        // The colour shown for a stored text colour (0xRRGGBB); as stored when empty.
        std::function<quint32(quint32)> textColour;
    };

    TranscriptWriter(Format format, bool times);
    TranscriptWriter(Format format, bool times, const Look &look);

    // Writes [from, to) of `store` (places outside what it keeps move to its ends); false when
    // the device did not take everything.
    bool write(QIODevice *out, const ScrollbackStore &store, ScrollbackText::Place from,
               ScrollbackText::Place to) const;
    // Every kept line and the open line.
    bool writeAll(QIODevice *out, const ScrollbackStore &store) const;

    // "#rrggbb".
    static QString cssColour(quint32 rgb);

private:
    QString htmlLine(const StyledLine &line, int from, int to, bool withTime) const;

    Format m_format;
    bool m_times;
    Look m_look;
};
