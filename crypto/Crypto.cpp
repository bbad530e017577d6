#include "crypto/Crypto.h"

#include "config/Config.h"
#include "crypto/QAESEncryption.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSettings>
#include <QTextCodec>

namespace Crypto
{

namespace
{

constexpr int BlockSize = 16;
constexpr unsigned char PaddingMarker = 0x80;

// Whether decrypted bytes can be a password typed into a line: valid UTF-8 throughout, and
// no control character (a NUL, a line end, an escape). Garbage from a wrong key almost never
// is.
bool readable(const QByteArray &bytes, QString *text)
{
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString decoded =
        QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    for (const QChar c : decoded) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u <= 0x9f))
            return false;
    }
    *text = decoded;
    return true;
}

} // namespace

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

QString Crypto::DecryptBase64(QString stored, bool *ok)
{
    *ok = false;
    if (stored.size() < SeedLength)
        return QString();
    // Seeds are printable ASCII (earlier versions drew them from other punctuation).
    for (const QChar c : stored.left(SeedLength)) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return QString();
    }
    const QString base64 = stored.mid(SeedLength);
    for (const QChar c : base64) {
        if (c.unicode() > 0x7f)
            return QString();
    }
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        base64.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() % BlockSize != 0)
        return QString();
    const QByteArray &ciphertext = decoded.decoded;
    // Earlier versions stored the empty password as the seed alone.
    if (ciphertext.isEmpty()) {
        *ok = base64.isEmpty();
        return QString();
    }

    const QByteArray iv = QCryptographicHash::hash(stored.left(SeedLength).toUtf8(), QCryptographicHash::Md5);
    const QByteArray padded = QAESEncryption::Decrypt(QAESEncryption::Aes256, QAESEncryption::Cbc, ciphertext,
                                                      userKey(), iv, QAESEncryption::ZeroPadding);
    if (padded.size() != ciphertext.size())
        return QString();

    // The padding is the marker and up to a block's worth of zeros after the text. A value of
    // an earlier version whose text filled its last block has none; its last byte may then
    // look like a marker, which only the text's validity tells apart.
    int marker = padded.size() - 1;
    while (marker >= 0 && padded.at(marker) == '\0')
        --marker;
    QString password;
    const bool endsInMarker = marker >= 0 && uchar(padded.at(marker)) == PaddingMarker;
    if (endsInMarker && padded.size() - marker <= BlockSize && readable(padded.left(marker), &password)) {
        *ok = true;
        return password;
    }
    if (marker == padded.size() - 1 && readable(padded, &password)) {
        *ok = true;
        return password;
    }
    return QString();
}

// The AES-256 key: SHA-256 of the installation's "key" value, read at every call so that a
// changed key takes effect at once. A missing key reads as the empty text.
QByteArray Crypto::userKey() const
{
    const QString keyText = Config::text(settings, Config::userKey(Config::Key));
    return QCryptographicHash::hash(keyText.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace Crypto
