// Start-up of the real client binary under X: where the configuration and the logs go, and
// that the window comes up whatever the working directory is.

#include "tests/common/XTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace
{

// Waits until a visible window titled exactly "Skarvenn Kelvor" exists.
bool windowShown(int timeoutMs)
{
    return !XTool::findWindow(QStringLiteral("^Skarvenn Kelvor$"), timeoutMs).isEmpty();
}

// A private copy of the client in its own temporary directory. The configuration is expected
// beside the binary, so each Client starts without one and leaves the build directory alone. The
// destructor body runs before the members go, so the process has ended before binDir is removed.
struct Client {
    QTemporaryDir binDir;
    QString binary;
    QProcess process;

    Client()
    {
        binary = binDir.path() + QStringLiteral("/kelvor");
        QFile::copy(QStringLiteral(KELVOR_BINARY), binary);
        QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~Client() { stop(); }

    bool start(const QString &workDir)
    {
        process.setWorkingDirectory(workDir);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(binary, QStringList());
        // A running process is not enough: the window has to appear too. A process that fails to
        // start returns false at once, without the wait for the window.
        return process.waitForStarted(10000) && windowShown(30000);
    }
    void stop()
    {
        // Does nothing once the process has ended, so a test may call stop() itself and the
        // destructor may call it again.
        if (process.state() != QProcess::NotRunning) {
            // The polite request comes first, so that the client can shut down in its own way;
            // kill() is only for one that still runs after ten seconds.
            process.terminate();
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished();
            }
        }
    }
};

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void otherWorkingDirectory();
    void secondStartLeavesLogsAlone();
    void nonWritableWorkingDirectory();
};

void TestStartup::otherWorkingDirectory()
{
    Client client;
    QTemporaryDir work;
    QVERIFY(client.start(work.path()));

    // Logs belong to the working directory and the configuration to the binary's directory. Each
    // is also checked to be absent from the other place.
    QVERIFY(QFileInfo(work.path() + QStringLiteral("/logs")).isDir());
    QVERIFY(QFileInfo::exists(client.binDir.path() + QStringLiteral("/Kelvor.kv")));
    QVERIFY(!QFileInfo::exists(client.binDir.path() + QStringLiteral("/logs")));
    QVERIFY(!QFileInfo::exists(work.path() + QStringLiteral("/Kelvor.kv")));
    client.stop();

    // Read only after stop(), when the client can no longer be writing it.
    QFile config(client.binDir.path() + QStringLiteral("/Kelvor.kv"));
    QVERIFY(config.open(QIODevice::ReadOnly));
    const QByteArray text = config.readAll();
    QVERIFY(text.contains("[User]"));
    QVERIFY(text.contains("[Buttons]"));
    QVERIFY(text.contains("port=4712"));
    // No access for group or others: a file with mode 0644, for example, would leave ReadGroup and
    // ReadOther in the mask and fail.
    QCOMPARE(int(config.permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)),
             0);
}

void TestStartup::secondStartLeavesLogsAlone()
{
    Client client;
    QTemporaryDir work;
    const QString logs = work.path() + QStringLiteral("/logs");
    QVERIFY(QDir().mkpath(logs));
    QFile marker(logs + QStringLiteral("/2024-03-05_14-07-09-042.log"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.write("earlier session\n");
    marker.close();

    for (int run = 0; run < 2; ++run) {
        QVERIFY(client.start(work.path()));
        client.stop();
    }
    // The exact list shows both that the old log kept its name and that neither start added a
    // file.
    QCOMPARE(QDir(logs).entryList(QDir::Files), QStringList{QStringLiteral("2024-03-05_14-07-09-042.log")});
    QVERIFY(marker.open(QIODevice::ReadOnly));
    QCOMPARE(marker.readAll(), QByteArray("earlier session\n"));
}

void TestStartup::nonWritableWorkingDirectory()
{
    Client client;
    // Root may write anywhere a file mode forbids it; /proc refuses new directories to everyone.
    QTemporaryDir work;
    // Writable again whatever the outcome, so that the directory can be removed.
    struct Restore {
        QString path;
        // restore is declared after work and so destroyed before it: the write permission is back
        // by the time QTemporaryDir removes the directory, even when a QVERIFY returns early.
        ~Restore() { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    } restore{work.path()};
    QString dir = work.path();
    if (::geteuid() == 0)
        dir = QStringLiteral("/proc");
    else
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
    QVERIFY(client.start(dir));
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/logs")));
    QVERIFY(QFileInfo::exists(client.binDir.path() + QStringLiteral("/Kelvor.kv")));
    client.stop();
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
