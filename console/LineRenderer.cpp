/*
 * Writes styled lines into the document and converts between received lines and document
 * positions. extend() appends to the open line at the end, splits long text into continuation
 * paragraphs, and on closing records the line's length with its breaks. dropFront(), positionOf()
 * and placeOf() add up these lengths, so they must match the document exactly. The m_open members
 * describe the line not yet closed; reset(), adopt() and restartAt() set the bookkeeping to a new
 * starting point.
 */
#include "console/LineRenderer.h"

#include <QBrush>
#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace
{

// Packs foreground, background, flags and shaping into separate bit ranges from 0, 25, 50 and 58,
// which leaves eight bits for the flags. The 25th bit of a colour marks it as set, so black
// (0xff000000) packs to 0x1000000 and differs from no colour, 0.
quint64 formatKey(const Rendition &r, bool shaped)
{
    auto pack = [](quint32 c) { return quint64(c ? (c & 0xffffffu) | 0x1000000u : 0u); };
    return pack(r.foreground) | (pack(r.background) << 25) | (quint64(r.flags) << 50) |
           (quint64(shaped ? 1 : 0) << 58);
}

// What the document shows for a character of a line.
inline QChar shownAs(QChar c)
{
    // Each character is replaced by exactly one, so columns and lengths hold. A paragraph
    // separator passed on as it is would start a paragraph that the recorded lengths do not count.
    switch (c.unicode()) {
    case '\r':
    case QChar::ParagraphSeparator:
        return QChar(QChar::LineSeparator);
    case 0xfdd0:
    case 0xfdd1:
        return QChar(QChar::ReplacementCharacter);
    default:
        return c;
    }
}

// Must list the same characters as shownAs(), which extend() calls for these alone.
inline bool isShownOtherwise(ushort u)
{
    return u == '\r' || u == QChar::ParagraphSeparator || u == 0xfdd0 || u == 0xfdd1;
}

} // namespace

LineRenderer::LineRenderer(QTextDocument *document) : m_document(document) {}

bool LineRenderer::needsShaping(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x0300)
        return false;
    if (c.isSurrogate() || (u >= 0xfe00 && u <= 0xfe0f))
        return true;
    // Hebrew to Mongolian: right-to-left and joining scripts, the Indic scripts, Thai, Lao,
    // Tibetan, Myanmar, Hangul jamo, Khmer; further Indic and Southeast Asian blocks; the
    // presentation forms of Hebrew and Arabic.
    if ((u >= 0x0590 && u <= 0x18af) || (u >= 0xa800 && u <= 0xabff) || (u >= 0xfb1d && u <= 0xfefc))
        return true;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

int LineRenderer::pieceEnd(QStringView text, int from)
{
    int end = from + MaxParagraphLength;
    // Text that ends exactly at the limit returns here as well, so text[end] below is a valid
    // index.
    if (end >= text.size())
        return int(text.size());
    // A surrogate pair stays in one paragraph.
    if (text[end].isLowSurrogate() && text[end - 1].isHighSurrogate())
        --end;
    return end;
}

const QTextCharFormat &LineRenderer::format(const Rendition &r, bool shaped)
{
    const quint64 key = formatKey(r, shaped);
    auto it = m_formats.find(key);
    if (it != m_formats.end())
        return it.value();
    QTextCharFormat f;
    if (r.foreground) {
        // A colour code's own background is not the view's: text on it keeps its colour.
        const quint32 shown = m_colourMap && !r.background
                                  ? Rendition::colour(m_colourMap(r.foreground & 0xffffffu))
                                  : r.foreground;
        f.setForeground(QBrush(QColor(QRgb(shown))));
        // The received colour is stored just when the map changed it; without the property the
        // shown colour is the received one.
        if (shown != r.foreground)
            f.setProperty(StoredForeground, r.foreground);
    }
    if (r.background)
        f.setBackground(QBrush(QColor(QRgb(r.background))));
    if (r.underline())
        f.setFontUnderline(true);
    if (r.flags & Rendition::NormalWeight)
        f.setFontWeight(QFont::Normal);
    if (shaped)
        f.setFontStyleStrategy(QFont::PreferDefault);
    return m_formats.insert(key, f).value();
}

void LineRenderer::setColourMap(std::function<quint32(quint32)> map)
{
    m_colourMap = std::move(map);
    // The cached formats hold colours of the former map. Text already in the document keeps its
    // colours.
    m_formats.clear();
}

void LineRenderer::reset(qint64 first)
{
    QTextCursor all(m_document);
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    all.setBlockCharFormat(QTextCharFormat());
    all.endEditBlock();
    // The paragraph left over may have been a continuation; with that state it would be taken for
    // part of an earlier line.
    m_document->firstBlock().setUserState(-1);
    m_first = first;
    m_firstColumn = 0;
    m_lengths.clear();
    m_openShown = 0;
    m_openPieceStart = 0;
    m_openBreaks = 0;
}

// Rebuilds the bookkeeping from text already in the document: paragraphs after the counted lines
// are closed as lines until endLine() reaches `line`, and what remains is the open line with
// `shown` characters.
void LineRenderer::adopt(qint64 line, int shown)
{
    int start = 0;
    for (int i = 0; i < lineCount(); ++i)
        start += lengthOf(i);
    // From the open line's first paragraph on: every paragraph that does not continue the
    // one before starts a line.
    QTextBlock block = m_document->findBlock(start);
    int length = 0;
    int breaks = 0;
    while (block.isValid()) {
        length += block.length();
        const QTextBlock next = block.next();
        if (!next.isValid())
            break;
        if (next.userState() == ConsoleText::ContinuationState) {
            ++breaks;
        } else if (endLine() < line) {
            m_lengths.push_back(length);
            length = 0;
            breaks = 0;
        }
        block = next;
    }
    m_openShown = shown;
    m_openBreaks = breaks;
    // The last paragraph holds the open piece: 2500 characters shown with 500 of them in that
    // paragraph put its start at 2000.
    m_openPieceStart = qMax(0, shown - (block.isValid() ? block.length() - 1 : 0));
}

void LineRenderer::restartAt(qint64 line, int shown)
{
    m_first = line;
    // The first `shown` columns are not in the document, so later conversions for this line
    // subtract them.
    m_firstColumn = shown;
    m_lengths.clear();
    m_openShown = shown;
    m_openPieceStart = shown;
    m_openBreaks = 0;
}

void LineRenderer::extend(QTextCursor &cursor, const StyledLine &line, bool ends)
{
    cursor.setPosition(m_document->characterCount() - 1);
    QStringView text(line.text);
    // The first half of a surrogate pair waits at the open end for its second half, so the
    // pair is never cut by a paragraph break.
    if (!ends && !text.isEmpty() && text.back().isHighSurrogate())
        text.chop(1);
    // `line` carries its whole text on each call; what earlier calls have shown is skipped.
    int at = qMin(m_openShown, int(text.size()));
    int run = 0;
    while (run + 1 < line.runs.size() && line.runs[run + 1].start <= at)
        ++run;
    QString piece;
    while (at < text.size()) {
        // Up to the end of the run or of the paragraph, whichever comes first.
        int pieceStop = pieceEnd(text, m_openPieceStart);
        // A continuation is opened when a character needs it, so a line that just fills its
        // paragraph gets no empty one after it.
        if (at >= pieceStop) {
            cursor.insertBlock();
            cursor.block().setUserState(ConsoleText::ContinuationState);
            ++m_openBreaks;
            m_openPieceStart = at;
            pieceStop = pieceEnd(text, at);
        }
        const int runStop =
            run < line.runs.size() ? qMin(int(text.size()), line.runEnd(run)) : int(text.size());
        const int stop = qMin(pieceStop, runStop);
        piece.resize(0);
        bool shaped = false;
        for (int i = at; i < stop; ++i) {
            const QChar c = text[i];
            piece += isShownOtherwise(c.unicode()) ? shownAs(c) : c;
            // One character that needs shaping decides the format of the whole stretch inserted
            // with it.
            shaped = shaped || needsShaping(c);
        }
        const Rendition r = run < line.runs.size() ? line.runs[run].rendition : Rendition();
        cursor.insertText(piece, format(r, shaped));
        at = stop;
        if (at >= runStop)
            ++run;
    }
    // A held-back surrogate half is not counted, so the next call inserts it together with its
    // second half.
    m_openShown = at;
    if (!ends)
        return;
    // The document's first line may be shown from a column on (restartAt).
    const int hidden = m_lengths.empty() ? m_firstColumn : 0;
    // Counts the text in the document, the continuation breaks and the closing break: 120
    // characters shown from column 20 with one continuation give 100 + 1 + 1 = 102.
    m_lengths.push_back(m_openShown - hidden + m_openBreaks + 1);
    cursor.insertBlock();
    cursor.block().setUserState(-1);
    m_openShown = 0;
    m_openPieceStart = 0;
    m_openBreaks = 0;
}

int LineRenderer::paragraphsOf(int lines) const
{
    int paragraphs = 0;
    QTextBlock block = m_document->firstBlock();
    for (int i = 0; i < lines && block.isValid(); ++i) {
        // The first paragraph counts whatever its state; the continuations after it belong to the
        // same line.
        do {
            ++paragraphs;
            block = block.next();
        } while (block.isValid() && block.userState() == ConsoleText::ContinuationState);
    }
    return paragraphs;
}

int LineRenderer::dropFront(int lines)
{
    // Closed lines alone can be dropped; the open line stays.
    lines = qMin(lines, lineCount());
    if (lines <= 0)
        return 0;
    int characters = 0;
    for (int i = 0; i < lines; ++i)
        characters += lengthOf(i);
    QTextCursor cut(m_document);
    cut.beginEditBlock();
    // The new cursor stands at 0, so this selects the lines with their breaks and the next line
    // moves up to position 0.
    cut.setPosition(characters, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    cut.endEditBlock();
    m_lengths.erase(m_lengths.begin(), m_lengths.begin() + lines);
    m_first += lines;
    m_firstColumn = 0;
    return characters;
}

int LineRenderer::positionOf(qint64 line, int column) const
{
    if (line < m_first)
        return 0;
    // A line beyond the open one is treated as the open one.
    const qint64 index = qMin<qint64>(line - m_first, lineCount());
    int position = 0;
    for (int i = 0; i < index; ++i)
        position += lengthOf(i);
    // Walk the line's paragraphs to the column.
    QTextBlock block = m_document->findBlock(position);
    int left = qMax(0, column - (line == m_first ? m_firstColumn : 0));
    while (block.isValid()) {
        const int length = block.length() - 1;
        const QTextBlock next = block.next();
        // Breaks are not columns. With pieces of 4 and 3 characters, column 4 is the end of the
        // first paragraph and column 5 is one character into the second.
        if (left <= length || !next.isValid() || next.userState() != ConsoleText::ContinuationState)
            return block.position() + qMin(left, length);
        left -= length;
        block = next;
    }
    return qMin(position, m_document->characterCount() - 1);
}

bool LineRenderer::placeOf(int position, qint64 *line, int *column) const
{
    const QTextBlock block = m_document->findBlock(position);
    if (!block.isValid() || position < 0)
        return false;
    // The line's first paragraph, and how far in the line the block starts.
    int within = position - block.position();
    QTextBlock first = block;
    while (first.userState() == ConsoleText::ContinuationState && first.previous().isValid()) {
        first = first.previous();
        // Leaves out the break, as positionOf() does: position 2 in the second piece after one of
        // 4 characters is column 6.
        within += first.length() - 1;
    }
    int start = 0;
    qint64 number = m_first;
    // Passes each closed line that ends at or before the paragraph's start; beyond them all,
    // `number` is the open line.
    for (int i = 0; i < lineCount() && start + lengthOf(i) <= first.position(); ++i) {
        start += lengthOf(i);
        ++number;
    }
    *line = number;
    *column = within + (number == m_first ? m_firstColumn : 0);
    return true;
}
