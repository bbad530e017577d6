// Differential test: the AES engine against OpenSSL's libcrypto over random keys, IVs and
// texts, in every mode and key size.

#include "crypto/QAESEncryption.h"

#include <QRandomGenerator>
#include <QtTest>

#include <openssl/evp.h>

#include <memory>

namespace
{

using Aes = QAESEncryption::Aes;
using Mode = QAESEncryption::Mode;
using Padding = QAESEncryption::Padding;

// Fixed, so that a failure can be reproduced; printed with every failure message.
constexpr quint32 kSeed = 0x4b656c76;
// Applies to each data row. A round continues the generator where the previous one stopped, so
// adding, removing or reordering a draw changes the inputs of later rounds.
constexpr int kRounds = 60;

// Uses level (0 to 2) and mode (0 to 3) as bare indexes without a range check. The tests cast the
// same numbers to Aes and Mode, so rows and columns must keep the order of those enums: level 1,
// mode 2 gives EVP_aes_192_cfb128.
const EVP_CIPHER *evpCipher(int level, int mode)
{
    static const EVP_CIPHER *(*const table[3][4])() = {
        {EVP_aes_128_ecb, EVP_aes_128_cbc, EVP_aes_128_cfb128, EVP_aes_128_ofb},
        {EVP_aes_192_ecb, EVP_aes_192_cbc, EVP_aes_192_cfb128, EVP_aes_192_ofb},
        {EVP_aes_256_ecb, EVP_aes_256_cbc, EVP_aes_256_cfb128, EVP_aes_256_ofb},
    };
    return table[level][mode]();
}

// OpenSSL's result, or a null array if OpenSSL reports an error.
QByteArray openssl(bool encrypt, int level, int mode, bool pad, const QByteArray &input,
                   const QByteArray &key, const QByteArray &iv)
{
    // The deleter releases the context on each return path, including the error ones.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    const auto *k = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *v = iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char *>(iv.constData());
    // OpenSSL is given no key length here: it reads as many bytes as the cipher needs, so key must
    // hold 16, 24 or 32 bytes to match level. ECB takes no IV, hence the null pointer for an empty
    // one.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), evpCipher(level, mode), nullptr, k, v, encrypt ? 1 : 0) != 1)
        return QByteArray();
    // Padding is on by default in a fresh context. With it off, the final call fails in ECB and
    // CBC unless the input is whole blocks.
    EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0);

    // The output can outgrow the input by the padding, at most one block of 16 bytes, so 32 spare
    // bytes are enough: 99 bytes with PKCS#7 become 112.
    QByteArray out(input.size() + 32, '\0');
    int written = 0;
    int last = 0;
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    // The || fixes the order: the update sets written before o + written is computed for the final
    // block.
    if (EVP_CipherUpdate(ctx.get(), o, &written, reinterpret_cast<const unsigned char *>(input.constData()),
                         input.size()) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), o + written, &last) != 1)
        return QByteArray();
    out.resize(written + last);
    return out;
}

QByteArray randomBytes(QRandomGenerator &random, int size)
{
    // The bytes start out undefined; the loop below overwrites each one, using one draw per byte.
    // Size 0 draws nothing.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

// Where two byte arrays first differ, for a readable failure message.
QByteArray describeDifference(const QByteArray &ours, const QByteArray &theirs)
{
    // Settling the length first lets the loop below check its index against ours alone.
    if (ours.size() != theirs.size())
        return "length " + QByteArray::number(ours.size()) + " vs " + QByteArray::number(theirs.size());
    int i = 0;
    while (i < ours.size() && ours.at(i) == theirs.at(i))
        ++i;
    // Shows up to 16 bytes from the difference on. For equal arrays i ends at the size and both
    // excerpts are empty.
    return "first difference at byte " + QByteArray::number(i) + ": ours " + ours.mid(i, 16).toHex() +
           " openssl " + theirs.mid(i, 16).toHex();
}

const char *const kLevelNames[] = {"AES-128", "AES-192", "AES-256"};
const char *const kModeNames[] = {"ECB", "CBC", "CFB", "OFB"};
// Key bytes by level; the order must match the rows in evpCipher and kLevelNames.
const int kKeySizes[] = {16, 24, 32};

} // namespace

// Qt Test pairs the slots by name: a slot ending in _data fills a table, then the slot without the
// suffix runs once per row. Renaming one of a pair means renaming the other.
class tst_AesOpenSsl : public QObject
{
    Q_OBJECT

private slots:
    void rawBlocks_data();
    void rawBlocks();
    void paddedText_data();
    void paddedText();
};

void tst_AesOpenSsl::rawBlocks_data()
{
    // QFETCH looks columns up by this name and expects this type, so both must agree with the test
    // body.
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    for (int level = 0; level < 3; ++level)
        for (int mode = 0; mode < 4; ++mode)
            QTest::addRow("%s %s", kLevelNames[level], kModeNames[mode]) << level << mode;
}

// Whole blocks with zero padding: nothing is appended, so both sides work on the same
// bytes and must agree exactly, both ways.
void tst_AesOpenSsl::rawBlocks()
{
    QFETCH(int, level);
    QFETCH(int, mode);
    // The offset runs from 0 to 11, giving each row its own sequence (AES-192 OFB adds 7), whether
    // it runs alone or with the others. Messages print kSeed without the offset.
    QRandomGenerator random(kSeed + quint32(level * 4 + mode));

    for (int round = 0; round < kRounds; ++round) {
        const QByteArray key = randomBytes(random, kKeySizes[level]);
        const QByteArray iv = mode == QAESEncryption::Ecb ? QByteArray() : randomBytes(random, 16);
        // The upper bound is exclusive: 0 to 64 blocks, so up to 1024 bytes, with the empty text
        // among them.
        const QByteArray plain = randomBytes(random, 16 * int(random.bounded(0, 65)));
        const QByteArray context = "seed " + QByteArray::number(kSeed) + ", round " +
                                   QByteArray::number(round) + ", " + QByteArray::number(plain.size()) +
                                   " bytes";

        const QByteArray ours =
            QAESEncryption::Crypt(Aes(level), Mode(mode), plain, key, iv, QAESEncryption::ZeroPadding);
        // OpenSSL's own padding must stay off, or ECB and CBC would append a full block to a text
        // that already ends on a boundary.
        const QByteArray theirs = openssl(true, level, mode, false, plain, key, iv);
        QVERIFY2(ours == theirs, (context + ", encrypt: " + describeDifference(ours, theirs)).constData());

        // RemovePadding is left out on purpose: a random text may end in zero bytes, and these
        // belong to it.
        const QByteArray back = QAESEncryption::Decrypt(Aes(level), Mode(mode), theirs, key, iv);
        const QByteArray theirsBack = openssl(false, level, mode, false, theirs, key, iv);
        QVERIFY2(back == theirsBack,
                 (context + ", decrypt: " + describeDifference(back, theirsBack)).constData());
        QVERIFY2(back == plain, (context + ", round trip").constData());
    }
}

void tst_AesOpenSsl::paddedText_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("padding");
    // Ten rows per level, 30 in all: three paddings each for ECB and CBC, two each for CFB and
    // OFB.
    for (int level = 0; level < 3; ++level) {
        for (int mode = 0; mode < 4; ++mode) {
            // OpenSSL pads (PKCS#7) only in its block modes; ISO and zero padding are applied
            // to its input by hand.
            if (mode == QAESEncryption::Ecb || mode == QAESEncryption::Cbc)
                QTest::addRow("%s %s pkcs7", kLevelNames[level], kModeNames[mode])
                    << level << mode << int(QAESEncryption::Pkcs7Padding);
            QTest::addRow("%s %s iso", kLevelNames[level], kModeNames[mode])
                << level << mode << int(QAESEncryption::IsoPadding);
            QTest::addRow("%s %s zero", kLevelNames[level], kModeNames[mode])
                << level << mode << int(QAESEncryption::ZeroPadding);
        }
    }
}

// Texts of any length: the engine's padding followed by the mode must equal OpenSSL on the
// same padded text, and removal must give the text back.
void tst_AesOpenSsl::paddedText()
{
    QFETCH(int, level);
    QFETCH(int, mode);
    QFETCH(int, padding);
    // Rows get distinct seeds as long as the padding value stays below 4, since mode * 4 + padding
    // then fits below the 16 that separates the levels.
    QRandomGenerator random(kSeed ^ quint32(level * 16 + mode * 4 + padding));

    for (int round = 0; round < kRounds; ++round) {
        const QByteArray key = randomBytes(random, kKeySizes[level]);
        const QByteArray iv = mode == QAESEncryption::Ecb ? QByteArray() : randomBytes(random, 16);
        // 0 to 99 bytes, so empty texts, whole blocks and partial blocks can all occur.
        QByteArray plain = randomBytes(random, int(random.bounded(0, 100)));
        if (padding == QAESEncryption::ZeroPadding && !plain.isEmpty())
            plain[plain.size() - 1] = 'z'; // zero padding cannot keep trailing zeros of the text
        const QByteArray context = "seed " + QByteArray::number(kSeed) + ", round " +
                                   QByteArray::number(round) + ", " + QByteArray::number(plain.size()) +
                                   " bytes";

        QByteArray theirs;
        if (padding == QAESEncryption::Pkcs7Padding) {
            theirs = openssl(true, level, mode, true, plain, key, iv);
        } else {
            QByteArray padded = plain;
            // The marker goes in before the zeros and even after a full block: 16 bytes grow to 32
            // under ISO, but stay 16 under zero padding. An empty text becomes one block under ISO
            // and stays empty under zero padding.
            if (padding == QAESEncryption::IsoPadding) {
                padded.append('\x80');
            }
            while (padded.size() % 16)
                padded.append('\0');
            // The text is whole blocks by now, so OpenSSL must add nothing more.
            theirs = openssl(true, level, mode, false, padded, key, iv);
        }

        // The engine gets the bare text and pads it itself, also in CFB and OFB, where the
        // comparison expects whole blocks too.
        const QByteArray ours =
            QAESEncryption::Crypt(Aes(level), Mode(mode), plain, key, iv, Padding(padding));
        QVERIFY2(ours == theirs, (context + ", encrypt: " + describeDifference(ours, theirs)).constData());

        // Decrypt leaves the padding on, so it is stripped in a second step that must name the
        // same scheme used for encrypting.
        const QByteArray back = QAESEncryption::RemovePadding(
            QAESEncryption::Decrypt(Aes(level), Mode(mode), ours, key, iv), Padding(padding));
        QVERIFY2(back == plain, (context + ", round trip: " + describeDifference(back, plain)).constData());
    }
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_AesOpenSsl)
#include "tst_aes_openssl.moc"
