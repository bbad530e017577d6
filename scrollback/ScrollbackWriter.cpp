#include "scrollback/ScrollbackWriter.h"

#include "scrollback/ScrollbackStore.h"

Rendition ScrollbackWriter::highlighted(Rendition r, int foreground, int background)
{
    if (foreground >= 0)
        r.foreground = Rendition::tableColour(foreground);
    if (background >= 0)
        r.background = Rendition::tableColour(background);
    r.setFlag(Rendition::Highlight, true);
    return r;
}

void ScrollbackWriter::writeStream(const QString &text, const ColourSpans &spans)
{
    if (spans.isEmpty()) {
        m_stream.feed(text, [this](QStringView piece, const Rendition &r) {
            m_store->write(piece, r, LineKind::Game);
        });
        return;
    }
    // The pieces in stretches: outside the spans in the stream's rendition, inside a span in
    // its colours.
    int shown = 0;     // characters written so far
    int spanIndex = 0; // the first span not yet passed
    m_stream.feed(text, [&](QStringView piece, const Rendition &r) {
        const int size = int(piece.size());
        int at = 0;
        while (at < size) {
            while (spanIndex < spans.size() && spans[spanIndex].start + spans[spanIndex].length <= shown + at)
                ++spanIndex;
            if (spanIndex == spans.size()) {
                m_store->write(piece.mid(at), r, LineKind::Game);
                break;
            }
            const ColourSpan &span = spans[spanIndex];
            const int spanStart = span.start - shown;
            if (at < spanStart) {
                const int n = qMin(size, spanStart) - at;
                m_store->write(piece.mid(at, n), r, LineKind::Game);
                at += n;
                continue;
            }
            const int n = qMin(size, spanStart + span.length) - at;
            m_store->write(piece.mid(at, n), highlighted(r, span.foreground, span.background),
                           LineKind::Game);
            at += n;
        }
        shown += size;
    });
}

void ScrollbackWriter::writeStreamLine(const StyledLine &line)
{
    m_store->appendLine(line);
}

void ScrollbackWriter::writeStatus(const QString &text)
{
    StreamInterpreter own;
    own.setRendition(m_stream.rendition());
    own.setBright(m_stream.bright());
    auto sink = [this](QStringView piece, const Rendition &r) { m_store->write(piece, r, LineKind::Status); };
    own.feed(text, sink);
    own.flushHeldTail(sink);
}

void ScrollbackWriter::writePlain(const QString &text)
{
    writePlain(text, m_stream.rendition());
}

void ScrollbackWriter::writePlain(const QString &text, const Rendition &rendition)
{
    m_store->write(QStringView(text), rendition, LineKind::Plain);
}

void ScrollbackWriter::writeCommand(const QString &command, bool shown)
{
    if (shown) {
        Rendition own = m_stream.rendition();
        own.foreground = Rendition::tableColour(OwnCommandColour);
        m_store->write(QStringView(command), own, LineKind::Command);
        m_store->write(u"\n", m_stream.rendition(), LineKind::Command);
    } else {
        m_store->write(u"\n", m_stream.rendition(), LineKind::Plain);
    }
}
