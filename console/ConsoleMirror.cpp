#include "console/ConsoleMirror.h"

#include "console/ConsoleText.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace
{

// Paragraphs copied between two looks at the clock, and the time after which a turn gives
// the event loop back.
constexpr int ParagraphsPerLook = 256;
constexpr qint64 TurnNs = 4 * 1000 * 1000;
// Dropped text is cut off the copy once it is the larger part of it (and worth the move).
constexpr int TrimFrom = 1 << 20;

inline QChar foldChar(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x80)
        return QChar(u >= 'A' && u <= 'Z' ? ushort(u + 32) : u);
    if (c.isSurrogate())
        return c;
    return QChar(QChar::toCaseFolded(u));
}

} // namespace

ConsoleMirror::ConsoleMirror(QTextDocument *doc, QObject *parent) : QObject(parent), document(doc)
{
    slices.setSingleShot(true);
    slices.setInterval(0);
    connect(&slices, &QTimer::timeout, this, &ConsoleMirror::buildStep);
    // A document reports its changes only once it has a layout; a view has given it one
    // already, a bare document gets it here.
    document->documentLayout();
    connect(document, &QTextDocument::contentsChange, this, &ConsoleMirror::onContentsChange);
}

QString ConsoleMirror::fold(QStringView text)
{
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    for (const QChar c : text)
        *to++ = foldChar(c);
    return out;
}

void ConsoleMirror::start()
{
    if (state == State::Off)
        rebuild();
}

void ConsoleMirror::stop()
{
    state = State::Off;
    slices.stop();
    folded = QString();
    cutAt = std::vector<int>();
}

void ConsoleMirror::rebuild()
{
    state = State::Building;
    folded.clear();
    cutAt.clear();
    dropped = 0;
    copiedTo = 0;
    emit reset();
    buildStep();
}

void ConsoleMirror::buildStep()
{
    if (state != State::Building)
        return;
    QElapsedTimer turn;
    turn.start();
    const int end = document->characterCount() - 1;
    while (copiedTo < end) {
        copiedTo = copyRange(copiedTo, end, turnLimit > 0 ? turnLimit : ParagraphsPerLook);
        if (copiedTo < end && (turnLimit > 0 || turn.nsecsElapsed() > TurnNs)) {
            slices.start();
            return;
        }
    }
    state = State::Ready;
    emit ready();
}

int ConsoleMirror::copyRange(int from, int to, int limit)
{
    int paragraphs = 0;
    QTextBlock block = document->findBlock(from);
    while (block.isValid() && block.position() < to && (limit == 0 || paragraphs < limit)) {
        const int start = block.position();
        const int textEnd = start + block.length() - 1; // the paragraph break's position
        if (textEnd > from) {
            const int a = qMax(from, start);
            const int b = qMin(to, textEnd);
            folded += fold(QStringView(block.text()).mid(a - start, b - a));
        }
        from = qMin(to, textEnd);
        const QTextBlock next = block.next();
        if (textEnd < to && next.isValid()) {
            // The break itself: gone where the next paragraph continues this line.
            if (next.userState() == ConsoleText::ContinuationState)
                cutAt.push_back(folded.size());
            else
                folded += QChar(QChar::ParagraphSeparator);
            from = textEnd + 1;
        }
        block = next;
        ++paragraphs;
    }
    return from;
}

int ConsoleMirror::documentPosition(int index) const
{
    const auto cuts = std::upper_bound(cutAt.begin(), cutAt.end(), index) - cutAt.begin();
    return index + int(cuts) - dropped;
}

int ConsoleMirror::textIndex(int position) const
{
    // The k-th break (0-based) sat at cutAt[k] + k in the document before any drop.
    const int original = position + dropped;
    int lo = 0, hi = int(cutAt.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (cutAt[size_t(mid)] + mid < original)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo < int(cutAt.size()) && cutAt[size_t(lo)] + lo == original)
        return cutAt[size_t(lo)];
    return original - lo;
}

void ConsoleMirror::onContentsChange(int position, int removed, int added)
{
    if (state == State::Off)
        return;
    if (position == 0 && added == 0 && removed > 0) {
        // The console dropped its oldest lines: every position moves by the same amount. A
        // build that had not got that far starts again from what is left.
        if (state == State::Building && removed >= copiedTo) {
            folded.clear();
            cutAt.clear();
            dropped = 0;
            copiedTo = 0;
            return;
        }
        dropped += removed;
        copiedTo -= removed;
        const int gone = textIndex(0);
        if (state == State::Ready && gone > TrimFrom && gone > folded.size() / 2) {
            folded.remove(0, gone);
            const auto kept = std::upper_bound(cutAt.begin(), cutAt.end(), gone);
            cutAt.erase(cutAt.begin(), kept);
            for (int &at : cutAt)
                at -= gone;
            dropped = 0;
            emit reset();
        }
        return;
    }
    if (removed == 0 && position >= copiedTo) {
        // Text added at the end: copied now, or by the build when it gets there.
        if (state == State::Ready)
            copiedTo = copyRange(copiedTo, document->characterCount() - 1, 0);
        return;
    }
    // Anything else (an edit inside the text) is rare: the copy is made anew.
    rebuild();
}
