#include "crypto/QAESEncryption.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{

// FIPS-197, figure 7.
const uint8_t kSbox[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};

// FIPS-197, figure 14.
const uint8_t kInvSbox[256] = {
    0x52, 0x09, 0x6a, 0xd5, 0x30, 0x36, 0xa5, 0x38, 0xbf, 0x40, 0xa3, 0x9e, 0x81, 0xf3, 0xd7, 0xfb,
    0x7c, 0xe3, 0x39, 0x82, 0x9b, 0x2f, 0xff, 0x87, 0x34, 0x8e, 0x43, 0x44, 0xc4, 0xde, 0xe9, 0xcb,
    0x54, 0x7b, 0x94, 0x32, 0xa6, 0xc2, 0x23, 0x3d, 0xee, 0x4c, 0x95, 0x0b, 0x42, 0xfa, 0xc3, 0x4e,
    0x08, 0x2e, 0xa1, 0x66, 0x28, 0xd9, 0x24, 0xb2, 0x76, 0x5b, 0xa2, 0x49, 0x6d, 0x8b, 0xd1, 0x25,
    0x72, 0xf8, 0xf6, 0x64, 0x86, 0x68, 0x98, 0x16, 0xd4, 0xa4, 0x5c, 0xcc, 0x5d, 0x65, 0xb6, 0x92,
    0x6c, 0x70, 0x48, 0x50, 0xfd, 0xed, 0xb9, 0xda, 0x5e, 0x15, 0x46, 0x57, 0xa7, 0x8d, 0x9d, 0x84,
    0x90, 0xd8, 0xab, 0x00, 0x8c, 0xbc, 0xd3, 0x0a, 0xf7, 0xe4, 0x58, 0x05, 0xb8, 0xb3, 0x45, 0x06,
    0xd0, 0x2c, 0x1e, 0x8f, 0xca, 0x3f, 0x0f, 0x02, 0xc1, 0xaf, 0xbd, 0x03, 0x01, 0x13, 0x8a, 0x6b,
    0x3a, 0x91, 0x11, 0x41, 0x4f, 0x67, 0xdc, 0xea, 0x97, 0xf2, 0xcf, 0xce, 0xf0, 0xb4, 0xe6, 0x73,
    0x96, 0xac, 0x74, 0x22, 0xe7, 0xad, 0x35, 0x85, 0xe2, 0xf9, 0x37, 0xe8, 0x1c, 0x75, 0xdf, 0x6e,
    0x47, 0xf1, 0x1a, 0x71, 0x1d, 0x29, 0xc5, 0x89, 0x6f, 0xb7, 0x62, 0x0e, 0xaa, 0x18, 0xbe, 0x1b,
    0xfc, 0x56, 0x3e, 0x4b, 0xc6, 0xd2, 0x79, 0x20, 0x9a, 0xdb, 0xc0, 0xfe, 0x78, 0xcd, 0x5a, 0xf4,
    0x1f, 0xdd, 0xa8, 0x33, 0x88, 0x07, 0xc7, 0x31, 0xb1, 0x12, 0x10, 0x59, 0x27, 0x80, 0xec, 0x5f,
    0x60, 0x51, 0x7f, 0xa9, 0x19, 0xb5, 0x4a, 0x0d, 0x2d, 0xe5, 0x7a, 0x9f, 0x93, 0xc9, 0x9c, 0xef,
    0xa0, 0xe0, 0x3b, 0x4d, 0xae, 0x2a, 0xf5, 0xb0, 0xc8, 0xeb, 0xbb, 0x3c, 0x83, 0x53, 0x99, 0x61,
    0x17, 0x2b, 0x04, 0x7e, 0xba, 0x77, 0xd6, 0x26, 0xe1, 0x69, 0x14, 0x63, 0x55, 0x21, 0x0c, 0x7d,
};

// Rcon[i] = x^(i-1) in GF(2^8). Index 0 is never read; the key schedules of all three key
// sizes use indexes 1 to 10 at most.
const uint8_t kRcon[14] = {0x8d, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20,
                           0x40, 0x80, 0x1b, 0x36, 0x6c, 0xd8, 0xab};

// Multiplication by x in GF(2^8), reduced by the AES polynomial x^8 + x^4 + x^3 + x + 1.
inline uint8_t xtime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ (((x >> 7) & 1) * 0x1b));
}

// Multiplication in GF(2^8) by a factor below 16, which covers the InvMixColumns
// coefficients 0x09, 0x0b, 0x0d and 0x0e. Written without branches on either operand, so
// that the compiler folds the constant factor and the timing does not depend on the data.
inline uint8_t multiply(uint8_t x, uint8_t y)
{
    const uint8_t x2 = xtime(x);
    const uint8_t x4 = xtime(x2);
    const uint8_t x8 = xtime(x4);
    return static_cast<uint8_t>((-(y & 1) & x) ^ (-((y >> 1) & 1) & x2) ^ (-((y >> 2) & 1) & x4) ^
                                (-((y >> 3) & 1) & x8));
}

// Any key-size value other than Aes192 and Aes256 gets the AES-128 parameters.
int keyWords(QAESEncryption::Aes level)
{
    switch (level) {
    case QAESEncryption::Aes192:
        return 6;
    case QAESEncryption::Aes256:
        return 8;
    default:
        return 4;
    }
}

inline uint8_t *bytes(QByteArray &array)
{
    return reinterpret_cast<uint8_t *>(array.data());
}

inline const uint8_t *bytes(const QByteArray &array)
{
    return reinterpret_cast<const uint8_t *>(array.constData());
}

} // namespace

QAESEncryption::QAESEncryption(QAESEncryption::Aes level, QAESEncryption::Mode mode,
                               QAESEncryption::Padding padding)
    : QObject(nullptr), m_nb(4), m_blocklen(16), m_level(level), m_mode(mode), m_nk(keyWords(level)),
      m_keyLen(keyWords(level) * 4), m_nr(keyWords(level) + 6), m_padding(padding), m_state(nullptr)
{
    std::memcpy(m_sbox, kSbox, sizeof(m_sbox));
    std::memcpy(m_invSbox, kInvSbox, sizeof(m_invSbox));
    std::memcpy(m_rcon, kRcon, sizeof(m_rcon));
}

QByteArray QAESEncryption::Crypt(QAESEncryption::Aes level, QAESEncryption::Mode mode,
                                 const QByteArray &rawText, const QByteArray &key, const QByteArray &iv,
                                 QAESEncryption::Padding padding)
{
    QAESEncryption engine(level, mode, padding);
    return engine.encode(rawText, key, iv);
}

QByteArray QAESEncryption::Decrypt(QAESEncryption::Aes level, QAESEncryption::Mode mode,
                                   const QByteArray &rawText, const QByteArray &key, const QByteArray &iv,
                                   QAESEncryption::Padding padding)
{
    QAESEncryption engine(level, mode, padding);
    return engine.decode(rawText, key, iv);
}

QByteArray QAESEncryption::ExpandKey(QAESEncryption::Aes level, QAESEncryption::Mode mode,
                                     const QByteArray &key, bool isEncryptionKey)
{
    QAESEncryption engine(level, mode, IsoPadding);
    return engine.expandKey(key, isEncryptionKey);
}

QByteArray QAESEncryption::RemovePadding(const QByteArray &rawText, QAESEncryption::Padding padding)
{
    if (rawText.isEmpty())
        return rawText;

    QByteArray result(rawText);
    switch (padding) {
    case ZeroPadding: {
        int end = result.size();
        while (end > 0 && result.at(end - 1) == '\0')
            --end;
        result.truncate(end);
        break;
    }
    case Pkcs7Padding: {
        // The count byte is read as a signed value, so 0x80 and above never remove
        // anything. The removed bytes themselves are not compared with the count.
        const int count = static_cast<signed char>(result.at(result.size() - 1));
        if (count >= 1 && count <= result.size())
            result.chop(count);
        break;
    }
    case IsoPadding: {
        // ISO/IEC 7816-4: the marker 0x80 followed by zeros. Only the marker and the
        // zeros after it go; without a marker the text is left as it is.
        int marker = result.size() - 1;
        while (marker >= 0 && result.at(marker) == '\0')
            --marker;
        if (marker >= 0 && static_cast<uint8_t>(result.at(marker)) == 0x80)
            result.truncate(marker);
        break;
    }
    default:
        break;
    }
    return result;
}

// The key must have the length of the key size; every mode but ECB needs a 16-byte IV; a
// mode value outside the enumeration is refused.
bool QAESEncryption::acceptsArguments(const QByteArray &key, const QByteArray &iv) const
{
    if (key.size() != m_keyLen)
        return false;
    if (m_mode != Ecb && iv.size() != m_blocklen)
        return false;
    return m_mode == Ecb || m_mode == Cbc || m_mode == Cfb || m_mode == Ofb;
}

QByteArray QAESEncryption::encode(const QByteArray &rawText, const QByteArray &key, const QByteArray &iv)
{
    if (!acceptsArguments(key, iv))
        return QByteArray();

    const QByteArray expandedKey = expandKey(key, true);
    const QByteArray text = rawText + getPadding(rawText.size(), m_blocklen);

    QByteArray output;
    output.reserve(text.size());
    QByteArray chain = iv; // previous ciphertext block (CBC, CFB) or keystream block (OFB)
    for (int pos = 0; pos < text.size(); pos += m_blocklen) {
        const QByteArray block = text.mid(pos, m_blocklen);
        switch (m_mode) {
        case Ecb:
            output.append(cipher(expandedKey, block));
            break;
        case Cbc:
            chain = cipher(expandedKey, byteXor(block, chain));
            output.append(chain);
            break;
        case Cfb:
            chain = byteXor(block, cipher(expandedKey, chain));
            output.append(chain);
            break;
        case Ofb:
            chain = cipher(expandedKey, chain);
            output.append(byteXor(block, chain));
            break;
        }
    }
    return output;
}

QByteArray QAESEncryption::decode(const QByteArray &rawText, const QByteArray &key, const QByteArray &iv)
{
    if (!acceptsArguments(key, iv))
        return QByteArray();
    if (rawText.size() % m_blocklen != 0)
        return QByteArray();

    const QByteArray expandedKey = expandKey(key, true);

    QByteArray output;
    output.reserve(rawText.size());
    QByteArray chain = iv;
    for (int pos = 0; pos < rawText.size(); pos += m_blocklen) {
        const QByteArray block = rawText.mid(pos, m_blocklen);
        switch (m_mode) {
        case Ecb:
            output.append(invCipher(expandedKey, block));
            break;
        case Cbc:
            output.append(byteXor(invCipher(expandedKey, block), chain));
            chain = block;
            break;
        case Cfb:
            // CFB decrypts with the forward cipher.
            output.append(byteXor(block, cipher(expandedKey, chain)));
            chain = block;
            break;
        case Ofb:
            chain = cipher(expandedKey, chain);
            output.append(byteXor(block, chain));
            break;
        }
    }
    return output;
}

QByteArray QAESEncryption::removePadding(const QByteArray &rawText)
{
    return RemovePadding(rawText, m_padding);
}

QByteArray QAESEncryption::expandKey(const QByteArray &key, bool isEncryptionKey)
{
    // The same schedule serves both directions; the flag is kept for the callers' sake.
    Q_UNUSED(isEncryptionKey)

    // The schedule reads the key as exactly Nk words. Any other length would read past
    // the key or build a schedule for a different key, so it gives no schedule at all.
    if (key.size() != m_keyLen)
        return QByteArray();

    const int words = m_nb * (m_nr + 1);
    QByteArray schedule(key);
    schedule.resize(words * 4);
    uint8_t *w = bytes(schedule);

    for (int i = m_nk; i < words; ++i) {
        uint8_t t[4];
        std::memcpy(t, w + (i - 1) * 4, 4);
        if (i % m_nk == 0) {
            const uint8_t first = t[0];
            t[0] = static_cast<uint8_t>(m_sbox[t[1]] ^ m_rcon[i / m_nk]);
            t[1] = m_sbox[t[2]];
            t[2] = m_sbox[t[3]];
            t[3] = m_sbox[first];
        } else if (m_level == Aes256 && i % m_nk == 4) {
            for (uint8_t &b : t)
                b = m_sbox[b];
        }
        for (int j = 0; j < 4; ++j)
            w[i * 4 + j] = static_cast<uint8_t>(t[j] ^ w[(i - m_nk) * 4 + j]);
    }
    return schedule;
}

QByteArray QAESEncryption::getPadding(int currSize, int alignment) const
{
    int size = (alignment - currSize % alignment) % alignment;
    switch (m_padding) {
    case Pkcs7Padding:
        if (size == 0)
            size = alignment;
        return QByteArray(size, static_cast<char>(size));
    case IsoPadding: {
        // ISO/IEC 7816-4 always appends the marker, a whole block of padding when the text
        // already fills its last block. Without that, a text ending in 0x80 at a block
        // boundary would lose its last byte when the padding is removed.
        if (size == 0)
            size = alignment;
        QByteArray padding(size, '\0');
        padding[0] = static_cast<char>(0x80);
        return padding;
    }
    case ZeroPadding:
    default:
        return QByteArray(size, '\0');
    }
}

QByteArray QAESEncryption::cipher(const QByteArray &expKey, const QByteArray &in)
{
    QByteArray output(in);
    m_state = &output;

    addRoundKey(0, expKey);
    for (int round = 1; round < m_nr; ++round) {
        subBytes();
        shiftRows();
        mixColumns();
        addRoundKey(static_cast<uint8_t>(round), expKey);
    }
    subBytes();
    shiftRows();
    addRoundKey(static_cast<uint8_t>(m_nr), expKey);

    m_state = nullptr; // never leave it pointing at a local that is about to go
    return output;
}

QByteArray QAESEncryption::invCipher(const QByteArray &expKey, const QByteArray &in)
{
    QByteArray output(in);
    m_state = &output;

    addRoundKey(static_cast<uint8_t>(m_nr), expKey);
    for (int round = m_nr - 1; round > 0; --round) {
        invShiftRows();
        invSubBytes();
        addRoundKey(static_cast<uint8_t>(round), expKey);
        invMixColumns();
    }
    invShiftRows();
    invSubBytes();
    addRoundKey(0, expKey);

    m_state = nullptr;
    return output;
}

QByteArray QAESEncryption::byteXor(const QByteArray &a, const QByteArray &b) const
{
    const int size = std::min(a.size(), b.size());
    QByteArray result(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        result[i] = static_cast<char>(a.at(i) ^ b.at(i));
    return result;
}

void QAESEncryption::addRoundKey(const uint8_t round, const QByteArray &expKey)
{
    uint8_t *s = bytes(*m_state);
    const uint8_t *k = bytes(expKey) + round * m_blocklen;
    for (int i = 0; i < m_blocklen; ++i)
        s[i] ^= k[i];
}

void QAESEncryption::subBytes()
{
    uint8_t *s = bytes(*m_state);
    for (int i = 0; i < m_blocklen; ++i)
        s[i] = m_sbox[s[i]];
}

void QAESEncryption::invSubBytes()
{
    uint8_t *s = bytes(*m_state);
    for (int i = 0; i < m_blocklen; ++i)
        s[i] = m_invSbox[s[i]];
}

// Byte i of the state is row i % 4 of column i / 4; row r turns left by r columns
// (InvShiftRows: right). Spelled out, since this runs twice per round.
void QAESEncryption::shiftRows()
{
    uint8_t *s = bytes(*m_state);
    uint8_t t = s[1];
    s[1] = s[5], s[5] = s[9], s[9] = s[13], s[13] = t;
    std::swap(s[2], s[10]), std::swap(s[6], s[14]);
    t = s[15];
    s[15] = s[11], s[11] = s[7], s[7] = s[3], s[3] = t;
}

void QAESEncryption::invShiftRows()
{
    uint8_t *s = bytes(*m_state);
    uint8_t t = s[13];
    s[13] = s[9], s[9] = s[5], s[5] = s[1], s[1] = t;
    std::swap(s[2], s[10]), std::swap(s[6], s[14]);
    t = s[3];
    s[3] = s[7], s[7] = s[11], s[11] = s[15], s[15] = t;
}

void QAESEncryption::mixColumns()
{
    uint8_t *s = bytes(*m_state);
    for (int col = 0; col < m_nb; ++col) {
        uint8_t *c = s + 4 * col;
        const uint8_t a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
        // {02}a ^ {03}b is xtime(a ^ b) ^ b
        c[0] = static_cast<uint8_t>(xtime(a0 ^ a1) ^ a1 ^ a2 ^ a3);
        c[1] = static_cast<uint8_t>(a0 ^ xtime(a1 ^ a2) ^ a2 ^ a3);
        c[2] = static_cast<uint8_t>(a0 ^ a1 ^ xtime(a2 ^ a3) ^ a3);
        c[3] = static_cast<uint8_t>(xtime(a3 ^ a0) ^ a0 ^ a1 ^ a2);
    }
}

void QAESEncryption::invMixColumns()
{
    uint8_t *s = bytes(*m_state);
    for (int col = 0; col < m_nb; ++col) {
        uint8_t *c = s + 4 * col;
        const uint8_t a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
        c[0] = multiply(a0, 0x0e) ^ multiply(a1, 0x0b) ^ multiply(a2, 0x0d) ^ multiply(a3, 0x09);
        c[1] = multiply(a0, 0x09) ^ multiply(a1, 0x0e) ^ multiply(a2, 0x0b) ^ multiply(a3, 0x0d);
        c[2] = multiply(a0, 0x0d) ^ multiply(a1, 0x09) ^ multiply(a2, 0x0e) ^ multiply(a3, 0x0b);
        c[3] = multiply(a0, 0x0b) ^ multiply(a1, 0x0d) ^ multiply(a2, 0x09) ^ multiply(a3, 0x0e);
    }
}

QString QAESEncryption::printArray(const uint8_t *arr, int size) const
{
    if (!arr || size <= 0)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(arr), size).toHex());
}
