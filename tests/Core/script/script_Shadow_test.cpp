// Script-visible types: the generated text, the registry's bound and the shadow protocol.
#include "ScriptTestSupport.h"

#include "Core/script/script_Shadow.h"

#include <deque>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Checks the Lua text generated for described C++ types, first as a string and then by running it,
// so that arguments, results and object pointers cross the Lua stack. Free functions serve as the
// bound targets, and two_args leaves its arguments in globals where the tests read them back. The
// last test fills the type registry to its bound and empties it again.
u32 g_last_a = 0;
f32 g_last_b = 0.0f;
void two_args(u32 a, f32 b)
{
    g_last_a = a;
    g_last_b = b;
}
i32 length_of(const char* text)
{
    // The -1 for an empty text sends a negative i32 to Lua, where the test reads it as 4294967295.
    return text[0] == 0 ? -1 : i32(std::strlen(text));
}
bool odd(u32 v)
{
    return (v & 1) != 0;
}
u32 tag_of(void* p)
{
    return p != nullptr ? 7u : 0u;
}

struct Empty {
    static constexpr const char* ScriptTypeName = "quarn";
    static void script_describe(ScriptTypeInfo&) {}
};

struct Probe {
    static constexpr const char* ScriptTypeName = "Probe";
    static void script_describe(ScriptTypeInfo& t)
    {
        // Entries keep this order, and the test indexes by it: Set is 0, Tag 3, Seven 4, and the
        // End marker sits at 5, outside the count of 5.
        t.add_static<&two_args>("Set");
        t.add_static<&length_of>("Length");
        t.add_static<&odd>("Odd");
        t.add_method<&tag_of>("Tag");
        t.add_constant("Seven", 7);
    }
};

const char* const ClassText =
    "quarn =\n{\n_Method = {},\n_Shadow = {},\n}\n"
    "quarn._CreateShadow = function( cpp_this )\n    local shadow = { _cpp_this = cpp_this }\n"
    "    for k,method in pairs(quarn._Method) do\n        shadow[k] = method\n    end\n"
    "    quarn._Shadow[cpp_this] = shadow\n    return shadow\nend\n"
    "quarn.Shadow = function( cpp_this )\n    local shadow = quarn._Shadow[cpp_this]\n"
    "    if( not shadow) then shadow = quarn._CreateShadow( cpp_this ) end\n    return shadow\nend\n"
    "quarn.DestroyShadow = function( cpp_this )\n    if quarn._Shadow[cpp_this] then\n"
    "        quarn._Shadow[cpp_this] = nil\n    end\nend\n";

class ScriptShadow : public ScriptTest {};

TEST_F(ScriptShadow, an_empty_type_gets_exactly_the_class_text)
{
    char text[32768];
    ScriptableBase::format_shadow_text(ScriptTypeOf<Empty>::get(), text, sizeof(text));
    EXPECT_STREQ(text, ClassText);
}

TEST_F(ScriptShadow, wrappers_follow_the_engine_signatures)
{
    const ScriptTypeInfo& info = ScriptTypeOf<Probe>::get();
    ASSERT_EQ(info.entry_count(), 5u);
    EXPECT_EQ(info.entries()[0].arg_count, 2.0);
    EXPECT_EQ(info.entries()[3].arg_count, 0.0); // a method's object is not an argument
    EXPECT_EQ(info.entries()[5].kind, ScriptTypeEntry::End);

    char text[32768];
    ScriptableBase::format_shadow_text(info, text, sizeof(text));
    const std::string t = text;
    EXPECT_NE(t.find("Probe.Set = function( a0  ,a1 )\n    return Probe__Set( a0  ,a1 )\nend\n"), std::string::npos);
    EXPECT_NE(t.find("Probe._Method.Tag = function( self )\n    return Probe__Tag( self._cpp_this )\nend\n"),
              std::string::npos);
    EXPECT_NE(t.find("Probe.Seven = 7\n"), std::string::npos);

    // Created for real: arguments and results cross the stack.
    ScriptableBase::create_shadow(info);
    ASSERT_TRUE(run("Probe.Set(5, 0.25) n = Probe.Length('abc') m = Probe.Length('') o = Probe.Odd(3)"));
    EXPECT_EQ(g_last_a, 5u);
    EXPECT_EQ(g_last_b, 0.25f);
    EXPECT_EQ(number("n"), 3.0);
    EXPECT_EQ(number("m"), 4294967295.0);
    ASSERT_TRUE(run("o = tostring(o)"));
    EXPECT_EQ(text_of("o"), "true");

    // One shadow per engine object; a method gets the object.
    lua_pushlightuserdata(L(), &g_last_a);
    // The address only serves as a non-null key: tag_of compares it with null and never reads
    // through it.
    lua_setglobal(L(), "p");
    // Lua compares tables by identity, so s1 == s2 holds only if the second call found the first
    // one's table in _Shadow.
    ASSERT_TRUE(run("s1 = Probe.Shadow(p) s2 = Probe.Shadow(p) same = tostring(s1 == s2) tag = s1:Tag()"));
    EXPECT_EQ(text_of("same"), "true");
    EXPECT_EQ(number("tag"), 7.0);
    ScriptableBase::destroy_shadow(info);
    ASSERT_TRUE(run("gone = tostring(Probe.Set == nil)"));
    EXPECT_EQ(text_of("gone"), "true");
}

TEST_F(ScriptShadow, a_missing_argument_is_reported_and_read_as_zero)
{
    ScriptableBase::create_shadow(ScriptTypeOf<Probe>::get());
    g_last_a = 9;
    // Probe__Set is called directly because Probe.Set would pass nil for the missing argument and
    // fill both places. The single 1 ends up in b, the last parameter, and a is read as zero.
    ASSERT_TRUE(run("Probe__Set(1)"));
    EXPECT_TRUE(asserts.saw("stack.size() >= 2"));
    EXPECT_EQ(g_last_a, 0u);
    EXPECT_EQ(g_last_b, 1.0f);
}

TEST_F(ScriptShadow, the_registry_holds_128_type_infos)
{
    // Types are registered by address, and a deque keeps its elements in place as it grows at the
    // end; a vector could move them.
    std::deque<ScriptTypeInfo> extra;
    const u32 before = ScriptableBase::type_info_count();
    while (ScriptableBase::type_info_count() < ScriptableBase::MaxTypeInfos) {
        extra.emplace_back("Filler");
        ASSERT_TRUE(ScriptableBase::register_type_info(&extra.back()));
    }
    extra.emplace_back("OneTooMany");
    EXPECT_FALSE(ScriptableBase::register_type_info(&extra.back()));
    EXPECT_EQ(count_lines('E', "ScriptableBase", "can't register more than 128 type-infos, ignoring\n"), 1);
    // This also takes in OneTooMany, which was refused; unregistering it must not lower the count
    // below before.
    for (const ScriptTypeInfo& i : extra)
        ScriptableBase::unregister_type_info(&i);
    EXPECT_EQ(ScriptableBase::type_info_count(), before);
}

} // namespace
