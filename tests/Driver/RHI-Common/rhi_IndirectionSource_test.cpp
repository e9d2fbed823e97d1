/*
 * Covers indirection sources, which turn a list of named parameters into one unsigned value by way
 * of a pluggable evaluator. A source flattens the colour and scalar parameters of its description
 * into one list; the caller passes that list to evaluate, which hands it to the evaluator and
 * converts the float answer to 32 bits. A registry finds sources by their uid, and the description
 * itself is a reflected type. Registry and source work with plain pointers to objects of the
 * tests, so a registered source has to be removed before it goes out of scope.
 */
#include "Driver/RHI-Common/rhi_IndirectionSource.h"
#include "RhiTestSupport.h"

#include <cmath>
#include <limits>
#include <vector>

namespace tarnel::test {
namespace {

// Remembers the list it was handed and answers a fixed value.
class FixedEvaluator final : public rhi::IndirectionEvaluator {
public:
    explicit FixedEvaluator(f32 answer) : answer(answer) {}
    f32 evaluate(const rhi::IndirectionParam* params, u32 count) override
    {
        // Copies the entries, so the test can inspect them after the call has returned.
        seen.assign(params, params + count);
        return answer;
    }
    f32 answer;
    std::vector<rhi::IndirectionParam> seen;
};

void add_scalar(rhi::IndirectionSource& s, const char* name, f32 value)
{
    viz3::MaterialPropertyIndirection::Float1Param p;
    p.name = name;
    p.def_value = value;
    s.desc().float1_param.push_back(p);
}

void add_color(rhi::IndirectionSource& s, const char* name, u32 value)
{
    viz3::MaterialPropertyIndirection::ColorParam p;
    p.name = name;
    p.def_value = value;
    s.desc().color_param.push_back(p);
}

class IndirectionSource : public RhiTest {};

TEST_F(IndirectionSource, the_registry_starts_empty_and_finds_what_is_added)
{
    // Holds only if no earlier test in the same process has left a source registered.
    EXPECT_EQ(rhi::IndirectionRegistry::count(), 0u);
    EXPECT_EQ(rhi::IndirectionRegistry::find(ShortName("time_of_day")), nullptr);
    EXPECT_EQ(rhi::IndirectionRegistry::find(ShortName()), nullptr);

    rhi::IndirectionSource source;
    source.desc().uid = "time_of_day";
    ASSERT_TRUE(rhi::IndirectionRegistry::add(&source));
    EXPECT_EQ(rhi::IndirectionRegistry::find(ShortName("time_of_day")), &source);
    rhi::IndirectionSource twin;
    twin.desc().uid = "time_of_day";
    // A uid can be taken once; the second source is refused and the first stays in place.
    EXPECT_FALSE(rhi::IndirectionRegistry::add(&twin));
    rhi::IndirectionSource nameless;
    EXPECT_FALSE(rhi::IndirectionRegistry::add(&nameless));
    // Removal goes by the object and not by its uid, so the twin can't push out the source that
    // shares its name.
    rhi::IndirectionRegistry::remove(&twin); // not the registered one
    EXPECT_EQ(rhi::IndirectionRegistry::find(ShortName("time_of_day")), &source);
    rhi::IndirectionRegistry::remove(&source);
    EXPECT_EQ(rhi::IndirectionRegistry::find(ShortName("time_of_day")), nullptr);
}

TEST_F(IndirectionSource, lists_colours_first_then_scalars)
{
    rhi::IndirectionSource source;
    add_scalar(source, "speed", 2.5f);
    add_color(source, "sky", 0xFF336699u);
    add_scalar(source, "phase", -1.0f);
    add_color(source, "ground", 0x00FF0000u);
    add_scalar(source, "gain", 0.0f);

    Array<rhi::IndirectionParam> params;
    // A leftover entry shows that list_params replaces the contents: the count must come out as 5,
    // not 6.
    rhi::IndirectionParam stale;
    stale.name = "stale";
    params.push_back(stale);
    ASSERT_EQ(source.list_params(params), 5u);
    ASSERT_EQ(params.count(), 5u);
    // Colours precede scalars, and within each group the order of adding is kept, although the two
    // kinds were added alternately.
    const char* const names[] = {"sky", "ground", "speed", "phase", "gain"};
    for (u32 i = 0; i < 5; ++i) {
        EXPECT_STREQ(params[i].name.c_str(), names[i]);
        // Kind 1 marks a colour and kind 0 a scalar.
        EXPECT_EQ(params[i].kind, i < 2 ? 1u : 0u) << names[i];
    }
    // Byte 0 is red.
    EXPECT_FLOAT_EQ(params[0].value[0], 0x99 / 255.0f);
    // 0xFF336699 splits from the lowest byte up into 0x99, 0x66, 0x33 and 0xFF, each divided by
    // 255, with alpha last.
    EXPECT_FLOAT_EQ(params[0].value[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(params[0].value[2], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(params[0].value[3], 1.0f);
    // In 0x00FF0000 only byte 2 is set, so blue is 1 and alpha is 0.
    EXPECT_FLOAT_EQ(params[1].value[2], 1.0f);
    EXPECT_FLOAT_EQ(params[1].value[3], 0.0f);
    EXPECT_EQ(params[3].value[0], -1.0f);
    // A scalar uses only the first component, and the others have to be zero, not left over from
    // an earlier use of the list.
    EXPECT_EQ(params[3].value[1], 0.0f);
    EXPECT_EQ(params[3].value[3], 0.0f);

    rhi::IndirectionSource empty;
    // A source without parameters still empties the list it is given.
    EXPECT_EQ(empty.list_params(params), 0u);
    EXPECT_EQ(params.count(), 0u);
}

TEST_F(IndirectionSource, evaluate_hands_over_the_list_and_converts_the_answer)
{
    rhi::IndirectionSource source;
    add_color(source, "tint", 0xFFFFFFFFu);
    add_scalar(source, "k", 3.0f);
    Array<rhi::IndirectionParam> params;
    source.list_params(params);

    struct Case {
        f32 answer;
        u32 expected;
    };
    // Fractions are cut off, negative answers and NaN give 0, and 2^32 or more gives the largest
    // value. These limits have to be handled explicitly, because C++ leaves the conversion of an
    // out-of-range float to an unsigned integer undefined. The values around 2^31 would expose a
    // conversion that goes through a signed integer.
    const Case cases[] = {
        {0.0f, 0u},
        {0.75f, 0u},
        {3.99f, 3u},
        {2147483520.0f, 2147483520u},
        {2147483648.0f, 2147483648u}, // 2^31
        {3000000000.0f, 3000000000u},
        {4294967040.0f, 4294967040u}, // the largest float below 2^32
        {4294967296.0f, 0xFFFFFFFFu}, // 2^32 saturates
        {1e20f, 0xFFFFFFFFu},
        {-1.0f, 0u},
        {-3e9f, 0u},
        {std::numeric_limits<f32>::quiet_NaN(), 0u},
        {std::numeric_limits<f32>::infinity(), 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        FixedEvaluator evaluator(c.answer);
        source.set_evaluator(&evaluator);
        EXPECT_EQ(source.evaluate(params), c.expected) << c.answer;
        // Asserted, not just expected, because the next lines index into the list.
        ASSERT_EQ(evaluator.seen.size(), 2u);
        EXPECT_STREQ(evaluator.seen[0].name.c_str(), "tint");
        EXPECT_EQ(evaluator.seen[1].value[0], 3.0f);
    }
    // The last evaluator ended with the loop, so its pointer is replaced before the source is
    // evaluated again. Without an evaluator the answer is 0, with a warning.
    source.set_evaluator(nullptr);
    EXPECT_EQ(source.evaluate(params), 0u);
    EXPECT_TRUE(logged('W', "has no evaluator"));
}

TEST_F(IndirectionSource, the_description_is_a_reflected_type_with_its_factory)
{
    const da::Type& type = da::TypeOf<viz3::MaterialPropertyIndirection>::get();
    EXPECT_STREQ(type.type_name(), "v3_MaterialPropertyIndirection");
    // The nested parameter types need factories too, registered under their bare member names.
    rhi::register_indirection_types();
    for (const char* name : {"v3_MaterialPropertyIndirection", "float1_param", "color_param"})
        EXPECT_NE(da::Serializable<>::find_factory(name), nullptr) << name;

    viz3::MaterialPropertyIndirection d;
    d.set_defaults(); // every slot, whatever the count
    d.uid = "dusk";
    d.float1_param.set_count(2);
    d.color_param.set_count(1);
    // Raising the count only brings slots into view; their values come from set_defaults above,
    // opaque white for a colour and 0 for a scalar.
    EXPECT_EQ(d.color_param[0].def_value, 0xFFFFFFFFu);
    EXPECT_EQ(d.float1_param[1].def_value, 0.0f);
    da::DataObject* o = d.data_object();
    ASSERT_NE(o, nullptr);
    // A path may index into an array member, and the write lands in d itself.
    EXPECT_TRUE(o->set_float("float1_param[1].def_value", 0.5f));
    EXPECT_EQ(d.float1_param[1].def_value, 0.5f);
    EXPECT_TRUE(asserts.expressions.empty());
}

} // namespace
} // namespace tarnel::test
