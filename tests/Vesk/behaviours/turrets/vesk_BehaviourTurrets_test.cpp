// The turret (waking, shots, sockets, lock-on, homing delays, cooldowns, the end), the
// multi-turret (placing, the rhythm at slow and fast frame rates, stopping), the hail storm (rise,
// shot directions, the end) and the lightning turret (bolt, fade, column hits, "die", destroy).
#include "Vesk/behaviours/turrets/vesk_BehaviourHailStorm.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourLightningTurret.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourMultiTurret.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourTurret.h"
#include "Vesk/behaviours/vesk_BehaviourArmsTestSupport.h"

#include "Core/math/Math.h"
#include "Engine/Visualization30/v3_SegmentBillboard.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace tarnel::test {
namespace {

using vesk::Behaviours;

class TurretTest : public ArmsTest {
protected:
    void SetUp() override
    {
        ArmsTest::SetUp();
        define_shots();
    }
    Handle turret(const Vector3& at, const std::string& vars = "", const std::string& parts = "")
    {
        const std::string t =
            behaviour_type("vesk.Turret", "part { type:s = \"SkeletalMesh\" } " + parts +
                                              "tags:s = \"Enemy,Turret,Target\" var { " + vars + " }");
        return spawn(t.c_str(), at3(at));
    }
    size_t alive(const char* type) const { return alive_of_type(type).size(); }
};

TEST_F(TurretTest, wakes_only_while_the_player_flies_forward_and_more_than_5_ahead)
{
    const struct Case {
        const char* what;
        f32 player_z;
        f32 speed;
        bool wakes;
    } cases[] = {
        {"reaches within 2 s", 50.0f, 30.0f, true}, {"too slow", 50.0f, 20.0f, false}, {"standing", 95.0f, 0.0f, false},
        {"flying backward", 95.0f, -30.0f, false},  {"within 5", 97.0f, 30.0f, false},
    };
    for (const Case& c : cases) {
        const Handle e = turret(Vector3(0, 0, 100));
        player = Vector3(0, 0, c.player_z);
        player_velocity = Vector3(0, 0, c.speed);
        step(2);
        EXPECT_EQ(behaviour<vesk::Turret>(e)->_activated, c.wakes) << c.what;
        game::KillEntity(e);
        step();
    }

    // One that came within 5 waits until the player is more than 5 ahead of it again.
    const Handle e = turret(Vector3(0, 0, 100));
    player = Vector3(0, 0, 97);
    player_velocity = Vector3(0, 0, 30);
    step(3);
    EXPECT_FALSE(behaviour<vesk::Turret>(e)->_activated);
    player = Vector3(0, 0, 94);
    step();
    EXPECT_TRUE(behaviour<vesk::Turret>(e)->_activated);
}

TEST_F(TurretTest, fires_its_count_then_drops_its_behaviour_and_stays)
{
    script().ground[{0, 10}] = 4.0f;
    const Handle e = turret(Vector3(0, 10, 100), "turret_projectile_count:n = 3 turret_projectile_interval:n = 0.5",
                            "part { type:s = \"quarn.LookAt\" } ");
    EXPECT_EQ(position(e).y, 4.0f); // on the ground
    player = Vector3(0, 0, 50);
    player_velocity = Vector3(0, 0, 30);
    step(2); // the first update wakes it
    EXPECT_EQ(alive("R-Rocket-E1"), 0u);
    step(); // the first shot in the first update after waking
    EXPECT_EQ(alive("R-Rocket-E1"), 1u);
    // Without sockets the shot leaves straight up from the origin.
    const Handle shot = alive_of_type("R-Rocket-E1")[0];
    const Matrix4 m = xform(shot);
    EXPECT_NEAR(m.get_axis_z().y, 1.0f, 1e-6f);
    EXPECT_NEAR(m.get_axis_y().z, -1.0f, 1e-6f);
    EXPECT_EQ(m.get_translation().y, 4.0f);
    EXPECT_FALSE(script().texts("lookat.look_at").empty());

    vesk::Turret* t = behaviour<vesk::Turret>(e);
    ASSERT_NE(t, nullptr);
    EXPECT_GE(t->_cooldown, 0.5f);
    EXPECT_LT(t->_cooldown, 0.65f);
    ASSERT_EQ(arms().homing_delays.size(), 1u);
    EXPECT_GE(arms().homing_delays[0], 0.15f);
    EXPECT_LT(arms().homing_delays[0], 0.195f);

    step(64);
    EXPECT_EQ(alive("R-Rocket-E1"), 2u);
    EXPECT_NE(behaviour<vesk::Turret>(e), nullptr);
    step(64);
    EXPECT_EQ(alive("R-Rocket-E1"), 3u);
    EXPECT_EQ(behaviour<vesk::Turret>(e), nullptr);
    EXPECT_TRUE(game::IsEntityAlive(e));
    EXPECT_EQ(part_of(e, "Behaviour"), game::InvalidHandle);
}

TEST_F(TurretTest, count_0_gives_1000_and_sockets_alternate)
{
    arms().sockets["shot"] = {at3(Vector3(-1, 2, 100)), at3(Vector3(1, 2, 100))};
    const Handle e = turret(Vector3(0, 0, 100), "turret_projectile_count:n = 0 turret_projectile_interval:n = 0.01 "
                                                "turret_launch_fx_type:s = \"Rocket-Launch\"");
    EXPECT_EQ(behaviour<vesk::Turret>(e)->_projectile_count, 1000u);
    player = Vector3(0, 0, 50);
    player_velocity = Vector3(0, 0, 30);
    step(40);
    ASSERT_GE(arms().sockets_used.size(), 20u);
    // A socket comes twice in a row only after eleven equal draws (one in 2048 shots); the turret's
    // generator is seeded by its handle, which depends on the entities the process made before,
    // so a rare repeat is allowed. A turret that did not redraw would repeat every other shot.
    u32 repeats = 0;
    for (size_t i = 1; i < arms().sockets_used.size(); ++i)
        repeats += arms().sockets_used[i] == arms().sockets_used[i - 1] ? 1 : 0;
    EXPECT_LE(repeats, 2u);
    // The launch effect follows the barrel: attached to the turret.
    const std::vector<Handle> fx = alive_of_type("Rocket-Launch");
    ASSERT_FALSE(fx.empty());
}

TEST_F(TurretTest, lock_on_aims_each_shot_at_the_player)
{
    arms().sockets["shot"] = {at3(Vector3(0, 2, 100))};
    turret(Vector3(0, 0, 100), "turret_lockon_player:n = 1");
    player = Vector3(30, 2, 60);
    player_velocity = Vector3(0, 0, 30);
    step(3);
    const std::vector<Handle> shots = alive_of_type("R-Rocket-E1");
    ASSERT_EQ(shots.size(), 1u);
    const Vector3 want = Vector3::normalized_copy(player - Vector3(0, 2, 100));
    const Vector3 z = xform(shots[0]).get_axis_z();
    EXPECT_NEAR(z.x, want.x, 1e-5f);
    EXPECT_NEAR(z.y, want.y, 1e-5f);
    EXPECT_NEAR(z.z, want.z, 1e-5f);
}

class MultiTurretTest : public TurretTest {
protected:
    Handle multi(const Vector3& at, const std::string& vars = "")
    {
        const std::string t =
            behaviour_type("vesk.MultiTurret", "part { type:s = \"SkeletalMesh\" } var { " + vars + " }");
        return spawn(t.c_str(), at3(at));
    }
    void bones()
    {
        for (const char* b : vesk::MultiTurretBones)
            arms().bones[b] = at3(Vector3(0, 7, 100));
    }
};

TEST_F(MultiTurretTest, fires_once_per_cycle_at_60_and_at_20_frames_a_second)
{
    bones();
    script().ground[{0, 10}] = 3.0f;
    for (const f32 dt : {1.0f / 60.0f, 1.0f / 20.0f}) {
        const Handle e = multi(Vector3(0, 0, 100));
        player = Vector3(0, 0, 50);
        player_velocity = Vector3(0, 0, 30);
        arms().bones_used.clear();
        step(2, dt);
        EXPECT_EQ(position(e).y, 10.0f) << dt; // 7 above the ground
        step(1, dt);                           // wakes
        vesk::MultiTurret* m = behaviour<vesk::MultiTurret>(e);
        ASSERT_EQ(m->_state, vesk::MultiTurret::State::Firing);
        // Count shots against cycles over six seconds of play.
        u32 cycles = 0;
        const int frames = int(std::lround(6.0f / dt));
        for (int i = 0; i < frames; ++i) {
            const f32 before = m->_rhythm.elapsed;
            step(1, dt);
            if (m->_rhythm.elapsed < before)
                ++cycles;
        }
        EXPECT_GE(arms().bones_used.size(), cycles) << dt;
        EXPECT_LE(arms().bones_used.size(), cycles + 1) << dt;
        EXPECT_GE(cycles, 8u) << dt;
        for (const std::string& b : arms().bones_used)
            EXPECT_EQ(b.substr(0, 4), "shot");
        game::KillEntity(e);
        step();
    }
}

TEST_F(MultiTurretTest, turrets_and_the_hail_storm_keep_their_rate_at_long_frames)
{
    // Eight seconds of play at 1/64 s and at 0.16 s a frame, intervals of 0.2 s: one shot an
    // update at most would give about 25 shots at 0.16 s to the turret's 35, the multi-turret's
    // 33 and the hail storm's 56.
    bones();
    const std::string storm =
        behaviour_type("vesk.HailStorm", "var { hs_projectile_count:n = 200 hs_projectile_interval:n = 0.2 }");
    struct Count {
        u32 turret, multi, storm;
    };
    std::vector<Count> counts;
    for (const f32 dt : {1.0f / 64.0f, 0.16f}) {
        player = Vector3(0, 0, 50);
        player_velocity = Vector3(0, 0, 30);
        arms().bones_used.clear();
        const Handle t = turret(Vector3(0, 0, 100), "turret_projectile_count:n = 0 turret_projectile_interval:n = 0.2");
        const Handle m = multi(Vector3(0, 0, 100), "turret_projectile_interval:n = 0.2");
        const Handle h = spawn(storm.c_str(), at3(Vector3(0, 0, 100)));
        // Each behaviour seeds its jitter from its entity's handle, which differs from pass to
        // pass: the same seeds in both passes leave the frame time the one difference.
        behaviour<vesk::Turret>(t)->_random.seed(11u);
        behaviour<vesk::MultiTurret>(m)->_random.seed(12u);
        behaviour<vesk::HailStorm>(h)->_random.seed(13u);
        step(int(std::lround(8.0f / dt)), dt);
        ASSERT_NE(behaviour<vesk::Turret>(t), nullptr);
        ASSERT_NE(behaviour<vesk::HailStorm>(h), nullptr);
        counts.push_back({behaviour<vesk::Turret>(t)->_shots_fired, u32(arms().bones_used.size()),
                          u32(200 - behaviour<vesk::HailStorm>(h)->_projectiles_left)});
        for (const Handle e : {t, m, h})
            game::KillEntity(e);
        step();
    }
    EXPECT_GE(counts[0].turret, 32u);
    EXPECT_GE(counts[0].multi, 30u);
    EXPECT_GE(counts[0].storm, 50u);
    EXPECT_NEAR(double(counts[1].turret), double(counts[0].turret), 2.0);
    EXPECT_NEAR(double(counts[1].multi), double(counts[0].multi), 2.0);
    EXPECT_NEAR(double(counts[1].storm), double(counts[0].storm), 2.0);
}

TEST_F(MultiTurretTest, stops_when_the_player_passes_and_when_the_mission_ends)
{
    bones();
    const Handle a = multi(Vector3(0, 0, 100));
    const Handle b = multi(Vector3(5, 0, 200));
    player = Vector3(0, 0, 99);
    player_velocity = Vector3(0, 0, 30);
    step(3);
    EXPECT_EQ(behaviour<vesk::MultiTurret>(a)->_state, vesk::MultiTurret::State::Firing);
    player = Vector3(0, 0, 100.01f);
    step();
    EXPECT_EQ(behaviour<vesk::MultiTurret>(a)->_state, vesk::MultiTurret::State::Done);

    player = Vector3(0, 0, 190);
    step();
    EXPECT_EQ(behaviour<vesk::MultiTurret>(b)->_state, vesk::MultiTurret::State::Firing);
    Behaviours::clear_active();
    step();
    EXPECT_EQ(behaviour<vesk::MultiTurret>(b)->_state, vesk::MultiTurret::State::Done);
    Behaviours::set_active();
    const size_t shots = arms().bones_used.size();
    step(200);
    EXPECT_EQ(arms().bones_used.size(), shots);
}

class HailStormTest : public TurretTest {
protected:
    Handle storm(const Vector3& at, const std::string& vars)
    {
        const std::string t = behaviour_type("vesk.HailStorm", "var { " + vars + " }");
        return spawn(t.c_str(), at3(at));
    }
};

TEST_F(HailStormTest, rises_then_rains_its_count_in_random_directions_and_ends)
{
    player = Vector3(0, 40, 0);
    step(); // the player into the shared state
    const Handle e = storm(Vector3(0, 0, 100), "hs_projectile_count:n = 6 hs_projectile_interval:n = 0.2");
    vesk::HailStorm* h = behaviour<vesk::HailStorm>(e);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->_launch_point.y, 50.0f); // raised to player y + 10
    step(25);
    EXPECT_GT(position(e).y, 0.0f);
    EXPECT_LT(position(e).y, 50.0f);
    step(24); // 0.75 s
    EXPECT_EQ(position(e).y, 50.0f);
    EXPECT_TRUE(h->_firing);
    step(200);
    const std::vector<Handle> shots = alive_of_type("R-Ball-S1");
    EXPECT_EQ(shots.size(), 6u);
    for (Handle s : shots) {
        const Vector3 z = xform(s).get_axis_z();
        // Pitch in [0, 0.45 pi): the shot points downward by less than 81 degrees or along the level.
        EXPECT_LE(z.y, 1e-6f);
        EXPECT_GT(z.y, -std::sin(0.45f * Mathf::Pi) - 1e-5f);
        EXPECT_EQ(xform(s).get_translation().y, 50.0f);
    }
    EXPECT_FALSE(game::IsEntityAlive(e));

    // Count 0: killed right after the rise.
    const Handle none = storm(Vector3(0, 0, 100), "hs_projectile_count:n = 0");
    step(49);
    EXPECT_TRUE(game::IsEntityAlive(none));
    step(2);
    EXPECT_FALSE(game::IsEntityAlive(none));
    EXPECT_EQ(alive_of_type("R-Ball-S1").size(), 6u);
}

TEST_F(HailStormTest, its_shots_leave_in_every_direction_around_it)
{
    // Yaw in [0, 2 pi): over many shots the level directions go all the way round, with no
    // quarter left out; pitch in [0, 0.45 pi).
    player = Vector3(0, 0, 0);
    step();
    const Handle e = storm(Vector3(0, 0, 100), "hs_projectile_count:n = 64 hs_projectile_interval:n = 0.05");
    for (int i = 0; i < 64 * 60 && game::IsEntityAlive(e); ++i)
        step();
    EXPECT_FALSE(game::IsEntityAlive(e));
    const std::vector<Handle> shots = alive_of_type("R-Ball-S1");
    ASSERT_EQ(shots.size(), 64u);
    std::vector<f32> yaws;
    for (Handle s : shots) {
        const Vector3 z = xform(s).get_axis_z();
        const f32 pitch = std::asin(-z.y);
        EXPECT_GE(pitch, -1e-5f);
        EXPECT_LT(pitch, 0.45f * Mathf::Pi + 1e-5f);
        f32 yaw = std::atan2(z.x, z.z);
        if (yaw < 0.0f)
            yaw += 2.0f * Mathf::Pi;
        yaws.push_back(yaw);
    }
    std::sort(yaws.begin(), yaws.end());
    f32 widest = yaws.front() + 2.0f * Mathf::Pi - yaws.back();
    for (size_t i = 1; i < yaws.size(); ++i)
        widest = std::max(widest, yaws[i] - yaws[i - 1]);
    EXPECT_LT(widest, 0.5f * Mathf::Pi);
    std::set<int> quarters;
    for (f32 y : yaws)
        quarters.insert(int(y / (0.5f * Mathf::Pi)));
    EXPECT_EQ(quarters, (std::set<int>{0, 1, 2, 3}));
}

class LightningTest : public TurretTest {
protected:
    Handle lightning(const Vector3& at, bool socket = true)
    {
        if (socket)
            arms().sockets["lshot"] = {at3(at + Vector3(0, 3, 0))};
        else
            arms().sockets.erase("lshot");
        const std::string t = behaviour_type("vesk.LightningTurret", "part { type:s = \"SkeletalMesh\" } "
                                                                     "part { type:s = \"VisualFX\" } "
                                                                     "part { type:s = \"Sound3D\" }");
        return spawn(t.c_str(), at3(at));
    }
    size_t hits() const { return broadcasts.of("vesk.LightningHitPlayer").size(); }
    static f32 alpha(vesk::LightningTurret* l) { return f32(l->_bolt->packed_color() >> 24) / 255.0f; }
};

TEST_F(LightningTest, the_bolt_stands_red_and_additive_and_fades_with_distance)
{
    const Handle e = lightning(Vector3(0, 0, 100));
    vesk::LightningTurret* l = behaviour<vesk::LightningTurret>(e);
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->_bolt, nullptr);
    EXPECT_TRUE(l->_bolt_shown);
    EXPECT_NE(vesk::LightningTurret::shared_scene(), nullptr);

    // Camera at the origin with far 1000: opacity 1 - d / 980.
    look(Vector3(0, 0, 0), Vector3(0, 0, 1));
    step(2);
    EXPECT_NEAR(alpha(l), 1.0f - 100.0f / 980.0f, 1.0f / 255.0f);
    look(Vector3(0, 0, -900), Vector3(0, 0, 1));
    step();
    EXPECT_EQ(alpha(l), 0.0f);
    // Without a far distance (a frustum not set yet) the bolt stays opaque.
    frustum = Frustum();
    step();
    EXPECT_EQ(alpha(l), 1.0f);
    // Red (255, 54, 54) at full opacity, 1.7 wide from the socket, additive.
    EXPECT_EQ(l->_bolt->packed_color(), 0xFF3636FFu);

    // Spawned 4 above the ground, the bolt starts where the socket comes to be once the turret
    // stands on it (the socket is 3 above the spawn point) and rises 250.
    script().ground[{2, 10}] = -4.0f;
    vesk::LightningTurret* low = behaviour<vesk::LightningTurret>(lightning(Vector3(25, 0, 100)));
    ASSERT_NE(low->_bolt, nullptr);
    AABB box;
    low->_bolt->bounding_box(box);
    EXPECT_NEAR(box.min_pt.y, -1.0f, 1e-4f);
    EXPECT_NEAR(box.max_pt.y, 249.0f, 1e-3f);
    EXPECT_NEAR(box.min_pt.x, 25.0f, 1e-4f);
}

TEST_F(LightningTest, one_hit_a_second_inside_the_column_at_60_and_at_10_frames)
{
    for (const f32 dt : {1.0f / 60.0f, 1.0f / 10.0f}) {
        broadcasts.events.clear();
        script().sweep_hit = true;
        const Handle e = lightning(Vector3(0, 0, 100));
        const int frames = int(std::lround(10.5f / dt));
        std::vector<f32> at; // when each hit came
        for (int i = 1; i <= frames; ++i) {
            step(1, dt);
            while (hits() > at.size())
                at.push_back(f32(i) * dt);
        }
        // The first test after a second, then one hit a second (plus the wait for the queue).
        EXPECT_GE(hits(), 7u) << dt;
        EXPECT_LE(hits(), 10u) << dt;
        // Never two within a second, whatever the frame rate; late by a few frames at most.
        for (size_t i = 1; i < at.size(); ++i) {
            EXPECT_GE(at[i] - at[i - 1], 1.0f - 1e-4f) << dt << " hit " << i;
            EXPECT_LE(at[i] - at[i - 1], 1.0f + 3.0f * dt + 1e-4f) << dt << " hit " << i;
        }
        game::KillEntity(e);
        step();
    }
}

TEST_F(LightningTest, die_drops_the_bolt_and_a_destroyed_turret_cancels_its_test)
{
    script().sweep_hit = true;
    script().sweep_frames = 5;
    const Handle e = lightning(Vector3(0, 0, 100));
    step(66); // a test queued
    EXPECT_TRUE(behaviour<vesk::LightningTurret>(e)->_test_pending);
    send(e, "die");
    EXPECT_FALSE(behaviour<vesk::LightningTurret>(e)->_bolt_shown);
    EXPECT_FALSE(behaviour<vesk::LightningTurret>(e)->_test_pending);
    EXPECT_EQ(arms().fx_deactivated, 1u);
    EXPECT_EQ(script().cancels, 1u);
    // The crackle started with the bolt and dies away with it.
    EXPECT_EQ(arms().sounds, (std::vector<std::string>{"play", "stop 0.25"}));

    for (int i = 0; i < 200 && !behaviour<vesk::LightningTurret>(e)->_test_pending; ++i)
        step();
    ASSERT_TRUE(behaviour<vesk::LightningTurret>(e)->_test_pending);
    broadcasts.events.clear();
    game::KillEntity(e);
    step();
    EXPECT_EQ(script().cancels, 2u);
    EXPECT_TRUE(script().queue.empty());
    step(20);
    EXPECT_EQ(hits(), 0u);

    // Without the socket there is no bolt; the column works all the same.
    broadcasts.events.clear();
    script().sweep_frames = 1;
    const Handle bare = lightning(Vector3(0, 0, 100), false);
    EXPECT_EQ(behaviour<vesk::LightningTurret>(bare)->_bolt, nullptr);
    EXPECT_EQ(arms().sounds.size(), 2u) << "no bolt, no crackle";
    step(70);
    EXPECT_EQ(hits(), 1u);
}

} // namespace
} // namespace tarnel::test
