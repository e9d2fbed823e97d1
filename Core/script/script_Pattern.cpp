// The string library's pattern functions (string.find, match, gmatch and gsub) with Lua 5.2's
// pattern semantics, over a matcher that counts its steps: while a console line runs, the steps
// are charged to the line's budget, so a search that backtracks without end is stopped like an
// endless loop while one that runs in linear time takes what it needs. No state of the matcher
// is kept between calls but a gmatch iterator's own position.
//
// The matcher follows the reference implementation's order of trial exactly (the first match a
// backtracking search finds is the result), its limits (32 captures, a nesting of 200 items) and
// its error texts.
#include "Core/script/script_Library.h"
#include "Core/script/script_Lua.h"

#include <cctype>
#include <cstddef>
#include <cstring>

namespace tarnel {

namespace {

constexpr int PatMaxCaptures = 32; // LUA_MAXCAPTURES
constexpr int PatMaxDepth = 200;   // MAXCCALLS
constexpr ptrdiff_t PatUnfinished = -1;
constexpr ptrdiff_t PatPosition = -2;
constexpr char PatEsc = '%';
constexpr const char* PatSpecials = "^$*+?.([%-";
// Steps between two charges to the budget: a charge reads the clock.
constexpr u32 PatChargeStride = 4096;

struct PatCapture {
    const char* init;
    ptrdiff_t len;
};

struct PatState {
    lua_State* L;
    const char* src_init;
    const char* src_end;
    const char* p_end;
    int depth;
    int level;
    u64 pending = 0; // steps not charged yet
    u64 steps = 0;   // steps of this call, charged or not
    bool budgeted;   // a console line runs: steps are charged
    PatCapture capture[PatMaxCaptures];
};

// Raises the line's error: the budget is spent, and the hook stops whatever runs after it.
void pat_stop(PatState* ms)
{
    const size_t n = size_t(ms->src_end - ms->src_init);
    luaL_error(ms->L, "pattern search over the %d-byte text stopped after %d steps (too long for a console line)",
               int(n < 0x7FFFFFFFu ? n : 0x7FFFFFFFu), int(ms->steps < 0x7FFFFFFFu ? ms->steps : 0x7FFFFFFFu));
}

// Steps of work: every try of an item at a position is one, a set or a class end read costs its
// length, a compare of a capture or of plain text one per 16 bytes.
inline void pat_work(PatState* ms, size_t steps)
{
    ms->steps += steps;
    ms->pending += steps;
    if (ms->pending >= PatChargeStride) {
        const u64 work = ms->pending;
        ms->pending = 0;
        if (ms->budgeted && !console_budget_charge(ms->L, work))
            pat_stop(ms);
    }
}

inline void pat_step(PatState* ms)
{
    pat_work(ms, 1);
}

void pat_charge_rest(PatState* ms)
{
    if (ms->budgeted && ms->pending > 0)
        console_budget_charge(ms->L, ms->pending);
    ms->pending = 0;
}

void pat_init(PatState* ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp)
{
    ms->L = L;
    ms->src_init = s;
    ms->src_end = s + ls;
    ms->p_end = p + lp;
    ms->depth = PatMaxDepth;
    ms->level = 0;
    ms->pending = 0;
    ms->steps = 0;
    ms->budgeted = console_budget_running() != nullptr;
}

int pat_check_capture(PatState* ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == PatUnfinished)
        return luaL_error(ms->L, "invalid capture index %%%d", l + 1);
    return l;
}

int pat_capture_to_close(PatState* ms)
{
    for (int level = ms->level - 1; level >= 0; --level)
        if (ms->capture[level].len == PatUnfinished)
            return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

// Behind the single item at p (a character, an escape or a set).
const char* pat_class_end(PatState* ms, const char* p)
{
    const char c = *p++;
    if (c == PatEsc) {
        if (p == ms->p_end)
            luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    }
    if (c == '[') {
        const char* const open = p;
        if (p < ms->p_end && *p == '^')
            ++p;
        // The first character is inside the set even when it is a ']'.
        do {
            if (p == ms->p_end)
                luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == PatEsc && p < ms->p_end)
                ++p;
        } while (p == ms->p_end || *p != ']');
        pat_work(ms, size_t(p - open));
        return p + 1;
    }
    return p;
}

bool pat_match_class(int c, int cl)
{
    int res;
    switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'g': res = std::isgraph(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    case 'z': res = (c == 0); break;
    default: return cl == c;
    }
    return std::islower(cl) ? res != 0 : res == 0;
}

// The set from p ('[') to ec (its ']').
bool pat_match_set(int c, const char* p, const char* ec)
{
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        ++p;
    }
    while (++p < ec) {
        if (*p == PatEsc) {
            ++p;
            if (pat_match_class(c, static_cast<unsigned char>(*p)))
                return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p))
                return sig;
        } else if (static_cast<unsigned char>(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

bool pat_single(PatState* ms, const char* s, const char* p, const char* ep)
{
    pat_step(ms);
    if (s >= ms->src_end)
        return false;
    const int c = static_cast<unsigned char>(*s);
    switch (*p) {
    case '.': return true;
    case PatEsc: return pat_match_class(c, static_cast<unsigned char>(*(p + 1)));
    case '[': pat_work(ms, size_t(ep - p)); return pat_match_set(c, p, ep - 1);
    default: return static_cast<unsigned char>(*p) == c;
    }
}

const char* pat_match(PatState* ms, const char* s, const char* p);

const char* pat_balance(PatState* ms, const char* s, const char* p)
{
    if (p >= ms->p_end - 1)
        luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
    if (s >= ms->src_end || *s != *p)
        return nullptr;
    const char b = *p, e = *(p + 1);
    int open = 1;
    while (++s < ms->src_end) {
        pat_step(ms);
        if (*s == e) {
            if (--open == 0)
                return s + 1;
        } else if (*s == b) {
            ++open;
        }
    }
    return nullptr;
}

const char* pat_max_expand(PatState* ms, const char* s, const char* p, const char* ep)
{
    ptrdiff_t i = 0;
    while (pat_single(ms, s + i, p, ep))
        ++i;
    // The longest run first, then one shorter at a time.
    for (; i >= 0; --i) {
        const char* res = pat_match(ms, s + i, ep + 1);
        if (res != nullptr)
            return res;
    }
    return nullptr;
}

const char* pat_min_expand(PatState* ms, const char* s, const char* p, const char* ep)
{
    for (;;) {
        const char* res = pat_match(ms, s, ep + 1);
        if (res != nullptr)
            return res;
        if (!pat_single(ms, s, p, ep))
            return nullptr;
        ++s;
    }
}

const char* pat_start_capture(PatState* ms, const char* s, const char* p, ptrdiff_t what)
{
    const int level = ms->level;
    if (level >= PatMaxCaptures)
        luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = level + 1;
    const char* res = pat_match(ms, s, p);
    if (res == nullptr)
        --ms->level;
    return res;
}

const char* pat_end_capture(PatState* ms, const char* s, const char* p)
{
    const int l = pat_capture_to_close(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = pat_match(ms, s, p);
    if (res == nullptr)
        ms->capture[l].len = PatUnfinished;
    return res;
}

const char* pat_match_capture(PatState* ms, const char* s, int l)
{
    l = pat_check_capture(ms, l);
    // A position capture's length is negative: as a size it is longer than any rest.
    const size_t len = size_t(ms->capture[l].len);
    if (size_t(ms->src_end - s) < len)
        return nullptr;
    pat_work(ms, len / 16);
    return std::memcmp(ms->capture[l].init, s, len) == 0 ? s + len : nullptr;
}

// The end of the match of pattern p at s, nullptr for none.
const char* pat_match(PatState* ms, const char* s, const char* p)
{
    if (ms->depth-- == 0)
        luaL_error(ms->L, "pattern too complex");
    pat_step(ms);
    while (p != ms->p_end) {
        switch (*p) {
        case '(':
            if (p + 1 < ms->p_end && *(p + 1) == ')')
                s = pat_start_capture(ms, s, p + 2, PatPosition);
            else
                s = pat_start_capture(ms, s, p + 1, PatUnfinished);
            goto done;
        case ')': s = pat_end_capture(ms, s, p + 1); goto done;
        case '$':
            if (p + 1 == ms->p_end) {
                s = s == ms->src_end ? s : nullptr;
                goto done;
            }
            break; // an item of its own
        case PatEsc:
            if (p + 1 < ms->p_end) {
                const char next = *(p + 1);
                if (next == 'b') {
                    s = pat_balance(ms, s, p + 2);
                    if (s == nullptr)
                        goto done;
                    p += 4;
                    continue;
                }
                if (next == 'f') {
                    p += 2;
                    if (p == ms->p_end || *p != '[')
                        luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                    const char* ep = pat_class_end(ms, p);
                    // Outside the text the neighbour is the character 0.
                    const int previous = s == ms->src_init ? 0 : static_cast<unsigned char>(*(s - 1));
                    const int current = s < ms->src_end ? static_cast<unsigned char>(*s) : 0;
                    pat_work(ms, 2 * size_t(ep - p));
                    if (!pat_match_set(previous, p, ep - 1) && pat_match_set(current, p, ep - 1)) {
                        p = ep;
                        continue;
                    }
                    s = nullptr;
                    goto done;
                }
                if (next >= '0' && next <= '9') {
                    s = pat_match_capture(ms, s, static_cast<unsigned char>(next));
                    if (s == nullptr)
                        goto done;
                    p += 2;
                    continue;
                }
            }
            break;
        default: break;
        }
        // A single item and its optional repetition.
        const char* ep = pat_class_end(ms, p);
        const char suffix = ep < ms->p_end ? *ep : '\0';
        if (!pat_single(ms, s, p, ep)) {
            if (suffix == '*' || suffix == '?' || suffix == '-') {
                p = ep + 1;
                continue;
            }
            s = nullptr;
            goto done;
        }
        switch (suffix) {
        case '?': {
            const char* res = pat_match(ms, s + 1, ep + 1);
            if (res != nullptr) {
                s = res;
                goto done;
            }
            p = ep + 1;
            continue;
        }
        case '+': s = pat_max_expand(ms, s + 1, p, ep); goto done;
        case '*': s = pat_max_expand(ms, s, p, ep); goto done;
        case '-': s = pat_min_expand(ms, s, p, ep); goto done;
        default:
            ++s;
            p = ep;
            continue;
        }
    }
done:
    ++ms->depth;
    return s;
}

void pat_push_capture(PatState* ms, int i, const char* s, const char* e)
{
    if (i >= ms->level) {
        if (i == 0)
            lua_pushlstring(ms->L, s, size_t(e - s));
        else
            luaL_error(ms->L, "invalid capture index");
        return;
    }
    const ptrdiff_t l = ms->capture[i].len;
    if (l == PatUnfinished)
        luaL_error(ms->L, "unfinished capture");
    if (l == PatPosition)
        lua_pushinteger(ms->L, lua_Integer(ms->capture[i].init - ms->src_init + 1));
    else
        lua_pushlstring(ms->L, ms->capture[i].init, size_t(l));
}

// Pushes the captures (the whole match at s..e when there is none and s is given).
int pat_push_captures(PatState* ms, const char* s, const char* e)
{
    const int count = (ms->level == 0 && s != nullptr) ? 1 : ms->level;
    luaL_checkstack(ms->L, count, "too many captures");
    for (int i = 0; i < count; ++i)
        pat_push_capture(ms, i, s, e);
    return count;
}

bool pat_no_specials(const char* p, size_t l)
{
    for (size_t i = 0; i < l; ++i)
        if (p[i] != '\0' && std::strchr(PatSpecials, p[i]) != nullptr)
            return false;
    return true;
}

// Where the plain text p first occurs in s, nullptr for nowhere: the C library's search, linear
// in both lengths whatever they hold (a first-byte scan with a compare at each hit is quadratic).
const char* pat_plain_find(const char* s, size_t ls, const char* p, size_t lp)
{
    if (lp == 0)
        return s;
    if (lp > ls)
        return nullptr;
    return static_cast<const char*>(memmem(s, ls, p, lp));
}

// A relative start position made absolute (1-based; 0 before the text).
size_t pat_position(lua_Integer pos, size_t len)
{
    if (pos >= 0)
        return size_t(pos);
    if (size_t(0) - size_t(pos) > len)
        return 0;
    return len - (size_t(0) - size_t(pos)) + 1;
}

int pat_find_aux(lua_State* L, bool find)
{
    size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    size_t init = pat_position(luaL_optinteger(L, 3, 1), ls);
    if (init < 1) {
        init = 1;
    } else if (init > ls + 1) {
        lua_pushnil(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || pat_no_specials(p, lp))) {
        // The bytes a linear search compares at most, charged as the matcher's compares.
        if (console_budget_running() != nullptr && !console_budget_charge(L, (ls - init + 1 + lp) / 16 + 1))
            return console_budget_error(L);
        const char* at = pat_plain_find(s + init - 1, ls - init + 1, p, lp);
        if (at != nullptr) {
            lua_pushinteger(L, lua_Integer(at - s + 1));
            lua_pushinteger(L, lua_Integer(at - s + lp));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    const bool anchor = lp > 0 && *p == '^';
    if (anchor) {
        ++p;
        --lp;
    }
    PatState ms;
    pat_init(&ms, L, s, ls, p, lp);
    const char* s1 = s + init - 1;
    do {
        ms.level = 0;
        const char* res = pat_match(&ms, s1, p);
        if (res != nullptr) {
            pat_charge_rest(&ms);
            if (find) {
                lua_pushinteger(L, lua_Integer(s1 - s + 1));
                lua_pushinteger(L, lua_Integer(res - s));
                return pat_push_captures(&ms, nullptr, nullptr) + 2;
            }
            return pat_push_captures(&ms, s1, res);
        }
    } while (s1++ < ms.src_end && !anchor);
    pat_charge_rest(&ms);
    lua_pushnil(L);
    return 1;
}

int pat_find(lua_State* L)
{
    return pat_find_aux(L, true);
}
int pat_match_fn(lua_State* L)
{
    return pat_find_aux(L, false);
}

// The iterator of gmatch: the text, the pattern and the next start (upvalues 1 to 3).
int pat_gmatch_step(lua_State* L)
{
    size_t ls = 0, lp = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tolstring(L, lua_upvalueindex(2), &lp);
    if (s == nullptr || p == nullptr)
        return 0;
    const lua_Integer from = lua_tointeger(L, lua_upvalueindex(3));
    if (from < 0 || size_t(from) > ls)
        return 0;
    PatState ms;
    pat_init(&ms, L, s, ls, p, lp);
    for (const char* src = s + from; src <= ms.src_end; ++src) {
        ms.level = 0;
        const char* e = pat_match(&ms, src, p);
        if (e != nullptr) {
            pat_charge_rest(&ms);
            lua_Integer next = lua_Integer(e - s);
            // An empty match moves on by one.
            if (e == src)
                ++next;
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return pat_push_captures(&ms, src, e);
        }
    }
    pat_charge_rest(&ms);
    return 0;
}

int pat_gmatch(lua_State* L)
{
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, &pat_gmatch_step, 3);
    return 1;
}

void pat_add_text(PatState* ms, luaL_Buffer* b, const char* s, const char* e)
{
    size_t l = 0;
    const char* news = lua_tolstring(ms->L, 3, &l);
    for (size_t i = 0; i < l; ++i) {
        if (news[i] != PatEsc) {
            luaL_addchar(b, news[i]);
            continue;
        }
        ++i; // a '%' last reads the string's terminating 0
        const char c = news[i];
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            if (c != PatEsc)
                luaL_error(ms->L, "invalid use of '%c' in replacement string", PatEsc);
            luaL_addchar(b, c);
        } else if (c == '0') {
            luaL_addlstring(b, s, size_t(e - s));
        } else {
            pat_push_capture(ms, c - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

void pat_add_value(PatState* ms, luaL_Buffer* b, const char* s, const char* e, int tr)
{
    lua_State* L = ms->L;
    if (tr == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        const int n = pat_push_captures(ms, s, e);
        lua_call(L, n, 1);
    } else if (tr == LUA_TTABLE) {
        pat_push_capture(ms, 0, s, e);
        lua_gettable(L, 3);
    } else {
        pat_add_text(ms, b, s, e);
        return;
    }
    if (!lua_toboolean(L, -1)) {
        // nil or false keeps the matched text.
        lua_pop(L, 1);
        lua_pushlstring(L, s, size_t(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

int pat_gsub(lua_State* L)
{
    size_t srcl = 0, lp = 0;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checklstring(L, 2, &lp);
    const int tr = lua_type(L, 3);
    // A negative count is a huge one, as in the reference library.
    const size_t max_s = size_t(luaL_optinteger(L, 4, lua_Integer(srcl + 1)));
    luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                  "string/function/table expected");
    const bool anchor = lp > 0 && *p == '^';
    if (anchor) {
        ++p;
        --lp;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    PatState ms;
    pat_init(&ms, L, src, srcl, p, lp);
    size_t n = 0;
    while (n < max_s) {
        ms.level = 0;
        const char* e = pat_match(&ms, src, p);
        if (e != nullptr) {
            ++n;
            pat_add_value(&ms, &b, src, e, tr);
        }
        if (e != nullptr && e > src)
            src = e;
        else if (src < ms.src_end)
            luaL_addchar(&b, *src++);
        else
            break;
        if (anchor)
            break;
    }
    pat_charge_rest(&ms);
    luaL_addlstring(&b, src, size_t(ms.src_end - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, lua_Integer(n));
    return 2;
}

} // namespace

void script_install_pattern_functions(lua_State* L)
{
    lua_getglobal(L, "string");
    if (lua_istable(L, -1)) {
        const luaL_Reg functions[] = {{"find", &pat_find},
                                      {"match", &pat_match_fn},
                                      {"gmatch", &pat_gmatch},
                                      {"gsub", &pat_gsub},
                                      {nullptr, nullptr}};
        luaL_setfuncs(L, functions, 0);
    }
    lua_pop(L, 1);
}

} // namespace tarnel
