/*
 * Keeps the console's lines under absolute numbers and drops the oldest beyond a limit. Text
 * enters through write() or appendLine(), passes through the tail builder, and each finished line
 * lands in store(), which fills the newest block and seals the one before it. changed() then trims
 * and reports, or leaves the report to endBatch(). Reading goes the other way: blockOf() finds the
 * block, bytesOf() gives its bytes and line offsets, and the codec decodes one line. The const
 * readers update a shared cache and position hint, so they are not independent of each other.
 */
#include "scrollback/ScrollbackStore.h"

#include <QDateTime>

#include <utility>

ScrollbackStore::ScrollbackStore(QObject *parent)
    : QObject(parent), m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

ScrollbackStore::~ScrollbackStore() = default;

void ScrollbackStore::setMaxLines(qint64 lines)
{
    m_maxLines = qMax(MinMaxLines, lines);
    const qint64 before = m_first;
    dropOldest();
    if (m_first != before) {
        m_droppedPending = true;
        changed(before);
    }
}

void ScrollbackStore::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void ScrollbackStore::write(QStringView text, const Rendition &rendition, StyledLine::Kind kind)
{
    if (text.isEmpty())
        return;
    // Taken before the write so that changed() can tell whether lines were dropped. Nothing is
    // trimmed while the text is being stored, so one large write may exceed the limit until
    // changed() runs.
    const qint64 before = m_first;
    m_tail.write(text, rendition, kind, m_clock(), [this](const StyledLine &line) { store(line); });
    m_appendedPending = true;
    changed(before);
}

void ScrollbackStore::appendLine(const StyledLine &line)
{
    const qint64 before = m_first;
    m_tail.appendLine(line, [this](const StyledLine &whole) { store(whole); });
    m_appendedPending = true;
    changed(before);
}

// Trimming happens at once, even inside a batch; only the signals wait. When appended() fires,
// m_first has already moved, so a slot can see the new firstLine() before dropped() arrives.
void ScrollbackStore::changed(qint64 firstBefore)
{
    dropOldest();
    if (m_first != firstBefore)
        m_droppedPending = true;
    if (m_batchDepth > 0)
        return;
    // Both flags are cleared before any signal goes out, so a slot that writes to the store starts
    // with fresh flags and its changes are not reported twice.
    const bool appendedNow = std::exchange(m_appendedPending, false);
    const bool droppedNow = std::exchange(m_droppedPending, false);
    if (appendedNow)
        emit appended();
    if (droppedNow)
        emit dropped(m_first);
}

void ScrollbackStore::endBatch()
{
    // Drops made during the batch are already recorded in m_droppedPending, so the current m_first
    // serves as the starting value.
    if (--m_batchDepth == 0)
        changed(m_first);
}

void ScrollbackStore::store(const StyledLine &line)
{
    if (m_blocks.empty() || m_blocks.back()->isFull()) {
        // A full block is sealed only when the next line needs room, so the newest block is always
        // readable without uncompressing.
        if (!m_blocks.empty())
            m_blocks.back()->seal(m_level);
        // The new block starts at m_end, which keeps the blocks contiguous and in ascending order;
        // the search in blockOf() depends on that.
        m_blocks.push_back(std::make_unique<ScrollbackBlock>(m_end, m_nextSerial++));
    }
    m_blocks.back()->append(line);
    ++m_end;
}

void ScrollbackStore::dropOldest()
{
    if (m_end - m_first <= m_maxLines)
        return;
    m_first = m_end - m_maxLines;
    // Whole blocks go once none of their lines is kept; the first block left may hold some
    // lines that are no longer counted.
    while (!m_blocks.empty() && m_blocks.front()->firstLine() + m_blocks.front()->lineCount() <= m_first) {
        m_blocks.pop_front();
        // Removing the front block shifts every index down by one, so the hint moves along to keep
        // naming the same block.
        m_lastBlock = qMax(0, m_lastBlock - 1);
    }
}

int ScrollbackStore::blockOf(qint64 number) const
{
    if (m_blocks.empty() || number < m_first || number >= m_end)
        return -1;
    const int count = int(m_blocks.size());
    auto holds = [&](int i) {
        const ScrollbackBlock &b = *m_blocks[size_t(i)];
        return number >= b.firstLine() && number < b.firstLine() + b.lineCount();
    };
    if (m_lastBlock < count && holds(m_lastBlock))
        return m_lastBlock;
    if (m_lastBlock + 1 < count && holds(m_lastBlock + 1))
        return m_lastBlock = m_lastBlock + 1;
    // Finds the last block that starts at or before the number. The middle is rounded up because
    // lo = mid would otherwise never advance when lo and hi are neighbours: 0 and 1 must give 1.
    int lo = 0, hi = count - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (m_blocks[size_t(mid)]->firstLine() <= number)
            lo = mid;
        else
            hi = mid - 1;
    }
    return m_lastBlock = lo;
}

ScrollbackStore::BlockBytes ScrollbackStore::bytesOf(int index) const
{
    const ScrollbackBlock &b = *m_blocks[size_t(index)];
    if (!b.isSealed()) {
        const QByteArray &bytes = b.openBytes();
        return BlockBytes{bytes.constData(), bytes.constData() + bytes.size(), &b.openOffsets()};
    }
    // Cached blocks are matched by serial, since an index comes to mean another block once the
    // oldest are dropped.
    for (Uncompressed &u : m_cache) {
        if (u.serial == b.serial())
            return BlockBytes{u.bytes.constData(), u.bytes.constData() + u.bytes.size(), &u.offsets};
    }
    // The two entries are overwritten in turn, which invalidates pointers handed out earlier for
    // the replaced block.
    Uncompressed &u = m_cache[size_t(m_cacheNext)];
    m_cacheNext = (m_cacheNext + 1) % int(m_cache.size());
    u.serial = b.serial();
    u.bytes = b.uncompressed();
    u.offsets.clear();
    u.offsets.reserve(size_t(b.lineCount()));
    const char *p = u.bytes.constData();
    const char *const end = p + u.bytes.size();
    // The offsets are found by walking from line to line; a null from skip() ends the walk early
    // and is caught below.
    for (int i = 0; i < b.lineCount() && p; ++i) {
        u.offsets.push_back(quint32(p - u.bytes.constData()));
        p = LineCodec::skip(p, end);
    }
    if (int(u.offsets.size()) != b.lineCount() || !p) {
        // Damaged bytes (never what the block wrote): the block reads as empty lines.
        u.bytes.clear();
        u.offsets.assign(size_t(b.lineCount()), 0);
    }
    return BlockBytes{u.bytes.constData(), u.bytes.constData() + u.bytes.size(), &u.offsets};
}

bool ScrollbackStore::readLine(qint64 number, StyledLine &line) const
{
    if (number == m_end) {
        line = m_tail.openLine();
        return true;
    }
    const int index = blockOf(number);
    if (index < 0) {
        line.clear();
        return false;
    }
    const ScrollbackBlock &b = *m_blocks[size_t(index)];
    const BlockBytes bytes = bytesOf(index);
    const int i = int(number - b.firstLine());
    // Equal data and end pointers mark a block whose bytes were rejected, so its zero offsets are
    // not decoded.
    if (!bytes.data || bytes.data == bytes.end ||
        !LineCodec::decode(bytes.data + (*bytes.offsets)[size_t(i)], bytes.end, b.baseTime(), b.palette(),
                           line)) {
        line.clear();
        return false;
    }
    return true;
}

StyledLine ScrollbackStore::line(qint64 number) const
{
    StyledLine out;
    readLine(number, out);
    return out;
}

QString ScrollbackStore::text(qint64 number) const
{
    if (number == m_end)
        return m_tail.openLine().text;
    const int index = blockOf(number);
    if (index < 0)
        return QString();
    const ScrollbackBlock &b = *m_blocks[size_t(index)];
    const BlockBytes bytes = bytesOf(index);
    QString out;
    const int i = int(number - b.firstLine());
    if (!bytes.data || bytes.data == bytes.end ||
        !LineCodec::decodeText(bytes.data + (*bytes.offsets)[size_t(i)], bytes.end, out))
        return QString();
    return out;
}

qint64 ScrollbackStore::memory() const
{
    qint64 total = qint64(sizeof(*this));
    for (const auto &b : m_blocks)
        total += b->memory() + qint64(sizeof(b));
    // Capacity is counted instead of size, because reserved room takes memory too.
    for (const Uncompressed &u : m_cache)
        total += u.bytes.capacity() + qint64(u.offsets.capacity() * sizeof(quint32));
    const StyledLine &open = m_tail.openLine();
    total += open.text.capacity() * 2 + open.runs.capacity() * qint64(sizeof(StyleRun));
    return total;
}
