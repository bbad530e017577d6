#pragma once

// AES (FIPS-197) with 128, 192 and 256-bit keys in the ECB, CBC, CFB and OFB modes, and the
// zero, PKCS#7 and ISO/IEC 7816-4 paddings; no widgets, no outside crypto library.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>

class tst_QAESEncryption;

// AES (FIPS-197) for 128-, 192- and 256-bit keys with the chaining modes ECB, CBC, CFB128
// and OFB and three padding schemes. The engine keeps no key and no IV: both come with
// every call. One engine must not run two block operations at once, because the round
// steps share the state pointer; the static helpers build a fresh engine per call.
class QAESEncryption : public QObject
{
    Q_OBJECT

public:
    // The numeric values are part of the interface: callers pass them as numbers. The fixed
    // underlying type makes every int a valid value, so a number outside the list (which the
    // engine answers with AES-128 parameters, an empty result or zero padding) is defined
    // behaviour rather than an out-of-range enumeration value.
    enum Aes : int { Aes128, Aes192, Aes256 };
    enum Mode : int { Ecb, Cbc, Cfb, Ofb };
    enum Padding : int { ZeroPadding, Pkcs7Padding, IsoPadding };

    static QByteArray Crypt(QAESEncryption::Aes level, QAESEncryption::Mode mode, const QByteArray &rawText,
                            const QByteArray &key, const QByteArray &iv = QByteArray(),
                            QAESEncryption::Padding padding = QAESEncryption::IsoPadding);
    static QByteArray Decrypt(QAESEncryption::Aes level, QAESEncryption::Mode mode, const QByteArray &rawText,
                              const QByteArray &key, const QByteArray &iv = QByteArray(),
                              QAESEncryption::Padding padding = QAESEncryption::IsoPadding);
    static QByteArray ExpandKey(QAESEncryption::Aes level, QAESEncryption::Mode mode, const QByteArray &key,
                                bool isEncryptionKey);
    static QByteArray RemovePadding(const QByteArray &rawText,
                                    QAESEncryption::Padding padding = QAESEncryption::IsoPadding);

    QAESEncryption(QAESEncryption::Aes level, QAESEncryption::Mode mode,
                   QAESEncryption::Padding padding = QAESEncryption::IsoPadding);

    QByteArray encode(const QByteArray &rawText, const QByteArray &key, const QByteArray &iv = QByteArray());
    QByteArray decode(const QByteArray &rawText, const QByteArray &key, const QByteArray &iv = QByteArray());
    QByteArray removePadding(const QByteArray &rawText);
    QByteArray expandKey(const QByteArray &key, bool isEncryptionKey);

private:
    // The unit test checks the padding bytes and the XOR helper directly.
    friend class ::tst_QAESEncryption;

    const int m_nb;       // columns of the state, always 4
    const int m_blocklen; // bytes per block, always 16
    const Aes m_level;
    const Mode m_mode;
    const int m_nk;     // 32-bit words of the key: 4, 6 or 8
    const int m_keyLen; // 16, 24 or 32 bytes
    const int m_nr;     // rounds: 10, 12 or 14
    const Padding m_padding;
    QByteArray *m_state; // the block the round steps work on; set by cipher()/invCipher()

    uint8_t m_sbox[256];
    uint8_t m_invSbox[256];
    uint8_t m_rcon[14];

    QByteArray getPadding(int currSize, int alignment) const;
    bool acceptsArguments(const QByteArray &key, const QByteArray &iv) const;
    QByteArray cipher(const QByteArray &expKey, const QByteArray &in);
    QByteArray invCipher(const QByteArray &expKey, const QByteArray &in);
    QByteArray byteXor(const QByteArray &a, const QByteArray &b) const;

    void addRoundKey(const uint8_t round, const QByteArray &expKey);
    void subBytes();
    void shiftRows();
    void mixColumns();
    void invSubBytes();
    void invShiftRows();
    void invMixColumns();

    // Debugging aid: the bytes as lower-case hexadecimal text.
    QString printArray(const uint8_t *arr, int size) const;
};
