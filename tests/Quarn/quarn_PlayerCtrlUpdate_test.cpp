// The player-control part's update at the fixed step of 1/64 s: fuel, jumps and landings,
// gliding over the ground, the obstacle sweep (enemies, debris, glancing and head-on walls,
// floors), the run speed's build-up, speed-up against slow-down, touch against key steering, and
// the side walls of the real physics world.
#include "quarn_PlayerCtrlTestSupport.h"

#include "Core/math/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarnel::test {
namespace player_ctrl_update_test {

// The same numbers as the Windows virtual-key codes of the arrows, used as keys of the override
// table.
constexpr u32 KeyLeft = 0x25, KeyRight = 0x27, KeyUp = 0x26, KeyDown = 0x28;

TEST_F(PlayerCtrlTest, below_zero_fuel_nothing_moves_outside_the_ground_death)
{
    runner("movement { run { speed = 4 } }");
    // Written straight into the record, so none of the work of entering a state takes place.
    rec()._state = PlayerCtrlPart::State::Run;
    rec()._fuel = -1.0f;
    // A known amount, so any drain during the steps would show.
    rec()._energy = 10.0f;
    const Vector3 p = where();
    // An eighth of a second, in which a run at speed 4 would cover up to 0.5; the exact comparison
    // below leaves no room for even a small move.
    step(8);
    EXPECT_EQ(where(), p);
    EXPECT_EQ(rec()._energy, 10.0f);
    EXPECT_TRUE(RunnerScript::get().started.empty());
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::Run);
}

TEST_F(PlayerCtrlTest, running_out_of_fuel_reports_once_and_idles)
{
    // 64 a second is 1 per update of 1/64 s, so 1.5 goes to 0.5 and then to -0.5: the fuel runs
    // out in the second update.
    runner("movement { run { fuel_consumption = 64 } }");
    rec()._state = PlayerCtrlPart::State::Run;
    rec()._fuel = 1.5f;
    step(2);
    RunnerScript& s = RunnerScript::get();
    ASSERT_EQ(count(s.notified, "quarn.FuelDepleted"), 1u);
    EXPECT_EQ(s.notified.back().get_handle(hash("part")), ctrl);
    EXPECT_EQ(s.started.back(), "idle/0");
    // More updates with the fuel already below zero must not repeat the report.
    step(3);
    EXPECT_EQ(count(s.notified, "quarn.FuelDepleted"), 1u);
}

TEST_F(PlayerCtrlTest, a_jump_lifts_by_its_speed_and_landing_reports_once)
{
    // With no fade-in the first update already rises at the full 8, which is 8 / 64 = 0.125.
    runner("movement { run { speed = 0 } jump { fadein_duration = 0 max_speed = 8 max_duration = 0.25 "
           "min_duration = 0 fadeout_duration = 0 } fall { acceleration = 20 max_velocity = 100 } }");
    RunnerScript& s = RunnerScript::get();
    step(); // settle on the ground
    // Settling may itself report a landing, which must not be counted as the jump's.
    s.notified.clear();
    ASSERT_TRUE(rec().activate_jump());
    const f32 y0 = where().y;
    step();
    EXPECT_NEAR(where().y - y0, 8.0f * Dt, 1e-5f);
    // Gravity must not build up while the jump still lifts.
    EXPECT_EQ(rec()._fall_velocity, 0.0f);
    int n = 0;
    // The limit stops a runner that never lands from hanging the test. At most 2 of height (8 for
    // 0.25 s) and the fall at 20 take about 0.7 s, some 45 updates.
    while (count(s.notified, "quarn.PlayerGrounded") == 0 && n < 200) {
        step();
        ++n;
    }
    ASSERT_EQ(count(s.notified, "quarn.PlayerGrounded"), 1u);
    const f32 landing = s.notified.back().get_float(hash("fall_velocity"));
    EXPECT_GT(landing, 0.0f);
    EXPECT_NEAR(where().y, 0.0f, 1e-5f);
    step(10);
    EXPECT_EQ(count(s.notified, "quarn.PlayerGrounded"), 1u);
    // Here 20 / 64 = 0.3125.
    EXPECT_NEAR(rec()._fall_velocity, 20.0f * Dt, 1e-5f); // g·dt after every grounded update
}

// A slow machine's long frames: the jump rises as it does in steps of 0.05 s (a single step of
// 0.4 s or more would pass the whole jump without lifting the runner).
TEST_F(PlayerCtrlTest, long_frames_lift_the_jump_as_short_steps_do)
{
    // The speeds and fades vary over the jump, so the height depends on how time is divided; a
    // constant speed would hide a wrong division.
    const char* members = "movement { run { speed = 0 } jump { min_duration = 0.2 max_duration = 0.4 min_speed = 6 "
                          "max_speed = 8 fadein_duration = 0.1 fadeout_duration = 0.2 } "
                          "fall { acceleration = 30 max_velocity = 40 } }";
    // The heights every 0.05 s over 0.8 s of game time.
    runner(members);
    step();
    ASSERT_TRUE(rec().activate_jump());
    std::vector<f32> heights;
    for (int i = 0; i < 16; ++i) {
        step(1, 0.05f);
        heights.push_back(where().y);
    }
    // Index 7 is the height after 0.4 s. The check makes sure that the reference is a real jump,
    // since equal flat curves would also match.
    ASSERT_GT(heights[7], 2.0f) << "the jump does not lift in short steps";
    // Frames of 0.1, 0.2, 0.4 and 0.8 s; the last one covers the whole jump in a single update.
    for (const int per_frame : {2, 4, 8, 16}) {
        SCOPED_TRACE(per_frame);
        // A new runner for each frame length, so nothing of the previous jump carries over.
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        runner(members);
        step();
        ASSERT_TRUE(rec().activate_jump());
        // The index of the short step that ends together with the frame: for 4 steps a frame it is
        // 3, 7, 11 and 15.
        for (int i = per_frame - 1; i < 16; i += per_frame) {
            step(1, 0.05f * f32(per_frame));
            // Exact equality on purpose: a long frame has to give the very heights of the short
            // steps, not merely close ones.
            EXPECT_EQ(where().y, heights[size_t(i)]) << "after " << (i + 1) * 0.05 << " s";
        }
    }
}

TEST_F(PlayerCtrlTest, gliding_holds_the_height_and_rises_with_the_ground)
{
    // The long duration keeps the glide from ending during the test, and zero speeds leave the
    // height as the thing that can change.
    runner("movement { run { speed = 0 } glide { speed = 0 max_duration = 100 } }");
    RunnerScript& s = RunnerScript::get();
    (void)s;
    game::SetEntityPosition(entity, Vector3(0, 3, 0));
    PlayerCtrlPart::request_reset(ctrl);
    // runner() marks the part as grounded; at height 3 it has to count as airborne before the
    // glide starts.
    rec()._flags &= u8(~PlayerCtrlPart::FlagGrounded);
    ASSERT_TRUE(rec().activate_glide());
    step(10);
    EXPECT_EQ(where().y, 3.0f);
    // The ground now lies above the gliding runner, which must be lifted onto it within one
    // update.
    PlayerCtrlPart::set_ground_y(ctrl, 4.0f);
    step();
    EXPECT_EQ(where().y, 4.0f);
}

// One scripted sweep hit per update from a face of that normal.
struct SweepCase {
    const char* what;
    // Index into the groups array of the test: 0 enemy, 1 trash, 2 world. The masks themselves are
    // not known until SetUp has parsed them.
    u32 group;
    u32 kind;
    Vector3 normal;
    PlayerCtrlPart::State state;
    const char* event; // queued, or "" for none
    bool stays;        // the move kept
};

TEST_F(PlayerCtrlTest, the_sweep_decides_by_group_kind_and_normal)
{
    const f32 s45 = std::sqrt(0.5f);
    // The facing is +z, so the z of the normal tells how squarely a face is met: -1 head-on and
    // about -0.64 for the glancing wall. The floor case has -0.95 but also leans upwards by 0.3,
    // and the move is kept.
    const SweepCase cases[] = {
        {"enemy", 0, phys::OwnerColliderObject, Vector3(0, 0, -1), PlayerCtrlPart::State::Run, "quarn.PlayerHitEnemy",
         true},
        {"trash body", 1, phys::OwnerRigidBody, Vector3(0, 0, -1), PlayerCtrlPart::State::Run, "quarn.PlayerHitTrash",
         true},
        {"trash collider", 1, phys::OwnerColliderObject, Vector3(0, 0, -1), PlayerCtrlPart::State::Run, "", true},
        {"glancing wall", 2, phys::OwnerWorldGeometry, Vector3(-s45 * 1.1f, 0, -s45 * 0.9f), PlayerCtrlPart::State::Run,
         "", true},
        {"head-on wall", 2, phys::OwnerColliderObject, Vector3(0, 0, -1), PlayerCtrlPart::State::Run,
         "quarn.PlayerHitWall", false},
        {"floor", 2, phys::OwnerColliderObject, Vector3(0, 0.3f, -0.95f), PlayerCtrlPart::State::Run, "", true},
        {"head-on in the air fall", 2, phys::OwnerColliderObject, Vector3(0, 0, -1), PlayerCtrlPart::State::AirDeath,
         "", false},
    };
    for (const SweepCase& c : cases) {
        SCOPED_TRACE(c.what);
        // No build-up, so the measured step runs at full speed; the air fall lasts 10 s and cannot
        // end within the test.
        runner("movement { run { speed = 4 acceleration_duration = 0 } } death_fall { air { duration = 10 } }");
        const u32 groups[] = {enemy, trash, world};
        // Far below the track, so the real sweep of the first move misses it. It is there to lend
        // its owner kind and user word to the scripted hit.
        phys::CollisionObject* o = box(Vector3(0, -50, 0), Vector3(1, 1, 1), groups[c.group], c.kind, 0x777u);
        step(); // the first move
        // The air fall is begun through enter_state so that its own set-up runs, while Run is
        // simply written.
        if (c.state == PlayerCtrlPart::State::AirDeath)
            PlayerCtrlPart::enter_state(ctrl, PlayerCtrlPart::State::AirDeath);
        else
            rec()._state = c.state;
        RunnerScript& s = RunnerScript::get();
        // Captures locals by reference, so it has to be removed before this pass of the loop ends.
        s.sweep = [&](const Vector3&, const Vector3&, u32 mask, SweepHit* out) {
            // All four masks given by runner() must be swept together, whatever the state.
            EXPECT_EQ(mask, world | obstacle | enemy | trash);
            out->object = o;
            out->normal = c.normal;
            out->point = Vector3(1, 2, 3);
            return true;
        };
        // Leaves just the events of the one step that is measured.
        s.posted.clear();
        const Vector3 before = where();
        step();
        const Vector3 after = where();
        if (*c.event == 0) {
            EXPECT_TRUE(s.posted.empty());
        } else {
            ASSERT_EQ(s.posted.size(), 1u);
            EXPECT_STREQ(s.posted[0].id.c_str(), c.event);
        }
        if (c.stays) {
            // A full step is 4 / 64 = 0.0625, and about 0.048 of it remains after sliding along
            // the glancing wall, so 0.01 separates both from standing still.
            EXPECT_GT(Vector3(after - before).length(), 0.01f);
        } else if (c.state == PlayerCtrlPart::State::AirDeath) {
            // The height is not compared, because the runner goes on falling while the wall stops
            // its horizontal motion.
            EXPECT_EQ(after.x, before.x);
            EXPECT_EQ(after.z, before.z);
            EXPECT_EQ(rec()._state, PlayerCtrlPart::State::AirDeath);
        } else {
            // The whole step is taken back, not shortened to the point of contact.
            EXPECT_EQ(after, before);
            EXPECT_EQ(rec()._state, PlayerCtrlPart::State::HitResponse);
            EXPECT_EQ(s.posted[0].get_handle(hash("entity")), entity);
            EXPECT_EQ(s.posted[0].get_handle(hash("obstacle")), game::Handle(0x777u));
            EXPECT_EQ(s.posted[0].get_vector3(hash("normal")), Vector3(0, 0, -1));
        }
        if (std::string(c.what) == "glancing wall") {
            // Slid along the face: nothing into it remains.
            const Vector3 n = Vector3::normalized_copy(Vector3(c.normal.x, 0, c.normal.z));
            // The scripted normal is slightly longer than 1, so it is normalised before being used
            // to measure motion into the wall.
            EXPECT_NEAR(Vector3::dot(after - before, n), 0.0f, 1e-4f);
        }
        if (std::string(c.what) == "trash body") {
            EXPECT_EQ(s.posted[0].get_vector3(hash("point")), Vector3(1, 2, 3));
            EXPECT_EQ(s.posted[0].get_handle(hash("body")), game::Handle(0x777u));
        }
        // Taken away before the next pass, whose first move has to use the real sweep.
        s.sweep = nullptr;
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
    }
}

TEST_F(PlayerCtrlTest, real_sweeps_report_an_enemy_in_front_of_a_wall_and_stop_at_the_wall)
{
    // An enemy at z 3 and a wall at z 6, both across the track; the runner passes the enemy.
    box(Vector3(0, 1, 3), Vector3(2, 2, 0.1f), enemy, phys::OwnerColliderObject, 0x1111u);
    box(Vector3(0, 1, 6), Vector3(2, 2, 0.1f), world, phys::OwnerColliderObject, 0x2222u);
    runner("movement { run { speed = 8 acceleration_duration = 0 fuel_consumption = 0 } }");
    rec()._state = PlayerCtrlPart::State::Run;
    RunnerScript& s = RunnerScript::get();
    int n = 0;
    // 128 updates are 2 s, enough for 16 units at speed 8; the wall at 6 is reached well before
    // that.
    while (count(s.posted, "quarn.PlayerHitWall") == 0 && n < 128) {
        step();
        ++n;
    }
    ASSERT_EQ(count(s.posted, "quarn.PlayerHitWall"), 1u);
    // At least one, because the enemy can be touched in more than one update while the runner
    // passes it.
    EXPECT_GE(count(s.posted, "quarn.PlayerHitEnemy"), 1u);
    EXPECT_EQ(s.posted[0].id, ShortName("quarn.PlayerHitEnemy"));
    // 0.4 is the extent of the controller's sphere, so the runner has stopped short of the wall,
    // and the next check shows that it got past the enemy.
    EXPECT_LT(where().z, 6.0f - 0.4f);
    EXPECT_GT(where().z, 3.0f);
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::HitResponse);
}

TEST_F(PlayerCtrlTest, the_run_speed_builds_up_along_the_smooth_step)
{
    runner("movement { run { speed = 6 acceleration_duration = 0.1 } }");
    // A factor of 0.5 on the speed of 6 makes 3 the speed to build up to.
    PlayerCtrlPart::set_speed_factors(ctrl, 0.5f, 1.0f, 1.0f);
    rec().start_hit_response(where());
    rec()._state = PlayerCtrlPart::State::Run; // as the response's end leaves it, from 0
    for (int i = 1; i <= 8; ++i) {
        step();
        const f32 t = f32(i) * Dt;
        // Six updates take 0.09375 s and are still on the curve; the seventh, at about 0.109 s, is
        // past 0.1 s and gives the full 3.
        const f32 expected = t < 0.1f ? Mathf::smooth_step(t / 0.1f, 0.0f, 3.0f) : 3.0f;
        EXPECT_NEAR(rec()._speed, expected, 1e-5f) << i;
    }
    EXPECT_EQ(rec()._speed, 3.0f);
}

TEST_F(PlayerCtrlTest, speed_up_wins_over_slow_down_and_touch_over_keys)
{
    RunnerScript& s = RunnerScript::get();
    runner("movement { run { speed = 4 acceleration_duration = 0 speedup_k = 2 slowdown_k = 0.5 "
           "side_movement_k = 0.5 } }");
    rec()._state = PlayerCtrlPart::State::Run;
    // Both keys are held at once: 4 x 2 = 8 shows that speed-up wins and that the two factors are
    // not multiplied.
    s.keyboard.key_override().insert(KeyUp, 1u);
    s.keyboard.key_override().insert(KeyDown, 1u);
    step();
    EXPECT_EQ(rec()._speed, 8.0f);
    s.keyboard.key_override().clear();
    // Slow-down alone gives 4 x 0.5 = 2, which proves that this key does work when nothing
    // overrides it.
    s.keyboard.key_override().insert(KeyDown, 1u);
    step();
    EXPECT_EQ(rec()._speed, 2.0f);
    s.keyboard.key_override().clear();

    s.keyboard.key_override().insert(KeyRight, 1u);
    step();
    // Key steering is scaled by side_movement_k, hence 0.5 and not 1.
    EXPECT_EQ(rec()._steer, 0.5f);
    // Has to come before the touch begins, since the panel tells a touch to the listeners
    // registered at that moment.
    PlayerCtrlPart::bind_input(ctrl);
    // Near the left edge and the bottom of the client area. The right key is still held, so -1
    // shows that touch replaces key steering and is not scaled by 0.5.
    s.panel.begin(100001, 100, 590);
    step();
    EXPECT_EQ(rec()._steer, -1.0f);
    s.panel.end(100001);
    s.keyboard.key_override().clear();
    (void)KeyLeft;
}

TEST_F(PlayerCtrlTest, side_walls_stop_or_scale_the_sideways_motion)
{
    struct Case {
        f32 distance; // from the part to the wall's face on its left
        // The share of the sideways motion that is left at that distance: 0 stops it, 1 leaves it
        // free.
        f32 scale;
    };
    for (const Case c : {Case{0.6f, 0.0f}, Case{1.2f, Mathf::smooth_step(0.7f, 0.0f, 1.0f)}, Case{5.0f, 1.0f}}) {
        SCOPED_TRACE(c.distance);
        // Facing +z, right is up x facing = +x and left -x: a wall whose face stands at x = -distance.
        phys::CollisionObject* wall = box(Vector3(-c.distance - 1.0f, 0.5f, 0), Vector3(1, 3, 50), world);
        // With no direction-change time the steering takes full effect in the first update, so one
        // step is enough to measure.
        runner("movement { run { speed = 4 acceleration_duration = 0 side_movement_k = 1 "
               "direction_change_duration = 0 } }");
        rec()._state = PlayerCtrlPart::State::Run;
        // Steering straight to the left: travel is (-1, 0, 1) normalised, at the run speed of 4.
        RunnerScript::get().keyboard.key_override().insert(KeyLeft, 1u);
        const Vector3 before = where();
        step();
        const Vector3 moved = where() - before;
        // The sideways and forward shares of one step are equal: 4 x 0.7071 / 64, about 0.044.
        const f32 lateral = 4.0f * std::sqrt(0.5f) * Dt;
        EXPECT_NEAR(moved.x, -lateral * c.scale, 1e-4f);
        // The forward share stays whole, so a wall at the side does not slow the run itself.
        EXPECT_NEAR(moved.z, lateral, 1e-4f);
        RunnerScript::get().keyboard.key_override().clear();
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
        // Removed at once so that the next distance is tested against its own wall alone. It was
        // the last box made, so pop_back drops its entry and TearDown does not destroy it a second
        // time.
        phys::CollisionObject::destroy(wall);
        _objects.pop_back();
    }
}

TEST_F(PlayerCtrlTest, a_facing_never_set_moves_nothing_and_gives_no_nan)
{
    // The last argument leaves out the set-up by runner(), so facing and target are never given.
    runner("movement { run { speed = 4 } }", Vector3(), nullptr, false);
    // Set by hand, so that the standing still below comes from the missing facing and not from
    // missing factors.
    PlayerCtrlPart::set_speed_factors(ctrl, 1.0f, 1.0f, 1.0f);
    PlayerCtrlPart::request_reset(ctrl);
    step(4);
    const Vector3 p = where();
    // Normalising a zero facing could yield NaN, which would then spread into the position.
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    // Once the owner gives a facing the runner turns to it and runs.
    PlayerCtrlPart::set_target_facing(ctrl, Vector3(0, 0, 1));
    // A quarter of a second covers at most 1 unit at speed 4; asking for 0.5 leaves time for the
    // turn and the build-up.
    step(16);
    EXPECT_GT(where().z, 0.5f);
}

TEST_F(PlayerCtrlTest, held_states_and_the_halt_leave_the_runner_where_it_is)
{
    runner("movement { run { speed = 4 } }");
    step();
    for (PlayerCtrlPart::State code : {PlayerCtrlPart::State::Held, PlayerCtrlPart::State::HeldToo}) {
        // Both held states can be entered from outside, unlike Run further down.
        PlayerCtrlPart::enter_state(ctrl, code);
        EXPECT_EQ(PlayerCtrlPart::state(ctrl), code);
        const Vector3 p = where();
        step(4);
        EXPECT_EQ(where(), p);
    }
    // The request is ignored and the last held state stays.
    PlayerCtrlPart::enter_state(ctrl, PlayerCtrlPart::State::Run); // refused
    EXPECT_EQ(PlayerCtrlPart::state(ctrl), PlayerCtrlPart::State::HeldToo);
    // Writing the field gets round that refusal, so the halt is tested on a runner that would
    // otherwise move.
    rec()._state = PlayerCtrlPart::State::Run;
    PlayerCtrlPart::set_halted(ctrl, true);
    const Vector3 p = where();
    step(4);
    EXPECT_EQ(where(), p);
}

} // namespace player_ctrl_update_test
} // namespace tarnel::test
