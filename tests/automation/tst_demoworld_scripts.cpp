// The three example scripts of the README, run the way the program runs them: the real
// demo world on a loopback port, the telnet socket, the game session, and automation fed
// with the session's lines (typed lines through the aliases, received ones through the
// triggers, both marked secret while the server echoes), sending through the session's one
// send path.

#include "automation/Automation.h"
#include "automation/ScriptState.h"
#include "crypto/Crypto.h"
#include "session/AutomationLink.h"
#include "session/GameSession.h"
#include "session/SessionLink.h"
#include "telnet/QTelnet.h"
#include "tests/automation/ScriptFolder.h"
#include "tools/demo-world/DemoServer.h"

#include <QFile>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

namespace
{

class TelnetLink : public SessionLink
{
public:
    explicit TelnetLink(QTelnet &telnet) : m_telnet(telnet) {}
    bool isConnected() const override { return m_telnet.isConnected(); }
    void send(const QByteArray &bytes) override { m_telnet.sendData(bytes); }

private:
    QTelnet &m_telnet;
};

class SessionBridge : public AutomationLink
{
public:
    explicit SessionBridge(GameSession &session, TelnetLink &link) : m_session(session), m_link(link) {}
    bool isConnected() const override { return m_link.isConnected(); }
    bool sendCommand(const QString &cmd) override
    {
        return m_session.sendCommand(cmd, GameSession::Source::Button);
    }
    void echo(const QString &text) override { echoes << text; }
    void notify(const QString &message) override { notices << message; }

    QStringList echoes;
    QStringList notices;

private:
    GameSession &m_session;
    TelnetLink &m_link;
};

QByteArray exampleScript(const char *name)
{
    QFile f(QStringLiteral(EXAMPLE_SCRIPTS "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestDemoWorldScripts : public QObject
{
    Q_OBJECT

private slots:
    void exampleScriptsAgainstTheDemoWorld();
};

void TestDemoWorldScripts::exampleScriptsAgainstTheDemoWorld()
{
    ScriptFolder folder;
    for (const char *name : {"heilen.lua", "lauf.lua", "mitteilungen.lua"}) {
        const QByteArray script = exampleScript(name);
        QVERIFY2(!script.isEmpty(), name);
        QVERIFY(folder.write(QString::fromLatin1(name), script));
    }
    // A spy that notes every line automation is shown.
    QVERIFY(folder.write(QStringLiteral("zz_spy.lua"),
                         "kelvor.vars.seen = {}\n"
                         "kelvor.trigger('^.+$', function(m) table.insert(kelvor.vars.seen, m[1]) end)\n"
                         "kelvor.alias('geheimwort', function() kelvor.vars.leaked = true end)\n"));

    DemoServer server;
    DemoServer::Options options;
    options.port = 0;
    options.tellSeconds = 1;
    options.monsterSeconds = 0.3;
    QVERIFY(server.start(options));

    QSettings config(folder.outside(QStringLiteral("Kelvor.kv")), QSettings::IniFormat);
    config.setValue(QStringLiteral("User/autologin"), QStringLiteral("0"));
    Crypto::Crypto vault;
    QTelnet telnet;
    TelnetLink link(telnet);
    GameSession session(&config, &vault, &link);
    SessionBridge bridge(session, link);
    Automation automation(&bridge);
    automation.setScriptsDir(folder.path(), folder.varsFile());
    QVERIFY2(bridge.notices.size() == 1 &&
                 bridge.notices.first().startsWith(QLatin1String("Skripte geladen")),
             qPrintable(bridge.notices.join(QLatin1Char('\n'))));

    QString screen;
    QStringList sent;
    connect(&telnet, &QTelnet::newData, &session,
            [&](const char *bytes, int count) { session.receive(bytes, count); });
    connect(&telnet, &QTelnet::serverEcho, &session, &GameSession::setServerEcho);
    connect(&telnet, &QTelnet::established, &session, [&] {
        session.connectionStarted();
        automation.connectionChanged(true);
    });
    connect(&session, &GameSession::gameText, &session, [&](const QString &text) { screen += text; });
    connect(&session, &GameSession::commandSent, &session, [&](const QString &cmd) { sent << cmd; });
    // A line is secret when the server echoed at any time while it came: a password prompt
    // is completed only by the text after the password, when the echo is back.
    bool echoedDuringLine = false;
    connect(&session, &GameSession::serverEchoChanged, &session, [&](bool on) { echoedDuringLine |= on; });
    connect(&session, &GameSession::lineReceived, &session, [&](const QString &line) {
        automation.lineReceived(line, echoedDuringLine || session.serverEchoes());
        echoedDuringLine = session.serverEchoes();
    });
    auto type = [&](const QString &line) {
        if (!automation.lineTyped(line, session.serverEchoes()))
            session.sendCommand(line, GameSession::Source::Typed);
    };

    telnet.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    QTRY_VERIFY_WITH_TIMEOUT(screen.contains(QLatin1String("Spieler) ?")), 10000);
    type(QStringLiteral("alrik"));
    QTRY_VERIFY_WITH_TIMEOUT(screen.contains(QLatin1String("Password")), 10000);
    QVERIFY2(session.serverEchoes(), qPrintable(screen));
    type(QStringLiteral("geheimwort"));
    QTRY_VERIFY_WITH_TIMEOUT(screen.contains(QLatin1String("Willkommen in Skarvenn")), 10000);

    // Heal when low: the monster hits 7, 11, 5, 9; at 10 of 42 a potion is drunk.
    QTRY_VERIFY_WITH_TIMEOUT(screen.contains(QStringLiteral("Du trinkst einen Heiltrank")), 15000);
    QCOMPARE(sent.count(QStringLiteral("trinke heiltrank")), 1);
    QVERIFY(screen.contains(QLatin1String("LP 10/42 > ")));
    QVERIFY(screen.contains(QLatin1String("LP 22/42 > ")));
    QCOMPARE(automation.scripts()->vars().value(QStringLiteral("potions")).toInt(), 1);

    // The speedwalk alias, with German directions.
    sent.clear();
    type(QStringLiteral("#2n o"));
    QCOMPARE(sent.mid(0, 3), (QStringList{"norden", "norden", "osten"}));
    type(QStringLiteral("#3q"));
    QCOMPARE(bridge.echoes.last(), QStringLiteral("Unbekannte Richtung: q"));

    // The capture of tells, shown without sending anything.
    QTRY_VERIFY_WITH_TIMEOUT(!automation.scripts()->vars().value(QStringLiteral("tells")).toArray().isEmpty(),
                             10000);
    sent.clear();
    type(QStringLiteral("mitteilungen"));
    QVERIFY(sent.isEmpty());
    QVERIFY2(bridge.echoes.last().startsWith(QLatin1String("Mira: ")), qPrintable(bridge.echoes.last()));

    // While the server echoed, automation saw neither the password nor the lines around it.
    const QJsonArray seen = automation.scripts()->vars().value(QStringLiteral("seen")).toArray();
    QVERIFY(!seen.isEmpty());
    for (const QJsonValue &v : seen) {
        QVERIFY2(!v.toString().contains(QLatin1String("geheimwort")), qPrintable(v.toString()));
        QVERIFY2(!v.toString().contains(QLatin1String("Password")), qPrintable(v.toString()));
    }
    QVERIFY(seen.contains(QJsonValue(QStringLiteral("LP 42/42 > "))));
    QVERIFY(!automation.scripts()->vars().contains(QStringLiteral("leaked")));
    QVERIFY2(bridge.notices.size() == 1, qPrintable(bridge.notices.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestDemoWorldScripts)
#include "tst_demoworld_scripts.moc"
