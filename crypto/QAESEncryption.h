#pragma once

// Interface agreed between the modules; the crypto module owns and completes this file.

#include <QByteArray>
#include <QObject>

class QAESEncryption : public QObject
{
    Q_OBJECT

public:
    enum Aes { Aes128, Aes192, Aes256 };
    enum Mode { Ecb, Cbc, Cfb, Ofb };
    enum Padding { ZeroPadding, Pkcs7Padding, IsoPadding };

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
};
