/*
 * Runs the player's Lua scripts and keeps the triggers, aliases and timers they create through the
 * table kelvor. Those calls end in addAction; later a received line, a typed line or a timeout
 * leads to fire, which sends the stored commands or calls the stored function. Changes to triggers
 * and aliases only mark the pattern sets stale, and a later line has them rebuilt. A failing
 * function goes on to fault, which tells the player and switches the action off after repeated
 * errors. load puts the saved variables in place before the first script runs, and vars reads them
 * back.
 */
#include "automation/ScriptState.h"

#include "automation/CapturePattern.h"
#include "automation/CommandTemplate.h"
#include "automation/ScriptHost.h"
#include "automation/ScriptVars.h"
#include "automation/TimerAction.h"
#include "rules/Rule.h"

#include <QDir>
#include <QTimer>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

static_assert(LUA_NOREF == -2, "Action::function starts as LUA_NOREF");

struct ActionCall {
    int function;
    const std::vector<QByteArray> *captures; // null: called without arguments
};

// Runs inside protectedCall, so lua_call may let the script's error pass straight through. The
// captures were converted to UTF-8 by fire, whose frame the long jump does not cross.
int callAction(lua_State *L)
{
    const auto *call = static_cast<const ActionCall *>(lua_touserdata(L, 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, call->function);
    int args = 0;
    if (call->captures) {
        lua_createtable(L, int(call->captures->size()), 0);
        lua_Integer i = 0;
        for (const QByteArray &c : *call->captures) {
            lua_pushlstring(L, c.constData(), std::size_t(c.size()));
            // Lua counts from 1: capture 0 becomes element 1 of the table, capture 1 element 2.
            lua_rawseti(L, -2, ++i);
        }
        args = 1;
    }
    lua_call(L, args, 0);
    return 0;
}

struct VarsCall {
    int api;
    QJsonObject *values;
};

// Reaches the table by its registry reference, so it works even after a script has assigned
// something else to the global kelvor. Raw access keeps a metatable set by a script from running
// code here.
int setVars(lua_State *L)
{
    const auto *call = static_cast<const VarsCall *>(lua_touserdata(L, 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, call->api);
    lua_pushliteral(L, "vars");
    ScriptVars::push(L, *call->values);
    lua_rawset(L, -3);
    return 0;
}

int getVars(lua_State *L)
{
    const auto *call = static_cast<const VarsCall *>(lua_touserdata(L, 1));
    lua_rawgeti(L, LUA_REGISTRYINDEX, call->api);
    lua_pushliteral(L, "vars");
    // Looks the field up now, so a script may have replaced kelvor.vars with another value since
    // setVars.
    lua_rawget(L, -2);
    *call->values = ScriptVars::read(L, -1);
    return 0;
}

// The argument is no address: the reference number itself travels in the pointer's value and is
// never dereferenced.
int unref(lua_State *L)
{
    luaL_unref(L, LUA_REGISTRYINDEX, int(reinterpret_cast<intptr_t>(lua_touserdata(L, 1))));
    return 0;
}

struct RunCall {
    const QByteArray *source;
    const QByteArray *name;
};

// Mode "t" refuses a precompiled chunk. When loading fails, the message lies on top of the stack,
// where lua_error takes it from.
int runText(lua_State *L)
{
    const auto *call = static_cast<const RunCall *>(lua_touserdata(L, 1));
    if (luaL_loadbufferx(L, call->source->constData(), std::size_t(call->source->size()),
                         call->name->constData(), "t") != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, 0);
    return 0;
}

// Saves a message in a plain buffer, so that the QByteArray can be destroyed before the Lua error
// is raised. At most 511 bytes are kept, which leaves room for the closing zero.
void copyText(char (&buffer)[512], const QByteArray &text)
{
    const std::size_t n = std::min<std::size_t>(std::size_t(text.size()), sizeof buffer - 1);
    std::memcpy(buffer, text.constData(), n);
    buffer[n] = '\0';
}

// The action a script hands to kelvor.trigger, .alias or .timer as argument 2 (commands as
// text, or a function, then held by a registry reference), and where in the script it was
// asked for. Plain C data only: a Lua error unwinds past it without destructors.
struct ActionArgument {
    char file[256];
    int line;
    // LUA_NOREF when the action is text. Otherwise the reference has an owner: addPatternAction
    // releases it when the pattern is refused, removeAction when the stored action goes.
    int function;
    // Points into Lua's own string, so it holds only while argument 2 is on the stack; addAction
    // makes the copy.
    const char *commands;
};

// Raises the Lua error, naming `what`, when argument 2 is neither text nor a function.
void takeActionArgument(lua_State *L, const char *what, ActionArgument *out)
{
    // The exact type is asked for because lua_isstring would accept a number too.
    const int type = lua_type(L, 2);
    if (type != LUA_TSTRING && type != LUA_TFUNCTION)
        luaL_error(L, "%s: als Aktion Befehle (Text) oder eine Funktion erwartet, nicht %s", what,
                   luaL_typename(L, 2));
    lua_Debug ar;
    std::memset(out->file, 0, sizeof out->file);
    out->line = 0;
    // Level 0 is the running C function, level 1 whoever called it: normally the script line with
    // the kelvor call.
    if (lua_getstack(L, 1, &ar) && lua_getinfo(L, "Sl", &ar)) {
        std::strncpy(out->file, ar.short_src, sizeof out->file - 1);
        out->line = ar.currentline;
    }
    out->function = LUA_NOREF;
    if (type == LUA_TFUNCTION) {
        lua_pushvalue(L, 2);
        out->function = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    out->commands = type == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
}

QString kindName(ScriptState::Kind kind)
{
    switch (kind) {
    case ScriptState::Kind::Trigger:
        return QStringLiteral("Auslöser");
    case ScriptState::Kind::Alias:
        return QStringLiteral("Alias");
    case ScriptState::Kind::Timer:
        return QStringLiteral("Timer");
    }
    return QString();
}

} // namespace

ScriptState::ScriptState(ScriptHost *host, const QString &scriptsDir, std::size_t memoryLimit, int budgetMs,
                         QObject *parent)
    : QObject(parent), m_host(host), m_runtime(scriptsDir, memoryLimit), m_budgetMs(budgetMs)
{
    // openApi may fail after it has stored the reference, for example when setting a global runs
    // out of memory. The reference is then reset, so that load and run report an error instead of
    // working with half a table.
    if (m_runtime.isValid() && m_runtime.protectedCall(&ScriptState::openApi, this, 1000).isError())
        m_apiRef = LUA_NOREF;
}

ScriptState::~ScriptState() = default;

QStringList ScriptState::scriptFiles(const QString &scriptsDir)
{
    QStringList files = QDir(scriptsDir).entryList({QStringLiteral("*.lua")}, QDir::Files);
    // Sorted by character code, which also fixes the order load runs them in: "10.lua" comes
    // before "2.lua", "B.lua" before "a.lua". Subfolders are not searched, so a script there runs
    // only through require.
    std::sort(files.begin(), files.end());
    return files;
}

// Works only in functions that openApi registered, since it gave each of them this pointer as
// upvalue 1.
ScriptState *ScriptState::self(lua_State *L)
{
    return static_cast<ScriptState *>(lua_touserdata(L, lua_upvalueindex(1)));
}

int ScriptState::openApi(lua_State *L)
{
    auto *state = static_cast<ScriptState *>(lua_touserdata(L, 1));
    static const luaL_Reg functions[] = {
        {"send", &ScriptState::apiSend},
        {"echo", &ScriptState::apiEcho},
        {"trigger", &ScriptState::apiTrigger},
        {"alias", &ScriptState::apiAlias},
        {"timer", &ScriptState::apiTimer},
        {"remove", &ScriptState::apiRemove},
        {"enable", &ScriptState::apiEnable},
        {"hide", &ScriptState::apiHide},
        {nullptr, nullptr},
    };
    lua_newtable(L);
    lua_pushlightuserdata(L, state);
    // Takes the pointer off the stack and gives every function its own copy as upvalue, leaving
    // the table on top.
    luaL_setfuncs(L, functions, 1);
    lua_newtable(L);
    lua_setfield(L, -2, "vars");
    // Both luaL_ref and lua_setglobal remove the value they store, so the table is needed twice.
    lua_pushvalue(L, -1);
    state->m_apiRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_setglobal(L, "kelvor");
    lua_pushlightuserdata(L, state);
    lua_pushcclosure(L, &ScriptState::apiPrint, 1);
    lua_setglobal(L, "print");
    return 0;
}

// Each file gets a budget of its own. The first error ends the loading: later files do not run,
// while actions already made stay, and `loaded` names only the files that ran to their end.
ScriptError ScriptState::load(const QJsonObject &vars, QStringList *loaded)
{
    if (!m_runtime.isValid() || m_apiRef == LUA_NOREF)
        return ScriptError{ScriptError::Kind::Memory, QString(), 0, QString()};
    QJsonObject values = vars;
    VarsCall call{m_apiRef, &values};
    ScriptError e = m_runtime.protectedCall(&setVars, &call, LoadBudgetMs);
    if (e.isError())
        return e;
    for (const QString &file : scriptFiles(m_runtime.scriptsDir())) {
        e = m_runtime.runFile(file, LoadBudgetMs);
        if (e.isError())
            return e;
        if (loaded)
            loaded->append(file);
    }
    return e;
}

ScriptError ScriptState::run(const QByteArray &source, const QString &name)
{
    if (!m_runtime.isValid() || m_apiRef == LUA_NOREF)
        return ScriptError{ScriptError::Kind::Memory, name, 0, QString()};
    // The "@" tells Lua that the rest is a file name, so a message reads "name:3: text", the form
    // ScriptError::fromMessage takes apart.
    const QByteArray chunk = '@' + name.toUtf8();
    RunCall call{&source, &chunk};
    return m_runtime.protectedCall(&runText, &call, LoadBudgetMs, name, 0);
}

QJsonObject ScriptState::vars()
{
    QJsonObject values;
    if (m_apiRef == LUA_NOREF)
        return values;
    VarsCall call{m_apiRef, &values};
    m_runtime.protectedCall(&getVars, &call, 1000);
    return values;
}

int ScriptState::count(Kind kind) const
{
    return int(std::count_if(m_actions.begin(), m_actions.end(),
                             [kind](const auto &entry) { return entry.second.kind == kind; }));
}

// The functions of the table kelvor. No C++ object with a destructor may be alive where Lua
// can raise an error: texts are formed in blocks of their own, errors raised after them.

int ScriptState::apiSend(lua_State *L)
{
    std::size_t length = 0;
    // Raises its error for anything but text or a number, at a point where no QString exists yet.
    const char *cmd = luaL_checklstring(L, 1, &length);
    self(L)->m_host->sendCommand(CommandTemplate::oneLine(QString::fromUtf8(cmd, int(length))));
    return 0;
}

int ScriptState::apiEcho(lua_State *L)
{
    std::size_t length = 0;
    const char *text = luaL_checklstring(L, 1, &length);
    self(L)->m_host->echo(QString::fromUtf8(text, int(length)));
    return 0;
}

int ScriptState::apiPrint(lua_State *L)
{
    // Counted before the buffer is set up, because the buffer may put values of its own on the
    // stack.
    const int n = lua_gettop(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            luaL_addchar(&b, '\t');
        // Pushes the value's text form, honouring __tostring, and luaL_addvalue takes it off
        // again. print(1, nil, "x") thus gives 1, nil and x with tabs between them.
        luaL_tolstring(L, i, nullptr);
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    std::size_t length = 0;
    const char *text = lua_tolstring(L, -1, &length);
    self(L)->m_host->echo(QString::fromUtf8(text, int(length)));
    return 0;
}

int ScriptState::apiTrigger(lua_State *L)
{
    return addPatternAction(L, Kind::Trigger);
}

int ScriptState::apiAlias(lua_State *L)
{
    return addPatternAction(L, Kind::Alias);
}

// The pattern is used as a regular expression as it stands, ignoring case; an alias does not get
// the "^" that PatternAction::source puts before plain text. It is compiled here only to test it,
// so that the error arises at the script's own call; rebuild compiles it again for matching.
int ScriptState::addPatternAction(lua_State *L, Kind kind)
{
    const char *what = kind == Kind::Trigger ? "kelvor.trigger" : "kelvor.alias";
    std::size_t length = 0;
    const char *pattern = luaL_checklstring(L, 1, &length);
    ActionArgument action;
    takeActionArgument(L, what, &action);
    char message[512] = {0};
    int id = 0;
    {
        const QString source = QString::fromUtf8(pattern, int(length));
        const CapturePattern compiled(source, false);
        if (source.isEmpty())
            copyText(message, QStringLiteral("%1: kein Muster").arg(QLatin1String(what)).toUtf8());
        else if (!compiled.isValid())
            copyText(message, QStringLiteral("%1: ungültiger regulärer Ausdruck %2 (Fehler an Stelle %3)")
                                  .arg(QLatin1String(what), Rule::quoted(source))
                                  .arg(compiled.errorOffset() + 1)
                                  .toUtf8());
        else
            id = self(L)->addAction(kind, source, action.commands, action.function, action.file, action.line,
                                    0, false);
    }
    if (message[0]) {
        // Nobody else knows the reference yet, so it would keep the function alive for good. For a
        // text action it is LUA_NOREF, which luaL_unref ignores.
        luaL_unref(L, LUA_REGISTRYINDEX, action.function);
        return luaL_error(L, "%s", message);
    }
    lua_pushinteger(L, id);
    return 1;
}

int ScriptState::apiTimer(lua_State *L)
{
    const lua_Number seconds = luaL_checknumber(L, 1);
    // Comes before takeActionArgument, so that a refused time leaves no reference behind. isfinite
    // is needed for NaN, which both comparisons would let through.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > TimerAction::MaximumSeconds)
        return luaL_error(L, "kelvor.timer: Sekunden zwischen 0 und %d erwartet",
                          int(TimerAction::MaximumSeconds));
    ActionArgument action;
    takeActionArgument(L, "kelvor.timer", &action);
    const bool repeat = lua_toboolean(L, 3);
    const int id = self(L)->addAction(Kind::Timer, QString(), action.commands, action.function, action.file,
                                      action.line, seconds, repeat);
    lua_pushinteger(L, id);
    return 1;
}

int ScriptState::apiRemove(lua_State *L)
{
    const lua_Integer id = luaL_checkinteger(L, 1);
    // The range is tested before the number is narrowed to int; otherwise 4294967297 could end up
    // as 1 and remove a different action.
    lua_pushboolean(L, id > 0 && id <= INT_MAX && self(L)->removeAction(int(id)));
    return 1;
}

int ScriptState::apiEnable(lua_State *L)
{
    const lua_Integer id = luaL_checkinteger(L, 1);
    // A missing argument means on, but an explicit nil counts as false: enable(3) switches on,
    // enable(3, nil) off.
    const bool on = lua_isnone(L, 2) || lua_toboolean(L, 2);
    lua_pushboolean(L, id > 0 && id <= INT_MAX && self(L)->enableAction(int(id), on));
    return 1;
}

// Has an effect only while lineReceived is matching; it sets the flag that lineReceived returns
// for the line.
int ScriptState::apiHide(lua_State *L)
{
    ScriptState *state = self(L);
    if (state->m_inTrigger)
        state->m_hide = true;
    return 0;
}

int ScriptState::addAction(Kind kind, const QString &pattern, const char *commands, int function,
                           const char *file, int line, double seconds, bool repeat)
{
    Action a;
    a.id = m_nextId++;
    a.kind = kind;
    a.pattern = pattern;
    a.commands = commands ? QString::fromUtf8(commands) : QString();
    a.function = function;
    a.file = QString::fromUtf8(file);
    a.line = line;
    a.repeat = repeat;
    if (kind == Kind::Timer) {
        TimerAction bounds;
        bounds.seconds = seconds;
        a.timer = new QTimer(this);
        a.timer->setSingleShot(!repeat);
        a.timer->setInterval(bounds.intervalMs());
        const int id = a.id;
        // Captures the id and not the entry, which may have been erased by the time the timeout
        // comes; timerFired looks it up again.
        connect(a.timer, &QTimer::timeout, this, [this, id] { timerFired(id); });
    }
    const int id = a.id;
    Action &stored = m_actions.emplace(id, std::move(a)).first->second;
    // A timer made while timers may not run stays stopped until setRunning starts it.
    if (kind == Kind::Timer && timersMayRun())
        stored.timer->start();
    if (kind != Kind::Timer)
        m_dirty = true;
    return id;
}

// Also called by a running script, even for the action that is running. A function stays alive
// then, since Lua still has it on its stack, and fire copes with the missing entry.
bool ScriptState::removeAction(int id)
{
    const auto it = m_actions.find(id);
    if (it == m_actions.end())
        return false;
    Action &a = it->second;
    if (a.timer) {
        a.timer->stop();
        // Maybe inside its own timeout.
        a.timer->deleteLater();
    }
    if (a.function != LUA_NOREF)
        m_runtime.protectedCall(&unref, reinterpret_cast<void *>(intptr_t(a.function)), 1000);
    if (a.kind != Kind::Timer)
        m_dirty = true;
    m_actions.erase(it);
    return true;
}

bool ScriptState::enableAction(int id, bool on)
{
    const auto it = m_actions.find(id);
    if (it == m_actions.end())
        return false;
    Action &a = it->second;
    a.enabled = on;
    // Switching on gives the action a fresh count, so one that fault has switched off gets its
    // full number of tries again.
    if (on)
        a.faults = 0;
    if (a.timer) {
        if (on && timersMayRun())
            a.timer->start();
        else if (!on)
            a.timer->stop();
    } else {
        m_dirty = true;
    }
    return true;
}

void ScriptState::rebuild()
{
    m_dirty = false;
    m_triggers.clear();
    m_triggerIds.clear();
    m_aliases.clear();
    m_aliasIds.clear();
    // In the order they were made.
    for (const auto &entry : m_actions) {
        const Action &a = entry.second;
        if (!a.enabled || a.kind == Kind::Timer)
            continue;
        PatternSet &set = a.kind == Kind::Trigger ? m_triggers : m_aliases;
        // An id is stored only when the set took the pattern, which keeps both lists in step: if
        // the ids are 2 and 5, a match at index 1 belongs to action 5.
        if (set.add(a.pattern, false) >= 0)
            (a.kind == Kind::Trigger ? m_triggerIds : m_aliasIds).push_back(a.id);
    }
}

// Returns whether a trigger asked to hide the line. The flags are saved and restored because an
// action may cause another line to be matched inside this one, whose hide request must not spill
// over to the outer line. A trigger made or changed by an action takes effect from a later line
// on; one removed meanwhile is skipped by fire.
bool ScriptState::lineReceived(const PatternSet::Line &line)
{
    // Not while a trigger's action runs: the patterns matched now must stay as they are.
    if (m_dirty && !m_inTrigger)
        rebuild();
    if (m_triggers.isEmpty())
        return false;
    const bool outer = !m_inTrigger;
    const bool hideBefore = m_hide;
    m_hide = false;
    m_inTrigger = true;
    const std::vector<int> ids = m_triggerIds;
    m_triggers.match(line, [&](int index, const QStringList &captures) {
        fire(ids[size_t(index)], captures);
        return true;
    });
    const bool hide = m_hide;
    m_hide = hideBefore;
    m_inTrigger = !outer;
    return hide;
}

bool ScriptState::lineTyped(const QString &line)
{
    if (m_dirty && !m_inTrigger)
        rebuild();
    const std::vector<int> ids = m_aliasIds;
    int taken = 0;
    m_aliases.match(line, [&](int index, const QStringList &captures) {
        // Set before the action runs, so the line counts as taken even when the script fails.
        taken = ids[size_t(index)];
        fire(taken, captures);
        return false; // the first alias that matches takes the line
    });
    return taken != 0;
}

void ScriptState::setConnected(bool on)
{
    m_connected = on;
    // Passes the running state on unchanged, only to have each timer started or stopped for the
    // new connection state.
    setRunning(m_running);
}

void ScriptState::setRunning(bool on)
{
    m_running = on;
    for (auto &entry : m_actions) {
        Action &a = entry.second;
        if (!a.timer)
            continue;
        if (timersMayRun() && a.enabled) {
            // start() on an active timer would begin its interval again. A stopped timer keeps no
            // remainder and waits its full interval.
            if (!a.timer->isActive())
                a.timer->start();
        } else {
            a.timer->stop();
        }
    }
}

void ScriptState::timerFired(int id)
{
    const auto it = m_actions.find(id);
    if (it == m_actions.end() || !timersMayRun())
        return;
    // Read before fire, because the script may remove its own timer and leave the iterator
    // dangling. removeAction then finds nothing and returns false.
    const bool once = !it->second.repeat;
    fire(id, QStringList());
    if (once)
        removeAction(id);
}

void ScriptState::fire(int id, const QStringList &captures)
{
    const auto it = m_actions.find(id);
    if (it == m_actions.end() || !it->second.enabled)
        return;
    const Action &a = it->second;
    if (a.function == LUA_NOREF) {
        for (const QString &cmd : CommandTemplate::expand(a.commands, captures))
            m_host->sendCommand(cmd);
        return;
    }
    std::vector<QByteArray> utf8;
    utf8.reserve(size_t(captures.size()));
    for (const QString &c : captures)
        utf8.push_back(c.toUtf8());
    const ActionCall call{a.function, a.kind == Kind::Timer ? nullptr : &utf8};
    // Copies, since the function may call kelvor.remove on its own id and destroy the entry while
    // protectedCall still needs the place.
    const QString file = a.file;
    const int line = a.line;
    const ScriptError error =
        m_runtime.protectedCall(&callAction, const_cast<ActionCall *>(&call), m_budgetMs, file, line);
    if (error.isError())
        fault(id, error);
}

void ScriptState::fault(int id, const ScriptError &error)
{
    m_host->notify(error.german());
    // Looked up afresh, as the failed call may have removed the action before its error.
    const auto it = m_actions.find(id);
    if (it == m_actions.end())
        return;
    Action &a = it->second;
    // The count adds up over the action's life, since a successful call does not reset it. An
    // action that its script has already disabled needs no second message.
    if (++a.faults < MaxFaults || !a.enabled)
        return;
    a.enabled = false;
    if (a.timer)
        a.timer->stop();
    else
        m_dirty = true;
    m_host->notify(QStringLiteral("%1 aus %2, Zeile %3 nach %4 Fehlern abgeschaltet.")
                       .arg(kindName(a.kind), a.file)
                       .arg(a.line)
                       .arg(MaxFaults));
}
