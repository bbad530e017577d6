// The TLS check box: a ticked box connects encrypted, and a certificate that does not verify
// ends the attempt with a German reason in console and status bar, then "Getrennt".

#include "KelvorFixture.h"
#include "TestPki.h"

#include <QApplication>
#include <QComboBox>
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

} // namespace

class TestKelvorTls : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    TestPki::Pki signedByCa;
    TestPki::Pki selfSigned;

    std::unique_ptr<Kelvor> connectEncrypted(quint16 port)
    {
        auto w = makeWindow(true);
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

    void init() { ConfigFile::reset(); }

    void tickedConnectsEncrypted()
    {
        TlsGameServer server(signedByCa);
        auto w = connectEncrypted(server.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(w.get()).contains(QStringLiteral("Willkommen im Wald")), 20000);
        QCOMPARE(server.encrypted, 1);
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("TLS-Fehler")));
        QComboBox *cmd = child<QComboBox>(w.get(), "cbCmd");
        cmd->setFocus();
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
        const int failure = text.indexOf(QStringLiteral("\n<Kelvor> TLS-Fehler: "));
        QVERIFY2(failure >= 0, qPrintable(text));
        QVERIFY(text.endsWith(QStringLiteral("\n<Kelvor> Getrennt\n")));
        QVERIFY(failure < text.lastIndexOf(QStringLiteral("\n<Kelvor> Getrennt\n")));
        QVERIFY(!text.contains(QStringLiteral("Willkommen")));
        QCOMPARE(server.encrypted, 0);
    }

    // Unticked, the same server is spoken to in plain telnet: no TLS, no greeting.
    void untickedStaysPlain()
    {
        GameServer plain;
        auto w = makeWindow();
        QVERIFY(connectWindow(w.get(), plain));
        plain.send("Klartext\r\n");
        QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("Klartext")));
        QCOMPARE(ConfigFile::read(Config::GroupUser, QLatin1String(Config::Tls)).toString(), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestKelvorTls)
#include "tst_kelvor_tls.moc"
