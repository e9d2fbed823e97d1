// The script base library: the native functions every script finds (log functions with
// channels, random numbers, the engine time) and the bootstrap chunks (the ScriptEnv table,
// language helpers, base types, 3-vectors and colours).
#include "Core/base/CoreObject.h"
#include "Core/base/OsServices.h"
#include "Core/log/Log.h"
#include "Core/math/Random.h"
#include "Core/script/script_Environment.h"
#include "Core/script/script_Library.h"
#include "Core/script/script_Lua.h"

#include <cerrno>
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

bool lib_flag_char(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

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
                                  type == LUA_TBOOLEAN ? unsigned(lua_toboolean(L, arg))
                                                       : unsigned(lua_tounsigned(L, arg)));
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

// ---- What script text cannot reach

// The game's data folder for a script's file name into folder; false (folder holds why) for a
// name that is empty, absolute, has a ".." part or a backslash, or without a data folder.
bool lib_data_folder(const char* name, char* folder, u32 size)
{
    const char* why = nullptr;
    if (name[0] == 0)
        why = "an empty name";
    else if (name[0] == '/' || std::strchr(name, '\\') != nullptr)
        why = "not a name inside the game's data folder";
    else if (!os::user_data_dir(folder, size) || folder[0] == 0)
        why = "there is no data folder";
    for (const char* part = name; why == nullptr && part != nullptr; part = std::strchr(part, '/')) {
        if (*part == '/')
            ++part;
        if (part[0] == '.' && part[1] == '.' && (part[2] == '/' || part[2] == 0))
            why = "not a name inside the game's data folder";
    }
    if (why == nullptr && std::strlen(folder) + std::strlen(name) + 2 > 1024)
        why = "the name is too long";
    if (why == nullptr)
        return true;
    std::snprintf(folder, size, "%s", why);
    return false;
}

// The data-folder path of a script's file name; the text of the refusal otherwise.
bool lib_data_path(const char* name, char* out, u32 size)
{
    char folder[1024];
    if (!lib_data_folder(name, folder, sizeof(folder))) {
        std::snprintf(out, size, "%s", folder);
        return false;
    }
    const int n = std::snprintf(out, size, "%s/%s", folder, name);
    if (n > 0 && u32(n) < size)
        return true;
    std::snprintf(out, size, "the name is too long");
    return false;
}

// Why a file of the data folder could not be reached: a linked folder on the way (or a link as
// the file) is never followed, as the game's own files are not.
void lib_file_why(int code, char* why, u32 size)
{
    if (code == EINVAL)
        std::snprintf(why, size, "not a regular file");
    else if (code == ELOOP)
        std::snprintf(why, size, "a symbolic link inside the data folder: not followed");
    else
        os::errno_text(code, why, size);
}

// nil, "<name>: <why>" and the errno value, as the io library answers a failure.
int lib_file_failure(lua_State* L, const char* name, const char* why, int code)
{
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", name, why);
    lua_pushinteger(L, code);
    return 3;
}

int lib_file_failure_errno(lua_State* L, const char* name, int code)
{
    char why[256];
    lib_file_why(code, why, sizeof(why));
    return lib_file_failure(L, name, why, code);
}

// The stream of a handle that this library opened: closed with the C runtime.
int lib_file_close(lua_State* L)
{
    luaL_Stream* stream = static_cast<luaL_Stream*>(luaL_checkudata(L, 1, LUA_FILEHANDLE));
    return luaL_fileresult(L, std::fclose(stream->f) == 0, nullptr);
}

// The io library's mode: r, w or a, then an optional '+' and any number of 'b'.
bool lib_file_mode(const char* mode)
{
    if (mode[0] == 0 || std::strchr("rwa", mode[0]) == nullptr)
        return false;
    const char* rest = mode + 1;
    if (*rest == '+')
        ++rest;
    return std::strspn(rest, "b") == std::strlen(rest);
}

// Opens a data-folder file and pushes its handle; on failure pushes the three results of one.
int lib_open_handle(lua_State* L, const char* name, const char* mode)
{
    char folder[1024];
    if (!lib_data_folder(name, folder, sizeof(folder)))
        return lib_file_failure(L, name, folder, 1);
    luaL_Stream* stream = static_cast<luaL_Stream*>(lua_newuserdata(L, sizeof(luaL_Stream)));
    stream->closef = nullptr;
    stream->f = nullptr;
    luaL_setmetatable(L, LUA_FILEHANDLE);
    int code = 0;
    stream->f = os::open_regular_file_below(folder, name, mode, &code);
    if (stream->f == nullptr) {
        lua_pop(L, 1);
        return lib_file_failure_errno(L, name, code);
    }
    stream->closef = &lib_file_close;
    return 1;
}

int lib_io_open(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* mode = luaL_optstring(L, 2, "r");
    luaL_argcheck(L, lib_file_mode(mode), 2, "invalid mode");
    return lib_open_handle(L, name, mode);
}

int lib_os_remove(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    char folder[1024];
    if (!lib_data_folder(name, folder, sizeof(folder)))
        return lib_file_failure(L, name, folder, 1);
    int code = 0;
    if (!os::remove_file_below(folder, name, &code))
        return lib_file_failure_errno(L, name, code);
    lua_pushboolean(L, 1);
    return 1;
}

int lib_os_rename(lua_State* L)
{
    const char* from = luaL_checkstring(L, 1);
    const char* to = luaL_checkstring(L, 2);
    char folder[1024];
    if (!lib_data_folder(from, folder, sizeof(folder)))
        return lib_file_failure(L, from, folder, 1);
    if (!lib_data_folder(to, folder, sizeof(folder)))
        return lib_file_failure(L, to, folder, 1);
    int code = 0;
    if (!os::rename_file_below(folder, from, to, &code))
        return lib_file_failure_errno(L, from, code);
    lua_pushboolean(L, 1);
    return 1;
}

// The slot where the reader of load keeps the piece it handed out, above load's four arguments.
constexpr int LoadPieceSlot = 5;

const char* lib_load_reader(lua_State* L, void*, size_t* size)
{
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "reader function must return a string");
    lua_replace(L, LoadPieceSlot);
    return lua_tolstring(L, LoadPieceSlot, size);
}

// The loaded function (its first upvalue set to the environment at env_at, when given), or nil
// and the message.
int lib_load_result(lua_State* L, int status, int env_at)
{
    if (status != LUA_OK) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    if (env_at != 0) {
        lua_pushvalue(L, env_at);
        if (lua_setupvalue(L, -2, 1) == nullptr)
            lua_pop(L, 1);
    }
    return 1;
}

// load (and loadstring) in text mode whatever the mode argument asks.
int lib_load(lua_State* L)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    luaL_optstring(L, 3, "t");
    const int env_at = lua_isnone(L, 4) ? 0 : 4;
    int status;
    if (text != nullptr) {
        const char* chunk_name = luaL_optstring(L, 2, text);
        status = luaL_loadbufferx(L, text, length, chunk_name, "t");
    } else {
        const char* chunk_name = luaL_optstring(L, 2, "=(load)");
        luaL_checktype(L, 1, LUA_TFUNCTION);
        lua_settop(L, LoadPieceSlot);
        status = lua_load(L, &lib_load_reader, nullptr, chunk_name, "t");
    }
    return lib_load_result(L, status, env_at);
}

struct LibFileReader {
    std::FILE* f;
    bool first = true;
    char piece[4096];
};

const char* lib_file_reader(lua_State*, void* data, size_t* size)
{
    LibFileReader* r = static_cast<LibFileReader*>(data);
    size_t n = 0;
    if (r->first) {
        r->first = false;
        // A first line "#..." is skipped; its line end stays, so line numbers stay right.
        const int c = std::getc(r->f);
        if (c == '#') {
            int skipped = 0;
            while ((skipped = std::getc(r->f)) != EOF && skipped != '\n') {
            }
            if (skipped == '\n')
                r->piece[n++] = '\n';
        } else if (c != EOF) {
            r->piece[n++] = char(c);
        }
    }
    n += std::fread(r->piece + n, 1, sizeof(r->piece) - n, r->f);
    *size = n;
    return n > 0 ? r->piece : nullptr;
}

// Loads a data-folder file as text; the function on the stack, or the message and an error status.
int lib_load_file(lua_State* L, const char* name)
{
    char folder[1024];
    if (!lib_data_folder(name, folder, sizeof(folder))) {
        lua_pushfstring(L, "cannot open %s: %s", name, folder);
        return LUA_ERRFILE;
    }
    int code = 0;
    LibFileReader reader;
    reader.f = os::open_regular_file_below(folder, name, "r", &code);
    if (reader.f == nullptr) {
        char why[256];
        lib_file_why(code, why, sizeof(why));
        lua_pushfstring(L, "cannot open %s: %s", name, why);
        return LUA_ERRFILE;
    }
    lua_pushfstring(L, "@%s", name);
    const int status = lua_load(L, &lib_file_reader, &reader, lua_tostring(L, -1), "t");
    const bool failed = std::ferror(reader.f) != 0;
    std::fclose(reader.f);
    lua_remove(L, -2);
    if (status == LUA_OK && failed) {
        lua_pop(L, 1);
        lua_pushfstring(L, "cannot read %s", name);
        return LUA_ERRFILE;
    }
    return status;
}

int lib_loadfile(lua_State* L)
{
    // loadfile() without a name would read standard input, which is the console's.
    const char* name = luaL_checkstring(L, 1);
    luaL_optstring(L, 2, "t");
    const int env_at = lua_isnone(L, 3) ? 0 : 3;
    return lib_load_result(L, lib_load_file(L, name), env_at);
}

int lib_dofile(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    if (lib_load_file(L, name) != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// setmetatable as the base library has it, less finalizers: the runtime marks a table for
// finalization when its new metatable holds "__gc", and runs finalizers with every hook off.
int lib_setmetatable(lua_State* L)
{
    const int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    if (luaL_getmetafield(L, 1, "__metatable"))
        return luaL_error(L, "cannot change a protected metatable");
    if (t == LUA_TTABLE) {
        lua_pushliteral(L, "__gc");
        lua_rawget(L, 2);
        const bool finalizer = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (finalizer)
            return luaL_error(L, "a metatable with __gc is refused here (a finalizer would run outside every budget)");
    }
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

// The message handler xpcall gives the runtime, the script's handler its upvalue. Once the
// console line's budget is spent the error comes from the budget's hook, inside which the runtime
// runs the handler with every hook off: nothing would stop it, so it is not run then and the
// message stays as it is.
int lib_xpcall_handler(lua_State* L)
{
    const ConsoleBudget* b = console_budget_running();
    if (b != nullptr && b->spent)
        return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// The status in the first slot before the call's results, as pcall answers.
int lib_pcall_finish(lua_State* L, bool ok)
{
    if (!lua_checkstack(L, 1)) {
        lua_settop(L, 0);
        lua_pushboolean(L, 0);
        lua_pushliteral(L, "stack overflow");
        return 2;
    }
    lua_pushboolean(L, ok ? 1 : 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// Where a call that yielded goes on once resumed.
int lib_xpcall_continue(lua_State* L)
{
    int context = 0;
    return lib_pcall_finish(L, lua_getctx(L, &context) == LUA_YIELD);
}

// xpcall(f, handler, ...) as the base library has it, over the handler above.
int lib_xpcall(lua_State* L)
{
    const int n = lua_gettop(L);
    luaL_argcheck(L, n >= 2, 2, "value expected");
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, &lib_xpcall_handler, 1);
    lua_pushvalue(L, 1);
    lua_replace(L, 2);
    lua_replace(L, 1);
    const int status = lua_pcallk(L, n - 2, LUA_MULTRET, 1, 0, &lib_xpcall_continue);
    return lib_pcall_finish(L, status == LUA_OK);
}

// collectgarbage([option [, arg]]) as the base library has it. While a console line runs, a
// collection and a step are the budget's counted pieces, and what would change the collector's
// settings or stop it (the game's, for the rest of its run) is an error of the line.
int lib_collectgarbage(lua_State* L)
{
    static const char* const options[] = {"stop",       "restart",   "collect",      "count",       "step", "setpause",
                                          "setstepmul", "isrunning", "generational", "incremental", nullptr};
    static const int codes[] = {LUA_GCSTOP,     LUA_GCRESTART,    LUA_GCCOLLECT,   LUA_GCCOUNT, LUA_GCSTEP,
                                LUA_GCSETPAUSE, LUA_GCSETSTEPMUL, LUA_GCISRUNNING, LUA_GCGEN,   LUA_GCINC};
    const int option = luaL_checkoption(L, 1, "collect", options);
    const int o = codes[option];
    const int ex = luaL_optint(L, 2, 0);
    const ConsoleBudget* b = console_budget_running();
    if (b != nullptr || o == LUA_GCCOLLECT || o == LUA_GCSTEP) {
        switch (o) {
        case LUA_GCCOLLECT:
        case LUA_GCSTEP: {
            // A collection is two ends of a cycle: the one under way, then a whole one.
            bool ended = false;
            if (!console_collector_steps(L, ex > 0 ? u32(ex) : 0, o == LUA_GCCOLLECT ? 2 : 0, &ended))
                return console_budget_error(L);
            if (o == LUA_GCSTEP)
                lua_pushboolean(L, ended ? 1 : 0);
            else
                lua_pushinteger(L, 0);
            return 1;
        }
        case LUA_GCCOUNT: break;
        case LUA_GCISRUNNING: lua_pushboolean(L, b->collector_was_running ? 1 : 0); return 1;
        default:
            return luaL_error(L,
                              "collectgarbage(\"%s\") is not for a console line (the collector's settings are "
                              "the game's)",
                              options[option]);
        }
    }
    const int res = lua_gc(L, o, ex);
    switch (o) {
    case LUA_GCCOUNT: {
        const int bytes = lua_gc(L, LUA_GCCOUNTB, 0);
        lua_pushnumber(L, lua_Number(res) + lua_Number(bytes) / 1024);
        lua_pushinteger(L, bytes);
        return 2;
    }
    case LUA_GCISRUNNING: lua_pushboolean(L, res); return 1;
    default: lua_pushinteger(L, res); return 1;
    }
}

// The table library's sort, kept where no script reaches it.
int g_sort_key = 0;

int lib_sort_less(lua_State* L)
{
    lua_pushboolean(L, lua_compare(L, 1, 2, LUA_OPLT));
    return 1;
}

// table.sort: during a console line without an order function the stock sort compares through
// lib_sort_less, a call the budget counts and times, instead of uncounted inside one native.
int lib_sort(lua_State* L)
{
    if (console_budget_running() != nullptr && lua_isnoneornil(L, 2)) {
        lua_settop(L, 1);
        lua_pushcfunction(L, &lib_sort_less);
    }
    lua_rawgetp(L, LUA_REGISTRYINDEX, &g_sort_key);
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 0);
    return 0;
}

// Removes the listed fields of the global table `table`, or with keep_listed every field but those.
void lib_clear_fields(lua_State* L, const char* table, std::initializer_list<const char*> names, bool keep_listed)
{
    lua_getglobal(L, table);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    if (!keep_listed) {
        for (const char* name : names) {
            lua_pushnil(L);
            lua_setfield(L, -2, name);
        }
        lua_pop(L, 1);
        return;
    }
    // Keys first, then their removal: a table may not change while next walks it.
    lua_newtable(L);
    int count = 0;
    lua_pushnil(L);
    while (lua_next(L, -3) != 0) {
        lua_pop(L, 1);
        bool kept = false;
        if (lua_type(L, -1) == LUA_TSTRING)
            for (const char* name : names)
                kept = kept || std::strcmp(lua_tostring(L, -1), name) == 0;
        if (!kept) {
            lua_pushvalue(L, -1);
            lua_rawseti(L, -3, ++count);
        }
    }
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, -1, i);
        lua_pushnil(L);
        lua_rawset(L, -4);
    }
    lua_pop(L, 2);
}

// A file handle's methods stay reachable through __index, its metatable does not: whoever holds
// the metatable could give "__gc" a function of its own.
void lib_hide_file_metatable(lua_State* L)
{
    luaL_getmetatable(L, LUA_FILEHANDLE);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_newtable(L);
    for (const char* method : {"close", "flush", "lines", "read", "seek", "setvbuf", "write"}) {
        lua_getfield(L, -2, method);
        lua_setfield(L, -2, method);
    }
    lua_setfield(L, -2, "__index");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_pop(L, 1);
}

void lib_set_function(lua_State* L, const char* table, const char* name, lua_CFunction fn)
{
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, fn);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

} // namespace

bool script_data_path(const char* name, char* out, u32 size)
{
    return lib_data_path(name, out, size);
}

void script_restrict_libraries(lua_State* L)
{
    lib_set_function(L, "_G", "load", &lib_load);
    lib_set_function(L, "_G", "loadfile", &lib_loadfile);
    lib_set_function(L, "_G", "dofile", &lib_dofile);
    lib_set_function(L, "_G", "setmetatable", &lib_setmetatable);
    // loadstring is load under its old name.
    lua_getglobal(L, "loadstring");
    const bool old_name = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (old_name)
        lib_set_function(L, "_G", "loadstring", &lib_load);
    script_install_pattern_functions(L);
    lib_set_function(L, "_G", "xpcall", &lib_xpcall);
    lib_set_function(L, "_G", "collectgarbage", &lib_collectgarbage);
    lua_getglobal(L, "table");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "sort");
        lua_rawsetp(L, LUA_REGISTRYINDEX, &g_sort_key);
        lua_pushcfunction(L, &lib_sort);
        lua_setfield(L, -2, "sort");
    }
    lua_pop(L, 1);

    // The debug hook is the budget's; the rest reaches into functions, the registry and metatables.
    lib_clear_fields(L, "debug", {"getinfo", "traceback"}, true);
    lib_clear_fields(L, "os", {"execute", "tmpname", "setlocale"}, false);
    lib_set_function(L, "os", "remove", &lib_os_remove);
    lib_set_function(L, "os", "rename", &lib_os_rename);
    lib_clear_fields(L, "io", {"close", "open", "type", "write"}, true);
    lib_set_function(L, "io", "open", &lib_io_open);
    lib_hide_file_metatable(L);
    lib_clear_fields(L, "package", {"loadlib", "searchpath"}, false);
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

f64 script_rand01()
{
    return f64(std::rand()) / f64(RAND_MAX);
}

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
