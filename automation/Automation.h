#pragma once

// The player's automation: the triggers, aliases and timers of the "Regeln" dialog and the
// Lua scripts in the folder scripts beside Kelvor.kv, behind the session's AutomationHook.
//
// Received lines meet the triggers (the dialog's first, then the scripts'), typed lines the
// aliases (the first that matches takes the line). Whatever automation sends passes the
// rate limit (CommandThrottle) and then the session's one send path. Lines the session
// marks secret (received or typed while the server echoes) never reach any of it. One call,
// setStopped(true), stops all automation at once: waiting commands are dropped, timers
// stop, triggers and aliases rest, until it is switched on again.
//
// The scripts are loaded at start in name order, again when a file in the folder changes
// (after a short pause, so an editor's several writes make one reload) and on request. A
// reload starts a fresh state; if a file fails to load, the old scripts stay in force and
// the player is told which file and line. The scripts' kelvor.vars are carried into the
// fresh state and kept in a file (ScriptVars) at every reload, every minute and at the end.

#include "automation/CommandThrottle.h"
#include "automation/LuaRuntime.h"
#include "automation/PatternAction.h"
#include "automation/PatternSet.h"
#include "automation/ScriptHost.h"
#include "automation/TimerAction.h"
#include "session/AutomationHook.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <memory>
#include <vector>

class AutomationLink;
class ScriptState;

class Automation : public QObject, public AutomationHook, private ScriptHost
{
    Q_OBJECT

public:
    // How long the folder must be quiet after a change before the scripts are reloaded.
    static constexpr int ReloadPauseMs = 300;
    static constexpr int VarsSaveMs = 60000;
    // Lines of our own (kelvor.echo, print) shown in one second; beyond them they are
    // dropped, so a script in a loop cannot bury the game's text.
    static constexpr int EchoesPerSecond = 100;
    // What fresh scripts may send or show while they load (held until all have loaded).
    static constexpr int HeldOutputLimit = 1000;

    // The link belongs to the caller and outlives this object.
    explicit Automation(AutomationLink *link, QObject *parent = nullptr);
    ~Automation() override;

    // AutomationHook
    bool lineReceived(const QString &line, bool secret) override;
    bool lineTyped(const QString &line, bool secret) override;
    void connectionChanged(bool connected) override;
    bool wantsLines() const override;

    // The dialog's entries; disabled ones and ones with a problem never act.
    void setTriggers(const QVector<PatternAction> &triggers);
    void setAliases(const QVector<PatternAction> &aliases);
    void setTimers(const QVector<TimerAction> &timers);
    const QVector<PatternAction> &triggers() const { return m_triggerList; }
    const QVector<PatternAction> &aliases() const { return m_aliasList; }
    const QVector<TimerAction> &timers() const { return m_timerList; }

    // Limits for what follows (the tests make them small).
    void setScriptLimits(int budgetMs, std::size_t memoryLimit);
    void setRate(int perSecond, int queueLimit) { m_throttle.setRate(perSecond, queueLimit); }

    // Where the scripts and their variables live; loads the scripts and watches the folder.
    // With writeVars off the variables are read but never written (a dry run).
    void setScriptsDir(const QString &scriptsDir, const QString &varsFile, bool writeVars = true);
    QString scriptsDir() const { return m_scriptsDir; }
    // Loads the scripts afresh; false (the old ones stay) when one does not load.
    bool reloadScripts();
    // Writes the scripts' variables now, if they changed.
    void saveVars();
    // The scripts in force (null before the first successful load).
    ScriptState *scripts() const { return m_scripts.get(); }

    void setStopped(bool stopped);
    bool isStopped() const { return m_stopped; }

signals:
    // After every attempt to load the scripts.
    void scriptsLoaded(bool ok);
    void stoppedChanged(bool stopped);
    // What wantsLines() says may have changed (triggers set, scripts loaded, stopped).
    void linesWantedChanged();

private:
    // ScriptHost
    bool isConnected() const override;
    void sendCommand(const QString &cmd) override;
    void echo(const QString &text) override;
    void notify(const QString &message) override;

    void sendAll(const QStringList &commands);
    void updateTimers();
    void watch();

    AutomationLink *m_link;
    CommandThrottle m_throttle;
    bool m_connected = false;
    bool m_stopped = false;

    QVector<PatternAction> m_triggerList;
    PatternSet m_triggers;
    std::vector<int> m_triggerEntries; // the entry of each pattern in m_triggers
    QVector<PatternAction> m_aliasList;
    PatternSet m_aliases;
    std::vector<int> m_aliasEntries;
    QVector<TimerAction> m_timerList;
    std::vector<std::unique_ptr<QTimer>> m_dialogTimers;

    QString m_scriptsDir;
    QString m_varsFile;
    bool m_writeVars = true;
    int m_budgetMs = LuaRuntime::DefaultBudgetMs;
    std::size_t m_memoryLimit = LuaRuntime::DefaultMemoryLimit;
    std::unique_ptr<ScriptState> m_scripts;
    // While fresh scripts load, what they send or show waits: it goes out only if all of
    // them load, so a reload that fails leaves no trace in the game.
    bool m_loading = false;
    std::vector<std::pair<bool, QString>> m_heldOutput; // (a command, else our own line)
    QElapsedTimer m_echoClock;
    qint64 m_echoWindow = 0; // when the current second of echoes began
    int m_echoes = 0;        // shown in it
    bool m_toldEchoes = false;
    QJsonObject m_savedVars; // as last read or written
    QFileSystemWatcher m_watcher;
    QTimer m_reloadTimer;
    QTimer m_varsTimer;
};
