/*
 * Cuts a character stream into text and colour code tokens by jumping from one escape character to
 * the next. feed() joins the held tail with the new chunk and sets how far it may be walked;
 * next() then hands out one token per call. Text views point into the joined buffer and last until
 * the next feed(), but the list of codes is refilled by later next() calls, so use it at once.
 */
#include "ansi/AnsiScanner.h"

#include <climits>

namespace
{

const QChar Esc(0x1b);

inline bool isParamChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || u == ';';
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
        if (!isParamChar(p[i]))
            return false;
    }
    return true;
}

} // namespace

void AnsiScanner::feed(const QString &chunk)
{
    if (tail.isEmpty()) {
        text = chunk; // shared, not copied
    } else {
        text = tail + chunk;
        tail.clear();
    }
    const QChar *data = text.constData();
    const int size = text.size();

    // Only the last escape character can start a cut sequence: a sequence holds no second
    // escape character.
    end = size;
    const int lastEsc = text.lastIndexOf(Esc);
    // For "ab" followed by ESC[3 the size is 5 and lastEsc 2, so "ab" is walked and three
    // characters wait. The limit counts the joined text, so a sequence growing over many chunks
    // meets it too.
    if (lastEsc >= 0 && size - lastEsc <= MaxHeldTail && isSgrPrefix(data + lastEsc, size - lastEsc)) {
        end = lastEsc;
        tail = text.mid(lastEsc);
    }
    from = 0;
    segmentStart = 0;
    pendingCodesEnd = -1;
}

bool AnsiScanner::next(Token &token)
{
    if (pendingCodesEnd >= 0) {
        token.kind = Kind::Codes;
        token.text = QStringView(text.constData() + pendingCodesStart, pendingCodesEnd - pendingCodesStart);
        token.codes = &codes;
        segmentStart = from = pendingCodesEnd;
        pendingCodesEnd = -1;
        return true;
    }

    const QChar *data = text.constData();
    while (from < end) {
        const int esc = text.indexOf(Esc, from);
        if (esc < 0 || esc >= end)
            break;
        int pos = esc + 1;
        if (pos < end && data[pos] == QLatin1Char('[')) {
            const int paramStart = ++pos;
            while (pos < end && isParamChar(data[pos]))
                ++pos;
            // Without the final "m", segmentStart stays where it is, so the escape character joins
            // the surrounding text in one token.
            if (pos < end && data[pos] == QLatin1Char('m')) {
                codes.clear();
                parseParameters(QStringView(data + paramStart, pos - paramStart), codes);
                // Text before a sequence goes out first. With "ab" and then ESC[1m, this call
                // returns "ab" and notes 2 to 6 as pending; the next call returns the sequence.
                if (esc > segmentStart) {
                    token.kind = Kind::Text;
                    token.text = QStringView(data + segmentStart, esc - segmentStart);
                    token.codes = nullptr;
                    pendingCodesStart = esc;
                    pendingCodesEnd = pos + 1;
                } else {
                    token.kind = Kind::Codes;
                    token.text = QStringView(data + esc, pos + 1 - esc);
                    token.codes = &codes;
                    segmentStart = from = pos + 1;
                }
                return true;
            }
        }
        // Not a sequence: the escape character is text. The search goes on behind it, so
        // every character is looked at a bounded number of times.
        from = esc + 1;
    }

    from = end;
    if (segmentStart < end) {
        token.kind = Kind::Text;
        token.text = QStringView(data + segmentStart, end - segmentStart);
        token.codes = nullptr;
        segmentStart = end;
        return true;
    }
    return false;
}

void AnsiScanner::reset()
{
    tail.clear();
}

void AnsiScanner::parseParameters(QStringView params, std::vector<int> &out)
{
    if (params.isEmpty()) {
        out.push_back(0);
        return;
    }
    int pieceStart = 0;
    // Runs one step past the end to close the last piece: "1;;31" gives 1 and 31, while ";" alone
    // adds nothing.
    for (int i = 0; i <= params.size(); ++i) {
        if (i == params.size() || params.at(i) == QLatin1Char(';')) {
            int value = 0;
            if (parseCode(params.mid(pieceStart, i - pieceStart), value))
                out.push_back(value);
            pieceStart = i + 1;
        }
    }
}

bool AnsiScanner::parseCode(QStringView piece, int &value)
{
    if (piece.isEmpty())
        return false;
    qint64 v = 0;
    for (const QChar c : piece) {
        const ushort u = c.unicode();
        if (u < '0' || u > '9')
            return false;
        v = v * 10 + (u - '0');
        // Checking after each digit keeps v far below the qint64 limit, however long the piece is.
        if (v > INT_MAX)
            return false;
    }
    value = int(v);
    return true;
}
