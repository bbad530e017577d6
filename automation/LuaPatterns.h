#pragma once

// Lua's own string patterns (string.find, string.match, string.gmatch, string.gsub) for the
// sandbox, matched by a matcher of ours that counts its steps.
//
// The count hook that holds a script to its time budget only runs between Lua
// instructions, never inside a C function; Lua's own matcher could therefore run a
// pattern like ("a-"):rep(20) .. "b" against a long text for hours. This one behaves as
// Lua 5.4's (classes, sets, the four repetitions, captures and position captures, %1 to %9,
// %b and %f, the anchors; gsub with a text, table or function; gmatch with its start) and
// looks at the budget every few thousand steps: past it, the call fails like any other
// instruction of a script over its budget.

struct lua_State;

namespace LuaPatterns
{

// Replaces the four functions in the string table on the stack top.
void install(lua_State *L);

} // namespace LuaPatterns
