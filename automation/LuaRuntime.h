#pragma once

// One sandboxed Lua 5.4 state for the player's scripts.
//
// What a script can reach: the base functions without dofile, loadfile and warn; load only
// for text (never a binary chunk); the string (without string.dump), table, math, utf8 and
// coroutine libraries. No os, io, debug or package: a script can neither run programs nor
// touch files nor load native code. require loads a module only from the scripts folder:
// its name is letters, digits, "_" and dots (a dot stands for a subfolder), and a file
// whose real path lies outside the folder (a symbolic link out of it) is refused.
//
// The hook does not run inside a message handler of xpcall or inside a finalizer, so
// xpcall calls its handler after the failed call has returned, and setmetatable refuses a
// metatable with a __gc field.
//
// Every call into the state runs under a time budget: a count hook looks at the clock
// every few hundred instructions, and once the budget is spent it raises an error at every
// instruction, so a script that catches the error with pcall (or xpcall, or in a coroutine)
// cannot go on: each of its frames fails in turn until the call returns to us. Lua's
// string patterns are matched by a matcher of ours that looks at the budget too
// (LuaPatterns), since the hook does not run inside a C function. Memory is
// capped per state by the allocator; beyond the cap an allocation fails as Lua expects
// (an error "not enough memory" in the script) and the program goes on.
//
// Lua reports errors with a long jump, so nothing in here keeps an object with a destructor
// alive across a call that can raise one.

#include "automation/ScriptError.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstddef>

struct lua_State;

class LuaRuntime
{
public:
    static constexpr std::size_t DefaultMemoryLimit = 32u << 20;
    static constexpr int DefaultBudgetMs = 50;
    // Instructions between two looks at the clock.
    static constexpr int HookInterval = 500;
    // The largest script file or module read.
    static constexpr qint64 MaxSourceSize = 4 << 20;

    // scriptsDir: the folder require loads from.
    LuaRuntime(const QString &scriptsDir, std::size_t memoryLimit = DefaultMemoryLimit);
    ~LuaRuntime();
    LuaRuntime(const LuaRuntime &) = delete;
    LuaRuntime &operator=(const LuaRuntime &) = delete;

    // False when no state could be made (no memory at all).
    bool isValid() const { return m_state != nullptr; }
    lua_State *state() const { return m_state; }
    const QString &scriptsDir() const { return m_dir; }

    std::size_t memoryUsed() const { return m_used; }
    std::size_t memoryLimit() const { return m_limit; }

    // Calls the C function `body` in protected mode with one light userdata argument, under
    // the budget. Everything that touches the state from C++ goes through here, so that an
    // error (a failed allocation among them) always ends inside a protected call.
    ScriptError protectedCall(int (*body)(lua_State *), void *argument, int budgetMs,
                              const QString &originFile = QString(), int originLine = 0);

    // Loads a file of the scripts folder as text and runs it under the budget.
    ScriptError runFile(const QString &relativePath, int budgetMs);

    // The runtime a state belongs to.
    static LuaRuntime *of(lua_State *L);

    // For C functions that may run long (the pattern matcher): raises the budget's error,
    // as the count hook does, once the budget of the running call is spent.
    void checkBudget(lua_State *L);

    // Reads a script file or module, at most MaxSourceSize bytes; false with a German
    // reason when that is not possible.
    static bool readSource(const QString &path, QByteArray *source, QString *reason);

private:
    static void *allocate(void *ud, void *ptr, std::size_t osize, std::size_t nsize);
    static void hook(lua_State *L, struct lua_Debug *ar);
    // The budget is spent: from now on every instruction fails. Raises the error.
    [[noreturn]] void overrun(lua_State *L, struct lua_Debug *ar);
    static int require(lua_State *L);
    static int textLoad(lua_State *L);
    void openSandbox();

    lua_State *m_state = nullptr;
    QString m_dir;
    std::size_t m_limit;
    std::size_t m_used = 0;

    // The budget of the call that runs now.
    QElapsedTimer m_clock;
    bool m_timing = false;
    int m_budgetMs = DefaultBudgetMs;
    bool m_overBudget = false;
    bool m_outOfMemory = false;
    QByteArray m_overrunFile; // where the budget ran out first
    int m_overrunLine = 0;
};
