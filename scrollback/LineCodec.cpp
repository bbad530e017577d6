/*
 * Writes styled lines as compact bytes and reads them back. encode appends one line to a growing
 * buffer; decode, decodeText and skip each read one line and return where the next starts, so a
 * buffer can be walked without an index. All three go through readHeader, which checks the fields
 * before the text is touched. The palette numbers in the bytes mean something only with the
 * palette that encode filled, so the two have to be kept together.
 */
#include "scrollback/LineCodec.h"

#include <climits>

namespace
{

inline quint64 renditionKey(const Rendition &r)
{
    // Colours with the alpha byte set or none at all: 25 bits each, and the flags.
    auto pack = [](quint32 c) { return quint64(c ? (c & 0xffffffu) | 0x1000000u : 0u); };
    // Foreground takes bits 0 to 24, background 25 to 49 and the flags start at 50, so no field
    // runs into another. No colour packs to 0 but black, 0xff000000, to 0x1000000, which keeps
    // them apart.
    return pack(r.foreground) | (pack(r.background) << 25) | (quint64(r.flags) << 50);
}

} // namespace

// A number is a position in m_renditions. Entries are only ever appended, so numbers already
// written into bytes stay valid.
int RenditionPalette::indexOf(const Rendition &rendition)
{
    if (m_last >= 0 && m_renditions[m_last] == rendition)
        return m_last;
    constexpr int LinearUpTo = 16;
    if (m_renditions.size() <= LinearUpTo) {
        for (int i = 0; i < m_renditions.size(); ++i) {
            if (m_renditions[i] == rendition)
                return m_last = i;
        }
    } else {
        const auto it = m_index.constFind(renditionKey(rendition));
        if (it != m_index.constEnd())
            return m_last = it.value();
    }
    m_renditions.append(rendition);
    m_last = m_renditions.size() - 1;
    // The seventeenth rendition puts the whole list into the hash and later ones add themselves,
    // so the hash is complete whenever the lookup above relies on it.
    if (m_renditions.size() > LinearUpTo) {
        if (m_index.isEmpty()) {
            for (int i = 0; i < m_renditions.size(); ++i)
                m_index.insert(renditionKey(m_renditions[i]), i);
        } else {
            m_index.insert(renditionKey(rendition), m_last);
        }
    }
    return m_last;
}

qint64 RenditionPalette::bytes() const
{
    // An estimate: hash entries are counted at a flat 32 bytes.
    return qint64(m_renditions.capacity()) * qint64(sizeof(Rendition)) + qint64(m_index.size()) * 32;
}

namespace LineCodec
{

void appendNumber(quint64 value, QByteArray &out)
{
    // The lowest seven bits go first, and a set high bit says more follow: 300 becomes 0xAC 0x02.
    while (value >= 0x80) {
        out.append(char(value | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

const char *readNumber(const char *p, const char *end, quint64 &value)
{
    value = 0;
    // Ten bytes at most (shifts 0 to 63); a number that has not ended by then, or by `end`, is
    // refused.
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const auto byte = quint8(*p++);
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return p;
    }
    return nullptr;
}

int utf8Length(QStringView text)
{
    // Has to take the same branches as appendUtf8, because encode writes this count ahead of the
    // text and the readers use it to find the next line.
    int bytes = 0;
    const QChar *s = text.data();
    const QChar *const end = s + text.size();
    for (; s < end; ++s) {
        const ushort u = s->unicode();
        if (u < 0x80)
            bytes += 1;
        else if (u < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(u) && s + 1 < end && s[1].isLowSurrogate()) {
            bytes += 4;
            ++s;
        } else
            bytes += 3;
    }
    return bytes;
}

void appendUtf8(QStringView text, QByteArray &out)
{
    const QChar *s = text.data();
    const QChar *const end = s + text.size();
    // Worst case three bytes a unit; a pair takes four for two.
    const int at = out.size();
    out.resize(at + int(text.size()) * 3);
    auto *d = reinterpret_cast<uchar *>(out.data() + at);
    while (s < end) {
        const ushort u = s->unicode();
        if (u < 0x80) {
            *d++ = uchar(u);
        } else if (u < 0x800) {
            *d++ = uchar(0xc0 | (u >> 6));
            *d++ = uchar(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && s + 1 < end && s[1].isLowSurrogate()) {
            // The pair D83D DE00 gives 1F600, written as F0 9F 98 80.
            const uint cp = QChar::surrogateToUcs4(u, s[1].unicode());
            *d++ = uchar(0xf0 | (cp >> 18));
            *d++ = uchar(0x80 | ((cp >> 12) & 0x3f));
            *d++ = uchar(0x80 | ((cp >> 6) & 0x3f));
            *d++ = uchar(0x80 | (cp & 0x3f));
            ++s;
        } else {
            *d++ = uchar(0xe0 | (u >> 12));
            *d++ = uchar(0x80 | ((u >> 6) & 0x3f));
            *d++ = uchar(0x80 | (u & 0x3f));
        }
        ++s;
    }
    // Cuts off what the worst-case resize left unused.
    out.resize(int(reinterpret_cast<char *>(d) - out.data()));
}

bool readUtf8(const char *p, int bytes, int units, QString &out)
{
    out.resize(units);
    QChar *d = out.data();
    QChar *const dEnd = d + units;
    const auto *s = reinterpret_cast<const uchar *>(p);
    const uchar *const end = s + bytes;
    while (s < end && d < dEnd) {
        const uchar b = *s;
        if (b < 0x80) {
            *d++ = QChar(ushort(b));
            ++s;
        } else if ((b & 0xe0) == 0xc0 && end - s >= 2) {
            *d++ = QChar(ushort(((b & 0x1f) << 6) | (s[1] & 0x3f)));
            s += 2;
        } else if ((b & 0xf0) == 0xe0 && end - s >= 3) {
            *d++ = QChar(ushort(((b & 0x0f) << 12) | ((s[1] & 0x3f) << 6) | (s[2] & 0x3f)));
            // Four bytes make a surrogate pair, so two free units are needed; with one left the
            // bytes are refused instead of writing past the end.
            s += 3;
        } else if ((b & 0xf8) == 0xf0 && end - s >= 4 && dEnd - d >= 2) {
            const uint cp = (uint(b & 0x07) << 18) | (uint(s[1] & 0x3f) << 12) | (uint(s[2] & 0x3f) << 6) |
                            uint(s[3] & 0x3f);
            *d++ = QChar(QChar::highSurrogate(cp));
            *d++ = QChar(QChar::lowSurrogate(cp));
            s += 4;
        } else {
            return false;
        }
    }
    // Bytes and units must run out together; either one left over means the stored lengths do not
    // fit the text.
    return s == end && d == dEnd;
}

void encode(const StyledLine &line, qint64 baseTime, RenditionPalette &palette, QByteArray &out)
{
    out.append(char(line.kind));
    // Zigzag: a clock set back gives a time before the block's first line.
    const qint64 delta = line.time - baseTime;
    // Differences of 0, -1, 1 and -2 become 0, 1, 2 and 3, so a small step back takes as few bytes
    // as one forward.
    appendNumber((quint64(delta) << 1) ^ quint64(delta >> 63), out);
    appendNumber(quint64(line.text.size()), out);
    appendNumber(quint64(line.runs.size()), out);
    int previous = 0;
    for (const StyleRun &run : line.runs) {
        // Runs starting at 0, 5 and 12 are written as 0, 5 and 7; readHeader adds them up again.
        appendNumber(quint64(run.start - previous), out);
        appendNumber(quint64(palette.indexOf(run.rendition)), out);
        previous = run.start;
    }
    appendNumber(quint64(utf8Length(QStringView(line.text))), out);
    appendUtf8(QStringView(line.text), out);
}

namespace
{

// The fields before the text.
struct Header {
    StyledLine::Kind kind;
    quint64 time = 0;
    quint64 units = 0;
    quint64 runs = 0;
    quint64 bytes = 0;
};

// Reads them (and the runs into `line`, when given); nullptr for bytes that do not hold them.
const char *readHeader(const char *p, const char *end, Header &h, const RenditionPalette *palette,
                       StyledLine *line)
{
    if (p >= end)
        return nullptr;
    const auto kind = quint8(*p++);
    if (kind > quint8(StyledLine::Kind::Plain))
        return nullptr;
    h.kind = StyledLine::Kind(kind);
    if (!(p = readNumber(p, end, h.time)) || !(p = readNumber(p, end, h.units)) ||
        !(p = readNumber(p, end, h.runs)))
        return nullptr;
    // Checked before the counts are narrowed to int and used as sizes.
    if (h.runs > h.units || h.units > quint64(INT_MAX / 2))
        return nullptr;
    if (line)
        line->runs.resize(int(h.runs));
    quint64 start = 0;
    for (quint64 i = 0; i < h.runs; ++i) {
        quint64 delta = 0, index = 0;
        if (!(p = readNumber(p, end, delta)) || !(p = readNumber(p, end, index)))
            return nullptr;
        start += delta;
        // Without a line the run fields are read only to get past them, so starts and palette
        // numbers are checked only for decode.
        if (line) {
            if (start > h.units || !palette || index >= quint64(palette->size()))
                return nullptr;
            line->runs[int(i)] = StyleRun{int(start), palette->at(int(index))};
        }
    }
    // The text must fit in what is left, so callers may add h.bytes to the returned position
    // without passing `end`.
    if (!(p = readNumber(p, end, h.bytes)) || h.bytes > quint64(end - p))
        return nullptr;
    return p;
}

} // namespace

// On failure `line` may be left half changed, since its runs are filled before the text is read.
const char *decode(const char *p, const char *end, qint64 baseTime, const RenditionPalette &palette,
                   StyledLine &line)
{
    Header h;
    if (!(p = readHeader(p, end, h, &palette, &line)))
        return nullptr;
    line.kind = h.kind;
    // Undoes the zigzag: 5 gives 2 ^ -1, which is -3.
    line.time = baseTime + (qint64(h.time >> 1) ^ -qint64(h.time & 1));
    if (!readUtf8(p, int(h.bytes), int(h.units), line.text))
        return nullptr;
    return p + h.bytes;
}

const char *decodeText(const char *p, const char *end, QString &text)
{
    Header h;
    if (!(p = readHeader(p, end, h, nullptr, nullptr)))
        return nullptr;
    if (!readUtf8(p, int(h.bytes), int(h.units), text))
        return nullptr;
    return p + h.bytes;
}

const char *skip(const char *p, const char *end)
{
    Header h;
    if (!(p = readHeader(p, end, h, nullptr, nullptr)))
        return nullptr;
    // Jumps over the text by its stored length, without decoding it.
    return p + h.bytes;
}

} // namespace LineCodec
