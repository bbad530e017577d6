// The session log when writing fails: the player is told once per failure, logging stays on,
// and the text that could not be written follows as soon as writing works again, so the file
// reads as if nothing had happened. New log files are private to their owner, and the log is
// never written through a symbolic link.

#include "tests/common/ScratchFixture.h"
#include "tests/mainwindow/KelvorFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixture;

class TestKelvorLog : public QObject
{
    Q_OBJECT

    ScratchFixture scratch; // each test starts in an empty working directory
    rlimit fileLimit{};

    QString logsDir() const { return QDir::currentPath() + QStringLiteral("/logs"); }

    QString onlyLog() const
    {
        const QStringList files =
            QDir(logsDir()).entryList(QStringList{QStringLiteral("*.log")}, QDir::Files | QDir::System);
        return files.size() == 1 ? logsDir() + QLatin1Char('/') + files.first() : QString();
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    static void feed(Kelvor *w, const QByteArray &chunk) { w->addText(chunk.constData(), chunk.size()); }

    static std::unique_ptr<Kelvor> loggingWindow()
    {
        auto w = makeWindow();
        child<QCheckBox>(w.get(), "cbLog")->setChecked(true);
        return w;
    }

    // The message as the status bar shows it; the console has it after "<Kelvor> ".
    static QString told(const char *reason)
    {
        return QStringLiteral("Log kann nicht geschrieben werden: ") + QString::fromUtf8(reason);
    }

    static int timesTold(Kelvor *w, const char *reason)
    {
        return consoleText(w).count(QStringLiteral("<Kelvor> ") + told(reason));
    }

    // logs/ replaced by a regular file: nothing can be created below it, not even by root.
    void breakLogsDir()
    {
        QVERIFY(QDir().rename(logsDir(), logsDir() + QStringLiteral(".away")));
        QFile blocker(logsDir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    void repairLogsDir()
    {
        QVERIFY(QFile::remove(logsDir()));
        QVERIFY(QDir().rename(logsDir() + QStringLiteral(".away"), logsDir()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(getrlimit(RLIMIT_FSIZE, &fileLimit) == 0);
        // Past the file size limit write() is to fail with EFBIG, not to kill the process.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    void init() { QVERIFY(scratch.enter()); }

    void cleanup()
    {
        setrlimit(RLIMIT_FSIZE, &fileLimit);
        scratch.leave();
    }

    // Created 0600 from the start, whatever the umask would allow.
    void newLogIsPrivate()
    {
        const mode_t oldMask = ::umask(0);
        auto w = loggingWindow();
        feed(w.get(), "Mira fluestert dir zu: geheim\n");
        ::umask(oldMask);
        const QString path = onlyLog();
        QVERIFY(!path.isEmpty());
        struct stat st {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0600));
        QCOMPARE(fileBytes(path), QByteArray("Mira fluestert dir zu: geheim\n"));
    }

    // logs/ unusable from the first write on: told once in console and status bar, the box
    // stays ticked, and once logs/ is back everything arrives in order. A second failure is a
    // new episode and is told again.
    void unusableLogsDir()
    {
        breakLogsDir();
        auto w = loggingWindow();
        feed(w.get(), "eins\n");
        QCOMPARE(timesTold(w.get(), "Ordner logs nicht vorhanden"), 1);
        QCOMPARE(statusText(w.get()), told("Ordner logs nicht vorhanden"));
        feed(w.get(), "zwei\n");
        QCOMPARE(timesTold(w.get(), "Ordner logs nicht vorhanden"), 1);
        QVERIFY(child<QCheckBox>(w.get(), "cbLog")->isChecked());

        repairLogsDir();
        feed(w.get(), "drei\n");
        QCOMPARE(fileBytes(onlyLog()), QByteArray("eins\nzwei\ndrei\n"));

        breakLogsDir();
        feed(w.get(), "vier\n");
        QCOMPARE(timesTold(w.get(), "Ordner logs nicht vorhanden"), 2);
        repairLogsDir();
        feed(w.get(), "fuenf\n");
        QCOMPARE(fileBytes(onlyLog()), QByteArray("eins\nzwei\ndrei\nvier\nfuenf\n"));
        // The failure message itself is shown, never logged.
        QVERIFY(!fileBytes(onlyLog()).contains("Log kann nicht"));
    }

    // The log file replaced by a link (to another file of the player's): the conversation is
    // not written through it. The player is told once, and the text waits for the real file.
    void linkIsNotFollowed()
    {
        auto w = loggingWindow();
        feed(w.get(), "eins\n");
        const QString path = onlyLog();
        QVERIFY(!path.isEmpty());
        const QString other = QDir::currentPath() + QStringLiteral("/notizen.txt");
        {
            QFile notes(other);
            QVERIFY(notes.open(QIODevice::WriteOnly));
            notes.write("meine Notizen\n");
        }
        QVERIFY(QFile::rename(path, path + QStringLiteral(".kept")));
        QVERIFY(QFile::link(other, path));

        feed(w.get(), "zwei\n");
        feed(w.get(), "drei\n");
        QCOMPARE(timesTold(w.get(), "die Log-Datei ist ein Verweis"), 1);
        QCOMPARE(statusText(w.get()), told("die Log-Datei ist ein Verweis"));
        QCOMPARE(fileBytes(other), QByteArray("meine Notizen\n"));
        QVERIFY(child<QCheckBox>(w.get(), "cbLog")->isChecked());

        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + QStringLiteral(".kept"), path));
        feed(w.get(), "vier\n");
        QCOMPARE(fileBytes(path), QByteArray("eins\nzwei\ndrei\nvier\n"));
    }

    // A write cut short (the file size limit stands in for a disk that fills up mid-write):
    // the rest of the cut text is written where it stopped, never a later text glued onto the
    // cut line.
    void shortWriteResumesWhereItStopped()
    {
        auto w = loggingWindow();
        feed(w.get(), "Zeile eins\n");
        const QString path = onlyLog();
        QVERIFY(!path.isEmpty());
        rlimit small = fileLimit;
        small.rlim_cur = 16; // room for "Zeile" of the next line only
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        feed(w.get(), "Zeile zwei\n");
        QCOMPARE(fileBytes(path), QByteArray("Zeile eins\nZeile"));
        feed(w.get(), "Zeile drei\n");
        QCOMPARE(timesTold(w.get(), "Datei zu groß"), 1);

        QCOMPARE(setrlimit(RLIMIT_FSIZE, &fileLimit), 0);
        feed(w.get(), "Zeile vier\n");
        QCOMPARE(fileBytes(path), QByteArray("Zeile eins\nZeile zwei\nZeile drei\nZeile vier\n"));
    }

    // A failure that outlasts what can be kept in memory: the text is dropped, and the log
    // says so on a line of its own where it is missing.
    void longFailureLeavesANote()
    {
        auto w = loggingWindow();
        feed(w.get(), "anfang");
        const QString path = onlyLog();
        QVERIFY(!path.isEmpty());
        breakLogsDir();
        const QByteArray block(700 * 1024, 'x');
        feed(w.get(), block);
        feed(w.get(), block);
        repairLogsDir();
        feed(w.get(), "ende\n");
        QCOMPARE(
            fileBytes(path),
            QByteArray("anfang\n<Kelvor> Hier fehlt Text: das Log konnte nicht geschrieben werden\nende\n"));
    }
};

QTEST_MAIN(TestKelvorLog)
#include "tst_kelvor_log.moc"
