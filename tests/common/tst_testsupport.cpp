// The machinery the other tests rely on to stay in their own directories and to never hang:
// the process's temporary working directory, ScratchDir and EventLoopGuard.

#include "tests/common/EventLoopGuard.h"
#include "tests/common/ScratchDir.h"
#include "tests/common/ScratchFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <memory>

class TestTestSupport : public QObject
{
    Q_OBJECT

private slots:
    // Started from anywhere, the process works in an empty temporary directory of its own,
    // not in the directory it was started from (ctest starts it beside the executable).
    void processWorksInATemporaryDirectory()
    {
        const QString cwd = QDir::currentPath();
        const QString temp = QFileInfo(QDir::tempPath()).canonicalFilePath();
        QVERIFY2(cwd.startsWith(temp + QLatin1Char('/')), qPrintable(cwd));
        QVERIFY(cwd != QCoreApplication::applicationDirPath());
        QVERIFY(QDir(cwd).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    void scratchDirIsEnteredAndLeft()
    {
        const QString before = QDir::currentPath();
        QString inside;
        {
            ScratchDir scratch;
            QVERIFY(scratch.isValid());
            inside = QDir::currentPath();
            QCOMPARE(QFileInfo(inside).canonicalFilePath(), QFileInfo(scratch.path()).canonicalFilePath());
            QVERIFY(inside != before);
            QFile file(QStringLiteral("logs.txt")); // relative: lands in the scratch directory
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(QFileInfo::exists(scratch.filePath(QStringLiteral("logs.txt"))));
        }
        QCOMPARE(QDir::currentPath(), before);
        QVERIFY(!QFileInfo::exists(inside));
        QVERIFY(!QFileInfo::exists(before + QStringLiteral("/logs.txt")));
    }

    // Nested: each level comes back to the one around it, in order.
    void scratchDirsNest()
    {
        const QString outer = QDir::currentPath();
        auto first = std::make_unique<ScratchDir>();
        const QString firstPath = QDir::currentPath();
        {
            ScratchDir second;
            QVERIFY(QDir::currentPath() != firstPath);
        }
        QCOMPARE(QDir::currentPath(), firstPath);
        first.reset();
        QCOMPARE(QDir::currentPath(), outer);
    }

    // Each test function starts in an empty directory with logs/, Kelvor.kv as a first start
    // writes it and no Kelvor.extras.kv, whatever the test before it left behind.
    void scratchFixtureStartsFresh()
    {
        const QString before = QDir::currentPath();
        QString first;
        for (int round = 0; round < 2; ++round) {
            ScratchFixture scratch;
            QVERIFY(scratch.enter());
            const QString here = QDir::currentPath();
            QCOMPARE(QFileInfo(here).canonicalFilePath(), QFileInfo(scratch.path()).canonicalFilePath());
            QVERIFY(here != first);
            first = here;
            QCOMPARE(QDir(here).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"logs"});
            QVERIFY(!QFileInfo::exists(Extras::filePath()));
            QCOMPARE(ConfigFile::read(Config::GroupUser, QLatin1String(Config::Port)).toString(),
                     QStringLiteral("4712"));
            QCOMPARE(ConfigFile::read(Config::GroupButtons, Config::buttonTextKey(1)).toString(),
                     QStringLiteral("Inventar"));

            // What this round leaves behind must not reach the next one.
            ConfigFile::write(Config::GroupUser, QLatin1String(Config::Port), 23);
            QFile extras(Extras::filePath());
            QVERIFY(extras.open(QIODevice::WriteOnly));
            QVERIFY(extras.write("[Anzeige]\nfolded=1\n") > 0);
            extras.close();
            QFile log(QStringLiteral("logs/alt.log"));
            QVERIFY(log.open(QIODevice::WriteOnly));
            log.close();
            scratch.leave();
            QCOMPARE(QDir::currentPath(), before);
            QVERIFY(!QFileInfo::exists(here));
        }
        QFile::remove(Extras::filePath());
    }

    void guardEndsAHangingLoop_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("default code") << 99;
        QTest::newRow("own code") << 7;
    }

    void guardEndsAHangingLoop()
    {
        QFETCH(int, code);
        EventLoopGuard guard(10, code);
        QCOMPARE(QCoreApplication::exec(), code);
    }

    // A guard that went out of scope never ends a later loop: the loop here runs until its
    // own timer ends it, well after the old guard would have fired.
    void guardStopsWithItsScope()
    {
        {
            EventLoopGuard guard(20, 5);
        }
        QTimer::singleShot(200, qApp, [] { QCoreApplication::exit(0); });
        EventLoopGuard own(10000, 1);
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTestSupport)
#include "tst_testsupport.moc"
