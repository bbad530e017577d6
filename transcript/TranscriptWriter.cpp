/*
 * Turns a stretch of the scrollback into plain text or a complete HTML page on a device. Writing
 * everything is the same path with the store's first and last places as limits. Both places are
 * first moved into the kept range, then one line at a time is read into a reused buffer, cut to
 * its columns and streamed out. For HTML, each line's runs become styled pieces with their text
 * escaped, between a page head and a closing part. Format, times and look are fixed at
 * construction and merely read while writing.
 */
#include "transcript/TranscriptWriter.h"

#include "scrollback/ScrollbackStore.h"

#include <QIODevice>
#include <QTextStream>

namespace
{

// Half way between two colours: the dimmed colour of the times.
quint32 between(quint32 a, quint32 b)
{
    quint32 out = 0;
    // Each channel is averaged by itself, so no carry spills into its neighbour. With the default
    // look, 0xeb and 0x3a give (235 + 58) / 2 = 146, hence #929292.
    for (const int shift : {16, 8, 0})
        out |= ((((a >> shift) & 0xffu) + ((b >> shift) & 0xffu)) / 2) << shift;
    return out;
}

// Appends to out in a single pass over the source, so the ampersands of the entities it produces
// are not escaped again. A line feed would be replaced like other control characters; the breaks
// between lines come from write().
void escapeInto(QString &out, QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&quot;");
            break;
        default:
            // Control characters other than the tab have no business in a page.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
                out += QChar(0xfffd);
            else
                out += c;
        }
    }
}

} // namespace

TranscriptWriter::TranscriptWriter(Format format, bool times) : TranscriptWriter(format, times, Look()) {}

TranscriptWriter::TranscriptWriter(Format format, bool times, const Look &look)
    : m_format(format), m_times(times), m_look(look)
{
}

QString TranscriptWriter::cssColour(quint32 rgb)
{
    // The mask drops bits above the 24 of the colour, and the padding keeps six digits: 0xff
    // becomes #0000ff.
    return QStringLiteral("#%1").arg(rgb & 0xffffffu, 6, 16, QLatin1Char('0'));
}

bool TranscriptWriter::writeAll(QIODevice *out, const ScrollbackStore &store) const
{
    return write(out, store, ScrollbackText::Place{store.firstLine(), 0}, ScrollbackText::end(store));
}

bool TranscriptWriter::write(QIODevice *out, const ScrollbackStore &store, ScrollbackText::Place from,
                             ScrollbackText::Place to) const
{
    from = ScrollbackText::clamped(store, from);
    to = ScrollbackText::clamped(store, to);
    // Judged after clamping, since two places outside the same end of the store fall together
    // there. An empty or reversed stretch writes no lines, but HTML still gets its whole page
    // frame.
    const bool empty = to.line < from.line || (to.line == from.line && to.column <= from.column);

    QTextStream stream(out);
    // Must come before the first output; otherwise the locale's codec could lose characters and
    // contradict the charset the page declares.
    stream.setCodec("UTF-8");
    if (m_format == Format::Html) {
        const QString fg = cssColour(m_look.foreground);
        const QString bg = cssColour(m_look.background);
        stream << "<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
               << QStringLiteral("<title>Kelvor – Verlauf</title>\n<style>\n") << "body { background: " << bg
               << "; color: " << fg << "; margin: 1em; }\n"
               << "pre { font-family: Consolas, \"DejaVu Sans Mono\", monospace; white-space: pre-wrap; "
                  "margin: 0; }\n"
               << ".zeit { color: " << cssColour(between(m_look.foreground, m_look.background)) << "; }\n"
               << "</style>\n</head>\n<body>\n<pre>";
    }

    StyledLine line;
    for (qint64 n = from.line; !empty && n <= to.line; ++n) {
        store.readLine(n, line);
        const int size = int(line.text.size());
        const int a = n == from.line ? qBound(0, from.column, size) : 0;
        const int b = n == to.line ? qBound(a, to.column, size) : size;
        // A line's time stands in front of it where the stretch holds its start.
        const bool withTime = m_times && a == 0 && (a < b || n < to.line);
        if (m_format == Format::Html) {
            stream << htmlLine(line, a, b, withTime);
        } else {
            if (withTime)
                stream << ScrollbackText::timeOf(line.time) << ' ';
            stream << QStringView(line.text).mid(a, b - a);
        }
        // Three lines get three line feeds as text but two in HTML, where the break merely
        // separates lines inside the pre element.
        if (n < to.line || m_format == Format::Text)
            stream << '\n';
    }

    if (m_format == Format::Html)
        stream << "</pre>\n</body>\n</html>\n";
    // Pushes out what is still buffered, so that a failed write shows in the status read next.
    stream.flush();
    return stream.status() == QTextStream::Ok;
}

QString TranscriptWriter::htmlLine(const StyledLine &line, int from, int to, bool withTime) const
{
    QString out;
    if (withTime)
        out += QStringLiteral("<span class=\"zeit\">") + ScrollbackText::timeOf(line.time) +
               QStringLiteral(" </span>");
    for (int i = 0; i < line.runs.size(); ++i) {
        // The run is cut to the wanted columns: for columns 5 to 12, runs 0–10 and 10–20 yield
        // 5–10 and 10–12. A run wholly outside ends up with start >= end and is skipped.
        const int start = qMax(from, line.runs[i].start);
        const int end = qMin(to, line.runEnd(i));
        if (start >= end)
            continue;
        const Rendition &r = line.runs[i].rendition;
        QString style;
        // Zero means no colour of its own, so the page's colour applies. The test uses the whole
        // value, before the mask.
        if (r.foreground) {
            const quint32 rgb = r.foreground & 0xffffffu;
            // The look's mapping applies just to text without its own background; an empty
            // function must not be called, hence the test first.
            style += QStringLiteral("color: ") +
                     cssColour(m_look.textColour && !r.background ? m_look.textColour(rgb) : rgb) +
                     QStringLiteral("; ");
        }
        if (r.background)
            style += QStringLiteral("background-color: ") + cssColour(r.background) + QStringLiteral("; ");
        if (r.underline())
            style += QStringLiteral("text-decoration: underline; ");
        const QStringView text = QStringView(line.text).mid(start, end - start);
        if (style.isEmpty()) {
            escapeInto(out, text);
            continue;
        }
        // Safe here because the style is not empty and each part added above ends with these two
        // characters.
        style.chop(2); // the last "; "
        out += QStringLiteral("<span style=\"") + style + QStringLiteral("\">");
        escapeInto(out, text);
        out += QStringLiteral("</span>");
    }
    return out;
}
