// The TLS check box: a ticked box connects encrypted, and a certificate that does not verify
// ends the attempt with a German reason in console and status bar, then "Getrennt".

#include "KelvorFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>

using namespace fixture;

namespace
{

// A game server speaking TLS with the given certificate; it greets once the handshake is done.
class TlsGameServer : public QTcpServer
{
public:
    TlsGameServer(const QSslCertificate &cert, const QSslKey &key) : cert(cert), key(key)
    {
        listen(QHostAddress::LocalHost, 0);
    }

    QByteArray received;
    int encrypted = 0;

protected:
    void incomingConnection(qintptr fd) override
    {
        auto *s = new QSslSocket(this);
        s->setSocketDescriptor(fd);
        s->setLocalCertificate(cert);
        s->setPrivateKey(key);
        s->setProtocol(QSsl::TlsV1_2OrLater);
        connect(s, &QSslSocket::encrypted, this, [this, s] {
            ++encrypted;
            s->write("Willkommen im Wald\r\n");
        });
        connect(s, &QSslSocket::readyRead, this, [this, s] { received += s->readAll(); });
        connect(s, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), s, [] {});
        connect(s, &QSslSocket::disconnected, s, &QObject::deleteLater);
        s->startServerEncryption();
    }

private:
    QSslCertificate cert;
    QSslKey key;
};

} // namespace

class TestKelvorTls : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    bool openssl(const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            qWarning("openssl %s: %s", qPrintable(args.join(QLatin1Char(' '))),
                     p.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    QByteArray file(const QString &name)
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QSslCertificate cert(const QString &name) { return QSslCertificate(file(name), QSsl::Pem); }

    QSslKey key(const QString &name) { return QSslKey(file(name), QSsl::Rsa, QSsl::Pem); }

    std::unique_ptr<Kelvor> connectEncrypted(quint16 port)
    {
        auto w = makeWindow(true);
        child<QLineEdit>(w.get(), "txtAddr")->setText(QStringLiteral("localhost"));
        child<QSpinBox>(w.get(), "sbPort")->setValue(port);
        child<QCheckBox>(w.get(), "cbTLS")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(w.get(), "btConnect"), Qt::LeftButton);
        return w;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString days = QStringLiteral("2");
        // A test CA, a server certificate it signs, and a self-signed one nobody trusts.
        QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out",
                         "ca.pem", "-days", days, "-subj", "/CN=Kelvor Test CA"}));
        QVERIFY(openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                         "server.csr", "-subj", "/CN=localhost"}));
        QFile ext(dir.filePath(QStringLiteral("ext.cnf")));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
        ext.close();
        QVERIFY(openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                         "-CAcreateserial", "-out", "server.pem", "-days", days, "-extfile", "ext.cnf"}));
        QVERIFY(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "self.key", "-out",
                         "self.pem", "-days", days, "-subj", "/CN=localhost", "-addext",
                         "subjectAltName=DNS:localhost,IP:127.0.0.1"}));

        // Trusted in this process only.
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.addCaCertificate(cert(QStringLiteral("ca.pem")));
        QSslConfiguration::setDefaultConfiguration(conf);
    }

    void init() { freshConfig(); }

    void tickedConnectsEncrypted()
    {
        TlsGameServer server(cert(QStringLiteral("server.pem")), key(QStringLiteral("server.key")));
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
        TlsGameServer server(cert(QStringLiteral("self.pem")), key(QStringLiteral("self.key")));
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
        QCOMPARE(value(Config::GroupUser, QLatin1String(Config::Tls)).toString(), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestKelvorTls)
#include "tst_kelvor_tls.moc"
