// Script-visible types: the type-info registry, the adapters' stack helpers and the generated
// Lua text of each type's table.
#include "Core/script/script_Shadow.h"

#include "Core/log/Log.h"
#include "Core/script/script_Lua.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarnel {

namespace {

constexpr const char* ShadowImplFile = "script_ShadowImpl.hpp";

// Only the first count pointers are valid, in registration order and without gaps. The infos are
// not owned, so each must outlive its registration.
struct ShadowRegistry {
    const ScriptTypeInfo* infos[ScriptableBase::MaxTypeInfos] = {};
    u32 count = 0;
};

// A function-local static is built on the first call, so a type can register during static
// initialisation, whatever order the source files are initialised in.
ShadowRegistry& shadow_registry()
{
    static ShadowRegistry r;
    return r;
}

// Appends formatted text, bounded by the space left.
struct ShadowText {
    char* out;
    u32 size;
    u32 used = 0;

    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        // The last byte is kept for the terminator. The test also covers size 0, since 0 + 1 >= 0
        // already returns before out is touched.
        if (used + 1 >= size)
            return;
        va_list args;
        va_start(args, fmt);
        const int n = std::vsnprintf(out + used, size - used, fmt, args);
        va_end(args);
        if (n > 0)
            used = used + u32(n) < size ? used + u32(n) : size - 1;
    }
};

} // namespace

namespace script_detail {

// Anything on top that is not a userdata gives null, and is still popped so that the next argument
// down comes to the top. An empty stack also gives null and is left alone.
void Arg<void*>::pop(ScriptStack& s)
{
    lua_State* L = s.state();
    value = lua_gettop(L) > 0 ? lua_touserdata(L, -1) : nullptr;
    if (lua_gettop(L) > 0)
        lua_pop(L, 1);
}

void push_result(ScriptStack& s, u32 v)
{
    s.push_uint(v);
}
void push_result(ScriptStack& s, bool v)
{
    s.push_bool(v);
}
void push_result(ScriptStack& s, f32 v)
{
    s.push_float(v);
}

// This only reports; the adapter goes on to pop its arguments either way. The index is clamped to
// the three texts, enough for the adapters' limit of two arguments.
void check_arguments(ScriptStack& s, u32 n)
{
    static const char* const texts[] = {"stack.size() >= 0", "stack.size() >= 1", "stack.size() >= 2"};
    if (s.size() < n)
        core::report_assertion(texts[n < 3 ? n : 2], "", ShadowImplFile, __LINE__, false);
}

} // namespace script_detail

void ScriptTypeInfo::append(u32 kind, const char* name, f64 arg_count, ScriptNative native)
{
    TARNEL_ASSERT(_count < MaxEntries);
    if (_count >= MaxEntries)
        return;
    ScriptTypeEntry& e = _entries[_count++];
    e.kind = kind;
    e.name = name;
    e.arg_count = arg_count;
    e.native = native;
    // The End marker is rewritten behind each new entry, so entries() can be walked at any moment.
    // The array has MaxEntries + 1 places so that the marker still fits after the 32nd entry.
    _entries[_count] = ScriptTypeEntry{};
}

ScriptableBase::~ScriptableBase() = default;

// Type-infos are compared by address, not by name. A repeated registration answers true and keeps
// the first position, so the order of table creation does not change.
bool ScriptableBase::register_type_info(const ScriptTypeInfo* info)
{
    ShadowRegistry& r = shadow_registry();
    for (u32 i = 0; i < r.count; ++i)
        if (r.infos[i] == info)
            return true;
    if (r.count >= MaxTypeInfos) {
        log::error("ScriptableBase", "can't register more than %u type-infos, ignoring\n", MaxTypeInfos);
        return false;
    }
    r.infos[r.count++] = info;
    return true;
}

void ScriptableBase::unregister_type_info(const ScriptTypeInfo* info)
{
    ShadowRegistry& r = shadow_registry();
    for (u32 i = 0; i < r.count; ++i) {
        if (r.infos[i] != info)
            continue;
        // Later entries move down one place, which keeps the registration order and leaves no gap
        // for the loops over count. An unknown info falls through without effect.
        for (u32 j = i + 1; j < r.count; ++j)
            r.infos[j - 1] = r.infos[j];
        --r.count;
        return;
    }
}

u32 ScriptableBase::type_info_count()
{
    return shadow_registry().count;
}

const ScriptTypeInfo* ScriptableBase::type_info(u32 index)
{
    return index < shadow_registry().count ? shadow_registry().infos[index] : nullptr;
}

// The generated Shadow() creates a shadow on first request and then answers the same table from
// _Shadow until DestroyShadow(). _CreateShadow copies the methods into each shadow, so a later
// change to _Method does not reach shadows that already exist. Text that does not fit is cut, and
// the answer is the length kept.
u32 ScriptableBase::format_shadow_text(const ScriptTypeInfo& info, char* out, u32 size)
{
    const char* T = info.type_name();
    ShadowText t{out, size};
    if (size > 0)
        out[0] = 0;
    t.add("%s =\n{\n_Method = {},\n_Shadow = {},\n}\n"
          "%s._CreateShadow = function( cpp_this )\n    local shadow = { _cpp_this = cpp_this }\n"
          "    for k,method in pairs(%s._Method) do\n        shadow[k] = method\n    end\n"
          "    %s._Shadow[cpp_this] = shadow\n    return shadow\nend\n"
          "%s.Shadow = function( cpp_this )\n    local shadow = %s._Shadow[cpp_this]\n"
          "    if( not shadow) then shadow = %s._CreateShadow( cpp_this ) end\n    return shadow\nend\n"
          "%s.DestroyShadow = function( cpp_this )\n    if %s._Shadow[cpp_this] then\n"
          "        %s._Shadow[cpp_this] = nil\n    end\nend\n",
          T, T, T, T, T, T, T, T, T, T);
    for (const ScriptTypeEntry* e = info.entries(); e->kind != ScriptTypeEntry::End; ++e) {
        char c_name[128];
        // This name must match the one create_shadow() registers, because the generated bodies
        // call the native through that global. Both places use the same format and buffer size.
        std::snprintf(c_name, sizeof(c_name), "%s__%s", T, e->name);
        const i32 n = i32(e->arg_count);
        if (e->kind == ScriptTypeEntry::Method) {
            t.add("%s._Method.%s = function( self ", T, e->name);
            // arg_count leaves out the object pointer, which comes from self._cpp_this. A method F
            // of type T with n = 2 becomes "T._Method.F = function( self ,a0 ,a1 )", calling
            // "T__F( self._cpp_this ,a0 ,a1 )".
            for (i32 i = 0; i < n; ++i)
                t.add(",a%i ", i);
            t.add(")\n    return %s( self._cpp_this ", c_name);
            for (i32 i = 0; i < n; ++i)
                t.add(",a%i ", i);
            t.add(")\nend\n");
        } else if (e->kind == ScriptTypeEntry::Static || e->kind == ScriptTypeEntry::Static2) {
            t.add("%s.%s = function(", T, e->name);
            // There is no leading self here, so the first argument must come without a comma: n =
            // 2 gives "( a0  ,a1 )" and n = 0 gives "()".
            for (i32 i = 0; i < n; ++i)
                t.add("%sa%i ", i == 0 ? " " : " ,", i);
            t.add(")\n    return %s(", c_name);
            for (i32 i = 0; i < n; ++i)
                t.add("%sa%i ", i == 0 ? " " : " ,", i);
            t.add(")\nend\n");
        } else if (e->kind == ScriptTypeEntry::Constant) {
            t.add("%s.%s = %i\n", T, e->name, n);
        }
    }
    return t.used;
}

void ScriptableBase::create_shadow(const ScriptTypeInfo& info)
{
    const char* T = info.type_name();
    log::note_verbose(T, "creating shadow ");
    // The buffer is static to keep 32 KiB off the stack. Every call shares it, so this must stay
    // on one thread.
    static char text[32768];
    format_shadow_text(info, text, sizeof(text));
    char progress[128];
    u32 dots = 0;
    ScriptEnv& env = ScriptEnv::instance();
    for (const ScriptTypeEntry* e = info.entries(); e->kind != ScriptTypeEntry::End; ++e) {
        // Constants have no native behind them; their value is already written into the text.
        if (e->kind != ScriptTypeEntry::Constant && e->native != nullptr) {
            char c_name[128];
            std::snprintf(c_name, sizeof(c_name), "%s__%s", T, e->name);
            env.register_global_function(c_name, e->native);
        }
        if (dots + 1 < sizeof(progress))
            progress[dots++] = '.';
    }
    progress[dots] = 0;
    env.exec_expression(text, T, 0);
    if (log::verbosity() >= 5)
        log::print("%s done\n", progress);
}

void ScriptableBase::create_all_shadows()
{
    ShadowRegistry& r = shadow_registry();
    for (u32 i = 0; i < r.count; ++i)
        create_shadow(*r.infos[i]);
}

// Running only the empty table text drops the type's functions, constants and existing shadows,
// while the global name still holds a table. The T__name globals are not removed.
void ScriptableBase::destroy_shadow(const ScriptTypeInfo& info)
{
    const char* T = info.type_name();
    log::note(T, "destroy shadow ");
    char text[1024];
    std::snprintf(text, sizeof(text), "%s =\n{\n_Method = {},\n_Shadow = {},\n}\n", T);
    ScriptEnv::instance().exec_expression(text, T, 0);
    log::print(" done\n");
}

void ScriptableBase::destroy_all_shadows()
{
    ShadowRegistry& r = shadow_registry();
    for (u32 i = 0; i < r.count; ++i)
        destroy_shadow(*r.infos[i]);
}

} // namespace tarnel
