#include "ConsoleText.h"

#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

QString ConsoleText::joined(const QTextDocument *document, int from, int to)
{
    QString out;
    bool first = true;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = qMax(from, block.position());
        const int stop = qMin(to, block.position() + block.length() - 1);
        if (!first && block.userState() != ContinuationState)
            out += QLatin1Char('\n');
        out += block.text().midRef(start - block.position(), stop - start);
        first = false;
    }
    return out;
}

ConsoleText::Snapshot::Snapshot(const QTextDocument *document)
{
    // The raw text holds one character per document position, paragraph breaks as U+2029.
    QString raw = document->toRawText();
    std::vector<int> breaks;
    for (QTextBlock block = document->firstBlock().next(); block.isValid(); block = block.next()) {
        if (block.userState() == ContinuationState)
            breaks.push_back(block.position() - 1);
    }
    if (breaks.empty()) {
        joinedText = raw;
        return;
    }
    joinedText.reserve(raw.size() - int(breaks.size()));
    cutAt.reserve(breaks.size());
    int from = 0;
    for (const int at : breaks) {
        joinedText += raw.midRef(from, at - from);
        cutAt.push_back(joinedText.size());
        from = at + 1;
    }
    joinedText += raw.midRef(from);
}

int ConsoleText::Snapshot::documentPosition(int index) const
{
    // Every break removed at or before this index lies before the character in the document.
    const auto removed = std::upper_bound(cutAt.begin(), cutAt.end(), index) - cutAt.begin();
    return index + int(removed);
}

int ConsoleText::Snapshot::textIndex(int position) const
{
    // The k-th break (0-based) sat at document position cutAt[k] + k.
    int lo = 0, hi = int(cutAt.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (cutAt[size_t(mid)] + mid < position)
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo breaks lie before the position; a position on a break itself maps past it.
    if (lo < int(cutAt.size()) && cutAt[size_t(lo)] + lo == position)
        return cutAt[size_t(lo)];
    return position - lo;
}
