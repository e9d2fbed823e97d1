// Script-visible types: engine classes that scripts reach through a global Lua table named after
// the type, with static functions, methods on "shadows" (Lua tables standing for engine objects,
// keyed by a light userdata) and integer constants.
//
// Contract: a type describes its functions once, in declaration order, in a static
// script_describe(ScriptTypeInfo&) (the type's only list): each line names the Lua function and
// the engine function behind it, whose signature gives the argument count and the adapter that
// moves arguments and results over the Lua stack. ScriptTypeOf<T>::get() builds the type-info on
// first use. The registry holds at most 128 type-infos in registration order; the environment's
// initialise generates every registered type's table, its uninitialise resets them. Shadow
// messages log on the channel named by the type. Main thread only.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"
#include "Core/script/script_Environment.h"

#include <type_traits>

namespace tarnel {

struct ScriptTypeEntry {
    static constexpr u32 End = 0;
    static constexpr u32 Method = 1;   // called on a shadow, with self
    static constexpr u32 Static = 2;   // T.f(...)
    static constexpr u32 Static2 = 3;  // the same text as Static
    static constexpr u32 Constant = 4; // T.name = value (the value stands in arg_count)

    u32 kind = End;
    const char* name = nullptr;
    f64 arg_count = 0.0;
    ScriptNative native = nullptr;
    u32 pad = 0;
};

namespace script_detail {

template <class T>
struct Arg;
template <>
struct Arg<u32> {
    u32 value = 0;
    void pop(ScriptStack& s) { value = s.pop_uint(); }
};
template <>
struct Arg<i32> {
    i32 value = 0;
    void pop(ScriptStack& s) { value = i32(s.pop_uint()); }
};
template <>
struct Arg<f32> {
    f32 value = 0.0f;
    void pop(ScriptStack& s) { value = s.pop_float(); }
};
template <>
struct Arg<const char*> {
    char text[256];
    const char* value = text;
    void pop(ScriptStack& s) { s.pop_string(text, sizeof(text)); }
};
template <>
struct Arg<void*> {
    void* value = nullptr;
    void pop(ScriptStack& s);
};

void push_result(ScriptStack& s, u32 v);
inline void push_result(ScriptStack& s, i32 v)
{
    push_result(s, u32(v));
}
void push_result(ScriptStack& s, bool v);
void push_result(ScriptStack& s, f32 v);
// Reports "stack.size() >= n" when fewer arguments came.
void check_arguments(ScriptStack& s, u32 n);

template <class F>
struct Shape;
template <class R, class... A>
struct Shape<R (*)(A...)> {
    using Result = R;
    static constexpr u32 arity = sizeof...(A);
};

template <auto F, class R, class A0, class A1>
int call2(ScriptStack& stack, R (*)(A0, A1))
{
    Arg<std::decay_t<A1>> a1;
    a1.pop(stack);
    Arg<std::decay_t<A0>> a0;
    a0.pop(stack);
    if constexpr (std::is_void_v<R>) {
        F(a0.value, a1.value);
        return 0;
    } else {
        push_result(stack, F(a0.value, a1.value));
        return 1;
    }
}

// The native function of engine function F: arguments are popped from the top down (the last
// first), F is called and its result, if any, pushed.
template <auto F, class R, class... A>
int call_with(lua_State* L, R (*)(A...))
{
    ScriptStack stack(L);
    check_arguments(stack, sizeof...(A));
    static_assert(sizeof...(A) <= 2, "script adapters take at most two arguments");
    if constexpr (sizeof...(A) == 0) {
        if constexpr (std::is_void_v<R>) {
            F();
            return 0;
        } else {
            push_result(stack, F());
            return 1;
        }
    } else if constexpr (sizeof...(A) == 1) {
        Arg<std::decay_t<A>...> a0;
        a0.pop(stack);
        if constexpr (std::is_void_v<R>) {
            F(a0.value);
            return 0;
        } else {
            push_result(stack, F(a0.value));
            return 1;
        }
    } else {
        return call2<F>(stack, static_cast<R (*)(A...)>(nullptr));
    }
}

template <auto F>
int adapter(lua_State* L)
{
    return call_with<F>(L, F);
}

} // namespace script_detail

class ScriptTypeInfo {
public:
    static constexpr u32 MaxEntries = 32;

    explicit ScriptTypeInfo(const char* type_name) : _type_name(type_name) {}

    template <auto F>
    void add_method(const char* name)
    {
        append(ScriptTypeEntry::Method, name, script_detail::Shape<decltype(F)>::arity - 1, &script_detail::adapter<F>);
    }
    template <auto F>
    void add_static(const char* name)
    {
        append(ScriptTypeEntry::Static, name, script_detail::Shape<decltype(F)>::arity, &script_detail::adapter<F>);
    }
    void add_constant(const char* name, i32 value) { append(ScriptTypeEntry::Constant, name, value, nullptr); }

    const char* type_name() const { return _type_name; }
    // The entries, ended by one of kind End.
    const ScriptTypeEntry* entries() const { return _entries; }
    u32 entry_count() const { return _count; }

private:
    void append(u32 kind, const char* name, f64 arg_count, ScriptNative native);

    const char* _type_name;
    [[maybe_unused]] u32 _reserved = 0;
    ScriptTypeEntry _entries[MaxEntries + 1];
    u32 _count = 0;
};

// The type-info of T, described by T::script_describe on first use.
template <class T>
struct ScriptTypeOf {
    static const ScriptTypeInfo& get()
    {
        static const ScriptTypeInfo info = [] {
            ScriptTypeInfo t(T::ScriptTypeName);
            T::script_describe(t);
            return t;
        }();
        return info;
    }
};

class ScriptableBase {
public:
    static constexpr u32 MaxTypeInfos = 128;

    virtual ~ScriptableBase();

    // Appends to the registry (a type-info already there is kept once); refused past 128.
    static bool register_type_info(const ScriptTypeInfo* info);
    // Drops a type-info from the registry (its table stays until the next reset).
    static void unregister_type_info(const ScriptTypeInfo* info);
    static u32 type_info_count();
    static const ScriptTypeInfo* type_info(u32 index);

    // The type's Lua text into out (size bytes); answers its length. Native functions are not
    // registered here.
    static u32 format_shadow_text(const ScriptTypeInfo& info, char* out, u32 size);
    static void create_shadow(const ScriptTypeInfo& info);
    static void create_all_shadows();
    static void destroy_shadow(const ScriptTypeInfo& info);
    static void destroy_all_shadows();
};

} // namespace tarnel
