/*
 * Looks for a folded needle in folded lines, a budget at a time. start sets the place and forgets
 * the last answer; step walks on from there block by block and gives each line to searchLine,
 * which calls finish on a hit. The position lives in members between calls, so step is repeated
 * until it returns true.
 */
#include "scrollback/ScrollbackSearch.h"

#include "scrollback/ScrollbackStore.h"
#include "scrollback/TextFold.h"
#include "scrollback/TrigramMask.h"

void ScrollbackSearch::start(const QString &text, Direction direction, qint64 line, int column,
                             bool inclusive)
{
    m_needle = TextFold::folded(QStringView(text));
    m_bits = TrigramMask::bitsOf(QStringView(m_needle));
    m_direction = direction;
    m_line = line;
    m_column = column;
    m_inclusive = inclusive;
    m_firstLine = true;
    m_match = ScrollbackMatch();
    m_done = m_needle.isEmpty();
}

void ScrollbackSearch::finish(qint64 line, int start)
{
    m_done = true;
    m_match = line >= 0 ? ScrollbackMatch{line, start, int(m_needle.size())} : ScrollbackMatch();
}

bool ScrollbackSearch::searchLine(qint64 number, const QString &text)
{
    // Sizes and positions of folded text are used for the plain line too, which relies on folding
    // keeping the number of units.
    if (text.size() < m_needle.size()) {
        m_firstLine = false;
        return false;
    }
    TextFold::fold(QStringView(text), m_folded);
    int found = -1;
    if (m_direction == Direction::Older) {
        int from = text.size() - 1;
        if (m_firstLine)
            from = qMin(from, m_inclusive ? m_column : m_column - 1);
        // Strictly before column 0 gives -1, which lastIndexOf would count from the end of the
        // text, so it is left out.
        if (from >= 0)
            found = m_folded.lastIndexOf(m_needle, from);
    } else {
        int from = 0;
        if (m_firstLine)
            from = qMax(0, m_inclusive ? m_column : m_column + 1);
        if (from <= text.size())
            found = m_folded.indexOf(m_needle, from);
    }
    m_firstLine = false;
    if (found < 0)
        return false;
    finish(number, found);
    return true;
}

bool ScrollbackSearch::step(const ScrollbackStore &store, qint64 budget)
{
    if (m_done)
        return true;
    const bool older = m_direction == Direction::Older;
    // Read anew in each step, as the store may have gained or dropped lines since the last one.
    const qint64 first = store.firstLine();
    const qint64 open = store.endLine();
    // Lines let go meanwhile are not searched; a place past the open line starts there.
    if (m_line < first) {
        if (older) {
            finish(-1, 0);
            return true;
        }
        m_line = first;
        // The column belonged to a line that is gone, so the new one is searched whole.
        m_firstLine = false;
    }
    if (m_line > open) {
        if (!older) {
            finish(-1, 0);
            return true;
        }
        m_line = open;
        m_firstLine = false;
    }

    qint64 spent = 0;
    while (spent < budget) {
        if (m_line < first || m_line > open) {
            finish(-1, 0);
            return true;
        }
        if (m_line == open) {
            spent += store.openLine().text.size() + 1;
            if (searchLine(open, store.openLine().text))
                return true;
            m_line += older ? -1 : 1;
            continue;
        }
        const int index = store.blockOf(m_line);
        const ScrollbackBlock &block = store.block(index);
        const qint64 blockFirst = qMax(first, block.firstLine());
        const qint64 blockEnd = block.firstLine() + block.lineCount();
        // Charged for passed-over blocks as well, so a long row of them still ends the step: a
        // budget of 640 covers ten.
        spent += 64;
        if (!block.mask().mayContain(m_bits)) {
            // Nothing in this block can match.
            m_line = older ? blockFirst - 1 : blockEnd;
            m_firstLine = false;
            continue;
        }
        const ScrollbackStore::BlockBytes bytes = store.bytesOf(index);
        // At least one line per step, however small the budget.
        const qint64 lineBudget = spent + qMax<qint64>(1, budget - spent);
        // With a budget of 10 the block's 64 already exceeds it; lineBudget is then 65 and one
        // line is still read.
        while (m_line >= blockFirst && m_line < blockEnd && spent < lineBudget) {
            // Offsets count from the block's own first line, even when the store's first line lies
            // further in.
            const quint32 at = (*bytes.offsets)[size_t(m_line - block.firstLine())];
            if (bytes.data && bytes.data != bytes.end &&
                LineCodec::decodeText(bytes.data + at, bytes.end, m_text)) {
                spent += m_text.size() + 1;
                if (searchLine(m_line, m_text))
                    return true;
            } else {
                // An unreadable line costs one and is passed over.
                ++spent;
                m_firstLine = false;
            }
            m_line += older ? -1 : 1;
        }
    }
    return false;
}
