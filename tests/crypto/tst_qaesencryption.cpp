// The AES engine against the published FIPS-197 and SP 800-38A vectors, its padding
// schemes and its failure cases.

#include "crypto/QAESEncryption.h"

#include <QtTest>

namespace
{

// Byte arrays are compared as hexadecimal text so that a failure prints readable bytes.
QString hex(const QByteArray &bytes)
{
    // QByteArray::toHex writes lowercase digits, two per byte, so literals compared with this
    // result directly must be lowercase too.
    return QString::fromLatin1(bytes.toHex());
}

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped vector comes out
// shorter instead of raising an error.
QByteArray h(const char *hexText)
{
    return QByteArray::fromHex(hexText);
}

using Aes = QAESEncryption::Aes;
using Mode = QAESEncryption::Mode;
using Padding = QAESEncryption::Padding;

// SP 800-38A, appendix F: the same four plaintext blocks for every mode.
const char kNistPlain[] = "6bc1bee22e409f96e93d7e117393172a"
                          "ae2d8a571e03ac9c9eb76fac45af8e51"
                          "30c81c46a35ce411e5fbc1191a0a52ef"
                          "f69f2445df4f9b17ad2b417be66c3710";
// 16 bytes, the key length AES-128 takes; the AES-256 key below has 32. The same two keys also
// serve as key schedule inputs for A.1 and A.3.
const char kNistKey128[] = "2b7e151628aed2a6abf7158809cf4f3c";
const char kNistKey256[] = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
// One block of 16 bytes, shared by the CBC, CFB and OFB rows.
const char kNistIv[] = "000102030405060708090a0b0c0d0e0f";

// The enumerator's value is the array index, so the names must stay in the order Ecb, Cbc, Cfb,
// Ofb, counted from 0. The argument must be 0 to 3; the row for mode 7 therefore writes its name
// out itself.
const char *modeName(int mode)
{
    static const char *const names[] = {"ECB", "CBC", "CFB", "OFB"};
    return names[mode];
}

// Indexed like modeName, so the order must follow ZeroPadding, Pkcs7Padding, IsoPadding from 0.
const char *paddingName(int padding)
{
    static const char *const names[] = {"zero", "pkcs7", "iso"};
    return names[padding];
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test of its
// own: it fills a table, and the slot without the suffix then runs once per row, reading the
// columns with QFETCH. The class has no fields, so no test depends on what another one left
// behind.
class tst_QAESEncryption : public QObject
{
    Q_OBJECT

private slots:
    void fips197_data();
    void fips197();
    void sp800_38a_data();
    void sp800_38a();
    void keySchedule_data();
    void keySchedule();
    void keyScheduleRejectsWrongLength_data();
    void keyScheduleRejectsWrongLength();
    void unknownKeySizeIsAes128();

    void padding_data();
    void padding();
    void emptyInput_data();
    void emptyInput();
    void isoPaddingKeepsTrailingMarker_data();
    void isoPaddingKeepsTrailingMarker();
    void removePadding_data();
    void removePadding();
    void instanceRemovePaddingUsesEnginePadding();

    void failures_data();
    void failures();
    void ecbIgnoresIv_data();
    void ecbIgnoresIv();
    void wrongKeyGivesBytesOfInputLength();
    void byteXor_data();
    void byteXor();
    void printArray();
};

// Levels, and in later tables modes and padding schemes, travel as plain int and are cast back to
// the enum in the test. The type named in addColumn, the type streamed into the row and the type
// in QFETCH must be the same.
void tst_QAESEncryption::fips197_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("cipher");

    // FIPS-197, appendix C.1 to C.3; plaintext 00112233445566778899aabbccddeeff.
    QTest::newRow("C.1 AES-128") << int(QAESEncryption::Aes128) << h("000102030405060708090a0b0c0d0e0f")
                                 << h("69c4e0d86a7b0430d8cdb78070b4c55a");
    QTest::newRow("C.2 AES-192") << int(QAESEncryption::Aes192)
                                 << h("000102030405060708090a0b0c0d0e0f1011121314151617")
                                 << h("dda97ca4864cdfe06eaf70a0ec0d7191");
    QTest::newRow("C.3 AES-256") << int(QAESEncryption::Aes256)
                                 << h("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f")
                                 << h("8ea2b7ca516745bfeafc49904b496089");
}

// The plaintext is exactly one block of 16 bytes, so ZeroPadding appends nothing and the result
// can be compared with the published block as it is.
void tst_QAESEncryption::fips197()
{
    QFETCH(int, level);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, cipher);
    const QByteArray plain = h("00112233445566778899aabbccddeeff");

    const QByteArray encrypted = QAESEncryption::Crypt(Aes(level), QAESEncryption::Ecb, plain, key,
                                                       QByteArray(), QAESEncryption::ZeroPadding);
    QCOMPARE(hex(encrypted), hex(cipher));
    // Decryption starts from the published ciphertext, not from the result above, so it is checked
    // against the standard and not merely against the engine's own encryption.
    const QByteArray decrypted = QAESEncryption::Decrypt(Aes(level), QAESEncryption::Ecb, cipher, key,
                                                         QByteArray(), QAESEncryption::ZeroPadding);
    QCOMPARE(hex(decrypted), hex(plain));
}

// Every row encrypts the same 64 bytes, so only level, mode, key and expected ciphertext vary. The
// CFB and OFB rows for one key share their first 16 ciphertext bytes, because both modes begin by
// encrypting the IV and combining it with the first plaintext block; they part from the second
// block on.
void tst_QAESEncryption::sp800_38a_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("cipher");

    const QByteArray k128 = h(kNistKey128);
    const QByteArray k256 = h(kNistKey256);
    // F.1.1, F.1.5, F.2.1, F.2.5, F.3.13, F.3.17, F.4.1, F.4.5
    QTest::newRow("F.1.1 ECB-AES128")
        << int(QAESEncryption::Aes128) << int(QAESEncryption::Ecb) << k128
        << h("3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
             "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4");
    QTest::newRow("F.1.5 ECB-AES256")
        << int(QAESEncryption::Aes256) << int(QAESEncryption::Ecb) << k256
        << h("f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
             "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7");
    QTest::newRow("F.2.1 CBC-AES128")
        << int(QAESEncryption::Aes128) << int(QAESEncryption::Cbc) << k128
        << h("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
             "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    QTest::newRow("F.2.5 CBC-AES256")
        << int(QAESEncryption::Aes256) << int(QAESEncryption::Cbc) << k256
        << h("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
             "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
    QTest::newRow("F.3.13 CFB128-AES128")
        << int(QAESEncryption::Aes128) << int(QAESEncryption::Cfb) << k128
        << h("3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
             "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6");
    QTest::newRow("F.3.17 CFB128-AES256")
        << int(QAESEncryption::Aes256) << int(QAESEncryption::Cfb) << k256
        << h("dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
             "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471");
    QTest::newRow("F.4.1 OFB-AES128")
        << int(QAESEncryption::Aes128) << int(QAESEncryption::Ofb) << k128
        << h("3b3fd92eb72dad20333449f8e83cfb4a7789508d16918f03f53c52dac54ed825"
             "9740051e9c5fecf64344f7a82260edcc304c6528f659c77866a510d9c1d6ae5e");
    QTest::newRow("F.4.5 OFB-AES256")
        << int(QAESEncryption::Aes256) << int(QAESEncryption::Ofb) << k256
        << h("dc7e84bfda79164b7ecd8486985d38604febdc6740d20b3ac88f6ad82a4fb08d"
             "71ab47a086e86eedf39d1c5bba97c4080126141d67f37be8538f5a8be740e484");
}

void tst_QAESEncryption::sp800_38a()
{
    QFETCH(int, level);
    QFETCH(int, mode);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, cipher);
    // 64 bytes are four whole blocks, so ZeroPadding adds nothing and the ciphertext has the
    // published length.
    const QByteArray plain = h(kNistPlain);
    // ECB has no chaining and is given an empty IV, which also shows that the 16-byte length rule
    // applies only to the other modes.
    const QByteArray iv = mode == QAESEncryption::Ecb ? QByteArray() : h(kNistIv);

    // Static helpers and an engine of one's own must agree.
    QCOMPARE(hex(QAESEncryption::Crypt(Aes(level), Mode(mode), plain, key, iv, QAESEncryption::ZeroPadding)),
             hex(cipher));
    QCOMPARE(
        hex(QAESEncryption::Decrypt(Aes(level), Mode(mode), cipher, key, iv, QAESEncryption::ZeroPadding)),
        hex(plain));

    QAESEncryption engine(Aes(level), Mode(mode), QAESEncryption::ZeroPadding);
    QCOMPARE(hex(engine.encode(plain, key, iv)), hex(cipher));
    QCOMPARE(hex(engine.decode(cipher, key, iv)), hex(plain));
    // The engine keeps nothing between calls: a second run gives the same result.
    QCOMPARE(hex(engine.encode(plain, key, iv)), hex(cipher));

    // Each block on its own: the chaining uses the previous ciphertext block (CBC, CFB) or
    // keystream block (OFB), so decrypting only the last two blocks needs only the block
    // before them as IV in CBC and CFB.
    if (mode == QAESEncryption::Cbc || mode == QAESEncryption::Cfb) {
        // Bytes 16 to 31 are the second ciphertext block and serve as the IV; bytes 32 to 63 are
        // the third and fourth. OFB is left out because its third block would need the second
        // keystream block, which the ciphertext alone does not give.
        QCOMPARE(hex(engine.decode(cipher.mid(32), key, cipher.mid(16, 16))), hex(plain.mid(32)));
    }
}

void tst_QAESEncryption::keySchedule_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("key");
    // The size is 16 bytes for each round key, with one more round key than there are rounds:
    // AES-128 has 10 rounds and 11 * 16 = 176, AES-192 has 12 and 13 * 16 = 208, AES-256 has 14
    // and 15 * 16 = 240.
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("lastRoundKey");

    // FIPS-197, appendix A.1 to A.3: the last four words of each expansion.
    QTest::newRow("A.1 AES-128") << int(QAESEncryption::Aes128) << h("2b7e151628aed2a6abf7158809cf4f3c")
                                 << 176 << h("d014f9a8c9ee2589e13f0cc8b6630ca6");
    QTest::newRow("A.2 AES-192") << int(QAESEncryption::Aes192)
                                 << h("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b") << 208
                                 << h("e98ba06f448c773c8ecc720401002202");
    QTest::newRow("A.3 AES-256") << int(QAESEncryption::Aes256)
                                 << h("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4")
                                 << 240 << h("fe4890d1e6188d0b046df344706c631e");
}

void tst_QAESEncryption::keySchedule()
{
    QFETCH(int, level);
    QFETCH(QByteArray, key);
    QFETCH(int, size);
    QFETCH(QByteArray, lastRoundKey);

    // The encryption flag must not change what is checked here: size, start and end of the
    // schedule are the same for both values, so both directions can work from one forward
    // expansion.
    for (bool encryption : {true, false}) {
        const QByteArray expanded =
            QAESEncryption::ExpandKey(Aes(level), QAESEncryption::Cbc, key, encryption);
        QCOMPARE(expanded.size(), size);
        // An expansion begins with the key itself, unchanged. For AES-192 and AES-256 that start
        // is longer than one 16-byte round key.
        QCOMPARE(hex(expanded.left(key.size())), hex(key));
        // The last 16 bytes are the final round key. Each word is derived from earlier ones, so an
        // error anywhere along the way normally shows up here.
        QCOMPARE(hex(expanded.right(16)), hex(lastRoundKey));
    }
}

// The lengths are either one byte off the right one, empty, or right for a different level: 32
// bytes would fit AES-256 and 16 bytes AES-128. The last kind shows that the length is checked
// against the level asked for and not against a list of permitted sizes.
void tst_QAESEncryption::keyScheduleRejectsWrongLength_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("keySize");

    QTest::newRow("AES-128, empty") << int(QAESEncryption::Aes128) << 0;
    QTest::newRow("AES-128, 15 bytes") << int(QAESEncryption::Aes128) << 15;
    QTest::newRow("AES-128, 32 bytes") << int(QAESEncryption::Aes128) << 32;
    QTest::newRow("AES-192, 16 bytes") << int(QAESEncryption::Aes192) << 16;
    QTest::newRow("AES-256, 31 bytes") << int(QAESEncryption::Aes256) << 31;
    QTest::newRow("AES-256, 33 bytes") << int(QAESEncryption::Aes256) << 33;
}

// The schedule reads exactly Nk key words; a key of another length must not make it read
// past the key (or quietly expand a different key).
void tst_QAESEncryption::keyScheduleRejectsWrongLength()
{
    QFETCH(int, level);
    QFETCH(int, keySize);
    const QByteArray key(keySize, '\x5a');
    QVERIFY(QAESEncryption::ExpandKey(Aes(level), QAESEncryption::Ecb, key, true).isEmpty());
}

// A level outside the enumerators falls back to AES-128. The key has 16 bytes because the fallback
// also sets the key length that is accepted, and the expected text is the ciphertext of row C.1.
void tst_QAESEncryption::unknownKeySizeIsAes128()
{
    const Aes unknown = static_cast<Aes>(5);
    const QByteArray key = h("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain = h("00112233445566778899aabbccddeeff");
    QCOMPARE(hex(QAESEncryption::Crypt(unknown, QAESEncryption::Ecb, plain, key, QByteArray(),
                                       QAESEncryption::ZeroPadding)),
             QStringLiteral("69c4e0d86a7b0430d8cdb78070b4c55a"));
    // 176 bytes are the 11 round keys of AES-128, so the schedule falls back in the same way as
    // the encryption.
    QCOMPARE(QAESEncryption::ExpandKey(unknown, QAESEncryption::Ecb, key, true).size(), 176);
}

// The lengths sit around the block size of 16: 1 byte leaves most of a block to fill, 15 leaves
// one byte, 16 leaves none, and 17 spills one byte into a second block.
void tst_QAESEncryption::padding_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("appended");
    QTest::addColumn<bool>("roundTrips"); // RemovePadding gives the input back

    const QByteArray b1 = h("41");
    const QByteArray b15 = QByteArray(15, 'A');
    const QByteArray b16 = QByteArray(16, 'A');
    const QByteArray b17 = QByteArray(17, 'A');
    // 15 bytes in all, so each scheme has just one byte to add and the text's own 00 stands
    // directly before it.
    const QByteArray endsInZero = QByteArray(14, 'A') + h("00");
    const QByteArray endsInMarker = QByteArray(15, 'A') + h("80");

    QTest::newRow("zero, 1 byte") << int(QAESEncryption::ZeroPadding) << b1 << QByteArray(15, '\0') << true;
    QTest::newRow("zero, 15 bytes") << int(QAESEncryption::ZeroPadding) << b15 << h("00") << true;
    QTest::newRow("zero, 16 bytes: nothing")
        << int(QAESEncryption::ZeroPadding) << b16 << QByteArray() << true;
    QTest::newRow("zero, 17 bytes") << int(QAESEncryption::ZeroPadding) << b17 << QByteArray(15, '\0')
                                    << true;
    // Removal cannot tell the text's own 00 from the one appended, so both go and 14 of the 15
    // bytes are left.
    QTest::newRow("zero, text ending in 00 loses it")
        << int(QAESEncryption::ZeroPadding) << endsInZero << h("00") << false;

    // Each appended byte holds the number of bytes appended: 16 - 1 = 15, which is 0x0f.
    QTest::newRow("pkcs7, 1 byte") << int(QAESEncryption::Pkcs7Padding) << b1 << QByteArray(15, '\x0f')
                                   << true;
    QTest::newRow("pkcs7, 15 bytes") << int(QAESEncryption::Pkcs7Padding) << b15 << h("01") << true;
    // A full block still gets 16 bytes of value 0x10. Without them the last byte would be text and
    // removal would read it as a count.
    QTest::newRow("pkcs7, 16 bytes: whole block")
        << int(QAESEncryption::Pkcs7Padding) << b16 << QByteArray(16, '\x10') << true;
    QTest::newRow("pkcs7, 17 bytes") << int(QAESEncryption::Pkcs7Padding) << b17 << QByteArray(15, '\x0f')
                                     << true;

    QTest::newRow("iso, 1 byte") << int(QAESEncryption::IsoPadding) << b1 << h("80") + QByteArray(14, '\0')
                                 << true;
    QTest::newRow("iso, 15 bytes") << int(QAESEncryption::IsoPadding) << b15 << h("80") << true;
    QTest::newRow("iso, 16 bytes: whole block")
        << int(QAESEncryption::IsoPadding) << b16 << h("80") + QByteArray(15, '\0') << true;
    QTest::newRow("iso, 17 bytes") << int(QAESEncryption::IsoPadding) << b17 << h("80") + QByteArray(14, '\0')
                                   << true;
    // The appended 80 closes the text off, so removal stops there and never reaches the 00 before
    // it.
    QTest::newRow("iso, text ending in 00 keeps it")
        << int(QAESEncryption::IsoPadding) << endsInZero << h("80") << true;
    // The text fills its block and ends in the marker value. A new block is appended, and removal
    // takes only the last marker, so the text's own 80 stays.
    QTest::newRow("iso, 16 bytes ending in 80 keeps it")
        << int(QAESEncryption::IsoPadding) << endsInMarker << h("80") + QByteArray(15, '\0') << true;

    // 5 bytes are filled up with 11 zeros to 16. RemovePadding does nothing for an unknown scheme,
    // hence the false.
    QTest::newRow("unknown scheme pads like zero")
        << 7 << QByteArray(5, 'A') << QByteArray(11, '\0') << false; // removal leaves the zeros
}

// Encoding appends exactly the scheme's bytes (ECB, so decode shows the padded text), and
// removal takes exactly those bytes off again.
void tst_QAESEncryption::padding()
{
    QFETCH(int, padding);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, appended);
    QFETCH(bool, roundTrips);
    const QByteArray key(32, '\x11');

    QAESEncryption engine(QAESEncryption::Aes256, QAESEncryption::Ecb, Padding(padding));
    // The padding is asked for by text length and block size alone; encode below must append these
    // same bytes.
    QCOMPARE(hex(engine.getPadding(input.size(), 16)), hex(appended));

    const QByteArray encrypted = engine.encode(input, key);
    QCOMPARE(encrypted.size(), input.size() + appended.size());
    QCOMPARE(encrypted.size() % 16, 0);
    const QByteArray decrypted = engine.decode(encrypted, key);
    // Decoding leaves the padding on. Taking it off is a separate step, which the caller has to do
    // with the scheme used for encoding.
    QCOMPARE(hex(decrypted), hex(input + appended));

    const QByteArray removed = QAESEncryption::RemovePadding(decrypted, Padding(padding));
    // For rows that do not round trip, only a difference from the input is required here; the
    // exact result of removal is covered by the removePadding rows.
    if (roundTrips)
        QCOMPARE(hex(removed), hex(input));
    else
        QVERIFY(removed != input);
}

void tst_QAESEncryption::emptyInput_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("padding");
    QTest::addColumn<QByteArray>("decrypted");

    // The loop counts from Ecb to Ofb, so it relies on the four modes having consecutive values.
    for (int mode = QAESEncryption::Ecb; mode <= QAESEncryption::Ofb; ++mode) {
        // With ZeroPadding an empty text needs no filling, so nothing is encrypted and the result
        // is empty. An empty result is also how encode and decode report a failure, so with this
        // scheme a caller cannot tell the two apart by the result alone.
        QTest::addRow("%s, zero", modeName(mode)) << mode << int(QAESEncryption::ZeroPadding) << QByteArray();
        QTest::addRow("%s, pkcs7", modeName(mode))
            << mode << int(QAESEncryption::Pkcs7Padding) << QByteArray(16, '\x10');
        QTest::addRow("%s, iso", modeName(mode))
            << mode << int(QAESEncryption::IsoPadding) << h("80") + QByteArray(15, '\0');
    }
}

void tst_QAESEncryption::emptyInput()
{
    QFETCH(int, mode);
    QFETCH(int, padding);
    QFETCH(QByteArray, decrypted);
    const QByteArray key(16, '\x22');
    const QByteArray iv(16, '\x33');

    const QByteArray encrypted =
        QAESEncryption::Crypt(QAESEncryption::Aes128, Mode(mode), QByteArray(), key, iv, Padding(padding));
    // The expected bytes are pure padding, so their number is also the ciphertext size: 0 for zero
    // padding, 16 for the other two.
    QCOMPARE(encrypted.size(), decrypted.size());
    // No scheme is passed, because decryption returns the padding along with the text. What comes
    // back for an empty text is therefore the padding itself.
    QCOMPARE(hex(QAESEncryption::Decrypt(QAESEncryption::Aes128, Mode(mode), encrypted, key, iv)),
             hex(decrypted));
    QVERIFY(QAESEncryption::RemovePadding(decrypted, Padding(padding)).isEmpty());
}

void tst_QAESEncryption::isoPaddingKeepsTrailingMarker_data()
{
    QTest::addColumn<int>("mode");
    for (int mode = QAESEncryption::Ecb; mode <= QAESEncryption::Ofb; ++mode)
        QTest::newRow(modeName(mode)) << mode;
}

// A text that fills its last block and ends in 0x80 looks like padding; with the marker
// always appended it survives the round trip whole.
void tst_QAESEncryption::isoPaddingKeepsTrailingMarker()
{
    QFETCH(int, mode);
    const QByteArray key(32, '\x44');
    const QByteArray iv(16, '\x55');

    // The texts are 16, 32 and 32 bytes long, all whole blocks. The second ends in 00 80, so a
    // removal that went on past the appended marker would eat into the text's own zero as well.
    for (const QByteArray &text :
         {QByteArray(15, 'p') + h("80"), QByteArray(30, 'p') + h("0080"), QByteArray(31, 'p') + h("80")}) {
        const QByteArray encrypted = QAESEncryption::Crypt(QAESEncryption::Aes256, Mode(mode), text, key, iv,
                                                           QAESEncryption::IsoPadding);
        // A whole extra block is added: 16 bytes become 32, and 32 become 48.
        QCOMPARE(encrypted.size(), text.size() + 16);
        const QByteArray decrypted =
            QAESEncryption::Decrypt(QAESEncryption::Aes256, Mode(mode), encrypted, key, iv);
        QCOMPARE(hex(QAESEncryption::RemovePadding(decrypted, QAESEncryption::IsoPadding)), hex(text));
    }

    // 15 bytes take one block ending in the marker.
    const QByteArray encrypted = QAESEncryption::Crypt(
        QAESEncryption::Aes256, Mode(mode), QByteArray(15, 'p'), key, iv, QAESEncryption::IsoPadding);
    QCOMPARE(encrypted.size(), 16);
    const QByteArray decrypted =
        QAESEncryption::Decrypt(QAESEncryption::Aes256, Mode(mode), encrypted, key, iv);
    // QByteArray::at returns char, which is signed on many platforms, so 0x80 would come out as
    // -128. The casts compare it as 128 on both sides.
    QCOMPARE(quint8(decrypted.at(15)), quint8(0x80));
}

// These rows call the removal on bytes written by hand, which reaches input that encoding with the
// same scheme would not produce. For malformed padding the rule is to return the input unchanged
// rather than to fail.
void tst_QAESEncryption::removePadding_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    const int zero = QAESEncryption::ZeroPadding;
    const int pkcs7 = QAESEncryption::Pkcs7Padding;
    const int iso = QAESEncryption::IsoPadding;

    QTest::newRow("zero: empty") << zero << QByteArray() << QByteArray();
    QTest::newRow("zero: trailing zeros go") << zero << h("616200000000") << h("6162");
    // Removal works from the end and stops at the first non-zero byte, so the 00 between 61 and 62
    // stays.
    QTest::newRow("zero: inner zero stays") << zero << h("61006200") << h("610062");
    QTest::newRow("zero: nothing to remove") << zero << h("6162") << h("6162");
    QTest::newRow("zero: only zeros give empty") << zero << QByteArray(16, '\0') << QByteArray();

    QTest::newRow("pkcs7: empty") << pkcs7 << QByteArray() << QByteArray();
    QTest::newRow("pkcs7: two bytes") << pkcs7 << h("61620202") << h("6162");
    // Only the last byte counts: 03 takes off 63, 01 and 03, although the first two of these are
    // not 03.
    QTest::newRow("pkcs7: removed bytes are not compared") << pkcs7 << h("61626301") + h("03") << h("6162");
    // A count of 0 removes nothing, so the last byte stays as well.
    QTest::newRow("pkcs7: last byte 00 unchanged") << pkcs7 << h("616200") << h("616200");
    // Read as a signed byte, 0x80 is -128 and 0xff in the next row is -1. Neither is a positive
    // count, so the text stays.
    QTest::newRow("pkcs7: last byte 80 unchanged") << pkcs7 << h("616280") << h("616280");
    QTest::newRow("pkcs7: last byte ff unchanged") << pkcs7 << h("6162ff") << h("6162ff");
    // Read as a signed byte: 0x80 and above never count, however long the text.
    QTest::newRow("pkcs7: 200 bytes ending in 80 unchanged")
        << pkcs7 << QByteArray(199, '\x80') + h("80") << QByteArray(199, '\x80') + h("80");
    QTest::newRow("pkcs7: 300 bytes ending in ff unchanged")
        << pkcs7 << QByteArray(299, 'a') + h("ff") << QByteArray(299, 'a') + h("ff");
    // The count 4 is more than the 3 bytes there are, so nothing is cut.
    QTest::newRow("pkcs7: count above length unchanged") << pkcs7 << h("616204") << h("616204");
    // A count equal to the length is still valid: 03 on 3 bytes leaves an empty text.
    QTest::newRow("pkcs7: count equal to length gives empty") << pkcs7 << h("616203") << QByteArray();
    QTest::newRow("pkcs7: whole block") << pkcs7 << QByteArray(16, '\x10') << QByteArray();

    QTest::newRow("iso: empty") << iso << QByteArray() << QByteArray();
    QTest::newRow("iso: marker alone") << iso << h("616280") << h("6162");
    QTest::newRow("iso: marker and zeros") << iso << h("6162800000") << h("6162");
    // The two zeros and one 80 go; the earlier 80 is text and stays.
    QTest::newRow("iso: only the last marker goes") << iso << h("6180800000") << h("6180");
    QTest::newRow("iso: whole block of padding") << iso << h("80") + QByteArray(15, '\0') << QByteArray();
    QTest::newRow("iso: no marker unchanged") << iso << h("61620000") << h("61620000");
    // Behind the trailing zero stands 62, not the marker, so the 80 further in is not considered
    // and even the zero is kept.
    QTest::newRow("iso: marker not last non-zero") << iso << h("61806200") << h("61806200");
    // With no marker in front of them the zeros do not count as padding. The zero scheme returns
    // an empty array for the same input.
    QTest::newRow("iso: only zeros unchanged") << iso << QByteArray(16, '\0') << QByteArray(16, '\0');
    // A value written before the marker was always appended: 16 bytes, nothing added, so
    // text without a trailing 0x80 is left as it is.
    QTest::newRow("iso: full block without marker") << iso << QByteArray(16, 'x') << QByteArray(16, 'x');
    // Here the 80 is text, but nothing in the bytes shows that, so it is taken as a marker and 15
    // bytes remain.
    QTest::newRow("iso: full block ending in 80 loses it")
        << iso << QByteArray(15, 'x') + h("80") << QByteArray(15, 'x');

    QTest::newRow("unknown scheme: unchanged") << 7 << h("6162800000") << h("6162800000");
}

void tst_QAESEncryption::removePadding()
{
    QFETCH(int, padding);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(hex(QAESEncryption::RemovePadding(input, Padding(padding))), hex(expected));
}

// Unlike the static RemovePadding, the member takes no scheme and uses the one given to the
// constructor. The same five bytes tell the two engines apart: PKCS#7 reads the last 03 as a count
// and leaves 6162, while ISO finds no 80 and returns them unchanged.
void tst_QAESEncryption::instanceRemovePaddingUsesEnginePadding()
{
    const QByteArray text = h("6162030303");
    QAESEncryption pkcs7(QAESEncryption::Aes128, QAESEncryption::Cbc, QAESEncryption::Pkcs7Padding);
    QAESEncryption iso(QAESEncryption::Aes128, QAESEncryption::Cbc, QAESEncryption::IsoPadding);
    QCOMPARE(hex(pkcs7.removePadding(text)), QStringLiteral("6162"));
    QCOMPARE(hex(iso.removePadding(text)), hex(text));
}

// Each row breaks one condition and keeps the others valid, so an empty result can be traced to
// that condition. The 32-byte input of the first group is two whole blocks, which rules out the
// input length as the cause when decoding.
void tst_QAESEncryption::failures_data()
{
    QTest::addColumn<bool>("encode");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("keySize");
    QTest::addColumn<int>("ivSize");
    QTest::addColumn<int>("inputSize");

    for (bool encode : {true, false}) {
        const char *op = encode ? "encode" : "decode";
        QTest::addRow("%s: 31-byte key for AES-256", op)
            << encode << int(QAESEncryption::Aes256) << int(QAESEncryption::Cbc) << 31 << 16 << 32;
        // 32 bytes would be a valid AES-256 key; for AES-128 it must be refused, not cut to its
        // first 16 bytes.
        QTest::addRow("%s: 32-byte key for AES-128", op)
            << encode << int(QAESEncryption::Aes128) << int(QAESEncryption::Ecb) << 32 << 0 << 32;
        QTest::addRow("%s: empty key", op)
            << encode << int(QAESEncryption::Aes192) << int(QAESEncryption::Ecb) << 0 << 0 << 32;
        for (int mode = QAESEncryption::Cbc; mode <= QAESEncryption::Ofb; ++mode) {
            // No IV at all, and one byte to either side of the required 16. ECB is not in this
            // loop because it does not look at the IV.
            for (int ivSize : {0, 15, 17}) {
                QTest::addRow("%s: %s with %d-byte IV", op, modeName(mode), ivSize)
                    << encode << int(QAESEncryption::Aes256) << mode << 32 << ivSize << 32;
            }
        }
        QTest::addRow("%s: mode 7", op) << encode << int(QAESEncryption::Aes256) << 7 << 32 << 16 << 32;
    }
    // These rows are for decoding only: encoding pads such lengths, but a ciphertext has to be
    // whole blocks in all four modes, including CFB and OFB. Length 0 is missing because an empty
    // ciphertext is valid and decodes to an empty text.
    for (int mode = QAESEncryption::Ecb; mode <= QAESEncryption::Ofb; ++mode) {
        for (int inputSize : {1, 15, 17, 31}) {
            QTest::addRow("decode: %s with %d bytes", modeName(mode), inputSize)
                << false << int(QAESEncryption::Aes128) << mode << 16 << 16 << inputSize;
        }
    }
}

void tst_QAESEncryption::failures()
{
    QFETCH(bool, encode);
    QFETCH(int, level);
    QFETCH(int, mode);
    QFETCH(int, keySize);
    QFETCH(int, ivSize);
    QFETCH(int, inputSize);

    const QByteArray key(keySize, '\x01');
    const QByteArray iv(ivSize, '\x02');
    const QByteArray input(inputSize, '\x03');
    // Each row runs under all three schemes, since the refusal must not depend on the padding.
    for (int padding = QAESEncryption::ZeroPadding; padding <= QAESEncryption::IsoPadding; ++padding) {
        QAESEncryption engine(Aes(level), static_cast<Mode>(mode), Padding(padding));
        const QByteArray result = encode ? engine.encode(input, key, iv) : engine.decode(input, key, iv);
        // A failure is reported as an empty array. The message names the scheme because the row
        // name does not contain it, and QVERIFY2 leaves the test at the first scheme that fails.
        QVERIFY2(result.isEmpty(), paddingName(padding));
    }
}

// The 5-byte row matters most: the other modes refuse an IV of that length, while ECB must encrypt
// as usual.
void tst_QAESEncryption::ecbIgnoresIv_data()
{
    QTest::addColumn<QByteArray>("iv");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("5 bytes") << QByteArray(5, '\x07');
    QTest::newRow("16 bytes") << QByteArray(16, '\x07');
}

void tst_QAESEncryption::ecbIgnoresIv()
{
    QFETCH(QByteArray, iv);
    const QByteArray key = h(kNistKey128);
    const QByteArray plain = h(kNistPlain);
    const QByteArray cipher = QAESEncryption::Crypt(QAESEncryption::Aes128, QAESEncryption::Ecb, plain, key,
                                                    iv, QAESEncryption::ZeroPadding);
    // The first block of the F.1.1 ciphertext, expected whatever the IV holds.
    QCOMPARE(hex(cipher.left(16)), QStringLiteral("3ad77bb40d7a3660a89ecaf32466ef97"));
    QCOMPARE(hex(QAESEncryption::Decrypt(QAESEncryption::Aes128, QAESEncryption::Ecb, cipher, key, iv)),
             hex(plain));
}

// Neither the key's content nor the padding is checked on the way back.
void tst_QAESEncryption::wrongKeyGivesBytesOfInputLength()
{
    // 37 bytes, which each of the three schemes fills up to 48, so the ciphertext has three
    // blocks.
    const QByteArray plain = "Ein Passwort mit mehr als einem Block";
    const QByteArray iv(16, '\x09');
    const QByteArray cipher =
        QAESEncryption::Crypt(QAESEncryption::Aes256, QAESEncryption::Cbc, plain, QByteArray(32, 'k'), iv);
    // The keys differ only in the case of their letter. Both have 32 bytes, so the length check
    // passes and decryption runs through to the end.
    const QByteArray wrong =
        QAESEncryption::Decrypt(QAESEncryption::Aes256, QAESEncryption::Cbc, cipher, QByteArray(32, 'K'), iv);
    // A wrong key is no failure to the engine: it returns 48 bytes, not an empty array. A caller
    // who must recognise a wrong key needs some check of its own on the result.
    QCOMPARE(wrong.size(), cipher.size());
    QVERIFY(!wrong.startsWith(plain.left(16)));
}

void tst_QAESEncryption::byteXor_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<QByteArray>("expected");

    // The result is as long as the shorter side, whichever argument that is. Byte by byte, ff ^ 0f
    // = f0 and 00 ^ 0f = 0f, for five bytes.
    QTest::newRow("16 and 5 bytes give 5")
        << h("ff00ff00ff00ff00ff00ff00ff00ff00") << h("0f0f0f0f0f") << h("f00ff00ff0");
    QTest::newRow("5 and 16 bytes give 5")
        << h("0f0f0f0f0f") << h("ff00ff00ff00ff00ff00ff00ff00ff00") << h("f00ff00ff0");
    QTest::newRow("equal lengths") << h("0123456789abcdef") << h("fedcba9876543210") << h("ffffffffffffffff");
    // The shorter side has length 0, so the result is empty.
    QTest::newRow("one side empty") << QByteArray() << h("0102") << QByteArray();
}

void tst_QAESEncryption::byteXor()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(QByteArray, expected);
    QAESEncryption engine(QAESEncryption::Aes128, QAESEncryption::Ecb);
    QCOMPARE(hex(engine.byteXor(a, b)), hex(expected));
}

void tst_QAESEncryption::printArray()
{
    QAESEncryption engine(QAESEncryption::Aes128, QAESEncryption::Ecb);
    const uint8_t bytes[] = {0x00, 0x7f, 0x80, 0xab, 0xff};
    // Each byte gives two lowercase digits with its leading zero kept, so 0x00 becomes 00; values
    // from 0x80 up print as unsigned.
    QCOMPARE(engine.printArray(bytes, 5), QStringLiteral("007f80abff"));
    QCOMPARE(engine.printArray(bytes, 0), QString());
    // A null pointer gives an empty string even with a length of 3, so it is not read. QCOMPARE
    // treats a null and an empty QString as equal, so either would pass.
    QCOMPARE(engine.printArray(nullptr, 3), QString());
}

// The guiless main creates a QCoreApplication, so the tests need no display. The moc include below
// is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_QAESEncryption)
#include "tst_qaesencryption.moc"
