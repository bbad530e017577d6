#include "QTextConsole.h"

#include <QBrush>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>

#include <climits>

namespace
{

const QChar Esc(0x1b);

inline bool isSgrParamChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || u == ';';
}

// The sixteen solid brushes of the colour table: the normal row (intensity 187) first,
// then the bright row, which lifts the zero components to 85. Built once, because the
// hot path would otherwise allocate a brush per colour code.
const QBrush &tableBrush(int index, bool brightRow)
{
    static const QBrush brushes[16] = {
        QBrush(QColor(0, 0, 0)),       QBrush(QColor(187, 0, 0)),     QBrush(QColor(0, 187, 0)),
        QBrush(QColor(187, 187, 0)),   QBrush(QColor(0, 0, 187)),     QBrush(QColor(187, 0, 187)),
        QBrush(QColor(0, 187, 187)),   QBrush(QColor(187, 187, 187)), QBrush(QColor(85, 85, 85)),
        QBrush(QColor(255, 85, 85)),   QBrush(QColor(85, 255, 85)),   QBrush(QColor(255, 255, 85)),
        QBrush(QColor(85, 85, 255)),   QBrush(QColor(255, 85, 255)),  QBrush(QColor(85, 255, 255)),
        QBrush(QColor(255, 255, 255)),
    };
    return brushes[(brightRow ? 8 : 0) + index];
}

// True if [p, p + len) could still grow into an SGR sequence: ESC, ESC[, or ESC[ followed
// by digits and semicolons, with the final "m" still missing.
bool isSgrPrefix(const QChar *p, int len)
{
    if (len < 1 || p[0] != Esc)
        return false;
    if (len == 1)
        return true;
    if (p[1] != QLatin1Char('['))
        return false;
    for (int i = 2; i < len; ++i) {
        if (!isSgrParamChar(p[i]))
            return false;
    }
    return true;
}

} // namespace

QTextConsole::QTextConsole(QWidget *parent) : QTextBrowser(parent), bright(false)
{
    // A read-only view never undoes anything; the undo stack would only cost memory and
    // time for every insertion of a run that may receive millions of lines.
    document()->setUndoRedoEnabled(false);

    // Whoever puts the view's cursor back at the end (the main window after its help
    // texts) gets the rendition of the stream there, so plain insertions keep its colours.
    // QTextCursor::movePosition drops a cursor's own format even when the cursor stays
    // where it is, so a cursor set back at the end is caught through the format change.
    connect(this, &QTextEdit::cursorPositionChanged, this, [this] { keepFormatAtCursor(false); });
    connect(this, &QTextEdit::currentCharFormatChanged, this, [this] { keepFormatAtCursor(false); });
}

void QTextConsole::insertAnsiText(const QString &text)
{
    QString joined;
    const QString *source = &text;
    if (!heldTail.isEmpty()) {
        joined = heldTail + text;
        heldTail.clear();
        source = &joined;
    }
    const QChar *data = source->constData();
    const int size = source->size();

    // A sequence cut by the read boundary is kept for the next chunk. Only the last escape
    // character can start one: a sequence holds no second escape character.
    int end = size;
    const int lastEsc = source->lastIndexOf(Esc);
    if (lastEsc >= 0 && size - lastEsc <= MaxHeldTail && isSgrPrefix(data + lastEsc, size - lastEsc))
        end = lastEsc;

    // The stream is appended at the end even if the view's cursor was left elsewhere or
    // holds a selection (Select All from the context menu): inserting there would replace
    // the selected output.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || !cursor.atEnd()) {
        cursor.clearSelection();
        cursor.movePosition(QTextCursor::End);
    }

    // One edit block per chunk: the layout runs once for the chunk, not per segment.
    cursor.beginEditBlock();
    int segmentStart = 0;
    int from = 0;
    while (from < end) {
        const int esc = source->indexOf(Esc, from);
        if (esc < 0 || esc >= end)
            break;
        int pos = esc + 1;
        if (pos < end && data[pos] == QLatin1Char('[')) {
            const int paramStart = ++pos;
            while (pos < end && isSgrParamChar(data[pos]))
                ++pos;
            if (pos < end && data[pos] == QLatin1Char('m')) {
                insertSegment(cursor, data + segmentStart, esc - segmentStart);
                const int paramEnd = pos;
                if (paramEnd == paramStart) {
                    // ESC[m is the short form of ESC[0m.
                    applyCode(format, 0);
                } else {
                    // Each piece is a decimal number on its own; empty pieces and values
                    // beyond int are skipped.
                    qint64 value = 0;
                    bool digits = false;
                    bool overflow = false;
                    for (int i = paramStart; i <= paramEnd; ++i) {
                        if (i == paramEnd || data[i] == QLatin1Char(';')) {
                            if (digits && !overflow)
                                applyCode(format, int(value));
                            value = 0;
                            digits = false;
                            overflow = false;
                        } else {
                            digits = true;
                            value = value * 10 + (data[i].unicode() - '0');
                            if (value > INT_MAX) {
                                overflow = true;
                                value = 0;
                            }
                        }
                    }
                }
                segmentStart = from = pos + 1;
                continue;
            }
        }
        from = esc + 1;
    }
    insertSegment(cursor, data + segmentStart, end - segmentStart);
    cursor.endEditBlock();

    if (end < size)
        heldTail = QString(data + end, size - end);

    keepFormatAtCursor(true);
}

void QTextConsole::applyAnsiCodes(QTextCursor &cursor, const QStringList &codes)
{
    QTextCharFormat f = cursor.charFormat();
    for (const QString &piece : codes) {
        bool ok = false;
        const int value = piece.toInt(&ok, 10);
        if (ok)
            applyCode(f, value);
    }
    cursor.setCharFormat(f);
}

void QTextConsole::resetAnsiStream()
{
    heldTail.clear();
}

void QTextConsole::applyCode(QTextCharFormat &f, int code)
{
    switch (code) {
    case 0:
        f.clearBackground();
        f.clearForeground();
        f.setFontWeight(QFont::Normal);
        f.setFontUnderline(false);
        bright = false;
        break;
    case 1:
        // Bold is shown as the bright colour row only; the weight stays.
        bright = true;
        break;
    case 4:
        f.setFontUnderline(true);
        break;
    case 22:
        bright = false;
        break;
    case 24:
        f.setFontUnderline(false);
        break;
    case 39:
        f.clearForeground();
        break;
    case 49:
        f.clearBackground();
        break;
    default:
        if (code >= 30 && code <= 37)
            f.setForeground(tableBrush(code - 30, bright));
        else if (code >= 40 && code <= 47)
            f.setBackground(tableBrush(code - 40, bright));
        break;
    }
}

void QTextConsole::insertSegment(QTextCursor &cursor, const QChar *begin, int length)
{
    if (length <= 0)
        return;
    // The document copies the characters; no need for a string of our own per segment.
    cursor.insertText(QString::fromRawData(begin, length), format);
}

void QTextConsole::keepFormatAtCursor(bool always)
{
    // Only an insertion point at the end takes the stream's rendition; a selection would
    // have the format applied to the selected text instead.
    const QTextCursor view = textCursor();
    if (view.hasSelection() || !view.atEnd())
        return;
    const QTextCharFormat current = view.charFormat();
    if (current == format)
        return;
    if (!always) {
        // A cursor that merely reads the format of the text before it takes the stream's
        // rendition; a format that other code set on purpose (setTextColor) stays.
        QTextCursor probe(document());
        probe.movePosition(QTextCursor::End);
        if (probe.charFormat() != current)
            return;
    }
    setCurrentCharFormat(format);
}

void QTextConsole::mousePressEvent(QMouseEvent *event)
{
    event->ignore();
}

void QTextConsole::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->ignore();
}

void QTextConsole::keyPressEvent(QKeyEvent *event)
{
    event->ignore();
}
