#pragma once

// The compact byte form of a styled line inside a block of the scrollback.

#include "scrollback/StyledLine.h"

#include <QByteArray>
#include <QHash>
#include <QVector>

// The renditions used in one block, each stored once; a line's runs name them by number.
class RenditionPalette
{
public:
    int indexOf(const Rendition &rendition);
    const Rendition &at(int index) const { return m_renditions[index]; }
    int size() const { return m_renditions.size(); }
    qint64 bytes() const;

private:
    QVector<Rendition> m_renditions;
    QHash<quint64, int> m_index; // once there are many
    int m_last = -1;             // the one asked for last: runs repeat their neighbours
};

// One line: a kind byte, the time as milliseconds after the block's first line (zigzag signed), the text's
// length in UTF-16 units and in bytes, the runs (the distance from the previous run's start
// and the palette number) and the text. Numbers are variable-length (7 bits a byte); the
// text is UTF-8, with surrogates that are not part of a pair kept as three-byte sequences,
// so every QString comes back exactly as it went in.
namespace LineCodec
{

void encode(const StyledLine &line, qint64 baseTime, RenditionPalette &palette, QByteArray &out);

// Decodes the line that starts at `p`; returns the position after it, or nullptr for bytes
// that do not hold a line (never for what encode wrote).
const char *decode(const char *p, const char *end, qint64 baseTime, const RenditionPalette &palette,
                   StyledLine &line);
// Only the text.
const char *decodeText(const char *p, const char *end, QString &text);
// The position after the line that starts at `p`.
const char *skip(const char *p, const char *end);

// UTF-16 to the byte form above and back.
int utf8Length(QStringView text);
void appendUtf8(QStringView text, QByteArray &out);
// Decodes `bytes` bytes into `units` UTF-16 units; false for malformed bytes.
bool readUtf8(const char *p, int bytes, int units, QString &out);

void appendNumber(quint64 value, QByteArray &out);
const char *readNumber(const char *p, const char *end, quint64 &value);

} // namespace LineCodec
