#include "scrollback/TrigramMask.h"

#include "scrollback/TextFold.h"

#include <algorithm>
#include <bitset>

void TrigramMask::addLine(QStringView text)
{
    if (text.size() < 3)
        return;
    ushort a = TextFold::fold(text[0]).unicode();
    ushort b = TextFold::fold(text[1]).unicode();
    for (qsizetype i = 2; i < text.size(); ++i) {
        const ushort c = TextFold::fold(text[i]).unicode();
        const quint32 bit = hash(a, b, c);
        m_words[bit >> 6] |= quint64(1) << (bit & 63);
        a = b;
        b = c;
    }
}

std::vector<quint32> TrigramMask::bitsOf(QStringView needle)
{
    std::vector<quint32> bits;
    for (qsizetype i = 2; i < needle.size(); ++i)
        bits.push_back(hash(needle[i - 2].unicode(), needle[i - 1].unicode(), needle[i].unicode()));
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
