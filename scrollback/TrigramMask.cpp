/*
 * Records which three-character sequences occur in added lines, as hashed bits, so a search can
 * rule out text without reading it. A missing bit proves absence; hash collisions mean that set
 * bits prove nothing.
 */
#include "scrollback/TrigramMask.h"

#include "scrollback/TextFold.h"

#include <algorithm>
#include <bitset>

void TrigramMask::addLine(QStringView text)
{
    if (text.size() < 3)
        return;
    constexpr quint64 ThreeUnits = (quint64(1) << 48) - 1;
    quint64 trigram = (quint64(TextFold::fold(text[0]).unicode()) << 16) | TextFold::fold(text[1]).unicode();
    const QChar *p = text.data() + 2;
    const QChar *const end = text.data() + text.size();
    for (; p < end; ++p) {
        // The window slides by one unit, and the mask drops the oldest: "abcd" yields "abc", then
        // "bcd".
        trigram = ((trigram << 16) | TextFold::fold(*p).unicode()) & ThreeUnits;
        const quint32 bit = hash(trigram);
        m_words[bit >> 6] |= quint64(1) << (bit & 63);
    }
}

// The needle must already be folded, as addLine() folds only its own text. Under three units it
// yields no bits, and mayContain() then answers true.
std::vector<quint32> TrigramMask::bitsOf(QStringView needle)
{
    std::vector<quint32> bits;
    for (qsizetype i = 2; i < needle.size(); ++i)
        bits.push_back(hash((quint64(needle[i - 2].unicode()) << 32) |
                            (quint64(needle[i - 1].unicode()) << 16) | needle[i].unicode()));
    std::sort(bits.begin(), bits.end());
    bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
    return bits;
}

bool TrigramMask::mayContain(const std::vector<quint32> &bits) const
{
    for (const quint32 bit : bits) {
        if (!(m_words[bit >> 6] & (quint64(1) << (bit & 63))))
            return false;
    }
    return true;
}

int TrigramMask::count() const
{
    int n = 0;
    for (const quint64 w : m_words)
        n += int(std::bitset<64>(w).count());
    return n;
}
