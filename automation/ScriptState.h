#pragma once

// The player's Lua scripts, loaded into one fresh sandboxed state, and everything they made:
// triggers, aliases and timers with their actions.
//
// The table `kelvor` is what a script sees of the program:
//   kelvor.send(cmd)                   one command for the game (rate limit, one send path)
//   kelvor.echo(text)                  a line of our own in the console (print does the same)
//   kelvor.trigger(pattern, action)    on every received line that matches
//   kelvor.alias(pattern, action)      on a typed line that matches; it is then not sent
//   kelvor.timer(seconds, action [, repeat])   once (or, with repeat, every) `seconds`
//   kelvor.remove(id), kelvor.enable(id, on)   for the ids the three above return
//   kelvor.hide()                      inside a trigger's function: the line is not shown
//   kelvor.vars                        a table that survives a restart (ScriptVars)
// Patterns are regular expressions, case ignored (as the rules'); "(?-i)" asks for case.
// An action is either a text of commands (split at ";", then $0 to $9 filled in, as
// CommandTemplate does) or a function called with one table m: m[1] the whole match, m[2]
// and on the captures.
//
// Matching is done here in C++, with the same screen as the rules; Lua runs only for a
// match. Each action runs under the time budget; one that fails MaxFaults times (an error,
// the budget, the memory cap) is switched off, and each failure is told with its file and
// line.

#include "automation/LuaRuntime.h"
#include "automation/PatternSet.h"
#include "automation/ScriptError.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class QTimer;
class ScriptHost;

class ScriptState : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxFaults = 3;
    // Loading one file (its top level and the modules it requires) may take this long.
    static constexpr int LoadBudgetMs = 1000;

    enum class Kind { Trigger, Alias, Timer };

    ScriptState(ScriptHost *host, const QString &scriptsDir,
                std::size_t memoryLimit = LuaRuntime::DefaultMemoryLimit,
                int budgetMs = LuaRuntime::DefaultBudgetMs, QObject *parent = nullptr);
    ~ScriptState() override;

    // The *.lua files of the folder, in name order.
    static QStringList scriptFiles(const QString &scriptsDir);

    // Sets kelvor.vars, then runs every script file in name order. Stops at the first file
    // that fails and returns why; *loaded gets the files run.
    ScriptError load(const QJsonObject &vars, QStringList *loaded = nullptr);
    // Runs one text as a script of the given name (for the tests and a command line).
    ScriptError run(const QByteArray &source, const QString &name);

    // A received line; true when a trigger's function hid it.
    bool lineReceived(const PatternSet::Line &line);
    bool lineReceived(const QString &line) { return lineReceived(PatternSet::Line(line)); }
    // A typed line; true when an alias took it.
    bool lineTyped(const QString &line);

    // Timers run while connected and running (not stopped by the player).
    void setConnected(bool on);
    void setRunning(bool on);

    QJsonObject vars();
    std::size_t memoryUsed() const { return m_runtime.memoryUsed(); }
    int count(Kind kind) const;

private:
    struct Action {
        int id = 0;
        Kind kind = Kind::Trigger;
        bool enabled = true;
        QString pattern;   // triggers and aliases
        QString commands;  // a text action, or
        int function = -2; // a registry reference to a function (LUA_NOREF: none)
        QString file;      // where the script made it
        int line = 0;
        int faults = 0;
        QTimer *timer = nullptr;
        bool repeat = false;
    };

    static ScriptState *self(lua_State *L);
    static int apiSend(lua_State *L);
    static int apiEcho(lua_State *L);
    static int apiPrint(lua_State *L);
    static int apiTrigger(lua_State *L);
    static int apiAlias(lua_State *L);
    static int apiTimer(lua_State *L);
    static int apiRemove(lua_State *L);
    static int apiEnable(lua_State *L);
    static int apiHide(lua_State *L);
    static int addPatternAction(lua_State *L, Kind kind);
    static int openApi(lua_State *L);

    int addAction(Kind kind, const QString &pattern, const char *commands, int function, const char *file,
                  int line, double seconds, bool repeat);
    bool removeAction(int id);
    bool enableAction(int id, bool on);
    void rebuild();
    void startTimer(Action &a);
    void timerFired(int id);
    // Runs an action for a match (captures empty for a timer).
    void fire(int id, const QStringList &captures);
    void fault(int id, const ScriptError &error);
    bool timersMayRun() const { return m_connected && m_running; }

    ScriptHost *m_host;
    LuaRuntime m_runtime;
    int m_budgetMs;
    int m_apiRef = -2; // the kelvor table
    int m_nextId = 1;
    std::map<int, Action> m_actions;
    bool m_dirty = true;
    PatternSet m_triggers;
    std::vector<int> m_triggerIds; // the action of each pattern in m_triggers
    PatternSet m_aliases;
    std::vector<int> m_aliasIds;
    bool m_connected = false;
    bool m_running = true;
    bool m_inTrigger = false;
    bool m_hide = false;
};
