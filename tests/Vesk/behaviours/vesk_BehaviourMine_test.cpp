// The mine: where it hovers, when it explodes (proximity, height, view, fuse), the glide of
// "push", "die", the blink patterns and a listener that ends the mine inside its broadcast.
#include "Vesk/behaviours/vesk_BehaviourMine.h"
#include "Vesk/behaviours/vesk_BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tarnel::test {
namespace {

using vesk::Behaviours;

// Mines run with fake mesh and effect parts; the explosion is observed through the broadcast
// "vesk.MineExplosion" and the death of the entity.
class MineTest : public BehaviourTest {
protected:
    // The default height of 0 switches the bobbing off, so a test that gives no vars can compare
    // positions exactly.
    Handle mine(const Vector3& at, const std::string& vars = "mine_height:n = 0")
    {
        const std::string t =
            behaviour_type("vesk.Mine", "part { type:s = \"StaticMesh\" } part { type:s = \"VisualFX\" } "
                                        "tags:s = \"Enemy,Mine\" var { " +
                                            vars + " }");
        const Handle e = spawn(t.c_str(), at3(at));
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
        // function that returns a handle.
        EXPECT_NE(e, game::InvalidHandle);
        return e;
    }
    static Matrix4 at3(const Vector3& p) { return Matrix4::make_translation(p.x, p.y, p.z); }
    size_t explosions() const { return broadcasts.of("vesk.MineExplosion").size(); }
};

TEST_F(MineTest, hovers_over_the_ground_point_or_its_own_height_and_tumbles)
{
    // Cells are 10 units wide, so {0, 10} covers x 0 to 10 and z 100 to 110, where the first two
    // mines hover. The mine at x 50 further down lies in another cell with ground 0.
    script().ground[{0, 10}] = 3.0f;
    player = Vector3(0, 500, 0); // far above: nothing explodes
    const Handle low = mine(Vector3(5, 4, 100));
    const Handle high = mine(Vector3(5, 20, 100));
    step(40);
    for (Handle e : {low, high}) {
        vesk::Mine* m = behaviour<vesk::Mine>(e);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->_bob_amplitude, 0.0f);
        EXPECT_EQ(position(e).x, 5.0f);
        EXPECT_EQ(position(e).z, 100.0f);
        for (f32 speed : {m->_yaw_speed, m->_roll_speed}) {
            // The speeds are drawn between 35 and 65 degrees a second, kept in radians; the
            // factors just off 1 allow for rounding in the conversion.
            EXPECT_GE(speed, 35.0f * Mathf::DegToRad * 0.9999f);
            EXPECT_LE(speed, 65.0f * Mathf::DegToRad * 1.0001f);
        }
    }
    EXPECT_EQ(position(low).y, 3.0f);
    EXPECT_EQ(position(high).y, 20.0f);

    // With a height the mine bobs about its base, within the amplitude.
    const Handle bobbing = mine(Vector3(50, 0, 100), "mine_height:n = 10");
    vesk::Mine* m = behaviour<vesk::Mine>(bobbing);
    const f32 base = m->_base.y;
    // A height of 10 over ground 0 is varied by up to a fifth either way, so the base lies from 8
    // to below 12.
    EXPECT_GE(base, 8.0f);
    EXPECT_LT(base, 12.0f);
    f32 lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 200; ++i) {
        step();
        lo = std::min(lo, position(bobbing).y);
        hi = std::max(hi, position(bobbing).y);
    }
    EXPECT_LE(hi - base, m->_bob_amplitude + 1e-4f);
    EXPECT_LT(lo, hi);
}

TEST_F(MineTest, detonation_table)
{
    // The mine stands at (0, 0, 100). At 20 units with the player 4 above it explodes, at 6 above
    // it does not, and 20 below still counts. In each of the last three rows one condition alone
    // fails: height, distance (60 units), or view with the camera at z 120 looking away.
    const struct Case {
        const char* what;
        Vector3 player;
        Vector3 camera;
        bool explodes;
    } cases[] = {
        {"in range, low, in view", {0, 4, 80}, {0, 4, 70}, true},
        {"player below", {0, -20, 80}, {0, 4, 70}, true},
        {"6 above", {0, 6, 80}, {0, 4, 70}, false},
        {"out of range", {0, 0, 40}, {0, 0, 30}, false},
        {"behind the camera", {0, 0, 80}, {0, 0, 120}, false},
    };
    for (const Case& c : cases) {
        broadcasts.events.clear();
        const Handle e = mine(Vector3(0, 0, 100));
        player = c.player;
        look(c.camera, Vector3(0, 0, 1));
        step(3);
        EXPECT_EQ(explosions(), c.explodes ? 1u : 0u) << c.what;
        EXPECT_EQ(game::IsEntityAlive(e), !c.explodes) << c.what;
        if (c.explodes) {
            EXPECT_EQ(broadcasts.of("vesk.MineExplosion")[0].get_handle(core::hash_string("mine")), e) << c.what;
        }
        // A mine that did not explode would still be there in the next row and could add its own
        // explosion to the count.
        game::KillEntity(e);
    }
}

TEST_F(MineTest, fuse_explodes_in_the_first_update_past_the_timer_wherever_the_player_is)
{
    const Handle e = mine(Vector3(0, 0, 100));
    // 1100 units away, so nearness cannot set it off and only the fuse is left.
    player = Vector3(0, 0, -1000);
    step(3);
    // The command reads the entity var, so the var has to be set before "set_timer" is sent.
    set_var(e, "timer", 3.0f);
    send(e, "set_timer");
    // 192 steps of 1/64 s add up to 3 with no rounding, because 1/64 is exact in binary. The mine
    // explodes only when its clock is past the timer, so it survives this step and goes in the
    // next, at 3.015625.
    step(192); // the clock reaches exactly 3
    EXPECT_TRUE(game::IsEntityAlive(e));
    EXPECT_EQ(explosions(), 0u);
    step();
    EXPECT_FALSE(game::IsEntityAlive(e));
    EXPECT_EQ(explosions(), 1u);
    step(10);
    EXPECT_EQ(explosions(), 1u);
}

TEST_F(MineTest, a_listener_may_end_the_mine_inside_the_broadcast)
{
    const Handle e = mine(Vector3(0, 0, 100));
    int kills = 0;
    // The listener captures a local by reference; TearDown clears it before it kills the remaining
    // entities, since by then the local no longer exists.
    broadcasts.on_broadcast = [&](const game::Event& ev) {
        if (ev.id == ShortName("vesk.MineExplosion")) {
            game::KillEntity(ev.get_handle(core::hash_string("mine")));
            ++kills;
        }
    };
    player = Vector3(0, 0, 90);
    look(Vector3(0, 0, 80), Vector3(0, 0, 1));
    step(5);
    // One call shows that killing the mine from inside its own broadcast does not bring a second
    // explosion.
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(explosions(), 1u);
    EXPECT_FALSE(game::IsEntityAlive(e));
}

TEST_F(MineTest, push_glides_on_the_ease_out_and_die_drops_only_the_effects)
{
    const Handle e = mine(Vector3(2, 0, 100));
    player = Vector3(0, 500, 0);
    step(3);
    // Only the target height is given, so x and z must keep the mine's own 2 and 100.
    set_var(e, "push_pos_y", 10.0f);
    send(e, "push");
    step(32); // half of the default second
    // At half time the share covered is 1 - 0.5^5 = 0.96875, a fifth-power ease-out, so the mine
    // is already at 9.6875 of 10.
    EXPECT_NEAR(position(e).y, 0.96875f * 10.0f, 1e-4f);
    EXPECT_EQ(position(e).x, 2.0f);
    EXPECT_EQ(position(e).z, 100.0f);
    // 72 steps in all are 1.125 s, past the end of the glide, where the mine must sit exactly on
    // its target and clear the flag.
    step(40);
    EXPECT_EQ(position(e).y, 10.0f);
    EXPECT_FALSE(behaviour<vesk::Mine>(e)->_pushing);

    ASSERT_NE(part_of(e, "VisualFX"), game::InvalidHandle);
    // The command acts at once: the effect part is gone with no step in between.
    send(e, "die");
    EXPECT_EQ(part_of(e, "VisualFX"), game::InvalidHandle);
    EXPECT_NE(part_of(e, "StaticMesh"), game::InvalidHandle);
    step(3);
    EXPECT_TRUE(game::IsEntityAlive(e));
}

TEST_F(MineTest, blink_is_fast_only_while_the_player_closes_in_forward)
{
    const Handle e = mine(Vector3(0, 0, 100));
    vesk::Mine* m = behaviour<vesk::Mine>(e);
    // Level with the mine along z (time to reach 0), high above it.
    player = Vector3(0, 100, 100);
    // The velocity is only reported; move_player stays false, so the player holds its place and
    // the time to reach the mine stays 0. That gives the shortest blink.
    player_velocity = Vector3(0, 0, 30);
    step(200);
    EXPECT_FLOAT_EQ(m->_glow.fade_in, 0.03f);
    EXPECT_FLOAT_EQ(m->_glow.hold, 0.009f);
    EXPECT_FLOAT_EQ(m->_glow.fade_out, 0.03f);
    EXPECT_EQ(m->_glow.pause, 0.0f);
    EXPECT_GE(script().glow, 0.0f);
    EXPECT_TRUE(std::count_if(script().calls.begin(), script().calls.end(), [](const SeamCall& c) {
                    return c.text.rfind("mesh.set_param GlowIntensity", 0) == 0;
                }) > 100);

    // Moving backward: the calm pattern, never a negative time.
    player = Vector3(0, 100, 90);
    player_velocity = Vector3(0, 0, -30);
    // The calm pattern lasts 0.5 + 0.3 + 0.5 + 0.2 = 1.5 s, so 200 steps, about 3.1 s, let the
    // fast one run out first. The record is not cleared, so the loop below checks the glow values
    // of both phases.
    step(200);
    EXPECT_EQ(m->_glow.fade_in, 0.5f);
    EXPECT_EQ(m->_glow.hold, 0.3f);
    EXPECT_EQ(m->_glow.fade_out, 0.5f);
    EXPECT_EQ(m->_glow.pause, 0.2f);
    for (const SeamCall& c : script().calls)
        ASSERT_EQ(c.text.find("GlowIntensity -"), std::string::npos) << c.text;

    // A fuse blinks faster as it burns.
    set_var(e, "timer", 3.0f);
    send(e, "set_timer");
    // 150 steps burn about 2.3 of the 3 s. The player still moves backward, so the faster blink
    // can come only from the fuse, and it lies between the calm 0.5 and the fastest 0.03.
    step(150);
    EXPECT_LT(m->_glow.fade_in, 0.15f);
    EXPECT_GT(m->_glow.fade_in, 0.03f);
}

TEST_F(MineTest, a_bob_period_not_above_zero_takes_the_default)
{
    for (const char* period : {"0", "-1"}) {
        // Clears the log, so the warning from the first period cannot pass for the second.
        forget();
        const Handle e = mine(Vector3(0, 0, 100), std::string("mine_height:n = 10 mine_dy_period:n = ") + period);
        EXPECT_TRUE(logged('W', "mine_dy_period")) << period;
        EXPECT_EQ(behaviour<vesk::Mine>(e)->_bob_period, 2.0f);
        step(5);
        // A period of 0 used as a divisor would make the height infinite or not a number, which
        // would show here.
        EXPECT_TRUE(std::isfinite(position(e).y));
    }
}

} // namespace
} // namespace tarnel::test
