#include "automation/LuaRuntime.h"

#include "automation/LuaPatterns.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <lua.hpp>

#include <cstdlib>
#include <cstring>

namespace
{

// The registry keys of the sandbox.
const char *const LoadedKey = "kelvor.modules";
// Marks a module whose loading has begun, to catch one that requires itself.
char loadingMark;

// A module name: letters, digits and "_", in parts joined by dots.
bool validModuleName(const char *name, std::size_t length)
{
    if (length == 0 || length > 200)
        return false;
    bool partStart = true;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = name[i];
        if (c == '.') {
            if (partStart)
                return false;
            partStart = true;
            continue;
        }
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
        partStart = false;
    }
    return !partStart;
}

// Copies a text into a fixed buffer, so that an error can be raised after every C++ object
// of the caller is gone.
void setMessage(char (&buffer)[512], const QByteArray &text)
{
    const std::size_t n = std::min<std::size_t>(std::size_t(text.size()), sizeof buffer - 1);
    std::memcpy(buffer, text.constData(), n);
    buffer[n] = '\0';
}

struct FileCall {
    const QByteArray *source;
    const QByteArray *chunkName;
};

int runChunk(lua_State *L)
{
    const auto *call = static_cast<const FileCall *>(lua_touserdata(L, 1));
    if (luaL_loadbufferx(L, call->source->constData(), std::size_t(call->source->size()),
                         call->chunkName->constData(), "t") != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, 0);
    return 0;
}

} // namespace

LuaRuntime::LuaRuntime(const QString &scriptsDir, std::size_t memoryLimit)
    : m_dir(QDir::cleanPath(QFileInfo(scriptsDir).absoluteFilePath())), m_limit(memoryLimit)
{
    m_state = lua_newstate(&LuaRuntime::allocate, this);
    if (!m_state)
        return;
    *static_cast<LuaRuntime **>(lua_getextraspace(m_state)) = this;
    lua_sethook(m_state, &LuaRuntime::hook, LUA_MASKCOUNT, HookInterval);
    const ScriptError e = protectedCall(
        [](lua_State *L) -> int {
            LuaRuntime::of(L)->openSandbox();
            return 0;
        },
        nullptr, 1000);
    if (e.isError()) {
        lua_close(m_state);
        m_state = nullptr;
    }
}

LuaRuntime::~LuaRuntime()
{
    if (m_state)
        lua_close(m_state);
}

LuaRuntime *LuaRuntime::of(lua_State *L)
{
    return *static_cast<LuaRuntime **>(lua_getextraspace(L));
}

void *LuaRuntime::allocate(void *ud, void *ptr, std::size_t osize, std::size_t nsize)
{
    auto *self = static_cast<LuaRuntime *>(ud);
    // Without a block, osize tells the kind of object to be made, not a size.
    const std::size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        self->m_used -= old;
        return nullptr;
    }
    if (nsize > old && self->m_used - old + nsize > self->m_limit) {
        self->m_outOfMemory = true;
        return nullptr;
    }
    void *block = std::realloc(ptr, nsize);
    if (!block) {
        // Lua counts on a block never failing to shrink.
        if (nsize <= old)
            return ptr;
        self->m_outOfMemory = true;
        return nullptr;
    }
    self->m_used = self->m_used - old + nsize;
    return block;
}

void LuaRuntime::hook(lua_State *L, lua_Debug *ar)
{
    LuaRuntime *self = of(L);
    if (!self->m_timing)
        return;
    if (!self->m_overBudget && self->m_clock.elapsed() <= self->m_budgetMs) {
        // A coroutine left raising by an earlier call goes back to the usual pace.
        if (lua_gethookcount(L) != HookInterval)
            lua_sethook(L, &LuaRuntime::hook, LUA_MASKCOUNT, HookInterval);
        return;
    }
    self->overrun(L, ar);
}

void LuaRuntime::overrun(lua_State *L, lua_Debug *ar)
{
    if (!m_overBudget) {
        m_overBudget = true;
        if (ar && lua_getinfo(L, "Sl", ar)) {
            m_overrunFile = QByteArray(ar->short_src);
            m_overrunLine = ar->currentline;
        } else {
            // In a C function: the place is the script's line that called it.
            lua_Debug caller;
            for (int level = 0; lua_getstack(L, level, &caller); ++level) {
                if (lua_getinfo(L, "Sl", &caller) && caller.currentline > 0) {
                    m_overrunFile = QByteArray(caller.short_src);
                    m_overrunLine = caller.currentline;
                    break;
                }
            }
        }
        // From now on every instruction fails, in this coroutine and in the main one: a
        // pcall that catches the error returns into code that fails at once again.
        lua_sethook(m_state, &LuaRuntime::hook, LUA_MASKCOUNT, 1);
    }
    if (lua_gethookcount(L) != 1)
        lua_sethook(L, &LuaRuntime::hook, LUA_MASKCOUNT, 1);
    luaL_error(L, "Zeitbudget von %d ms überschritten", m_budgetMs);
    std::abort(); // luaL_error does not return
}

void LuaRuntime::checkBudget(lua_State *L)
{
    if (m_timing && (m_overBudget || m_clock.elapsed() > m_budgetMs))
        overrun(L, nullptr);
}

ScriptError LuaRuntime::protectedCall(int (*body)(lua_State *), void *argument, int budgetMs,
                                      const QString &originFile, int originLine)
{
    if (!m_state)
        return ScriptError::fromMessage(ScriptError::Kind::Memory, QString(), originFile, originLine);
    lua_State *L = m_state;
    const int base = lua_gettop(L);
    // A light C function and a light userdata need no memory of the state.
    lua_pushcfunction(L, body);
    lua_pushlightuserdata(L, argument);

    // A call from inside a call (a script's action running another) keeps the outer budget.
    const bool outer = !m_timing;
    if (outer) {
        m_timing = true;
        m_budgetMs = budgetMs;
        m_overBudget = false;
        m_outOfMemory = false;
        m_overrunFile.clear();
        m_overrunLine = 0;
        m_clock.start();
        lua_sethook(L, &LuaRuntime::hook, LUA_MASKCOUNT, HookInterval);
    }
    const int status = lua_pcall(L, 1, 0, 0);

    ScriptError error;
    if (status != LUA_OK || (outer && m_overBudget)) {
        QString message;
        if (status != LUA_OK) {
            // Only a string is read: converting anything else could itself need memory.
            std::size_t length = 0;
            if (lua_type(L, -1) == LUA_TSTRING) {
                const char *text = lua_tolstring(L, -1, &length);
                message = QString::fromUtf8(text, int(std::min<std::size_t>(length, 4096)));
            } else if (lua_type(L, -1) == LUA_TNUMBER) {
                message = QString::number(lua_tonumber(L, -1));
            } else {
                message =
                    QStringLiteral("ein Fehler ohne Text (%1)").arg(QString::fromUtf8(luaL_typename(L, -1)));
            }
        }
        if (outer && m_overBudget) {
            error.kind = ScriptError::Kind::Budget;
            error.file = m_overrunFile.isEmpty() ? originFile : QString::fromUtf8(m_overrunFile);
            error.line = m_overrunFile.isEmpty() ? originLine : m_overrunLine;
            error.text = QStringLiteral("Zeitbudget von %1 ms überschritten").arg(m_budgetMs);
        } else if (status == LUA_ERRMEM || (outer && m_outOfMemory && status != LUA_OK)) {
            error = ScriptError::fromMessage(ScriptError::Kind::Memory, message, originFile, originLine);
        } else {
            error = ScriptError::fromMessage(ScriptError::Kind::Error, message, originFile, originLine);
        }
    }
    lua_settop(L, base);
    if (outer) {
        m_timing = false;
        lua_sethook(L, &LuaRuntime::hook, LUA_MASKCOUNT, HookInterval);
        // What a runaway script left behind goes now, not at some later allocation.
        if (error.isError())
            lua_gc(L, LUA_GCCOLLECT);
    }
    return error;
}

bool LuaRuntime::readSource(const QString &path, QByteArray *source, QString *reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("kann nicht gelesen werden: %1").arg(file.errorString());
        return false;
    }
    if (file.size() > MaxSourceSize) {
        *reason = QStringLiteral("ist größer als %1 MiB").arg(MaxSourceSize >> 20);
        return false;
    }
    *source = file.read(MaxSourceSize + 1);
    return true;
}

ScriptError LuaRuntime::runFile(const QString &relativePath, int budgetMs)
{
    QByteArray source;
    QString reason;
    const QString root = QFileInfo(m_dir).canonicalFilePath();
    const QString real = QFileInfo(m_dir + QLatin1Char('/') + relativePath).canonicalFilePath();
    if (root.isEmpty() || !real.startsWith(root + QLatin1Char('/')))
        return ScriptError{ScriptError::Kind::Error, relativePath, 0,
                           QStringLiteral("die Datei liegt außerhalb des Ordners scripts")};
    if (!readSource(real, &source, &reason))
        return ScriptError{ScriptError::Kind::Error, relativePath, 0, reason};
    const QByteArray chunkName = '@' + relativePath.toUtf8();
    FileCall call{&source, &chunkName};
    return protectedCall(&runChunk, &call, budgetMs, relativePath, 0);
}

int LuaRuntime::textLoad(lua_State *L)
{
    // load(text [, name [, mode [, env]]]): text only, whatever mode is asked for.
    std::size_t length = 0;
    const char *text = luaL_checklstring(L, 1, &length);
    const char *name = luaL_optstring(L, 2, "=(load)");
    const bool withEnv = !lua_isnone(L, 4);
    if (luaL_loadbufferx(L, text, length, name, "t") != LUA_OK) {
        luaL_pushfail(L);
        lua_insert(L, -2);
        return 2;
    }
    if (withEnv) {
        lua_pushvalue(L, 4);
        if (!lua_setupvalue(L, -2, 1))
            lua_pop(L, 1);
    }
    return 1;
}

int LuaRuntime::require(lua_State *L)
{
    std::size_t length = 0;
    const char *name = luaL_checklstring(L, 1, &length);
    if (!validModuleName(name, length))
        return luaL_error(L, "require: ungültiger Modulname '%s' (nur Buchstaben, Ziffern, _ und Punkte)",
                          name);
    lua_getfield(L, LUA_REGISTRYINDEX, LoadedKey);
    const int loaded = lua_gettop(L);
    lua_getfield(L, loaded, name);
    if (lua_touserdata(L, -1) == &loadingMark)
        return luaL_error(L, "require: Modul '%s' verlangt sich selbst", name);
    if (!lua_isnil(L, -1))
        return 1;
    lua_pop(L, 1);

    // Find and read the file; no C++ object may outlive this block, errors are raised after.
    char message[512] = {0};
    char chunkName[512] = {0};
    QByteArray *source = static_cast<QByteArray *>(lua_newuserdatauv(L, sizeof(QByteArray), 0));
    new (source) QByteArray();
    // The userdata's block is freed by Lua, the array's own buffer by the destructor below.
    {
        LuaRuntime *self = of(L);
        const QString relative =
            QString::fromUtf8(name, int(length)).replace(QLatin1Char('.'), QLatin1Char('/')) +
            QStringLiteral(".lua");
        const QString root = QFileInfo(self->m_dir).canonicalFilePath();
        const QFileInfo file(self->m_dir + QLatin1Char('/') + relative);
        const QString real = file.canonicalFilePath();
        QString reason;
        if (root.isEmpty() || real.isEmpty() || !file.isFile())
            setMessage(message, QStringLiteral("require: Modul '%1' gibt es im Ordner scripts nicht")
                                    .arg(QString::fromUtf8(name))
                                    .toUtf8());
        else if (!real.startsWith(root + QLatin1Char('/')))
            setMessage(message, QStringLiteral("require: Modul '%1' liegt außerhalb des Ordners scripts")
                                    .arg(QString::fromUtf8(name))
                                    .toUtf8());
        else if (!readSource(real, source, &reason))
            setMessage(
                message,
                QStringLiteral("require: Modul '%1' %2").arg(QString::fromUtf8(name), reason).toUtf8());
        else
            setMessage(chunkName, '@' + relative.toUtf8());
    }
    if (message[0]) {
        source->~QByteArray();
        return luaL_error(L, "%s", message);
    }
    const int status = luaL_loadbufferx(L, source->constData(), std::size_t(source->size()), chunkName, "t");
    source->~QByteArray();
    if (status != LUA_OK)
        return lua_error(L);
    lua_pushlightuserdata(L, &loadingMark);
    lua_setfield(L, loaded, name);
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
        // A module that failed may be asked for again, and then fails in its own words.
        lua_pushnil(L);
        lua_setfield(L, loaded, name);
        return lua_error(L);
    }
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, loaded, name);
    return 1;
}

void LuaRuntime::openSandbox()
{
    lua_State *L = m_state;
    luaL_requiref(L, LUA_GNAME, luaopen_base, 1);
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 1);
    luaL_requiref(L, LUA_COLIBNAME, luaopen_coroutine, 1);
    lua_settop(L, 0);

    // The files of the machine stay out of reach; what load gives is text only.
    for (const char *name : {"dofile", "loadfile", "warn", "print", "load"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_pushcfunction(L, &LuaRuntime::textLoad);
    lua_setglobal(L, "load");
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    LuaPatterns::install(L);
    lua_pop(L, 1);

    // Two ways Lua runs code with the count hook switched off, so that a loop there could
    // never be stopped: a message handler of xpcall (called while the error that ended the
    // budget is raised) and a finalizer (__gc). xpcall therefore calls its handler after the
    // failed call has returned, and a metatable with a __gc field is refused.
    static const char prelude[] =
        "local pcall, setmetatable, rawget, error, select, pack, unpack = pcall, setmetatable, rawget,\n"
        "  error, select, table.pack, table.unpack\n"
        "function xpcall(f, handler, ...)\n"
        "  local r = pack(pcall(f, ...))\n"
        "  if r[1] then return unpack(r, 1, r.n) end\n"
        "  return false, handler(r[2])\n"
        "end\n"
        "_G.setmetatable = function(t, mt)\n"
        "  if type(mt) == 'table' and rawget(mt, '__gc') ~= nil then\n"
        "    error('setmetatable: __gc ist in Skripten nicht erlaubt', 2)\n"
        "  end\n"
        "  return setmetatable(t, mt)\n"
        "end\n";
    if (luaL_loadbufferx(L, prelude, sizeof prelude - 1, "=sandbox", "t") != LUA_OK)
        lua_error(L);
    lua_call(L, 0, 0);

    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, LoadedKey);
    lua_pushcfunction(L, &LuaRuntime::require);
    lua_setglobal(L, "require");
}
