// Effects: loading descriptions, activation, emission, ageing and removal, fading, restarts and
// refused descriptions.
#include "Engine/Visualization30/VisualFX/vfx_TestSupport.h"

namespace tarnel::test {
namespace {

// Counts its per-particle updates.
class CountingEffector final : public vfx::Effector {
public:
    const char* type_name() const override { return "TestCounting"; }
    // Ignores the step and the record; a call leaves no trace but the count.
    void update(float, u8*) override { ++updates(); }
    static int& updates()
    {
        // One count for all instances, because a test never holds the effector that loading
        // creates through the factory.
        static int n = 0;
        return n;
    }
};

// Lets descriptions name the counting effector and sets its shared count to zero before each test,
// so that no test depends on the ones before it.
class EffectTest : public VfxTest {
protected:
    void SetUp() override
    {
        VfxTest::SetUp();
        // The cast gives the lambda the base pointer as its return type instead of
        // CountingEffector*.
        vfx::register_effector("TestCounting", [] { return static_cast<vfx::Effector*>(new CountingEffector); });
        CountingEffector::updates() = 0;
    }
    // One part with one Point emitter of the given keys (and more component nodes after it).
    static std::string point_effect(const std::string& emitter_keys, const std::string& more = "",
                                    const std::string& part_keys = "")
    {
        // The part's keys come before the emitter and the extra nodes after its closing brace, so
        // both belong to the part and not to the emitter.
        return "effect { part { " + part_keys + " emitter { type = Point " + emitter_keys + " } " + more + " } }";
    }
};

TEST_F(EffectTest, a_rate_emitter_spreads_its_bursts_over_the_step)
{
    vfx::Effect e;
    // Lives of 10 outlast all the steps below, so the number alive equals the number emitted.
    ASSERT_TRUE(load(e, point_effect("rate = 2 min_life_duration = 10 max_life_duration = 10")));
    e.activate(0.0f, 7);
    // A duration of 0 means no practical limit: the remaining life is set to 1000000.
    EXPECT_EQ(e.life_remaining(), 1000000.0f);
    // At rate 2 a burst is worth 0.5. The step is taken off the accumulator, and each burst adds
    // 0.5 back until it is no longer negative.
    e.update(1.6f);
    EXPECT_EQ(alive(e), 4u); // accumulator -1.6, -1.1, -0.6, -0.1, then 0.4
    EXPECT_FLOAT_EQ(part(e).emitters[0]->accumulator, 0.4f);
    e.update(0.3f); // 0.1: nothing
    EXPECT_EQ(alive(e), 4u);
    e.update(0.2f); // -0.1: one
    EXPECT_EQ(alive(e), 5u);

    // The first step after activation emits however small it is.
    vfx::Effect f;
    ASSERT_TRUE(load(f, point_effect("rate = 1 min_life_duration = 10 max_life_duration = 10")));
    f.activate(0.0f, 7);
    // With nothing in the accumulator, 0.001 is enough to make it negative, and that owes one
    // burst.
    f.update(0.001f);
    EXPECT_EQ(alive(f), 1u);
}

TEST_F(EffectTest, single_shots_fire_once_and_full_blocks_stop_every_emission)
{
    struct Case {
        const char* keys;
        const char* part_keys;
        u32 first, later;
    };
    // The first count is taken after one second and the later one after two. A full block stays at
    // 5 because the lives of 50 free no slot in between.
    const Case cases[] = {
        {"single_shot = yes burst_count = 10", "", 10, 10},
        // A full block stops the loop, however many bursts are owed.
        {"rate = 100 burst_count = 3", "max_particle_count = 5", 5, 5},
        {"rate:n = 1e30", "max_particle_count = 5", 5, 5},
        // A negative rate emits nothing (the loop would never end).
        {"rate = -2", "", 0, 0},
        {"rate = 0", "", 0, 0},
    };
    for (const Case& c : cases) {
        vfx::Effect e;
        ASSERT_TRUE(load(
            e, point_effect(std::string(c.keys) + " min_life_duration = 50 max_life_duration = 50", "", c.part_keys)))
            << c.keys;
        e.activate(0.0f, 1);
        e.update(1.0f);
        EXPECT_EQ(alive(e), c.first) << c.keys;
        e.update(1.0f);
        EXPECT_EQ(alive(e), c.later) << c.keys;
    }
}

TEST_F(EffectTest, a_particle_past_its_life_dies_in_the_step_without_effector_calls)
{
    vfx::Effect e;
    ASSERT_TRUE(load(e, point_effect("single_shot = yes min_life_duration = 2 max_life_duration = 2",
                                     "effector { type = TestCounting }")));
    e.activate(0.0f, 1);
    e.update(1.8f);
    ASSERT_EQ(alive(e), 1u);
    // Age is kept as a fraction of the life: 1.8 / 2 = 0.9. The particle emitted in this step is
    // aged by the whole step.
    EXPECT_NEAR(age_of(e, 0), 0.9f, 1e-4f);
    EXPECT_EQ(CountingEffector::updates(), 1);
    e.update(0.3f); // 1.05
    EXPECT_EQ(alive(e), 0u);
    // The count is still 1: the step that takes the age past 1 removes the particle before the
    // effector would be called.
    EXPECT_EQ(CountingEffector::updates(), 1);
}

TEST_F(EffectTest, a_fade_lets_particles_live_out_and_ends_idle_with_blocks_freed)
{
    vfx::Effect e;
    ASSERT_TRUE(load(e, point_effect("rate = 10")));
    e.activate(0.0f, 3);
    for (int i = 0; i < 5; ++i)
        e.update(0.1f);
    const u32 before = e.live_count();
    ASSERT_GT(before, 0u);
    // False asks for a fade: emission stops, but the living particles keep their remaining life.
    e.deactivate(false);
    EXPECT_TRUE(e.is_fading());
    e.update(0.1f);
    EXPECT_LE(e.live_count(), before); // no new ones
    // Twenty steps of 0.1 make 2 seconds, more than the longest default life of 1.5. The bound
    // also ends the loop if the fade never does.
    for (int i = 0; i < 20 && e.is_fading(); ++i)
        e.update(0.1f);
    EXPECT_FALSE(e.is_fading());
    EXPECT_FALSE(e.is_active());
    EXPECT_EQ(e.live_count(), 0u);
    // The particle block is given back when the fade ends, not when it begins.
    EXPECT_FALSE(part(e).particles.is_allocated());

    // A limited life runs out into a fade.
    e.activate(0.5f, 3);
    // Leaves 0.2 of the 0.5 seconds; the next step of 0.3 runs past the end and starts the fade.
    e.update(0.3f);
    EXPECT_TRUE(e.is_active());
    e.update(0.3f);
    EXPECT_TRUE(e.is_fading());
}

TEST_F(EffectTest, new_records_start_zeroed)
{
    // A Point emitter writes no Velocity: a record that reuses a dead particle's bytes must
    // still read zero.
    vfx::Effect e;
    ASSERT_TRUE(load(e, point_effect("single_shot = yes min_life_duration = 1 max_life_duration = 1",
                                     "renderer { type = Debug } effector { type = Orbit }")));
    e.activate(0.0f, 1);
    vfx::Data& d = part(e).particles;
    // Done after activation, when the block exists, and before the first emission. Any field that
    // is not written for a new record would read back as 0xAB bytes.
    std::memset(d._data, 0xAB, size_t(d.capacity) * d.stride);
    e.update(0.1f);
    ASSERT_EQ(alive(e), 1u);
    EXPECT_EQ(vec_of(e, 0, vfx::SemVelocity), Vector3());
    // Colour does not stay zero: a new record starts with every bit set.
    EXPECT_EQ(color_of(e, 0), 0xFFFFFFFFu);
}

TEST_F(EffectTest, loading_defaults_and_structure)
{
    vfx::Effect e;
    // A description without any part still gives one part, with the default particle count and no
    // emitters.
    EXPECT_TRUE(load(e, "effect { uid = x }"));
    ASSERT_EQ(e.part_count(), 1u);
    EXPECT_EQ(part(e).max_particle_count, 1024u);
    EXPECT_EQ(part(e).emitters.count(), 0u);

    // Alpha is clamped to 0 to 1 on its way to the parts: 1.5 becomes 1 and -0.2 becomes 0.
    e.set_alpha(1.5f);
    EXPECT_EQ(part(e).alpha, 1.0f);
    e.set_alpha(-0.2f);
    EXPECT_EQ(part(e).alpha, 0.0f);
    EXPECT_EQ(e.radius(), 10.0f);
    e.set_radius(0.0f);
    // A radius has to be greater than epsilon, so 0 raises the assertion.
    EXPECT_TRUE(asserts.saw("r > Mathf::Epsilon"));

    // As a scene node: its name, and bounds of its radius around its position.
    EXPECT_STREQ(e.type_name().c_str(), "vfx.Effect");
    e.set_local_xform(Matrix4::make_translation(1, 2, 3));
    e.set_radius(2.0f);
    EXPECT_EQ(e.world_sphere().center, Vector3(1, 2, 3));
    EXPECT_EQ(e.world_sphere().r, 2.0f);
    // The box is the position plus and minus the radius on each axis: 1 - 2 = -1 and 1 + 2 = 3 for
    // x.
    EXPECT_EQ(e.world_box().min_pt, Vector3(-1, 0, 1));
    EXPECT_EQ(e.world_box().max_pt, Vector3(3, 4, 5));
    // An index past the effectors and an index past the parts both answer null.
    EXPECT_EQ(e.effector(0, 0), nullptr);
    EXPECT_EQ(e.effector(3, 0), nullptr);

    // Per-part keys, and a part without components gets the effect's own elements.
    ASSERT_TRUE(load(e, "effect { part { host_space = yes max_particle_count = 8 sort_mode = 1 } part { } }"));
    // Loading again replaces the earlier part instead of adding to it, so the count is 2 and not
    // 3.
    ASSERT_EQ(e.part_count(), 2u);
    EXPECT_TRUE(part(e).host_space);
    EXPECT_EQ(part(e).max_particle_count, 8u);
    EXPECT_EQ(part(e).sort_mode, 1);
    // 20 bytes is the smallest record, the one without any component's additions; the pool limits
    // further down are reckoned with it.
    EXPECT_EQ(part(e).layout.stride(), 20u);
}

TEST_F(EffectTest, unknown_types_missing_types_and_extra_parts_are_skipped)
{
    vfx::Effect e;
    // An unknown type is skipped and the list goes on.
    EXPECT_TRUE(
        load(e, "effect { part { emitter { type = Nowhere } emitter { type = Ray } renderer { type = Debug } } }"));
    EXPECT_TRUE(logged('W', "\"Nowhere\""));
    ASSERT_EQ(part(e).emitters.count(), 1u);
    EXPECT_STREQ(part(e).emitters[0]->type_name(), "Ray");
    EXPECT_EQ(part(e).renderers.count(), 1u);

    // A node without "type" ends its list; the other lists still load.
    EXPECT_FALSE(
        load(e, "effect { part { emitter { rate = 3 } emitter { type = Point } effector { type = Kinematics } } }"));
    // The nameless node came first, so the valid Point emitter after it is dropped too. Loading
    // answers false, yet the effectors list is read.
    EXPECT_EQ(part(e).emitters.count(), 0u);
    EXPECT_EQ(part(e).effectors.count(), 1u);

    // A fifth part is ignored.
    std::string five = "effect {";
    // Each part carries its own number as its particle limit, so the limit of 4 in the last kept
    // part shows that the first four were kept in order.
    for (int i = 0; i < 5; ++i)
        five += " part { max_particle_count = " + std::to_string(i + 1) + " emitter { type = Omni } }";
    EXPECT_TRUE(load(e, five + " }"));
    ASSERT_EQ(e.part_count(), 4u);
    EXPECT_EQ(part(e, 3).max_particle_count, 4u);
    EXPECT_TRUE(logged('W', "at most 4 parts"));
    e.activate(0.0f, 1);
    e.update(0.5f);
    // One particle from each of the four kept parts; a fifth would show here.
    EXPECT_EQ(e.live_count(), 4u);
}

TEST_F(EffectTest, descriptions_that_the_pool_or_the_ageing_cannot_take_are_refused)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Sizes are checked as count times record size: 200000 x 20 is 4000000 bytes. The last two
    // rows give the rate as float bits for a NaN and an infinity.
    const Case cases[] = {
        // 0x10000000 x 20 bytes passes 32 bits.
        {"effect { part { max_particle_count = 268435456 } }", "more than the particle pool holds"},
        {"effect { part { max_particle_count = 200000 } }", "more than the particle pool holds"},
        {"effect { part { max_particle_count = -1 } }", "more than the particle pool holds"},
        {"effect { part { emitter { type = Point min_life_duration = 0 } } }", "is not a life duration"},
        {"effect { part { emitter { type = Point max_life_duration = -1 } } }", "is not a life duration"},
        {"effect { part { emitter { type = Point max_life_duration:n = 1e30 } } }", "is not a life duration"},
        {"effect { part { emitter { type = Point rate:f = 0x7FC00000 } } }", "rate nan is not a number of particles"},
        {"effect { part { emitter { type = Point rate:f = 0x7F800000 } } }", "rate inf is not a number of particles"},
    };
    for (const Case& c : cases) {
        forget();
        vfx::Effect e;
        EXPECT_FALSE(load(e, c.text)) << c.text;
        EXPECT_TRUE(logged('E', c.message)) << c.text;
        // Widened to 64 bits before multiplying. In 32 bits, 268435456 x 20 would wrap from
        // 5368709120 to 1073741824.
        EXPECT_LE(u64(part(e).max_particle_count) * part(e).layout.stride(), u64(PoolBytes)) << c.text;
        // The rows on particle counts have no emitter, so there is no life to check. In the others
        // both durations must hold their defaults, even when only one of them was bad.
        if (part(e).emitters.count() > 0) {
            EXPECT_EQ(part(e).emitters[0]->min_life_duration, 1.0f);
            EXPECT_EQ(part(e).emitters[0]->max_life_duration, 1.5f);
        }
        // A refused effect must still be able to run. Nothing is expected of these steps except
        // that they finish.
        e.activate(0.0f, 1);
        e.update(0.1f);
        e.update(0.1f);
    }
}

TEST_F(EffectTest, numbers_that_are_not_finite_run_without_faults)
{
    // Every number key of every component as NaN, infinity, minus infinity or the largest float.
    const char* const values[] = {"0x7FC00000", "0x7F800000", "0xFF800000", "0x7F7FFFFF"};
    const char* const emitters[] = {"Point", "Ray", "Line", "Omni", "Cylinder", "Cone"};
    for (const char* v : values) {
        for (const char* type : emitters) {
            // Completes a key name placed right before it: "rate" + n gives "rate:f = 0x7FC00000
            // ".
            const std::string n = std::string(":f = ") + v + " ";
            // All emitter types get the same set of keys, so the text names keys that belong to
            // other types as well. Four values and six types make 24 effects.
            const std::string text = "effect { part { max_particle_count" + n + "sort_mode" + n +
                                     "emitter { type = " + type + " rate" + n + "burst_count" + n +
                                     "min_life_duration" + n + "max_life_duration" + n + "offset" + n + "length" + n +
                                     "radius" + n + "thickness" + n + "angle" + n + "axis" + n + "min_velocity" + n +
                                     "max_velocity" + n + "local_xform_offset" + n + "local_xform_hpb { x" + n +
                                     "} } "
                                     "effector { type = Kinematics acceleration_y" +
                                     n + "} effector { type = Orbit axis" + n +
                                     "} "
                                     "effector { type = Attract midpoint_k" +
                                     n + "target_deviation" + n +
                                     "} "
                                     "effector { type = AlphaEnvelope key { type" +
                                     n + "time" + n + "val" + n +
                                     "} key { time = 1 } } "
                                     "effector { type = ColorEnvelope key { time = 0 r" +
                                     n + "} key { time" + n + "a" + n +
                                     "} } "
                                     "effector { type = AngleEnvelope key { val" +
                                     n +
                                     "} key { time = 1 val = 2 } } "
                                     "effector { type = ScaleEnvelope key { val" +
                                     n +
                                     "} key { time = 1 val = 2 } } "
                                     "effector { type = VelocityEnvelope key { val" +
                                     n +
                                     "} key { time = 1 val = 2 } } "
                                     "renderer { type = Debug } } part { emitter { type = Point } "
                                     "effector { type = ColorRandom color_count" +
                                     n + "} } }";
            DebugDrawRecorder draw;
            vfx::Effect e;
            // The result is left unchecked on purpose, since some of these values are refused; the
            // effect has to run either way.
            load(e, text);
            e.set_local_xform(Matrix4::make_translation(1, 2, 3));
            e.activate(0.0f, 5);
            // Covers an ordinary step, a long one, a step of zero, and one of 3 seconds that
            // outlasts the default lives.
            for (float dt : {0.016f, 0.5f, 0.0f, 3.0f})
                e.update(dt);
            e.render("forward", nullptr, nullptr);
            // Whatever limit the part ended up with after loading, the living particles must stay
            // within it.
            EXPECT_LE(e.live_count(), part(e).max_particle_count) << v << " " << type;
        }
    }
    // Nothing is reported per particle.
    for (const std::string& a : asserts.expressions)
        ADD_FAILURE() << a;
}

TEST_F(EffectTest, adding_a_component_to_a_running_effect_restarts_it)
{
    vfx::Effect e;
    ASSERT_TRUE(load(e, point_effect("rate = 10 min_life_duration = 10 max_life_duration = 10")));
    // Starts with a limited life of 2 seconds, so that the restart below can be told from an
    // effect that merely kept running.
    e.activate(2.0f, 5);
    e.update(0.5f);
    ASSERT_GT(alive(e), 1u);
    ASSERT_NE(e.add_renderer(0, "Debug"), nullptr);
    EXPECT_TRUE(e.is_active());
    // Adding a component drops the living particles, and the effect stays active with an empty
    // block.
    EXPECT_EQ(alive(e), 0u);
    // The restart is without a time limit: the 2 seconds given at activation are not carried over.
    EXPECT_EQ(e.life_remaining(), 1000000.0f);
    e.update(0.01f);
    // At rate 10 a burst is worth 0.1, yet a step of 0.01 emits one, because the restart makes
    // this a first step again.
    EXPECT_EQ(alive(e), 1u);
    // An unknown type and a part index out of range both answer null.
    EXPECT_EQ(e.add_renderer(0, "Nowhere"), nullptr);
    EXPECT_EQ(e.add_emitter(7, "Point"), nullptr);
    // True ends the effect at once and frees the block in the same call, without a fade.
    e.deactivate(true);
    EXPECT_FALSE(part(e).particles.is_allocated());
    e.deactivate(true);
    // Deactivation needs an active effect, so the second call raises the assertion.
    EXPECT_TRUE(asserts.saw("_is_active"));
}

} // namespace
} // namespace tarnel::test
