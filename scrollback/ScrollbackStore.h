#pragma once

// Everything the console has shown this evening, in order, as styled lines.

#include "scrollback/LineBuilder.h"
#include "scrollback/ScrollbackBlock.h"

#include <QObject>

#include <array>
#include <deque>
#include <functional>
#include <memory>

// The scrollback: every line written to the console (received text, our own texts, the
// commands shown, help texts), each with an absolute number that never changes - dropping the
// oldest lines does not renumber the rest. The lines live in blocks of their compact byte
// form (ScrollbackBlock); all but the newest block are compressed. The store keeps at most
// maxLines() lines and lets the oldest go as new ones come, in constant time.
//
// Writers append text pieces (write) or whole lines (appendLine) at the end. The last line
// stays open until a line feed ends it: a prompt stands there, and whatever is written next
// goes on in it. The open line has the number endLine().
//
// Readers (the console, the reading pane, search, review) read lines by number. Reading a
// line of a compressed block uncompresses that block into a small cache, so reading lines
// near each other costs one uncompression.
class ScrollbackStore : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultMaxLines = 2000000;
    // Lines kept at least, whatever the setting says.
    static constexpr qint64 MinMaxLines = 1000;

    explicit ScrollbackStore(QObject *parent = nullptr);
    ~ScrollbackStore() override;

    // The bound; a smaller one drops the oldest lines now.
    void setMaxLines(qint64 lines);
    qint64 maxLines() const { return m_maxLines; }

    // zlib level for sealed blocks (1 fast ... 9 small); the default is 1.
    void setCompressionLevel(int level) { m_level = qBound(1, level, 9); }

    // Where line times come from (milliseconds since the epoch); the wall clock by default.
    void setClock(std::function<qint64()> clock);

    // Appends text in a rendition; every line feed ends the open line.
    void write(QStringView text, const Rendition &rendition, StyledLine::Kind kind);
    // Appends a line (its text holds no line feed) to the open line and ends it; an open line
    // that was empty until now takes the line's kind and time.
    void appendLine(const StyledLine &line);

    // The oldest line kept and the number of the open line (one past the newest whole line).
    qint64 firstLine() const { return m_first; }
    qint64 endLine() const { return m_end; }
    // Whole lines kept.
    qint64 lineCount() const { return m_end - m_first; }

    // The open line has been begun (it may still be empty of text, after a bare prompt).
    bool hasOpenLine() const { return m_tail.hasOpenLine(); }
    const StyledLine &openLine() const { return m_tail.openLine(); }

    // Line `number`, firstLine() <= number < endLine(), or the open line for endLine(). A
    // number outside gives an empty line (false).
    bool readLine(qint64 number, StyledLine &line) const;
    StyledLine line(qint64 number) const;
    QString text(qint64 number) const;

    // Writes made while a Batch lives are reported once, when the outermost one ends: a reader
    // that follows appended() brings itself up to date once per chunk, not once per piece.
    class Batch
    {
    public:
        explicit Batch(ScrollbackStore *store) : m_store(store) { m_store->beginBatch(); }
        ~Batch() { m_store->endBatch(); }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        ScrollbackStore *m_store;
    };

    // The same for a batch that spans calls (a turn of reading): every beginBatch() is
    // followed by one endBatch().
    void beginBatch() { ++m_batchDepth; }
    void endBatch();

    // Memory the lines take (blocks, their index and cache).
    qint64 memory() const;
    int blockCount() const { return int(m_blocks.size()); }

    // For the search: block `index` (0 the oldest) and its lines in byte form. The bytes stay
    // valid until the store is changed or another block is read.
    const ScrollbackBlock &block(int index) const { return *m_blocks[size_t(index)]; }
    int blockOf(qint64 number) const;
    struct BlockBytes {
        const char *data = nullptr;
        const char *end = nullptr;
        const std::vector<quint32> *offsets = nullptr; // where each line starts
    };
    BlockBytes bytesOf(int index) const;

signals:
    // Lines were ended or the open line got more text (once per write or appendLine, or once
    // per batch).
    void appended();
    // The oldest lines were let go; firstLine() is the oldest kept now.
    void dropped(qint64 firstLine);

private:
    void store(const StyledLine &line);
    void dropOldest();
    // Reports what changed, now or when the batch ends.
    void changed(qint64 firstBefore);

    struct Uncompressed {
        qint64 serial = -1;
        QByteArray bytes;
        std::vector<quint32> offsets;
    };

    std::deque<std::unique_ptr<ScrollbackBlock>> m_blocks;
    qint64 m_first = 0;
    qint64 m_end = 0;
    qint64 m_maxLines = DefaultMaxLines;
    qint64 m_nextSerial = 0;
    int m_level = 1;
    LineBuilder m_tail;
    int m_batchDepth = 0;
    bool m_appendedPending = false;
    bool m_droppedPending = false;
    std::function<qint64()> m_clock;
    mutable std::array<Uncompressed, 2> m_cache;
    mutable int m_cacheNext = 0;
    mutable int m_lastBlock = 0; // readers tend to stay near the block they read last
};
