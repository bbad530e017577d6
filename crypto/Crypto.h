#pragma once

// The password vault: the stored password as seed characters and AES-256-CBC ciphertext in
// Base64, with the key derived from the configuration's "key" value.

#include <QByteArray>
#include <QString>

class QSettings;

namespace Crypto
{

// Turns the game password into the stored text of the key "pass" and back.
//
// Stored form: 32 seed characters, then the Base64 text of the AES-256-CBC ciphertext of the
// password's UTF-8 bytes (ISO/IEC 7816-4 padding). The key is the SHA-256 of the
// installation's "key" value, read anew on every call; the IV is the MD5 of the seed.
class Crypto
{
public:
    Crypto();
    ~Crypto();
    Crypto(const Crypto &) = delete;
    Crypto &operator=(const Crypto &) = delete;

    QString generateIv();
    QString EncryptBase64(QString password);
    QString DecryptBase64(QString stored);
    // The same, and whether the stored value really held a password under the installation's
    // key. Without a check value in the stored form, a failure is told by what decryption
    // yields: a value that is no seed and whole blocks of Base64, a padding that is no
    // padding, or a text that is not valid UTF-8 or holds control characters (a password
    // typed into a line never does). A value encrypted under another key passes these checks
    // by chance only: none of 200,000 other keys did for passwords of 6, 16 and 33 bytes, in
    // either stored form. On failure the result is empty.
    QString DecryptBase64(QString stored, bool *ok);

    // Length of the seed in front of the ciphertext.
    static constexpr int SeedLength = 32;
    // The characters a seed is drawn from: digits, eight punctuation characters that need
    // no quoting in the INI file, lower case, upper case.
    static const char SeedAlphabet[];

private:
    QByteArray userKey() const;

    QSettings *settings;
};

} // namespace Crypto
