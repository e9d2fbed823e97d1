// The guardian (hiding, descent and announcements, the combat loop's orders, bombing thresholds
// and mines, mission end, the arrival token) and the boss (the fight's start, announcements,
// mission end, roll targets, bursts, a fixed x and z), and listeners that end either inside
// their broadcasts.
#include "Vesk/behaviours/vesk_BehaviourArmsTestSupport.h"
#include "Vesk/behaviours/vesk_BehaviourBoss.h"
#include "Vesk/behaviours/vesk_BehaviourGuardian.h"
#include "Vesk/behaviours/vesk_BehaviourMine.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarnel::test {
namespace {

using vesk::Behaviours;

// Health answered by the fake Health part.
i32& scripted_hp()
{
    // The value lives for the whole process, so GuardianTest::SetUp puts it back to 100; without
    // that, a test that leaves it at 20 would start the next guardian wounded.
    static i32 hp = 100;
    return hp;
}

// Guardians run against the recording seam. The Movement part is a fake that moves nothing and
// ends nothing, so a test plays the mover's side itself with arrive(). Health comes from
// scripted_hp(), which a test lowers between steps.
class GuardianTest : public ArmsTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first: BehaviourTest replaces the whole operation table
        // there, so health answers installed earlier would be overwritten by the seam's constant
        // 10.
        ArmsTest::SetUp();
        define_shots();
        scripted_hp() = 100;
        vesk::behaviour_ops().hp = [](Handle) { return scripted_hp(); };
        // With a maximum of 100, scripted_hp() reads directly as a percentage and can be compared
        // with the bombing thresholds as it stands.
        vesk::behaviour_ops().max_hp = [](Handle) { return 100; };
        // Defined under its exact name, not through type(), because the tests look the dropped
        // mines up as "Mine-2" and a numbered name would not match.
        shared_type("Mine-2", "part { type:s = \"Behaviour\" class_id:s = \"vesk.Mine\" } "
                              "part { type:s = \"StaticMesh\" } tags:s = \"Enemy,Mine\"");
        Behaviours::set_range(50.0f);
    }
    // Each call defines a new numbered type, so guardians with different vars can exist in one
    // test without sharing a prototype. The vars text goes into the type's var block as written.
    Handle guardian(const Vector3& at, const std::string& vars = "")
    {
        const std::string t = behaviour_type("vesk.Guardian", "part { type:s = \"vesk.Movement\" } "
                                                              "part { type:s = \"quarn.Health\" } "
                                                              "tags:s = \"Enemy,Boss,Target\" var { " +
                                                                  vars + " }");
        return spawn(t.c_str(), at3(at));
    }
    // Marks the guardian's arrival token handled, as the Movement part does on arrival.
    static void arrive(Handle g)
    {
        // A failed assert here leaves only this helper, and the calling test runs on. It needs an
        // order with a token to be pending, so step the guardian into its descent or its bombing
        // run before calling.
        vesk::Guardian* b = behaviour<vesk::Guardian>(g);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->_arrival, game::InvalidHandle);
        // The seam makes a token with two references, one for the guardian and one for the mover.
        // Marking it handled is what the guardian sees in its next update; the release then drops
        // the mover's share, so the token can go back to the pool once the guardian lets go.
        game::MarkBehaviourEventHandled(b->_arrival);
        game::ReleaseBehaviourEvent(b->_arrival); // the mover's own reference
    }
    // The pool is shared by the whole process, so compare this with a count taken earlier in the
    // same test, not with zero.
    static u32 tokens_in_use() { return game::BehaviourEventPool::used_count(); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const game::Event& e : broadcasts.events)
            out.push_back(e.id.c_str());
        return out;
    }
};

TEST_F(GuardianTest, hides_descends_and_announces_with_its_entity)
{
    const Handle g = guardian(Vector3(0, 10, 200));
    player = Vector3(0, 0, 0);
    step(3);
    // The mover is fake, so this height comes from the guardian itself: it spawned at y 10 and
    // hides 200 above that. Three updates at 200 units from the player leave it there, silent,
    // with one lock_z order.
    EXPECT_EQ(position(g).y, 210.0f); // home + 200
    EXPECT_TRUE(broadcasts.events.empty());
    EXPECT_EQ(script().texts("movement.lock_z"), std::vector<std::string>{"movement.lock_z 200"});
    player = Vector3(0, 0, 141); // 59 < 60 ahead
    step();
    // The text reads target, height, duration: back to (0, 10, 200) from 200 above, in 2.3.
    EXPECT_EQ(script().texts("movement.descend"), std::vector<std::string>{"movement.descend 0 10 200 200 2.3"});
    ASSERT_EQ(names(), std::vector<std::string>{"vesk.BossAppearing"});
    EXPECT_EQ(broadcasts.events[0].get_handle(core::hash_string("entity")), g);
    // The token is still unhandled, so five more updates must neither repeat the first
    // announcement nor bring the second.
    step(5);
    EXPECT_EQ(broadcasts.events.size(), 1u);
    arrive(g);
    step();
    ASSERT_EQ(names(), (std::vector<std::string>{"vesk.BossAppearing", "vesk.BossAppeared"}));
    EXPECT_EQ(broadcasts.events[1].get_handle(core::hash_string("entity")), g);
}

TEST_F(GuardianTest, combat_loop_orders_grow_the_follow_by_3_per_volley)
{
    // The short volley keeps a round to at most 4.3 s, so three rounds take at most 12.9 s and fit
    // into the 14 s stepped below.
    const Handle g = guardian(Vector3(0, 0, 100), "rocket_volley_duration:n = 0.5");
    player = Vector3(0, 0, 90);
    step(3);
    arrive(g);
    // Cleared between the arrival and the update that notices it, so that the record starts with
    // the first combat order and the indices below can count from 0.
    script().calls.clear();
    step(64 * 14); // three rounds of at most 2.7 + 1.1 + 0.5 s
    std::vector<std::string> follows = script().texts("movement.follow_player_y");
    ASSERT_GE(follows.size(), 3u);
    // The burst lengths vary, so 14 s may hold more than three rounds; only the first three are
    // compared.
    follows.resize(3);
    EXPECT_EQ(follows, (std::vector<std::string>{"movement.follow_player_y 30", "movement.follow_player_y 33",
                                                 "movement.follow_player_y 36"}));
    const std::vector<std::string> fires = script().texts("attack.fire_auto");
    ASSERT_GE(fires.size(), 6u);
    // The numbers are active low, active high, pause low, pause high. Equal bounds leave no
    // spread, so the text is exact even though the round lengths vary.
    EXPECT_EQ(fires[0], "attack.fire_auto 0.9 0.9 0.2 0.2");
    EXPECT_EQ(fires[1], "attack.fire_auto 0.49 0.49 13.8 13.8");
    // Without a corridor to keep to, each lurk is about the guardian's place (the fake mover
    // leaves it where it hid).
    EXPECT_EQ(script().texts("movement.lurk")[0], "movement.lurk_about 0 200 100 15 17");
    EXPECT_FALSE(script().texts("movement.stop").empty());
}

// Each lurk's centre is held where the whole lurk (15 to a side) lies within the mount's corridor
// at the player's place, the corridor's middle where it is narrower than that.
TEST_F(GuardianTest, the_lurk_stays_within_the_mounts_corridor)
{
    struct Case {
        f32 x;      // the guardian's
        f32 lo, hi; // the corridor (equal: none answered)
        f32 centre_x;
    };
    // A lurk of 15 to a side inside -20..20 leaves centres from -5 to 5, so 14 is held to 5, -30
    // to -5, and 3 stays. In 10..60 the centres run from 25 to 45 and 40 stays. The corridor
    // -10..10 is narrower than 30, so its middle, 0, is taken. With 0..0 the seam answers that
    // there is no corridor and the guardian's own 25 is used.
    const Case cases[] = {{14.0f, -20.0f, 20.0f, 5.0f}, {-30.0f, -20.0f, 20.0f, -5.0f}, {3.0f, -20.0f, 20.0f, 3.0f},
                          {40.0f, 10.0f, 60.0f, 40.0f}, {8.0f, -10.0f, 10.0f, 0.0f},    {25.0f, 0.0f, 0.0f, 25.0f}};
    for (const Case& c : cases) {
        script().corridor[0] = c.lo;
        script().corridor[1] = c.hi;
        const Handle g = guardian(Vector3(c.x, 0, 100));
        player = Vector3(0, 0, 90);
        step(3);
        arrive(g);
        script().calls.clear();
        step(64 * 3); // past the first burst (at most 2.7 s)
        const std::vector<std::string> lurks = script().texts("movement.lurk");
        ASSERT_FALSE(lurks.empty()) << c.x;
        char want[96];
        // The %g format matches BehaviourScript::num, so the two texts agree digit for digit.
        std::snprintf(want, sizeof(want), "movement.lurk_about %g 200 100 15 17", double(c.centre_x));
        EXPECT_EQ(lurks[0], want) << c.x << " in " << c.lo << ".." << c.hi;
        // The guardian has to be gone before the next case, or its orders would land in the same
        // record and lurks[0] could be the wrong one. The update of zero length lets the kill take
        // effect without moving time on.
        game::KillEntity(g);
        game::UpdateEntities(0.0f);
    }
}

TEST_F(GuardianTest, thresholds_start_one_run_and_mines_go_toward_the_player)
{
    // Three runs over 100 health give thresholds at 25, 50 and 75, which agrees with 100 * (i + 1)
    // / (count + 1) in whole numbers.
    const Handle g = guardian(Vector3(0, 0, 100), "bombing_count:n = 3 bomb_count:n = 2");
    vesk::Guardian* b = behaviour<vesk::Guardian>(g);
    // 50 units in front of the guardian, inside the 60 at which it starts its descent.
    player = Vector3(5, 20, 50);
    step(3);
    EXPECT_EQ(b->_bombing_thresholds[0], 25);
    EXPECT_EQ(b->_bombing_thresholds[1], 50);
    EXPECT_EQ(b->_bombing_thresholds[2], 75);
    arrive(g); // it has appeared
    step();
    // Now exactly 100 from the guardian along z, so the shares of the distance checked below read
    // as plain units. The height of 20 shows that the mines' target height does not follow the
    // player's.
    player = Vector3(5, 20, 0);
    // Still above the highest threshold, 75, so the guardian must stay in combat.
    scripted_hp() = 80;
    step();
    EXPECT_EQ(b->_mode, vesk::Guardian::Mode::Combat);
    // From 80 to 20 the health passes several thresholds within one update, and the single move_to
    // below shows that they are spent together on one run.
    scripted_hp() = 20; // crosses 25 and 50: one run
    step();
    EXPECT_EQ(b->_mode, vesk::Guardian::Mode::Bombing);
    EXPECT_EQ(script().texts("movement.move_to").size(), 1u);
    scripted_hp() = 10; // no second run during this one
    step();
    EXPECT_EQ(b->_bombing, vesk::Guardian::BombingStep::Climbing);
    // This is the token of the climb's move_to, not the one from the descent; handling it lets the
    // run go on from Climbing to dropping.
    arrive(g);
    // 170 steps are about 2.66 s. That is long enough for both bombs and still below the shortest
    // fuse of 2.7 s, so no mine has burnt out before it is counted.
    step(170);
    const std::vector<Handle> mines = alive_of_type("Mine-2");
    ASSERT_EQ(mines.size(), 2u);
    EXPECT_EQ(alive_of_type("Grenade-Launch").size(), 2u);
    for (Handle m : mines) {
        vesk::Mine* mine = behaviour<vesk::Mine>(m);
        ASSERT_NE(mine, nullptr);
        EXPECT_TRUE(mine->_timer_armed);
        EXPECT_GE(mine->_timer, 2.7f);
        EXPECT_LT(mine->_timer, 3.1f);
        // The glide takes 0.8 of the fuse, for example 2.16 s of 2.7 s, so the mine reaches its
        // place before it explodes.
        EXPECT_NEAR(mine->_push_duration, 0.8f * mine->_timer, 1e-5f);
        EXPECT_EQ(mine->_push_to.y, 5.0f);
        // The landing point is spread by 15 to each side of the player's x of 5, hence -10 to 20.
        EXPECT_GE(mine->_push_to.x, -10.0f);
        EXPECT_LT(mine->_push_to.x, 20.0f);
        // The guardian is at z 100 and the player at 0, so a mine lands 15 to 50 percent of the
        // way to the player, between z 85 and 50. The 1e-3 absorbs float rounding.
        EXPECT_LE(mine->_push_to.z, 100.0f - 0.15f * 100.0f + 1e-3f);
        EXPECT_GT(mine->_push_to.z, 100.0f - 0.5f * 100.0f - 1e-3f);
    }
    EXPECT_EQ(b->_bombing, vesk::Guardian::BombingStep::Returning);
    // The way back has a token of its own, and the run ends only once that one is handled too.
    arrive(g);
    step();
    EXPECT_EQ(b->_mode, vesk::Guardian::Mode::Combat);
    EXPECT_EQ(b->_combat, vesk::Guardian::CombatStep::StartBurst); // the next update resumes with a fast burst
}

TEST_F(GuardianTest, a_hit_before_it_has_appeared_starts_its_run_only_after_the_announcement)
{
    // Hit while hidden and while descending: the boss bar needs "vesk.BossAppeared" first.
    const Handle g = guardian(Vector3(0, 0, 100), "bombing_count:n = 3");
    vesk::Guardian* b = behaviour<vesk::Guardian>(g);
    player = Vector3(0, 0, 0);
    // The player is 100 away, so the guardian is still hidden when the first threshold is crossed.
    step(2);
    scripted_hp() = 60; // crosses 75 while hidden
    step(2);
    player = Vector3(0, 0, 90);
    step();
    scripted_hp() = 20; // and 50 and 25 while descending
    step(5);
    // The descent counts as a step of the Combat mode. The crossings are held back by the step,
    // not by the mode, so both are checked.
    EXPECT_EQ(b->_mode, vesk::Guardian::Mode::Combat);
    EXPECT_EQ(b->_combat, vesk::Guardian::CombatStep::Descending);
    EXPECT_TRUE(script().texts("movement.move_to").empty());
    EXPECT_EQ(names(), std::vector<std::string>{"vesk.BossAppearing"});
    arrive(g);
    // The first update after the arrival only announces. The run starts in the one after it, so a
    // listener hears "vesk.BossAppeared" before any bombing order is given.
    step();
    EXPECT_EQ(names(), (std::vector<std::string>{"vesk.BossAppearing", "vesk.BossAppeared"}));
    step();
    EXPECT_EQ(b->_mode, vesk::Guardian::Mode::Bombing); // one run for all the crossings
    EXPECT_EQ(script().texts("movement.move_to").size(), 1u);
}

TEST_F(GuardianTest, bomb_count_0_drops_one_and_bombing_count_is_clamped_to_8)
{
    // Both vars lie outside what the guardian accepts: 20 runs become 8 and 0 bombs become 1. With
    // 8 runs the last threshold is 100 * 8 / 9, cut to 88.
    const Handle g = guardian(Vector3(0, 0, 100), "bombing_count:n = 20 bomb_count:n = 0");
    player = Vector3(0, 0, 90);
    step(3);
    vesk::Guardian* b = behaviour<vesk::Guardian>(g);
    EXPECT_EQ(b->_bombing_count, 8u);
    EXPECT_EQ(b->_bombing_thresholds[7], 88);
    arrive(g);
    step();
    // Passes 88 and none of the lower thresholds, the next being 77.
    scripted_hp() = 85;
    step();
    arrive(g);
    // 100 steps are about 1.6 s, less than the shortest fuse, so the dropped mine is still alive
    // to be counted.
    step(100);
    EXPECT_EQ(alive_of_type("Mine-2").size(), 1u);
}

TEST_F(GuardianTest, mission_end_stops_both_attacks_for_good)
{
    const Handle g = guardian(Vector3(0, 0, 100));
    player = Vector3(0, 0, 90);
    step(3);
    arrive(g);
    step(3);
    // Drops the fire orders given so far, so that any fire_auto found at the end was given after
    // the mission ended.
    script().calls.clear();
    Behaviours::clear_active();
    step();
    EXPECT_EQ(script().texts("attack.stop_fire").size(), 2u);
    EXPECT_EQ(behaviour<vesk::Guardian>(g), nullptr);
    // The mission is active again, but the behaviour object is gone, so nothing is left to resume.
    // 300 steps are about 4.7 s, past the longest first burst of 2.7 s.
    Behaviours::set_active();
    step(300);
    EXPECT_TRUE(script().texts("attack.fire_auto").empty());
}

TEST_F(GuardianTest, killed_mid_descent_leaves_no_token_and_listener_kill_is_safe)
{
    // Taken before the guardian exists, so that the later counts show only the tokens this test
    // made.
    const u32 before = tokens_in_use();
    const Handle g = guardian(Vector3(0, 0, 100));
    player = Vector3(0, 0, 90);
    step(3);
    EXPECT_EQ(tokens_in_use(), before + 1);
    // The fake mover never gives up its reference by itself. Without this release the token would
    // stay in use after the kill, and the count below could not show whether the guardian had
    // dropped its own.
    game::ReleaseBehaviourEvent(behaviour<vesk::Guardian>(g)->_arrival); // the mover's reference
    game::KillEntity(g);
    step();
    EXPECT_EQ(tokens_in_use(), before);

    // A listener that kills the guardian inside "vesk.BossAppearing".
    broadcasts.events.clear();
    // The kill happens while the guardian's update is still on the stack, so the guardian has to
    // cope with its entity dying inside the broadcast. The player is still at z 90, so the descent
    // and its announcement come within the next three steps.
    broadcasts.on_broadcast = [](const game::Event& e) { game::KillEntity(e.get_handle(core::hash_string("entity"))); };
    const Handle h = guardian(Vector3(0, 0, 100));
    step(3);
    EXPECT_FALSE(game::IsEntityAlive(h));
    step(3);
    EXPECT_EQ(broadcasts.of("vesk.BossAppearing").size(), 1u);
}

// The boss runs with fake meshes, sockets and clips: a test gives sockets through arms() and reads
// back clips, used sockets and enabled beams there.
class BossTest : public ArmsTest {
protected:
    void SetUp() override
    {
        ArmsTest::SetUp();
        define_shots();
        Behaviours::set_range(50.0f);
    }
    // The two switches leave out the mesh or the motion part, so a test can see how the boss gets
    // by without it.
    Handle boss(const Vector3& at, const std::string& vars = "", bool mesh = true, bool motion = true)
    {
        const std::string t =
            behaviour_type("vesk.Cubex", std::string(mesh ? "part { type:s = \"SkeletalMesh\" } " : "") +
                                             (motion ? "part { type:s = \"KeyframedMotion\" } " : "") +
                                             "tags:s = \"Enemy,Boss,Target\" var { " + vars + " }");
        return spawn(t.c_str(), at3(at));
    }
    // Runs until the first burst has fired.
    void until_first_shot(Handle e)
    {
        // Ends at the first socket use, or after ten seconds so that a boss that does not fire
        // fails the assert below and does not hang the test.
        for (int i = 0; i < 64 * 10 && arms().sockets_used.empty(); ++i)
            step();
        ASSERT_FALSE(arms().sockets_used.empty());
        EXPECT_EQ(behaviour<vesk::Cubex>(e)->_state, vesk::Cubex::State::Burst);
    }
};

TEST_F(BossTest, starts_the_frame_after_set_up_when_in_range_and_announces_once_each)
{
    // One socket at the boss's own place gives the burst one muzzle, so one shot means one beam
    // and one flash.
    arms().sockets["shot"] = {at3(Vector3(0, 10, 60))};
    player = Vector3(0, 0, 0);
    const Handle e = boss(Vector3(0, 10, 60));
    step(2);
    EXPECT_EQ(arms().clips, std::vector<std::string>{"Cubex-0'idle"});
    EXPECT_TRUE(broadcasts.events.empty());
    step();
    ASSERT_EQ(broadcasts.events.size(), 1u);
    EXPECT_EQ(broadcasts.events[0].id, ShortName("vesk.BossAppearing"));
    EXPECT_EQ(broadcasts.events[0].get_handle(core::hash_string("entity")), e);
    // 1.8 * 64 is cut to 115; with two more steps that is 117, about 1.83 s, just past the
    // appearance time.
    step(int(1.8f * 64.0f) + 2);
    ASSERT_EQ(broadcasts.of("vesk.BossAppeared").size(), 1u);
    EXPECT_EQ(broadcasts.of("vesk.BossAppeared")[0].get_handle(core::hash_string("entity")), e);
    // The first pause lasts one frame; the burst's first frame fires.
    step(2);
    vesk::Cubex* c = behaviour<vesk::Cubex>(e);
    EXPECT_EQ(c->_state, vesk::Cubex::State::Burst);
    EXPECT_GE(c->_fire_rate, 3.0f);
    EXPECT_LT(c->_fire_rate, 5.0f);
    EXPECT_EQ(alive_of_type("R-Beam-S4").size(), 1u);
    EXPECT_EQ(arms().beams_enabled, 1u);
    EXPECT_EQ(alive_of_type("Shot-R-S4").size(), 1u);
    for (int i = 0; i < 64 * 10; ++i) {
        step();
        ASSERT_EQ(position(e).x, 0.0f);
        ASSERT_EQ(position(e).z, 60.0f);
        // The height may swing by 5 about the spawn height of 10; the small addition allows for
        // float rounding.
        ASSERT_LE(std::fabs(position(e).y - 10.0f), 5.0f + 1e-4f);
    }
    EXPECT_EQ(broadcasts.events.size(), 2u);
    EXPECT_GT(arms().beams_enabled, 10u);
}

TEST_F(BossTest, roll_targets_follow_the_players_side)
{
    // The sign turns at -15, not at 0, so -14 and -16 are tried to either side of it.
    EXPECT_GT(vesk::Cubex::pause_roll_target(-14.0f), 0.0f);
    EXPECT_NEAR(vesk::Cubex::pause_roll_target(-15.0f), 0.0f, 1e-5f);
    EXPECT_LT(vesk::Cubex::pause_roll_target(-16.0f), 0.0f);
    // A zero first argument counts to the positive side: the result is exactly 180, not -180.
    EXPECT_EQ(vesk::Cubex::burst_roll_target(0.0f, 5.0f), 180.0f);
    EXPECT_EQ(vesk::Cubex::burst_roll_target(-1.0f, 0.0f), -120.0f);
    EXPECT_GT(vesk::Cubex::burst_roll_target(3.0f, 4.0f), 0.0f);
}

TEST_F(BossTest, inactive_mission_removes_the_behaviour_and_no_mesh_fires_nothing)
{
    const Handle e = boss(Vector3(0, 10, 60));
    Behaviours::clear_active();
    step(2);
    EXPECT_EQ(part_of(e, "Behaviour"), game::InvalidHandle);
    EXPECT_EQ(position(e).y, 10.0f);
    Behaviours::set_active();

    // The first boss has lost its behaviour, so the single announcement counted below can come
    // only from this one.
    const Handle bare = boss(Vector3(0, 10, 60), "", false);
    step(64 * 5);
    EXPECT_EQ(broadcasts.of("vesk.BossAppeared").size(), 1u);
    EXPECT_TRUE(alive_of_type("R-Beam-S4").empty());
    EXPECT_NE(behaviour<vesk::Cubex>(bare), nullptr);
}

TEST_F(BossTest, without_its_motion_it_hovers_and_fights_without_an_idle_clip)
{
    arms().sockets["shot"] = {at3(Vector3(0, 10, 60))};
    player = Vector3(0, 0, 0);
    const Handle e = boss(Vector3(0, 10, 60), "", true, false);
    // The missing part is reported through an assert, which the fixture records; the fight must go
    // on all the same.
    EXPECT_TRUE(asserts.saw("_motion.is_valid()"));
    until_first_shot(e);
    EXPECT_TRUE(arms().clips.empty());
    EXPECT_EQ(broadcasts.of("vesk.BossAppearing").size(), 1u);
    EXPECT_EQ(broadcasts.of("vesk.BossAppeared").size(), 1u);
    EXPECT_EQ(alive_of_type("R-Beam-S4").size(), 1u);
    // It hovers: its height moves within the shaker's band while x and z stay.
    f32 lo = position(e).y, hi = lo;
    for (int i = 0; i < 64 * 4; ++i) {
        step();
        lo = std::min(lo, position(e).y);
        hi = std::max(hi, position(e).y);
        ASSERT_EQ(position(e).x, 0.0f);
        ASSERT_EQ(position(e).z, 60.0f);
    }
    EXPECT_GT(hi - lo, 0.1f);
    EXPECT_LE(std::fabs(hi - 10.0f), 5.0f + 1e-4f);
    EXPECT_LE(std::fabs(lo - 10.0f), 5.0f + 1e-4f);
}

TEST_F(BossTest, a_beam_spawned_without_its_projectile_is_killed_at_once)
{
    // The Projectile part fails to come into being, so the beam could never fly.
    struct Refuse {
        // The flag is set and cleared by the struct's lifetime, so an ASSERT that leaves the test
        // early still restores it for the tests that follow.
        FakePartClass& projectile = game_fake("Projectile", 241);
        Refuse() { projectile.fail_create = true; }
        ~Refuse() { projectile.fail_create = false; }
    } refuse;
    arms().sockets["shot"] = {at3(Vector3(0, 10, 60))};
    player = Vector3(0, 0, 0);
    const Handle e = boss(Vector3(0, 10, 60));
    // The log may already hold creations, so the number before the fight is kept and only growth
    // counts. The growth proves that a beam was attempted; its absence alone would also fit a boss
    // that did not fire.
    const size_t created = std::count(fake_calls().begin(), fake_calls().end(), "Projectile.create");
    until_first_shot(e);
    EXPECT_GT(std::count(fake_calls().begin(), fake_calls().end(), "Projectile.create"), std::ptrdiff_t(created));
    EXPECT_TRUE(asserts.saw("prj.is_valid()"));
    EXPECT_TRUE(alive_of_type("R-Beam-S4").empty());
    EXPECT_EQ(arms().beams_enabled, 0u);
    EXPECT_EQ(alive_of_type("Shot-R-S4").size(), 1u); // the muzzle flash still shows
    // Another second of the fight, so that later shots are held to the same rule as the first.
    step(64);
    EXPECT_TRUE(alive_of_type("R-Beam-S4").empty());
    EXPECT_TRUE(game::IsEntityAlive(e));
}

TEST_F(BossTest, a_listener_may_end_the_boss_inside_its_broadcast)
{
    broadcasts.on_broadcast = [](const game::Event& ev) {
        game::KillEntity(ev.get_handle(core::hash_string("entity")));
    };
    const Handle e = boss(Vector3(0, 10, 60), "bossfight_range:n = 100");
    player = Vector3(0, 0, -100); // 160 < 150? no: 1.5 x 100 = 150
    step(3);
    EXPECT_TRUE(broadcasts.events.empty());
    // 60 + 80 = 140 lies inside the limit of 150, so the boss announces itself and the listener
    // kills it there. The single event shows that the dead boss says nothing more.
    player = Vector3(0, 0, -80);
    step(3);
    EXPECT_EQ(broadcasts.events.size(), 1u);
    EXPECT_FALSE(game::IsEntityAlive(e));
}

} // namespace
} // namespace tarnel::test
