// The flight-control part at the fixed step of 1/64 s through its seams.
#include "Vesk/parts/vesk_FlyCtrlTestSupport.h"

#include "Core/math/Math.h"

#include <cmath>

namespace tarnel::test {
namespace {

using vesk::FlyCtrlPart;
constexpr u32 KeyLeft = 0x25, KeyRight = 0x27, KeyUp = 0x26, KeyDown = 0x28;

u32 id(const char* name)
{
    return ShortName(name).id();
}

std::vector<std::string> ids(const std::vector<game::Event>& events)
{
    std::vector<std::string> out;
    for (const game::Event& e : events)
        out.push_back(e.id.c_str());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Cruise

TEST_F(FlyCtrlTest, cruise_accelerates_smoothly_and_moves_by_velocity)
{
    mount();
    fly_now();
    step();
    EXPECT_EQ(rec()._direction.current, Vector3(0.0f, 0.0f, 1.0f));
    f32 t = Dt;
    for (int i = 0; i < 12; ++i) {
        const f32 u = Mathf::min(t / 0.1f, 1.0f);
        const f32 expected = t < 0.1f ? 20.0f * (3.0f * u * u - 2.0f * u * u * u) : 20.0f;
        EXPECT_NEAR(rec()._speed, expected, 1e-4f) << "t " << t;
        const Vector3 before = where();
        step();
        t += Dt;
        const Vector3 moved = where() - before;
        EXPECT_EQ(FlyCtrlPart::velocity(fly), Vector3(moved.x / Dt, moved.y / Dt, moved.z / Dt));
        EXPECT_GT(moved.z, 0.0f);
        EXPECT_EQ(moved.x, 0.0f);
    }
    EXPECT_EQ(rec()._speed, 20.0f);
}

TEST_F(FlyCtrlTest, fuel_burns_by_forward_factor_and_altitude)
{
    struct Case {
        f32 y;
        f32 forward;
        f32 per_second;
    };
    // y_max 10: the surcharge starts at 8 and is 5 per second at 10.
    for (const Case c :
         {Case{0.0f, 1.0f, 10.0f}, Case{0.0f, 0.5f, 5.0f}, Case{9.0f, 1.0f, 12.5f}, Case{10.0f, 1.0f, 15.0f}}) {
        mount("", Vector3(0.0f, c.y, 0.0f));
        fly_now();
        FlyCtrlPart::set_world_bounds(fly, -1000.0f, 1000.0f, -1000.0f, 10.0f);
        FlyCtrlPart::set_speed_factors(fly, c.forward, 1.0f);
        const f32 before = FlyCtrlPart::fuel(fly);
        step(64);
        EXPECT_NEAR(before - FlyCtrlPart::fuel(fly), c.per_second, 1e-3f) << "y " << c.y << " forward " << c.forward;
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
    }
}

// ---------------------------------------------------------------------------------------------
// Steering

TEST_F(FlyCtrlTest, right_turns_to_the_clamp_and_eases_back_without_overshoot)
{
    mount();
    fly_now();
    FlyScript::get().keys = {KeyRight};
    step();
    EXPECT_EQ(rec()._horz.rate, 50.0f);
    EXPECT_EQ(rec()._horz.angle, 50.0f * Dt);
    step(63);
    EXPECT_EQ(rec()._horz.angle, 30.0f);
    FlyScript::get().keys.clear();
    f32 previous = 30.0f;
    for (int i = 1; i <= 40; ++i) {
        step();
        const f32 t = Mathf::min(f32(i) * Dt / 0.5f, 1.0f);
        EXPECT_NEAR(rec()._horz.angle, 30.0f * std::pow(1.0f - t, 5.0f), 1e-4f) << i;
        EXPECT_GE(rec()._horz.angle, 0.0f);
        EXPECT_LE(rec()._horz.angle, previous);
        previous = rec()._horz.angle;
    }
    EXPECT_EQ(rec()._horz.angle, 0.0f);
}

// The pitch is an axis of its own: its climb and dive speeds, its limits and its reset time; an
// input caught during the return turns on from the angle the return had reached.
TEST_F(FlyCtrlTest, pitch_climbs_and_dives_at_its_own_speeds_and_eases_back_in_its_own_time)
{
    mount("movement { vert { min_angle = -20 max_angle = 25 up_rotation_speed = 40 down_rotation_speed = 60 "
          "angle_reset_duration = 0.25 } }");
    fly_now();
    FlyScript& s = FlyScript::get();
    s.keys = {KeyUp};
    step();
    EXPECT_EQ(rec()._vert.rate, 40.0f);
    step(63);
    EXPECT_EQ(rec()._vert.angle, 25.0f);
    s.keys.clear();
    step(8); // half the return
    EXPECT_NEAR(rec()._vert.angle, 25.0f * std::pow(0.5f, 5.0f), 1e-4f);
    const f32 caught = rec()._vert.angle;
    s.keys = {KeyDown};
    step();
    EXPECT_FALSE(rec()._vert.returning);
    EXPECT_EQ(rec()._vert.rate, -60.0f);
    EXPECT_NEAR(rec()._vert.angle, caught - 60.0f * Dt, 1e-5f);
    step(32);
    EXPECT_EQ(rec()._vert.angle, -20.0f);
    EXPECT_EQ(FlyCtrlPart::vert_angle_ratio(fly), -20.0f / 25.0f); // a share of the climb limit
    s.keys.clear();
    step(15);
    EXPECT_LT(rec()._vert.angle, 0.0f);
    step();
    EXPECT_EQ(rec()._vert.angle, 0.0f);
    EXPECT_EQ(rec()._horz.angle, 0.0f);
}

// A press of the climb or the turn key that starts and ends inside frames, flown at frames of
// 16, 33, 100 and 160 ms and of half a second and a whole one (the longest frame the steering
// still flies in steps of 1/64 s): once the angle has eased back, the height climbed and the way
// turned aside are those of the press flown at 1/64 s, within what 16 ms more of the press would
// add; the frames of whole steps fly exactly those steps.
// (Read once a frame and steered for the whole frame, a quarter-second press counted as one
// 160 ms frame, or two.)
TEST_F(FlyCtrlTest, a_press_flies_the_same_whatever_the_frame_time)
{
    const f64 pressed_at = 0.537; // at full speed, inside a frame at every frame time
    auto flown = [this, pressed_at](u32 key, f64 length, f64 frame) {
        mount();
        fly_now();
        FlyScript& s = FlyScript::get();
        s.presses = {{key, pressed_at, pressed_at + length}};
        for (f64 t = 0.0; t < 3.5; t += frame) {
            s.frame_start = t;
            s.frame_length = frame;
            step(1, f32(frame));
        }
        const Vector3 p = where();
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
        s.reset();
        return key == KeyUp ? p.y : p.x;
    };
    for (const u32 key : {KeyUp, KeyRight}) {
        for (const f64 length : {0.1, 0.25, 0.6, 1.0}) {
            const f32 want = flown(key, length, 1.0 / 64.0);
            const f32 slack = Mathf::abs(flown(key, length + 0.016, 1.0 / 64.0) - want);
            EXPECT_GT(want, 0.2f);
            // A frame of whole steps (half a second, a second) flies the very steps of 1/64 s.
            for (const f64 frame : {0.016, 0.033, 0.1, 0.16, 0.5, 1.0})
                EXPECT_NEAR(flown(key, length, frame), want, frame == 0.5 || frame == 1.0 ? 1e-4f : slack)
                    << (key == KeyUp ? "climb" : "turn") << " of " << length << " s at " << frame << " s frames";
        }
    }
}

TEST_F(FlyCtrlTest, steering_sources_limits_and_settings)
{
    struct Case {
        const char* what;
        f32 x; // the mount's x
        std::set<u32> keys;
        bool invert, swap;
        f32 stick0x, stick0y, stick1x, stick1y; // after the dead zone
        u32 dpad;                               // a virtual button held, or vb_Count
        f32 horz_rate, vert_rate;
    };
    // Raw stick value giving v after the radial dead zone of 0.3 on one axis.
    auto raw = [](f32 v) { return v == 0.0f ? 0.0f : (v < 0.0f ? -1.0f : 1.0f) * (0.3f + 0.7f * Mathf::abs(v)); };
    const u32 none = input::vb_Count;
    const Case cases[] = {
        {"right key", 0.0f, {KeyRight}, false, false, 0, 0, 0, 0, none, 50.0f, 0.0f},
        {"left key", 0.0f, {KeyLeft}, false, false, 0, 0, 0, 0, none, -50.0f, 0.0f},
        {"up key", 0.0f, {KeyUp}, false, false, 0, 0, 0, 0, none, 0.0f, 50.0f},
        {"invert", 0.0f, {KeyUp}, true, false, 0, 0, 0, 0, none, 0.0f, -50.0f},
        {"right dropped at the edge", 998.5f, {KeyRight}, false, false, 0, 0, 0, 0, none, 0.0f, 0.0f},
        {"left still steers at the edge", 998.5f, {KeyLeft}, false, false, 0, 0, 0, 0, none, -50.0f, 0.0f},
        {"small stick x", 0.0f, {}, false, false, 0.15f, 0, 0, 0, none, 0.0f, 0.0f},
        {"stick up", 0.0f, {}, false, false, 0, -0.35f, 0, 0, none, 0.0f, 50.0f * 0.35f},
        {"swapped sticks", 0.0f, {}, false, true, 0, 0, 0.5f, 0, none, 25.0f, 0.0f},
        {"pad overrides the key", 0.0f, {KeyLeft}, false, false, 0.5f, 0, 0, 0, none, 25.0f, 0.0f},
        {"direction pad last", 0.0f, {}, false, false, -0.5f, 0, 0, 0, input::vb_Right, 25.0f, 0.0f},
    };
    for (const Case& c : cases) {
        mount("", Vector3(c.x, 0.0f, 0.0f));
        fly_now();
        FlyScript& s = FlyScript::get();
        s.keys = c.keys;
        s.pad_connected = true;
        s.pad.set_stick_axis(0, 0, raw(c.stick0x));
        s.pad.set_stick_axis(0, 1, raw(c.stick0y));
        s.pad.set_stick_axis(1, 0, raw(c.stick1x));
        s.pad.set_stick_axis(1, 1, raw(c.stick1y));
        for (u32 vb = 0; vb < input::vb_Count; ++vb)
            s.pad.press(vb, vb == c.dpad);
        FlyCtrlPart::set_invert_vertical(fly, c.invert);
        FlyCtrlPart::set_swap_sticks(fly, c.swap);
        step();
        EXPECT_NEAR(rec()._horz.rate, c.horz_rate, 1e-3f) << c.what;
        EXPECT_NEAR(rec()._vert.rate, c.vert_rate, 1e-3f) << c.what;
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
        s.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// Contacts

TEST_F(FlyCtrlTest, blocked_probe_is_a_hit_and_free_probe_a_graze)
{
    phys::CollisionShape* shape = phys::CollisionShape::create(phys::CollisionShape::typeSphere, Vector3(1, 1, 1));
    phys::CollisionObject* collider = phys::CollisionObject::create(shape, 0, 0);
    collider->set_owner_kind(phys::OwnerColliderObject);
    collider->set_userdata(0x1234u, 0);
    phys::CollisionObject* other = phys::CollisionObject::create(shape, 0, 0);
    other->set_owner_kind(phys::OwnerWorldGeometry);
    other->set_userdata(0x1234u, 0);

    struct Case {
        bool probe_blocked;
        phys::CollisionObject* object;
        game::Handle obstacle;
    };
    for (const Case c :
         {Case{true, collider, 0x1234u}, Case{false, collider, 0x1234u}, Case{true, other, game::InvalidHandle}}) {
        mount();
        fly_now();
        step(8);
        FlyScript& s = FlyScript::get();
        const Vector3 p0 = where();
        const f32 speed = rec()._speed;
        const f32 v = FlyCtrlPart::velocity(fly).length();
        int calls = 0;
        s.sweeps.clear();
        s.sweep = [&](const Vector3&, const Vector3&, u32 mask, SweepHit* out) {
            EXPECT_EQ(mask, world | obstacle);
            ++calls;
            out->object = c.object;
            out->normal = Vector3(0.0f, 0.0f, -1.0f);
            return calls == 1 || c.probe_blocked;
        };
        step();
        ASSERT_EQ(s.sweeps.size(), 2u);
        // The probe along z from 0.01 back to 0.1 ahead of |velocity|, off the normal by 0.1.
        const Vector3 p1 = p0 + Vector3(0.0f, 0.0f, -0.1f);
        EXPECT_NEAR(s.sweeps[1].first.z, p1.z - 0.01f * v, 1e-4f);
        EXPECT_NEAR(s.sweeps[1].second.z, p1.z + 0.1f * v, 1e-4f);
        ASSERT_EQ(s.posted.size(), 1u);
        const game::Event& e = s.posted[0];
        EXPECT_EQ(std::string(e.id.c_str()), c.probe_blocked ? "quarn.PlayerHitWall" : "quarn.PlayerGrazedWall");
        EXPECT_EQ(e.get_handle(id("entity")), entity);
        EXPECT_EQ(e.get_vector3(id("normal")), Vector3(0.0f, 0.0f, -1.0f));
        EXPECT_EQ(e.get_handle(id("obstacle")), c.obstacle);
        // Queued through the seam, never handed out inside the update.
        EXPECT_TRUE(s.notified.empty());
        if (c.probe_blocked) {
            EXPECT_EQ(rec()._state, FlyCtrlPart::State::HitResponse);
            EXPECT_EQ(where(), p0);
        } else {
            EXPECT_EQ(rec()._state, FlyCtrlPart::State::Flying);
            EXPECT_EQ(where(), p1);
            EXPECT_FALSE(FlyCtrlPart::controls_enabled(fly));
            EXPECT_EQ(rec()._accel_from_speed, 0.5f * speed);
            EXPECT_EQ(rec()._horz.angle, 0.0f);
            // Controls come back after 0.1 s (at 1/256 s around the pause).
            s.sweep = nullptr;
            int n = 0;
            while (!FlyCtrlPart::controls_enabled(fly) && n < 100) {
                step(1, 1.0f / 256.0f);
                ++n;
            }
            EXPECT_NEAR(f32(n) / 256.0f, 0.1f, 1.0f / 256.0f + 1e-6f);
        }
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
        s.reset();
        vesk::FlyCtrlPartClass::instance().fly_ctrl_ops() = FlyScript::fly_ctrl_ops();
    }
    phys::CollisionObject::destroy(collider);
    phys::CollisionObject::destroy(other);
    delete shape;
}

// The controls a graze takes away come back after the graze's 0.1 s of flight whatever the frame
// time: counted once a step of the frame, not once a frame nor once a steering step (a frame of
// 1/60 s flies two steps, one of 1/30 s three).
TEST_F(FlyCtrlTest, a_grazes_loss_of_control_lasts_its_time_whatever_the_frame_time)
{
    phys::CollisionShape* shape = phys::CollisionShape::create(phys::CollisionShape::typeSphere, Vector3(1, 1, 1));
    phys::CollisionObject* collider = phys::CollisionObject::create(shape, 0, 0);
    collider->set_owner_kind(phys::OwnerColliderObject);
    collider->set_userdata(0x1234u, 0);
    for (const f32 frame : {1.0f / 256.0f, 1.0f / 64.0f, 1.0f / 60.0f, 1.0f / 30.0f, 0.05f}) {
        SCOPED_TRACE(testing::Message() << frame << " s frames");
        mount();
        fly_now();
        step(8);
        FlyScript& s = FlyScript::get();
        int calls = 0;
        // The move's sweep meets the collider, the probe past it is free: a graze.
        s.sweep = [&](const Vector3&, const Vector3&, u32, SweepHit* out) {
            out->object = collider;
            out->normal = Vector3(0.0f, 0.0f, -1.0f);
            return ++calls == 1;
        };
        step(1, frame);
        s.sweep = nullptr;
        ASSERT_FALSE(FlyCtrlPart::controls_enabled(fly));
        int n = 0;
        while (!FlyCtrlPart::controls_enabled(fly) && n < 1000) {
            step(1, frame);
            ++n;
        }
        EXPECT_NEAR(f32(n) * frame, 0.1f, frame + 1e-6f);
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
        s.reset();
    }
    phys::CollisionObject::destroy(collider);
    delete shape;
}

TEST_F(FlyCtrlTest, graze_with_a_cancelling_normal_and_zero_velocity_stays_finite)
{
    mount();
    fly_now();
    step();
    rec()._velocity = Vector3();
    FlyScript& s = FlyScript::get();
    int calls = 0;
    s.sweep = [&](const Vector3&, const Vector3&, u32, SweepHit* out) {
        out->normal = Vector3(0.0f, 0.0f, -1.0f); // opposite of the flight direction
        return ++calls == 1;
    };
    step();
    ASSERT_EQ(s.sweeps.size(), 3u);
    EXPECT_NEAR(s.sweeps[2].second.z - s.sweeps[2].first.z, 0.02f, 1e-5f);
    EXPECT_EQ(rec()._direction.current, Vector3(0.0f, 0.0f, -1.0f));
}

// ---------------------------------------------------------------------------------------------
// Hit response

TEST_F(FlyCtrlTest, hit_response_recoils_toward_the_trail_after_the_pause)
{
    mount();
    fly_now();
    step(64); // the trail fills every 0.1 s
    ASSERT_GT(rec()._trail.count(), 5u);
    const u32 trail_before = rec()._trail.count();
    FlyScript& s = FlyScript::get();
    int calls = 0;
    // The contact and its probe block, then every sweep of the response hits too.
    s.sweep = [&](const Vector3&, const Vector3&, u32, SweepHit* out) {
        out->normal = Vector3(1.0f, 0.0f, 0.0f);
        return ++calls <= 2 || rec()._state == FlyCtrlPart::State::HitResponse;
    };
    step();
    ASSERT_EQ(rec()._state, FlyCtrlPart::State::HitResponse);
    const Vector3 hit = where();
    // The recoil points back along the flight (toward the trail), not along the normal.
    EXPECT_NEAR(rec()._hit_direction.z, -1.0f, 1e-5f);
    EXPECT_LT(rec()._trail.count(), trail_before);
    s.posted.clear();
    const u32 trail = rec()._trail.count();
    // Still for the first 0.01 s.
    step(2, 1.0f / 256.0f);
    EXPECT_EQ(where(), hit);
    f32 t = 2.0f / 256.0f;
    for (int n = 0; rec()._state == FlyCtrlPart::State::HitResponse && n < 100; ++n) {
        step();
        t += Dt;
        if (rec()._state != FlyCtrlPart::State::HitResponse)
            break;
        const f32 u = Mathf::max(0.0f, (t - 0.01f) / 0.79f);
        EXPECT_NEAR((where() - hit).length(), 8.0f * (1.0f - (1.0f - u) * (1.0f - u)), 1e-3f) << t;
        EXPECT_EQ(rec()._speed, 0.0f);
    }
    EXPECT_EQ(where(), hit + rec()._hit_direction * 8.0f);
    EXPECT_GE(t, 0.8f);
    EXPECT_LT(t, 0.8f + Dt);
    EXPECT_TRUE(s.posted.empty()); // further contacts post nothing
    EXPECT_EQ(rec()._trail.count(), trail);
    s.sweep = nullptr;
    step();
    EXPECT_GT(rec()._speed, 0.0f);
    EXPECT_LT(rec()._speed, 20.0f);
}

TEST_F(FlyCtrlTest, hit_with_a_near_trail_recoils_along_the_normal)
{
    mount();
    fly_now();
    step(8);
    const u32 trail = rec()._trail.count();
    rec().start_hit_response(where(), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(rec()._hit_direction, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(rec()._trail.count(), trail);
}

// ---------------------------------------------------------------------------------------------
// Death fall and out

TEST_F(FlyCtrlTest, death_fall_waits_for_the_impact_and_lasts_its_duration)
{
    mount("death_fall { hit { motion:s = \"fall\" duration = 0.8 } }");
    fly_now();
    FlyScript::get().lengths["fall"] = 2.0f;
    step();
    rec().start_hit_response(where(), Vector3(0.0f, 0.0f, -1.0f));
    FlyCtrlPart::request_death_fall(fly);
    EXPECT_EQ(rec()._state, FlyCtrlPart::State::HitResponse);
    int n = 0;
    while (rec()._state == FlyCtrlPart::State::HitResponse && n < 100) {
        step();
        ++n;
    }
    EXPECT_EQ(rec()._state, FlyCtrlPart::State::DeathFall);
    EXPECT_GT(f32(n) * Dt, 0.4f);
    EXPECT_LE(f32(n) * Dt, 0.4f + Dt);
    EXPECT_EQ(FlyScript::get().motions[primary].name, "fall");
    EXPECT_EQ(FlyScript::get().motions[primary].rate, 2.0f / 0.8f);
    const Vector3 at = where();
    int steps = 0;
    while (!FlyCtrlPart::death_fall_finished(fly) && steps < 100) {
        step();
        ++steps;
    }
    EXPECT_EQ(steps, 52); // 51/64 < 0.8 <= 52/64
    EXPECT_EQ(where(), at);
    FlyCtrlPart::start_out(fly);
    step(51);
    EXPECT_FALSE(FlyCtrlPart::out_finished(fly));
    step();
    EXPECT_TRUE(FlyCtrlPart::out_finished(fly));
    FlyCtrlPart::request_death_fall(fly); // 31 is left only by restart
    EXPECT_EQ(rec()._state, FlyCtrlPart::State::DeathFall);
    FlyCtrlPart::restart(fly);
    EXPECT_EQ(rec()._state, FlyCtrlPart::State::Flying);
}

TEST_F(FlyCtrlTest, death_fall_without_play_time_warns_and_still_times_out)
{
    mount("death_fall { hit { motion:s = \"fall\" duration = 0.5 } }");
    fly_now();
    FlyScript::get().lengths["fall"] = 0.0f;
    step();
    forget();
    FlyCtrlPart::request_death_fall(fly);
    EXPECT_EQ(count('W', "d > 0"), 1);
    EXPECT_EQ(FlyScript::get().motions[primary].rate, 1.0f);
    step(32);
    EXPECT_TRUE(FlyCtrlPart::death_fall_finished(fly));
}

TEST_F(FlyCtrlTest, detached_part_no_longer_moves_its_owner)
{
    mount();
    fly_now();
    step(4);
    FlyCtrlPart::start_out(fly);
    FlyCtrlPart::detach(fly);
    const Vector3 at = where();
    const f32 out = rec()._out_time;
    step(10);
    EXPECT_EQ(where(), at);
    EXPECT_EQ(rec()._out_time, out);
}

// ---------------------------------------------------------------------------------------------
// Fuel and heat

TEST_F(FlyCtrlTest, fuel_depletion_is_handed_out_at_once_outside_30_and_31)
{
    mount();
    fly_now();
    step();
    FlyScript& s = FlyScript::get();
    int inside = 0;
    s.on_notify = [&](const game::Event&) { ++inside; };
    rec()._fuel = 0.1f; // one step burns 10 / 64
    step(1);
    ASSERT_EQ(ids(s.notified), std::vector<std::string>{"quarn.FuelDepleted"});
    EXPECT_EQ(s.notified[0].get_handle(id("part")), fly);
    EXPECT_EQ(inside, 1);
    // Negative fuel holds the mount still.
    const Vector3 at = where();
    step(3);
    EXPECT_EQ(where(), at);
    for (FlyCtrlPart::State state : {FlyCtrlPart::State::DeathFall, FlyCtrlPart::State::Out}) {
        s.notified.clear();
        rec()._state = state;
        FlyCtrlPart::spend_fuel(fly, 10.0f);
        step(2);
        EXPECT_TRUE(s.notified.empty()) << int(state);
    }
}

TEST_F(FlyCtrlTest, heat_holds_two_seconds_only_after_passing_the_maximum)
{
    mount();
    fly_now();
    step();
    FlyCtrlPart::add_charge(fly, 100);
    EXPECT_TRUE(FlyCtrlPart::charge_full(fly));
    step();
    EXPECT_LT(FlyCtrlPart::charge(fly), 100.0f); // reaching 100 started no hold
    FlyCtrlPart::add_charge(fly, 150);
    EXPECT_EQ(FlyCtrlPart::charge(fly), 100.0f);
    step(127);
    EXPECT_EQ(FlyCtrlPart::charge(fly), 100.0f);
    step(2);
    EXPECT_LT(FlyCtrlPart::charge(fly), 100.0f);
    step(64);
    EXPECT_NEAR(FlyCtrlPart::charge(fly), 100.0f - 20.0f * 65.0f / 64.0f, 0.5f);
}

// A restart in the middle of a flight (the mission starting again): hot and holding, fuel spent,
// turned, braking and dodging, the controls thrown off by a graze, a death fall asked for, a
// trail laid. The flight starts again as a fresh one.
TEST_F(FlyCtrlTest, a_restart_in_the_middle_of_a_flight_keeps_nothing_of_it)
{
    mount();
    fly_now();
    step(20);
    Part& p = rec();
    FlyCtrlPart::add_charge(fly, 150); // past the top: full and holding
    FlyCtrlPart::spend_fuel(fly, 120.0f);
    p._horz.angle = 0.4f;
    p._vert.angle = -0.3f;
    p._state = FlyCtrlPart::State::Brake;
    p._prev_state = FlyCtrlPart::State::Dodge;
    p._dodging = p._braking = true;
    p._controls_enabled = false;
    p._controls_disabled_time = 1.0f;
    p._death_fall_pending = true;
    p._mouse_steering = true;
    p._accel_time = p._accel_from_speed = p._release_speed = p._decel_time = p._fall_speed = 3.0f;
    ASSERT_FALSE(p._trail.is_empty());
    ASSERT_NE(p._velocity, Vector3());

    FlyCtrlPart::restart(fly);
    EXPECT_EQ(FlyCtrlPart::fuel(fly), 500.0f);
    EXPECT_EQ(FlyCtrlPart::charge(fly), 0.0f);
    EXPECT_EQ(p._state, FlyCtrlPart::State::Flying);
    EXPECT_EQ(p._prev_state, FlyCtrlPart::State::None);
    EXPECT_EQ(p._horz.angle, 0.0f);
    EXPECT_EQ(p._vert.angle, 0.0f);
    EXPECT_FALSE(p._dodging);
    EXPECT_FALSE(p._braking);
    EXPECT_TRUE(p._controls_enabled);
    EXPECT_EQ(p._controls_disabled_time, 0.0f);
    EXPECT_FALSE(p._death_fall_pending);
    EXPECT_FALSE(p._mouse_steering);
    for (f32 v : {p._accel_time, p._accel_from_speed, p._release_speed, p._decel_time, p._fall_speed})
        EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(p._trail.is_empty());
    EXPECT_EQ(p._trail_time, 0.0f);
    EXPECT_EQ(p._velocity, Vector3());
    EXPECT_TRUE(p._restart_pending);
    EXPECT_TRUE(p._frozen);

    // The hold went with the heat: new heat below the top drains from the first frame.
    FlyCtrlPart::set_frozen(fly, false);
    FlyCtrlPart::add_charge(fly, 50);
    step(64);
    EXPECT_NEAR(FlyCtrlPart::charge(fly), 30.0f, 0.5f);
}

TEST_F(FlyCtrlTest, gauges_clamp)
{
    mount();
    FlyCtrlPart::add_fuel(fly, 1000.0f);
    EXPECT_EQ(FlyCtrlPart::fuel(fly), 500.0f);
    FlyCtrlPart::set_max_fuel(fly, 300.0f);
    EXPECT_EQ(FlyCtrlPart::fuel(fly), 300.0f);
    FlyCtrlPart::spend_fuel(fly, 1000.0f);
    EXPECT_EQ(FlyCtrlPart::fuel(fly), 0.0f);
    FlyCtrlPart::set_mouse_sensitivity(fly, 0.0f);
    EXPECT_EQ(rec()._mouse_sensitivity, 0.01f);
    FlyCtrlPart::set_mouse_sensitivity(fly, 2.0f);
    EXPECT_EQ(rec()._mouse_sensitivity, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Animation

TEST_F(FlyCtrlTest, primary_motion_requests_by_previous_state_and_turns)
{
    struct Case {
        const char* what;
        std::function<void(FlyCtrlTest&)> before;
        std::vector<u32> keys; // one key set per step, 0 for none
        std::string last_op;
        f32 last_blend;
    };
    using State = FlyCtrlPart::State;
    const Case cases[] = {
        {"after a hit",
         [](FlyCtrlTest& t) { t.rec().set_state(State::HitResponse), t.rec().set_state(State::Flying); },
         {0},
         "blend-kept",
         1.2f},
        {"after a dodge",
         [](FlyCtrlTest& t) { t.rec().set_state(State::Dodge), t.rec().set_state(State::Flying); },
         {0},
         "blend-kept",
         1.5f},
        {"left then right", nullptr, {KeyLeft, KeyRight}, "play", 0.15f},
        {"straight then left", nullptr, {0, KeyLeft}, "blend-kept", 0.0f},
    };
    for (const Case& c : cases) {
        mount("movement { motion:s = \"run\" }");
        fly_now();
        step();
        FlyScript& s = FlyScript::get();
        if (c.before)
            c.before(*this);
        for (u32 k : c.keys) {
            s.keys.clear();
            if (k != 0)
                s.keys.insert(k);
            s.requests.clear();
            step();
        }
        ASSERT_FALSE(s.requests.empty()) << c.what;
        EXPECT_EQ(s.requests.back().op, c.last_op) << c.what;
        EXPECT_EQ(s.requests.back().motion, "run") << c.what;
        EXPECT_NEAR(s.requests.back().blend, c.last_blend, 1e-6f) << c.what;
        game::KillEntity(entity);
        game::UpdateEntities(0.0f);
        s.reset();
    }
}

TEST_F(FlyCtrlTest, directional_weights_rise_hold_and_fall_from_where_they_stood)
{
    mount();
    fly_now();
    FlyScript& s = FlyScript::get();
    step();
    const u32 right = 4, root = 0;
    s.keys = {KeyRight};
    step(80); // past ani_duration 1 s
    EXPECT_EQ(s.motions[primary].params[right], 1.0f);
    EXPECT_LT(s.motions[primary].params[root], 1.0f);
    s.keys.clear();
    step(1);
    EXPECT_LT(s.motions[primary].params[right], 1.0f);
    step(32);
    EXPECT_EQ(s.motions[primary].params[right], 0.0f);
    // Half way up, then released: the fall starts from about 0.25.
    s.keys = {KeyRight};
    step(16);
    const f32 reached = s.motions[primary].params[right];
    EXPECT_NEAR(reached, 0.25f, 0.02f);
    s.keys.clear();
    step(1);
    EXPECT_NEAR(s.motions[primary].params[right], reached, 0.07f);
    EXPECT_LT(s.motions[primary].params[right], reached);
}

TEST_F(FlyCtrlTest, missing_blend_node_turns_the_meshes_and_restart_settles_motions)
{
    mount("movement { detail { motion:s = \"flap\" target_part:s = \"motion.wings\" } }");
    FlyScript& s = FlyScript::get();
    s.node_list = {"root", "horz", "vert", "left", "right", "up"}; // no "down"
    fly_now();
    step();
    EXPECT_TRUE(s.motions[primary].params.empty());
    ASSERT_EQ(s.mesh_xforms.size(), 1u);
    EXPECT_EQ(s.mesh_xforms.begin()->second.get_translation(), Vector3(0.0f, 1.0f, 0.0f));
    Handle wings = game::InvalidHandle;
    game::GetPart(&wings, entity, ShortName("motion.wings"));
    EXPECT_EQ(s.motions[primary].advanced, 1.0f);
    EXPECT_EQ(s.motions[wings].advanced, 1.0f);
    step();
    EXPECT_EQ(s.motions[primary].advanced, 1.0f);
}

TEST_F(FlyCtrlTest, detail_replays_within_its_random_bounds)
{
    mount("movement { detail { motion:s = \"flap\" target_part:s = \"motion.wings\" duration_min = 0.3 "
          "duration_max = 0.5 pause_min = 0.1 pause_max = 0.2 } }");
    fly_now();
    Handle wings = game::InvalidHandle;
    game::GetPart(&wings, entity, ShortName("motion.wings"));
    ASSERT_EQ(rec()._detail.count(), 1u);
    ASSERT_EQ(rec()._detail[0].motion_part, wings);
    FlyScript& s = FlyScript::get();
    std::vector<f32> starts;
    for (int i = 0; i < 64 * 8; ++i) {
        s.requests.clear();
        step();
        for (const MotionRequest& r : s.requests)
            if (r.part == wings && r.op == "play")
                starts.push_back(f32(i) * Dt);
    }
    ASSERT_GT(starts.size(), 8u);
    for (u32 i = 1; i < starts.size(); ++i) {
        const f32 gap = starts[i] - starts[i - 1];
        EXPECT_GE(gap, 0.43f - 1e-4f) << i;
        EXPECT_LE(gap, 0.73f + Dt) << i;
    }
    // The rate stretches the clip (length 1) to the drawn duration.
    EXPECT_GT(s.motions[wings].rate, 2.0f);
    EXPECT_LE(s.motions[wings].rate, 1.0f / 0.3f + 1e-4f);
}

TEST_F(FlyCtrlTest, hit_motion_rate_is_the_same_on_every_frame)
{
    mount("hit_response { motion:s = \"damage\" duration = 0.8 }");
    fly_now();
    FlyScript& s = FlyScript::get();
    s.lengths["damage"] = 1.6f;
    step();
    rec().start_hit_response(where(), Vector3(0.0f, 0.0f, -1.0f));
    for (int i = 0; i < 5; ++i) {
        step();
        EXPECT_EQ(s.motions[primary].name, "damage");
        EXPECT_EQ(s.motions[primary].rate, 2.0f) << i;
    }
}

TEST_F(FlyCtrlTest, owner_faults_are_logged_once_and_left_out)
{
    std::string nine;
    for (int i = 0; i < 9; ++i)
        nine += "part { type:s = \"SkeletalMesh\" id:s = \"m" + std::to_string(i) + "\" } ";
    forget();
    mount("movement { detail { motion:s = \"flap\" target_part:s = \"m0\" } }", Vector3(), nine);
    EXPECT_EQ(rec()._player_mesh_count, 8);
    EXPECT_EQ(count('W', "SkeletalMesh parts"), 1);
    EXPECT_EQ(count('E', "motion.primary"), 1);
    EXPECT_EQ(count('E', "no KeyframedMotion part"), 1);
    EXPECT_EQ(rec()._detail[0].motion_part, game::InvalidHandle);
    fly_now();
    step(4); // flies without animation
    EXPECT_TRUE(FlyScript::get().requests.empty());
    EXPECT_GT(where().z, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// Class, listeners, manoeuvres

TEST_F(FlyCtrlTest, class_update_runs_the_hook_around_the_parts_and_dumps)
{
    struct Hook final : FlyCtrlPart::UpdateHook {
        std::vector<std::string>* log;
        FlyCtrlTest* t;
        void before() override { log->push_back("before z=" + std::to_string(int(t->where().z * 1000))); }
        void after() override { log->push_back("after z=" + std::to_string(int(t->where().z * 1000))); }
    };
    mount();
    fly_now();
    step(4);
    std::vector<std::string> log;
    Hook hook;
    hook.log = &log;
    hook.t = this;
    const int z0 = int(where().z * 1000);
    FlyCtrlPart::set_update_hook(&hook);
    step();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "before z=" + std::to_string(z0));
    EXPECT_NE(log[1], "after z=" + std::to_string(z0));
    EXPECT_EQ(game::PartClassRegistry::instance().priority(ShortName("vesk.FlyCtrl")), 2000);

    FlyScript::get().keys = {KeyRight};
    step();
    forget();
    vesk::FlyCtrlPartClass::instance().dump(fly, 2);
    std::vector<std::string> texts;
    for (const LogLine& l : lines())
        texts.push_back(l.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"  horz.speed : 50.0\n", "  vert.speed : 0.0\n"}));
}

TEST_F(FlyCtrlTest, destroying_without_detach_leaves_no_listener)
{
    mount();
    FlyScript& s = FlyScript::get();
    s.pad_connected = true;
    fly_now();
    EXPECT_EQ(s.keyboard.listeners().count(), 1u);
    EXPECT_EQ(s.pad.listeners().count(), 1u);
    game::KillEntity(entity);
    game::UpdateEntities(0.0f);
    EXPECT_EQ(s.keyboard.listeners().count(), 0u);
    EXPECT_EQ(s.pad.listeners().count(), 0u);
}

TEST_F(FlyCtrlTest, dodge_and_brake_by_trigger)
{
    mount("movement { brake { duration = 0.5 speed_k = 0.2 fuel_cost = 50 } dodge { duration = 0.5 offset = 5 } }");
    fly_now();
    step(16);
    FlyCtrlPart& r = rec();
    // Brake: Space with the permission the game never grants here.
    r._can_brake = true;
    r.on_key(0x20);
    ASSERT_EQ(r._state, FlyCtrlPart::State::Brake);
    EXPECT_EQ(r.brake_factor(0.25f), 0.8f);
    r.end_brake();
    EXPECT_EQ(r._state, FlyCtrlPart::State::Flying);
    r._fuel = 50.0f;
    EXPECT_FALSE(r.can_brake());
    r._fuel = 400.0f;
    // Dodge: queued event, ended by a contact.
    FlyScript& s = FlyScript::get();
    ASSERT_TRUE(r.start_dodge(Vector3(2.0f, 0.0f, 0.0f)));
    EXPECT_EQ(FlyCtrlPart::horz_angle_ratio(fly), 0.0f);
    ASSERT_EQ(ids(s.posted), std::vector<std::string>{"qx.DodgeStarted"});
    EXPECT_EQ(s.posted[0].get_handle(id("entity")), entity);
    EXPECT_FALSE(r.can_dodge());
    int calls = 0;
    s.sweep = [&](const Vector3&, const Vector3&, u32, SweepHit* out) {
        out->normal = Vector3(-1.0f, 0.0f, 0.0f);
        return ++calls == 1;
    };
    step();
    EXPECT_FALSE(r._dodging);
    EXPECT_EQ(r._state, FlyCtrlPart::State::Flying);
}

} // namespace
} // namespace tarnel::test
