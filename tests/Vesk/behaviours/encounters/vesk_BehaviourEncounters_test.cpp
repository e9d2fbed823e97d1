// The encounters as the orders they give their enemies' Movement and Attack parts: waking, the
// spawn points and entrances, the release orders, the swarm's flight paths, the guardians' modes,
// the slide's lane, how each one ends, and that no entrance token outlives its encounter.
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterAmbush1.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterAmbush3.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterGuardian.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlide5.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSwarm.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterTest.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_BehaviourTestSupport.h"
#include "Vesk/behaviours/vesk_EntityVars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace tarnel::test {
namespace {

using vesk::Behaviours;

// An entrance the seam started: the part it went to and its token.
struct Entrance {
    // The token is the same handle the encounter received. It is set to InvalidHandle once the
    // part's reference has been released, which keeps that reference from being released twice.
    game::Handle part;
    game::Handle token;
};
f32 dist(const Vector3& a, const Vector3& b)
{
    return (a - b).length();
}

// Shared through a function because the seam lambdas capture nothing and can't reach the fixture.
// It outlives a test, so SetUp and TearDown both empty it.
std::vector<Entrance>& entrances()
{
    static std::vector<Entrance> e;
    return e;
}

// The enemies come with a behaviour of their own, so that the tests can see the encounter remove
// it and take over the orders.
constexpr const char* EnemyParts = "part { type:s = \"vesk.Movement\" } part { type:s = \"vesk.Attack\" } "
                                   "part { type:s = \"quarn.Weapon\" } part { type:s = \"Behaviour\" class_id:s = "
                                   "\"vesk.Drone_Hover\" } tags:s = \"Enemy,Drone,Target\"";

// Plays the Movement part's side of an entrance. The replaced descend and ascend hand out a token
// and remember it; a test then answers it with land_all() or drops it with drop_entrance().
// Comparing the token count with tokens_at_start shows whether the encounter gave up its own
// reference.
class Encounters : public BehaviourTest {
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        entrances().clear();
        script().weapon_prototypes = {{"r-gun--beam-p1", 3}, {"r-vulcan--ball-s1", 5}, {"r-launcher--rocket-e4", 7}};
        for (const char* t : {"Squid-1", "Squid-2", "Squid-3", "Enc-A", "Enc-B", "Enc-C", "Enc-D", "Enc-E"})
            shared_type(t, EnemyParts);
        // Enc-Bare lacks an Attack part and Enc-Still below lacks a Movement part, one type for
        // each way in which an enemy can't be commanded.
        shared_type("Enc-Bare", "part { type:s = \"vesk.Movement\" }");
        shared_type("Enc-Still", "part { type:s = \"vesk.Attack\" } part { type:s = \"Behaviour\" class_id:s = "
                                 "\"vesk.Drone_Hover\" } tags:s = \"Enemy,Drone,Target\"");
        // The guardian type has no Attack or Weapon part, because the guardian encounter adds
        // those itself. It needs Health for its hit points.
        shared_type("Enc-Guard", "part { type:s = \"vesk.Movement\" } part { type:s = \"quarn.Health\" } "
                                 "tags:s = \"Enemy,Boss,Target\"");
        // The entrances keep their tokens for the test to answer as the Movement part would.
        vesk::behaviour_ops().descend = [](Handle p, const Vector3& t, f32 h, f32 d, Handle* e) {
            BehaviourScript::note(p, "movement.descend " + BehaviourScript::vec(t) + " " + BehaviourScript::num(h) +
                                         " " + BehaviourScript::num(d));
            // Two references: one for the encounter that asked, one for the part. The token is
            // freed when both are gone, so a forgotten release on either side shows in the count.
            game::BehaviourEvent(e, 2);
            // Must come after the event is created, since that call is what writes the handle into
            // *e.
            entrances().push_back({p, *e});
        };
        // Differs from descend in the recorded name alone; the token is shared out in the same
        // way.
        vesk::behaviour_ops().ascend = [](Handle p, const Vector3& t, f32 h, f32 d, Handle* e) {
            BehaviourScript::note(p, "movement.ascend " + BehaviourScript::vec(t) + " " + BehaviourScript::num(h) +
                                         " " + BehaviourScript::num(d));
            game::BehaviourEvent(e, 2);
            entrances().push_back({p, *e});
        };
        tokens_at_start = tokens();
    }
    // References the test left open are released here, so that they don't linger in the pool and
    // raise the count for the next test.
    void TearDown() override
    {
        // The parts' own references (answered or not) go with the parts.
        for (Entrance& e : entrances())
            if (e.token != game::InvalidHandle)
                game::ReleaseBehaviourEvent(e.token);
        entrances().clear();
        BehaviourTest::TearDown();
    }

    // Counts tokens, not references: four enemies on their way in add 4, though each token is held
    // twice.
    static u32 tokens() { return game::BehaviourEventPool::core().used_count(); }
    // Every open entrance ends as the Movement part ends one: marked handled, its reference gone.
    static void land_all()
    {
        for (Entrance& e : entrances())
            if (e.token != game::InvalidHandle) {
                // Marked before it is released. If the encounter has already dropped its
                // reference, the release frees the token and there would be nothing left to mark.
                // Clearing the handle makes a repeated call harmless, as in the slide test, which
                // calls this every frame.
                game::MarkBehaviourEventHandled(e.token);
                game::ReleaseBehaviourEvent(e.token);
                e.token = game::InvalidHandle;
            }
    }
    // The part dies with its entity: its reference goes, unanswered.
    static void drop_entrance(Handle movement)
    {
        // The token isn't marked handled, so the encounter has to notice the death by itself. Call
        // this before killing the entity, while part_of() can still find its Movement part.
        for (Entrance& e : entrances())
            if (e.part == movement && e.token != game::InvalidHandle) {
                game::ReleaseBehaviourEvent(e.token);
                e.token = game::InvalidHandle;
            }
    }
    Handle encounter(const char* cls, const std::string& vars, const Vector3& at)
    {
        // The vars go into the type's var block, so a test overrides just the settings it names
        // and the class keeps its defaults for the others.
        const Handle e =
            spawn(behaviour_type(cls, "var { " + vars + " }").c_str(), Matrix4::make_translation(at.x, at.y, at.z));
        EXPECT_NE(e, game::InvalidHandle);
        return e;
    }
    // The orders that went to the entity's parts of the class.
    std::vector<std::string> orders(Handle entity, const std::string& prefix = "")
    {
        // Selects by the part's owner, so it also sees orders to Health, Weapon and a second
        // Attack part, which the guardian tests rely on.
        std::vector<std::string> out;
        for (const SeamCall& c : script().calls)
            if (game::GetPartOwnerV(c.part) == entity && c.text.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c.text);
        return out;
    }
    // Tries to read a number at each position and moves on by one character where there is none:
    // "movement.ascend 8 5 300 50 1.9" gives 8, 5, 300, 50, 1.9. Note that strtof also accepts
    // "inf" and "nan", so an order name containing those letters would add a value.
    static std::vector<f32> numbers(const std::string& text)
    {
        std::vector<f32> out;
        const char* p = text.c_str();
        while (*p != 0) {
            char* end = nullptr;
            const f32 v = std::strtof(p, &end);
            if (end != p) {
                out.push_back(v);
                p = end;
            } else {
                ++p;
            }
        }
        return out;
    }
    static Vector3 at(Handle e) { return vesk::entity_position(e); }
    // Enc-Bare and Enc-Still are not in this list, so kill_enemies() leaves them alone and tests
    // that use them must look for them by name.
    static std::vector<Handle> all_enemies()
    {
        std::vector<Handle> out;
        for (const char* t :
             {"Squid-1", "Squid-2", "Squid-3", "Enc-A", "Enc-B", "Enc-C", "Enc-D", "Enc-E", "Enc-Guard"})
            for (Handle h : alive_of_type(t))
                out.push_back(h);
        return out;
    }
    // Stands in for a battle: the part's reference is dropped first, because the recorded
    // entrances know nothing of the entity's death.
    void kill_enemies()
    {
        for (Handle h : all_enemies()) {
            drop_entrance(part_of(h, "vesk.Movement"));
            game::KillEntity(h);
        }
    }

    u32 tokens_at_start = 0;
};

// ---- EncounterTest.

TEST_F(Encounters, test_encounter_rises_one_enemy_and_releases_it_to_follow_and_fire)
{
    const Handle e = encounter("vesk.EncounterTest", "", Vector3(10, 5, 300));
    // Together with the next position, 300 - 101 = 199 away, this pins the default range between
    // 199 and 201.
    player = Vector3(10, 5, 99); // 201 away
    step(3);
    EXPECT_TRUE(alive_of_type("Squid-1").empty());
    player = Vector3(10, 5, 101);
    step(); // wakes
    EXPECT_TRUE(alive_of_type("Squid-1").empty());
    // Waking and spawning take a frame each. A test that begins within range therefore needs at
    // least two steps before it sees an enemy.
    step(); // spawns
    const std::vector<Handle> squids = alive_of_type("Squid-1");
    ASSERT_EQ(squids.size(), 1u);
    const Handle s = squids[0];
    EXPECT_EQ(part_of(s, "Behaviour"), game::InvalidHandle);
    // The enemy appears 2 to the left of the encounter's x of 10, and the check below wants it
    // turned towards -z, where the player is.
    EXPECT_EQ(dist(at(s), Vector3(8, 5, 300)), 0.0f);
    Matrix4 m;
    game::GetEntityXform(&m, s);
    EXPECT_NEAR(m.get_axis_z().z, -1.0f, 1e-6f);
    const std::vector<std::string> in = orders(s);
    ASSERT_EQ(in.size(), 1u);
    const std::vector<f32> n = numbers(in[0]);
    ASSERT_EQ(n.size(), 5u);
    EXPECT_EQ(in[0].substr(0, 24), "movement.ascend 8 5 300 ");
    // The first three numbers are the target, so index 3 is the height of the entrance and index 4
    // its drawn duration.
    EXPECT_EQ(n[3], 50.0f);
    EXPECT_GE(n[4], 1.8f);
    EXPECT_LT(n[4], 2.3f);

    // No answer has come yet, so neither the release orders nor the end of the encounter may
    // happen, however many frames pass.
    step(10); // the entrance takes its time
    EXPECT_TRUE(game::IsEntityAlive(e));
    EXPECT_EQ(orders(s).size(), 1u);
    land_all();
    step();
    const std::vector<std::string> out = orders(s);
    // The entrance order is still first in the list; the release adds a movement order and an
    // attack order in the frame after the landing.
    ASSERT_EQ(out.size(), 3u);
    const f32 speed = numbers(out[1])[0];
    EXPECT_EQ(out[1].substr(0, 25), "movement.follow_player_xy");
    EXPECT_GE(speed, 10.0f);
    EXPECT_LT(speed, 20.0f);
    EXPECT_EQ(out[2], "attack.fire_auto 9 9 0.4 0.4");
    // The encounter goes one frame after it has released its enemy, not in the same one.
    step();
    EXPECT_FALSE(game::IsEntityAlive(e));
    EXPECT_TRUE(game::IsEntityAlive(s)); // fights on by itself
    EXPECT_EQ(tokens(), tokens_at_start);
}

TEST_F(Encounters, an_enemy_killed_during_its_entrance_ends_the_encounter_without_orders_or_a_token)
{
    for (const char* cls : {"vesk.EncounterTest", "vesk.EncounterAmbush1", "vesk.EncounterAmbush3"}) {
        script().calls.clear();
        const Handle e = encounter(cls, "enemy_type:s = \"Squid-1\"", Vector3(0, 0, 100));
        step(3);
        std::vector<Handle> spawned = all_enemies();
        ASSERT_FALSE(spawned.empty()) << cls;
        for (Handle s : spawned) {
            drop_entrance(part_of(s, "vesk.Movement"));
            game::KillEntity(s);
        }
        // The tokens were never answered. The encounter must see that its enemies are dead,
        // release its references and end.
        step(2);
        EXPECT_FALSE(game::IsEntityAlive(e)) << cls;
        // Anything but an entrance here would be a release order given to a dead enemy.
        for (const std::string& t : script().texts())
            EXPECT_TRUE(t.rfind("movement.descend", 0) == 0 || t.rfind("movement.ascend", 0) == 0) << cls << t;
        EXPECT_EQ(tokens(), tokens_at_start) << cls;
    }
}

TEST_F(Encounters, a_destroyed_encounter_keeps_no_entrance_token)
{
    const Handle e = encounter("vesk.EncounterAmbush3", "enemy_count:n = 4", Vector3(0, 0, 100));
    step(3);
    ASSERT_EQ(all_enemies().size(), 4u);
    // One token per enemy, each still held by the encounter and by the part.
    EXPECT_EQ(tokens(), tokens_at_start + 4);
    game::KillEntity(e);
    step();
    // The encounter is gone by now, so these releases must be the last ones. A reference it had
    // kept would leave the count above the start.
    land_all(); // the parts' references
    EXPECT_EQ(tokens(), tokens_at_start);
}

TEST_F(Encounters, enemies_without_their_parts_are_reported_and_the_encounter_still_ends)
{
    const Handle a = encounter("vesk.EncounterTest", "", Vector3(0, 0, 100));
    const Handle b = encounter("vesk.EncounterAmbush1", "enemy_type:s = \"Enc-Bare\"", Vector3(0, 0, 100));
    const Handle c = encounter("vesk.EncounterAmbush3",
                               "enemy_type_1:s = \"Nothing\" enemy_type_2:s = \"Nothing\" "
                               "enemy_type_3:s = \"Nothing\" enemy_count:n = 2",
                               Vector3(0, 0, 100));
    vesk::behaviour_ops().ascend = nullptr; // the test encounter's enemy never arrives
    // Killed before its first step, so it never reaches its entrance and the null ascend isn't
    // called. SetUp installs both operations afresh for the next test.
    game::KillEntity(a);
    step(4);
    // The two failures are reported differently: an enemy that lacks a part is logged as an error,
    // while a type that can't be spawned trips an assertion.
    EXPECT_TRUE(logged('E', "enemy \"Enc-Bare\" lacks its vesk.Attack part, it gets no orders\n"));
    EXPECT_TRUE(asserts.saw("enemy.is_valid()"));
    EXPECT_FALSE(game::IsEntityAlive(b));
    EXPECT_FALSE(game::IsEntityAlive(c));
    EXPECT_EQ(tokens(), tokens_at_start);
}

TEST_F(Encounters, an_enemy_it_cannot_command_is_taken_away_and_the_encounter_still_ends)
{
    struct Case {
        const char* cls;
        std::string vars;
        bool entrance; // the Movement part answers the entrance with a token
        // A log line where entrance is true, otherwise the text of a failed assertion; the loop
        // picks the matching check.
        const char* report;
    };
    const Case cases[] = {
        {"vesk.EncounterAmbush1", "enemy_type:s = \"Enc-Bare\"", true,
         "enemy \"Enc-Bare\" lacks its vesk.Attack part, it gets no orders\n"},
        {"vesk.EncounterAmbush3",
         "enemy_type_1:s = \"Enc-Still\" enemy_type_2:s = \"Enc-Still\" "
         "enemy_type_3:s = \"Enc-Still\" enemy_count:n = 3",
         true, "enemy \"Enc-Still\" lacks its vesk.Movement part, it gets no orders\n"},
        {"vesk.EncounterTest", "", false, "_enemy[i].finish_evt != game::InvalidHandle"},
        {"vesk.EncounterAmbush3", "enemy_count:n = 2", false, "_enemy[i].finish_evt != game::InvalidHandle"},
        {"vesk.EncounterSlide5", "", false, "_enemy[i].finish_evt != game::InvalidHandle"},
    };
    // The recording versions from SetUp are kept, because the loop swaps them for empty ones in
    // the cases without an answer.
    const auto descend = vesk::behaviour_ops().descend;
    const auto ascend = vesk::behaviour_ops().ascend;
    for (const Case& c : cases) {
        asserts.reset();
        script().calls.clear();
        // Without an answer the entrance could never end.
        vesk::behaviour_ops().descend = c.entrance ? descend : [](Handle, const Vector3&, f32, f32, Handle*) {};
        vesk::behaviour_ops().ascend = c.entrance ? ascend : [](Handle, const Vector3&, f32, f32, Handle*) {};
        const Handle e = encounter(c.cls, c.vars, Vector3(0, 0, 100));
        // The limit turns an encounter that never ends into a failed check instead of an endless
        // loop. It is generous because the slide sends its enemies one after another.
        for (int i = 0; i < 400 && game::IsEntityAlive(e); ++i)
            step();
        EXPECT_FALSE(game::IsEntityAlive(e)) << c.cls << " " << c.vars;
        if (c.entrance) {
            EXPECT_TRUE(logged('E', c.report)) << c.cls << " " << c.report;
        } else {
            EXPECT_TRUE(asserts.saw(c.report)) << c.cls;
        }
        // None is left hanging where it spawned, without its own behaviour or orders.
        for (const char* t : {"Enc-Bare", "Enc-Still", "Squid-1"})
            EXPECT_TRUE(alive_of_type(t).empty()) << c.cls << " " << t;
        // Not even an entrance is allowed. A missing part must be noticed before the first order,
        // and the empty operations record nothing.
        for (const std::string& t : script().texts())
            EXPECT_TRUE(t.rfind("movement.", 0) != 0 && t.rfind("attack.", 0) != 0) << c.cls << " " << t;
        EXPECT_EQ(tokens(), tokens_at_start) << c.cls;
    }
    vesk::behaviour_ops().descend = descend;
    vesk::behaviour_ops().ascend = ascend;
}

// ---- EncounterAmbush1.

TEST_F(Encounters, ambush1_picks_its_type_from_the_list)
{
    struct Case {
        const char* list;
        std::set<std::string> allowed;
        bool all_seen;
    };
    // Both ';' and ',' separate names and empty entries are skipped. Of five names only the first
    // four can be picked, so Enc-E must never appear.
    const Case cases[] = {
        {"Enc-A;Enc-B", {"Enc-A", "Enc-B"}, true},
        {",,Enc-A", {"Enc-A"}, true},
        {"Enc-A,Enc-B;Enc-C,Enc-D,Enc-E", {"Enc-A", "Enc-B", "Enc-C", "Enc-D"}, false},
    };
    for (const Case& c : cases) {
        std::set<std::string> seen;
        // With two names, 24 even draws miss one about once in eight million runs. With four, some
        // name is missed in roughly 0.4 % of runs, which is why the last case asks for just two
        // different ones.
        for (int i = 0; i < 24; ++i) {
            const Handle e = encounter("vesk.EncounterAmbush1", std::string("enemy_type:s = \"") + c.list + "\"",
                                       Vector3(0, 0, 100));
            step(3);
            for (const char* t : {"Enc-A", "Enc-B", "Enc-C", "Enc-D", "Enc-E"})
                if (!alive_of_type(t).empty())
                    seen.insert(t);
            // Cleared after each round, since the search above looks at all living enemies and
            // would count those of earlier rounds again.
            kill_enemies();
            game::KillEntity(e);
            step();
        }
        for (const std::string& t : seen)
            EXPECT_TRUE(c.allowed.count(t)) << c.list << " " << t;
        if (c.all_seen) {
            EXPECT_EQ(seen, c.allowed) << c.list;
        }
        EXPECT_GE(seen.size(), c.all_seen ? c.allowed.size() : 2u) << c.list;
    }
    // A list of nothing but separators leaves no type to spawn. That is reported, and the
    // encounter ends instead of waiting for an enemy.
    const Handle e = encounter("vesk.EncounterAmbush1", "enemy_type:s = \",;\"", Vector3(0, 0, 100));
    step(3);
    EXPECT_TRUE(asserts.saw("enemy.is_valid()"));
    EXPECT_FALSE(game::IsEntityAlive(e));
    EXPECT_EQ(tokens(), tokens_at_start);
}

TEST_F(Encounters, ambush1_drops_its_enemy_zigzags_at_the_player_and_holds_fire_once_passed)
{
    const Handle e =
        encounter("vesk.EncounterAmbush1", "enemy_type:s = \"Squid-3\" encounter_range:n = 50", Vector3(3, 4, 100));
    // About 55 away, outside the range of 50. Moving to z 60 brings the distance down to about 40.
    player = Vector3(0, 9, 45);
    step(3);
    EXPECT_TRUE(alive_of_type("Squid-3").empty());
    player = Vector3(0, 9, 60);
    step(2);
    const std::vector<Handle> s = alive_of_type("Squid-3");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(dist(at(s[0]), Vector3(3, 9, 100)), 0.0f); // the player's height
    std::vector<std::string> o = orders(s[0]);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(o[0].substr(0, 29), "movement.descend 3 9 100 100 ");
    // The drawn entrance time, which follows the target and the height of 100.
    EXPECT_GE(numbers(o[0])[4], 1.7f);
    EXPECT_LT(numbers(o[0])[4], 2.2f);

    // Counted before the landing, to show that the weapon is made on release and not at the spawn.
    const size_t weapons = game_fake("quarn.Weapon", 232).created_uids.size();
    land_all();
    step();
    EXPECT_EQ(game_fake("quarn.Weapon", 232).created_uids.size(), weapons + 1);
    EXPECT_EQ(game_fake("quarn.Weapon", 232).created_uids.back(), 5u);
    o = orders(s[0], "movement.");
    ASSERT_EQ(o.size(), 5u);
    const std::vector<f32> z = numbers(o[1]);
    EXPECT_EQ(o[1].substr(0, 23), "movement.zigzag 0 0 -1 ");
    ASSERT_EQ(z.size(), 5u);
    // The first three numbers are the direction towards the player. The two after them are drawn,
    // so they are checked by range.
    EXPECT_TRUE(z[3] >= 20 && z[3] < 30 && z[4] >= 7 && z[4] < 12) << o[1];
    EXPECT_EQ(o[2], "movement.set_follow_player_height 1");
    EXPECT_EQ(o[3], "movement.face_player 0.37 0.16");
    EXPECT_EQ(o[4], "movement.set_aim_rise_limit 0.7");

    script().calls.clear();
    // The movement orders are merely recorded, so the enemy stays at z 100 and the test moves the
    // player instead.
    player = Vector3(0, 9, 94); // 6 ahead of the player
    step(3);
    EXPECT_TRUE(orders(s[0], "attack.stop_fire").empty());
    player = Vector3(0, 9, 96);
    step(3);
    // At 4 ahead the order is repeated in every frame, three for three steps. The list isn't
    // cleared before the next check, so two more steps make 5.
    EXPECT_EQ(orders(s[0], "attack.stop_fire").size(), 3u);
    player = Vector3(0, 9, 130); // behind
    step(2);
    EXPECT_EQ(orders(s[0], "attack.stop_fire").size(), 5u);
    EXPECT_TRUE(game::IsEntityAlive(e));
    // The tag alone makes the encounter treat its enemy as gone, though the entity isn't killed
    // here.
    game::AddEntityTags(s[0], game::ParseEntityTags("Vanishing"));
    step();
    EXPECT_FALSE(game::IsEntityAlive(e));
    EXPECT_EQ(tokens(), tokens_at_start);
}

// ---- EncounterAmbush3.

TEST_F(Encounters, ambush3_releases_by_its_enemy_count)
{
    struct Case {
        int count;
        u32 weapon;
        std::string motion;
        std::string attack;
    };
    // The count decides weapon, motion and shot mode together: a lone enemy follows the player
    // with weapon 5, while two or more advance with weapon 3, a pair in bursts and larger groups
    // in single shots.
    const Case cases[] = {
        {1, 5, "movement.follow_player_xy", "attack.fire_auto 9 9 0.4 0.4"},
        {2, 3, "movement.advance 0 0 -1", "attack.fire_burst 1 1.3 0.6 0.6"},
        {3, 3, "movement.advance 0 0 -1", "attack.fire_single 1 1.3 0.4 0.4"},
        {5, 3, "movement.advance 0 0 -1", "attack.fire_single 1 1.3 0.4 0.4"},
    };
    for (const Case& c : cases) {
        script().calls.clear();
        const Handle e =
            encounter("vesk.EncounterAmbush3", "enemy_count:n = " + std::to_string(c.count), Vector3(0, 0, 100));
        step(3);
        const std::vector<Handle> s = alive_of_type("Squid-1");
        ASSERT_EQ(s.size(), size_t(c.count));
        land_all();
        step();
        for (Handle h : s) {
            const std::vector<std::string> o = orders(h);
            ASSERT_GE(o.size(), 3u) << c.count;
            EXPECT_EQ(o[1].substr(0, c.motion.size()), c.motion) << c.count;
            // Speed is the last number in both kinds of motion order, so one check serves for all
            // cases.
            const f32 speed = numbers(o[1]).back();
            EXPECT_TRUE(speed >= 10 && speed < 20) << o[1];
            // A lone enemy isn't given this order; its follow_player_xy already covers the height.
            if (c.count > 1) {
                EXPECT_EQ(o[2], "movement.set_follow_player_height 1");
            }
            EXPECT_EQ(o.back(), c.attack) << c.count;
            EXPECT_EQ(part_of(h, "Behaviour"), game::InvalidHandle);
        }
        EXPECT_EQ(game_fake("quarn.Weapon", 232).created_uids.back(), c.weapon);
        step();
        EXPECT_FALSE(game::IsEntityAlive(e));
        EXPECT_EQ(alive_of_type("Squid-1").size(), size_t(c.count)); // they outlive it
        // The released enemies outlive their encounter and would otherwise be counted in the next
        // case.
        kill_enemies();
        step();
        EXPECT_EQ(tokens(), tokens_at_start);
    }
}

TEST_F(Encounters, ambush3_row_is_centred_spaced_and_its_bad_counts_are_mended)
{
    std::set<size_t> counts;
    // Twenty rounds, so that each count from 2 to 4, both bounds included, can be expected to turn
    // up at least once.
    for (int i = 0; i < 20; ++i) {
        const Handle e = encounter("vesk.EncounterAmbush3",
                                   "encounter_min_count:n = 2 encounter_max_count:n = 4 "
                                   "enemy_interval:n = 10",
                                   Vector3(50, 0, 100));
        step(3);
        std::vector<Handle> s = alive_of_type("Squid-1");
        counts.insert(s.size());
        std::vector<f32> xs;
        for (Handle h : s)
            xs.push_back(at(h).x);
        // Sorting recovers the slots: they are 10 apart and stray by at most 2, so neighbours
        // can't change places.
        std::sort(xs.begin(), xs.end());
        const f32 n = f32(xs.size());
        // For three enemies the slots are 50 - 15 = 35, then 45 and 55, each with up to 2 of drawn
        // offset.
        for (size_t k = 0; k < xs.size(); ++k)
            EXPECT_NEAR(xs[k], 50.0f - 0.5f * n * 10.0f + f32(k) * 10.0f, 2.0f + 1e-4f);
        kill_enemies();
        game::KillEntity(e);
        step();
    }
    EXPECT_EQ(counts, (std::set<size_t>{2, 3, 4}));

    // The bounds the wrong way round: the lower one for both.
    encounter("vesk.EncounterAmbush3", "encounter_min_count:n = 3 encounter_max_count:n = 1", Vector3(0, 0, 100));
    step(3);
    EXPECT_TRUE(asserts.saw("_max_count >= _min_count"));
    // Both bounds become 3, so the drawn count is certain.
    EXPECT_EQ(alive_of_type("Squid-1").size(), 3u);
    kill_enemies();
    step(2);
    // More than five: five, with a warning.
    encounter("vesk.EncounterAmbush3", "enemy_count:n = 9", Vector3(0, 0, 100));
    step(3);
    EXPECT_TRUE(logged('W', "encounter enemy count 9 is above 5, it takes 5\n"));
    EXPECT_EQ(alive_of_type("Squid-1").size(), 5u);
    kill_enemies();
    step(2);
    EXPECT_EQ(tokens(), tokens_at_start);
}

// ---- EncounterSwarm.

TEST_F(Encounters, swarm_paths_run_from_high_behind_down_through_the_point_and_ahead)
{
    const Handle e =
        encounter("vesk.EncounterSwarm", "enemy_count:n = 20 enemy_type:s = \"Squid-2\"", Vector3(5, 10, 200));
    vesk::EncounterSwarm* b = behaviour<vesk::EncounterSwarm>(e);
    ASSERT_NE(b, nullptr);
    // The speed is drawn during the spawn, so it can be read before any step.
    EXPECT_GE(b->_enemy_speed, 20.0f);
    EXPECT_LT(b->_enemy_speed, 30.0f);
    // The generator is the handle's: the same value draws the same speed and first start point.
    Random r;
    r.seed(u32(e));
    // Two draws of up to 20, each weighted by a quarter, give 20 to 30. They are added in two
    // statements because the result is compared exactly and the order of the additions affects the
    // rounding.
    f32 speed = 20.0f + 0.25f * r.next_float(20.0f);
    speed += 0.25f * r.next_float(20.0f);
    EXPECT_EQ(b->_enemy_speed, speed);

    // The encounter wakes by time to arrival: 200 away at 10 a second is 20 s, and the later
    // position at z 185 makes it 1.5 s.
    player_velocity = Vector3(0, 0, 10);
    step(5);
    EXPECT_TRUE(alive_of_type("Squid-2").empty()); // 20 s away
    player = Vector3(0, 0, 185);
    step();
    // Unlike the ambushes, the swarm wakes and spawns in a single step.
    ASSERT_EQ(alive_of_type("Squid-2").size(), 20u);
    // These must be the third to fifth draws of the generator, in this order. A further draw in
    // the encounter before its first path would break the comparison.
    const f32 a = r.next_float(15.0f), bb = r.next_float(15.0f), u = r.next_float(100.0f);
    EXPECT_EQ(b->_enemy[0].path.position_at(0.0f).x, 5.0f + bb);
    EXPECT_NEAR(b->_enemy[0].path.position_at(0.0f).y, 10.0f + 100.0f + a * u, 1e-3f);
    for (u32 i = 0; i < 20; ++i) {
        const vesk::EncounterSwarm::Enemy& s = b->_enemy[i];
        const Vector3 c0 = s.path.position_at(0.0f);
        const Vector3 c4 = s.path.position_at(s.path.length());
        EXPECT_GE(c0.y - 10.0f, 100.0f - 1e-3f);
        // The drawn part of the height is a product of up to 15 and up to 100, so the start lies
        // 100 to 1600 above the encounter.
        EXPECT_LE(c0.y - 10.0f, 1600.0f);
        // Each path starts 100 before the encounter's z of 200 and ends 300 beyond it.
        EXPECT_NEAR(c0.z, 100.0f, 1e-3f);
        EXPECT_NEAR(c4.z, 500.0f, 1e-3f);
        EXPECT_EQ(part_of(s.enemy, "Behaviour"), game::InvalidHandle);
        EXPECT_NEAR(dist(at(s.enemy), s.position), 0.0f, 1e-4f);
    }
    // They fly along their paths' tangents at the common speed.
    const Vector3 before = at(b->_enemy[3].enemy);
    step();
    const vesk::EncounterSwarm::Enemy& s3 = b->_enemy[3];
    // Two frames' worth, because the enemies already fly in the frame in which they spawn.
    EXPECT_NEAR(s3.distance, 2.0f * b->_enemy_speed * Dt, 1e-5f);
    // The way flown is measured along the curve and this is the straight distance; over one frame
    // the two agree within the tolerance.
    EXPECT_NEAR(dist(at(s3.enemy), before), b->_enemy_speed * Dt, 1e-4f);
    Matrix4 m;
    game::GetEntityXform(&m, s3.enemy);
    const Vector3 t = Vector3::normalized_copy(s3.path.tangent_at(s3.distance));
    EXPECT_NEAR(dist(m.get_axis_z(), t), 0.0f, 1e-4f);

    // A vanishing enemy stops at once; the swarm ends in the first frame with none flying.
    game::AddEntityTags(s3.enemy, game::ParseEntityTags("Vanishing"));
    const Vector3 held = at(s3.enemy);
    step(3);
    EXPECT_EQ(dist(at(s3.enemy), held), 0.0f);
    // One vanishing enemy doesn't end the swarm while the others are still flying.
    EXPECT_TRUE(game::IsEntityAlive(e));
    kill_enemies();
    step();
    EXPECT_FALSE(game::IsEntityAlive(e));
}

TEST_F(Encounters, swarm_mends_its_counts_and_sleeps_without_an_activation_time)
{
    struct Case {
        const char* vars;
        u32 count;
        const char* assertion;
    };
    // The assertion demands a count below the array's length, so 127 is the most it takes and 128
    // is already cut down. A count of 0 is raised to 1.
    const Case cases[] = {
        {"enemy_count:n = 0", 1, "_enemy_count > 0"},
        {"enemy_count:n = 128", 127, "_enemy_count < (sizeof(_enemy)/sizeof(_enemy[0]))"},
        {"enemy_count:n = 4000", 127, "_enemy_count < (sizeof(_enemy)/sizeof(_enemy[0]))"},
    };
    for (const Case& c : cases) {
        const Handle e = encounter("vesk.EncounterSwarm", c.vars, Vector3(0, 0, 100));
        EXPECT_TRUE(asserts.saw(c.assertion)) << c.vars;
        EXPECT_EQ(behaviour<vesk::EncounterSwarm>(e)->_enemy_count, c.count) << c.vars;
        game::KillEntity(e);
    }
    const Handle e = encounter("vesk.EncounterSwarm", "activation_time:n = 0", Vector3(0, 0, 10));
    const Handle g = encounter("vesk.EncounterGuardian", "activation_time:n = -1", Vector3(0, 0, 10));
    // At this speed the player is 0.1 s away, so any activation time above that would wake both
    // encounters at once.
    player_velocity = Vector3(0, 0, 100);
    step(4);
    EXPECT_TRUE(logged('W', "activation_time 0 is not above 0, the encounter never wakes\n"));
    EXPECT_TRUE(logged('W', "activation_time -1 is not above 0, the encounter never wakes\n"));
    EXPECT_TRUE(all_enemies().empty());
    EXPECT_TRUE(game::IsEntityAlive(e));
    EXPECT_TRUE(game::IsEntityAlive(g));
}

// ---- EncounterGuardian.

class GuardianEncounter : public Encounters {
protected:
    // Brings the encounter to the frame in which its guardians have spawned. The player stands
    // still at first, then flies at 60, which makes the 100 between them about 1.7 s. Unlike the
    // swarm, waking and spawning take separate steps.
    Handle wake(const std::string& vars)
    {
        const Handle e =
            encounter("vesk.EncounterGuardian", "guardian_type:s = \"Enc-Guard\" " + vars, Vector3(0, 20, 100));
        player = Vector3(3, 10, 0);
        step(4);
        EXPECT_TRUE(alive_of_type("Enc-Guard").empty()); // not flying forward
        player_velocity = Vector3(0, 0, 60);
        step(); // wakes
        EXPECT_TRUE(alive_of_type("Enc-Guard").empty());
        step(); // spawns
        return e;
    }
    // Reads the handles from the behaviour, so it has to be called while the encounter is alive.
    std::vector<Handle> guardians(Handle e)
    {
        std::vector<Handle> out;
        vesk::EncounterGuardian* b = behaviour<vesk::EncounterGuardian>(e);
        for (u32 i = 0; i < b->_guardian_count; ++i)
            out.push_back(b->_guardian[i].unit.enemy);
        return out;
    }
};

TEST_F(GuardianEncounter, guardians_drop_into_their_slots_armed_and_announced)
{
    const size_t attacks = game_fake("vesk.Attack", 231).created_uids.size();
    const size_t weapons = game_fake("quarn.Weapon", 232).created_uids.size();
    const Handle e = wake("guardian_count:n = 3 guardian_hp:n = 7");
    const std::vector<Handle> g = guardians(e);
    ASSERT_EQ(g.size(), 3u);
    // The slots are laid out around the player's x of 3, not the encounter's 0. They go to
    // alternating sides in multiples of 17.5: +1, -2, +3. The second one is also raised by 35.
    const f32 xs[] = {3 + 17.5f, 3 - 35.0f, 3 + 52.5f};
    const f32 ys[] = {19.5f, 19.5f + 35.0f, 19.5f}; // height band 19.5..20.5 from the unit scale
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_NE(g[i], game::InvalidHandle);
        // Guardians spawn 200 above their slots, the same height that the descend order is given
        // below.
        EXPECT_EQ(dist(at(g[i]), Vector3(xs[i], ys[i] + 200.0f, 100)), 0.0f) << i;
        const std::vector<std::string> o = orders(g[i]);
        EXPECT_EQ(o[0], "health.set_max_hp 7");
        // Each guardian carries two Attack parts with a weapon for each, so three guardians add
        // six of both.
        EXPECT_EQ(std::count(o.begin(), o.end(), "attack.set_weapon"), 2);
        EXPECT_NE(std::find(o.begin(), o.end(), "weapon.set_barrels shot_strong 1"), o.end());
        EXPECT_NE(std::find(o.begin(), o.end(), "weapon.set_barrels shot_fast 1"), o.end());
        EXPECT_NE(std::find(o.begin(), o.end(), "movement.lock_z 100"), o.end());
        EXPECT_NE(std::find(o.begin(), o.end(), "movement.set_height_range 19.5 20.5"), o.end());
        EXPECT_EQ(o.back().substr(0, 17), "movement.descend ");
        const std::vector<f32> n = numbers(o.back());
        EXPECT_TRUE(n[3] == 200.0f && n[4] >= 1.5f && n[4] < 1.8f) << o.back();
    }
    EXPECT_EQ(game_fake("vesk.Attack", 231).created_uids.size(), attacks + 6);
    const std::vector<u32>& w = game_fake("quarn.Weapon", 232).created_uids;
    ASSERT_EQ(w.size(), weapons + 6);
    // The last guardian's weapons in the order they are made: the launcher with id 7, then the
    // vulcan with id 5.
    EXPECT_EQ(std::vector<u32>(w.end() - 2, w.end()), (std::vector<u32>{7, 5}));
    const std::vector<game::Event> appearing = broadcasts.of("vesk.BossAppearing");
    ASSERT_EQ(appearing.size(), 3u);
    for (u32 i = 0; i < 3; ++i)
        EXPECT_EQ(appearing[i].get_handle(core::hash_string("entity")), g[i]);
    EXPECT_TRUE(broadcasts.of("vesk.BossAppeared").empty());
    land_all();
    step();
    const std::vector<game::Event> appeared = broadcasts.of("vesk.BossAppeared");
    ASSERT_EQ(appeared.size(), 3u);
    for (const game::Event& a : appeared)
        EXPECT_EQ(a.get_handle(core::hash_string("entity")), e);
    EXPECT_EQ(tokens(), tokens_at_start);

    // The mission ends: every gun stops and the encounter goes; the guardians stay.
    script().calls.clear();
    Behaviours::clear_active();
    step();
    // Two guns on each of three guardians.
    EXPECT_EQ(script().texts("attack.stop_fire").size(), 6u);
    EXPECT_FALSE(game::IsEntityAlive(e));
    EXPECT_EQ(alive_of_type("Enc-Guard").size(), 3u);
    // The active flag is shared by all behaviours, so it has to be put back for the tests that
    // follow.
    Behaviours::set_active();
}

TEST_F(GuardianEncounter, guardian_modes_follow_its_sideways_distance_to_the_player)
{
    const Handle e = wake("");
    const Handle g = guardians(e)[0];
    vesk::EncounterGuardian* b = behaviour<vesk::EncounterGuardian>(e);
    // Both Attack parts belong to one entity, so the text of an order doesn't tell which gun it
    // went to. These handles do.
    const Handle fast = b->_guardian[0].unit.attack, strong = b->_guardian[0].strong_attack;
    land_all();
    step();
    const f32 slot_y = b->_guardian[0].slot_position.y;
    // Places the guardian at a sideways offset from the player, runs one frame and returns just
    // that frame's orders. Height and z stay fixed, so dx is the one thing that changes the mode.
    auto put = [&](f32 dx) {
        script().calls.clear();
        game::SetEntityXform(g, Matrix4::make_translation(player.x + dx, slot_y, 100));
        step();
        return orders(g);
    };
    std::vector<std::string> o = put(19);
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0], "attack.fire_auto 0.9 0.9 0.2 0.2");
    EXPECT_EQ(script().calls[0].part, fast);
    EXPECT_EQ(o[1], "movement.evade_player 20 5");
    EXPECT_EQ(o[2], "movement.face_player_level 0.13");
    // The two modes overlap: at 25 a near guardian stays near and, further down, a far one stays
    // far. The gap keeps it from switching back and forth at a single border.
    EXPECT_TRUE(put(-25).empty()); // stays near
    EXPECT_TRUE(put(19).empty());
    o = put(-31);
    ASSERT_EQ(o.size(), 6u);
    // The old mode is wound down first, with the fast gun and the movement stopped, before the
    // strong gun and the new movement begin.
    EXPECT_EQ(o[0], "attack.stop_fire");
    EXPECT_EQ(script().calls[0].part, fast);
    EXPECT_EQ(o[1], "movement.stop");
    EXPECT_EQ(o[2], "movement.face_forward 0.3");
    EXPECT_EQ(o[3], "attack.fire_single 0.9 0.9 0.3 0.3");
    EXPECT_EQ(script().calls[3].part, strong);
    const std::vector<f32> m = numbers(o[4]);
    ASSERT_EQ(m.size(), 4u);
    // The guardian keeps its x and moves 20 to 30 up or down from its slot; the last number is a
    // drawn speed of 10 to 15.
    EXPECT_EQ(m[0], player.x - 31);
    EXPECT_TRUE(std::fabs(m[1] - slot_y) >= 20 && std::fabs(m[1] - slot_y) < 30) << o[4];
    EXPECT_TRUE(m[3] >= 10 && m[3] < 15) << o[4];
    EXPECT_EQ(o[5], "movement.face_player 0.1 0.3");
    EXPECT_TRUE(put(25).empty()); // stays far
    o = put(0);
    ASSERT_GE(o.size(), 1u);
    EXPECT_EQ(o[0], "attack.stop_fire");
    // Coming back near silences the strong gun before anything else.
    EXPECT_EQ(script().calls[0].part, strong);

    // Dead guardians end it.
    kill_enemies();
    step(2);
    EXPECT_FALSE(game::IsEntityAlive(e));
}

TEST_F(GuardianEncounter, counts_are_mended_and_no_guardian_ends_it_silently)
{
    Handle e = wake("guardian_count:n = 0");
    // With nothing to spawn the encounter ends after one more step and announces no guardian.
    step();
    EXPECT_FALSE(game::IsEntityAlive(e));
    EXPECT_TRUE(broadcasts.of("vesk.BossAppearing").empty());

    // Far away, because the settings are corrected during the spawn and the encounter shouldn't
    // wake. A count of 6 becomes 3, and hit points of 0 become 10.
    e = encounter("vesk.EncounterGuardian", "guardian_count:n = 6 guardian_hp:n = 0", Vector3(0, 0, 1000));
    EXPECT_TRUE(asserts.saw("_guardian_count < (sizeof(_guardian)/sizeof(_guardian[0]))"));
    EXPECT_TRUE(asserts.saw("_guardian_hp > 0"));
    EXPECT_EQ(behaviour<vesk::EncounterGuardian>(e)->_guardian_count, 3u);
    EXPECT_EQ(behaviour<vesk::EncounterGuardian>(e)->_guardian_hp, 10u);
    game::KillEntity(e);

    // A type without its parts: reported, and the encounter ends.
    e = encounter("vesk.EncounterGuardian", "guardian_type:s = \"Enc-Bare\" guardian_count:n = 1", Vector3(0, 0, 100));
    step(3);
    EXPECT_TRUE(asserts.saw("hp.is_valid()"));
    EXPECT_FALSE(game::IsEntityAlive(e));
    EXPECT_TRUE(alive_of_type("Enc-Bare").empty()); // not left hanging above its slot
    EXPECT_EQ(tokens(), tokens_at_start);
}

// ---- EncounterSlide5.

TEST_F(Encounters, slide_measures_its_lane_then_sends_its_file_along_it)
{
    // The answers to the sweeps are held back for six frames, which lets the test see the
    // encounter waiting for its lane.
    script().sweep_frames = 6;
    // Both types are the same, so that one search finds every enemy whichever type was drawn.
    const Handle e = encounter("vesk.EncounterSlide5", "enemy_type_1:s = \"Squid-3\" enemy_type_2:s = \"Squid-3\"",
                               Vector3(10, 4, 150));
    vesk::EncounterSlide5* b = behaviour<vesk::EncounterSlide5>(e);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(b->_planned_count, 3u);
    EXPECT_LE(b->_planned_count, 6u);
    // One sweep for each side, both requested during the spawn and not on waking.
    EXPECT_EQ(script().submits, 2u);
    player = Vector3(0, 0, 140);
    step(6);
    EXPECT_TRUE(alive_of_type("Squid-3").empty()); // the sweeps are not back
    step();
    // The lane is known on this frame: the first enemy at one end.
    std::vector<Handle> s = alive_of_type("Squid-3");
    ASSERT_EQ(s.size(), 1u);
    // The direction is drawn, so the test reads it from the first enemy. With nothing hit, the
    // lane reaches 47 to each side of x 10, from -37 to 57.
    const bool rightwards = at(s[0]).x < 10;
    EXPECT_EQ(dist(at(s[0]), Vector3(rightwards ? -37.0f : 57.0f, 4, 150)), 0.0f);
    EXPECT_EQ(orders(s[0], "movement.")[0],
              std::string("movement.descend ") + (rightwards ? "-37" : "57") + " 4 150 100 1.3");
    EXPECT_EQ(game_fake("quarn.Weapon", 232).created_uids.back(), 3u);

    // The next after (interval + up to 30 %) / speed.
    const f32 lo = 7.0f / b->_speed, hi = 1.3f * 7.0f / b->_speed;
    int frames = 0;
    // Counts the frames until the second enemy appears; the limit keeps a failed spawn from
    // looping forever.
    while (alive_of_type("Squid-3").size() == 1 && frames < 100) {
        step();
        ++frames;
    }
    // One frame of slack on both sides, since a spawn can happen only on a frame.
    EXPECT_GE(f32(frames) * Dt, lo - Dt);
    EXPECT_LE(f32(frames) * Dt, hi + Dt);

    land_all();
    step();
    const std::vector<std::string> o = orders(s[0]);
    ASSERT_GE(o.size(), 5u);
    // The direction is the whole lane from end to end, 94 long and not normalised, with its sign
    // showing the way.
    EXPECT_EQ(o[1], std::string("movement.advance ") + (rightwards ? "94" : "-94") + " 0 0 " +
                        BehaviourScript::num(b->_speed));
    EXPECT_EQ(o[2], "movement.face_player 0.1 0.2");
    EXPECT_EQ(o[3], "movement.set_follow_player_height 1");
    EXPECT_EQ(o[4], "attack.fire_burst 1 1.3 0.6 0.6");

    // It ends once every planned enemy has been sent and released or found dead.
    for (int i = 0; i < 400 && game::IsEntityAlive(e); ++i) {
        land_all();
        // By killing the enemies part of the way through, the test covers both endings: enemies
        // released after landing and enemies found dead.
        if (i == 30)
            kill_enemies();
        step();
    }
    EXPECT_FALSE(game::IsEntityAlive(e));
    EXPECT_LE(script().texts("movement.descend").size(), 6u);
    EXPECT_EQ(tokens(), tokens_at_start);
}

TEST_F(Encounters, slide_lane_ends_at_the_walls_and_destroying_it_cancels_its_sweeps)
{
    script().sweep_hit = true;
    script().sweep_point = Vector3(-20, 0, 150); // both sweeps "hit" at x -20
    const Handle e = encounter("vesk.EncounterSlide5", "", Vector3(0, 0, 150));
    player = Vector3(0, 0, 100);
    step(3);
    vesk::EncounterSlide5* b = behaviour<vesk::EncounterSlide5>(e);
    ASSERT_NE(b, nullptr);
    // Each end lies 3 from its hit point, at -20 - 3 and -20 + 3. Which of them is the start
    // depends on the drawn direction, hence min and max.
    const f32 xs[] = {b->_lane_start.x, b->_lane_end.x};
    EXPECT_EQ(std::min(xs[0], xs[1]), -23.0f);
    EXPECT_EQ(std::max(xs[0], xs[1]), -17.0f);
    kill_enemies();

    // Long enough that both sweeps are still pending when the encounter is killed.
    script().sweep_frames = 50;
    const Handle f = encounter("vesk.EncounterSlide5", "", Vector3(0, 0, 150));
    step(2);
    const u32 cancels = script().cancels;
    game::KillEntity(f);
    step();
    // Both pending sweeps must be cancelled with their owner, and nothing may stay in the queue to
    // be answered later.
    EXPECT_EQ(script().cancels, cancels + 2);
    EXPECT_TRUE(script().queue.empty());
}

// ---- The shipped prototypes.

TEST_F(Encounters, shipped_encounters_are_a_behaviour_with_their_settings)
{
    std::ifstream in(TARNEL_SOURCE_DIR "/content/config/entity/encounters.tc");
    ASSERT_TRUE(in.good());
    // The extra parentheses around the first iterator matter: without them the line would declare
    // a function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is defined only if its prototypes aren't there yet, since defining them a second
    // time isn't what is tested here. The 6 matches the cases below.
    if (game::FindPrototype(ShortName("encounter-swarm")) == nullptr) {
        EXPECT_EQ(define(text), 6);
    }
    struct Case {
        const char* type;
        const char* cls;
    };
    const Case cases[] = {
        {"encounter-test", "vesk.EncounterTest"},         {"encounter-ambush1", "vesk.EncounterAmbush1"},
        {"encounter-ambush3", "vesk.EncounterAmbush3"},   {"encounter-swarm", "vesk.EncounterSwarm"},
        {"encounter-guardian", "vesk.EncounterGuardian"}, {"encounter-slide5", "vesk.EncounterSlide5"}};
    for (const Case& c : cases) {
        // No step is run, so the encounters are checked just as the spawn leaves them.
        const Handle e = spawn(c.type, Matrix4::make_translation(0, 0, 5000));
        ASSERT_NE(e, game::InvalidHandle) << c.type;
        Handle part = part_of(e, "Behaviour");
        game::BehaviourPart* p = game::BehaviourPool::get(part);
        ASSERT_NE(p, nullptr) << c.type;
        ASSERT_NE(p->behaviour, nullptr) << c.type;
        EXPECT_STREQ(p->behaviour->class_name(), c.cls);
    }
    const Handle swarm = spawn("encounter-swarm");
    EXPECT_EQ(behaviour<vesk::EncounterSwarm>(swarm)->_enemy_count, 20u);
}

} // namespace
} // namespace tarnel::test
