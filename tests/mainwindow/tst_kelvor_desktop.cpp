// End to end on a real X server: the built program in a private directory, driven with real
// key events through xdotool, checked as bytes at a loopback game server.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

class TestKelvorDesktop : public QObject
{
    Q_OBJECT

    QByteArray run(const QString &program, const QStringList &args, bool *ok = nullptr)
    {
        QProcess p;
        p.start(program, args);
        const bool done =
            p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (ok)
            *ok = done;
        if (!done)
            qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                     p.readAllStandardError().constData());
        return p.readAllStandardOutput();
    }

    bool key(const QString &window, const QString &keys)
    {
        bool ok = false;
        run(QStringLiteral("xdotool"),
            {QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("--delay"),
             QStringLiteral("50"), keys},
            &ok);
        return ok;
    }

private slots:
    void keysReachTheServer()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket *client = nullptr;
        QByteArray received;
        connect(&server, &QTcpServer::newConnection, this, [&] {
            client = server.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, this, [&] { received += client->readAll(); });
        });

        // A private copy, so that its Kelvor.kv (beside the executable) is the test's own.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString exe = dir.filePath(QStringLiteral("kelvor"));
        QVERIFY(QFile::copy(QStringLiteral(KELVOR_BINARY), exe));
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        {
            QSettings kv(dir.filePath(QStringLiteral("Kelvor.kv")), QSettings::IniFormat);
            kv.setIniCodec("UTF-8");
            kv.beginGroup(QStringLiteral("User"));
            kv.setValue(QStringLiteral("address"), QStringLiteral("127.0.0.1"));
            kv.setValue(QStringLiteral("port"), server.serverPort());
            kv.setValue(QStringLiteral("tls"), QStringLiteral("0"));
            kv.setValue(QStringLiteral("autologin"), QStringLiteral("0"));
            kv.endGroup();
        }

        QProcess kelvor;
        kelvor.setWorkingDirectory(dir.path());
        kelvor.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        kelvor.setProcessEnvironment(env);
        kelvor.start(exe, QStringList());
        bool ok = false;
        QVERIFY(kelvor.waitForStarted());

        const QString window =
            QString::fromLatin1(run(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--sync"),
                                     QStringLiteral("--name"), QStringLiteral("Skarvenn Kelvor")},
                                    &ok)
                                    .split('\n')
                                    .first()
                                    .trimmed());
        QVERIFY(ok && !window.isEmpty());
        // Bare Xvfb has no window manager to ask for activation; then the focus is set directly.
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window},
            &ok);
        if (!ok)
            run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window},
                &ok);
        QVERIFY(ok);

        // Num Lock on, or the keypad sends cursor keys. Only now: Xvfb resets its keyboard state
        // whenever its last client has gone, and the program is a client from here on.
        run(QStringLiteral("numlockx"), {QStringLiteral("on")}, &ok);
        if (!ok)
            run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Num_Lock")});
        QVERIFY(run(QStringLiteral("xset"), {QStringLiteral("q")}).simplified().contains("Num Lock: on"));

        // Up puts the focus into the command line wherever it was; Tab goes on to the address
        // field, where Return connects.
        QVERIFY(key(window, QStringLiteral("Up")));
        QVERIFY(key(window, QStringLiteral("Tab")));
        QVERIFY(key(window, QStringLiteral("Return")));
        QTRY_VERIFY_WITH_TIMEOUT(client != nullptr, 20000);

        // Back to the command line, then walk, walk down, and the first macro.
        QVERIFY(key(window, QStringLiteral("Up")));
        QVERIFY(key(window, QStringLiteral("KP_8")));
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("norden\r\n"), 10000);
        QVERIFY(key(window, QStringLiteral("ctrl+KP_8")));
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("norden\r\nnordunten\r\n"), 10000);
        QVERIFY(key(window, QStringLiteral("F1")));
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("norden\r\nnordunten\r\ni\r\n"), 10000);

        // Esc quits through the menu action, with exit code 0. The window is gone before the
        // key is released, so xdotool's complaint about the release does not count.
        key(window, QStringLiteral("Escape"));
        QVERIFY(kelvor.waitForFinished(20000));
        QCOMPARE(kelvor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kelvor.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestKelvorDesktop)
#include "tst_kelvor_desktop.moc"
