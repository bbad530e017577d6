#pragma once

// A run of consecutive lines of the scrollback, in their byte form; compressed once full.

#include "scrollback/LineCodec.h"
#include "scrollback/TrigramMask.h"

#include <QByteArray>

#include <vector>

// The newest block takes lines until it holds MaxLines of them or MaxBytes of their byte
// form; then it is sealed: its bytes are compressed and the index of where each line starts
// is let go (it is rebuilt by a walk over the uncompressed bytes when the block is read).
// Renditions are kept once per block (its palette) and the trigram mask of its text lets a
// search pass over it.
class ScrollbackBlock
{
public:
    static constexpr int MaxLines = 1024;
    static constexpr int MaxBytes = 128 * 1024;

    ScrollbackBlock(qint64 firstLine, qint64 serial);

    void append(const StyledLine &line);
    bool isFull() const { return m_lines >= MaxLines || m_bytes.size() >= MaxBytes; }

    // Compresses the bytes (zlib at `level`, 1 fast to 9 small).
    void seal(int level);
    bool isSealed() const { return m_sealed; }

    qint64 firstLine() const { return m_firstLine; }
    int lineCount() const { return m_lines; }
    // Tells apart blocks that were read before (a cache keyed by it never mistakes a new
    // block at a freed one's address for the old one).
    qint64 serial() const { return m_serial; }
    qint64 baseTime() const { return m_baseTime; }
    const RenditionPalette &palette() const { return m_palette; }
    const TrigramMask &mask() const { return m_mask; }

    // The byte form of the lines: an open block's own, a sealed block's uncompressed (which
    // costs the uncompression) - empty if the compressed bytes are damaged.
    QByteArray uncompressed() const;
    // An open block's bytes and where each line starts in them.
    const QByteArray &openBytes() const { return m_bytes; }
    const std::vector<quint32> &openOffsets() const { return m_offsets; }

    // Memory the block holds.
    qint64 memory() const;

private:
    qint64 m_firstLine;
    qint64 m_serial;
    qint64 m_baseTime = 0;
    int m_lines = 0;
    bool m_sealed = false;
    QByteArray m_bytes; // open: the byte form; sealed: compressed
    std::vector<quint32> m_offsets;
    RenditionPalette m_palette;
    TrigramMask m_mask;
};
