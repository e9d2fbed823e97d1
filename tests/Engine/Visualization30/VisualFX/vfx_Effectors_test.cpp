// Effector types on single records and inside effects, and the debug renderer's tripods.
#include "Engine/Visualization30/VisualFX/vfx_TestSupport.h"

namespace tarnel::test {
namespace {

// A layout with the effect's own elements and one component's, and one record of it.
struct OneRecord {
    // The fixed elements go in first, the effector adds its own, and the zeroed record is sized
    // last, once the stride is final. Calls such as update get a bare record pointer without a
    // layout, so build the record with the same effector that will work on it.
    explicit OneRecord(vfx::Effector& e)
    {
        own(layout);
        e.register_elements(layout);
        bytes.assign(layout.stride(), 0);
    }
    static void own(vfx::Data::Layout& l)
    {
        // Age has to stay the first element, because set_age writes at byte 0 without looking the
        // offset up.
        l.element(vfx::SemAge, 0, vfx::UShort, 1);
        l.element(vfx::SemLifeDuration, 0, vfx::Half, 1);
        l.element(vfx::SemPosition, 0, vfx::Float, 3);
        l.element(vfx::SemColor, 0, vfx::UByte, 4);
    }
    i32 at(u8 semantic) const
    {
        i32 o = -1;
        layout.find_element(semantic, 0, &o);
        return o;
    }
    // Stores a fraction of the life in 16 bits, cut off rather than rounded: 0.25 becomes 16383 of
    // 65535. Keep the fraction within 0 to 1, as converting a float outside the range of u16 is
    // undefined.
    void set_age(float a) { vfx::rec_set<u16>(r(), 0, u16(a * 65535.0f)); }
    void set_vec(u8 semantic, const Vector3& v) { vfx::rec_set(r(), at(semantic), v); }
    Vector3 vec(u8 semantic) const { return vfx::rec_get<Vector3>(bytes.data(), at(semantic)); }
    // Red is the low byte and alpha the high one, which is why the checks take alpha with color()
    // >> 24.
    u32 color() const { return vfx::rec_get<u32>(bytes.data(), at(vfx::SemColor)); }
    u8* r() { return bytes.data(); }

    vfx::Data::Layout layout;
    std::vector<u8> bytes;
};

using EffectorTest = VfxTest;

TEST_F(EffectorTest, kinematics_integrates_with_the_velocity_before_each_step)
{
    vfx::Effect e;
    ASSERT_TRUE(load(e, "effect { part { emitter { type = Point single_shot = yes min_life_duration = 10 "
                        "max_life_duration = 10 } effector { type = Kinematics } } }"));
    e.activate(0.0f, 1);
    for (int i = 0; i < 10; ++i)
        e.update(0.1f);
    ASSERT_EQ(alive(e), 1u);
    const Vector3 p = vec_of(e, 0, vfx::SemPosition), v = vec_of(e, 0, vfx::SemVelocity);
    // Velocity grows by 0.5 a step, and each step moves by the velocity it began with: 0.1 x (0 +
    // 0.5 + ... + 4.5) = 2.25. Moving by the velocity after the step would give 2.75.
    EXPECT_NEAR(p.y, 2.25f, 1e-5f);
    EXPECT_NEAR(v.y, 5.0f, 1e-5f);
    EXPECT_EQ(p.x, 0.0f);
}

TEST_F(EffectorTest, orbit_turns_velocities_into_the_tangent)
{
    struct Case {
        Vector3 v, expected;
    };
    // The radius points along x, so the tangent is the z axis. The speed of 2 is kept and the sign
    // follows the side the velocity already leans to; with no share along the tangent, as in the
    // last case, it goes to -z.
    const Case cases[] = {
        {{0, 0, -2}, {0, 0, -2}},
        {{0, 0, 2}, {0, 0, 2}},
        {{0, 2, 0}, {0, 0, -2}},
    };
    vfx::OrbitEffector orbit;
    orbit.reset();
    OneRecord rec(orbit);
    for (const Case& c : cases) {
        rec.set_vec(vfx::SemPosition, {1, 0, 0});
        rec.set_vec(vfx::SemVelocity, c.v);
        orbit.update(0.1f, rec.r());
        EXPECT_EQ(rec.vec(vfx::SemVelocity), c.expected) << c.v.x << " " << c.v.y << " " << c.v.z;
    }
}

TEST_F(EffectorTest, attract_carries_particles_along_the_path_to_the_target)
{
    vfx::Effect e;
    ASSERT_TRUE(load(e, "effect { part { emitter { type = Point single_shot = yes min_life_duration = 2 "
                        "max_life_duration = 2 } effector { type = Attract midpoint_k = 0.5 midpoint_offset = 0 "
                        "endpoint_offset = 0 target_deviation = 0 } } }"));
    auto* attract = static_cast<vfx::AttractEffector*>(e.effector(0, 0));
    ASSERT_NE(attract, nullptr);
    vfx::AttractEffector::set_target(attract, {4, 0, 0}, {0, -3, 0});
    EXPECT_EQ(attract->target_normal, Vector3(0, -1, 0));
    vfx::AttractEffector::set_target(nullptr, {}, {}); // ignored
    e.activate(0.0f, 1);
    e.update(1.0f);
    ASSERT_EQ(alive(e), 1u);
    const Vector3 p = vec_of(e, 0, vfx::SemPosition);
    // One second of a two-second life is the halfway point. With the midpoint halfway and the
    // offsets zero the path is a straight line, so the particle stands at half of 4.
    EXPECT_NEAR(p.x, 2.0f, 1e-3f);
    EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    EXPECT_NEAR(p.z, 0.0f, 1e-4f);
    EXPECT_GT(vec_of(e, 0, vfx::SemVelocity).x, 0.0f);
}

TEST_F(EffectorTest, alpha_follows_its_envelope_and_wraps_beyond_one)
{
    vfx::AlphaEnvelopeEffector alpha;
    alpha.reset();
    OneRecord rec(alpha);
    alpha.birth_first(rec.r(), rec.layout.stride(), 1);
    EXPECT_EQ(rec.color() >> 24, 255u);
    rec.set_age(0.25f);
    // Alpha follows from the age in the record, not from the time step: the default envelope
    // starts at 1 and has reached 0.75 at a quarter of the life.
    alpha.update(0.1f, rec.r());
    EXPECT_EQ(rec.color() >> 24, 191u); // 255 x 0.75

    EXPECT_EQ(vfx::alpha_byte(1.1f), 24);   // 280 modulo 256
    EXPECT_EQ(vfx::alpha_byte(-0.1f), 231); // -25 modulo 256, not a negative float made unsigned
    EXPECT_EQ(vfx::alpha_byte(std::nanf("")), 0);

    // An elastic key overshoots: the byte wraps.
    VfxText t("a { key { type = 7 time = 0 val = 0 } key { time = 1 val = 1 } }");
    ASSERT_TRUE(alpha.load(t.first()));
    ASSERT_EQ(alpha.envelope.count, 2u);
    rec.set_age(0.2f);
    alpha.update(0.1f, rec.r());
    // The expected value uses the age read back from the record, so it has the same 16-bit
    // precision as the one update sees.
    const float v = Envelope::ease(7, vfx::rec_age(rec.r(), 0), 0.0f, 1.0f);
    // Without an overshoot the next check would pass with no wrap at all.
    ASSERT_GT(v, 1.0f);
    EXPECT_EQ(rec.color() >> 24, u32(i32(255.0f * v) & 0xFF));

    // A description without keys installs the defaults.
    VfxText empty("a { }");
    alpha.load(empty.first());
    EXPECT_EQ(alpha.envelope.count, 2u);
    // The elastic keys loaded before were two as well, so the count alone proves nothing; their
    // first value was 0, and the 1 here shows they were replaced.
    EXPECT_EQ(alpha.envelope.key(0).value, 1.0f);
}

TEST_F(EffectorTest, colour_scale_angle_and_velocity_envelopes)
{
    vfx::ColorEnvelopeEffector color;
    color.reset();
    VfxText keys("c { key { time = 0 r = 1 g = 0 b = 0 a = 1 } key { time = 1 r = 0 g = 0 b = 1 a = 0 } }");
    color.load(keys.first());
    OneRecord crec(color);
    color.birth_first(crec.r(), crec.layout.stride(), 1);
    // Birth writes white even though the first key is red; the keys take hold in update.
    EXPECT_EQ(crec.color(), 0xFFFFFFFFu);
    crec.set_age(0.5f);
    color.update(0.1f, crec.r());
    EXPECT_EQ(crec.color(), Color(0.5f, 0.0f, 0.5f, 0.5f).to_rgba32());

    vfx::ScaleEnvelopeEffector scale;
    scale.reset();
    OneRecord srec(scale);
    scale.birth_first(srec.r(), srec.layout.stride(), 1);
    const i32 s = srec.at(vfx::SemScale);
    EXPECT_EQ(Mathf::half_to_float(vfx::rec_get<u16>(srec.r(), s + 2)), 1.0f);

    vfx::VelocityEnvelopeEffector vel;
    VfxText vk("v { key { time = 0 val = 2 } key { time = 1 val = 0 } }");
    vel.reset();
    vel.load(vk.first());
    OneRecord vrec(vel);
    // The envelope sets the speed and is not a factor on it: at age 0.5 it gives 1, so the length
    // goes from 5 to 1, where a factor would leave 5. The direction stays, hence 3 / 4 for y / z.
    vrec.set_vec(vfx::SemVelocity, {0, 3, 4});
    vrec.set_age(0.5f);
    vel.update(0.1f, vrec.r());
    const Vector3 v = vrec.vec(vfx::SemVelocity);
    EXPECT_NEAR(v.length(), 1.0f, 1e-4f);
    EXPECT_NEAR(v.y / v.z, 0.75f, 1e-5f);

    vfx::AngleEnvelopeEffector angle;
    VfxText ak("a { key { time = 0 val = 90 } }");
    angle.reset();
    angle.load(ak.first());
    OneRecord arec(angle);
    arec.set_age(0.7f);
    angle.update(0.1f, arec.r());
    EXPECT_EQ(Mathf::half_to_float(vfx::rec_get<u16>(arec.r(), arec.at(vfx::SemAngle))), 90.0f);
}

TEST_F(EffectorTest, colour_random_blends_within_its_palette)
{
    vfx::ColorRandomEffector rnd;
    rnd.reset();
    VfxText two("c { color_count = 2 color_1 = #FF0000FF color_2 = #0000FFFF }");
    rnd.load(two.first());
    ASSERT_EQ(rnd.palette_count, 2u);
    OneRecord rec(rnd);
    rnd.activate(rec.layout, 9);
    for (int i = 0; i < 20; ++i) {
        rnd.birth_second(rec.r(), rec.layout.stride(), 1);
        const u32 c = rec.color();
        EXPECT_EQ((c >> 8) & 0xFF, 0u);                                       // no green
        // One random weight serves both channels, so what red loses blue gains; separate weights
        // would not add up to 255. The tolerance of 1 covers the conversion to bytes.
        EXPECT_NEAR(double(c & 0xFF) + double((c >> 16) & 0xFF), 255.0, 1.0); // red + blue
        EXPECT_EQ(c >> 24, 255u);
    }
    // A node without "color_count" keeps the palette.
    VfxText none("c { }");
    rnd.load(none.first());
    EXPECT_EQ(rnd.palette_count, 2u);
    // One colour is every particle's; an empty palette writes white.
    VfxText one("c { color_count = 1 color_1 = #00FF00FF }");
    rnd.load(one.first());
    rnd.birth_second(rec.r(), rec.layout.stride(), 1);
    EXPECT_EQ(rec.color(), 0xFF00FF00u);
    VfxText empty("c { color_count = 0 }");
    rnd.load(empty.first());
    EXPECT_EQ(rnd.palette_count, 0u);
    rnd.birth_second(rec.r(), rec.layout.stride(), 1);
    EXPECT_EQ(rec.color(), 0xFFFFFFFFu);
    VfxText many("c { color_count = 9 }");
    rnd.load(many.first());
    // A count above 4 is cut to 4, the most a palette takes.
    EXPECT_EQ(rnd.palette_count, 4u);
}

TEST_F(EffectorTest, the_debug_renderer_draws_a_tripod_per_particle)
{
    // The recorder isn't handed to the effect, so it must exist before the first render call.
    DebugDrawRecorder rec;
    vfx::Effect e;
    ASSERT_TRUE(load(e, "effect { part { emitter { type = Point single_shot = yes burst_count = 10 "
                        "min_life_duration = 10 max_life_duration = 10 } renderer { type = Debug } } }"));
    e.set_local_xform(Matrix4::scaling(2, 2, 2));
    e.activate(0.0f, 1);
    e.update(0.1f);
    e.render("forward", nullptr, nullptr);
    ASSERT_EQ(rec.lines.size(), 30u);
    // Red, green and blue, with red in the low byte; the first three lines are one particle's
    // tripod.
    const u32 colors[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rec.lines[i].color, colors[i]);
        EXPECT_NEAR((rec.lines[i].to - rec.lines[i].from).length(), 0.6f, 1e-6f);
    }
    e.render("shadow", nullptr, nullptr); // every pass draws again
    EXPECT_EQ(rec.lines.size(), 60u);

    vfx::DebugRenderer d;
    EXPECT_FALSE(d.edit());
    VfxText t("r { scale = 3 }");
    EXPECT_TRUE(d.load(t.first()));

    // Host space: the tripods stand where the effect places its particles.
    rec.lines.clear();
    vfx::Effect host;
    ASSERT_TRUE(load(host, "effect { part { host_space = yes emitter { type = Point single_shot = yes } "
                           "renderer { type = Debug } } }"));
    host.set_local_xform(Matrix4::make_translation(3, 0, 0));
    host.activate(0.0f, 1);
    host.update(0.1f);
    host.render("forward", nullptr, nullptr);
    ASSERT_EQ(rec.lines.size(), 3u);
    // A host-space record keeps its position relative to the effect, here 0, so the renderer has
    // to add the translation of 3.
    EXPECT_EQ(rec.lines[0].from, Vector3(3, 0, 0));
}

} // namespace
} // namespace tarnel::test
