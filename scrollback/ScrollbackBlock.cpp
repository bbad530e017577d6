/*
 * Collects encoded lines in one buffer, with their offsets, palette and trigram mask, then
 * compresses that buffer in place when sealed.
 */
#include "scrollback/ScrollbackBlock.h"

ScrollbackBlock::ScrollbackBlock(qint64 firstLine, qint64 serial) : m_firstLine(firstLine), m_serial(serial)
{
}

void ScrollbackBlock::append(const StyledLine &line)
{
    Q_ASSERT(!m_sealed);
    if (m_lines == 0) {
        m_baseTime = line.time;
        m_offsets.reserve(MaxLines);
    }
    // Taken before encode appends, so it is where this line starts.
    m_offsets.push_back(quint32(m_bytes.size()));
    LineCodec::encode(line, m_baseTime, m_palette, m_bytes);
    m_mask.addLine(QStringView(line.text));
    ++m_lines;
}

void ScrollbackBlock::seal(int level)
{
    if (m_sealed)
        return;
    m_bytes = qCompress(m_bytes, level);
    // The compressor's buffer was made for the worst case.
    m_bytes.squeeze();
    // Assigning a new vector gives the memory back; clear() would keep the capacity.
    m_offsets = std::vector<quint32>();
    m_sealed = true;
}

QByteArray ScrollbackBlock::uncompressed() const
{
    return m_sealed ? qUncompress(m_bytes) : m_bytes;
}

qint64 ScrollbackBlock::memory() const
{
    return qint64(sizeof(*this)) + m_bytes.capacity() + qint64(m_offsets.capacity() * sizeof(quint32)) +
           m_palette.bytes();
}
