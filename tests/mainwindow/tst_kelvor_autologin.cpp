// The automatic login against a scripted game server.

#include "KelvorFixture.h"

#include "Crypto.h"

#include <QApplication>
#include <QComboBox>

using namespace fixture;

using Chunks = QList<QByteArray>;

class TestKelvorAutologin : public QObject
{
    Q_OBJECT

    // Sends each chunk as a read of its own: the next goes only once the previous is shown.
    static bool sendChunks(Kelvor *w, GameServer &server, const Chunks &chunks)
    {
        for (const QByteArray &c : chunks) {
            const int before = consoleText(w).size();
            server.send(c);
            if (!QTest::qWaitFor([&] { return consoleText(w).size() > before; }, 10000))
                return false;
        }
        return true;
    }

    // A typed marker line: once the server has it, everything sent before it has arrived.
    static QByteArray receivedUpToMarker(Kelvor *w, GameServer &server)
    {
        QComboBox *cmd = child<QComboBox>(w, "cbCmd");
        cmd->setFocus();
        QTest::keyClicks(cmd, QStringLiteral("ende"));
        QTest::keyClick(cmd, Qt::Key_Return);
        if (!QTest::qWaitFor([&] { return server.received.endsWith("ende\r\n"); }, 10000))
            return "marker never arrived: " + server.received;
        QByteArray r = server.received;
        r.chop(6);
        server.received.clear();
        return r;
    }

    static void store(const QString &autologin, const QString &login, const QString &password)
    {
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Autologin), autologin);
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Login), login);
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Pass),
                 password.isNull() ? QString() : Crypto::Crypto().EncryptBase64(password));
    }

private slots:
    void init() { ConfigFile::reset(); }

    void prompts_data()
    {
        QTest::addColumn<QString>("autologin");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QByteArray>("answered");
        const QString on = QStringLiteral("1");
        const QString name = QStringLiteral("Thorin");
        const QString pw = QStringLiteral("geheim");

        QTest::newRow("name prompt") << on << name << pw << Chunks{"Dein Name (Spieler) ?"}
                                     << QByteArray("Thorin\r\n");
        QTest::newRow("name prompt answered once")
            << on << name << pw << Chunks{"(Spieler) ?", "Noch einmal (Spieler) ?"}
            << QByteArray("Thorin\r\n");
        QTest::newRow("password prompt")
            << on << name << pw << Chunks{"Password: "} << QByteArray("geheim\r\n");
        QTest::newRow("password anywhere, once")
            << on << name << pw << Chunks{"Falsches Password!", "Password: "} << QByteArray("geheim\r\n");
        QTest::newRow("both in one chunk, name first")
            << on << name << pw << Chunks{"Password? nein: (Spieler) ?"}
            << QByteArray("Thorin\r\ngeheim\r\n");
        QTest::newRow("both in turn")
            << on << name << pw << Chunks{"(Spieler) ?", "Password: "} << QByteArray("Thorin\r\ngeheim\r\n");
        QTest::newRow("umlauts in UTF-8")
            << on << QStringLiteral("Jörg") << QStringLiteral("Süß") << Chunks{"(Spieler) ? Password:"}
            << QByteArray("J\xC3\xB6rg\r\nS\xC3\xBC\xC3\x9F\r\n");
        QTest::newRow("name prompt split across chunks")
            << on << name << pw << Chunks{"(Spiel", "er) ?"} << QByteArray();
        QTest::newRow("password split across chunks")
            << on << name << pw << Chunks{"Pass", "word: "} << QByteArray();
        QTest::newRow("lower-case password") << on << name << pw << Chunks{"password: "} << QByteArray();
        QTest::newRow("name prompt without blank")
            << on << name << pw << Chunks{"(Spieler)?"} << QByteArray();
        QTest::newRow("autologin off")
            << QStringLiteral("0") << name << pw << Chunks{"(Spieler) ? Password:"} << QByteArray();
        QTest::newRow("empty login") << on << QString() << pw << Chunks{"(Spieler) ? Password:"}
                                     << QByteArray();
        QTest::newRow("empty pass") << on << name << QString() << Chunks{"(Spieler) ? Password:"}
                                    << QByteArray();
    }

    void prompts()
    {
        QFETCH(QString, autologin);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(Chunks, chunks);
        QFETCH(QByteArray, answered);
        store(autologin, login, password);
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        QVERIFY(sendChunks(w.get(), server, chunks));
        QCOMPARE(receivedUpToMarker(w.get(), server), answered);
        if (!password.isEmpty()) {
            QVERIFY(!consoleText(w.get()).contains(password));
            QVERIFY(!child<QComboBox>(w.get(), "cbCmd")->lineEdit()->text().contains(password));
        }
    }

    void checkboxTakesEffectWithNextChunk()
    {
        store(QStringLiteral("0"), QStringLiteral("Thorin"), QStringLiteral("geheim"));
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        QVERIFY(sendChunks(w.get(), server, {"(Spieler) ?"}));
        QCOMPARE(receivedUpToMarker(w.get(), server), QByteArray());
        QTest::mouseClick(child<QCheckBox>(w.get(), "cbAutologin"), Qt::LeftButton);
        QCOMPARE(ConfigFile::read(Config::GroupUser, QLatin1String(Config::Autologin)).toString(), QStringLiteral("1"));
        QVERIFY(sendChunks(w.get(), server, {"(Spieler) ?"}));
        QCOMPARE(receivedUpToMarker(w.get(), server), QByteArray("Thorin\r\n"));
    }

    // However a connection ended, the next one is logged in again.
    void reconnectAnswersAgain_data()
    {
        QTest::addColumn<bool>("serverDrops");
        QTest::newRow("server dropped the line") << true;
        QTest::newRow("user disconnected") << false;
    }

    void reconnectAnswersAgain()
    {
        QFETCH(bool, serverDrops);
        store(QStringLiteral("1"), QStringLiteral("Thorin"), QStringLiteral("geheim"));
        auto w = makeWindow(true);
        GameServer server;
        for (int round = 0; round < 2; ++round) {
            QVERIFY(connectWindow(w.get(), server));
            QVERIFY(sendChunks(w.get(), server, {"(Spieler) ?", "Password: "}));
            QCOMPARE(receivedUpToMarker(w.get(), server), QByteArray("Thorin\r\ngeheim\r\n"));
            if (serverDrops)
                server.drop();
            else
                QTest::mouseClick(child<QPushButton>(w.get(), "btConnect"), Qt::LeftButton);
            QTRY_COMPARE(statusText(w.get()), QStringLiteral("Getrennt"));
        }
    }

    // A prompt while unconnected cannot be answered; nothing is sent and nothing breaks.
    void promptWhileUnconnected()
    {
        store(QStringLiteral("1"), QStringLiteral("Thorin"), QStringLiteral("geheim"));
        auto w = makeWindow();
        const QByteArray prompt("(Spieler) ? Password:");
        w->addText(prompt.constData(), prompt.size());
        QCOMPARE(consoleText(w.get()), QString::fromLatin1(prompt));
    }
};

QTEST_MAIN(TestKelvorAutologin)
#include "tst_kelvor_autologin.moc"
