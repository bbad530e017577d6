#pragma once

// Text pieces in, whole styled lines out.

#include "scrollback/StyledLine.h"

#include <QStringView>

// Gathers the pieces of the line being written (the open line) and hands it on once a line
// feed ends it. The open line takes the kind and the time of the piece that begins it; a line
// feed on its own gives an empty line of the writer's kind.
class LineBuilder
{
public:
    // Appends text; for every line it ends, `completed(const StyledLine &line)` is called (the
    // line is reused afterwards: whoever keeps it copies it).
    template <typename Completed>
    void write(QStringView text, const Rendition &rendition, StyledLine::Kind kind, qint64 time,
               Completed &&completed)
    {
        qsizetype from = 0;
        for (;;) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
            const QStringView piece = text.mid(from, end < 0 ? text.size() - from : end - from);
            if (!piece.isEmpty()) {
                begin(kind, time);
                m_open.append(piece, rendition);
            }
            if (end < 0)
                return;
            begin(kind, time);
            completed(static_cast<const StyledLine &>(m_open));
            m_open.clear();
            m_started = false;
            from = end + 1;
        }
    }

    // Appends a whole line (its text holds no line feed) to the open line and ends it.
    template <typename Completed> void appendLine(const StyledLine &line, Completed &&completed)
    {
        if (!m_started) {
            completed(line);
            return;
        }
        for (int i = 0; i < line.runs.size(); ++i)
            m_open.append(QStringView(line.text).mid(line.runs[i].start, line.runEnd(i) - line.runs[i].start),
                          line.runs[i].rendition);
        completed(static_cast<const StyledLine &>(m_open));
        m_open.clear();
        m_started = false;
    }

    // A line has been begun and not ended yet.
    bool hasOpenLine() const { return m_started; }
    const StyledLine &openLine() const { return m_open; }

    // Hands the open line out as it is; the next piece begins a new line.
    StyledLine takeOpenLine();

private:
    void begin(StyledLine::Kind kind, qint64 time)
    {
        if (m_started)
            return;
        m_started = true;
        m_open.kind = kind;
        m_open.time = time;
    }

    StyledLine m_open;
    bool m_started = false;
};
