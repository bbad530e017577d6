/*
 * Matches Lua patterns by backtracking and builds find, match, gmatch and gsub on top. Each of the
 * four sets up a Matcher with prepare(), calls reset() before every try, and lets match() walk the
 * pattern from one place in the text; the result is the end of the match, or null. match() and its
 * helpers call each other for whatever follows a repetition or a capture, and undo their changes
 * to the shared capture list when that rest fails. After a success the list still holds the
 * captures, which pushCaptures() turns into Lua values.
 */
#include "automation/LuaPatterns.h"

#include "automation/LuaRuntime.h"

#include <lua.hpp>

#include <cctype>
#include <cstddef>
#include <cstring>

// Everything here runs inside Lua calls that may raise errors with a long jump: no object
// with a destructor is ever alive in these functions.

namespace
{

constexpr int MaxCaptures = 32;
constexpr int MaxDepth = 200;
// Marks kept in Capture::len, negative so that they can't be mistaken for a real length, which may
// be 0.
constexpr ptrdiff_t Unfinished = -1;
constexpr ptrdiff_t Position = -2;
// Steps between two looks at the clock.
constexpr unsigned CheckEvery = 4096;
const char Escape = '%';
const char Specials[] = "^$*+?.([%-";

struct Capture {
    const char *init;
    ptrdiff_t len;
};

struct Matcher {
    const char *srcInit;
    const char *srcEnd;
    const char *patEnd;
    lua_State *L;
    int level;
    int depth;
    unsigned steps;
    Capture capture[MaxCaptures];
};

// May not return: checkBudget() raises a Lua error once the time is up. The counter may wrap
// around, since 4096 divides the range of an unsigned.
void step(Matcher *m)
{
    if (++m->steps % CheckEvery == 0)
        LuaRuntime::of(m->L)->checkBudget(m->L);
}

// Leaves steps alone, so that many short tries along a long text still add up to a look at the
// clock.
void reset(Matcher *m)
{
    m->level = 0;
    m->depth = 0;
}

// Where the single-character class at p ends.
const char *classEnd(Matcher *m, const char *p)
{
    const char c = *p++;
    if (c == Escape) {
        if (p >= m->patEnd)
            luaL_error(m->L, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (c == '[') {
        if (p < m->patEnd && *p == '^')
            ++p;
        // The first character of a set may be ']' itself.
        do {
            if (p >= m->patEnd)
                luaL_error(m->L, "malformed pattern (missing ']')");
            const char d = *p++;
            // The escaped character is skipped unread, so the first ']' in "[%]]" does not close
            // the set.
            if (d == Escape && p < m->patEnd)
                ++p;
        } while (*p != ']');
        return p + 1;
    }
    return p;
}

// Both values must come from an unsigned char, as the <cctype> functions are undefined for other
// negative values than EOF. An upper-case class letter is the complement: for %D and 'x', isdigit
// gives false, which is turned into true.
bool inClass(int c, int cl)
{
    bool r;
    switch (std::tolower(cl)) {
    case 'a':
        r = std::isalpha(c);
        break;
    case 'c':
        r = std::iscntrl(c);
        break;
    case 'd':
        r = std::isdigit(c);
        break;
    case 'g':
        r = std::isgraph(c);
        break;
    case 'l':
        r = std::islower(c);
        break;
    case 'p':
        r = std::ispunct(c);
        break;
    case 's':
        r = std::isspace(c);
        break;
    case 'u':
        r = std::isupper(c);
        break;
    case 'w':
        r = std::isalnum(c);
        break;
    case 'x':
        r = std::isxdigit(c);
        break;
    case 'z': // the zero byte (an old spelling Lua still takes)
        r = c == 0;
        break;
    default:
        return cl == c; // an escaped character stands for itself
    }
    return std::isupper(cl) ? !r : r;
}

// p at '[', end at its closing ']'.
bool inSet(int c, const char *p, const char *end)
{
    // The answer for a hit; running through the set without one gives the opposite. So [^a]
    // answers false for 'a' and true for 'b'.
    bool yes = true;
    if (*(p + 1) == '^') {
        yes = false;
        ++p;
    }
    while (++p < end) {
        if (*p == Escape) {
            ++p;
            if (inClass(c, static_cast<unsigned char>(*p)))
                return yes;
        } else if (*(p + 1) == '-' && p + 2 < end) {
            // A range needs an end before the closing bracket: in "[a-]" p + 2 is already end, so
            // 'a' and '-' are compared singly.
            if (static_cast<unsigned char>(*p) <= c && c <= static_cast<unsigned char>(*(p + 2)))
                return yes;
            p += 2;
        } else if (static_cast<unsigned char>(*p) == c) {
            return yes;
        }
    }
    return !yes;
}

bool singleMatch(Matcher *m, const char *s, const char *p, const char *ep)
{
    // Nothing matches at the end of the text, not even '.'; this also stops the loops of greedy()
    // and lazy().
    if (s >= m->srcEnd)
        return false;
    const int c = static_cast<unsigned char>(*s);
    switch (*p) {
    case '.':
        return true;
    case Escape:
        return inClass(c, static_cast<unsigned char>(*(p + 1)));
    case '[':
        return inSet(c, p, ep - 1);
    default:
        return static_cast<unsigned char>(*p) == c;
    }
}

const char *match(Matcher *m, const char *s, const char *p);

// p is at the two delimiters after %b. With "()" and the text "(a(b))c" the depth goes 1, 2, 1, 0
// and the result points at 'c'. The closing one is tested first, so that a pair of equal
// delimiters, as in %b'', ends at the second instead of nesting.
const char *balance(Matcher *m, const char *s, const char *p)
{
    if (p + 1 >= m->patEnd)
        luaL_error(m->L, "malformed pattern (missing arguments to '%%b')");
    if (s >= m->srcEnd || *s != *p)
        return nullptr;
    const char open = *p, close = *(p + 1);
    int depth = 1;
    while (++s < m->srcEnd) {
        step(m);
        if (*s == close) {
            if (--depth == 0)
                return s + 1;
        } else if (*s == open) {
            ++depth;
        }
    }
    return nullptr;
}

// ep is at the repetition sign, so the rest of the pattern starts at ep + 1. For "a*ab" on "aaab"
// the run is 3 long; "ab" fails behind it, then matches behind a run of 2.
const char *greedy(Matcher *m, const char *s, const char *p, const char *ep)
{
    ptrdiff_t i = 0;
    while (singleMatch(m, s + i, p, ep)) {
        ++i;
        step(m);
    }
    // Tries the longest run first, then one shorter, and so on.
    for (; i >= 0; --i) {
        if (const char *r = match(m, s + i, ep + 1))
            return r;
        step(m);
    }
    return nullptr;
}

// The reverse of greedy(): the rest is tried first, and one more character is taken only when it
// fails.
const char *lazy(Matcher *m, const char *s, const char *p, const char *ep)
{
    for (;;) {
        step(m);
        if (const char *r = match(m, s, ep + 1))
            return r;
        if (!singleMatch(m, s, p, ep))
            return nullptr;
        ++s;
    }
}

// The capture has to be in the list before the rest is matched, because that rest closes it or
// refers to it. If the rest fails, the level drops again, so the next alternative finds the list
// as it was.
const char *startCapture(Matcher *m, const char *s, const char *p, ptrdiff_t what)
{
    if (m->level >= MaxCaptures)
        luaL_error(m->L, "too many captures");
    m->capture[m->level] = Capture{s, what};
    ++m->level;
    const char *r = match(m, s, p);
    if (!r)
        --m->level;
    return r;
}

// Closes the innermost capture still open: in "(a(b))" the first ')' ends the second capture, the
// next one the first. Position captures are passed over, as their mark is a different one. On
// failure the capture is opened again for other alternatives.
const char *endCapture(Matcher *m, const char *s, const char *p)
{
    int open = -1;
    for (int l = m->level - 1; l >= 0; --l) {
        if (m->capture[l].len == Unfinished) {
            open = l;
            break;
        }
    }
    if (open < 0)
        luaL_error(m->L, "invalid pattern capture");
    m->capture[open].len = s - m->capture[open].init;
    const char *r = match(m, s, p);
    if (!r)
        m->capture[open].len = Unfinished;
    return r;
}

// Turns '1' into index 0. %0 gives -1 and is refused, as is a capture that has not been closed
// yet.
int captureIndex(Matcher *m, int digit)
{
    const int l = digit - '1';
    if (l < 0 || l >= m->level || m->capture[l].len == Unfinished)
        luaL_error(m->L, "invalid capture index %%%d", l + 1);
    return l;
}

const char *sameAsCapture(Matcher *m, const char *s, int digit)
{
    const int l = captureIndex(m, digit);
    const size_t len = size_t(m->capture[l].len);
    // A position capture's mark becomes a huge size_t here, so a reference back to one does not
    // match.
    if (size_t(m->srcEnd - s) >= len && std::memcmp(m->capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

// Returns where the match of the pattern from p on ends, or null. Simple items move s and p on
// within the loop; captures and the signs '?', '*', '+' and '-' call match() again for the rest.
// MaxDepth bounds these nested calls, and with them the C stack. Every normal way out must pass
// the decrement at the end, so the cases break instead of returning.
const char *match(Matcher *m, const char *s, const char *p)
{
    if (++m->depth > MaxDepth)
        luaL_error(m->L, "pattern too complex");
    const char *result = nullptr;
    for (;;) {
        step(m);
        if (p == m->patEnd) {
            result = s;
            break;
        }
        if (*p == '(') {
            result = (p + 1 < m->patEnd && *(p + 1) == ')') ? startCapture(m, s, p + 2, Position)
                                                            : startCapture(m, s, p + 1, Unfinished);
            break;
        }
        if (*p == ')') {
            result = endCapture(m, s, p + 1);
            break;
        }
        if (*p == '$' && p + 1 == m->patEnd) {
            result = s == m->srcEnd ? s : nullptr;
            break;
        }
        if (*p == Escape && p + 1 < m->patEnd && *(p + 1) == 'b') {
            s = balance(m, s, p + 2);
            if (!s)
                break;
            p += 4;
            continue;
        }
        if (*p == Escape && p + 1 < m->patEnd && *(p + 1) == 'f') {
            p += 2;
            if (p >= m->patEnd || *p != '[')
                luaL_error(m->L, "missing '[' after '%%f' in pattern");
            const char *ep = classEnd(m, p);
            const int before = s == m->srcInit ? 0 : static_cast<unsigned char>(*(s - 1));
            const int here = s < m->srcEnd ? static_cast<unsigned char>(*s) : 0;
            // Takes no text, only checks a border: in "%f[%w]" the character before must be
            // outside the set and the one here inside. Both ends of the text count as a zero byte,
            // so a word at the very start is found too.
            if (!inSet(before, p, ep - 1) && inSet(here, p, ep - 1)) {
                p = ep;
                continue;
            }
            break;
        }
        if (*p == Escape && p + 1 < m->patEnd && std::isdigit(static_cast<unsigned char>(*(p + 1)))) {
            s = sameAsCapture(m, s, static_cast<unsigned char>(*(p + 1)));
            if (!s)
                break;
            p += 2;
            continue;
        }
        const char *ep = classEnd(m, p);
        const char next = ep < m->patEnd ? *ep : '\0';
        if (!singleMatch(m, s, p, ep)) {
            // Zero repetitions are allowed for these; otherwise no match here.
            if (next == '*' || next == '?' || next == '-') {
                p = ep + 1;
                continue;
            }
            break;
        }
        if (next == '?') {
            // Tried with the character first; if the rest fails, the loop goes on without it,
            // needing no further call.
            if ((result = match(m, s + 1, ep + 1)))
                break;
            p = ep + 1;
            continue;
        }
        if (next == '+') {
            // singleMatch() has just accepted one character, which is the one '+' demands, so the
            // run may be empty from s + 1 on.
            result = greedy(m, s + 1, p, ep);
            break;
        }
        if (next == '*') {
            result = greedy(m, s, p, ep);
            break;
        }
        if (next == '-') {
            result = lazy(m, s, p, ep);
            break;
        }
        ++s;
        p = ep;
    }
    --m->depth;
    return result;
}

// Index 0 without any captures means the whole match from s to e, which is why %1 in a replacement
// works for a pattern without parentheses.
void pushCapture(Matcher *m, int i, const char *s, const char *e)
{
    if (i >= m->level) {
        if (i != 0)
            luaL_error(m->L, "invalid capture index %%%d", i + 1);
        lua_pushlstring(m->L, s, size_t(e - s)); // no captures: the whole match
        return;
    }
    const Capture &c = m->capture[i];
    if (c.len == Unfinished)
        luaL_error(m->L, "unfinished capture");
    if (c.len == Position)
        lua_pushinteger(m->L, lua_Integer(c.init - m->srcInit) + 1);
    else
        lua_pushlstring(m->L, c.init, size_t(c.len));
}

// A null s asks for the real captures only: find has pushed its two positions and must not add the
// whole match.
int pushCaptures(Matcher *m, const char *s, const char *e)
{
    const int n = (m->level == 0 && s) ? 1 : m->level;
    luaL_checkstack(m->L, n, "too many captures");
    for (int i = 0; i < n; ++i)
        pushCapture(m, i, s, e);
    return n;
}

void prepare(Matcher *m, lua_State *L, const char *s, size_t ls, const char *p, size_t lp)
{
    m->L = L;
    m->srcInit = s;
    m->srcEnd = s + ls;
    m->patEnd = p + lp;
    m->steps = 0;
    reset(m);
}

// Gives a position counted from 1; callers subtract 1. With a length of 5, -1 gives 5, while 0 and
// -6 both give 1. The result may lie beyond the end, which callers check.
size_t startPosition(lua_Integer pos, size_t len)
{
    if (pos > 0)
        return size_t(pos);
    if (pos == 0)
        return 1;
    if (pos < -lua_Integer(len))
        return 1;
    return len + size_t(pos) + 1;
}

bool hasSpecials(const char *p, size_t lp)
{
    // strchr() also finds the terminating zero of Specials, so a zero byte in the pattern has to
    // be ruled out separately.
    for (size_t i = 0; i < lp; ++i)
        if (std::strchr(Specials, p[i]) && p[i] != '\0')
            return true;
    return false;
}

const char *findPlain(const char *s, size_t ls, const char *p, size_t lp)
{
    if (lp == 0)
        return s;
    if (lp > ls)
        return nullptr;
    const char *last = s + (ls - lp);
    for (const char *at = s; at <= last; ++at)
        if (*at == *p && std::memcmp(at, p, lp) == 0)
            return at;
    return nullptr;
}

int findOrMatch(lua_State *L, bool find)
{
    size_t ls = 0, lp = 0;
    const char *s = luaL_checklstring(L, 1, &ls);
    const char *p = luaL_checklstring(L, 2, &lp);
    const size_t init = startPosition(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init > ls) {
        luaL_pushfail(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || !hasSpecials(p, lp))) {
        if (const char *at = findPlain(s + init, ls - init, p, lp)) {
            lua_pushinteger(L, lua_Integer(at - s) + 1);
            lua_pushinteger(L, lua_Integer(at - s) + lua_Integer(lp));
            return 2;
        }
        luaL_pushfail(L);
        return 1;
    }
    Matcher m;
    const bool anchored = lp > 0 && *p == '^';
    if (anchored) {
        ++p;
        --lp;
    }
    prepare(&m, L, s, ls, p, lp);
    const char *from = s + init;
    do {
        reset(&m);
        if (const char *e = match(&m, from, p)) {
            if (find) {
                // Lua counts from 1 and includes the last character, so only the start gets + 1:
                // "l+" in "hello" spans offsets 2 to 4 and gives 3 and 4. An empty match ends one
                // before its start.
                lua_pushinteger(L, lua_Integer(from - s) + 1);
                lua_pushinteger(L, lua_Integer(e - s));
                return pushCaptures(&m, nullptr, nullptr) + 2;
            }
            return pushCaptures(&m, from, e);
        }
    } while (from++ < m.srcEnd && !anchored);
    luaL_pushfail(L);
    return 1;
}

int strFind(lua_State *L)
{
    return findOrMatch(L, true);
}

int strMatch(lua_State *L)
{
    return findOrMatch(L, false);
}

// The iterator of gmatch; upvalues: the text, the pattern, where to go on, the end of the
// last match.
int gmatchNext(lua_State *L)
{
    size_t ls = 0, lp = 0;
    const char *s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char *p = lua_tolstring(L, lua_upvalueindex(2), &lp);
    const lua_Integer pos = lua_tointeger(L, lua_upvalueindex(3));
    const lua_Integer last = lua_tointeger(L, lua_upvalueindex(4));
    Matcher m;
    // '^' is not taken off here as in find and gsub; match() compares it as an ordinary character.
    prepare(&m, L, s, ls, p, lp);
    for (const char *from = s + pos; from <= m.srcEnd; ++from) {
        reset(&m);
        const char *e = match(&m, from, p);
        // An empty match right where the last one ended is skipped, or the iterator would stand
        // still. "a*" on "ba" gives "" at 0, then "a", then ends.
        if (e && (last < 0 || e != s + last)) {
            lua_pushinteger(L, lua_Integer(e - s));
            lua_copy(L, -1, lua_upvalueindex(3));
            lua_replace(L, lua_upvalueindex(4));
            return pushCaptures(&m, from, e);
        }
    }
    return 0;
}

int strGmatch(lua_State *L)
{
    size_t ls = 0;
    luaL_checklstring(L, 1, &ls);
    luaL_checkstring(L, 2);
    size_t init = startPosition(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init > ls)
        init = ls + 1; // beyond the end: nothing matches
    // Leaves just text and pattern, so that with the two numbers they become upvalues 1 to 4 in
    // the order gmatchNext() reads them.
    lua_settop(L, 2);
    lua_pushinteger(L, lua_Integer(init));
    lua_pushinteger(L, -1);
    lua_pushcclosure(L, &gmatchNext, 4);
    return 1;
}

void addReplacementText(Matcher *m, luaL_Buffer *b, const char *s, const char *e)
{
    size_t l = 0;
    const char *news = lua_tolstring(m->L, 3, &l);
    const char *end = news + l;
    for (const char *p = news; p < end; ++p) {
        if (*p != Escape) {
            luaL_addchar(b, *p);
            continue;
        }
        ++p;
        if (p >= end || (*p != Escape && !std::isdigit(static_cast<unsigned char>(*p))))
            luaL_error(m->L, "invalid use of '%c' in replacement string", Escape);
        if (*p == Escape) {
            luaL_addchar(b, *p);
        } else if (*p == '0') {
            luaL_addlstring(b, s, size_t(e - s));
        } else {
            pushCapture(m, *p - '1', s, e);
            // A position capture is a number and needs converting. The text is pushed above the
            // capture, so the latter is removed before luaL_addvalue() takes the top.
            luaL_tolstring(m->L, -1, nullptr);
            lua_remove(m->L, -2);
            luaL_addvalue(b);
        }
    }
}

void addReplacement(Matcher *m, luaL_Buffer *b, const char *s, const char *e, int type)
{
    lua_State *L = m->L;
    if (type == LUA_TNUMBER || type == LUA_TSTRING) {
        addReplacementText(m, b, s, e);
        return;
    }
    if (type == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        const int n = pushCaptures(m, s, e);
        lua_call(L, n, 1);
    } else {
        pushCapture(m, 0, s, e);
        lua_gettable(L, 3);
    }
    if (!lua_toboolean(L, -1)) {
        // false or nil: the match stays as it was.
        lua_pop(L, 1);
        luaL_addlstring(b, s, size_t(e - s));
        return;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(b);
}

int strGsub(lua_State *L)
{
    size_t ls = 0, lp = 0;
    const char *src = luaL_checklstring(L, 1, &ls);
    const char *p = luaL_checklstring(L, 2, &lp);
    const int type = lua_type(L, 3);
    // By default no limit in effect: a text of ls characters has at most ls + 1 places for a
    // match, counting its end.
    const lua_Integer maxN = luaL_optinteger(L, 4, lua_Integer(ls) + 1);
    luaL_argexpected(
        L, type == LUA_TNUMBER || type == LUA_TSTRING || type == LUA_TFUNCTION || type == LUA_TTABLE, 3,
        "string/function/table");
    const bool anchored = lp > 0 && *p == '^';
    if (anchored) {
        ++p;
        --lp;
    }
    Matcher m;
    prepare(&m, L, src, ls, p, lp);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    const char *last = nullptr;
    lua_Integer n = 0;
    while (n < maxN) {
        reset(&m);
        const char *e = match(&m, src, p);
        // An empty match at the end of the previous one doesn't count. "%w*" on "abc" replaces the
        // whole word, then finds only the empty match at 3 and stops with n = 1. Otherwise one
        // character is copied and the search moves on.
        if (e && e != last) {
            ++n;
            addReplacement(&m, &b, src, e, type);
            src = last = e;
        } else if (src < m.srcEnd) {
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        if (anchored)
            break;
    }
    luaL_addlstring(&b, src, size_t(m.srcEnd - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

} // namespace

void LuaPatterns::install(lua_State *L)
{
    static const luaL_Reg functions[] = {{"find", &strFind},
                                         {"match", &strMatch},
                                         {"gmatch", &strGmatch},
                                         {"gsub", &strGsub},
                                         {nullptr, nullptr}};
    // Sets only these four fields and leaves the table on the stack; its other functions stay.
    luaL_setfuncs(L, functions, 0);
}
