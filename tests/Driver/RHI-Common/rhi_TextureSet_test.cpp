/*
 * Checks the reference-counted objects that callers share: texture sets, depth-stencil states and
 * sampler states. Acquiring a description that matches a live object gives the same handle and one
 * more reference, and the last release frees the object. What counts as a match differs by kind:
 * texture sets ignore slot names, depth-stencil states compare even spare bytes, and sampler
 * states ignore slots past the count. The tests watch this through reference counts, a statistic
 * and the null device's count of live objects, so each acquire needs its own release. Two further
 * tests cover the filter mapping and the default depth comparison.
 */
#include "Core/base/Stats.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "RhiTestSupport.h"

namespace tarnel::test {
namespace {

// Texture handles as the Texture pool would hand them out; sets never look into them.
constexpr rhi::Handle TexA = 0x1F100000u;
constexpr rhi::Handle TexB = 0x1F100001u;
constexpr rhi::Handle TexC = 0x1F100002u;

// Fills the slots in list order, which matters because order is part of a set's identity. The list
// must not be longer than the description's arrays.
rhi::TextureSetDesc make_set(std::initializer_list<std::pair<rhi::Handle, const char*>> slots)
{
    rhi::TextureSetDesc d;
    for (const auto& [texture, name] : slots) {
        d.texture[d.count] = texture;
        d.name[d.count] = ShortName(name);
        ++d.count;
    }
    return d;
}

class TextureSet : public RhiTest {
protected:
    // Registered once for the suite, before any test reads the texture set statistic.
    static void SetUpTestSuite() { rhi::register_render_stats(); }
    void TearDown() override
    {
        EXPECT_EQ(rhi::texture_set_count(), 0u) << "a test left sets alive";
        RhiTest::TearDown();
    }
};

TEST_F(TextureSet, shares_sets_by_textures_not_by_slot_names)
{
    const u32 before = rhi::render_stat_value(rhi::statTextureSetCount);
    const rhi::Handle a = rhi::acquire_texture_set(make_set({{TexA, "albedo"}, {TexB, "normal"}}));
    // The same textures in the same order under other names: this adds a reference to the first
    // set, which keeps the names it was created with.
    const rhi::Handle b = rhi::acquire_texture_set(make_set({{TexA, "diffuse"}, {TexB, "bump"}}));
    ASSERT_NE(a, rhi::InvalidHandle);
    EXPECT_EQ(a, b);
    EXPECT_EQ(rhi::texture_set(a)->ref_count, 2u);
    EXPECT_STREQ(rhi::texture_set(a)->name[0].c_str(), "albedo");
    EXPECT_EQ(rhi::render_stat_value(rhi::statTextureSetCount), before + 1);

    rhi::release_texture_set(a);
    // One reference is left, so the set still counts as alive; only the next release lowers the
    // statistic.
    EXPECT_EQ(rhi::render_stat_value(rhi::statTextureSetCount), before + 1);
    rhi::release_texture_set(b);
    EXPECT_EQ(rhi::render_stat_value(rhi::statTextureSetCount), before);
    // Nothing has been reported up to here, so what the recorder holds after the next call comes
    // from that call.
    EXPECT_TRUE(asserts.expressions.empty());
    rhi::release_texture_set(a); // a third release is the pool's report
    EXPECT_FALSE(asserts.expressions.empty());
}

TEST_F(TextureSet, order_and_count_make_different_sets)
{
    const rhi::Handle ab = rhi::acquire_texture_set(make_set({{TexA, "t0"}, {TexB, "t1"}}));
    const rhi::Handle ba = rhi::acquire_texture_set(make_set({{TexB, "t0"}, {TexA, "t1"}}));
    // The same first texture as ab but one slot fewer; a comparison that stopped at the shorter
    // count would wrongly share it.
    const rhi::Handle a = rhi::acquire_texture_set(make_set({{TexA, "t0"}}));
    EXPECT_NE(ab, ba);
    EXPECT_NE(ab, a);
    EXPECT_NE(ba, a);
    // A description without slots yields no set, so there is nothing to release for it.
    EXPECT_EQ(rhi::acquire_texture_set(rhi::TextureSetDesc{}), rhi::InvalidHandle);
    for (rhi::Handle h : {ab, ba, a})
        rhi::release_texture_set(h);
}

TEST_F(TextureSet, releasing_the_invalid_handle_warns)
{
    rhi::release_texture_set(rhi::InvalidHandle);
    EXPECT_TRUE(logged('W', "attempt to release non-acquired handle FFFFFFFF, ignoring\n"));
    // The invalid handle is only worth a warning, unlike a handle whose set is already gone, which
    // raises an assert.
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(TextureSet, rebind_changes_the_first_slot_of_that_name)
{
    // TexB sits under "target" in slots 2 and 5, so a rebind that went on past the first hit would
    // show in slot 5.
    const rhi::Handle two = rhi::acquire_texture_set(
        make_set({{TexA, "a"}, {TexA, "b"}, {TexB, "target"}, {TexA, "c"}, {TexA, "d"}, {TexB, "target"}}));
    // Holds the same texture under another name, which shows that rebinding goes by name and not
    // by texture.
    const rhi::Handle other = rhi::acquire_texture_set(make_set({{TexB, "elsewhere"}}));
    rhi::rebind_named_texture(core::hash_string("target"), TexC);
    EXPECT_EQ(rhi::texture_set(two)->texture[2], TexC);
    EXPECT_EQ(rhi::texture_set(two)->texture[5], TexB);
    EXPECT_EQ(rhi::texture_set(other)->texture[0], TexB);

    // Matching still uses the textures the set was acquired with.
    const rhi::Handle again = rhi::acquire_texture_set(
        make_set({{TexA, "a"}, {TexA, "b"}, {TexB, "target"}, {TexA, "c"}, {TexA, "d"}, {TexB, "target"}}));
    // These are the textures that the rebound set binds now, yet it must not match, because the
    // set is still found by TexB in slot 2.
    const rhi::Handle fresh = rhi::acquire_texture_set(
        make_set({{TexA, "a"}, {TexA, "b"}, {TexC, "target"}, {TexA, "c"}, {TexA, "d"}, {TexB, "target"}}));
    EXPECT_EQ(again, two);
    EXPECT_NE(fresh, two);
    // two appears twice because again is the same handle with a second reference.
    for (rhi::Handle h : {two, two, other, fresh})
        rhi::release_texture_set(h);
}

// These states own device objects, so the tests can follow their lifetime through the device's
// live object count.
class SharedStates : public RhiTest {};

TEST_F(SharedStates, depth_stencil_states_match_every_byte)
{
    rhi::DepthStencilStateDesc a;
    rhi::DepthStencilStateDesc b;
    b.spare2 = 1; // a spare byte alone makes another state
    const rhi::Handle ha = rhi::acquire_depth_stencil_state(a);
    const rhi::Handle ha2 = rhi::acquire_depth_stencil_state(a);
    const rhi::Handle hb = rhi::acquire_depth_stencil_state(b);
    EXPECT_EQ(ha, ha2);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(rhi::shared_state_ref_count(ha), 2u);

    // Two states are alive here. The first release of ha only drops a reference; the second
    // destroys its device object, and its count then reads 0.
    const u32 live = device.live_objects();
    rhi::release_depth_stencil_state(ha);
    EXPECT_EQ(device.live_objects(), live);
    rhi::release_depth_stencil_state(ha2);
    EXPECT_EQ(device.live_objects(), live - 1);
    EXPECT_EQ(rhi::shared_state_ref_count(ha), 0u);
    rhi::release_depth_stencil_state(ha); // no longer cached: nothing happens
    rhi::release_depth_stencil_state(hb);
    EXPECT_EQ(device.live_objects(), 0u);
}

TEST_F(SharedStates, sampler_states_compare_only_the_used_slots)
{
    rhi::SamplerStateDesc a;
    // Only slots 0 and 1 take part in the comparison, so a change in slot 3 still shares the state
    // while one in slot 1, the last used, does not.
    a.count = 2;
    a.slot[1].min_filter = 1;
    rhi::SamplerStateDesc b = a;
    b.slot[3].address_u = 2; // beyond the count
    rhi::SamplerStateDesc c = a;
    c.slot[1].lod_bias = -0.5f;
    const rhi::Handle ha = rhi::acquire_sampler_state(a);
    const rhi::Handle hb = rhi::acquire_sampler_state(b);
    const rhi::Handle hc = rhi::acquire_sampler_state(c);
    EXPECT_EQ(ha, hb);
    EXPECT_NE(ha, hc);
    const d3d::SamplerDesc* made = d3d::NullDevice::sampler_desc(rhi::sampler_state(hc)->sampler[1]);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mip_lod_bias, -0.5f);
    // c copies a's min_filter of 1, which makes minification linear and leaves magnification and
    // mip selection at point.
    EXPECT_EQ(made->filter, d3d::Filter::MinLinearMagMipPoint);
    for (rhi::Handle h : {ha, hb, hc})
        rhi::release_sampler_state_shared(h);
    EXPECT_EQ(device.live_objects(), 0u);
}

TEST_F(SharedStates, a_refused_state_is_not_cached)
{
    rhi::DepthStencilStateDesc d;
    d.depth_func = 7;
    // Makes one creation fail: the first acquire gets no handle, and the second succeeds with the
    // same description.
    device.fail(d3d::NullDevice::Op::CreateState);
    EXPECT_EQ(rhi::acquire_depth_stencil_state(d), rhi::InvalidHandle);
    const rhi::Handle h = rhi::acquire_depth_stencil_state(d);
    ASSERT_NE(h, rhi::InvalidHandle);
    // A count of 1 shows that the refused attempt left neither an entry nor a reference behind.
    EXPECT_EQ(rhi::shared_state_ref_count(h), 1u);
    const d3d::DepthStencilDesc* made = d3d::NullDevice::depth_stencil_desc(rhi::depth_stencil_state(h)->state);
    EXPECT_EQ(made->depth_func, d3d::Comparison::Always);
    rhi::release_depth_stencil_state(h);
}

struct FilterCase {
    u32 min, mag, mip;
    d3d::Filter expected;
};

TEST(SamplerFilter, maps_filter_codes_to_device_filters)
{
    // For min and mag, 0 is point and 1 is linear. For mip, 0 and 1 both give point and only 2
    // gives linear. In the last row one code is out of range (min 2, mip 3), and the whole filter
    // falls back to point, even where the other codes ask for linear.
    const FilterCase cases[] = {
        {0, 0, 0, d3d::Filter::MinMagMipPoint},       {0, 1, 1, d3d::Filter::MinPointMagLinearMipPoint},
        {1, 1, 1, d3d::Filter::MinMagLinearMipPoint}, {1, 1, 2, d3d::Filter::MinMagMipLinear},
        {0, 0, 2, d3d::Filter::MinMagPointMipLinear}, {1, 0, 2, d3d::Filter::MinLinearMagPointMipLinear},
        {2, 1, 1, d3d::Filter::MinMagMipPoint},       {1, 1, 3, d3d::Filter::MinMagMipPoint},
    };
    for (const FilterCase& c : cases)
        EXPECT_EQ(rhi::dx11::filter_mode(c.min, c.mag, c.mip), u32(c.expected)) << c.min << c.mag << c.mip;
}

TEST(DepthStencilDesc, takes_the_default_comparison_when_initialised)
{
    rhi::DepthStencilStateDesc before;
    EXPECT_EQ(before.depth_func, 3u);
    // The default is read when a description is constructed, so only those made after this call
    // start with 4.
    rhi::set_default_depth_func(4);
    rhi::DepthStencilStateDesc after;
    EXPECT_EQ(after.depth_func, 4u);
    EXPECT_EQ(after.depth_test, 1u);
    EXPECT_EQ(after.depth_write, 1u);
    // The default is global; left at 4, it would change the descriptions that later tests
    // construct.
    rhi::set_default_depth_func(3);
}

} // namespace
} // namespace tarnel::test
