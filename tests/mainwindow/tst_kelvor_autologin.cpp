// The automatic login against a scripted game server, end to end through the window.

#include "tests/mainwindow/KelvorFixture.h"

#include "crypto/Crypto.h"
#include "tests/common/ScratchFixture.h"

#include <QApplication>
#include <QComboBox>

using namespace fixture;

using Chunks = QList<QByteArray>;

class TestKelvorAutologin : public QObject
{
    Q_OBJECT

    // Each test works in an empty directory of its own, where the window puts its logs.
    ScratchFixture scratch;

    // Sends each chunk as a read of its own: the next goes only once the previous is shown.
    static bool sendChunks(Kelvor *w, GameServer &server, const Chunks &chunks)
    {
        for (const QByteArray &c : chunks) {
            const int before = consoleText(w).size();
            server.send(c);
            // The wait ends when the console text is longer than before, so a chunk must add
            // visible text. One that adds none runs into the 10 second limit and fails the test.
            if (!QTest::qWaitFor([&] { return consoleText(w).size() > before; }, 10000))
                return false;
        }
        return true;
    }

    // Must run before makeWindow in these tests, so that the window starts with the settings
    // already in the file.
    static void store(const QString &autologin, const QString &login, const QString &password)
    {
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Autologin), autologin);
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Login), login);
        // A null password is stored as an empty string without encryption, which is how the "empty
        // pass" row gets a truly empty entry. Anything else is stored encrypted.
        ConfigFile::write(Config::GroupUser, QLatin1String(Config::Pass),
                          password.isNull() ? QString() : Crypto::Crypto().EncryptBase64(password));
    }

private slots:
    void init() { QVERIFY(scratch.enter()); }

    void cleanup() { scratch.leave(); }

    // End to end over a real connection: both prompts answered from the stored values, the
    // password neither shown nor logged nor left in the command line. The cases of the login
    // are the session's (tst_gamesession); here the window's part: the configuration, the
    // vault, the socket and the console.
    void loginOverTheWire()
    {
        store(QStringLiteral("1"), QStringLiteral("Jörg"), QStringLiteral("Süß geheim"));
        std::unique_ptr<Kelvor> w;
        GameServer server;
        QVERIFY(connectLoggedWindow(w, server));
        QVERIFY(sendChunks(w.get(), server,
                           {"Willkommen!\r\nWie heisst Du (Name/neuer Spieler) ?\r\n", "Password: "}));
        QCOMPARE(receivedUpToMarker(w.get(), server),
                 QByteArray("J\xC3\xB6rg\r\nS\xC3\xBC\xC3\x9F geheim\r\n"));
        QVERIFY(!consoleText(w.get()).contains(QStringLiteral("geheim")));
        QVERIFY(!child<QComboBox>(w.get(), "cbCmd")->lineEdit()->text().contains(QStringLiteral("geheim")));
        QByteArray logged;
        QVERIFY(readSessionLog(&logged));
        QVERIFY(logged.contains("(Name/neuer Spieler) ?\nJ\xC3\xB6rg\nPassword: "));
        QVERIFY(!logged.contains("geheim"));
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
        // The same window and server serve both rounds. The second round is the real check: the
        // answers given in the first must not block new ones. The marker empties the record, so
        // each round compares its own bytes only.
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
};

// The class has Q_OBJECT and lives in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestKelvorAutologin)
#include "tst_kelvor_autologin.moc"
