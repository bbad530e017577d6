// The password vault on a real configuration file beside the test executable.

#include "config/Config.h"
#include "crypto/Crypto.h"
#include "crypto/QAESEncryption.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QTextCodec>
#include <QtTest>

#include <memory>

namespace
{

const QString kKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");

QByteArray sha256(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

QByteArray md5(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5);
}

// What earlier versions stored: the marker only when the text does not fill its last
// block, nothing at a block boundary.
QString legacyStoredForm(const QString &seed, const QByteArray &password, const QString &key)
{
    QByteArray padded = password;
    if (padded.size() % 16) {
        padded.append('\x80');
        while (padded.size() % 16)
            padded.append('\0');
    }
    const QByteArray cipher = QAESEncryption::Crypt(QAESEncryption::Aes256, QAESEncryption::Cbc, padded,
                                                    sha256(key), md5(seed), QAESEncryption::ZeroPadding);
    return seed + QString::fromLatin1(cipher.toBase64());
}

// A stored value as the current version writes it (the marker always appended), with a seed
// of the caller's choosing, so that the bytes a wrong key yields are the same in every run.
QString storedForm(const QString &seed, const QByteArray &password, const QString &key)
{
    const QByteArray cipher = QAESEncryption::Crypt(QAESEncryption::Aes256, QAESEncryption::Cbc, password,
                                                    sha256(key), md5(seed), QAESEncryption::IsoPadding);
    return seed + QString::fromLatin1(cipher.toBase64());
}

// The padded plaintext inside a stored value, decrypted by hand.
QByteArray paddedPlaintext(const QString &stored, const QString &key)
{
    return QAESEncryption::Decrypt(QAESEncryption::Aes256, QAESEncryption::Cbc,
                                   QByteArray::fromBase64(stored.mid(32).toLatin1()), sha256(key),
                                   md5(stored.left(32)));
}

} // namespace

class tst_CryptoVault : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void utf8WhateverTheLocale_data();
    void utf8WhateverTheLocale();
    void seed();
    void sameSecondDiffers();
    void storedValueSurvivesIniFile();
    void oldStoredForm_data();
    void oldStoredForm();
    void zeroByteEndsPassword();
    void changedKey();
    void missingKey();
    void malformed_data();
    void malformed();
    void checked_data();
    void checked();

private:
    void setKey(const QString &key);
    void removeKey();

    std::unique_ptr<QSettings> config;
    std::unique_ptr<Crypto::Crypto> vault;
    QTextCodec *localeCodec = nullptr;
};

void tst_CryptoVault::init()
{
    localeCodec = QTextCodec::codecForLocale();
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/Kelvor.kv"));
    config.reset(Config::open());
    setKey(kKey);
    vault = std::make_unique<Crypto::Crypto>();
}

void tst_CryptoVault::cleanup()
{
    vault.reset();
    config.reset();
    QTextCodec::setCodecForLocale(localeCodec);
}

void tst_CryptoVault::setKey(const QString &key)
{
    config->beginGroup(QLatin1String(Config::GroupUser));
    config->setValue(QLatin1String(Config::Key), key);
    config->endGroup();
    config->sync();
}

void tst_CryptoVault::removeKey()
{
    config->beginGroup(QLatin1String(Config::GroupUser));
    config->remove(QLatin1String(Config::Key));
    config->endGroup();
    config->sync();
}

void tst_CryptoVault::roundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("storedLength");

    // With the marker always appended: 32 seed characters + Base64 of 16, 32 or 48 bytes.
    QTest::newRow("empty") << QString() << 56;
    QTest::newRow("1 byte") << QStringLiteral("x") << 56;
    QTest::newRow("15 bytes") << QStringLiteral("abcdefghijklmno") << 56;
    QTest::newRow("16 bytes") << QStringLiteral("abcdefghijklmnop") << 76;
    QTest::newRow("17 bytes") << QStringLiteral("abcdefghijklmnopq") << 76;
    QTest::newRow("31 bytes") << QString(31, QLatin1Char('w')) << 76;
    QTest::newRow("32 bytes") << QString(32, QLatin1Char('w')) << 96;
    QTest::newRow("umlauts") << QStringLiteral("Grüße aus Skarvenn") << 76; // 20 UTF-8 bytes
    // 14 ASCII characters and U+00C0, whose UTF-8 form C3 80 ends the 16 bytes in 0x80.
    QTest::newRow("16 bytes ending in 0x80") << QStringLiteral("abcdefghijklmn\u00c0") << 76;
    QTest::newRow("outside Latin-1") << QStringLiteral("\u20ac\u0416\u4e2d!") << 56;
    QTest::newRow("punctuation") << QStringLiteral("a;b=c,d\"e\\f#g") << 56;
}

void tst_CryptoVault::roundTrip()
{
    QFETCH(QString, password);
    QFETCH(int, storedLength);

    const QString stored = vault->EncryptBase64(password);
    QCOMPARE(stored.size(), storedLength);
    QCOMPARE(vault->DecryptBase64(stored), password);
    bool ok = false;
    QCOMPARE(vault->DecryptBase64(stored, &ok), password);
    QVERIFY(ok);

    // A second vault on the same file (the settings dialog and the main window own one
    // each) reads it as well.
    Crypto::Crypto other;
    QCOMPARE(other.DecryptBase64(stored), password);
}

void tst_CryptoVault::utf8WhateverTheLocale_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("umlauts") << QStringLiteral("Käsebrötchen");
    QTest::newRow("sharp s at a block boundary") << QStringLiteral("abcdefghijklmnß");
    QTest::newRow("outside Latin-1") << QStringLiteral("Пароль");
}

// The password goes in as UTF-8 and comes out as UTF-8, also under a Latin-1 locale.
void tst_CryptoVault::utf8WhateverTheLocale()
{
    QFETCH(QString, password);
    QTextCodec *latin1 = QTextCodec::codecForName("ISO-8859-1");
    QVERIFY(latin1);
    QTextCodec::setCodecForLocale(latin1);
    QCOMPARE(QTextCodec::codecForLocale(), latin1);

    const QString stored = vault->EncryptBase64(password);
    QCOMPARE(vault->DecryptBase64(stored), password);
    QCOMPARE(QAESEncryption::RemovePadding(paddedPlaintext(stored, kKey), QAESEncryption::IsoPadding),
             password.toUtf8());
}

void tst_CryptoVault::seed()
{
    const QByteArray alphabet(Crypto::Crypto::SeedAlphabet);
    QCOMPARE(alphabet.size(), 70);
    QCOMPARE(alphabet.left(10), QByteArray("0123456789"));
    QCOMPARE(alphabet.mid(18, 26), QByteArray("abcdefghijklmnopqrstuvwxyz"));
    QCOMPARE(alphabet.mid(44), QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    const QByteArray punctuation = alphabet.mid(10, 8);
    for (char c : punctuation) {
        QVERIFY2(QChar::fromLatin1(c).isPunct() || QChar::fromLatin1(c).isSymbol(),
                 QByteArray(1, c).constData());
        // Characters that the INI format quotes or escapes, or that start a comment.
        QVERIFY(!QByteArray(";\"\\=,#% @[]").contains(c));
    }
    QSet<char> distinct;
    for (char c : alphabet)
        distinct.insert(c);
    QCOMPARE(distinct.size(), 70);

    // 2000 seeds: every character is drawn from the alphabet, and every alphabet entry
    // turns up (a missing one would be a broken draw; its chance is about e^-900).
    QSet<QString> seeds;
    QSet<QChar> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString s = vault->generateIv();
        QCOMPARE(s.size(), 32);
        for (QChar c : s) {
            QVERIFY2(c.unicode() < 128 && alphabet.contains(char(c.unicode())), qPrintable(s));
            seen.insert(c);
        }
        seeds.insert(s);
    }
    QCOMPARE(seen.size(), 70);
    QCOMPARE(seeds.size(), 2000);

    // The stored value starts with such a seed.
    const QString stored = vault->EncryptBase64(QStringLiteral("geheim"));
    for (QChar c : stored.left(32))
        QVERIFY(alphabet.contains(char(c.unicode())));
}

void tst_CryptoVault::sameSecondDiffers()
{
    const QString password = QStringLiteral("geheim");
    const QString first = vault->EncryptBase64(password);
    const QString second = vault->EncryptBase64(password);
    QVERIFY(first != second);
    QVERIFY(first.left(32) != second.left(32));
    QVERIFY(first.mid(32) != second.mid(32));
    QCOMPARE(vault->DecryptBase64(first), password);
    QCOMPARE(vault->DecryptBase64(second), password);
}

// Seed characters and Base64 text come back unchanged from the INI file.
void tst_CryptoVault::storedValueSurvivesIniFile()
{
    const QString alphabetValue = QString::fromLatin1(Crypto::Crypto::SeedAlphabet);
    QStringList values{alphabetValue + QStringLiteral("+/+/ab==")};
    for (int i = 0; i < 20; ++i)
        values << vault->EncryptBase64(QStringLiteral("Passwort %1").arg(i));

    config->beginGroup(QLatin1String(Config::GroupUser));
    for (int i = 0; i < values.size(); ++i)
        config->setValue(QStringLiteral("pass%1").arg(i), values.at(i));
    config->endGroup();
    config->sync();
    QCOMPARE(config->status(), QSettings::NoError);

    // A copy under another name is read from disk, not from the settings cache.
    const QString copy = QCoreApplication::applicationDirPath() + QStringLiteral("/copy.kv");
    QFile::remove(copy);
    QVERIFY(QFile::copy(Config::filePath(), copy));
    {
        QSettings reread(copy, QSettings::IniFormat);
        reread.setIniCodec("UTF-8");
        reread.beginGroup(QLatin1String(Config::GroupUser));
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(reread.value(QStringLiteral("pass%1").arg(i)).toString(), values.at(i));
        reread.endGroup();
    }
    QFile::remove(copy);
    for (int i = 1; i < values.size(); ++i)
        QCOMPARE(vault->DecryptBase64(values.at(i)), QStringLiteral("Passwort %1").arg(i - 1));
}

void tst_CryptoVault::oldStoredForm_data()
{
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("storedLength");

    // Earlier versions drew their seeds from another set of punctuation characters.
    const QString seed = QStringLiteral("a1#%^~@?Zz09xyXYabcdefghijKLMNOP");
    QTest::newRow("empty: seed alone") << seed << QString() << 32;
    QTest::newRow("1 byte") << seed << QStringLiteral("x") << 56;
    QTest::newRow("15 bytes") << seed << QStringLiteral("abcdefghijklmno") << 56;
    QTest::newRow("16 bytes: nothing appended") << seed << QStringLiteral("abcdefghijklmnop") << 56;
    QTest::newRow("17 bytes") << seed << QStringLiteral("abcdefghijklmnopq") << 76;
    QTest::newRow("32 bytes: nothing appended") << seed << QString(32, QLatin1Char('Q')) << 76;
    QTest::newRow("umlauts") << seed << QStringLiteral("Grüße") << 56;
}

void tst_CryptoVault::oldStoredForm()
{
    QFETCH(QString, seed);
    QFETCH(QString, password);
    QFETCH(int, storedLength);

    const QString stored = legacyStoredForm(seed, password.toUtf8(), kKey);
    QCOMPARE(stored.size(), storedLength);
    QCOMPARE(vault->DecryptBase64(stored), password);
}

// The password is the decrypted text up to its first zero byte.
void tst_CryptoVault::zeroByteEndsPassword()
{
    const QString seed = QStringLiteral("0123456789abcdefghijABCDEFGHIJ!$");
    const QByteArray withZero("abc\0def", 7);
    QCOMPARE(vault->DecryptBase64(legacyStoredForm(seed, withZero, kKey)), QStringLiteral("abc"));
    QCOMPARE(vault->DecryptBase64(legacyStoredForm(seed, QByteArray(20, '\0'), kKey)), QString());
}

// A new "key" (the old one deleted and generated anew) turns the stored password into
// garbage; the original key brings it back, since the key is read at every call.
void tst_CryptoVault::changedKey()
{
    const QStringList passwords{QStringLiteral("geheim"), QStringLiteral("abcdefghijklmnop"),
                                QStringLiteral("Grüße aus Skarvenn, 31 Zeichen!")};
    QStringList stored;
    for (const QString &password : passwords)
        stored << vault->EncryptBase64(password);

    setKey(QStringLiteral("ffeeddccbbaa99887766554433221100"));
    for (int i = 0; i < passwords.size(); ++i) {
        const QString garbage = vault->DecryptBase64(stored.at(i));
        QVERIFY(garbage != passwords.at(i));
        QVERIFY(!garbage.contains(QChar(0)));
    }

    setKey(kKey);
    for (int i = 0; i < passwords.size(); ++i)
        QCOMPARE(vault->DecryptBase64(stored.at(i)), passwords.at(i));
}

void tst_CryptoVault::missingKey()
{
    removeKey();
    const QString stored = vault->EncryptBase64(QStringLiteral("ohne Schlüssel"));
    QCOMPARE(vault->DecryptBase64(stored), QStringLiteral("ohne Schlüssel"));
    // A missing key is the empty text.
    QCOMPARE(QAESEncryption::RemovePadding(paddedPlaintext(stored, QString()), QAESEncryption::IsoPadding),
             QByteArray("ohne Schlüssel"));
}

void tst_CryptoVault::malformed_data()
{
    QTest::addColumn<QString>("stored");

    const QString seed = QStringLiteral("0123456789abcdefghijABCDEFGHIJ!$");
    const QString valid = legacyStoredForm(seed, "abcdefghijklmnopq", kKey); // 32 + 64

    QTest::newRow("empty") << QString();
    QTest::newRow("short") << QStringLiteral("abc");
    QTest::newRow("seed only") << seed;
    QTest::newRow("seed and one character") << seed + QStringLiteral("Q");
    QTest::newRow("not Base64") << seed + QStringLiteral("!!!!....????****");
    QTest::newRow("not Latin-1") << seed + QString(24, QChar(0x4e2d));
    QTest::newRow("15 bytes") << seed + QString::fromLatin1(QByteArray(15, 'c').toBase64());
    QTest::newRow("17 bytes") << seed + QString::fromLatin1(QByteArray(17, 'c').toBase64());
    QTest::newRow("truncated") << valid.left(valid.size() - 4);
    QTest::newRow("one byte too many")
        << seed + QString::fromLatin1((QByteArray::fromBase64(valid.mid(32).toLatin1()) + 'x').toBase64());
}

void tst_CryptoVault::malformed()
{
    QFETCH(QString, stored);
    QCOMPARE(vault->DecryptBase64(stored), QString());
    // Checked, each is a failure; only the seed alone is a password (the empty one, as
    // earlier versions stored it).
    bool ok = true;
    QCOMPARE(vault->DecryptBase64(stored, &ok), QString());
    QCOMPARE(ok, stored.size() == Crypto::Crypto::SeedLength);
}

void tst_CryptoVault::checked_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("key"); // the key in force when decrypting
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("password");

    const QString seed = QStringLiteral("0123456789abcdefghijABCDEFGHIJ!$");
    const QString other = QStringLiteral("ffeeddccbbaa99887766554433221100");
    const QByteArray sixteen("abcdefghijklmnop");
    const QString umlauts = QStringLiteral("Grüße aus Skarvenn, 31 Zeichen!");

    QTest::newRow("current form") << storedForm(seed, "geheim", kKey) << kKey << true
                                  << QStringLiteral("geheim");
    QTest::newRow("earlier form, text filling its block")
        << legacyStoredForm(seed, sixteen, kKey) << kKey << true << QString::fromLatin1(sixteen);
    // The last byte of the text looks like a marker; without it the text is not UTF-8.
    QTest::newRow("earlier form, 16 bytes ending in 0x80")
        << legacyStoredForm(seed, QStringLiteral("abcdefghijklmn\u00c0").toUtf8(), kKey) << kKey << true
        << QStringLiteral("abcdefghijklmn\u00c0");
    QTest::newRow("earlier empty password: the seed alone") << seed << kKey << true << QString();

    // The key deleted (read as empty) or generated anew: the bytes are garbage.
    QTest::newRow("key deleted") << storedForm(seed, "geheim", kKey) << QString() << false << QString();
    QTest::newRow("another key, short") << storedForm(seed, "geheim", kKey) << other << false << QString();
    QTest::newRow("another key, 16 bytes") << storedForm(seed, sixteen, kKey) << other << false << QString();
    QTest::newRow("another key, earlier form of 16 bytes")
        << legacyStoredForm(seed, sixteen, kKey) << other << false << QString();
    QTest::newRow("another key, umlauts")
        << storedForm(seed, umlauts.toUtf8(), kKey) << other << false << QString();

    // Decrypted under the right key, yet no password a line could hold.
    QTest::newRow("a zero byte inside")
        << storedForm(seed, QByteArray("abc\0def", 7), kKey) << kKey << false << QString();
    QTest::newRow("zeros only") << storedForm(seed, QByteArray(20, '\0'), kKey) << kKey << false << QString();
    QTest::newRow("a control character")
        << storedForm(seed, "ab\x1b[31m", kKey) << kKey << false << QString();
    QTest::newRow("invalid UTF-8") << storedForm(seed, "ab\xff", kKey) << kKey << false << QString();
    QTest::newRow("padding longer than a block")
        << legacyStoredForm(seed, QByteArray("abc\x80") + QByteArray(28, '\0'), kKey) << kKey << false
        << QString();
    QTest::newRow("zeros without a marker")
        << legacyStoredForm(seed, QByteArray("abcdefghijklmn\0\0", 16), kKey) << kKey << false << QString();
    QTest::newRow("a seed with a blank")
        << storedForm(QStringLiteral("0123456789abcdefghij BCDEFGHIJ!$"), "geheim", kKey) << kKey << false
        << QString();
}

// Whether a stored value held a password under the key in force: told without a check value
// in the stored form.
void tst_CryptoVault::checked()
{
    QFETCH(QString, stored);
    QFETCH(QString, key);
    QFETCH(bool, ok);
    QFETCH(QString, password);
    if (key.isEmpty())
        removeKey();
    else
        setKey(key);
    bool decrypted = !ok;
    QCOMPARE(vault->DecryptBase64(stored, &decrypted), password);
    QCOMPARE(decrypted, ok);
}

QTEST_GUILESS_MAIN(tst_CryptoVault)
#include "tst_crypto_vault.moc"
