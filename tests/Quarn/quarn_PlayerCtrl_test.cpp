// The player-control part: set-up, the bindings, the actions and their events and fuel, and the
// key, gamepad and touch input, at the fixed step of 1/64 s.
#include "quarn_PlayerCtrlTestSupport.h"

#include "Core/math/Math.h"
#include "Quarn/quarn_EntityPart_Health.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarnel::test {
namespace player_ctrl_test {

// Builds a runner from desc text and drives its player-control part by direct calls, by simulated
// devices and by fixed steps, then checks the part's fields, the events sent and the runner's
// position. runner() creates the entity, rec() reaches its part and step() advances time.
// RunnerScript::get() is the state the tests share with the simulated surroundings: it holds the
// keyboard, pad and touch panel and collects the sent events, started motions and mesh transforms.
// Input tests must call bind_input() after runner(), or no device event reaches the part. Where
// several runners follow each other, the old one is mostly killed and flushed by an update of zero
// time first.
constexpr u32 KeyShift = 0x10, KeySpace = 0x20, KeyLeft = 0x25, KeyUp = 0x26, KeyRight = 0x27, KeyDown = 0x28;

using Seen = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// Set-up

TEST_F(PlayerCtrlTest, set_up_fuel_energy_body_offset_mesh_collision_and_bindings)
{
    runner("movement { run { fuel_consumption = 3 } }");
    PlayerCtrlPart& r = rec();
    EXPECT_EQ(r._fuel, 500.0f);
    EXPECT_EQ(r._fuel_capacity, 500.0f);
    EXPECT_EQ(r._energy, 100.0f);
    EXPECT_EQ(r._energy_capacity, 100.0f);
    EXPECT_EQ(r._player_entity, entity);
    EXPECT_EQ(r._player_motion, motion);
    EXPECT_NE(r._player_mesh, game::InvalidHandle);
    EXPECT_NE(r._player_health, game::InvalidHandle);
    // Bounds y 0..2: the centre is 1 above the node's ground.
    EXPECT_NEAR(r._body_offset.y, 1.0f, 1e-4f);
    EXPECT_EQ(r._body_offset.x, 0.0f);
    EXPECT_NEAR(where().y, 0.0f, 1e-4f);
    const Matrix4& mesh = RunnerScript::get().mesh_xforms.at(r._player_mesh);
    EXPECT_NEAR(mesh.get_translation().y, 0.0f, 1e-4f); // 1 (the mesh's world) lowered by 1
    ASSERT_NE(r._collision, nullptr);
    EXPECT_EQ(r._collision->group(), player);
    EXPECT_EQ(r._collision->mask(), 0u);
    // Three groups in one action order: eight keys, eight alternative keys, then five pad buttons.
    // The third to fifth entries of each group are glide, jump and brake, so 16, 'W' and pad
    // button 4 all glide. The pad's -1 entries stand for no button. The loop indexes this array up
    // to BindingCount, so a new binding needs its entry here too.
    const i32 expected[] = {37, 39, 16, 38, 40, 38, 38, 40, 'A', 'D', 'W', 32, 'S', 'W', 'W', 'S', -1, -1, 4, 0, 3};
    for (u32 i = 0; i < PlayerCtrlPart::BindingCount; ++i)
        EXPECT_EQ(r._keys[i], expected[i]) << i;
    // The mask checks that the four low flags all start set and leaves the higher bits open.
    EXPECT_EQ(r._flags & 0x0F, 0x0F);
    // A desc with its energy set, and a reused slot, start the same way.
    game::KillEntity(entity);
    game::UpdateEntities(0.0f);
    // rec() is fetched again from here on, because r refers to the part of the runner that was
    // just killed. The energy must start at the capacity of this desc, 40, and not at the 100 of
    // the first runner.
    runner("energy { capacity = 40 }", Vector3(), nullptr, false);
    EXPECT_EQ(rec()._energy, 40.0f);
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::None);
    EXPECT_EQ(rec()._fuel, 500.0f);
}

TEST_F(PlayerCtrlTest, missing_parts_are_reported_and_their_work_skipped)
{
    // Collects failed assertions by their source text, so the strings below have to follow the
    // expressions in the part when a variable there is renamed.
    RunnerAsserts asserts;
    // The third argument replaces the runner's usual parts. With a mesh alone, the health and
    // motion lookups both come back empty.
    runner("", Vector3(), "part { type:s = \"SkeletalMesh\" id:s = \"body\" }");
    EXPECT_TRUE(asserts.has("_player_health != game::InvalidHandle|"));
    EXPECT_TRUE(asserts.has("body != game::InvalidHandle|"));
    EXPECT_EQ(rec()._body_offset, Vector3());
    EXPECT_EQ(rec()._player_motion, game::InvalidHandle);
    // Without a health part the runner counts as alive; without a motion part nothing plays.
    EXPECT_TRUE(rec().activate_glide());
    step(4);
    // The glide did start, so an empty list shows that four updates ran without asking the absent
    // motion part for anything.
    EXPECT_TRUE(RunnerScript::get().started.empty());
    // Ground death without a motion part keeps going.
    rec().start_ground_death();
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::GroundDeath);

    // No mesh: no mesh transform is set.
    RunnerScript::get().mesh_xforms.clear();
    // The transforms were emptied first because the earlier runner had a mesh; an entry found now
    // could come only from setting up this one.
    runner("", Vector3(), "part { type:s = \"quarn.Health\" id:s = \"hp\" }");
    EXPECT_TRUE(RunnerScript::get().mesh_xforms.empty());
}

// Binding has to be repeatable and has to end with the part: a listener left in a device list
// would still be called for a part that is gone.
TEST_F(PlayerCtrlTest, input_binds_to_the_devices_and_release_unbinds)
{
    RunnerScript& s = RunnerScript::get();
    s.pad_connected = true;
    runner("");
    PlayerCtrlPart::bind_input(ctrl);
    PlayerCtrlPart::bind_input(ctrl); // once in each list
    EXPECT_EQ(s.keyboard.listeners().count(), 1u);
    EXPECT_EQ(s.pad.listeners().count(), 1u);
    EXPECT_EQ(s.panel.count(), 1u);
    EXPECT_EQ(game::World::instance().listeners().count(), 0u);
    // The jump shows that the bound listener is really wired to the actions, which the counts
    // alone would not.
    s.keyboard.hold(KeySpace, true);
    EXPECT_TRUE(rec().is_jumping());
    game::KillEntity(entity);
    game::UpdateEntities(0.0f);
    EXPECT_EQ(s.keyboard.listeners().count(), 0u);
    EXPECT_EQ(s.pad.listeners().count(), 0u);
    EXPECT_EQ(s.panel.count(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Actions

TEST_F(PlayerCtrlTest, glide_starts_once_costs_at_once_and_fades_back_to_run)
{
    // Both fuel consumptions are 0, so the initial cost is the one thing that can change the fuel:
    // 500 - 20 = 480.
    runner("movement { glide { max_duration = 3 fadeout_duration = 0.1 initial_fuel_cost = 20 "
           "fuel_consumption = 0 } run { fuel_consumption = 0 } }");
    RunnerScript& s = RunnerScript::get();
    EXPECT_TRUE(rec().activate_glide());
    EXPECT_EQ(rec()._fuel, 480.0f);
    // A repeated activation still answers true, meaning that the runner glides, but sends no
    // second event.
    EXPECT_TRUE(rec().activate_glide());
    EXPECT_EQ(count(s.notified, "quarn.GlideActivated"), 1u);
    int n = 0;
    // The bound of 400 steps turns a glide that never ends into a failed count instead of an
    // endless loop.
    while (count(s.notified, "quarn.GlideDeactivated") == 0 && n < 400) {
        step();
        ++n;
    }
    // 192 steps are exactly 3 s, since 1/64 has no rounding error. The limit must be exceeded, not
    // just reached, which takes step 193.
    EXPECT_EQ(n, 193); // the first update past 3 s
    EXPECT_TRUE(rec().is_glide_fading());
    // Fading: a new activation neither restarts nor sends anything.
    EXPECT_TRUE(rec().activate_glide());
    EXPECT_EQ(count(s.notified, "quarn.GlideActivated"), 1u);
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::Glide);
    // The glide's fade starts counting in the update after the one that began it: 6/64 s = 0.094 s
    // is still short of 0.1 s. Had the first update counted as well, the state would be Run here.
    step(6);
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::Glide);
    step();
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::Run); // 7/64 s > 0.1 s
    EXPECT_FALSE(rec().is_glide_fading());
}

// The fuel must cover the whole initial cost, and an exact match is enough: 19 against 20 is
// refused and keeps the 19, while 20 starts the action and leaves 0.
TEST_F(PlayerCtrlTest, initial_costs_need_the_fuel)
{
    struct Case {
        f32 fuel;
        bool starts;
    };
    const char* members = "movement { glide { initial_fuel_cost = 20 } jump { initial_fuel_cost = 20 } "
                          "brake { initial_fuel_cost = 20 } }";
    for (const Case c : {Case{19.0f, false}, Case{20.0f, true}}) {
        for (int action = 0; action < 3; ++action) {
            SCOPED_TRACE(std::to_string(c.fuel) + " action " + std::to_string(action));
            runner(members);
            // Written straight into the part, over the full tank that set-up gives.
            rec()._fuel = c.fuel;
            const bool started = action == 0   ? rec().activate_glide()
                                 : action == 1 ? rec().activate_jump()
                                               : rec().activate_brake();
            EXPECT_EQ(started, c.starts);
            EXPECT_EQ(rec()._fuel, c.starts ? 0.0f : c.fuel);
            // The search is case-sensitive, so "Activated" does not match inside "Deactivated".
            // The expected count of 1 also relies on each runner starting with an empty event
            // list.
            size_t activated = 0;
            for (const std::string& id : ids(RunnerScript::get().notified))
                activated += id.find("Activated") != std::string::npos;
            EXPECT_EQ(activated, c.starts ? 1u : 0u);
            game::KillEntity(entity);
            game::UpdateEntities(0.0f);
        }
    }
}

// A release is reported at once, but the lift itself goes on until the minimum duration has
// passed; only then does the speed fade to 0.
TEST_F(PlayerCtrlTest, jump_needs_the_ground_and_the_release_ends_it_after_the_minimum)
{
    runner("movement { jump { min_duration = 0.1 max_duration = 1 fadein_duration = 0.05 fadeout_duration = 0.1 "
           "min_speed = 2 max_speed = 4 } }");
    RunnerScript& s = RunnerScript::get();
    ASSERT_TRUE(rec().activate_jump());
    EXPECT_FALSE(rec().activate_jump()); // not grounded any more
    step(3);                             // 0.047 s
    // At 0.047 s of a 0.1 s minimum the release is merely remembered: the event goes out now, and
    // the fading flag stays clear.
    rec().deactivate_jump(true);
    EXPECT_EQ(ids(s.notified), (Seen{"quarn.JumpActivated", "quarn.JumpDeactivated"}));
    EXPECT_FALSE(rec()._jump_flags & PlayerCtrlPart::JumpFading);
    step(3); // 0.094 s: still lifting at full speed
    // The fade-in of 0.05 s is over after four steps, so the speed stands at max_speed.
    EXPECT_EQ(rec()._jump_speed, 4.0f);
    EXPECT_FALSE(rec()._jump_flags & PlayerCtrlPart::JumpFading);
    step(); // 0.109 s: past the minimum, the fade starts and advances at once
    EXPECT_TRUE(rec()._jump_flags & PlayerCtrlPart::JumpFading);
    // Unlike the glide's, this fade advances in the update that starts it, so t is already 0.0156
    // / 0.1 = 0.156 here.
    EXPECT_NEAR(rec()._jump_speed, Mathf::smooth_step(Dt / 0.1f, 4.0f, 0.0f), 1e-5f);
    // Six more steps bring the fade to 7/64 s = 0.109 s, past its 0.1 s. Its end sends no further
    // event, as the count below confirms.
    step(6);
    EXPECT_FALSE(rec().is_jumping());
    EXPECT_EQ(rec()._jump_speed, 0.0f);
    EXPECT_EQ(count(s.notified, "quarn.JumpDeactivated"), 1u);

    // A release without a jump still reports when jumping is allowed.
    s.notified.clear();
    rec().deactivate_jump(true);
    EXPECT_EQ(ids(s.notified), (Seen{"quarn.JumpDeactivated"}));
    rec()._flags &= u8(~PlayerCtrlPart::FlagJumpAllowed);
    rec().deactivate_jump(true);
    EXPECT_EQ(s.notified.size(), 1u);
}

TEST_F(PlayerCtrlTest, a_jump_past_its_maximum_reports_in_every_update_until_the_fade_ends)
{
    runner("movement { jump { min_duration = 0.05 max_duration = 0.1 fadeout_duration = 0.1 } }");
    RunnerScript& s = RunnerScript::get();
    ASSERT_TRUE(rec().activate_jump());
    std::vector<int> reported;
    for (int i = 1; i <= 20; ++i) {
        // Comparing the counts around a step lists that step once, however many events it sent.
        const size_t before = count(s.notified, "quarn.JumpDeactivated");
        step();
        if (count(s.notified, "quarn.JumpDeactivated") != before)
            reported.push_back(i);
    }
    // 7/64 s is the first time past 0.1; the fade of 0.1 s runs from there to 13/64 s.
    EXPECT_EQ(reported, (std::vector<int>{7, 8, 9, 10, 11, 12, 13}));
    EXPECT_FALSE(rec().is_jumping());
}

TEST_F(PlayerCtrlTest, a_hit_while_gliding_fades_the_glide_which_ends_the_hit_response)
{
    // The hit response would last 1 s, the glide's fade 0.1 s. A return to Run after seven steps
    // therefore comes from the fade, not from the response running out.
    runner("movement { glide { fadeout_duration = 0.1 } } hit_response { duration = 1 }");
    RunnerScript& s = RunnerScript::get();
    ASSERT_TRUE(rec().activate_glide());
    s.notified.clear();
    rec().start_hit_response(where());
    // The jump is released first and reports although the runner was not jumping, as any release
    // does while jumping is allowed.
    EXPECT_EQ(ids(s.notified), (Seen{"quarn.JumpDeactivated", "quarn.GlideDeactivated"}));
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::HitResponse);
    step(7);
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::Run);
    // This way out leaves the blend flag clear, unlike a hit response that runs its full time.
    EXPECT_FALSE(rec()._move_flags & PlayerCtrlPart::MoveBlendRun);
}

TEST_F(PlayerCtrlTest, the_brake_speed_follows_the_smooth_step_to_the_brake_speed)
{
    struct Case {
        f32 brake_speed;
    };
    for (const Case c : {Case{2.0f}, Case{0.0f}}) {
        SCOPED_TRACE(c.brake_speed);
        // With no acceleration time the run speed of 2 is reached in one step, which gives the
        // curve a known start. The brake's maximum of 10 s keeps it from ending during the check.
        runner("movement { brake { speed = " + std::to_string(c.brake_speed) +
               " deceleration_duration = 0.25 max_duration = 10 } run { speed = 2 acceleration_duration = 0 } }");
        rec()._state = PlayerCtrlPart::State::Run;
        step();
        ASSERT_EQ(rec()._speed, 2.0f);
        ASSERT_TRUE(rec().activate_brake());
        // The deceleration of 0.25 s takes 16 steps; the last four check that the speed then stays
        // at its end value. With a brake speed of 2 the whole curve is flat.
        for (int i = 1; i <= 20; ++i) {
            step();
            const f32 t = Mathf::min(f32(i) * Dt / 0.25f, 1.0f);
            EXPECT_NEAR(rec()._speed, Mathf::smooth_step(t, 2.0f, c.brake_speed), 1e-5f) << i;
        }
        EXPECT_EQ(rec()._speed, c.brake_speed);
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
    }
}

TEST_F(PlayerCtrlTest, the_end_of_a_hit_response_blends_the_next_run_motion_in)
{
    runner("hit_response { duration = 0.1 offset = 2 }");
    RunnerScript& s = RunnerScript::get();
    rec()._state = PlayerCtrlPart::State::Run;
    const Vector3 p = where();
    rec().start_hit_response(p);
    step();
    EXPECT_EQ(s.started.back(), "damage/0");
    // Pushed back along -z by offset - offset (1 - t)^2.
    const f32 t = Dt / 0.1f;
    // After one step t = 0.156, so the push is 2 - 2 * 0.844 * 0.844 = 0.58. It is fastest at the
    // start and flattens out towards the full 2.
    EXPECT_NEAR(where().z, p.z - (2.0f - 2.0f * (1.0f - t) * (1.0f - t)), 1e-5f);
    // Seven steps in all, 0.109 s, exceed the response's 0.1 s. The run motion is not started
    // until the following update, which takes the blend of 0.3 and clears the flag.
    step(6);
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::Run);
    step();
    EXPECT_EQ(s.started.back(), "run/0.3");
    EXPECT_FALSE(rec()._move_flags & PlayerCtrlPart::MoveBlendRun);
}

TEST_F(PlayerCtrlTest, ground_death_sets_the_rate_unless_the_motion_has_no_length)
{
    RunnerScript& s = RunnerScript::get();
    runner("death_fall { ground { motion:s = \"fall\" duration = 0.5 } }");
    s.lengths["fall"] = 2.0f;
    rec().start_ground_death();
    // The rate fits the motion into the configured time: a length of 2 s in 0.5 s needs a rate of
    // 4.
    EXPECT_EQ(s.motions[motion].rate, 4.0f);
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::GroundDeath);

    RunnerAsserts asserts;
    runner("death_fall { ground { motion:s = \"still\" duration = 0.5 } }");
    s.lengths["still"] = 0.0f;
    // A rate other than 1 is planted first, so that the 1 below proves the start of the motion
    // reset it.
    s.motions[motion].rate = 1.5f;
    rec().start_ground_death();
    EXPECT_TRUE(asserts.has("d > 0|"));
    EXPECT_EQ(s.motions[motion].rate, 1.0f); // as the start left it, not 0
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::GroundDeath);
}

TEST_F(PlayerCtrlTest, zero_and_non_finite_durations_give_the_curve_ends_and_no_nan)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    (void)nan;
    // Each 0 here is the divisor of some curve's time fraction. The part has to answer with the
    // end of the curve instead of dividing.
    runner("movement { glide { max_duration = 0 fadeout_duration = 0 speed = 5 } run { speed = 3 } "
           "brake { deceleration_duration = 0 speed = 1 } } death_fall { air { duration = 0 } }");
    RunnerScript& s = RunnerScript::get();
    ASSERT_TRUE(rec().activate_glide());
    step(); // the soft end by the maximum starts the fade in the same update
    EXPECT_TRUE(rec().is_glide_fading());
    // A fade without length is at its end at once, so the speed is the run speed 3 and not the
    // glide's 5.
    EXPECT_EQ(rec().glide_speed(), 3.0f);
    EXPECT_TRUE(std::isfinite(where().z));
    EXPECT_EQ(count(s.notified, "quarn.GlideDeactivated"), 1u);
    // The fields are set by hand to ask for the curve's value at time 0. With no deceleration time
    // that is the brake speed 1, not the 7 it started from; the fall below likewise gives 0 and
    // not 9.
    rec()._brake_time = 0.0f;
    rec()._brake_from = 7.0f;
    EXPECT_EQ(rec().brake_speed(), 1.0f);
    rec()._air_fall_time = 0.0f;
    rec()._last_speed = 9.0f;
    EXPECT_EQ(rec().death_fall_speed(), 0.0f);

    // File values that are not numbers count as 0.
    PlayerCtrlDesc& d = const_cast<PlayerCtrlDesc&>(*rec()._cfg);
    // The values go into the desc that the part reads, past the loading of the text, so they reach
    // the update unfiltered.
    d.movement.run.speed = std::numeric_limits<f32>::infinity();
    d.movement.glide.fadeout_duration = std::numeric_limits<f32>::quiet_NaN();
    d.movement.run.acceleration_duration = std::numeric_limits<f32>::quiet_NaN();
    rec()._state = PlayerCtrlPart::State::Run;
    step(3);
    const Vector3 p = where();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_EQ(rec()._speed, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Input

TEST_F(PlayerCtrlTest, touch_zones_of_the_control_strip)
{
    runner("touch { ctrl_zone { height = 0.2 move_width = 0.4 } }");
    struct Case {
        f32 x, y;
        i32 zone;
    };
    // The points fit a panel of 1000 by 600: the side zones end at x = 400 and 600, and the strip
    // begins at y = 480. The last three points lie exactly on these borders, which belong to no
    // zone.
    for (const Case c : {Case{100, 590, 1}, Case{900, 590, 2}, Case{500, 590, 3}, Case{500, 400, 0}, Case{400, 590, 0},
                         Case{600, 590, 0}, Case{500, 480, 0}})
        EXPECT_EQ(rec().touch_zone(Vector2(c.x, c.y)), c.zone) << c.x << ", " << c.y;
    PlayerCtrlPart::bind_input(ctrl);
    RunnerScript::get().panel.begin(100001, 500, 590);
    EXPECT_TRUE(rec().is_jumping());

    // A move width of 0.5 or more (set past the desc's own check) is reported at every steering,
    // and the overlapping zones prefer the left one.
    RunnerAsserts asserts;
    // With 0.6 the left zone reaches x = 600 and the right one starts at 400, so x = 500 lies in
    // both. The touch begun above is still down there and now steers left, because steering goes
    // by the zones as they are at the moment of asking.
    const_cast<PlayerCtrlDesc&>(*rec()._cfg).touch.ctrl_zone.move_width = 0.6f;
    EXPECT_EQ(rec().touch_zone(Vector2(500, 590)), 1);
    f32 steering = 0.0f;
    EXPECT_TRUE(rec().touch_steering(steering));
    EXPECT_EQ(steering, -1.0f);
    EXPECT_TRUE(asserts.has("_cfg->touch.ctrl_zone.move_width < 0.5f|"));
}

TEST_F(PlayerCtrlTest, sliding_up_from_the_middle_glides_past_twenty_pixels_and_its_end_releases)
{
    struct Case {
        f32 up;
        bool glides;
    };
    // The slide must exceed 20 pixels: 21 glides and exactly 20 does not. The y axis points down,
    // hence the negative move.
    for (const Case c : {Case{21, true}, Case{20, false}}) {
        SCOPED_TRACE(c.up);
        runner("");
        PlayerCtrlPart::bind_input(ctrl);
        RunnerPanel& panel = RunnerScript::get().panel;
        panel.begin(100003, 500, 590);
        ASSERT_TRUE(rec().is_jumping());
        panel.move(100003, 0, -c.up);
        EXPECT_EQ(rec().is_gliding(), c.glides);
        RunnerScript::get().notified.clear();
        panel.end(100003);
        // Lifting the finger releases the glide only if one was started, but the jump in both
        // cases.
        EXPECT_EQ(count(RunnerScript::get().notified, "quarn.GlideDeactivated"), c.glides ? 1u : 0u);
        EXPECT_EQ(count(RunnerScript::get().notified, "quarn.JumpDeactivated"), 1u);
        EXPECT_EQ(rec()._touches.count(), 0u);
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
    }
}

TEST_F(PlayerCtrlTest, touch_steering_the_start_zone_decides_actions_and_the_walk_skips_the_middle)
{
    runner("");
    PlayerCtrlPart::bind_input(ctrl);
    RunnerPanel& panel = RunnerScript::get().panel;
    panel.begin(100001, 100, 590); // left zone
    // The same slide begun in the middle would glide. This touch began on the left, and its
    // starting zone decides.
    panel.move(100001, 400, -100); // into the middle, and up
    EXPECT_FALSE(rec().is_jumping());
    EXPECT_FALSE(rec().is_gliding());
    panel.end(100001);

    panel.begin(100002, 500, 590); // middle: a jump
    panel.begin(100003, 900, 590); // right
    // A value that no zone yields, so the 1 below must have been written by the call. The middle
    // touch, though older, gives no direction.
    f32 steering = 0.5f;
    EXPECT_TRUE(rec().touch_steering(steering));
    EXPECT_EQ(steering, 1.0f);

    // A touch of device 1 has no panel and is not recorded.
    const u32 before = rec()._touches.count();
    rec().on_touch_began(200001);
    EXPECT_EQ(rec()._touches.count(), before);
}

TEST_F(PlayerCtrlTest, blocked_input_ignores_everything_and_a_frozen_clock_only_keys_and_buttons)
{
    RunnerScript& s = RunnerScript::get();
    s.pad_connected = true;
    runner("");
    PlayerCtrlPart::bind_input(ctrl);
    s.panel.begin(100001, 500, 590);
    ASSERT_TRUE(rec().is_jumping());
    PlayerCtrlPart::set_input_blocked(ctrl, true);
    s.notified.clear();
    s.panel.end(100001);
    // The touch stays recorded because its end never arrived, so a block during a touch leaves an
    // entry behind.
    EXPECT_EQ(rec()._touches.count(), 1u); // the end was ignored too
    // Shift, pad button 4, a touch and a mouse move each have an effect when unblocked; together
    // they must leave no event, no new touch and no mouse position.
    s.keyboard.hold(KeyShift, true);
    s.pad.down(4);
    s.panel.begin(100002, 100, 590);
    rec().on_mouse_move(3, 4, 0);
    EXPECT_TRUE(s.notified.empty());
    EXPECT_EQ(rec()._touches.count(), 1u);
    EXPECT_EQ(rec()._mouse_pos.x, 0.0f);
    EXPECT_EQ(rec()._mouse_pos.y, 0.0f);
    PlayerCtrlPart::set_input_blocked(ctrl, false);
    // The keyboard is shared by the runners, so the key goes up before the next one is made.
    s.keyboard.hold(KeyShift, false);

    // Frozen: keys and buttons do nothing, touches still count.
    runner("");
    PlayerCtrlPart::bind_input(ctrl);
    // The clock is global to the program and has to be thawed again at the end, or later tests
    // would run with it frozen.
    core::timeline().set_frozen(true);
    s.keyboard.hold(KeySpace, true);
    s.pad.down(0);
    EXPECT_FALSE(rec().is_jumping());
    s.panel.begin(100005, 500, 590);
    EXPECT_TRUE(rec().is_jumping());
    core::timeline().set_frozen(false);
    s.keyboard.hold(KeySpace, false);
}

TEST_F(PlayerCtrlTest, keys_and_buttons_start_the_actions_by_the_mode)
{
    struct Case {
        const char* members;
        u32 key;
        bool jumps;
        bool brakes;
    };
    // The up key jumps while the runner advances by itself and loses that role without
    // auto_advance, where space still jumps. 'S' brakes unless slowdown_enabled gives it another
    // use.
    const Case cases[] = {
        {"", KeyUp, true, false},
        {"movement { auto_advance:b = false }", KeyUp, false, false},
        {"movement { auto_advance:b = false }", KeySpace, true, false},
        {"", 'S', false, true},
        {"movement { slowdown_enabled:b = true }", 'S', false, false},
        {"", KeyDown, false, true},
    };
    RunnerScript& s = RunnerScript::get();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.members) + " key " + std::to_string(c.key));
        runner(c.members);
        PlayerCtrlPart::bind_input(ctrl);
        s.keyboard.hold(c.key, true);
        EXPECT_EQ(rec().is_jumping(), c.jumps);
        EXPECT_EQ(rec()._state == PlayerCtrlPart::State::Brake, c.brakes);
        s.keyboard.hold(c.key, false);
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
    }
    // The pad's logical buttons through its map: 4 glides, 0 jumps, 3 brakes; releases end them.
    s.pad_connected = true;
    runner("");
    PlayerCtrlPart::bind_input(ctrl);
    s.pad.down(4);
    EXPECT_TRUE(rec().is_gliding());
    s.pad.up(4);
    EXPECT_TRUE(rec().is_glide_fading());
    s.pad.down(0);
    EXPECT_TRUE(rec().is_jumping());
    s.pad.down(3);
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::Brake);
    // Releasing the brake returns to Run at once, without waiting for an update.
    s.pad.up(3);
    EXPECT_EQ(rec()._state, PlayerCtrlPart::State::Run);
    (void)KeyLeft;
    (void)KeyRight;
}

} // namespace player_ctrl_test
} // namespace tarnel::test
