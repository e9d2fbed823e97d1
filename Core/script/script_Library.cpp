// The script base library: the native functions every script finds (log functions with
// channels, random numbers, the engine time) and the bootstrap chunks (the ScriptEnv table,
// language helpers, base types, 3-vectors and colours).
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/math/Random.h"
#include "Core/script/script_Environment.h"
#include "Core/script/script_Library.h"
#include "Core/script/script_Lua.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace tarnel {

namespace {

constexpr const char* LibChannel = "ScriptEnv";
constexpr u32 FormatSize = 1024;

const char* const Chunk1 = "ScriptEnv = \n{\n    load_module = function( name )\n        ScriptEnv__load_module(name)\n"
                           "    end,\n    ensure_module_loaded = function( name )\n"
                           "        ScriptEnv__ensure_module_loaded(name)\n    end,}\n";

const char* const Chunk2 = R"lua(
function copy_of( var )
    if type(var) ~= "table" then return var end
    local copy = {}
    for k,v in pairs(var) do copy[k] = copy_of(v) end
    return copy
end
function release( var )
    if type(var) == "table" then
        for k,v in pairs(var) do
            release(v)
            var[k] = nil
        end
    end
    var = nil
end
function proxy( var )
    if type(var) == "table" then return var._cpp_this end
    return nil
end
function DUMP( var, indent )
    indent = indent or 0
    local pad = string.rep("    ", indent)
    if type(var) ~= "table" then
        Log(pad .. tostring(var) .. "\n")
        return
    end
    for k,v in pairs(var) do
        if type(v) == "table" then
            Log(pad .. tostring(k) .. " =\n")
            Log(pad .. "{\n")
            if k ~= "_G" then DUMP(v, indent + 1) end
            Log(pad .. "}\n")
        else
            Log(pad .. tostring(k) .. " = " .. tostring(v) .. "\n")
        end
    end
end
)lua";

const char* const Chunk3 = R"lua(
function Vector2i( x, y ) return { x = x, y = y } end
cRect2D = {
    Construct = function( l, t, r, b )
        return { top = t, left = l, right = r, bottom = b,
                 width = function( self ) return self.right - self.left end,
                 height = function( self ) return self.bottom - self.top end }
    end
}
Rect2D = cRect2D.Construct
function __trace_call_stack( msg )
    Error("script", "%s\n", tostring(msg))
    local level = 2
    while true do
        local info = debug.getinfo(level, "Sln")
        if not info then break end
        Log("[" .. (info.what or "<what>") .. "," .. (info.namewhat or "<name-what>") .. "]  " ..
            (info.name or "<name>") .. " in " .. (info.source or "<no-source>") .. ", line " ..
            tostring(info.currentline or 0) .. "\n")
        level = level + 1
    end
    return msg
end
if cVector2f == nil then
    cVector2f = {}
    cVector2f.__add = function( a, b ) return cVector2f.Construct(a.x + b.x, a.y + b.y) end
    cVector2f.__sub = function( a, b ) return cVector2f.Construct(a.x - b.x, a.y - b.y) end
    cVector2f.Construct = function( x, y ) return setmetatable({ x = x, y = y }, cVector2f) end
    Vector2f = cVector2f.Construct
end
cVector = {}
cVector.__index = function( v, key )
    local m = rawget(cVector, key)
    if m ~= nil then return m end
    return rawget(v, "_items")[key]
end
cVector.Construct = function()
    return setmetatable({ _items = {}, _size = 0 }, cVector)
end
cVector.push_back = function( self, item )
    self._items[self._size] = item
    self._size = self._size + 1
end
cVector.find = function( self, item )
    for i = 0, self._size - 1 do
        if self._items[i] == item then return i end
    end
    return nil
end
cVector.erase = function( self, index )
    if index < 0 or index >= self._size then return end
    for i = index, self._size - 2 do self._items[i] = self._items[i + 1] end
    self._items[self._size - 1] = nil
    self._size = self._size - 1
end
cVector.release = function( self, index )
    release(self._items[index])
    self:erase(index)
end
cVector.clear = function( self )
    self._items = {}
    self._size = 0
end
cVector.size = function( self ) return self._size end
cVector.Destruct = function( v )
    for i = 0, v._size - 1 do release(v._items[i]) end
    v:clear()
end
Vector = cVector.Construct
if cSize2i == nil then
    cSize2i = {}
    cSize2i.__add = function( a, b ) return cSize2i.Construct(a.w + b.w, a.h + b.h) end
    cSize2i.__sub = function( a, b ) return cSize2i.Construct(a.w - b.w, a.h - b.h) end
    cSize2i.Construct = function( w, h ) return setmetatable({ w = w, h = h }, cSize2i) end
    Size2i = cSize2i.Construct
end
__hex = {}
for i = 0, 9 do __hex[tostring(i)] = i end
for i, c in ipairs({ "A", "B", "C", "D", "E", "F" }) do
    __hex[c] = 9 + i
    __hex[string.lower(c)] = 9 + i
end
local function __hex_bytes( str, count )
    if type(str) ~= "string" or #str ~= 1 + 2 * count or string.sub(str, 1, 1) ~= "#" then return nil end
    local value, scale = 0, 1
    for i = 0, count - 1 do
        local hi = __hex[string.sub(str, 2 + 2 * i, 2 + 2 * i)]
        local lo = __hex[string.sub(str, 3 + 2 * i, 3 + 2 * i)]
        if hi == nil or lo == nil then return nil end
        value = value + (hi * 16 + lo) * scale
        scale = scale * 256
    end
    return value
end
function rgb( str )
    local v = __hex_bytes(str, 3)
    if v == nil then
        Error("ScriptEnv", "invalid RGB spec (%s)\n", tostring(str))
        return 0
    end
    return v
end
function rgba( str )
    local v = __hex_bytes(str, 4)
    if v == nil then
        Error("ScriptEnv", "invalid RGBA spec (%s)\n", tostring(str))
        return 0
    end
    return v
end
)lua";

const char* const Chunk4 = R"lua(
_Vector3f = {}
_Vector3f.__add = function( a, b ) return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z) end
_Vector3f.__sub = function( a, b ) return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z) end
function Vector3f( x, y, z )
    local v = { x = x, y = y, z = z }
    v.scale_to = function( self, s )
        self.x = self.x * s
        self.y = self.y * s
        self.z = self.z * s
    end
    return setmetatable(v, _Vector3f)
end
function Dot3f( a, b ) return a.x * b.x + a.y * b.y + a.z * b.z end
function Distance3f( a, b )
    local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
    return math.sqrt(dx * dx + dy * dy + dz * dz)
end
function Direction3f( dst, src )
    local d = dst - src
    local len = math.sqrt(Dot3f(d, d))
    if len > 0.000001 then d:scale_to(1 / len) end
    return d
end
)lua";

const char* const Chunk5 = "Color4f = function( r, g, b, a )\n    local c4 = { r = r, g = g, b = b, a = 1 }\n"
                           "    if (a ~= nil) then\n        c4.a = a\n    end\n    return c4\nend\n";

// ---- Formatting

bool lib_flag_char(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }

struct LibOut {
    char* text;
    u32 used = 0;

    void append(const char* s, u32 n)
    {
        const u32 room = FormatSize - 1 - used;
        const u32 k = n < room ? n : room;
        std::memcpy(text + used, s, k);
        used += k;
        text[used] = 0;
    }
};

// Reads digits at p into a number cut to 1023; answers behind them.
const char* lib_digits(const char* p, u32* out)
{
    u32 v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + u32(*p - '0');
        if (v > 1023)
            v = 1023;
        ++p;
    }
    *out = v;
    return p;
}

} // namespace

void script_format(lua_State* L, int first, char* out)
{
    out[0] = 0;
    const int top = lua_gettop(L);
    if (top < first)
        return;
    LibOut o{out};
    char format[FormatSize];
    {
        size_t len = 0;
        const char* f = lua_isstring(L, first) ? lua_tolstring(L, first, &len) : "";
        if (!lua_isstring(L, first))
            len = 0;
        const size_t n = len < FormatSize - 1 ? len : FormatSize - 1;
        std::memcpy(format, f, n);
        format[n] = 0;
    }
    if (top == first) {
        o.append(format, u32(std::strlen(format)));
        return;
    }
    int arg = first + 1;
    const char* p = format;
    while (*p != 0) {
        const char* pct = std::strchr(p, '%');
        if (pct == nullptr)
            break;
        o.append(p, u32(pct - p));
        p = pct;
        if (pct[1] == '%' || pct[1] == 0 || arg > top)
            break;
        // The piece: '%', flags, width, '.', precision and one conversion character.
        char fmt[32];
        u32 s = 0;
        fmt[s++] = '%';
        const char* q = pct + 1;
        while (lib_flag_char(*q) && s < 8)
            fmt[s++] = *q++;
        while (lib_flag_char(*q))
            ++q;
        u32 width = 0, precision = 0;
        const char* w = q;
        q = lib_digits(q, &width);
        if (q != w)
            s += u32(std::snprintf(fmt + s, sizeof(fmt) - s, "%u", width));
        if (*q == '.') {
            ++q;
            q = lib_digits(q, &precision);
            s += u32(std::snprintf(fmt + s, sizeof(fmt) - s, ".%u", precision));
        }
        const char conv = *q;
        if (conv != 0)
            ++q;
        p = q;
        const int type = lua_type(L, arg);
        char piece[FormatSize];
        int n = -1;
        fmt[s + 1] = 0;
        switch (conv) {
        case 'X':
        case 'x':
        case 'i':
            if (type == LUA_TNUMBER || type == LUA_TBOOLEAN) {
                const i64 v = type == LUA_TBOOLEAN ? i64(lua_toboolean(L, arg)) : i64(lua_tonumber(L, arg));
                fmt[s] = conv;
                n = conv == 'i' ? std::snprintf(piece, sizeof(piece), fmt, int(v))
                                : std::snprintf(piece, sizeof(piece), fmt, unsigned(v));
            }
            break;
        case 'u':
            if (type == LUA_TNUMBER || type == LUA_TBOOLEAN) {
                fmt[s] = 'u';
                n = std::snprintf(piece, sizeof(piece), fmt,
                                  type == LUA_TBOOLEAN ? unsigned(lua_toboolean(L, arg)) : unsigned(lua_tounsigned(L, arg)));
            }
            break;
        case 'f':
            if (type == LUA_TNUMBER) {
                fmt[s] = 'f';
                n = std::snprintf(piece, sizeof(piece), fmt, double(lua_tonumber(L, arg)));
            }
            break;
        case 's':
            if (type == LUA_TSTRING) {
                fmt[s] = 's';
                n = std::snprintf(piece, sizeof(piece), fmt, lua_tostring(L, arg));
            }
            break;
        default: break;
        }
        if (n > 0)
            o.append(piece, u32(n) < sizeof(piece) ? u32(n) : u32(sizeof(piece) - 1));
        ++arg;
    }
    o.append(p, u32(std::strlen(p)));
}

namespace {

int lib_log(lua_State* L)
{
    char text[FormatSize];
    script_format(L, 1, text);
    if (text[0] != 0)
        log::print("%s", text);
    return 0;
}

// Note, Warning and Error: the channel, then what Log takes.
void lib_channel_message(lua_State* L, char level)
{
    if (lua_gettop(L) < 2)
        log::fatal(LibChannel, "at least 2 parameters required");
    char channel[64];
    ScriptStack stack(L);
    lua_pushvalue(L, 1);
    stack.pop_string(channel, sizeof(channel));
    lua_remove(L, 1);
    char text[FormatSize];
    script_format(L, 1, text);
    if (level == 'i')
        log::note(channel, "%s", "");
    else if (level == 'W')
        log::warning(channel, "%s", "");
    else
        log::error(channel, "%s", "");
    if (text[0] != 0)
        log::print("%s", text);
    if (level != 'i') {
        log::print("  call-stack:\n");
        ScriptEnv::instance().print_call_stack(L, level == 'E');
    }
}

int lib_note(lua_State* L)
{
    lib_channel_message(L, 'i');
    return 0;
}

int lib_warning(lua_State* L)
{
    lib_channel_message(L, 'W');
    return 0;
}

int lib_error(lua_State* L)
{
    lib_channel_message(L, 'E');
    return 0;
}

void lib_check(lua_State* L, int count, bool numbers)
{
    TARNEL_SCRIPT_ASSERT(lua_gettop(L) >= count, ScriptEnvFile);
    if (numbers)
        for (int i = 1; i <= count && i <= lua_gettop(L); ++i)
            TARNEL_SCRIPT_ASSERT(lua_isnumber(L, i), ScriptEnvFile);
}

int lib_is_null_ptr(lua_State* L)
{
    lib_check(L, 1, false);
    TARNEL_SCRIPT_ASSERT(lua_islightuserdata(L, 1), ScriptEnvFile);
    lua_pushboolean(L, lua_touserdata(L, 1) == nullptr);
    return 1;
}

int lib_random(lua_State* L)
{
    lib_check(L, 2, true);
    const f64 a = lua_tonumber(L, 1), b = lua_tonumber(L, 2);
    lua_pushnumber(L, a + (b - a) * script_rand01());
    return 1;
}

int lib_random_int(lua_State* L)
{
    lib_check(L, 2, true);
    static core::LcgRandom generator;
    static bool seeded = false;
    if (!seeded) {
        generator.seed(777);
        seeded = true;
    }
    const f64 a = lua_tonumber(L, 1), b = lua_tonumber(L, 2);
    lua_pushnumber(L, a + f64(i32(f64(generator.next()) * (b - a + 1.0))));
    return 1;
}

int lib_random_deviation(lua_State* L)
{
    lib_check(L, 2, true);
    const f64 v = lua_tonumber(L, 1), d = std::fabs(lua_tonumber(L, 2));
    lua_pushnumber(L, v - d + 2.0 * d * script_rand01());
    return 1;
}

int lib_random_dice1(lua_State* L)
{
    lib_check(L, 1, true);
    static Random generator;
    static bool reset = false;
    if (!reset) {
        generator.reset();
        reset = true;
    }
    lua_pushboolean(L, generator.chance(f32(lua_tonumber(L, 1))));
    return 1;
}

int lib_cur_time(lua_State* L)
{
    lua_pushnumber(L, lua_Number(core::core().game_time()));
    return 1;
}

// ---- What a console line cannot reach

// Pattern searches a console line may run: an upper bound of the matcher's steps (below).
constexpr double MaxConsolePatternSteps = 2.0e7;

// An upper bound of the steps of a Lua pattern search over n bytes: every start position (one
// when anchored) times, for each repeated item ('*', '+', '-') and each balance ("%b"), every
// length it may take; '?' doubles.
double pattern_steps(const char* p, size_t length, size_t n)
{
    const double positions = double(n) + 1.0;
    double steps = length > 0 && p[0] == '^' ? 1.0 : positions;
    for (size_t i = 0; i < length && steps < 1e300; ++i) {
        const char c = p[i];
        if (c == '%') {
            if (i + 1 < length && p[i + 1] == 'b') {
                steps *= positions;
                i += 3;
            } else {
                ++i;
            }
        } else if (c == '[') {
            // A set is one item: skip to its closing ']' (a ']' first in it, or escaped, is inside).
            size_t j = i + 1;
            if (j < length && p[j] == '^')
                ++j;
            if (j < length && p[j] == ']')
                ++j;
            while (j < length && p[j] != ']')
                j += p[j] == '%' ? 2 : 1;
            i = j;
        } else if (c == '*' || c == '+' || c == '-') {
            steps *= positions;
        } else if (c == '?') {
            steps *= 2.0;
        }
    }
    return steps;
}

// string.find, match, gmatch and gsub: while a console line runs, a search that could take too
// long is refused; otherwise the library's own function (upvalue 1) runs.
int lib_guarded_search(lua_State* L)
{
    if (console_budget_running() != nullptr && !(lua_toboolean(L, 4) && lua_toboolean(L, lua_upvalueindex(2)))) {
        size_t n = 0, length = 0;
        luaL_checklstring(L, 1, &n);
        const char* pattern = luaL_checklstring(L, 2, &length);
        if (pattern_steps(pattern, length, n) > MaxConsolePatternSteps)
            return luaL_error(L, "this pattern could search the %d-byte text too long for a console line; not run",
                              int(n < 0x7FFFFFFFu ? n : 0x7FFFFFFFu));
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// load and loadfile in text mode only: the mode argument (its index is upvalue 2) becomes "t".
int lib_text_only_load(lua_State* L)
{
    const int mode_at = int(lua_tointeger(L, lua_upvalueindex(2)));
    // loadfile() without a name would read standard input, which is the console's.
    if (mode_at == 2)
        luaL_checkstring(L, 1);
    if (lua_gettop(L) < mode_at)
        lua_settop(L, mode_at);
    lua_pushliteral(L, "t");
    lua_replace(L, mode_at);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int lib_text_only_dofile(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    if (luaL_loadfilex(L, name, "t") != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// Replaces table[name] (the table on top) by fn with the old value and extra as upvalues.
void wrap_field(lua_State* L, const char* name, lua_CFunction fn, int extra)
{
    lua_getfield(L, -1, name);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_pushinteger(L, extra);
    lua_pushcclosure(L, fn, 2);
    lua_setfield(L, -2, name);
}

void clear_fields(lua_State* L, const char* table, std::initializer_list<const char*> names)
{
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) {
        for (const char* name : names) {
            lua_pushnil(L);
            lua_setfield(L, -2, name);
        }
    }
    lua_pop(L, 1);
}

} // namespace

void script_restrict_libraries(lua_State* L)
{
    lua_pushglobaltable(L);
    wrap_field(L, "load", &lib_text_only_load, 3);
    wrap_field(L, "loadfile", &lib_text_only_load, 2);
    lua_pushcfunction(L, &lib_text_only_dofile);
    lua_setfield(L, -2, "dofile");
    // loadstring is load under its old name.
    lua_getfield(L, -1, "loadstring");
    const bool old_name = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (old_name) {
        lua_getfield(L, -1, "load");
        lua_setfield(L, -2, "loadstring");
    }
    lua_pop(L, 1);

    lua_getglobal(L, "string");
    if (lua_istable(L, -1)) {
        // find's fourth argument asks for a plain search (upvalue 2 says it has one).
        wrap_field(L, "find", &lib_guarded_search, 1);
        wrap_field(L, "match", &lib_guarded_search, 0);
        wrap_field(L, "gmatch", &lib_guarded_search, 0);
        wrap_field(L, "gsub", &lib_guarded_search, 0);
    }
    lua_pop(L, 1);

    // The debug hook is the budget's; debug.debug and a wait for a program would hold the frame.
    clear_fields(L, "debug", {"sethook", "debug"});
    clear_fields(L, "os", {"execute"});
    clear_fields(L, "io", {"popen", "stdin", "read", "lines"});
    clear_fields(L, "package", {"loadlib"});
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_pushliteral(L, "");
        lua_setfield(L, -2, "cpath");
        // Only preloaded modules: the file searchers load precompiled files and native libraries.
        lua_getfield(L, -1, "searchers");
        if (lua_istable(L, -1)) {
            for (int i = 4; i >= 2; --i) {
                lua_pushnil(L);
                lua_rawseti(L, -2, i);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

f64 script_rand01() { return f64(std::rand()) / f64(RAND_MAX); }

void script_run_library_bootstrap()
{
    ScriptEnv& env = ScriptEnv::instance();
    env.register_global_function("Log", &lib_log);
    env.register_global_function("Note", &lib_note);
    env.register_global_function("Warning", &lib_warning);
    env.register_global_function("Error", &lib_error);
    env.exec_expression(Chunk1, "ScriptEnv shadow creating", 0);
    env.register_global_function("IsNullPtr", &lib_is_null_ptr);
    env.exec_expression(Chunk2, "language helpers creating", 0);
    env.exec_expression("InvalidIndex = -1\nInvalidHash  = 0\n", "expression", 0);
    env.exec_expression(Chunk3, "basetype helpers creating", 0);
    env.exec_expression(Chunk4, "Vector3f", 0);
    env.exec_expression(Chunk5, "Color4f", 0);
    env.register_global_function("Random", &lib_random);
    env.register_global_function("RandomInt", &lib_random_int);
    env.register_global_function("RandomDeviation", &lib_random_deviation);
    env.register_global_function("RandomDice1", &lib_random_dice1);
    env.register_global_function("CurTime", &lib_cur_time);
}

} // namespace tarnel
