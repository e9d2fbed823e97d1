// The drones as the orders they give their Movement and Attack parts: arming and shot modes on
// the first update, the dodge once the player comes near, the guard's patrol states and the
// release of its arrival tokens.
#include "Vesk/behaviours/drones/vesk_BehaviourDroneGuard.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneHover.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneLurk.h"
#include "Vesk/behaviours/vesk_BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnel::test {
namespace {

using vesk::Behaviours;

// Nothing here checks a real Movement or Attack part: each test spawns a drone, advances frames
// with step() and compares the text of the recorded seam calls, so the number of steps and the
// order of the calls are part of what is tested.
class Drones : public BehaviourTest {
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        script().weapon_prototypes = {{"r-gun--beam-p1", 3}, {"r-vulcan--ball-s1", 5}};
        // Path entry 20 covers the default spawn point at z 205. Its height of 7 plus the
        // drone_min_y of 2 set in drone() gives the 9 that the tests expect as the lowest height.
        script().path[20] = 7.0f; // z 200 to 210
        // These generators belong to the classes, not to a drone, so without a reset the draws of
        // one test would depend on the tests that ran before it.
        vesk::Drone_Hover::class_random().reset();
        vesk::Drone_Lurk::class_random().reset();
    }
    // Builds a type for the class and spawns it. The extra vars are spliced in after drone_min_y,
    // and with_movement = false leaves the Movement part out. The check inside doesn't stop the
    // test, so a failed spawn still hands its invalid handle to the caller.
    Handle drone(const char* cls, const std::string& vars = "", const Vector3& at = Vector3(0, 0, 205),
                 bool with_movement = true)
    {
        const std::string parts = std::string("part { type:s = \"vesk.Attack\" } part { type:s = \"quarn.Weapon\" } ") +
                                  (with_movement ? "part { type:s = \"vesk.Movement\" } " : "") +
                                  "tags:s = \"Enemy,Drone,Target\" var { drone_min_y:n = 2 " + vars + " }";
        const Handle e = spawn(behaviour_type(cls, parts).c_str(), Matrix4::make_translation(at.x, at.y, at.z));
        EXPECT_NE(e, game::InvalidHandle);
        return e;
    }
    // Keeps the calls of this drone's two parts in the order they were made. An empty prefix
    // matches every text, while "attack." narrows the list to one part's orders.
    std::vector<std::string> orders(Handle entity, const std::string& prefix = "")
    {
        const Handle attack = part_of(entity, "vesk.Attack"), movement = part_of(entity, "vesk.Movement");
        std::vector<std::string> out;
        for (const SeamCall& c : script().calls)
            if ((c.part == attack || c.part == movement) && c.text.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c.text);
        return out;
    }
    static bool has(const std::vector<std::string>& v, const std::string& s)
    {
        return std::find(v.begin(), v.end(), s) != v.end();
    }
};

TEST_F(Drones, hover_arms_lurks_in_its_height_window_and_dodges_once)
{
    const Handle e = drone("vesk.Drone_Hover");
    step();
    EXPECT_TRUE(script().calls.empty()); // the frame its part was added
    step();
    std::vector<std::string> o = orders(e);
    // A fatal check, because the lines below index the first three orders.
    ASSERT_GE(o.size(), 3u);
    // No drone_shot_mode is given, so the mode is drawn and either of these two is right.
    EXPECT_TRUE(o[0] == "attack.fire_single 1 1.3 0.4 0.4" || o[0] == "attack.fire_burst 1 1.3 0.6 0.6") << o[0];
    EXPECT_EQ(o[1], "movement.set_height_range 9 150");
    EXPECT_EQ(o[2], "movement.lurk 5 5");
    EXPECT_TRUE(o.size() == 3 || o[3] == "movement.set_follow_player_height 1");
    EXPECT_NE(part_of(e, "quarn.Weapon"), game::InvalidHandle);
    // Without a drone_weapon the drone gets the weapon with id 3, r-gun--beam-p1 in the table from
    // SetUp.
    EXPECT_EQ(game_fake("quarn.Weapon", 232).created_uids.back(), 3u);

    script().calls.clear();
    step(5);
    EXPECT_TRUE(orders(e).empty()); // 205 ahead
    // The drone is now 205 - 160 = 45 ahead. Five steps must yield exactly one pair of orders,
    // which shows that the dodge isn't repeated while the player stays near.
    player = Vector3(0, 0, 160);
    step(5);
    EXPECT_EQ(orders(e), (std::vector<std::string>{"movement.evade_player 15 25", "movement.face_player 0.1 0.65"}));

    // About half of them follow the player's height; over many the modes mix.
    int follow = 0, burst = 0;
    for (int i = 0; i < 40; ++i) {
        script().calls.clear();
        const Handle d = drone("vesk.Drone_Hover", "", Vector3(0, 0, 1000));
        step(2);
        follow += has(orders(d), "movement.set_follow_player_height 1");
        burst += has(orders(d), "attack.fire_burst 1 1.3 0.6 0.6");
        game::KillEntity(d);
    }
    // The bounds are wide on purpose: with even odds the mean is 20 of 40 and the deviation about
    // 3, so a fair draw practically never leaves 6 to 34.
    EXPECT_GT(follow, 5);
    EXPECT_LT(follow, 35);
    EXPECT_GT(burst, 2);
    EXPECT_LT(burst, 30);
}

TEST_F(Drones, hover_inside_the_range_dodges_in_its_second_update_and_named_modes_apply)
{
    // The drone at 205 starts 25 ahead, already inside its drone_evade_range of 40, so what holds
    // the dodge back is the order of its updates and not the distance.
    player = Vector3(0, 0, 180);
    const Handle e = drone("vesk.Drone_Hover", "drone_shot_mode:s = \"AUTO\" drone_evade_range:n = 40 "
                                               "drone_weapon:s = \"r-vulcan--ball-s1\"");
    // The first step adds the part and the second arms it. The dodge must wait for the third, so
    // arming and dodging never share a frame.
    step(2);
    EXPECT_FALSE(has(orders(e), "movement.evade_player 15 25"));
    EXPECT_EQ(orders(e, "attack."), (std::vector<std::string>{"attack.fire_auto 1.4 1.4 0.4 0.4"}));
    EXPECT_EQ(game_fake("quarn.Weapon", 232).created_uids.back(), 5u);
    step();
    EXPECT_TRUE(has(orders(e), "movement.evade_player 15 25"));

    forget();
    script().calls.clear();
    // An unknown mode name is logged and gives no attack order at all, rather than falling back to
    // a drawn mode.
    const Handle bad = drone("vesk.Drone_Hover", "drone_shot_mode:s = \"laser\"");
    step(2);
    EXPECT_TRUE(orders(bad, "attack.").empty());
    EXPECT_TRUE(logged('E', "invalid weapon_mode \"laser\"\n"));
    // Without a Movement part a drone only arms and fires.
    script().calls.clear();
    const Handle still = drone("vesk.Drone_Hover", "drone_shot_mode:s = \"single\"", Vector3(0, 0, 205), false);
    // At 25 ahead the drone is nearer than the 45 that set off the dodge in the first test, so the
    // missing movement orders come from the missing part.
    step(4);
    EXPECT_EQ(orders(still), (std::vector<std::string>{"attack.fire_single 1 1.3 0.4 0.4"}));
}

TEST_F(Drones, lurk_advances_along_its_direction_then_dodges_level)
{
    const Handle e = drone("vesk.Drone_Lurk", "drone_shot_mode:s = \"burst\"");
    step(2);
    const std::vector<std::string> o = orders(e);
    ASSERT_EQ(o.size(), 4u);
    EXPECT_EQ(o[0], "attack.fire_burst 1 1.3 0.6 0.6");
    EXPECT_EQ(o[1], "movement.set_height_range 9 150");
    EXPECT_EQ(o[3], "movement.face_movement 0.3");
    float dx = 0, dy = 0, dz = 0, speed = 0;
    // The third order holds drawn values, so it is parsed and checked by range instead of compared
    // as text. The direction must have unit length and run almost straight along +z.
    ASSERT_EQ(std::sscanf(o[2].c_str(), "movement.advance %f %f %f %f", &dx, &dy, &dz, &speed), 4) << o[2];
    EXPECT_EQ(dx, 0.0f);
    EXPECT_NEAR(dx * dx + dy * dy + dz * dz, 1.0f, 1e-5f);
    EXPECT_LT(std::fabs(dy), 0.1f);
    EXPECT_GT(dz, 0.99f);
    EXPECT_GT(speed, 3.75f);
    EXPECT_LE(speed, 5.0f);
    script().calls.clear();
    player = Vector3(0, 0, 170);
    step(3);
    EXPECT_EQ(orders(e),
              (std::vector<std::string>{"movement.evade_player 2.5 2.5", "movement.face_player_level 0.65"}));
}

TEST_F(Drones, guard_patrols_through_its_states_as_arrivals_come_back)
{
    // With a range of 0 both ends of the patrol are the same point, yet the guard must still go
    // through the same states and wait for each arrival.
    for (f32 range : {5.0f, 0.0f}) {
        script().calls.clear();
        const u32 tokens = game::BehaviourEventPool::used_count();
        const Handle e =
            drone("vesk.Drone_Guard", "drone_movement_range:n = " + std::to_string(range), Vector3(1, 0, 205));
        vesk::Drone_Guard* g = behaviour<vesk::Drone_Guard>(e);
        ASSERT_NE(g, nullptr);
        // The lock is given during the spawn itself, before any step.
        EXPECT_EQ(orders(e), (std::vector<std::string>{"movement.lock_z 205"}));
        EXPECT_EQ(position(e).y, 9.0f); // lifted to the path height and drone_min_y
        step(2);
        EXPECT_EQ(g->_state, vesk::Drone_Guard::State::PatrolOut);
        EXPECT_TRUE(orders(e, "attack.").empty()); // no shot mode: the attack part keeps its own
        using S = vesk::Drone_Guard::State;
        std::vector<S> states;
        for (int leg = 0; leg < 4; ++leg) {
            step();
            states.push_back(g->_state);
            ASSERT_NE(g->_arrival, game::InvalidHandle);
            // Three frames without an answer must leave the state alone, so it is the token and
            // not a timer that ends the wait.
            step(3);
            EXPECT_EQ(g->_state, states.back()); // waits for the arrival
            // The Movement part marks the arrival and drops its own reference.
            const Handle token = g->_arrival;
            game::MarkBehaviourEventHandled(token);
            game::ReleaseBehaviourEvent(token);
            step();
            states.push_back(g->_state);
        }
        EXPECT_EQ(states, (std::vector<S>{S::WaitOut, S::PatrolBack, S::WaitBack, S::PatrolOut, S::WaitOut,
                                          S::PatrolBack, S::WaitBack, S::PatrolOut}));
        const std::vector<std::string> moves = orders(e, "movement.move_to");
        ASSERT_EQ(moves.size(), 4u);
        // Out to 1 + range, so x 6 for a range of 5, and back to the spawn point's x of 1.
        EXPECT_EQ(moves[0], "movement.move_to " + BehaviourScript::num(1 + range) + " 9 205 5");
        EXPECT_EQ(moves[1], "movement.move_to 1 9 205 5");
        EXPECT_EQ(game::BehaviourEventPool::used_count(), tokens);
        game::KillEntity(e);
    }
}

TEST_F(Drones, guard_evades_faces_then_passes_and_leaves_no_token)
{
    const u32 tokens = game::BehaviourEventPool::used_count();
    const Handle e = drone("vesk.Drone_Guard", "drone_shot_mode:s = \"single\"", Vector3(0, 0, 205));
    vesk::Drone_Guard* g = behaviour<vesk::Drone_Guard>(e);
    // One step adds the part, the second enters the patrol and the third gives the move order that
    // creates the arrival token.
    step(3);
    EXPECT_EQ(orders(e, "attack."), (std::vector<std::string>{"attack.fire_single 1 1.3 0.4 0.4"}));
    ASSERT_NE(g->_arrival, game::InvalidHandle);
    script().calls.clear();
    player = Vector3(0, 9, 160);
    step();
    const std::vector<std::string> o = orders(e);
    ASSERT_GE(o.size(), 3u);
    // The running move is stopped before the dodge starts, and the guard gives up its token in the
    // same frame.
    EXPECT_EQ(o[0], "movement.stop_move_to");
    EXPECT_EQ(o[1], "movement.evade_player 5 10");
    EXPECT_EQ(o[2], "movement.face_player 0.3 0.12");
    EXPECT_EQ(g->_arrival, game::InvalidHandle);
    EXPECT_EQ(g->_state, vesk::Drone_Guard::State::Evading);
    // Only the Movement part's reference is left: dropping it frees the token.
    EXPECT_EQ(game::BehaviourEventPool::used_count(), tokens + 1);

    script().calls.clear();
    player = Vector3(0, 9, 196); // 9 away, 9 ahead
    step();
    EXPECT_EQ(orders(e), (std::vector<std::string>{"movement.clear_face_target"}));
    // At 9 ahead the guard merely stopped facing the player. At 6 it counts as passed, and from
    // then on it gives no more orders.
    player = Vector3(0, 9, 199); // 6 ahead
    step();
    EXPECT_EQ(g->_state, vesk::Drone_Guard::State::Passed);
    script().calls.clear();
    step(5);
    EXPECT_TRUE(orders(e).empty());
}

TEST_F(Drones, guard_killed_on_patrol_releases_its_arrival_token)
{
    const u32 tokens = game::BehaviourEventPool::used_count();
    const Handle e = drone("vesk.Drone_Guard");
    step(3);
    vesk::Drone_Guard* g = behaviour<vesk::Drone_Guard>(e);
    const Handle token = g->_arrival;
    ASSERT_NE(token, game::InvalidHandle);
    // The Movement part goes with the entity and drops its reference; the guard drops its own.
    game::ReleaseBehaviourEvent(token);
    game::KillEntity(e);
    game::UpdateEntities(0.0f);
    EXPECT_EQ(game::BehaviourEventPool::used_count(), tokens);

    // A guard without a Movement part is reported.
    asserts.reset();
    drone("vesk.Drone_Guard", "", Vector3(0, 0, 205), false);
    EXPECT_TRUE(asserts.saw("_movement"));
}

} // namespace
} // namespace tarnel::test
