// The player's Lua scripts: the sandbox (no os, io, debug, native loaders, binary chunks;
// require only from the scripts folder), the time budget also under pcall, the memory cap,
// loading in name order, reloading (a fresh state; the old scripts stay when the new ones
// do not load), reloading on a change in the folder, and the variables that survive.

#include "automation/Automation.h"
#include "automation/ScriptState.h"
#include "tests/automation/RecordingLink.h"
#include "tests/automation/ScriptFolder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <lua.hpp>

namespace
{

// Real bytecode, made by a plain Lua state of the test's own.
QByteArray bytecode(const char *source)
{
    QByteArray out;
    lua_State *L = luaL_newstate();
    // The source is compiled but not run, so the state needs no libraries. If it does not compile,
    // the result stays empty.
    if (luaL_loadstring(L, source) == LUA_OK)
        lua_dump(
            L,
            [](lua_State *, const void *p, size_t n, void *ud) {
                // lua_dump hands over the chunk in pieces, so they are appended. Returning 0 tells
                // it to go on; any other value would stop the dump.
                static_cast<QByteArray *>(ud)->append(static_cast<const char *>(p), int(n));
                return 0;
            },
            &out, 0);
    lua_close(L);
    return out;
}

// A running Automation with one script folder and a link that records what comes out. The order of
// the members matters: automation gets a pointer to link and is destroyed first, while link and
// folder still exist.
struct Setup {
    ScriptFolder folder;
    RecordingLink link;
    Automation automation{&link};

    // Writes test.lua beside whatever the test has already put into the folder and loads them
    // together. The result tells only whether the files could be set up. A script that fails to
    // load still gives true and shows up in link.problems(). The default memory limit, 8u << 20,
    // is 8 MiB.
    bool start(const QByteArray &script, int budgetMs = 50, std::size_t memory = 8u << 20)
    {
        if (!folder.isValid() || !folder.write(QStringLiteral("test.lua"), script))
            return false;
        automation.setScriptLimits(budgetMs, memory);
        // Loads the scripts at once, which is why the limits are set before it.
        automation.setScriptsDir(folder.path(), folder.varsFile());
        automation.connectionChanged(true);
        return true;
    }
};

} // namespace

// Each test writes Lua files into a temporary folder, lets Automation load them, feeds it lines
// with lineReceived() and reads the outcome from the RecordingLink: commands in sent, messages in
// problems(), echoes and notices. Many scripts check themselves with assert; a failed one is a
// script error and so lands in problems(). Where a script sends "fertig" last, that proves it ran
// to its end.
class TestScripts : public QObject
{
    Q_OBJECT

private slots:
    void sandbox_data();
    void sandbox();
    void binaryScriptFileIsRefused();
    void requireStaysInTheFolder();
    void patternsBehaveAsLuas();
    void budgetStopsRunaways_data();
    void budgetStopsRunaways();
    void finalizersAreRefused();
    void budgetAtLoadKeepsOldScripts();
    void memoryCap_data();
    void memoryCap();
    void filesLoadInNameOrder();
    void reloadKeepsOldScriptsWhenNewOnesFail();
    void reloadStartsAFreshState();
    void changeInTheFolderReloads();
    void varsSurviveARestart();
    void damagedVarsFileIsKeptAside();
};

void TestScripts::sandbox_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("message"); // start of the load message; empty: it loads

    QTest::newRow("no os, io, debug, package, dofile, loadfile, string.dump")
        << QByteArray("for _, n in ipairs{'os', 'io', 'debug', 'package', 'dofile', 'loadfile', 'warn'} do\n"
                      "  assert(_G[n] == nil, n)\n"
                      "end\n"
                      "assert(string.dump == nil)\n"
                      "assert(type(string.format) == 'function' and type(table.concat) == 'function')\n"
                      "assert(type(math.floor) == 'function' and type(utf8.char) == 'function')\n")
        << "";
    // Nothing has to forbid the call: the global is nil, so indexing it is an ordinary script
    // error with file and line.
    QTest::newRow("running a program fails") << QByteArray("os.execute('touch gehackt')\n")
                                             << "Skripte nicht geladen: Skriptfehler in test.lua, Zeile 1: "
                                                "attempt to index a nil value (global 'os')";
    QTest::newRow("opening a file fails") << QByteArray("\nlocal f = io.open('gehackt', 'w')\n")
                                          << "Skripte nicht geladen: Skriptfehler in test.lua, Zeile 2: "
                                             "attempt to index a nil value (global 'io')";
    QTest::newRow("native loaders are not there")
        << QByteArray("local p = package.loadlib('libc.so.6', 'system')\n")
        << "Skripte nicht geladen: Skriptfehler in test.lua, Zeile 1: attempt to index a nil value (global "
           "'package')";
    // '\27Lua' is how precompiled chunks begin. Mode 'b' asks for exactly that and is still
    // refused, while mode 'bt' loads text, with the given table as its globals: 21 * 2 = 42.
    QTest::newRow("load takes text only, whatever mode is asked")
        << QByteArray("local f, e = load('\\27Lua' .. string.rep('x', 40), 'x', 'b')\n"
                      "assert(f == nil and e:find('binary chunk'), e)\n"
                      "local g = load('return x * 2', 'n', 'bt', {x = 21})\n"
                      "assert(g() == 42)\n")
        << "";
    // Code made by load() sees the sandbox's globals, not those of a full Lua state.
    QTest::newRow("load cannot reach the sandbox's outside either")
        << QByteArray("local g = load('return os')\nassert(g() == nil)\n") << "";
    // In plain Lua, require('os') hands out the library already loaded. Here the name is looked up
    // as a module in the folder and not found.
    QTest::newRow("the standard loaders of another Lua are not there")
        << QByteArray("assert(require ~= nil)\nlocal ok, e = pcall(require, 'os')\n"
                      "assert(not ok and e:find('gibt es im Ordner scripts nicht'), e)\n")
        << "";
}

void TestScripts::sandbox()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, message);
    Setup s;
    QVERIFY(s.start(script));
    const QStringList problems = s.link.problems();
    if (message.isEmpty()) {
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // scripts() is null when the first load fails, since there are no earlier scripts to keep.
        QVERIFY(s.automation.scripts());
    } else {
        QCOMPARE(problems.size(), 1);
        QVERIFY2(problems.first().startsWith(message), qPrintable(problems.first()));
        QVERIFY(!s.automation.scripts());
    }
    // Neither a path outside the scripts folder nor the working directory, where a relative name
    // would end up, may hold the file.
    QVERIFY(!QFile::exists(s.folder.outside(QStringLiteral("gehackt"))));
    QVERIFY(!QFile::exists(QStringLiteral("gehackt")));
}

void TestScripts::binaryScriptFileIsRefused()
{
    const QByteArray chunk = bytecode("kelvor.send('binär')");
    // Makes sure the input really is bytecode. An empty or textual result of bytecode() would test
    // something else.
    QVERIFY(chunk.startsWith("\x1bLua"));
    Setup s;
    QVERIFY(s.start(chunk));
    QVERIFY(s.link.sent.isEmpty());
    QCOMPARE(s.link.problems().size(), 1);
    QVERIFY2(s.link.problems().first().startsWith(QStringLiteral(
                 "Skripte nicht geladen: Skriptfehler in test.lua: attempt to load a binary chunk")),
             qPrintable(s.link.problems().first()));
}

void TestScripts::requireStaysInTheFolder()
{
    Setup s;
    QVERIFY(
        s.folder.write(QStringLiteral("lib/util.lua"), "return {twice = function(x) return 2 * x end}\n"));
    // Requires itself while it is still loading; this must end in an error instead of endless
    // recursion.
    QVERIFY(s.folder.write(QStringLiteral("lib/self.lua"), "return require('lib.self')\n"));
    QFile evil(s.folder.outside(QStringLiteral("evil.lua")));
    QVERIFY(evil.open(QIODevice::WriteOnly));
    evil.write("kelvor.send('böse') return {}\n");
    evil.close();
    // "lib.link" is a well-formed module name that exists in the folder. Only following the link
    // shows that the file lies elsewhere.
    QVERIFY(QFile::link(evil.fileName(), s.folder.path() + QStringLiteral("/lib/link.lua")));

    // Comparing the two results of require checks that a module runs once and is kept: tables are
    // equal only if they are the same table. refused() searches with the plain flag, so signs in
    // the expected text are not read as a pattern.
    QVERIFY(s.start("assert(require('lib.util').twice(21) == 42)\n"
                    "assert(require('lib.util') == require('lib.util'))\n"
                    "local function refused(name, why)\n"
                    "  local ok, e = pcall(require, name)\n"
                    "  assert(not ok and e:find(why, 1, true), name .. ': ' .. tostring(e))\n"
                    "end\n"
                    "refused('../evil', 'ungültiger Modulname')\n"
                    "refused('/etc/passwd', 'ungültiger Modulname')\n"
                    "refused('lib..util', 'ungültiger Modulname')\n"
                    "refused('.lib', 'ungültiger Modulname')\n"
                    "refused('lib/util', 'ungültiger Modulname')\n"
                    "refused('lib.link', 'liegt außerhalb des Ordners scripts')\n"
                    "refused('lib.fehlt', 'gibt es im Ordner scripts nicht')\n"
                    "refused('lib.self', 'verlangt sich selbst')\n"
                    "kelvor.send('fertig')\n"));
    QVERIFY2(s.link.problems().isEmpty(), qPrintable(s.link.problems().join(QLatin1Char('\n'))));
    QCOMPARE(s.link.sent.join(QLatin1Char('|')), QStringLiteral("fertig"));

    // A script file in the folder that is a link out of it is not run either.
    QVERIFY(QFile::link(evil.fileName(), s.folder.path() + QStringLiteral("/zz.lua")));
    QVERIFY(!s.automation.reloadScripts());
    QVERIFY(s.link.problems().last().contains(
        QStringLiteral("zz.lua: die Datei liegt außerhalb des Ordners scripts")));
    // test.lua comes before zz.lua and sends "fertig" when loaded, yet the failed reload adds no
    // second one.
    QCOMPARE(s.link.sent, QStringList{"fertig"});
}

void TestScripts::patternsBehaveAsLuas()
{
    // The sandbox matches Lua's patterns with a matcher of its own: every case here must
    // come out as Lua's own string library has it, errors included.
    const QByteArray cases = R"LUA(
local cases = {
  {'find', 'hello world', 'o w'}, {'find', 'hello world', 'l+'}, {'find', 'hello', 'l', -2},
  {'find', 'a.b', '.', 1, true}, {'find', 'a+b', '+', 1, true}, {'find', 'abc', '', 10}, {'find', 'abc', '', 4},
  {'find', 'abc', 'b', -100}, {'find', 'ab', '^b'}, {'find', 'ab', 'b$'}, {'find', 'a$b', '$b'},
  {'match', 'key = value', '(%w+)%s*=%s*(%w+)'}, {'match', 'Ork: 12', '(%a+): (%d+)'},
  {'match', 'x', '()x()'}, {'match', 'abcabc', '(abc)%1'}, {'match', 'f(a(b)c)d', '%b()'},
  {'match', 'THE (quick) fox', '%f[%a]%a+'}, {'match', 'THE (quick) fox', '%f[%l]%a+'},
  {'match', 'end', '%f[%z]'}, {'match', '  trim  ', '^%s*(.-)%s*$'}, {'match', 'a]b', '[%]]'},
  {'match', 'a-b', '[a-]+'}, {'match', 'x^y', '[%^x]+'}, {'match', 'Äpfel', '[^%a]+'},
  {'match', 'aaa', 'a-b'}, {'match', 'aaab', 'a-b'}, {'match', 'ab', 'a?b'}, {'match', 'b', 'a?b'},
  {'match', '[x]', '%[(.)%]'}, {'match', '2024-03-05', '(%d+)-(%d+)-(%d+)'}, {'match', 'hello', '.-(l+)(.*)'},
  {'match', 'hello', 'h(e(l)(l))o'}, {'match', 'abc', '((a)(b))c'}, {'match', '', '.*'}, {'match', 'x', 'x', 2},
  {'match', 'Hex: 0xFF', '%x+', 6}, {'match', 'a.b', '%.'}, {'match', 'tab	here', '%c'},
  {'match', 'ab', '%g+'}, {'match', 'a,b', '%p'}, {'match', 'aB', '%u'}, {'match', 'Ab', '%L+'},
  {'gsub', 'hello world', 'o', '0'}, {'gsub', 'hello world', '(o)', '[%1%1]'}, {'gsub', 'abc', '%w', '%0%0'},
  {'gsub', 'abc', '', '-'}, {'gsub', 'abc', 'x*', '-'}, {'gsub', 'hello', 'l', '%%'}, {'gsub', 'abc', 'b', 5},
  {'gsub', 'hello world', '%w+', {hello = 'hallo', world = false}},
  {'gsub', 'a b c', '%a', function(c) if c == 'b' then return nil end return c:upper() end},
  {'gsub', 'abc abc', 'abc', 'x', 1}, {'gsub', 'aaa', '^a', 'b'}, {'gsub', 'one two', '(%w+) (%w+)', '%2 %1'},
  {'gsub', 'x', '()', '%1'},
  {'gmatch', 'one two  three', '%a+'}, {'gmatch', 'k=v, a=b', '(%w+)=(%w+)'}, {'gmatch', 'abc', 'x*'},
  {'gmatch', 'abc', ''}, {'gmatch', 'aXbXc', '[^X]+', 3}, {'gmatch', '^a^a', '^a'},
  {'find', 'x', '%'}, {'find', 'x', '[a'}, {'find', 'x', '(x'}, {'find', 'x', 'x)'}, {'match', 'x', '%1'},
  {'match', 'x', '%b'}, {'match', 'x', '%fx'}, {'gsub', 'x', 'x', '%2'}, {'gsub', 'x', 'x', '%'},
  {'gsub', 'x', 'x', {x = {}}}, {'gsub', 'x', 'x', true}, {'match', string.rep('(', 40) .. 'x', string.rep('%(', 40) .. 'x'},
  {'match', 'x', string.rep('(', 33) .. 'x' .. string.rep(')', 33)},
}
local out = {}
local function show(...)
  local t = {}
  for i = 1, select('#', ...) do t[#t + 1] = type((select(i, ...))) .. ':' .. tostring((select(i, ...))) end
  return table.concat(t, ',')
end
for i, c in ipairs(cases) do
  local f, s = c[1], c[2]
  local ok, r = pcall(function()
    if f == 'gmatch' then
      local got = {}
      for a, b in string.gmatch(s, c[3], c[4]) do got[#got + 1] = show(a, b) end
      return table.concat(got, ';')
    end
    return show(string[f](s, c[3], c[4], c[5]))
  end)
  if not ok then r = 'error:' .. tostring(r):gsub('^[^:]*:%d+: ', '') end
  out[#out + 1] = i .. '=' .. r
end
return table.concat(out, '\n')
)LUA";
    // Lua's own string library, in a plain state of the test's.
    lua_State *L = luaL_newstate();
    // This state is the reference, so it gets the complete standard libraries, unlike the sandbox.
    luaL_openlibs(L);
    // The two runs name their chunk differently. The cases strip the leading position from error
    // texts, so only the messages themselves are compared.
    QVERIFY(luaL_loadbuffer(L, cases.constData(), size_t(cases.size()), "=cases") == LUA_OK);
    QVERIFY(lua_pcall(L, 0, 1, 0) == LUA_OK);
    // The text belongs to the Lua state and has to be copied before lua_close() frees it.
    const QString expected = QString::fromUtf8(lua_tostring(L, -1));
    lua_close(L);

    Setup s;
    // The cases contain ]] in '[%]]', which would end a plain [[ ]] string early; hence the longer
    // brackets with two equals signs. All results come back as one echo.
    QVERIFY(s.start("local f = load([==[" + cases + "]==])\nkelvor.echo(f())\n"));
    QVERIFY2(s.link.problems().isEmpty(), qPrintable(s.link.problems().join(QLatin1Char('\n'))));
    QCOMPARE(s.link.echoes.size(), 1);
    const QStringList got = s.link.echoes.first().split(QLatin1Char('\n'));
    const QStringList want = expected.split(QLatin1Char('\n'));
    // Checked first, because the loop below indexes both lists up to the expected size.
    QCOMPARE(got.size(), want.size());
    for (int i = 0; i < want.size(); ++i)
        QCOMPARE(got.at(i), want.at(i));
}

void TestScripts::budgetStopsRunaways_data()
{
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("endless loop") << QByteArray("while true do end");
    // If pcall could swallow the overrun for good, the outer loop would simply start the next
    // endless call.
    QTest::newRow("caught by pcall in a loop")
        << QByteArray("while true do pcall(function() while true do end end) end");
    // Here each inner call ends at once with an ordinary error, so it is the outer loop that must
    // be stopped.
    QTest::newRow("pcall catching every error")
        << QByteArray("while true do local ok = pcall(error, 'x') end");
    QTest::newRow("xpcall with a handler that loops") << QByteArray(
        "while true do xpcall(function() while true do end end, function() while true do end end) end");
    // The caught overrun would be just the return values false and a message, and the callback
    // would seem to end normally. It must be reported all the same.
    QTest::newRow("pcall returned as a tail call")
        << QByteArray("return pcall(function() while true do end end)");
    // A coroutine is a Lua thread with a stack of its own; time spent there counts against the
    // same budget.
    QTest::newRow("inside a coroutine") << QByteArray("coroutine.wrap(function() while true do end end)()");
    // After the error the coroutine is dead and resume returns false at once, so the loop around
    // it has to be stopped too.
    QTest::newRow("a coroutine resumed under pcall forever")
        << QByteArray("local co = coroutine.create(function() while true do end end)\n"
                      "  while true do pcall(coroutine.resume, co) end");
    // Checks that xpcall keeps its usual behaviour in the sandbox: the handler changes the
    // message, and extra arguments reach the function, giving true, 1, 2, three values. The loop
    // at the end brings the overrun that the test expects of each row.
    QTest::newRow("xpcall's handler still gets the error")
        << QByteArray("local ok, e = xpcall(function() error('x', 0) end, function(m) return 'h:' .. m end)\n"
                      "  assert(not ok and e == 'h:x')\n"
                      "  assert(select('#', xpcall(function(a, b) return a, b end, print, 1, 2)) == 3)\n"
                      "  while true do end");
    // __close runs while error('x') is unwinding the function, and what gets reported must be the
    // overrun, not 'x'.
    QTest::newRow("in a to-be-closed variable's __close")
        << QByteArray("local c <close> = setmetatable({}, {__close = function() while true do end end})\n"
                      "  error('x')");
    // All the time goes into one library call. Lua's hooks fire while Lua code runs, not inside a
    // C function, so the matcher has to watch the clock itself.
    QTest::newRow("a pattern that backtracks without end")
        << QByteArray("string.find(string.rep('a', 3000), string.rep('a-', 20) .. 'b')");
    // Methods on strings are found through the string metatable, a second way to the same
    // functions that must lead to the guarded matcher too.
    QTest::newRow("the same through a method, under pcall, in a loop")
        << QByteArray("local s = ('a'):rep(3000) while true do pcall(s.match, s, ('.-'):rep(15) .. 'x') end");
    QTest::newRow("gsub and gmatch that backtrack")
        << QByteArray("for _ in ('a'):rep(2000):gmatch(('a*'):rep(12) .. 'b') do end\n"
                      "  ('a'):rep(2000):gsub(('a-'):rep(12) .. 'b', 'x')");
    // The loop runs in Lua code called back by a library function, so the error has to pass up
    // through that function.
    QTest::newRow("in a gsub callback")
        << QByteArray("string.gsub(string.rep('a', 100), 'a', function() while true do end end)");
    QTest::newRow("in a sort comparator")
        << QByteArray("local t = {3, 2, 1} table.sort(t, function(a, b) while true do end end)");
}

void TestScripts::budgetStopsRunaways()
{
    QFETCH(QByteArray, body);
    Setup s;
    QVERIFY(s.start("kelvor.trigger('^los$', function()\n  " + body +
                    "\nend)\nkelvor.trigger('weiter', 'weiter')\n"));
    QVERIFY(s.link.problems().isEmpty());

    // Three rounds, because a trigger is switched off after its third error.
    for (int round = 1; round <= 3; ++round) {
        QElapsedTimer clock;
        clock.start();
        s.automation.lineReceived(QStringLiteral("los"), false);
        // Far above the 50 ms budget, so a slow machine does not fail the test while a hang still
        // does.
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(s.link.problems().size() >= round, "every overrun is told");
        // Index round - 1 is this round's overrun. The third round adds the switch-off message
        // behind it, which is why the size is checked with >= above.
        QVERIFY2(s.link.problems().at(round - 1).startsWith(QLatin1String("Skript in test.lua, Zeile ")),
                 qPrintable(s.link.problems().at(round - 1)));
        QVERIFY2(
            s.link.problems().at(round - 1).endsWith(QStringLiteral("Zeitbudget von 50 ms überschritten")),
            qPrintable(s.link.problems().at(round - 1)));
        // Play goes on.
        s.automation.lineReceived(QStringLiteral("weiter"), false);
        QCOMPARE(s.link.sent.size(), round);
    }
    QCOMPARE(s.link.problems().last(),
             QStringLiteral("Auslöser aus test.lua, Zeile 1 nach 3 Fehlern abgeschaltet."));
    QElapsedTimer clock;
    clock.start();
    s.automation.lineReceived(QStringLiteral("los"), false);
    // A run of the endless body would use up its 50 ms, so less than 40 ms means it did not run.
    QVERIFY2(clock.elapsed() < 40, "a trigger switched off does not run");
    // Three overruns and one switch-off message; the fourth line adds nothing.
    QCOMPARE(s.link.problems().size(), 4);
}

void TestScripts::finalizersAreRefused()
{
    // A finalizer runs without the hook: an endless loop there would freeze the program.
    Setup s;
    // Lua marks an object for finalization when setmetatable finds a __gc field, whatever its
    // value. With __gc = false a function put in later would still be called, so that is refused
    // too. A __gc added to the metatable after setmetatable marks nothing, and the two collections
    // here would hang if it did. Other metatables must keep working.
    QVERIFY(s.start("local ok, e = pcall(setmetatable, {}, {__gc = function() while true do end end})\n"
                    "assert(not ok and e:find('__gc ist in Skripten nicht erlaubt'), e)\n"
                    "local ok2 = pcall(setmetatable, {}, {__gc = false})\n"
                    "assert(not ok2)\n"
                    "local mt = {}\n"
                    "local t = setmetatable({}, mt)\n"
                    "mt.__gc = function() while true do end end\n"
                    "t = nil collectgarbage() collectgarbage()\n"
                    "assert(getmetatable(setmetatable({}, {__index = {a = 1}})).__index.a == 1)\n"
                    "kelvor.send('fertig')\n"));
    QVERIFY2(s.link.problems().isEmpty(), qPrintable(s.link.problems().join(QLatin1Char('\n'))));
    QCOMPARE(s.link.sent, QStringList{"fertig"});
}

void TestScripts::budgetAtLoadKeepsOldScripts()
{
    Setup s;
    QVERIFY(s.start("kelvor.trigger('Ork', 'alt')\n"));
    // The new trigger is registered before the loop starts, so the failed load has something to
    // leave behind if it is not undone.
    QVERIFY(s.folder.write(QStringLiteral("test.lua"), "kelvor.trigger('Ork', 'neu')\nwhile true do end\n"));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!s.automation.reloadScripts());
    // Loading is held against LoadBudgetMs, not the 50 ms given to start(), plus a second of
    // slack.
    QVERIFY(clock.elapsed() < ScriptState::LoadBudgetMs + 1000);
    QVERIFY2(
        s.link.problems().last().startsWith(QStringLiteral(
            "Skripte nicht neu geladen, die bisherigen bleiben: Skript in test.lua, Zeile 2 abgebrochen")),
        qPrintable(s.link.problems().last()));
    s.automation.lineReceived(QStringLiteral("Ork"), false);
    // One "alt" and no "neu": the old trigger still runs and the half-loaded one is gone.
    QCOMPARE(s.link.sent, QStringList{"alt"});
}

void TestScripts::memoryCap_data()
{
    QTest::addColumn<QByteArray>("body");
    // Appending i makes each string different, so each takes memory of its own.
    QTest::newRow("a growing table") << QByteArray(
        "local t = {} for i = 1, 1e8 do t[i] = string.rep('x', 64) .. i end");
    // 1 << 30 bytes are 1 GiB, asked for in one piece against a cap of 4 MiB.
    QTest::newRow("one huge string") << QByteArray("local s = string.rep('x', 1 << 30)");
    // A global stays reachable after the callback is stopped, so its memory is not simply given
    // back. The other trigger must be able to run even then.
    QTest::newRow("kept in a global") << QByteArray("hoard = {} for i = 1, 1e8 do hoard[i] = {i} end");
    // The table becomes garbage after each failed call, so memory frees up and the loop could go
    // on forever if the error were just caught.
    QTest::newRow("caught by pcall and tried again")
        << QByteArray("while true do pcall(function() local t = {} for i = 1, 1e8 do t[i] = {} end end) end");
}

void TestScripts::memoryCap()
{
    QFETCH(QByteArray, body);
    constexpr std::size_t Cap = 4u << 20;
    Setup s;
    // 200 ms instead of the default 50 leave the script time to reach the memory cap.
    QVERIFY(s.start("kelvor.trigger('^los$', function()\n  " + body +
                        "\nend)\nkelvor.trigger('weiter', 'weiter')\n",
                    200, Cap));
    QVERIFY(s.link.problems().isEmpty());
    s.automation.lineReceived(QStringLiteral("los"), false);
    QCOMPARE(s.link.problems().size(), 1);
    QVERIFY2(s.link.problems().first().startsWith(QLatin1String("Skript in test.lua, Zeile ")),
             qPrintable(s.link.problems().first()));
    // Asks only that the script was stopped, not why, since a loop that keeps catching the error
    // may end at the time limit instead.
    QVERIFY2(s.link.problems().first().contains(QLatin1String("abgebrochen")),
             qPrintable(s.link.problems().first()));
    QVERIFY(s.automation.scripts()->memoryUsed() <= Cap);
    s.automation.lineReceived(QStringLiteral("weiter"), false);
    QCOMPARE(s.link.sent, QStringList{"weiter"});
}

void TestScripts::filesLoadInNameOrder()
{
    Setup s;
    // Each file appends its own name to one variable, so the variable records the order of
    // loading. The files are written in a different order on purpose of the check: names compare
    // character by character, so "10.lua" comes before "9.lua".
    for (const char *name : {"b.lua", "10.lua", "a.lua", "9.lua"})
        QVERIFY(
            s.folder.write(QString::fromLatin1(name),
                           QByteArray("kelvor.vars.order = (kelvor.vars.order or '') .. '") + name + "'\n"));
    // Neither a file with another ending nor a script in a subfolder is run by itself; either
    // would send "nie".
    QVERIFY(s.folder.write(QStringLiteral("notes.txt"), "kelvor.send('nie')\n"));
    QVERIFY(s.folder.write(QStringLiteral("sub/c.lua"), "kelvor.send('nie')\n"));
    // No "or ''" is needed here: test.lua sorts last, so the others have already set the variable.
    QVERIFY(s.start("kelvor.vars.order = kelvor.vars.order .. 'test.lua'\n"));
    QCOMPARE(s.automation.scripts()->vars().value(QStringLiteral("order")).toString(),
             QStringLiteral("10.lua9.luaa.luab.luatest.lua"));
    QCOMPARE(s.link.notices.last(), QStringLiteral("Skripte geladen: 10.lua, 9.lua, a.lua, b.lua, test.lua"));
    QVERIFY(s.link.sent.isEmpty());
}

void TestScripts::reloadKeepsOldScriptsWhenNewOnesFail()
{
    Setup s;
    QVERIFY(s.start("kelvor.trigger('Ork', 'alt')\n"));
    QSignalSpy loaded(&s.automation, &Automation::scriptsLoaded);

    // A syntax error, and a good file before it: nothing of the new load stays.
    QVERIFY(s.folder.write(QStringLiteral("a.lua"), "kelvor.trigger('Ork', 'neu aus a')\n"));
    QVERIFY(s.folder.write(QStringLiteral("test.lua"), "kelvor.trigger('Ork', 'neu')\nthis is not lua\n"));
    QVERIFY(!s.automation.reloadScripts());
    // Taken without waiting, as the signal has arrived by the time reloadScripts() returns. Its
    // argument tells whether the load succeeded.
    QCOMPARE(loaded.takeFirst().at(0).toBool(), false);
    QCOMPARE(s.link.problems().last(),
             QStringLiteral(
                 "Skripte nicht neu geladen, die bisherigen bleiben: Skriptfehler in test.lua, Zeile 2: "
                 "syntax error near 'is'"));
    s.automation.lineReceived(QStringLiteral("Ork"), false);
    QCOMPARE(s.link.sent, QStringList{"alt"});

    // An error while running, not while reading.
    QVERIFY(s.folder.write(QStringLiteral("test.lua"), "kelvor.trigger('Ork', 'neu')\nerror('halt')\n"));
    QVERIFY(!s.automation.reloadScripts());
    QVERIFY(s.link.problems().last().endsWith(QLatin1String("Skriptfehler in test.lua, Zeile 2: halt")));
    s.automation.lineReceived(QStringLiteral("Ork"), false);
    // A second "alt" from the second line, and nothing from a.lua, which loaded without error both
    // times.
    QCOMPARE(s.link.sent, (QStringList{"alt", "alt"}));

    // Mended: the new scripts take over, all of them.
    QVERIFY(s.folder.write(QStringLiteral("test.lua"), "kelvor.trigger('Ork', 'neu')\n"));
    QVERIFY(s.automation.reloadScripts());
    s.link.sent.clear();
    s.automation.lineReceived(QStringLiteral("Ork"), false);
    // Both triggers fire for the one line, in the order their files were loaded.
    QCOMPARE(s.link.sent, (QStringList{"neu aus a", "neu"}));
}

void TestScripts::reloadStartsAFreshState()
{
    Setup s;
    QVERIFY(s.start("counter = (counter or 0) + 1\nkelvor.vars.n = (kelvor.vars.n or 0) + 1\n"
                    "kelvor.send('global ' .. counter .. ', vars ' .. kelvor.vars.n)\n"
                    "kelvor.timer(0.05, 'tick', true)\n"));
    QVERIFY(s.automation.reloadScripts());
    QVERIFY(s.automation.reloadScripts());
    // start() loads once and the two reloads make three. The global begins at 1 each time because
    // the Lua state is new, while kelvor.vars is carried over and counts up. mid() leaves out
    // ticks of the timer.
    QCOMPARE(s.link.sent.mid(0, 3),
             (QStringList{"global 1, vars 1", "global 1, vars 2", "global 1, vars 3"}));
    // One timer runs, not three: the old states' timers went with them.
    s.link.sent.clear();
    // QTRY_VERIFY runs the event loop, without which no timer fires. Waiting for some ticks first
    // gets the timer going before the clock is started.
    QTRY_VERIFY(s.link.sent.size() >= 4);
    QElapsedTimer clock;
    clock.start();
    s.link.sent.clear();
    QTRY_VERIFY(s.link.sent.size() >= 6);
    // Six ticks of one 50 ms timer have five gaps between them, 5 * 50 = 250 ms. Three timers
    // would need only about 100 ms.
    QVERIFY2(clock.elapsed() >= 250, qPrintable(QString::number(clock.elapsed())));
}

void TestScripts::changeInTheFolderReloads()
{
    Setup s;
    QVERIFY(s.start("kelvor.trigger('Ork', 'alt')\n"));
    // Created before the file is written, so that the signal cannot be missed.
    QSignalSpy loaded(&s.automation, &Automation::scriptsLoaded);
    QVERIFY(s.folder.write(QStringLiteral("test.lua"), "kelvor.trigger('Ork', 'geändert')\n"));
    // Nobody calls reloadScripts() here. wait() runs the event loop, through which the change in
    // the folder is noticed, for up to five seconds.
    QVERIFY(loaded.wait(5000));
    QVERIFY(loaded.last().at(0).toBool());
    s.automation.lineReceived(QStringLiteral("Ork"), false);
    QCOMPARE(s.link.sent, QStringList{"geändert"});

    // A new file in the folder counts too.
    loaded.clear();
    QVERIFY(s.folder.write(QStringLiteral("zwei.lua"), "kelvor.trigger('Ork', 'zwei')\n"));
    QVERIFY(loaded.wait(5000));
    s.link.sent.clear();
    s.automation.lineReceived(QStringLiteral("Ork"), false);
    QCOMPARE(s.link.sent, (QStringList{"geändert", "zwei"}));

    // And a broken change keeps what runs.
    loaded.clear();
    // The missing parenthesis is a syntax error, so this version does not even start to run.
    QVERIFY(s.folder.write(QStringLiteral("zwei.lua"), "kelvor.trigger('Ork'\n"));
    QVERIFY(loaded.wait(5000));
    QVERIFY(!loaded.last().at(0).toBool());
    QVERIFY(s.link.problems().last().contains(QLatin1String("zwei.lua, Zeile")));
    s.link.sent.clear();
    s.automation.lineReceived(QStringLiteral("Ork"), false);
    // "zwei" still comes, although its file is now broken: the scripts in use live in the loaded
    // state, not in the files.
    QCOMPARE(s.link.sent, (QStringList{"geändert", "zwei"}));
}

void TestScripts::varsSurviveARestart()
{
    ScriptFolder folder;
    // The first run stores values of different types and the second sends what came back.
    // math.type tells whether the count returned as an integer rather than 2.0, and the 'ä' key
    // checks text beyond ASCII. A function cannot be kept in the file, so v.fn is expected to be
    // nil afterwards.
    QVERIFY(folder.write(QStringLiteral("v.lua"),
                         "local v = kelvor.vars\n"
                         "v.runs = (v.runs or 0) + 1\n"
                         "if v.runs == 1 then\n"
                         "  v.list = {1, 'zwei', true, 2.5}\n"
                         "  v.map = {a = {b = 'c'}, ['ä'] = 'ü'}\n"
                         "  v.fn = print\n"
                         "else\n"
                         "  kelvor.send(string.format('%s %s %s %s %s %s %s %s', math.type(v.runs), v.runs,\n"
                         "    v.list[1], v.list[2], v.list[3], v.list[4], v.map.a.b, v.map['ä']))\n"
                         "  kelvor.send(tostring(v.fn))\n"
                         "end\n"));
    {
        // The inner block ends the first Automation, and its variables must be on disk by then.
        // The second one below starts with nothing but the folder and that file.
        RecordingLink link;
        Automation automation(&link);
        automation.setScriptsDir(folder.path(), folder.varsFile());
        QVERIFY(link.problems().isEmpty());
    }
    QVERIFY(QFile::exists(folder.varsFile()));
    RecordingLink link;
    Automation automation(&link);
    automation.setScriptsDir(folder.path(), folder.varsFile());
    QCOMPARE(link.sent, (QStringList{"integer 2 1 zwei true 2.5 c ü", "nil"}));
}

void TestScripts::damagedVarsFileIsKeptAside()
{
    ScriptFolder folder;
    QFile vars(folder.varsFile());
    QVERIFY(vars.open(QIODevice::WriteOnly));
    // Cut off in the middle, so it cannot be parsed although a readable count stands at its start.
    vars.write("{\"runs\": 4, kaputt");
    vars.close();
    QVERIFY(folder.write(QStringLiteral("v.lua"), "kelvor.vars.runs = (kelvor.vars.runs or 0) + 1\n"));
    RecordingLink link;
    Automation automation(&link);
    automation.setScriptsDir(folder.path(), folder.varsFile());
    QCOMPARE(link.problems().size(), 1);
    QVERIFY2(link.problems().first().contains(QStringLiteral("ist beschädigt")),
             qPrintable(link.problems().first()));
    // The damaged content is kept byte for byte under a second name, so the new variables do not
    // overwrite what the player might still rescue.
    QFile aside(folder.varsFile() + QStringLiteral(".defekt"));
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), QByteArray("{\"runs\": 4, kaputt"));
    // 1 and not 5: the readable 4 is not taken over, and the scripts start with empty variables.
    QCOMPARE(automation.scripts()->vars().value(QStringLiteral("runs")).toInt(), 1);
}

// Timers and the watch on the folder need an event loop, so there is an application object, but
// one without a user interface.
QTEST_GUILESS_MAIN(TestScripts)
#include "tst_scripts.moc"
