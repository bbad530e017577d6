// The automatic login against a scripted game server.

#include "tests/mainwindow/KelvorFixture.h"

#include "crypto/Crypto.h"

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

    static void type(Kelvor *w, const QString &line)
    {
        QComboBox *cmd = child<QComboBox>(w, "cbCmd");
        cmd->setFocus();
        QTest::keyClicks(cmd, line);
        QTest::keyClick(cmd, Qt::Key_Return);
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
        QTest::newRow("name, then password prompt")
            << on << name << pw << Chunks{"(Spieler) ?", "Password: "} << QByteArray("Thorin\r\ngeheim\r\n");
        QTest::newRow("name and password prompt in one chunk")
            << on << name << pw << Chunks{"Dein Name (Spieler) ? Password: "}
            << QByteArray("Thorin\r\ngeheim\r\n");
        QTest::newRow("password answered once")
            << on << name << pw << Chunks{"(Spieler) ?", "Falsches Password!", "Password: "}
            << QByteArray("Thorin\r\ngeheim\r\n");
        QTest::newRow("password prompt without a name sent")
            << on << name << pw << Chunks{"Password: "} << QByteArray();
        QTest::newRow("chat about the password before the login")
            << on << name << pw << Chunks{"Ich habe mein Password vergessen", "(Spieler) ?", "Password: "}
            << QByteArray("Thorin\r\ngeheim\r\n");
        QTest::newRow("password mentioned before the name prompt in one chunk")
            << on << name << pw << Chunks{"Password vergessen? (Spieler) ?"} << QByteArray("Thorin\r\n");
        QTest::newRow("umlauts in UTF-8")
            << on << QStringLiteral("Jörg") << QStringLiteral("Süß") << Chunks{"(Spieler) ? Password:"}
            << QByteArray("J\xC3\xB6rg\r\nS\xC3\xBC\xC3\x9F\r\n");
        QTest::newRow("name prompt split across chunks")
            << on << name << pw << Chunks{"(Spiel", "er) ? Password:"} << QByteArray();
        QTest::newRow("password split across chunks")
            << on << name << pw << Chunks{"(Spieler) ?", "Pass", "word: "} << QByteArray("Thorin\r\n");
        QTest::newRow("lower-case password")
            << on << name << pw << Chunks{"(Spieler) ?", "password: "} << QByteArray("Thorin\r\n");
        QTest::newRow("name prompt without blank")
            << on << name << pw << Chunks{"(Spieler)?", "Password: "} << QByteArray();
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

    // The box counts from the next chunk on. Nothing may be typed in between: a command of
    // the player's own after the name prompt is a login by hand.
    void checkboxTakesEffectWithNextChunk()
    {
        store(QStringLiteral("0"), QStringLiteral("Thorin"), QStringLiteral("geheim"));
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        QVERIFY(sendChunks(w.get(), server, {"(Spieler) ?"}));
        QTest::mouseClick(child<QCheckBox>(w.get(), "cbAutologin"), Qt::LeftButton);
        QCOMPARE(ConfigFile::read(Config::GroupUser, QLatin1String(Config::Autologin)).toString(),
                 QStringLiteral("1"));
        QVERIFY(sendChunks(w.get(), server, {"(Spieler) ?"}));
        // Nothing went out for the first prompt: the name is the first thing the server got.
        QCOMPARE(receivedUpToMarker(w.get(), server), QByteArray("Thorin\r\n"));
    }

    // A command of the player's own between the name and the password prompt means the
    // player has taken over: the prompt is left to them.
    void ownCommandEndsLogin_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("typed line") << QStringLiteral("typed") << QByteArray("wer\r\n");
        QTest::newRow("macro button") << QStringLiteral("button") << QByteArray("i\r\n");
        QTest::newRow("keypad walk") << QStringLiteral("keypad") << QByteArray("norden\r\n");
    }

    void ownCommandEndsLogin()
    {
        QFETCH(QString, how);
        QFETCH(QByteArray, command);
        store(QStringLiteral("1"), QStringLiteral("Thorin"), QStringLiteral("geheim"));
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        QVERIFY(sendChunks(w.get(), server, {"(Spieler) ?"}));
        if (how == QLatin1String("typed"))
            type(w.get(), QStringLiteral("wer"));
        else if (how == QLatin1String("button"))
            QTest::mouseClick(child<QPushButton>(w.get(), "btn1"), Qt::LeftButton);
        else
            QTest::keyClick(w.get(), Qt::Key_8, Qt::KeypadModifier);
        QTRY_VERIFY(server.received.endsWith(command));
        QVERIFY(sendChunks(w.get(), server, {"Password: "}));
        QCOMPARE(receivedUpToMarker(w.get(), server), "Thorin\r\n" + command);
    }

    // Logged in by hand, then the box ticked: a later mention of the password is chat.
    void tickedAfterManualLogin()
    {
        store(QStringLiteral("0"), QStringLiteral("Thorin"), QStringLiteral("geheim"));
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        QVERIFY(sendChunks(w.get(), server, {"(Spieler) ?"}));
        type(w.get(), QStringLiteral("Thorin"));
        QVERIFY(sendChunks(w.get(), server, {"Password: "}));
        type(w.get(), QStringLiteral("geheim"));
        QTRY_VERIFY(server.received.endsWith("geheim\r\n"));
        server.received.clear();

        QTest::mouseClick(child<QCheckBox>(w.get(), "cbAutologin"), Qt::LeftButton);
        QVERIFY(child<QCheckBox>(w.get(), "cbAutologin")->isChecked());
        QVERIFY(sendChunks(w.get(), server, {"Mira sagt: Ich habe mein Password vergessen", "Password"}));
        QCOMPARE(receivedUpToMarker(w.get(), server), QByteArray());
    }

    // A login cut off between name and password does not carry over: on the next connection a
    // password prompt before that connection's own name prompt gets no answer.
    void loginDoesNotCarryOver()
    {
        store(QStringLiteral("1"), QStringLiteral("Thorin"), QStringLiteral("geheim"));
        auto w = makeWindow(true);
        GameServer server;
        QVERIFY(connectWindow(w.get(), server));
        QVERIFY(sendChunks(w.get(), server, {"(Spieler) ?"}));
        QTRY_COMPARE(server.received, QByteArray("Thorin\r\n"));
        server.received.clear();
        server.drop();
        QTRY_COMPARE(statusText(w.get()), QStringLiteral("Getrennt"));

        QVERIFY(connectWindow(w.get(), server));
        QVERIFY(sendChunks(w.get(), server, {"Password: "}));
        QCOMPARE(receivedUpToMarker(w.get(), server), QByteArray());
        QVERIFY(sendChunks(w.get(), server, {"(Spieler) ?", "Password: "}));
        QCOMPARE(receivedUpToMarker(w.get(), server), QByteArray("Thorin\r\ngeheim\r\n"));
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
