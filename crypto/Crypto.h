#pragma once

// Interface agreed between the modules; the crypto module owns and completes this file.

#include <QString>

class QSettings;

namespace Crypto {

// Turns the game password into the stored text of the key "pass" and back.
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

private:
    QSettings *settings;
};

} // namespace Crypto
