// Why a write of the player's files failed, in German: the words the session log and the saved
// evening share, the log's own words, and the fallback for errors without words. The log's
// reason also for a real failing file (/dev/full, a link in place of the log).

#include "session/SessionLog.h"
#include "session/WriteFailure.h"
#include "tests/common/ScratchFixture.h"

#include <QFile>
#include <QtTest>

#include <cerrno>

class TestWriteFailure : public QObject
{
    Q_OBJECT

    ScratchFixture m_scratch;

private slots:
    void init() { QVERIFY(m_scratch.enter()); }
    void cleanup() { m_scratch.leave(); }

    void reasons_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("shared");
        QTest::addColumn<QString>("log");

        const QString other = QStringLiteral("anders");
        QTest::newRow("ENOSPC") << ENOSPC << "Datenträger voll"
                                << "Datenträger voll";
        QTest::newRow("EDQUOT") << EDQUOT << "Datenträger voll"
                                << "Datenträger voll";
        QTest::newRow("EFBIG") << EFBIG << "Datei zu groß"
                               << "Datei zu groß";
        QTest::newRow("EACCES") << EACCES << "keine Schreibberechtigung"
                                << "keine Schreibberechtigung";
        QTest::newRow("EPERM") << EPERM << "keine Schreibberechtigung"
                               << "keine Schreibberechtigung";
        QTest::newRow("EROFS") << EROFS << "Datenträger schreibgeschützt"
                               << "Datenträger schreibgeschützt";
        // The log names its folder; the saved evening goes wherever the player chose.
        QTest::newRow("ENOENT") << ENOENT << "Ordner nicht vorhanden"
                                << "Ordner logs nicht vorhanden";
        QTest::newRow("ENOTDIR") << ENOTDIR << "Ordner nicht vorhanden"
                                 << "Ordner logs nicht vorhanden";
        QTest::newRow("ELOOP") << ELOOP << other << "die Log-Datei ist ein Verweis";
        QTest::newRow("EIO") << EIO << other << "Ein-/Ausgabefehler";
        QTest::newRow("EBADF") << EBADF << other << QStringLiteral("Schreibfehler (Fehler %1)").arg(EBADF);
        QTest::newRow("no errno") << 0 << other << "Schreibfehler (Fehler 0)";
    }

    void reasons()
    {
        QFETCH(int, error);
        QFETCH(QString, shared);
        QFETCH(QString, log);
        QCOMPARE(WriteFailure::reason(error, QStringLiteral("anders")), shared);
        QCOMPARE(SessionLog::reason(error), log);
    }

    // The error numbers a real write gives come out as the words above.
    void logFailures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("full disk") << "/dev/full"
                                   << "Datenträger voll";
        QTest::newRow("no folder") << "fehlt/abend.log"
                                   << "Ordner logs nicht vorhanden";
        QTest::newRow("link") << "verweis.log"
                              << "die Log-Datei ist ein Verweis";
    }

    void logFailures()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QVERIFY(QFile::link(m_scratch.filePath(QStringLiteral("ziel.log")), QStringLiteral("verweis.log")));
        SessionLog log;
        log.start(path);
        const int error = log.write(QStringLiteral("Mira sagt: hallo\n"));
        QVERIFY(error != 0);
        QCOMPARE(SessionLog::reason(error), reason);
        // The link was not followed.
        QVERIFY(!QFile::exists(m_scratch.filePath(QStringLiteral("ziel.log"))));
    }
};

QTEST_GUILESS_MAIN(TestWriteFailure)
#include "tst_writefailure.moc"
