// "cmake --install" into a fresh prefix: the program, its desktop entry and icons land where
// a desktop looks for them, and the installed program starts and writes its configuration
// beside itself.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// The [Desktop Entry] group as key/value pairs, values unescaped for "\\" only.
QMap<QString, QString> readDesktopEntry(const QString &path)
{
    // Stays empty if the file cannot be opened, so the comparisons in the test then fail on
    // missing values.
    QMap<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header switches reading off again, so a key of the same name in a
            // later group cannot overwrite one from here.
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        // Splits at the first "=", so a value may contain more of them. Lines without "=" or
        // without a key are skipped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (inGroup && eq > 0)
            keys.insert(line.left(eq), line.mid(eq + 1).replace(QLatin1String("\\\\"), QLatin1String("\\")));
    }
    return keys;
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void installsIntoPrefix_data();
    void installsIntoPrefix();
};

// subdir is the last part of the prefix; quoted says whether the path must stand in quotes in
// Exec=.
void TestInstall::installsIntoPrefix_data()
{
    QTest::addColumn<QString>("subdir");
    QTest::addColumn<bool>("quoted");

    QTest::newRow("plain prefix") << QStringLiteral("kelvor") << false;
    // Exec= is an argument list: blanks must be quoted and % doubled, or the launcher
    // starts something else or nothing.
    QTest::newRow("prefix with blank and percent") << QStringLiteral("Meine Spiele 100%") << true;
    // Inside quotes the launcher still expands $ and `: they are escaped.
    QTest::newRow("prefix with dollar and backquote") << QStringLiteral("a$HOME`b`") << true;
}

void TestInstall::installsIntoPrefix()
{
    QFETCH(QString, subdir);
    QFETCH(bool, quoted);

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString prefix = tmp.path() + QLatin1Char('/') + subdir;

    QProcess install;
    // Error output is merged in, so the failure message below shows why the installation failed.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(
        QStringLiteral(CMAKE_COMMAND),
        {QStringLiteral("--install"), QStringLiteral(KELVOR_BUILD_DIR), QStringLiteral("--prefix"), prefix});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());

    const QString binary = prefix + QStringLiteral("/bin/kelvor");
    QVERIFY(QFileInfo(binary).isExecutable());

    const QMap<QString, QString> entry =
        readDesktopEntry(prefix + QStringLiteral("/share/applications/kelvor.desktop"));
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Skarvenn Kelvor"));
    QCOMPARE(entry.value(QStringLiteral("Icon")), QStringLiteral("kelvor"));
    QVERIFY(
        entry.value(QStringLiteral("Categories")).split(QLatin1Char(';')).contains(QStringLiteral("Game")));
    // Path= is a plain string: the prefix stands there without the quoting and doubled percent
    // signs of Exec=.
    QCOMPARE(entry.value(QStringLiteral("Path")), prefix);
    QString exec = binary;
    // "Meine Spiele 100%" becomes "Meine Spiele 100%%", since a single % would start a field code.
    exec.replace(QLatin1String("%"), QLatin1String("%%"));
    if (quoted) {
        // The backslash has to come first, or the ones added for the other characters would be
        // doubled as well. "a$HOME`b`" becomes "a\$HOME\`b\`".
        for (const char *c : {"\\", "\"", "`", "$"})
            exec.replace(QLatin1String(c), QLatin1String("\\") + QLatin1String(c));
        exec = QLatin1Char('"') + exec + QLatin1Char('"');
    }
    QCOMPARE(entry.value(QStringLiteral("Exec")), exec);

    for (int size : {48, 128, 256}) {
        const QString icon = prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/kelvor.png").arg(size);
        QImageReader reader(icon);
        // Format and size are taken from the image itself, so a wrong picture under the right name
        // is noticed.
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), QSize(size, size));
    }

    // The installed program, started as the desktop entry would start it.
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The program then needs no display, so the test also runs on a machine without a desktop.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(entry.value(QStringLiteral("Path")));
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(binary, QStringList());
    QVERIFY(client.waitForStarted(10000));
    // Expected beside the binary, although the working directory is the prefix, so the location
    // must not depend on where the program is started.
    const QString config = prefix + QStringLiteral("/bin/Kelvor.kv");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(config), 30000);
    // Polled separately, because a file can exist for a moment before its content is written.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(config).size() > 0, 10000);
    QVERIFY(QFileInfo(prefix + QStringLiteral("/logs")).isDir());
    // Having written its files the program must still be running, not have ended after start-up.
    QCOMPARE(client.state(), QProcess::Running);
    client.terminate();
    if (!client.waitForFinished(10000)) {
        client.kill();
        client.waitForFinished();
    }
}

// The test itself needs no GUI application; the windows belong to the client process.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
