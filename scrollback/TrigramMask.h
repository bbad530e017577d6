#pragma once

// A summary of which three-character pieces a block of lines holds, so a search passes over
// blocks that cannot hold its text without uncompressing them.

#include <QStringView>

#include <array>
#include <vector>

// A bit per hashed trigram of the case-folded text (trigrams never span two lines). A block
// whose mask lacks one of a needle's bits cannot hold the needle; one that has them all may.
// Needles shorter than three characters have no trigrams and match every mask.
class TrigramMask
{
public:
    static constexpr int Bits = 1 << 14;

    // Adds the trigrams of one line (not folded yet).
    void addLine(QStringView text);

    // The bits a folded needle needs.
    static std::vector<quint32> bitsOf(QStringView foldedNeedle);
    bool mayContain(const std::vector<quint32> &bits) const;

    // Set bits, for how full the mask is.
    int count() const;

    static constexpr qint64 bytes() { return Bits / 8; }

private:
    // The three units side by side, spread by one multiplication; the top bits pick the bit.
    static quint32 hash(quint64 trigram)
    {
        return quint32((trigram * 0x9e3779b97f4a7c15ull) >> (64 - BitsLog2));
    }
    static constexpr int BitsLog2 = 14;
    static_assert(Bits == 1 << BitsLog2, "Bits is a power of two");

    std::array<quint64, Bits / 64> m_words{};
};
