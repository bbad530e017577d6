// Kelvor.extras.kv as a file: past the size bound it is neither read nor written (the run works
// on a stand-in, the player is told once), a failed save says so and why, and a damaged file is
// copied aside, whole and owner-only, before it is written again (and not written at all when no
// copy can be made).

#include "config/Extras.h"
#include "tests/common/ScratchFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::unique_ptr<QSettings> extras()
{
    return std::unique_ptr<QSettings>(Extras::open());
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file of ours that says folded=1, with rules and a comment that pad it to `size` bytes.
QByteArray settingsOfSize(qint64 size)
{
    QByteArray bytes("[Anzeige]\nfolded=1\n[Regeln]\n");
    for (int n = 1; bytes.size() < size - 100; ++n)
        bytes += QByteArray::number(n) + "\\pattern=Zeile " + QByteArray::number(n) + "\n";
    bytes += "; " + QByteArray(int(size - bytes.size() - 3), 'x') + "\n";
    return bytes;
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0);
}

const Config::FullKey Folded = Extras::key(Extras::GroupView, Extras::FoldedButtons);
const Config::FullKey Echo = Extras::key(Extras::GroupView, Extras::EchoCommands);

} // namespace

class TestExtras : public QObject
{
    Q_OBJECT

    ScratchFixture m_scratch;
    rlimit m_fileLimit{};

    QString copyPath(int n = 1) const
    {
        return Extras::filePath() + QStringLiteral(".beschaedigt") + (n > 1 ? QString::number(n) : QString());
    }

    // Files larger than `bytes` cannot be written from here on (until cleanup()).
    bool limitFileSize(rlim_t bytes)
    {
        rlimit limit = m_fileLimit;
        limit.rlim_cur = bytes;
        return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &m_fileLimit) == 0);
        // Past the file size limit write() is to fail with EFBIG, not to kill the process.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    void init()
    {
        QVERIFY(m_scratch.enter());
        Config::takeNotices();
        for (int n = 1; n <= 3; ++n)
            QFile::remove(copyPath(n));
    }

    void cleanup()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_fileLimit);
        QFile::remove(Extras::filePath());
        QDir(Extras::filePath()).removeRecursively();
        for (int n = 1; n <= 3; ++n)
            QFile::remove(copyPath(n));
        m_scratch.leave();
    }

    void sizeBound_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("read");
        QTest::newRow("at the bound") << Config::MaxSettingsFile << false << true;
        QTest::newRow("one byte past it") << Config::MaxSettingsFile + 1 << false << false;
        QTest::newRow("far past it") << 8 * Config::MaxSettingsFile << false << false;
        QTest::newRow("behind a link, at the bound") << Config::MaxSettingsFile << true << true;
        QTest::newRow("behind a link, past it") << 3 * Config::MaxSettingsFile << true << false;
    }

    // A file past the bound is neither read nor written: the settings of the run live in a
    // stand-in, the player is told once, and the file keeps every byte.
    void sizeBound()
    {
        QFETCH(qint64, size);
        QFETCH(bool, linked);
        QFETCH(bool, read);
        const QByteArray bytes = settingsOfSize(size);
        QCOMPARE(qint64(bytes.size()), size);
        QTemporaryDir elsewhere;
        const QString file = linked ? elsewhere.filePath(QStringLiteral("extras.kv")) : Extras::filePath();
        QVERIFY(write(file, bytes));
        if (linked)
            QCOMPARE(::symlink(QFile::encodeName(file).constData(),
                               QFile::encodeName(Extras::filePath()).constData()),
                     0);

        {
            auto s = extras();
            QCOMPARE(Config::number(s.get(), Folded), read ? 1 : 0);
            QVERIFY(Extras::setNumber(s.get(), Echo, 1));
            QCOMPARE(Config::number(s.get(), Echo), 1);
        }
        const QStringList told = Config::takeNotices();
        if (read) {
            QVERIFY2(told.isEmpty(), qPrintable(told.join(QLatin1Char('|'))));
            QVERIFY(bytesOf(file).contains("echo=1"));
            return;
        }
        QCOMPARE(told.size(), 1);
        const QString megabytes = QLocale(QLocale::German).toString(double(size) / (1024 * 1024), 'f', 1);
        QCOMPARE(told.first(),
                 QStringLiteral("\n<Kelvor> Kelvor.extras.kv ist mit %1 MB zu groß für eine "
                                "Einstellungsdatei (höchstens 1 MB). Sie wird weder gelesen noch "
                                "überschrieben; Einstellungen gelten nur bis zum Ende dieser Sitzung.")
                     .arg(megabytes));
        QCOMPARE(bytesOf(file), bytes);
        // The stand-in holds what this run set; the player is not told a second time.
        auto again = extras();
        QVERIFY(again->fileName() != Extras::filePath());
        QCOMPARE(Config::number(again.get(), Echo), 1);
        QVERIFY(Config::takeNotices().isEmpty());
    }

    void failedSaveIsTold_data()
    {
        QTest::addColumn<bool>("directory"); // a directory in the file's place, or a full disk
        QTest::newRow("a directory in its place") << true;
        QTest::newRow("the disk full") << false;
    }

    void failedSaveIsTold()
    {
        QFETCH(bool, directory);
        if (directory) {
            QVERIFY(QDir().mkpath(Extras::filePath()));
        } else {
            QVERIFY(write(Extras::filePath(), "[Anzeige]\nfolded=1\n"));
            QVERIFY(limitFileSize(8));
        }
        auto s = extras();
        QVERIFY(!Extras::setNumber(s.get(), Echo, 1));
        QCOMPARE(Extras::lastFailure(), QStringLiteral("Kelvor.extras.kv lässt sich nicht schreiben"));
        QCOMPARE(Extras::notSaved(QStringLiteral("Das Einklappen")),
                 QStringLiteral(
                     "\n<Kelvor> Das Einklappen konnte nicht gespeichert werden: Kelvor.extras.kv lässt "
                     "sich nicht schreiben."));
        // Once writing works again, so does the save.
        if (directory) {
            QVERIFY(QDir(Extras::filePath()).removeRecursively());
        } else {
            QCOMPARE(bytesOf(Extras::filePath()), QByteArray("[Anzeige]\nfolded=1\n"));
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &m_fileLimit) == 0);
        }
        QVERIFY2(Extras::setNumber(s.get(), Echo, 0), qPrintable(Extras::lastFailure()));
        QVERIFY(bytesOf(Extras::filePath()).contains("echo=0"));
    }

    // A save of a damaged file would drop its unreadable lines: the file is copied aside first,
    // byte for byte and owner-only, the player is told where, and the readable settings stay.
    void damagedFileIsCopiedAside()
    {
        const QByteArray damaged("[Anzeige]\nfolded=1\nkaputte Zeile\n[Regeln]\n1\\pattern=Ork\nsize=1\n");
        QVERIFY(write(Extras::filePath(), damaged));
        QVERIFY(write(copyPath(1), "eine ältere Kopie"));
        {
            auto s = extras();
            QVERIFY(Extras::setNumber(s.get(), Echo, 1));
        }
        // The older copy stays; this one goes beside it.
        QCOMPARE(bytesOf(copyPath(1)), QByteArray("eine ältere Kopie"));
        QCOMPARE(bytesOf(copyPath(2)), damaged);
        QCOMPARE(modeOf(copyPath(2)), mode_t(0600));
        QCOMPARE(Config::takeNotices(),
                 QStringList{QStringLiteral(
                     "\n<Kelvor> Kelvor.extras.kv war beschädigt (Zeile 3 ist kein lesbarer "
                     "Eintrag) und wird neu geschrieben; die alte Fassung liegt unverändert in "
                     "Kelvor.extras.kv.beschaedigt2.")});
        const QByteArray now = bytesOf(Extras::filePath());
        QVERIFY(!now.contains("kaputte Zeile"));
        auto s = extras();
        QCOMPARE(Config::number(s.get(), Folded), 1);
        QCOMPARE(Config::number(s.get(), Echo), 1);
        QCOMPARE(Config::text(s.get(), Extras::key(Extras::GroupRules, "1/pattern")), QStringLiteral("Ork"));

        // Mended by that save: the next one copies nothing.
        QVERIFY(Extras::setNumber(s.get(), Echo, 0));
        QVERIFY(Config::takeNotices().isEmpty());
        QVERIFY(!QFile::exists(copyPath(3)));
    }

    // Where no copy can be made, the damaged file is not written at all.
    void damagedFileWithoutCopyStays()
    {
        const QByteArray damaged = "[Anzeige]\nfolded=1\n" + QByteArray(200, 'x') + "\n";
        QVERIFY(write(Extras::filePath(), damaged));
        QVERIFY(limitFileSize(64));
        auto s = extras();
        QVERIFY(!Extras::setNumber(s.get(), Echo, 1));
        QCOMPARE(
            Extras::lastFailure(),
            QStringLiteral("Kelvor.extras.kv ist beschädigt, und die alte Fassung ließ sich nicht sichern"));
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &m_fileLimit) == 0);
        s.reset();
        QCOMPARE(bytesOf(Extras::filePath()), damaged);
        QVERIFY(!QFile::exists(copyPath(1)));
        QVERIFY(Config::takeNotices().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestExtras)
#include "tst_extras.moc"
