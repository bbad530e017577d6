// Prints the AES engine's throughput (MB/s) for every key size and mode, both directions,
// and the time of one vault encryption and decryption of a typical password.
//
// Usage: bench_crypto [megabytes per measurement, default 4]

#include "bench/common/BestOf.h"
#include "config/Config.h"
#include "crypto/Crypto.h"
#include "crypto/QAESEncryption.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSettings>

#include <cstdio>

namespace
{

// The fixed seed restarts the same sequence on every call, so all runs work on identical data and
// a shorter result is a prefix of a longer one: the 16-byte iv equals the first 16 bytes of the
// text.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(1234);
    for (char &c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An argument that is not a number converts to 0 and is raised to 1, so the text is never
    // empty.
    const int megabytes = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 4;
    const QByteArray text = randomBytes(megabytes * 1024 * 1024);
    const QByteArray iv = randomBytes(16);
    const char *levelNames[] = {"AES-128", "AES-192", "AES-256"};
    const char *modeNames[] = {"ECB", "CBC", "CFB", "OFB"};

    std::printf("AES engine, %d MiB per measurement, best of 3\n", megabytes);
    std::printf("%-8s %-4s %14s %14s\n", "key", "mode", "encode MB/s", "decode MB/s");
    for (int level = 0; level < 3; ++level) {
        // Gives 16, 24 and 32 bytes for levels 0, 1 and 2. The loop indices are also cast to the
        // engine's enums, so both name arrays must keep the enums' order.
        const QByteArray key = randomBytes(16 + 8 * level);
        for (int mode = 0; mode < 4; ++mode) {
            QAESEncryption engine(QAESEncryption::Aes(level), QAESEncryption::Mode(mode),
                                  QAESEncryption::ZeroPadding);
            QByteArray cipher;
            // The ciphertext outlives the timing because the decode measurement below takes it as
            // input.
            const double enc = bestSeconds(3, [&] { cipher = engine.encode(text, key, iv); });
            QByteArray plain;
            const double dec = bestSeconds(3, [&] { plain = engine.decode(cipher, key, iv); });
            // Checked outside the timed calls; a mismatch ends the benchmark before a speed is
            // printed for that combination.
            if (plain != text) {
                std::fprintf(stderr, "round trip failed: %s %s\n", levelNames[level], modeNames[mode]);
                return 1;
            }
            // Sizes are in MiB but speeds in units of 1e6 bytes: 4 MiB (4194304 bytes) in 0.01 s
            // prints 419.4.
            std::printf("%-8s %-4s %14.1f %14.1f\n", levelNames[level], modeNames[mode],
                        text.size() / enc / 1e6, text.size() / dec / 1e6);
        }
    }

    // The vault on a configuration file of its own beside the benchmark.
    QFile::remove(Config::filePath());
    QSettings *config = Config::open();
    config->beginGroup(QLatin1String(Config::GroupUser));
    // The key is stored before the vault is constructed, and the settings object stays alive until
    // the last decryption is done.
    config->setValue(QLatin1String(Config::Key), QStringLiteral("00112233445566778899aabbccddeeff"));
    config->endGroup();
    Crypto::Crypto vault;
    // The umlaut and the sharp s take two bytes each in UTF-8, so these 18 characters are reported
    // as 20 bytes.
    const QString password = QStringLiteral("Grüße aus Skarvenn");
    const int calls = 2000;
    QString stored;
    // Each timing covers a batch of 2000 calls, divided out when printing: 0.01 s per batch is 5
    // us per call.
    const double enc = bestSeconds(3, [&] {
        for (int i = 0; i < calls; ++i)
            stored = vault.EncryptBase64(password);
    });
    QString back;
    const double dec = bestSeconds(3, [&] {
        for (int i = 0; i < calls; ++i)
            back = vault.DecryptBase64(stored);
    });
    delete config;
    if (back != password) {
        std::fprintf(stderr, "vault round trip failed\n");
        return 1;
    }
    std::printf("vault, %d-byte password: EncryptBase64 %.1f us/call, DecryptBase64 %.1f us/call\n",
                int(password.toUtf8().size()), enc / calls * 1e6, dec / calls * 1e6);
    return 0;
}
