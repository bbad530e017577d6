#include "crypto/Crypto.h"

#include "config/Config.h"
#include "crypto/QAESEncryption.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSettings>

namespace Crypto
{

const char Crypto::SeedAlphabet[] = "0123456789"
                                    "!$&()*+-"
                                    "abcdefghijklmnopqrstuvwxyz"
                                    "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

static_assert(sizeof(Crypto::SeedAlphabet) - 1 == 70, "the seed alphabet has 70 characters");

Crypto::Crypto() : settings(Config::open()) {}

Crypto::~Crypto()
{
    delete settings;
}

QString Crypto::generateIv()
{
    // The seed becomes the IV, so it comes from the system's cryptographic source: every
    // encryption gets an unpredictable IV of its own, also several within one second.
    const quint32 alphabetSize = sizeof(SeedAlphabet) - 1;
    QRandomGenerator *random = QRandomGenerator::system();
    QString seed;
    seed.reserve(SeedLength);
    for (int i = 0; i < SeedLength; ++i)
        seed.append(QLatin1Char(SeedAlphabet[random->bounded(alphabetSize)]));
    return seed;
}

QString Crypto::EncryptBase64(QString password)
{
    const QString seed = generateIv();
    const QByteArray key = userKey();
    const QByteArray iv = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Md5);
    // UTF-8, like the way back in DecryptBase64: the password must not depend on the locale.
    const QByteArray ciphertext = QAESEncryption::Crypt(
        QAESEncryption::Aes256, QAESEncryption::Cbc, password.toUtf8(), key, iv, QAESEncryption::IsoPadding);
    return seed + QString::fromLatin1(ciphertext.toBase64());
}

QString Crypto::DecryptBase64(QString stored)
{
    const QByteArray key = userKey();
    const QByteArray iv = QCryptographicHash::hash(stored.left(SeedLength).toUtf8(), QCryptographicHash::Md5);
    // Characters outside the Base64 alphabet (or outside Latin-1, which become '?') are
    // skipped by the decoder.
    const QByteArray ciphertext = QByteArray::fromBase64(stored.mid(SeedLength).toLatin1());

    // A ciphertext that is not a whole number of blocks comes back empty. Values written
    // before every text got its padding marker (nothing appended at a block boundary)
    // still decrypt: removal leaves a text without a trailing marker alone.
    const QByteArray padded = QAESEncryption::Decrypt(QAESEncryption::Aes256, QAESEncryption::Cbc, ciphertext,
                                                      key, iv, QAESEncryption::ZeroPadding);
    QByteArray plain = QAESEncryption::RemovePadding(padded, QAESEncryption::IsoPadding);
    const int nul = plain.indexOf('\0');
    if (nul >= 0)
        plain.truncate(nul);
    return QString::fromUtf8(plain);
}

// The AES-256 key: SHA-256 of the installation's "key" value, read at every call so that a
// changed key takes effect at once. A missing key reads as the empty text.
QByteArray Crypto::userKey() const
{
    const QString keyText = Config::text(settings, Config::userKey(Config::Key));
    return QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace Crypto
