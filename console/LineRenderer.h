#pragma once

#include "console/ConsoleText.h"
#include "scrollback/StyledLine.h"

#include <QHash>
#include <QTextCharFormat>

#include <deque>
#include <functional>

class QTextCursor;
class QTextDocument;

// Shows a run of stored lines in a QTextDocument: every line its own paragraph, in the
// character formats of its runs, the toolkit choosing each paragraph's direction. A line
// longer than MaxParagraphLength characters goes on in further paragraphs (block user state
// ContinuationState), so that laying out a growing line never costs the square of its length.
//
// The document holds the lines [firstLine(), endLine()) and, in its last paragraph, the open
// line endLine() as far as it has been shown. Lines are added at the end (extend) and let go at
// the start (dropFront); positions in the document and places in the lines (line, column)
// map onto each other.
//
// Characters that would make the toolkit start a paragraph of its own (carriage return,
// paragraph separator) are shown as a line break inside the line's paragraph, the toolkit's
// frame markers as replacement characters, so every line keeps to its paragraphs.
class LineRenderer
{
public:
    static constexpr int MaxParagraphLength = 4096;

    explicit LineRenderer(QTextDocument *document);

    qint64 firstLine() const { return m_first; }
    qint64 endLine() const { return m_first + qint64(m_lengths.size()); }
    // Where the document's first line starts being shown (not 0 after restartAt).
    int firstColumn() const { return m_firstColumn; }
    // Characters of the open line shown so far.
    int openShown() const { return m_openShown; }
    // Whole lines the document holds.
    int lineCount() const { return int(m_lengths.size()); }

    // Empties the document; the next line added is `first`.
    void reset(qint64 first);
    // Text was added at the end of the document by other means, and the store took the same
    // text: the document now holds the lines up to `line`, the open one shown up to `shown`.
    // Paragraphs not marked ContinuationState start lines.
    void adopt(qint64 line, int shown);
    // The document was emptied by other means: it now starts at the open line `line`, whose
    // first `shown` characters count as shown.
    void restartAt(qint64 line, int shown);

    // Shows the characters of `line` from openShown() on at the end of the document (the
    // open line being written); with `ends`, the line is then whole and the next begins.
    // Works through `cursor`, which the caller keeps inside an edit block.
    void extend(QTextCursor &cursor, const StyledLine &line, bool ends);

    // Lets the oldest `lines` whole lines go in one removal at the start of the document;
    // returns the characters removed.
    int dropFront(int lines);
    // Paragraphs the oldest `lines` whole lines take.
    int paragraphsOf(int lines) const;

    // The document position of a place in a line the document holds (the open line included).
    int positionOf(qint64 line, int column) const;
    // The line and column of a document position; false outside what the document holds.
    bool placeOf(int position, qint64 *line, int *column) const;

    // The character format of a rendition; `shaped` for text that needs OpenType shaping.
    const QTextCharFormat &format(const Rendition &rendition, bool shaped);

    // The colour a stored text colour (0xRRGGBB) is shown in where the text stands on the
    // view's own background (readable colours); none shows every colour as stored. Formats
    // made from now on follow it; the caller lays out again what is shown.
    void setColourMap(std::function<quint32(quint32)> map);
    // A format whose text colour the map changed keeps the stored colour (0xAARRGGBB) here, so
    // that reading a rendition back from a format gives what the stream said.
    static constexpr int StoredForeground = QTextFormat::UserProperty + 0x4b46;

    // Characters a monospaced face cannot draw right without OpenType shaping: combining
    // marks, joiners and variation selectors, the scripts whose letters join or combine
    // (Arabic, Syriac, the Indic scripts and their neighbours), and what lies beyond the basic
    // plane. The console's font asks for no shaping, which spares most of the cost of laying
    // out a flood; text holding these gets it back.
    static bool needsShaping(QChar c);
    // The end of the paragraph that starts at `from` in a line's text.
    static int pieceEnd(QStringView text, int from);

private:
    int lengthOf(int index) const { return m_lengths[size_t(index)]; }

    QTextDocument *m_document;
    qint64 m_first = 0;
    std::deque<int> m_lengths; // document characters of each whole line, its paragraph break included
    int m_firstColumn = 0;
    int m_openShown = 0;
    int m_openPieceStart = 0; // where the open line's last paragraph starts in its text
    int m_openBreaks = 0;     // paragraph breaks inside the open line so far
    QHash<quint64, QTextCharFormat> m_formats;
    std::function<quint32(quint32)> m_colourMap;
};
