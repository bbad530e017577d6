// The TLS check box: a ticked box connects encrypted, "Verbunden zu" comes only after the
// handshake, and a certificate that does not verify, a server without TLS or a handshake
// that hangs ends the attempt with a German reason in console and status bar, then "Getrennt".

#include "telnet/QTelnet.h"
#include "tests/common/ScratchFixture.h"
#include "tests/common/TestPki.h"
#include "tests/mainwindow/KelvorFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>

using namespace fixture;

namespace
{

// A game server speaking TLS with the given certificate; it greets once the handshake is done.
class TlsGameServer : public TestPki::TlsServer
{
public:
    explicit TlsGameServer(const TestPki::Pki &identity) : TlsServer(identity)
    {
        listen(QHostAddress::LocalHost, 0);
    }

    QByteArray received;
    int encrypted = 0;

protected:
    void serve(QSslSocket *s) override
    {
        connect(s, &QSslSocket::encrypted, this, [this, s] {
            ++encrypted;
            s->write("Willkommen im Wald\r\n");
        });
        connect(s, &QSslSocket::readyRead, this, [this, s] { received += s->readAll(); });
        connect(s, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), s, [] {});
        connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
    }
};

// A TLS game server that takes the connection but answers the handshake only when told:
// until then the client's handshake runs.
class DelayedTlsServer : public QTcpServer
{
public:
    explicit DelayedTlsServer(const TestPki::Pki &identity) : identity(identity)
    {
        listen(QHostAddress::LocalHost, 0);
    }

    void answerHandshake()
    {
        QVERIFY(socket);
        socket->startServerEncryption();
    }

    TestPki::Pki identity;
    QSslSocket *socket = nullptr;
    QByteArray received;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        socket = new QSslSocket(this);
        QVERIFY(socket->setSocketDescriptor(descriptor));
        socket->setLocalCertificate(identity.cert);
        socket->setPrivateKey(identity.key);
        socket->setProtocol(QSsl::TlsV1_2OrLater);
        connect(socket, &QSslSocket::readyRead, this, [this] { received += socket->readAll(); });
    }
};

} // namespace

class TestKelvorTls : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    TestPki::Pki signedByCa;
    TestPki::Pki selfSigned;
    // Each test works in an empty directory of its own, where the window puts its logs.
    ScratchFixture m_scratch;

    std::unique_ptr<Kelvor> connectEncrypted(quint16 port, bool show = true)
    {
        auto w = makeWindow(show);
        child<QLineEdit>(w.get(), "txtAddr")->setText(QStringLiteral("127.0.0.1"));
        child<QSpinBox>(w.get(), "sbPort")->setValue(port);
        child<QCheckBox>(w.get(), "cbTLS")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(w.get(), "btConnect"), Qt::LeftButton);
        return w;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QString error;
        // The literal address, checked against the certificate's IP entry: no name lookup.
        const QStringList names{QStringLiteral("IP:127.0.0.1")};
        // A test CA, a server certificate it signs, and a self-signed one nobody trusts.
        QVERIFY2(TestPki::makePki(dir.path(), QStringLiteral("test"), names, &signedByCa, &error),
                 qPrintable(error));
        QVERIFY2(TestPki::makeSelfSigned(dir.path(), QStringLiteral("self"), names, &selfSigned, &error),
                 qPrintable(error));

        // Trusted in this process only.
        TestPki::trustInThisProcess(signedByCa.ca);
    }

    void init() { QVERIFY(m_scratch.enter()); }
    void cleanup() { m_scratch.leave(); }

    void tickedConnectsEncrypted()
    {
        TlsGameServer server(signedByCa);
        auto w = connectEncrypted(server.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(w.get()).contains(QStringLiteral("Willkommen im Wald")), 20000);
        QCOMPARE(server.encrypted, 1);
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("TLS-Fehler")));
        QVERIFY(
            consoleText(w.get()).contains(QStringLiteral("\n<Kelvor> Verbunden zu 127.0.0.1 127.0.0.1:")));
        QCOMPARE(child<QPushButton>(w.get(), "btConnect")->text(), QStringLiteral("Trennen"));
        // The command line has the focus once the connection stands.
        QComboBox *cmd = child<QComboBox>(w.get(), "cbCmd");
        QTRY_VERIFY(cmd->hasFocus());
        QTest::keyClicks(cmd, QStringLiteral("schau"));
        QTest::keyClick(cmd, Qt::Key_Return);
        QTRY_COMPARE(server.received, QByteArray("schau\r\n"));
    }

    void untrustedCertificateIsRefused()
    {
        TlsGameServer server(selfSigned);
        auto w = connectEncrypted(server.serverPort());
        QTRY_COMPARE_WITH_TIMEOUT(statusText(w.get()), QStringLiteral("Getrennt"), 20000);
        const QString text = consoleText(w.get());
        const int failure = text.indexOf(
            QStringLiteral("\n<Kelvor> TLS-Fehler: Das Zertifikat des Servers ist nicht vertrauenswürdig\n"));
        QVERIFY2(failure >= 0, qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Verbunden")));
        QVERIFY(text.endsWith(QStringLiteral("\n<Kelvor> Getrennt\n")));
        QVERIFY(failure < text.lastIndexOf(QStringLiteral("\n<Kelvor> Getrennt\n")));
        QVERIFY(!text.contains(QStringLiteral("Willkommen")));
        QCOMPARE(server.encrypted, 0);
    }

    void handshakeThatHangs_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("the player cancels") << true;
        QTest::newRow("the time-out ends it") << false;
    }

    // The server takes the connection and never answers the handshake. Until the handshake is
    // done the window does not say "Verbunden" and the button still reads "Abbrechen": pressed,
    // it abandons the attempt (no TLS failure is told) and at once starts a new one, as while
    // connecting.
    void handshakeThatHangs()
    {
        QFETCH(bool, cancel);

        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        int connections = 0;
        connect(&silent, &QTcpServer::newConnection, &silent, [&] {
            while (QTcpSocket *s = silent.nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        const int before = QTelnet::attemptTimeout();
        if (!cancel)
            QTelnet::setAttemptTimeout(300);
        auto w = connectEncrypted(silent.serverPort(), false);
        QPushButton *button = child<QPushButton>(w.get(), "btConnect");
        QTRY_COMPARE(connections, 1);
        QTRY_COMPARE(w->findChild<QTelnet *>()->state(), QAbstractSocket::ConnectedState);
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("Verbunden")));
        QVERIFY(!statusText(w.get()).contains(QStringLiteral("Verbunden")));

        const QString lookup = QStringLiteral("\n<Kelvor> DNS Auflösung 127.0.0.1\n");
        const QString unconnected = QStringLiteral("\n<Kelvor> Getrennt\n");
        if (cancel) {
            QCOMPARE(button->text(), QStringLiteral("Abbrechen"));
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_COMPARE(connections, 2);
            QTRY_COMPARE(w->findChild<QTelnet *>()->state(), QAbstractSocket::ConnectedState);
            QCOMPARE(consoleText(w.get()), lookup + unconnected + lookup);
            QCOMPARE(button->text(), QStringLiteral("Abbrechen"));
            QTelnet::setAttemptTimeout(before);
            return;
        }
        QTelnet::setAttemptTimeout(before);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(w.get()), QStringLiteral("Getrennt"), 10000);
        // An abandoned handshake may or may not pass through the closing state.
        QString text = consoleText(w.get());
        text.remove(QStringLiteral("\n<Kelvor> Trenne Verbindung\n"));
        QCOMPARE(text, lookup +
                           QStringLiteral("\n<Kelvor> TLS-Fehler: Zeitüberschreitung beim TLS-Aufbau\n") +
                           unconnected);
        QCOMPARE(button->text(), QStringLiteral("Verbinde"));
    }

    // A line typed during the handshake is not sent, not logged and not shown as sent, also
    // not once the handshake has succeeded; the console says that nothing was sent.
    void commandDuringHandshake()
    {
        DelayedTlsServer server(signedByCa);
        auto w = connectEncrypted(server.serverPort());
        child<QCheckBox>(w.get(), "cbLog")->setChecked(true);
        QTRY_VERIFY(server.socket);
        QTRY_COMPARE(w->findChild<QTelnet *>()->state(), QAbstractSocket::ConnectedState);
        QComboBox *cmd = child<QComboBox>(w.get(), "cbCmd");
        cmd->setFocus();
        QTest::keyClicks(cmd, QStringLiteral("schau"));
        QTest::keyClick(cmd, Qt::Key_Return);
        QCOMPARE(cmd->currentText(), QString());
        const QString note = QStringLiteral("\n<Kelvor> Nicht verbunden: nichts gesendet.\n");
        QVERIFY2(consoleText(w.get()).endsWith(note), qPrintable(consoleText(w.get())));

        server.answerHandshake();
        QTRY_VERIFY_WITH_TIMEOUT(statusText(w.get()).startsWith(QStringLiteral("Verbunden zu")), 20000);
        QTest::keyClicks(cmd, QStringLiteral("ende"));
        QTest::keyClick(cmd, Qt::Key_Return);
        QTRY_COMPARE(server.received, QByteArray("ende\r\n"));
        QByteArray logged;
        QVERIFY(readSessionLog(&logged));
        QVERIFY2(!logged.contains("schau"), logged.constData());
        QVERIFY(logged.contains("ende\n"));
    }

    // A server that speaks plain telnet on the TLS port: told in German, nothing of the
    // library's English reason, and never "Verbunden".
    void serverWithoutTls()
    {
        GameServer plain;
        plain.onConnect = [](QTcpSocket *s) { s->write("Willkommen\r\n"); };
        auto w = connectEncrypted(plain.port(), false);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(w.get()), QStringLiteral("Getrennt"), 20000);
        const QString text = consoleText(w.get());
        QVERIFY2(text.contains(QStringLiteral("\n<Kelvor> TLS-Fehler: Der Server spricht kein TLS\n")),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Verbunden")));
        QVERIFY(!text.contains(QStringLiteral("Willkommen")));
        QCOMPARE(text.count(QStringLiteral("TLS-Fehler")), 1);
        QVERIFY(text.endsWith(QStringLiteral("\n<Kelvor> Getrennt\n")));
    }

    // Unticked, the same server is spoken to in plain telnet: no TLS, no greeting.
    void untickedStaysPlain()
    {
        GameServer plain;
        auto w = makeWindow();
        QVERIFY(connectWindow(w.get(), plain));
        plain.send("Klartext\r\n");
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("Klartext")));
        QCOMPARE(ConfigFile::read(Config::GroupUser, QLatin1String(Config::Tls)).toString(),
                 QStringLiteral("0"));
    }
};

QTEST_MAIN(TestKelvorTls)
#include "tst_kelvor_tls.moc"
