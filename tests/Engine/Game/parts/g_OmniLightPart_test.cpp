// The omni-light part: its shimmer (same sequence every run, segment lengths, bounds, period 0),
// what it hands the lighting pass (Shared once through the first live light, Unique per light,
// zombies skipped), its placement on the entity node, and a reused slot's detached node.
#include "Core/log/Log.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Game/parts/g_LightPartTestSupport.h"

namespace tarnel::test {
namespace {

using drp::OmniLight;
using drp::OmniLightClass;

// The members are public because omni_run, a free function, creates its lights through a pointer
// to the fixture.
class OmniLightPart : public LightPartTest {
public:
    game::Handle light(const std::string& members)
    {
        return create(OmniLightClass::instance(), "part\n{\n" + members + "\n}\n", "part", &entity_node);
    }
    // Looks the record up in the pool and dereferences it, so the handle must be that of a part
    // still in its slot.
    static OmniLight& rec(game::Handle h) { return *drp::OmniLightPool::get(h); }

    viz3::NullNode entity_node;
};

// Base radius 10 with deviation 3 and period 0.5; base intensity 2 with deviation 0.5 and period
// 0.25. The bounds in the first test follow from these numbers.
const char kOmniShimmer[] = "radius:n = 10\nintensity:n = 2\n"
                            "shimmering\n{\n is_enabled:b = true\n radius_deviation:n = 3\n radius_period:n = 0.5\n"
                            " intensity_deviation:n = 0.5\n intensity_period:n = 0.25\n}";

// Radii and intensities of one light over 120 updates of 1/30 s, from a fresh generator.
std::vector<std::pair<f32, f32>> omni_run(OmniLightPart* test, std::vector<f32>* periods)
{
    // The generator is shared by the lights, so without this reset a second run would go on from
    // where the first one stopped and give other values.
    OmniLight::reset_shimmer_random();
    OmniLight& l = *drp::OmniLightPool::get(test->light(kOmniShimmer));
    std::vector<std::pair<f32, f32>> values;
    for (int i = 0; i < 120; ++i) {
        // The elapsed time grows within a segment and falls back when a new one begins. A value
        // smaller than before therefore marks a new segment, and the period read after the update
        // is the one just drawn for it.
        const f32 before = l._radius_shimmer._elapsed;
        l.update_shimmering(1.0f / 30.0f);
        if (periods != nullptr && l._radius_shimmer._elapsed < before)
            periods->push_back(l._radius_shimmer._period);
        values.push_back({l._radius, l._intensity});
    }
    return values;
}

TEST_F(OmniLightPart, shimmer_repeats_per_run_with_segments_of_p_to_1_2p_within_base_and_deviation)
{
    std::vector<f32> periods;
    const auto first = omni_run(this, &periods);
    const auto second = omni_run(this, nullptr);
    // The comparison is exact. Two runs from a reset generator do the same arithmetic, so not even
    // rounding may differ.
    EXPECT_EQ(first, second);
    // The first update ends the empty segment: the values are still the bases.
    EXPECT_EQ(first[0].first, 10.0f);
    EXPECT_EQ(first[0].second, 2.0f);
    // 120 updates of 1/30 s cover 4 s, and a segment lasts less than 0.6 s, so at least five new
    // segments must have begun. Without this check, the loop below could pass on an empty list.
    ASSERT_GE(periods.size(), 5u);
    for (f32 p : periods) {
        EXPECT_GE(p, 0.5f);
        EXPECT_LT(p, 0.6f);
    }
    // The bounds alone would also hold for a light that stays at its base of 10, so at least one
    // radius must differ from it.
    bool moved = false;
    for (const auto& v : first) {
        EXPECT_GE(v.first, 7.0f);
        EXPECT_LT(v.first, 13.0f);
        EXPECT_GE(v.second, 1.5f);
        EXPECT_LT(v.second, 2.5f);
        moved = moved || v.first != 10.0f;
    }
    EXPECT_TRUE(moved);
}

TEST_F(OmniLightPart, period_zero_redraws_each_update_and_bad_amounts_read_as_zero)
{
    OmniLight& l = rec(light("shimmering\n{\n is_enabled:b = true\n radius_deviation:n = 4\n"
                             " intensity_deviation:n = -1\n intensity_period:n = -3\n}"));
    // With period 0 each update ends a segment at once: the radius takes the target stored before
    // the call, and a new target is drawn. The loop carries that target from one update to the
    // next.
    f32 target = l._radius_shimmer._to;
    for (int i = 0; i < 5; ++i) {
        l.update_shimmering(0.016f);
        EXPECT_EQ(l._radius, target) << "update " << i; // the previous target, a new one drawn
        EXPECT_NE(l._radius_shimmer._to, target);
        target = l._radius_shimmer._to;
        EXPECT_EQ(l._intensity, 1.0f); // negative deviation and period: no shimmer at all
    }
}

TEST_F(OmniLightPart, a_reload_that_turns_shimmering_on_starts_from_the_base)
{
    const game::Handle h = light("radius:n = 6");
    OmniLight& l = rec(h);
    // A value far outside what the description allows. If the reload kept the old segment, the
    // radius would head for 1000 instead of staying at 6.
    l._radius_shimmer._to = 1000.0f; // whatever the slot held
    ASSERT_TRUE(OmniLightClass::instance().reload_desc(
        u32(last_uid),
        parse("part\n{\nradius:n = 6\nshimmering\n{\n is_enabled:b = true\n radius_period:n = 1\n}\n}\n", "part")));
    l.update_shimmering(0.1f);
    EXPECT_EQ(l._radius, 6.0f);
    EXPECT_EQ(l._radius_shimmer._from, 6.0f);
}

// Lights a and b are live, with a destroyed one created between them. Shared values must be set
// once, through a, and the per-light values twice, in the order a, b.
TEST_F(OmniLightPart, the_lighting_pass_gets_shared_values_once_and_unique_ones_per_live_light)
{
    cam::Camera camera;
    const f32 view_w = 640.0f, view_h = 360.0f;
    OmniLight::render(rhi::InvalidHandle, Vector2i(1280, 720), Vector2i(640, 360), camera);
    EXPECT_TRUE(draw_calls().empty()) << "no light: nothing set, nothing recorded";

    const game::Handle a =
        light("intensity:n = 2\nlocal_xform\n{\n offset\n {\n  x:n = 1\n  y:n = 2\n  z:n = 3\n }\n}");
    const game::Handle gone = light("");
    const game::Handle b = light("radius:n = 30");
    // Destroyed but not collected, so the zombie still sits in the pool when the pass runs. The
    // counts of two below show that it is skipped.
    OmniLightClass::instance().destroy_part(gone, nullptr);
    entity_node.set_xform(Matrix4::make_translation(10, 0, 0));
    OmniLight::render(rhi::InvalidHandle, Vector2i(1280, 720), Vector2i(i32(view_w), i32(view_h)), camera);

    for (const char* shared : {"View", "ViewProj", "TexcoordScale", "TexcoordOffset"}) {
        const auto c = calls_named('s', shared);
        ASSERT_EQ(c.size(), 1u) << shared;
        EXPECT_EQ(c[0].renderable, &rec(a)._renderable) << shared;
    }
    // The view covers 640 of 1280 and 360 of 720 texels, so both scales are 0.5.
    EXPECT_EQ(calls_named('s', "TexcoordScale")[0].values, (std::vector<f32>{0.5f, 0.5f}));
    EXPECT_EQ(calls_named('s', "TexcoordOffset")[0].values, (std::vector<f32>{0.0f, 0.0f}));
    const auto color = calls_named('u', "Color");
    ASSERT_EQ(color.size(), 2u);
    // The colour is white by default and is multiplied by the intensity, alpha included: 2 for
    // light a, and the default of 1 for light b.
    EXPECT_EQ(color[0].values, (std::vector<f32>{2, 2, 2, 2}));
    EXPECT_EQ(color[1].values, (std::vector<f32>{1, 1, 1, 1}));
    const auto radius = calls_named('u', "Radius"), radius_d = calls_named('u', "RadiusD");
    ASSERT_EQ(radius.size(), 2u);
    EXPECT_EQ(radius[1].values[0], 30.0f);
    // Light a gives no radius, so the 10 here is the default one.
    EXPECT_FLOAT_EQ(radius_d[0].values[0], 10.0f / 1500.0f);
    EXPECT_EQ(radius[1].renderable, &rec(b)._renderable);
    const auto world = calls_named('u', "World");
    ASSERT_EQ(world.size(), 2u);
    // Elements 3, 7 and 11 hold the translation. The entity stands at x = 10 and the light's
    // offset is (1, 2, 3), which gives (11, 2, 3).
    EXPECT_FLOAT_EQ(world[0].values[3], 11.0f); // the light's world position: entity, then offset
    EXPECT_FLOAT_EQ(world[0].values[7], 2.0f);
    EXPECT_FLOAT_EQ(world[0].values[11], 3.0f);
    EXPECT_EQ(calls_named('p', "").size(), 2u);
}

TEST_F(OmniLightPart, an_empty_locator_hangs_the_light_on_the_entity_node_and_release_detaches_it)
{
    const game::Handle h = light("attach\n{\n target:s = \"body\"\n}");
    EXPECT_EQ(rec(h)._node.parent(), &entity_node);
    OmniLightClass::instance().destroy_part(h, nullptr);
    // Collecting frees the slot, so the next light takes it over. The assertion on the handle
    // index below makes sure of that; otherwise the check for an old parent would prove nothing.
    OmniLightClass::instance().collect_zombies();
    // The slot is reused by a light whose bone attachment fails: it keeps no old parent.
    const game::Handle again = light("attach\n{\n locator:s = \"hand\"\n}");
    ASSERT_EQ(game::handle_index(again), game::handle_index(h));
    EXPECT_TRUE(logged('E', "entity has no SkeletalMesh-part"));
    EXPECT_EQ(rec(again)._node.parent(), nullptr);
}

TEST_F(OmniLightPart, new_gbuffer_targets_rebind_every_live_light)
{
    const game::Handle h = light("");
    EXPECT_EQ(textures_of(rec(h)._renderable), (std::vector<rhi::Handle>{rhi::InvalidHandle}));
    // A made-up texture handle, with the kind in the top byte and the index 5 below it; the normal
    // target takes index 6. No such textures exist, as only the binding is checked.
    const rhi::Handle depth = rhi::kindTexture << 24 | 5, normal = depth + 1;
    OmniLight::set_depth_target(depth);
    OmniLight::set_normal_target(normal);
    // Only the depth target shows up among the light's textures. The normal target is stored and
    // can be read back through normal_target().
    EXPECT_EQ(textures_of(rec(h)._renderable), (std::vector<rhi::Handle>{depth}));
    EXPECT_EQ(OmniLight::normal_target(), normal);
}

TEST_F(OmniLightPart, dumps_of_a_default_light_and_decal)
{
    const game::Handle l = light("");
    const game::Handle d = create(drp::DecalClass::instance(), "part\n{\n}\n", "part", &entity_node);
    // Drops what creating the two parts logged, so exactly the two dump lines remain. The second
    // argument of dump is the indent: 4 gives four leading spaces and 2 gives two.
    forget();
    OmniLightClass::instance().dump(l, 4);
    drp::DecalClass::instance().dump(d, 2);
    const std::vector<LogLine> printed = RecordingOutput::of_level('p');
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0].text, "    radius : 10.00\n");
    EXPECT_EQ(printed[1].text, "  size : 2.00 x 2.00 x 1.00\n");
}

} // namespace
} // namespace tarnel::test
