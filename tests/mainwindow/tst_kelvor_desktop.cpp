// End to end on a real X server: the built program in a private directory, driven with real
// key events through xdotool, checked as bytes at a loopback game server.

#include "tests/common/XTool.h"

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
        QVERIFY(kelvor.waitForStarted());

        const QString window = XTool::findWindow(QStringLiteral("^Skarvenn Kelvor$"), 30000);
        QVERIFY2(!window.isEmpty(), "the main window did not show");
        QVERIFY(XTool::focusWindow(window));

        // Num Lock on, or the keypad sends cursor keys. Only now: Xvfb resets its keyboard state
        // whenever its last client has gone, and the program is a client from here on.
        QVERIFY2(XTool::switchNumLockOn(), "Num Lock is not on");

        // Up puts the focus into the command line wherever it was; Tab goes on to the address
        // field, where Return connects.
        QVERIFY(XTool::key(QStringLiteral("Up"), window));
        QVERIFY(XTool::key(QStringLiteral("Tab"), window));
        QVERIFY(XTool::key(QStringLiteral("Return"), window));
        QTRY_VERIFY_WITH_TIMEOUT(client != nullptr, 20000);

        // Back to the command line, then walk, walk down, and the first macro.
        QVERIFY(XTool::key(QStringLiteral("Up"), window));
        QVERIFY(XTool::key(QStringLiteral("KP_8"), window));
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("norden\r\n"), 10000);
        QVERIFY(XTool::key(QStringLiteral("ctrl+KP_8"), window));
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("norden\r\nnordunten\r\n"), 10000);
        QVERIFY(XTool::key(QStringLiteral("F1"), window));
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("norden\r\nnordunten\r\ni\r\n"), 10000);

        // Alt with the keypad's decimal and separator keys sends nothing; Alt with the letter
        // block walks (a screen reader keeps the plain keypad for itself).
        QVERIFY(XTool::key(QStringLiteral("alt+KP_Decimal"), window));
        QVERIFY(XTool::key(QStringLiteral("alt+KP_Separator"), window));
        QVERIFY(XTool::key(QStringLiteral("alt+u"), window));
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("norden\r\nnordunten\r\ni\r\nnordwesten\r\n"), 10000);

        // Esc quits through the menu action, with exit code 0. The window is gone before the
        // key is released, so xdotool's complaint about the release does not count.
        XTool::key(QStringLiteral("Escape"), window);
        QVERIFY(kelvor.waitForFinished(20000));
        QCOMPARE(kelvor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(kelvor.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestKelvorDesktop)
#include "tst_kelvor_desktop.moc"
