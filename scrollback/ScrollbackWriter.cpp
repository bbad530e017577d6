/*
 * Feeds the different sources of console text into the store, each with its own rendition and line
 * kind. Stream text runs through the shared interpreter m_stream, whose state carries over between
 * calls and also colours plain texts and commands. Status texts get a temporary interpreter
 * instead. Each writing method opens a batch, so that the many small writes it may cause are
 * reported together, unless a caller's batch is still open.
 */
#include "scrollback/ScrollbackWriter.h"

#include "scrollback/ScrollbackStore.h"

Rendition ScrollbackWriter::highlighted(Rendition r, int foreground, int background)
{
    // A negative index leaves that side in the stream's colour; the highlight flag is set either
    // way.
    if (foreground >= 0)
        r.foreground = Rendition::tableColour(foreground);
    if (background >= 0)
        r.background = Rendition::tableColour(background);
    r.setFlag(Rendition::Highlight, true);
    return r;
}

void ScrollbackWriter::writeStream(const QString &text, const ColourSpans &spans)
{
    const ScrollbackStore::Batch batch(m_store);
    if (spans.isEmpty()) {
        m_stream.feed(text, [this](QStringView piece, const Rendition &r) {
            m_store->write(piece, r, StyledLine::Kind::Game);
        });
        return;
    }
    // The pieces in stretches: outside the spans in the stream's rendition, inside a span in
    // its colours.
    int shown = 0;     // characters written so far
    // The index only moves forward, across pieces as well, so the spans have to come in ascending
    // order.
    int spanIndex = 0; // the first span not yet passed
    m_stream.feed(text, [&](QStringView piece, const Rendition &r) {
        const int size = int(piece.size());
        int at = 0;
        while (at < size) {
            // A span's end is exclusive, so it is passed once the position reaches start plus
            // length; a span of length zero is skipped here too.
            while (spanIndex < spans.size() && spans[spanIndex].start + spans[spanIndex].length <= shown + at)
                ++spanIndex;
            if (spanIndex == spans.size()) {
                m_store->write(piece.mid(at), r, StyledLine::Kind::Game);
                break;
            }
            const ColourSpan &span = spans[spanIndex];
            // Relative to the piece, and negative when the span began in an earlier one. For a
            // span at 5 of length 4 and a first piece of 7 characters, characters 5 and 6 are
            // highlighted; in the next piece spanStart is -2, so its first two characters complete
            // the span.
            const int spanStart = span.start - shown;
            if (at < spanStart) {
                const int n = qMin(size, spanStart) - at;
                m_store->write(piece.mid(at, n), r, StyledLine::Kind::Game);
                at += n;
                continue;
            }
            const int n = qMin(size, spanStart + span.length) - at;
            m_store->write(piece.mid(at, n), highlighted(r, span.foreground, span.background),
                           StyledLine::Kind::Game);
            at += n;
        }
        shown += size;
    });
}

void ScrollbackWriter::writeStreamLine(const StyledLine &line)
{
    const ScrollbackStore::Batch batch(m_store);
    m_store->appendLine(line);
}

void ScrollbackWriter::writeStreamPart(const StyledLine &part)
{
    const ScrollbackStore::Batch batch(m_store);
    for (int i = 0; i < part.runs.size(); ++i)
        m_store->write(QStringView(part.text).mid(part.runs[i].start, part.runEnd(i) - part.runs[i].start),
                       part.runs[i].rendition, StyledLine::Kind::Game);
}

void ScrollbackWriter::writeStatus(const QString &text)
{
    const ScrollbackStore::Batch batch(m_store);
    StreamInterpreter own;
    // Rendition and bright state are copied in, and nothing is copied back. Without the bright
    // state, a colour code in the text could pick the wrong row.
    own.setRendition(m_stream.rendition());
    own.setBright(m_stream.bright());
    auto sink = [this](QStringView piece, const Rendition &r) {
        m_store->write(piece, r, StyledLine::Kind::Status);
    };
    own.feed(text, sink);
    // The temporary interpreter ends with this call, so an unfinished sequence it still holds
    // would otherwise be lost.
    own.flushHeldTail(sink);
}

void ScrollbackWriter::writePlain(const QString &text)
{
    writePlain(text, m_stream.rendition());
}

void ScrollbackWriter::writePlain(const QString &text, const Rendition &rendition)
{
    const ScrollbackStore::Batch batch(m_store);
    m_store->write(QStringView(text), rendition, StyledLine::Kind::Plain);
}

void ScrollbackWriter::writeCommand(const QString &command, bool shown)
{
    const ScrollbackStore::Batch batch(m_store);
    if (shown) {
        Rendition own = m_stream.rendition();
        own.foreground = Rendition::tableColour(OwnCommandColour);
        m_store->write(QStringView(command), own, StyledLine::Kind::Command);
        // The line feed is written separately in the stream's rendition, so the command colour
        // covers only the command itself.
        m_store->write(u"\n", m_stream.rendition(), StyledLine::Kind::Command);
    } else {
        m_store->write(u"\n", m_stream.rendition(), StyledLine::Kind::Plain);
    }
}
