// Reflected fixture types for the reflection tests: every member kind, a nested struct, a fixed
// array whose elements nest a struct, and a type that extends a base type.
#pragma once
#include "Core/base/StringUtil.h"
#include "Core/da/da_Attribute.h"
#include "Core/io_TestSupport.h"

namespace tarnel::test {

// Enumeration "Fx.Mode" (slow 0, fast 1, wild 2, "odd <item>" 3) and tag set "Fx.Tags" (red, green, blue).
inline void register_fixture_enums()
{
    // SetUp calls this before each test, while the registrations outlive a single test, so the
    // guard keeps the type and its items from being registered again.
    if (!da::Enum::is_registered("Fx.Mode")) {
        da::Enum::register_type("Fx.Mode");
        da::Enum::register_item("Fx.Mode", 0, "slow");
        da::Enum::register_item("Fx.Mode", 1, "fast");
        da::Enum::register_item("Fx.Mode", 2, "wild");
        da::Enum::register_item("Fx.Mode", 3, "odd <item>");
    }
    if (!da::TagSet::is_registered("Fx.Tags")) {
        // The tags are given without numbers, so tests compare masks with the result of
        // TagSet::parse instead of fixed bits.
        da::TagSet::register_type("Fx.Tags");
        da::TagSet::register_tag("Fx.Tags", "red");
        da::TagSet::register_tag("Fx.Tags", "green");
        da::TagSet::register_tag("Fx.Tags", "blue");
    }
}

// The smallest fixture, nested in FxDrop and twice in FxAll. Its fields start at zero while the
// descriptor declares other defaults, so a test can tell a merely constructed object from one with
// defaults applied.
struct FxSky : da::Serializable<FxSky> {
    TARNEL_REFLECT(FxSky, "sky", "fx.sky")
    {
        t.add("r", &FxSky::r, 0.25f);
        t.add("level", &FxSky::level, 3, "", "in metres");
        // A colour is stored as a plain u32, so its kind has to be named by the call.
        t.add_color("tint", &FxSky::tint, 0xFF808080u);
    }

    f32 r = 0.0f;
    i32 level = 0;
    u32 tint = 0;
};

// The element type of the array in FxAll. Its own nested struct gives paths three levels deep,
// such as drop[1].inner.r.
struct FxDrop : da::Serializable<FxDrop> {
    TARNEL_REFLECT(FxDrop, "drop", "fx.drop")
    {
        t.add("amount", &FxDrop::amount, 1);
        t.add("item", &FxDrop::item, "none");
        t.add_struct(&FxDrop::inner, "inner");
    }

    i32 amount = 0;
    ShortName item;
    FxSky inner;
};

// The base part of FxAll. Its members are listed before those of the derived type and are found by
// name through it.
struct FxBase : da::Serializable<FxBase> {
    TARNEL_REFLECT(FxBase, "fx_base", "fx.Base")
    {
        t.add("spawn_event", &FxBase::spawn_event, "spawn");
        t.add("scale", &FxBase::scale, 1.0f);
    }

    ShortName spawn_event;
    f32 scale = 0.0f;
};

// One member of each kind, in the order that list_members reports. Tests rely on this order, on
// the names and on the defaults, so a new member belongs behind the ones whose positions are used.
struct FxAll : da::Serializable<FxAll, FxBase> {
    TARNEL_REFLECT_EXTENDS(FxAll, FxBase, "fx_all", "fx.All")
    {
        t.add("count", &FxAll::count, 7);
        t.add("speed", &FxAll::speed, 1.5f);
        // With these semantics the value is saved as a binary float attribute and not as an
        // ordinary number.
        t.add("exact", &FxAll::exact, 0.1f, "Binary");
        t.add("on", &FxAll::on, true);
        t.add_color("color", &FxAll::color, 0xFF0080FFu);
        t.add("label", &FxAll::label, "hello");
        t.add("when", &FxAll::when, 1000000ull);
        t.add("span", &FxAll::span, 90 * da::Timespan::UsecsPerSecond);
        t.add("note", &FxAll::note, "a note");
        t.add("title", &FxAll::title, u"Title");
        t.add("story", &FxAll::story, u"Once");
        t.add("id", &FxAll::id, "fx_id");
        t.add_enum("mode", &FxAll::mode, "Fx.Mode", "fast");
        t.add_tagset("tags", &FxAll::tags, "Fx.Tags", "red,blue");
        // Without a name the member takes that of its type, here "sky". The second FxSky needs a
        // name of its own, or both would answer to the same one.
        t.add_struct(&FxAll::sky);
        t.add_struct(&FxAll::ground, "ground");
        // The name comes from the element type, so paths and tree blocks say "drop" although the
        // field is called drops.
        t.add_array(&FxAll::drops);
    }

    i32 count = 0;
    f32 speed = 0.0f;
    f32 exact = 0.0f;
    bool on = false;
    u32 color = 0;
    CharBuffer<64> label;
    da::Date when{0};
    da::Timespan span;
    CharBuffer<256> note;
    core::WideBuffer<128> title;
    core::WideBuffer<1024> story;
    ShortName id;
    da::EnumValue mode;
    da::TagSetValue tags;
    FxSky sky;
    FxSky ground;
    // The capacity of 4 is relied on by the tests that fill, overfill or index past the array.
    CArray<FxDrop, 4> drops;
};

// Splits a dotted path for the descriptor operations.
struct Path {
    explicit Path(const char* text) : tokens(text, ".") {}
    core::PathTokens tokens;
    // The tokens and their number belong together, so both must come from the same Path.
    da::Tokens t() const { return tokens.tokens; }
    u32 n() const { return tokens.count; }
};

// A recorded log session with the fixture enums registered.
class ReflectTest : public IoTest {
protected:
    // forget comes last, so that lines logged while registering are not taken for output of the
    // test.
    void SetUp() override
    {
        IoTest::SetUp();
        register_fixture_enums();
        forget();
    }
};

} // namespace tarnel::test
