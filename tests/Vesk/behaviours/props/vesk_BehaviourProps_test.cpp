// The flow's trailing and aiming of its attract effector, the breakable obstacle's two commands
// and the growing explosion.
#include "Engine/Visualization30/VisualFX/vfx_Effectors.h"
#include "Vesk/behaviours/props/vesk_BehaviourBreakableObstacle.h"
#include "Vesk/behaviours/props/vesk_BehaviourExplosion.h"
#include "Vesk/behaviours/props/vesk_BehaviourFlow.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace tarnel::test {
namespace {

using vesk::Behaviours;

// The angle in radians between two vectors of any non-zero length, since both are normalised
// first. That lets a caller overwrite one component of a direction and pass it on without
// rescaling.
f32 angle(const Vector3& a, const Vector3& b)
{
    const f32 c = Vector3::dot(Vector3::normalized_copy(a), Vector3::normalized_copy(b));
    // Rounding can push the dot product of two nearly parallel unit vectors just past 1, where
    // acos returns NaN; the clamp keeps it in range.
    return std::acos(std::max(-1.0f, std::min(1.0f, c)));
}

// Fixture for the three props. Each test spawns a behaviour whose engine parts are scripted, steps
// time or sends a command, then reads the orders its parts received, the attractor's fields or the
// entities left alive.
class Props : public BehaviourTest {
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        script().effector_at_0 = &attractor;
        shared_type("FuelSmall", "tags:s = \"Fuel\"");
        shared_type("BreakStone", "");
        shared_type("Dust-7", "");
        // These generators are static and so outlive a test; resetting them keeps the draws
        // independent of which tests ran before.
        vesk::BreakableObstacle::turn_random().reset();
        vesk::BreakableObstacle::lift_random().reset();
        vesk::BreakableObstacle::drop_random().reset();
    }
    Handle flow(const Vector3& at)
    {
        const Handle e = spawn(behaviour_type("vesk.Flow", "part { type:s = \"VisualFX\" }").c_str(),
                               Matrix4::make_translation(at.x, at.y, at.z));
        EXPECT_NE(e, game::InvalidHandle);
        return e;
    }
    // The text in vars is pasted into the type's var block. The spawn height of 2 matters: tests
    // use it to tell a position taken from the obstacle from one dropped to the ground or raised
    // by an offset.
    Handle obstacle(const std::string& vars = "", bool with_mesh = true)
    {
        const std::string parts = std::string(with_mesh ? "part { type:s = \"BreakableMesh\" } " : "") +
                                  "part { type:s = \"Collider\" } tags:s = \"Obstacle,Breakable\" var { " + vars + " }";
        return spawn(behaviour_type("vesk.BreakableObstacle", parts).c_str(), Matrix4::make_translation(4, 2, 60));
    }
    // Filters the shared call log down to one part and keeps the order of the calls, so a test can
    // check the sequence as well as the content.
    std::vector<std::string> orders(Handle part)
    {
        std::vector<std::string> out;
        for (const SeamCall& c : script().calls)
            if (c.part == part)
                out.push_back(c.text);
        return out;
    }
    // Stands in for the effector that a flow finds in its effect. googletest builds a new fixture
    // for each test, so no aim is carried over from an earlier one.
    vfx::AttractEffector attractor;
};

// The flow's z is raised to the player's z minus 8 when it falls below that. With the player at
// 100, the one at 80 goes to 92 and the one at 120 stays; at 130 both reach 122. x and y are left
// alone.
TEST_F(Props, flow_trails_at_most_eight_behind_and_never_moves_back)
{
    player = Vector3(0, 0, 100);
    const Handle behind = flow(Vector3(3, 1, 80));
    const Handle ahead = flow(Vector3(3, 1, 120));
    step(3);
    EXPECT_EQ(position(behind), Vector3(3, 1, 92));
    EXPECT_EQ(position(ahead), Vector3(3, 1, 120));
    player = Vector3(0, 0, 130);
    step();
    EXPECT_EQ(position(behind), Vector3(3, 1, 122));
    EXPECT_EQ(position(ahead), Vector3(3, 1, 122));
}

TEST_F(Props, flow_below_the_socket_aims_through_its_mid_point_and_turns_gradually)
{
    player = Vector3(0, 0, 100);
    Behaviours::set_flow_socket_matrix(Matrix4::make_translation(0, 10, 100));
    const Handle e = flow(Vector3(-6, 2, 100)); // D = (-6, -8, 0), |D| = 10
    step(2);
    EXPECT_FLOAT_EQ(attractor.midpoint_k, 0.5f);
    EXPECT_FLOAT_EQ(attractor.midpoint_offset, 8.0f);
    EXPECT_FLOAT_EQ(attractor.endpoint_offset, 2.5f);
    ASSERT_TRUE(attractor.has_endpoint_direction);
    // Half sideways, away from the socket, and half up: (-1, 0, 0) plus (0, 1, 0), normalised,
    // gives about (-0.707, 0.707, 0).
    EXPECT_NEAR(attractor.endpoint_direction.x, -std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(attractor.endpoint_direction.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(attractor.endpoint_direction.z, 0.0f, 1e-6f);
    EXPECT_EQ(attractor.target, Vector3(0, 0, 100));
    EXPECT_EQ(attractor.target_normal, Vector3(0, 1, 0));
    ASSERT_TRUE(attractor.has_midpoint_direction);
    const Vector3 first = attractor.midpoint_direction;
    EXPECT_NEAR(first.x, -0.5f / std::sqrt(0.5f + 0.0f), 1e-5f);

    // Above the socket the end direction is straight up; the mid-point direction follows by
    // dt / 0.5 of its angle a step.
    game::SetEntityXform(e, Matrix4::make_translation(0.5f, 20, 110));
    step(); // re-targets
    // Sampled after the step that picks the new target, so the next step's turn is measured
    // against a goal that no longer changes. At z 110 the flow is ahead of the player and trailing
    // doesn't move it.
    const Vector3 from = attractor.midpoint_direction;
    EXPECT_EQ(attractor.endpoint_direction, Vector3(0, 1, 0));
    Vector3 n = Vector3::normalized_copy(Vector3(0.5f, 10, 10));
    // The goal is the offset from the socket, (0.5, 10, 10), normalised. Its x would be only about
    // 0.035, and the expected goal has 0.2 there instead.
    n.x = 0.2f;
    step();
    const Vector3 now = attractor.midpoint_direction;
    EXPECT_NEAR(angle(from, now), angle(from, n) * (Dt / 0.5f), 2e-3f);
}

TEST_F(Props, flow_without_its_effect_or_attractor_is_reported_and_still_trails)
{
    asserts.reset();
    script().effector_at_0 = nullptr;
    player = Vector3(0, 0, 100);
    const Handle e = flow(Vector3(0, 0, 50));
    EXPECT_TRUE(asserts.saw("_eff_attract != vfx::InvalidHandle"));
    step(2);
    EXPECT_EQ(position(e).z, 92.0f);
    asserts.reset();
    // No part at all this time, so the effect itself is what gets reported. The steps that follow
    // have no expectation of their own; they exercise updating without it.
    spawn(behaviour_type("vesk.Flow").c_str());
    EXPECT_TRUE(asserts.saw("vfx.is_valid()"));
    step(2);
}

TEST_F(Props, take_hit_throws_the_pieces_forward_drops_fuel_once)
{
    const Handle e = obstacle("hit_impulse:n = 6 break_fx:s = \"Dust-7\"");
    const Handle mesh = part_of(e, "BreakableMesh"), collider = part_of(e, "Collider");
    step(2);
    send(e, "TakeHit");
    // The order matters here: bodies are built, then their state is set, and only then are they
    // pushed.
    const std::vector<std::string> o = orders(mesh);
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0], "breakable.build_bodies");
    EXPECT_EQ(o[1], "breakable.set_body_state 1");
    float x = 1, y = 0, z = 0, s = 0;
    ASSERT_EQ(std::sscanf(o[2].c_str(), "breakable.push %f %f %f %f", &x, &y, &z, &s), 4) << o[2];
    EXPECT_EQ(x, 0.0f);
    EXPECT_NEAR(y * y + z * z, 1.0f, 1e-5f);
    // The push lies in the YZ plane with unit length, and its rise over its forward part is drawn
    // from 0.1 up to 0.6. The small slack allows for the direction being printed and parsed back.
    EXPECT_GE(y / z, 0.1f - 1e-5f);
    EXPECT_LT(y / z, 0.6f);
    EXPECT_EQ(s, 6.0f);
    EXPECT_EQ(part_of(e, "Collider"), game::InvalidHandle);
    EXPECT_NE(
        std::find(game_fake("Collider", 238).destroyed.begin(), game_fake("Collider", 238).destroyed.end(), collider),
        game_fake("Collider", 238).destroyed.end());
    const std::vector<Handle> dust = alive_of_type("Dust-7");
    ASSERT_EQ(dust.size(), 1u);
    EXPECT_EQ(position(dust[0]), position(e));
    const std::vector<Handle> fuel = alive_of_type("FuelSmall");
    ASSERT_GE(fuel.size(), 1u);
    ASSERT_LE(fuel.size(), 2u);
    for (Handle f : fuel)
        EXPECT_EQ(position(f), Vector3(4, 0, 60));

    // Once broken, the obstacle ignores both commands: no part orders, no more fuel and no second
    // effect.
    script().calls.clear();
    send(e, "TakeHit");
    send(e, "BreakApart");
    EXPECT_TRUE(script().calls.empty());
    EXPECT_EQ(alive_of_type("FuelSmall").size(), fuel.size());
    EXPECT_TRUE(alive_of_type("BreakStone").empty());

    // Over many obstacles both drop counts come up.
    std::set<size_t> counts;
    for (int i = 0; i < 20; ++i) {
        game::KillAllEntities();
        // The zero-length update follows the kill so that the last round's fuel is gone before
        // this round's is counted, without any time passing.
        game::UpdateEntities(0.0f);
        const Handle o2 = obstacle();
        send(o2, "TakeHit");
        counts.insert(alive_of_type("FuelSmall").size());
        EXPECT_EQ(alive_of_type("BreakStone").size(), 1u); // the default break effect
    }
    EXPECT_EQ(counts, (std::set<size_t>{1, 2}));
}

TEST_F(Props, break_apart_scatters_only_with_an_impulse_and_keeps_a_disabled_collider)
{
    const Handle e = obstacle("break_impulse:n = 9 break_offset:n = 1.5");
    const Handle mesh = part_of(e, "BreakableMesh"), collider = part_of(e, "Collider");
    send(e, "BreakApart");
    // The blast centre is the obstacle's position raised by break_offset, 2 + 1.5 = 3.5, and the
    // last number is the impulse.
    EXPECT_EQ(orders(mesh), (std::vector<std::string>{"breakable.build_bodies", "breakable.set_body_state 1",
                                                      "breakable.explode 4 3.5 60 9"}));
    // Unlike TakeHit, which destroys the collider, BreakApart only disables it, so the part can
    // still be found on the entity.
    EXPECT_EQ(orders(collider), (std::vector<std::string>{"collider.set_enabled 0"}));
    EXPECT_EQ(part_of(e, "Collider"), collider);
    EXPECT_EQ(alive_of_type("BreakStone").size(), 1u);
    EXPECT_TRUE(alive_of_type("FuelSmall").empty());
    send(e, "TakeHit");
    EXPECT_TRUE(alive_of_type("FuelSmall").empty());

    const Handle plain = obstacle();
    script().calls.clear();
    send(plain, "BreakApart");
    EXPECT_EQ(orders(part_of(plain, "BreakableMesh")),
              (std::vector<std::string>{"breakable.build_bodies", "breakable.set_body_state 1"}));

    // Without a BreakableMesh part the obstacle still breaks.
    const Handle bare = obstacle("", false);
    script().calls.clear();
    send(bare, "TakeHit");
    EXPECT_EQ(part_of(bare, "Collider"), game::InvalidHandle);
    // Neither earlier obstacle dropped any fuel, so whatever is alive now came from this one.
    EXPECT_FALSE(alive_of_type("FuelSmall").empty());
    // rfind with position 0 matches only at the start, so this rejects any order with the
    // breakable prefix.
    for (const SeamCall& c : script().calls)
        EXPECT_NE(c.text.rfind("breakable.", 0), 0u) << c.text;
    EXPECT_TRUE(behaviour<vesk::BreakableObstacle>(bare)->_broken);
}

TEST_F(Props, break_fx_longer_than_a_short_name_is_cut_with_a_warning)
{
    const Handle e = obstacle("break_fx:s = \"" + std::string(30, 'd') + "\"");
    // The warning is already there after the spawn, before any command is sent.
    EXPECT_TRUE(logged('W', "cut to 27 characters"));
    EXPECT_EQ(std::string(behaviour<vesk::BreakableObstacle>(e)->_break_fx.c_str()), std::string(27, 'd'));
    // An empty one spawns nothing.
    const Handle quiet = obstacle("break_fx:s = \"\"");
    send(quiet, "TakeHit");
    EXPECT_TRUE(alive_of_type("BreakStone").empty());
}

TEST_F(Props, explosion_grows_on_the_square_and_ends_at_its_duration)
{
    const Handle e =
        spawn(behaviour_type("vesk.Explosion", "part { type:s = \"Collider\" } tags:s = \"Explosion\"").c_str());
    const Handle collider = part_of(e, "Collider");
    step(); // the frame its part was added
    // The step before this one gives the collider no order, hence 16 orders after 17 steps.
    step(16);
    const std::vector<std::string> o = orders(collider);
    ASSERT_EQ(o.size(), 16u);
    // Halfway through, the scale is 0.1 + 9.9 * 0.5 * 0.5 = 2.575, the same on each axis by
    // default.
    EXPECT_EQ(o.back(), "collider.set_local_xform 2.575 2.575 2.575");
    // This makes 31 counted steps, one short of the end; the next one removes the entity.
    step(15);
    EXPECT_TRUE(game::IsEntityAlive(e));
    step();
    EXPECT_FALSE(game::IsEntityAlive(e));

    const Handle wide =
        spawn(behaviour_type("vesk.Explosion", "part { type:s = \"Collider\" } var { "
                                               "explosion_horz_range:n = 20.1 explosion_vert_range:n = 4.1 "
                                               "explosion_duration:n = 1 }")
                  .c_str());
    // One step for the added part and 32 counted ones, which is half of the longer duration.
    // Horizontally that gives 0.1 + 20 * 0.25 = 5.1 and vertically 0.1 + 4 * 0.25 = 1.1.
    step(33);
    EXPECT_EQ(orders(part_of(wide, "Collider")).back(), "collider.set_local_xform 5.1 1.1 5.1");

    asserts.reset();
    const Handle bare = spawn(behaviour_type("vesk.Explosion").c_str());
    EXPECT_TRUE(asserts.saw("_collider.is_valid()"));
    // Without a collider there is nothing to scale, yet the duration still runs out; 40 steps is
    // comfortably past the default.
    step(40);
    EXPECT_FALSE(game::IsEntityAlive(bare));
}

} // namespace
} // namespace tarnel::test
