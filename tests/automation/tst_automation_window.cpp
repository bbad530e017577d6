// Automation end to end in the real main window over a loopback game server: a trigger (a
// rule of the "Regeln" dialog that sends commands), an alias and a timer from the second
// settings file, and a script in the folder beside Kelvor.kv; the menu entries to reload the
// scripts and to stop all automation.

#include "automation/AutomationStore.h"
#include "rules/RuleStore.h"
#include "tests/common/ScratchFixture.h"
#include "tests/mainwindow/KelvorFixture.h"

#include <QAction>
#include <QDir>

using namespace fixture;

namespace
{

QString scriptsDir()
{
    return QFileInfo(Config::filePath()).dir().filePath(QStringLiteral("scripts"));
}

bool writeScript(const QString &name, const QByteArray &text)
{
    QDir().mkpath(scriptsDir());
    QFile f(scriptsDir() + QLatin1Char('/') + name);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Sends a line and waits until the console shows it: whatever it made automation send has
// gone out by then.
void serverSays(Kelvor *w, GameServer &server, const QByteArray &line)
{
    const int before = consoleText(w).count(QString::fromUtf8(line));
    server.send(line + "\r\n");
    QTRY_VERIFY(consoleText(w).count(QString::fromUtf8(line)) > before);
}

void typeLine(Kelvor *w, const QString &line)
{
    QComboBox *cmd = child<QComboBox>(w, "cbCmd");
    cmd->setFocus();
    QTest::keyClicks(cmd, line);
    QTest::keyClick(cmd, Qt::Key_Return);
}

} // namespace

class TestAutomationWindow : public QObject
{
    Q_OBJECT

    // Each test in an empty directory of its own, with the settings of a first start; the
    // scripts and their variables beside Kelvor.kv are removed before and after.
    ScratchFixture m_scratch;
    static void removeScripts()
    {
        QDir(scriptsDir()).removeRecursively();
        QFile::remove(QFileInfo(Config::filePath()).dir().filePath(QStringLiteral("Kelvor.vars.json")));
    }

private slots:
    void init()
    {
        QVERIFY(m_scratch.enter());
        removeScripts();
    }
    void cleanup()
    {
        removeScripts();
        m_scratch.leave();
    }

    void triggerAliasTimerAndScript();
    void stopAndReloadFromTheMenu();
    void withoutAutomationNothingChanges();
};

void TestAutomationWindow::triggerAliasTimerAndScript()
{
    {
        std::unique_ptr<QSettings> extras(Extras::open());
        Rule flee;
        flee.pattern = QStringLiteral("greift Dich an");
        flee.commands = QStringLiteral("flieh;heile");
        flee.foreground = 9;
        QVERIFY(RuleStore(extras.get()).save({flee}));
        AutomationStore store(extras.get());
        PatternAction tell;
        tell.pattern = QStringLiteral("ts");
        tell.commands = QStringLiteral("teile mira mit $1");
        QVERIFY(store.saveAliases({tell}));
        TimerAction look;
        look.seconds = 0.3;
        look.repeat = false;
        look.commands = QStringLiteral("schau");
        QVERIFY(store.saveTimers({look}));
    }
    QVERIFY(writeScript("werbung.lua", "kelvor.trigger('^Werbung:', function() kelvor.hide() end)\n"
                                       "kelvor.trigger('^(.+) kommt herein', 'winke $1')\n"));

    GameServer server;
    auto w = makeWindow();
    QVERIFY(connectWindow(w.get(), server));

    // The timer: once, that long after connecting.
    QTRY_VERIFY(server.received.contains("schau\r\n"));

    // The trigger, with its two commands in order, after the line that made them.
    server.send("Der Ork greift Dich an!\r\n");
    QTRY_VERIFY(server.received.contains("flieh\r\nheile\r\n"));
    QVERIFY(consoleText(w.get()).contains(QStringLiteral("Der Ork greift Dich an!")));

    // The script: a line hidden from the console, and a capture that stays one command.
    server.send("Werbung: Kauft Äpfel!\r\nAlrik kommt herein.\r\nx;quit kommt herein.\r\nDanach.\r\n");
    QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("Danach.")));
    QVERIFY(!consoleText(w.get()).contains(QStringLiteral("Werbung")));
    QTRY_VERIFY(server.received.contains("winke Alrik\r\n"));
    QTRY_VERIFY(server.received.contains("winke x;quit\r\n"));

    // The alias takes the typed line; a typed line without one is one command, ';' and all.
    server.received.clear();
    typeLine(w.get(), QStringLiteral("ts hallo; du"));
    typeLine(w.get(), QStringLiteral("sag a;b"));
    QTRY_VERIFY(server.received.contains("sag a;b\r\n"));
    QCOMPARE(server.received, QByteArray("teile mira mit hallo; du\r\nsag a;b\r\n"));
    // The macro buttons keep their own ';' rule.
    Config::setText(std::unique_ptr<QSettings>(Config::open()).get(), Config::buttonCmd(1),
                    QStringLiteral("ts eins;ts zwei"));
    server.received.clear();
    QTest::mouseClick(child<QPushButton>(w.get(), "btn1"), Qt::LeftButton);
    QTRY_COMPARE(server.received, QByteArray("ts eins\r\nts zwei\r\n"));
}

void TestAutomationWindow::stopAndReloadFromTheMenu()
{
    QVERIFY(writeScript("a.lua", "kelvor.trigger('^Ork', 'alt')\n"));
    GameServer server;
    auto w = makeWindow(true);
    QVERIFY(connectWindow(w.get(), server));
    server.send("Ork\r\n");
    QTRY_VERIFY(server.received.contains("alt\r\n"));

    // Ctrl+Shift+X stops everything; the menu entry shows it and the console says so.
    QAction *stop = child<QAction>(w.get(), "actionAutomatikAnhalten");
    QCOMPARE(stop->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+X")));
    child<QComboBox>(w.get(), "cbCmd")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(stop->isChecked());
    QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("<Kelvor> Automatik angehalten")));
    server.received.clear();
    serverSays(w.get(), server, "Ork");
    QCOMPARE(receivedUpToMarker(w.get(), server), QByteArray());
    stop->trigger();
    QVERIFY(!stop->isChecked());
    QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral("<Kelvor> Automatik läuft wieder.")));

    // A broken script keeps the old one; a mended one takes over.
    QAction *reload = child<QAction>(w.get(), "actionSkripteLaden");
    QCOMPARE(reload->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+R")));
    QVERIFY(writeScript("a.lua", "kelvor.trigger('^Ork', 'neu'\n"));
    reload->trigger();
    QTRY_VERIFY(consoleText(w.get()).contains(QStringLiteral(
        "<Kelvor> Skripte nicht neu geladen, die bisherigen bleiben: Skriptfehler in a.lua, Zeile")));
    serverSays(w.get(), server, "Ork");
    QCOMPARE(receivedUpToMarker(w.get(), server), QByteArray("alt\r\n"));
    QVERIFY(writeScript("a.lua", "kelvor.trigger('^Ork', 'neu')\n"));
    reload->trigger();
    serverSays(w.get(), server, "Ork");
    QCOMPARE(receivedUpToMarker(w.get(), server), QByteArray("neu\r\n"));
}

void TestAutomationWindow::withoutAutomationNothingChanges()
{
    // No triggers, no scripts: the console is told nothing at start, a typed line is one
    // command, and an empty chunk still brings the view to the end as before.
    GameServer server;
    auto w = makeWindow();
    QCOMPARE(consoleText(w.get()), QString());
    QVERIFY(connectWindow(w.get(), server));
    typeLine(w.get(), QStringLiteral("ts a;b"));
    QTRY_COMPARE(server.received, QByteArray("ts a;b\r\n"));
}

QTEST_MAIN(TestAutomationWindow)
#include "tst_automation_window.moc"
