// The rules of a run alone: MissionRules driven through a recording owner, with no application,
// stage or world update. The event dispatch, the collision rule by entity kind, the damage rules,
// the loss of power and its one end, keys, tokens, pickups and item drops, and the death sequence.
// The mount's flight control broadcasts to the rules at once, as the world's listeners do; every
// flight step is 1/64 s.
#include "Vesk/mission/RulesTestSupport.h"

#include "Core/math/Color.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_EntityVar.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Vesk/behaviours/vesk_BehaviourRegistry.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/mission/vesk_MissionRules.h"
#include "Vesk/parts/vesk_EntityPart_ShellFX.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarnel::test {
namespace {

using game::Handle;
using vesk::MissionRules;
using Result = MissionRules::Result;
using Flag = MissionRules::Flag;

// Fixture for every test here. It owns one MissionRules, the recording owner the rules report to
// and the shaker their parts use, and it feeds the rules one event at a time. The tests then read
// the results from the owner's records, the trace, the log and the mount's fuel.
class RulesAlone : public RulesWorld {
protected:
    // The base sets up the world first, because fresh_run makes a mount in it.
    void SetUp() override
    {
        RulesWorld::SetUp();
        fresh_run();
    }
    void TearDown() override
    {
        // The handler captures this fixture and calls through rules, so it is cleared before rules
        // is reset. A broadcast during the teardown would otherwise reach a null pointer.
        FlyScript::get().on_notify = nullptr;
        rules.reset();
        RulesWorld::TearDown();
    }

    // A run of its own: new rules and a new owner, a new mount, the traces and the log forgotten.
    void fresh_run()
    {
        // As in TearDown, the handler goes first: killing the mount and resetting the rules must
        // not send a broadcast into rules that are on their way out.
        FlyScript::get().on_notify = nullptr;
        // The first run of a test has no mount yet; a later call in the same test, as in the table
        // loops, has one to remove before the next is made.
        if (player != game::InvalidHandle) {
            game::KillEntity(player);
            game::UpdateEntities(0.0f);
        }
        // The old rules were built on the old owner, so they are destroyed before the owner is
        // replaced below.
        rules.reset();
        shaker = vesk::Shaker{};
        owner = std::make_unique<RecordingRulesOwner>();
        rules = std::make_unique<MissionRules>(*owner, owner->parts(shaker));
        // The mount is made before the input is filled, since the input takes the player and fly
        // handles of this new mount.
        make_player();
        in = MissionRules::Input{};
        // The input was just reset to its defaults, so a test that needs a mode, a damage scale or
        // a game folder has to set it again after each fresh_run.
        in.player = player;
        in.player_ctrl = fly;
        // The flight control's broadcast reaches the rules at once, as the world's listeners.
        FlyScript::get().on_notify = [this](const game::Event& e) { rules->on_event(in, e); };
        // Cleared last, so that whatever the making of the mount recorded doesn't count among the
        // spawns and camera calls a test compares exactly.
        trace() = RulesTrace{};
        forget();
    }
    void send(const game::Event& e) { rules->on_event(in, e); }
    const MissionRules::State& state() const { return rules->state(); }
    // Flight steps and the rules' frame of dt (1/64 s unless given), as the stage's update runs
    // them, until the run ends (at most seconds).
    u32 fly_until_end(f32 seconds, f32 dt = Dt)
    {
        // Counts the steps that really ran. The increment comes before the loop's test, so the
        // step in which the run ended is included: a win in the 33rd step returns 33.
        u32 n = 0;
        // Stops at the first recorded end or when the time is used up. With seconds equal to dt
        // exactly one step runs, as 0 is below dt and 1 * dt is not.
        for (; f32(n) * dt < seconds && owner->ends.empty(); ++n) {
            // The mount moves first and the rules judge the new state: the end of a fall, then the
            // approach to the level's end, then the finish countdown. With this order a fall that
            // is over is seen before a countdown that runs out in the same step.
            step(1, dt);
            rules->end_after_fall(in);
            rules->approach_end(in, where());
            rules->count_down_finish(dt);
        }
        return n;
    }

    // Declared before the owner and the rules, which are built with it. Members are destroyed in
    // reverse order, so the rules go first and the shaker last.
    vesk::Shaker shaker;
    std::unique_ptr<RecordingRulesOwner> owner;
    std::unique_ptr<MissionRules> rules;
    // Kept between sends, as the on_notify handler passes this same input. A change a test makes
    // to it therefore holds for the broadcasts of the flight control too.
    MissionRules::Input in;
};

// ---- Dispatch

TEST_F(RulesAlone, dispatch_ignores_unknown_names_and_the_start_of_dying)
{
    // The flag bits are compared as a whole, so that an event without a rule is shown to leave all
    // of them as they were.
    const u8 flags = state().flags.bits;
    send(event("quarn.SomethingElse"));
    send(event("quarn.PlayerStartDying"));
    EXPECT_EQ(state().flags.bits, flags);
    EXPECT_FALSE(owner->is_dying || owner->is_drifting_out);
    EXPECT_TRUE(owner->ends.empty());
    EXPECT_EQ(owner->hits, 0u);
    EXPECT_EQ(fuel(), 1000.0f);
    EXPECT_TRUE(trace().spawned.empty());
    EXPECT_TRUE(trace().camera.empty());
}

// One event after another on a single run, for the rules that need little more than a mark or one
// call. The expected camera list is cumulative, so the order of the sends matters.
TEST_F(RulesAlone, dispatch_small_rows)
{
    const Handle end1 = thing("", Vector3(0.0f, 0.0f, 500.0f));
    const Handle end2 = thing("", Vector3(0.0f, 0.0f, 900.0f));
    send(with_handle("vesk.EndSpawned", "entity", end1));
    send(with_handle("vesk.EndSpawned", "entity", end2));
    // Two ends were announced, at 500 and at 900, and the first one stays.
    EXPECT_EQ(state().end_pos.z, 500.0f);
    EXPECT_TRUE(state().flags.any(Flag::EndApproach));
    send(event("vesk.SetHardcore"));
    EXPECT_TRUE(state().flags.any(Flag::Hardcore));
    const Handle boss = thing("Enemy,Boss");
    send(with_handle("vesk.BossSpawned", "entity", boss));
    send(event("vesk.BossAppearing"));
    send(event("vesk.BossAppeared"));
    EXPECT_EQ(owner->bosses_added, (std::vector<Handle>{boss}));
    EXPECT_EQ(owner->boss_marks,
              (std::vector<vesk::MissionBossFight::Flag>{vesk::MissionBossFight::Flag::BossAppearing,
                                                         vesk::MissionBossFight::Flag::BossAppeared}));
    send(event("vesk.PlayerShot"));
    EXPECT_EQ(owner->shots, 1u);
    send(event("vesk.GateApproach"));
    send(event("vesk.GatePass"));
    send(event("vesk.PreEnd"));
    // The approach to a gate blends to its camera, passing it blends back, and the coming end
    // blends to the end camera over 3. Exact equality also shows that none of the events sent
    // before added a camera call.
    EXPECT_EQ(trace().camera,
              (std::vector<std::string>{"blend gate_camera 1.2", "blend base 1.2", "blend end_camera 3"}));
    EXPECT_TRUE(state().flags.any(Flag::PreEnd));
    // The coming end takes the controls from the player, before any finish has been announced.
    EXPECT_FALSE(Part::controls_enabled(fly));
    send(event("vesk.Finish"));
    EXPECT_TRUE(state().flags.any(Flag::Finishing));
    // The finish starts a countdown and doesn't end the run itself, which is why no end has been
    // recorded at the bottom of this test.
    EXPECT_EQ(state().finish_timer, 0.5f);
    const Handle crashed = thing("Enemy,Boss", Vector3(0.0f, 0.0f, 40.0f));
    send(with_handle("vesk.EnemyHitWorld", "enemy", crashed));
    // A boss that runs into the world is reported to the owner as removed, though this one was
    // never announced by a spawn event.
    EXPECT_EQ(owner->bosses_removed, (std::vector<Handle>{crashed}));
    EXPECT_FALSE(alive(crashed));
    EXPECT_EQ(spawned_types(), (std::vector<std::string>{"BotExplosion"}));
    EXPECT_TRUE(owner->ends.empty());
}

// The event names a part, not an entity, so the rules have to find out whose part it is. An
// enemy's health part must leave the run alone; a part of the mount starts the fall.
TEST_F(RulesAlone, hit_points_out_counts_only_for_the_player)
{
    const Handle enemy = thing("Enemy", Vector3(), "part { type:s = \"quarn.Health\" max_hp = 3 }");
    send(with_handle("quarn.HPDepleted", "part", part_of(enemy, "quarn.Health")));
    EXPECT_FALSE(owner->is_dying);
    EXPECT_TRUE(Part::controls_enabled(fly));
    send(with_handle("quarn.HPDepleted", "part", fly));
    EXPECT_TRUE(owner->is_dying);
    EXPECT_FALSE(Part::controls_enabled(fly));
    // This fall blends over 0.7; the fall after a loss of power uses the same camera over 1.5, so
    // the number tells the two apart.
    EXPECT_EQ(trace().camera, (std::vector<std::string>{"blend hitfall_camera 0.7"}));
}

TEST_F(RulesAlone, lightning_on_the_player_entity_hurts_while_dying_the_player_event_does_not)
{
    // Set directly on the owner, which is where the rules read that the run is dying; no fall is
    // played here.
    owner->is_dying = true;
    send(event("vesk.LightningHitPlayer"));
    EXPECT_EQ(fuel(), 1000.0f);
    EXPECT_EQ(owner->hits, 0u);
    // The event that carries an entity has no test for dying: it costs 100 and counts as a hit
    // even now, so the two lightning events can't be swapped for one another.
    send(with_handle("vesk.LightningHit", "entity", player));
    EXPECT_EQ(fuel(), 900.0f);
    EXPECT_EQ(owner->hits, 1u);
}

// One strike each on four kinds of enemy. The mine only shows its explosion, the drone shows its
// effect and goes through the death sequence, and the invincible drone and the turret are left
// alone with nothing spawned.
TEST_F(RulesAlone, lightning_strike_on_enemies_by_kind)
{
    const Handle mine = thing("Enemy,Mine", Vector3(1.0f, 2.0f, 3.0f));
    // The VanishFX part lets the death sequence mark the drone as vanishing instead of removing it
    // at once.
    const Handle drone = thing("Enemy,Drone", Vector3(4.0f, 5.0f, 6.0f), "part { type:s = \"drp.VanishFX\" }");
    set_text(drone, "death_fx", "Spark");
    const Handle invincible = thing("Enemy,Drone,Invincible");
    const Handle turret = thing("Enemy,Turret");
    for (Handle h : {mine, drone, invincible, turret})
        send(with_handle("vesk.LightningHit", "entity", h));
    // Guards the indexing below; a failed expectation would go on and read past the end of the
    // list.
    ASSERT_GE(trace().spawned.size(), 2u);
    EXPECT_EQ(trace().spawned[0].type, "mine-explosion");
    EXPECT_EQ(trace().spawned[1].type, "Spark");
    EXPECT_EQ(trace().spawned[1].at.z, 6.0f);
    // The strike's effect, maybe a fuel pickup, then the death sequence's own effect.
    EXPECT_EQ(trace().spawned.back().type, "Spark");
    // Whether a pickup drops is chance, so the entries between the strike's two effects and the
    // last one are checked by type. With three spawns the loop is empty, with four it checks index
    // 2. Adding 1 to i rather than subtracting from the unsigned size avoids a wrap.
    for (size_t i = 2; i + 1 < trace().spawned.size(); ++i)
        EXPECT_EQ(trace().spawned[i].type, "FuelTiny");
    EXPECT_TRUE(has_tag(drone, "Vanishing"));
    EXPECT_FALSE(has_tag(invincible, "Vanishing"));
    // The mine is alive after its explosion was shown, as the strike spawns the effect without
    // removing the mine.
    EXPECT_TRUE(alive(mine) && alive(turret) && alive(invincible));
    // Only the drone was killed, so it is the only one the owner is told to forget.
    EXPECT_EQ(owner->forgotten, (std::vector<Handle>{drone}));
    EXPECT_EQ(fuel(), 1000.0f);
}

// A game whose working folder is not its own: a shot drone's drop still takes its rise from the
// game's folder, rises while invincible, and nothing is logged as an error.
TEST_F(RulesAlone, a_shot_drones_drop_rises_whatever_the_working_folder)
{
    // The behaviours are registered from the content folder, and the input is given that folder,
    // before the working folder changes.
    vesk::BehaviourRegistry::register_all(TARNEL_SOURCE_DIR "/content");
    in.game_dir = TARNEL_SOURCE_DIR "/content";
    TempDir elsewhere;
    // Kept so that the process's working folder, which all tests in this program share, can be put
    // back.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path);
    forget();
    // A drop is a matter of chance, so up to 20 drones are shot until one leaves a fuel pickup.
    Handle pickup = game::InvalidHandle;
    for (int i = 0; i < 20 && pickup == game::InvalidHandle; ++i) {
        // Emptied for each drone, so that the search below sees this drone's spawns alone.
        trace().spawned.clear();
        const Handle drone = thing("Enemy,Drone", Vector3(0.0f, 0.0f, 30.0f), "part { type:s = \"drp.VanishFX\" }");
        send(shot(drone, thing("PlayerProjectile"), Vector3()));
        for (const SpawnedEntity& s : trace().spawned)
            if (s.type == "FuelSmall" || s.type == "FuelTiny")
                pickup = s.entity;
    }
    ASSERT_NE(pickup, game::InvalidHandle);
    EXPECT_NE(part_of(pickup, "Behaviour"), game::InvalidHandle);
    EXPECT_TRUE(has_tag(pickup, "Invincible"));
    // The height is read before the behaviours run, so the rise is measured from where the pickup
    // appeared.
    const f32 y0 = position(pickup).y;
    // 64 steps of 1/64 s make one second. Only the behaviours are updated, so any rise comes from
    // the pickup's own behaviour.
    for (int i = 0; i < 64; ++i)
        game::BehaviourPartClass::instance().update(1.0f / 64.0f);
    // Restored before the expectations, and before the temporary folder goes out of scope while it
    // is still the working folder.
    std::filesystem::current_path(before);
    EXPECT_GT(position(pickup).y, y0 + 8.0f);
    // The pickup was invincible when it appeared and loses the tag within this second, once it has
    // risen.
    EXPECT_FALSE(has_tag(pickup, "Invincible"));
    for (const LogLine& l : RecordingOutput::of_level('E'))
        ADD_FAILURE() << l.text;
}

// What spawns, and where, depends on the enemy's tags, while the cost, the kill and the fall are
// the same for every kind.
TEST_F(RulesAlone, body_collision_spawns_by_kind_spends_100_and_skips_dead_or_vanishing_enemies)
{
    struct Case {
        const char* tags;
        const char* spawned;
        // Mines and drones explode where they are, at z 50; a plain enemy gives a wall hit at the
        // mount's own position.
        bool at_enemy;
    } cases[] = {
        {"Enemy,Mine", "MineExplosion", true}, {"Enemy,Drone", "BotExplosion", true}, {"Enemy", "WallHit", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags);
        fresh_run();
        // Placed well away from the mount, so that the z of the effect tells which of the two
        // positions was used.
        const Handle e = thing(c.tags, Vector3(3.0f, 4.0f, 50.0f));
        send(with_handle("quarn.PlayerHitEnemy", "enemy", e));
        EXPECT_EQ(fuel(), 900.0f);
        ASSERT_EQ(trace().spawned.size(), 1u);
        EXPECT_EQ(trace().spawned[0].type, c.spawned);
        EXPECT_EQ(trace().spawned[0].at.z, c.at_enemy ? 50.0f : position(player).z);
        EXPECT_FALSE(alive(e));
        // The collision is the player's hit and the enemy's kill, for the score.
        EXPECT_EQ(owner->hits, 1u);
        ASSERT_EQ(owner->kills.size(), 1u);
        // The pair is the victim and then the killer: the mount counts as the killer of what it
        // runs into.
        EXPECT_EQ(owner->kills[0], std::make_pair(e, player));
        // The mount falls: the run is marked dying, so it ends once the fall has played.
        EXPECT_TRUE(owner->is_dying);
    }
    fresh_run();
    // The event can name an enemy that is already on its way out or gone. Neither may cost fuel or
    // count as a hit, or one enemy could be paid for twice.
    const Handle vanishing = thing("Enemy,Vanishing");
    const Handle dead = thing("Enemy");
    game::KillEntity(dead);
    send(with_handle("quarn.PlayerHitEnemy", "enemy", vanishing));
    send(with_handle("quarn.PlayerHitEnemy", "enemy", dead));
    EXPECT_EQ(fuel(), 1000.0f);
    EXPECT_TRUE(trace().spawned.empty());
    EXPECT_TRUE(alive(vanishing));
    EXPECT_EQ(owner->hits, 0u);
}

// The event names the collider, and the rules get from it to the pickup entity. The value 25 is
// added to the 900 left, giving 925 and the line "+25 fuel".
TEST_F(RulesAlone, fuel_pickup_with_and_without_value)
{
    // Fuel is spent first so that there is room in the tank for the gain to show.
    Part::spend_fuel(fly, 100.0f);
    const Handle pickup = thing("", Vector3(0.0f, 2.0f, 30.0f), "part { type:s = \"Collider\" }");
    set_number(pickup, "value", 25.0f);
    send(with_handle("quarn.PickupFuel", "collider_part", part_of(pickup, "Collider")));
    EXPECT_EQ(fuel(), 925.0f);
    EXPECT_EQ(spawned_types(), (std::vector<std::string>{"PickupEnergy", "FlowEnergy", "FuelDissolve"}));
    // The second effect starts at the pickup, at z 30, while the first is placed at the mount's
    // height, as checked below.
    EXPECT_EQ(trace().spawned[1].at.z, 30.0f);
    EXPECT_TRUE(printed("+25 fuel"));
    EXPECT_FALSE(alive(pickup));
    const Handle energy = trace().spawned[0].entity;
    EXPECT_EQ(position(energy).y, position(player).y);

    trace().spawned.clear();
    forget();
    // A pickup with no "value" is still removed, but without effects, fuel or a log line.
    const Handle bare = thing("", Vector3(), "part { type:s = \"Collider\" }");
    const Handle negative = thing("", Vector3(), "part { type:s = \"Collider\" }");
    set_number(negative, "value", -40.0f);
    send(with_handle("quarn.PickupFuel", "collider_part", part_of(bare, "Collider")));
    EXPECT_FALSE(alive(bare));
    EXPECT_TRUE(trace().spawned.empty());
    EXPECT_FALSE(printed("fuel"));
    // The -40 must not drain the tank: the fuel stays at 925.
    send(with_handle("quarn.PickupFuel", "collider_part", part_of(negative, "Collider")));
    EXPECT_EQ(fuel(), 925.0f);
}

// The tutorial's floating letters: a letter flown into is gone, whatever the step; it counts
// toward the letters' goal only while that goal is the tutorial's step.
TEST_F(RulesAlone, a_tutorial_letter_taken_is_gone_and_counts_only_at_the_letters_step)
{
    // Step 13 is the one at which letters count; 12 and 20 stand for the steps before and after
    // it.
    struct Case {
        i32 step;
        u32 counts;
    } cases[] = {{13, 1}, {12, 0}, {20, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        fresh_run();
        // Both the mode and the step are set after fresh_run, which has just replaced the input
        // and the owner.
        in.mode = vesk::GameMode::Tutorial;
        owner->step = c.step;
        const Handle letter = thing("", Vector3(0.0f, 5.0f, 20.0f), "part { type:s = \"Collider\" }");
        send(with_handle("vesk.PickupToken", "collider_part", part_of(letter, "Collider")));
        EXPECT_FALSE(alive(letter));
        EXPECT_EQ(owner->tutorial_counts, c.counts);
    }
    // A token event without its collider takes nothing.
    send(with_handle("vesk.PickupToken", "collider_part", game::InvalidHandle));
    EXPECT_EQ(owner->tutorial_counts, 0u);
}

// ---- Collision

TEST_F(RulesAlone, collision_outcome_by_kind)
{
    // One row for each pairing of what is hit and what hits it. object_stays and self_stays are
    // read right after the event, so an enemy that is fading out still counts as staying, with
    // vanishes set.
    struct Case {
        const char* object_tags; // "" with world = a hit on the world
        const char* object_more;
        const char* self_tags;
        bool object_stays;
        bool self_stays;
        bool vanishes;
        std::vector<std::string> spawned;
        Vector3 impact_at;
        u32 kills; // the score's kill and break bonuses asked
        u32 breaks;
    };
    // The point of contact and the object's position differ in all three coordinates, so an effect
    // placed at the wrong one of them fails its row.
    const Vector3 point(1.0f, 2.0f, 40.0f);
    const Vector3 there(5.0f, 6.0f, 44.0f); // where the object is
    // The table below keeps bare pointers into these two strings, so they must be declared before
    // it and live as long as it does.
    const std::string hp3 = "part { type:s = \"quarn.Health\" max_hp = 3 } part { type:s = \"drp.VanishFX\" }";
    const std::string vanish = "part { type:s = \"drp.VanishFX\" }";
    // The rows pair up to show the order of the tests. An enemy with three hit points survives one
    // shot, without them it dies; with a vanish part it fades, without one it is gone; Dying,
    // Vanishing and Invincible stop the rule before anything spawns.
    const Case cases[] = {
        {"Enemy",
         hp3.c_str(),
         "PlayerProjectile",
         true,
         false,
         false,
         {"PlasmaHitMetal", "PlasmaHitMetal"},
         point,
         0,
         0},
        {"Enemy,Mine", vanish.c_str(), "PlayerProjectile", true, false, true, {"PlasmaHitMetal"}, there, 1, 0},
        {"Enemy,Rocket", "", "PlayerProjectile", false, false, false, {"RocketExplosion"}, there, 1, 0},
        {"Enemy,Drone", vanish.c_str(), "PlayerProjectile", true, false, true, {"PlasmaHitMetal"}, there, 1, 0},
        {"Enemy", "", "PlayerProjectile", false, false, false, {"PlasmaHitMetal"}, point, 1, 0},
        {"Fuel", "", "PlayerProjectile", false, false, false, {"ExplosionFuel", "FuelExplosion"}, there, 0, 0},
        {"Destructible", vanish.c_str(), "PlayerProjectile", true, false, true, {}, point, 0, 1},
        {"Breakable",
         "",
         "PlayerProjectile",
         true,
         false,
         false,
         {"PlasmaHitStone"},
         point + Vector3(0.0f, 1.0f, 0.0f),
         0,
         1},
        {"Obstacle", "", "", false, false, false, {"LaserHitStone"}, point + Vector3(0.0f, 1.0f, 0.0f), 0, 0},
        {"Enemy,Dying", "", "PlayerProjectile", true, false, false, {}, point, 0, 0},
        {"Enemy,Vanishing", "", "PlayerProjectile", true, false, false, {}, point, 0, 0},
        {"Fuel,Invincible", "", "PlayerProjectile", true, true, false, {}, point, 0, 0},
        {"Enemy", "", "Fuel", false, true, false, {}, point, 1, 0},
        {"Enemy", hp3.c_str(), "Rocket", true, false, false, {"PlasmaHitMetal", "RocketExplosion"}, point, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object_tags) + " hit by " + c.self_tags);
        fresh_run();
        const Handle object = thing(c.object_tags, there, c.object_more);
        // The entity that hits stands at the point of contact and has the collider the event
        // needs; the same helper covers shots, rockets and a fuel tank.
        const Handle self = thing(c.self_tags, point, "part { type:s = \"Collider\" }");
        // The last argument points straight up with length 1. The stone effects are expected one
        // unit above the point, so it moves them off the surface.
        send(shot(object, self, point, Vector3(0.0f, 1.0f, 0.0f)));
        EXPECT_EQ(alive(object), c.object_stays);
        EXPECT_EQ(alive(self), c.self_stays);
        // Demands the tag only where vanishes is set. The row "Enemy,Vanishing" wears it from the
        // start, so a plain comparison with false would fail there.
        EXPECT_EQ(has_tag(object, "Vanishing") && c.vanishes, c.vanishes);
        // Names that begin with "Fuel" are chance drops of a killed enemy and are left out, except
        // "FuelExplosion", which belongs to the tank. "ExplosionFuel" only ends in the word, so it
        // passes anyway.
        std::vector<std::string> types;
        for (const SpawnedEntity& s : trace().spawned)
            if (s.type.rfind("Fuel", 0) != 0 || s.type == "FuelExplosion")
                types.push_back(s.type);
        EXPECT_EQ(types, c.spawned);
        // impact_at is compared with the last spawn of the row; rows that spawn nothing skip it,
        // so their point is just a filler.
        if (!trace().spawned.empty()) {
            const Vector3 at = trace().spawned.back().at;
            EXPECT_EQ(at.x, c.impact_at.x);
            EXPECT_EQ(at.y, c.impact_at.y);
            EXPECT_EQ(at.z, c.impact_at.z);
        }
        EXPECT_EQ(owner->kills.size(), c.kills);
        EXPECT_EQ(owner->breaks.size(), c.breaks);
        // None of these collisions touches the mount, so none may count as a hit taken by the
        // player.
        EXPECT_EQ(owner->hits, 0u);
        game::UpdateEntities(0.0f);
    }
}

// Each shot takes one hit point. The first two show two impacts and light the shell for 0.15 s;
// the third starts the vanishing and pays the kill.
TEST_F(RulesAlone, a_three_hit_point_drone_survives_two_shots_and_dies_on_the_third)
{
    const Handle drone = thing("Enemy,Drone", Vector3(0.0f, 3.0f, 60.0f),
                               "part { type:s = \"quarn.Health\" max_hp = 3 } part { type:s = \"drp.VanishFX\" } "
                               "part { type:s = \"SkeletalMesh\" } part { type:s = \"vesk.ShellFX\" }");
    const Handle shell = part_of(drone, "vesk.ShellFX");
    // A part that failed to spawn would make the checks on the flash meaningless, so the test
    // stops here.
    ASSERT_NE(shell, game::InvalidHandle);
    for (int i = 0; i < 2; ++i) {
        trace().spawned.clear();
        const Handle bullet = thing("PlayerProjectile", Vector3(), "part { type:s = \"Collider\" }");
        send(shot(drone, bullet, Vector3(0.0f, 3.0f, 59.0f)));
        EXPECT_EQ(spawned_types(), (std::vector<std::string>{"PlasmaHitMetal", "PlasmaHitMetal"}));
        const vesk::ShellFXPart* fx = vesk::ShellFXPartClass::resolve(shell);
        ASSERT_NE(fx, nullptr);
        EXPECT_TRUE(fx->_active);
        EXPECT_EQ(fx->_duration, 0.15f);
        EXPECT_EQ(fx->_color.r(), 0.6f);
        EXPECT_EQ(fx->_color.b(), 1.0f);
        EXPECT_FALSE(has_tag(drone, "Vanishing"));
        // Surviving a shot pays nothing; the score hears of the kill on the last one alone.
        EXPECT_TRUE(owner->kills.empty());
    }
    trace().spawned.clear();
    const Handle bullet = thing("PlayerProjectile", Vector3(), "part { type:s = \"Collider\" }");
    send(shot(drone, bullet, Vector3(0.0f, 3.0f, 59.0f)));
    EXPECT_TRUE(has_tag(drone, "Vanishing"));
    // The drone has a vanish part, so it is tagged and fades out rather than being removed at
    // once.
    EXPECT_TRUE(alive(drone));
    ASSERT_EQ(owner->kills.size(), 1u);
    // The killer passed on is the bullet's entity, not the player's.
    EXPECT_EQ(owner->kills[0], std::make_pair(drone, bullet));
    EXPECT_EQ(trace().spawned.back().type, "PlasmaHitMetal");
    // The shot lands at z 59 and the last effect is at 60, so it belongs to the drone's death and
    // not to the impact.
    EXPECT_EQ(trace().spawned.back().at.z, 60.0f);
}

// A boss that the player's shots bring down leaves the fight at once, as any other enemy is
// removed (a boss left registered would hold the mount in front of its empty place for the rest of
// the run); a boss that keeps hit points keeps the fight.
TEST_F(RulesAlone, a_boss_shot_down_leaves_the_fight)
{
    // Two hit points and no vanish part: the first shot leaves one point, the second removes the
    // boss at once. The same boss is used in both passes of the loop.
    const Handle boss =
        thing("Enemy,Boss", Vector3(0.0f, 3.0f, 60.0f), "part { type:s = \"quarn.Health\" max_hp = 2 }");
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "the last hit point" : "one hit point left");
        const Handle bullet = thing("PlayerProjectile", Vector3(), "part { type:s = \"Collider\" }");
        send(shot(boss, bullet, Vector3(0.0f, 3.0f, 59.0f)));
        EXPECT_EQ(alive(boss), !last);
        // Read in both passes, so that leaving the fight too early, with a hit point left, fails
        // as well as not leaving it.
        EXPECT_EQ(owner->bosses_removed, last ? std::vector<Handle>{boss} : std::vector<Handle>{});
        game::UpdateEntities(0.0f);
    }
}

// The two effects have different places. The first takes x and z from the point of contact, 4 and
// 90, but y 0 instead of 7; the second is at the tank itself, z 95.
TEST_F(RulesAlone, a_shot_fuel_tank_explodes_at_ground_level_and_shakes_the_camera)
{
    const Handle tank = thing("Fuel", Vector3(4.0f, 7.0f, 95.0f));
    const Handle bullet = thing("PlayerProjectile");
    send(shot(tank, bullet, Vector3(4.0f, 7.0f, 90.0f)));
    ASSERT_EQ(trace().spawned.size(), 2u);
    EXPECT_EQ(trace().spawned[0].type, "ExplosionFuel");
    EXPECT_EQ(trace().spawned[0].at.x, 4.0f);
    EXPECT_EQ(trace().spawned[0].at.y, 0.0f);
    EXPECT_EQ(trace().spawned[0].at.z, 90.0f);
    EXPECT_EQ(trace().spawned[1].at.z, 95.0f);
    EXPECT_EQ(trace().camera, (std::vector<std::string>{"anim explosion.fuel 1.2 1"}));
    EXPECT_FALSE(alive(tank));
}

// A hit is described by two sides. With one missing the rules can't tell who was hit by what, so
// they must drop the event without touching either entity.
TEST_F(RulesAlone, an_event_without_either_pair_spawns_and_kills_nothing)
{
    const Handle enemy = thing("Enemy");
    game::Event e("quarn.BulletHit");
    // The one property set is a part of the mount, a live one, so the refusal comes from what is
    // absent and not from a bad handle.
    e.add_object_prop(core::hash_string("part"), "part", any_part(player));
    send(e);
    EXPECT_TRUE(asserts.saw(""));
    EXPECT_TRUE(trace().spawned.empty());
    EXPECT_TRUE(alive(enemy) && alive(player));
}

// A breakable stays and leaves the breaking to its behaviour, which is told that it was hit. A
// destructible is removed, and the entity named by its "vanish_type" takes its place and fades
// out.
TEST_F(RulesAlone, breakable_obstacle_is_told_and_the_destructible_shatters_into_its_replacement)
{
    define_once(
        "rock-broken",
        "entity { type:s = \"rock-broken\" part { type:s = \"KeyframedMotion\" } part { type:s = \"drp.VanishFX\" } "
        "var { name:s = \"fracture_anim\" value:s = \"crack\" } }");
    // The behaviour "test-record" writes the events it gets into the trace, which is how the test
    // sees that the wall was told.
    const Handle wall = thing("Breakable", Vector3(), "part { type:s = \"Behaviour\" class_id:s = \"test-record\" }");
    const Handle rock = thing("Destructible", Vector3(0.0f, 0.0f, 20.0f));
    set_text(rock, "vanish_type", "rock-broken");
    send(shot(wall, thing("PlayerProjectile"), Vector3()));
    EXPECT_TRUE(alive(wall));
    // Must hold before the first entry is read below.
    ASSERT_FALSE(trace().behaviour_events.empty());
    EXPECT_NE(trace().behaviour_events[0].find(":TakeHit"), std::string::npos);
    // Forgets the wall's effects, so that what follows belongs to the rock.
    trace().spawned.clear();
    send(shot(rock, thing("PlayerProjectile"), Vector3()));
    EXPECT_FALSE(alive(rock));
    Handle broken = game::InvalidHandle;
    // The replacement is found by its type, as the shot may spawn other entities around it.
    for (const SpawnedEntity& s : trace().spawned)
        if (s.type == "rock-broken")
            broken = s.entity;
    ASSERT_NE(broken, game::InvalidHandle);
    EXPECT_TRUE(has_tag(broken, "Vanishing"));
}

// The replacement's "fracture_anim" names a clip: its motion part plays that clip, and the break
// logs no error.
TEST_F(RulesAlone, a_shattered_replacement_plays_its_clip_without_an_error)
{
    define_once("rock-pieces", "entity { type:s = \"rock-pieces\" part { type:s = \"KeyframedMotion\" } "
                               "part { type:s = \"drp.VanishFX\" } var { fracture_anim:s = \"rock-shatter\" } }");
    const Handle rock = thing("Destructible", Vector3(0.0f, 0.0f, 20.0f));
    set_text(rock, "vanish_type", "rock-pieces");
    // Clears the log after the setup, so that the check for errors covers the shot alone.
    forget();
    send(shot(rock, thing("PlayerProjectile"), Vector3()));
    Handle pieces = game::InvalidHandle;
    for (const SpawnedEntity& s : trace().spawned)
        if (s.type == "rock-pieces")
            pieces = s.entity;
    ASSERT_NE(pieces, game::InvalidHandle);
    ASSERT_EQ(owner->clips.size(), 1u);
    // The clip is asked for on the replacement's motion part, not on a part of the rock, which is
    // already removed.
    EXPECT_EQ(owner->clips[0].first, part_of(pieces, "KeyframedMotion"));
    EXPECT_EQ(owner->clips[0].second, "rock-shatter");
    // Playing the clip doesn't replace the fade: the pieces are marked as vanishing as well.
    EXPECT_TRUE(has_tag(pieces, "Vanishing"));
    EXPECT_TRUE(RecordingOutput::of_level('E').empty());
    EXPECT_FALSE(asserts.saw("a.is_valid()") || asserts.saw("ani"));
}

// ---- Damage

// Each kind of hit at the difficulty's scale of two: the fuel it costs, the hit shaker's pulses,
// the camera's animation and blend, the log line, and one hit told to the score (the no-hit
// awards end with it).
TEST_F(RulesAlone, damage_rules_at_scale_two)
{
    set_damage_scale(2.0f);
    in.damage_scale = 2.0f;
    // The costs are doubled base values: a bullet's own 15 gives 30, a bullet without a value 20
    // gives 40, a wall or lightning 100 gives 200, a graze 25 gives 50. The mine's 200 is not
    // doubled.
    struct Case {
        const char* name;
        f32 spent;
        i32 pulses;
        const char* anim;
        const char* log;
    } cases[] = {
        {"bullet 15", 30.0f, 3, "anim player-hit.enemy-bullet 3 0.1", "damage : (enemy-bullet)"},
        {"bullet", 40.0f, 3, "anim player-hit.enemy-bullet 3 0.1", "damage : (enemy-bullet)"},
        {"obstacle", 200.0f, 5, "anim player-hit.obstacle 1 1", "damage : (obstacle-hit)"},
        {"graze", 50.0f, 5, "anim player-hit.graze 0.9 0.7", "damage : (obstacle-hit)"},
        {"lightning", 200.0f, 0, "anim player-hit.graze 1 0.4", "damage : (lightning-hit)"},
        {"mine", 200.0f, 5, "anim player-hit.mine 0.9 0.7", "damage : (mine-hit)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_run();
        // Set again in every pass, because fresh_run replaced the input along with its scale.
        in.damage_scale = 2.0f;
        asserts.reset();
        const std::string name = c.name;
        if (name.rfind("bullet", 0) == 0) {
            // The plain "bullet" case sets no "damage", so the rules fall back on 20.
            const Handle bullet = thing("");
            if (name == "bullet 15")
                set_number(bullet, "damage", 15.0f);
            send(shot(player, bullet, Vector3(1.0f, 2.0f, 3.0f)));
            EXPECT_EQ(asserts.saw(""), name == "bullet");
            EXPECT_EQ(trace().spawned.at(0).type, "LaserHitPlayer");
        } else if (name == "obstacle" || name == "graze") {
            const Handle wall = thing("Obstacle");
            send(with_handle(name == "graze" ? "quarn.PlayerGrazedWall" : "quarn.PlayerHitWall", "obstacle",
                             any_part(wall)));
            EXPECT_EQ(trace().spawned.at(0).type, "WallHit");
        } else if (name == "lightning") {
            send(event("vesk.LightningHitPlayer"));
        } else {
            const Handle mine = thing("Enemy,Mine", Vector3(7.0f, 8.0f, 9.0f));
            send(with_handle("vesk.MineExplosion", "mine", mine));
            EXPECT_EQ(trace().spawned.at(0).type, "MineExplosion");
            EXPECT_EQ(trace().spawned.at(0).at.z, 9.0f);
        }
        EXPECT_EQ(fuel(), 1000.0f - c.spent);
        // Read before any step is flown, so the count is what the hit itself started. Lightning
        // starts no pulses.
        EXPECT_EQ(shaker.pulses_left(), c.pulses);
        ASSERT_FALSE(trace().camera.empty());
        EXPECT_EQ(trace().camera.back(), c.anim);
        // Every hit but a bullet's first blends back to the base camera and then plays its
        // animation, so the blend is at the front of the list and the animation at the back.
        EXPECT_EQ(trace().camera.front() == "blend base_camera 0.7", name.rfind("bullet", 0) != 0);
        EXPECT_TRUE(printed(c.log));
        EXPECT_EQ(owner->hits, 1u);
    }
    // A mine's cost is its own, whatever the scale, with or without the mine.
    fresh_run();
    in.damage_scale = 1.0f;
    // The handle is invalid, as when the mine is already gone; the mount pays the 200 all the
    // same, at a scale of 1 and at 3.
    send(with_handle("vesk.MineExplosion", "mine", game::InvalidHandle));
    EXPECT_EQ(fuel(), 800.0f);
    fresh_run();
    in.damage_scale = 3.0f;
    send(with_handle("vesk.MineExplosion", "mine", game::InvalidHandle));
    EXPECT_EQ(fuel(), 800.0f);
}

// An obstacle with a behaviour breaks apart when the mount runs into it: the behaviour is told
// and the break is the player's bonus.
TEST_F(RulesAlone, a_wall_with_a_behaviour_breaks_apart_and_pays_its_bonus)
{
    // The same recording behaviour as for the breakable, here on an obstacle that the mount flies
    // into.
    const Handle wall = thing("Obstacle", Vector3(), "part { type:s = \"Behaviour\" class_id:s = \"test-record\" }");
    send(with_handle("quarn.PlayerHitWall", "obstacle", any_part(wall)));
    ASSERT_EQ(trace().behaviour_events.size(), 1u);
    EXPECT_NE(trace().behaviour_events[0].find(":BreakApart"), std::string::npos);
    // The pair is the wall and then the player who broke it. The bonus doesn't cancel the hit,
    // which is still counted below.
    EXPECT_EQ(owner->breaks, (std::vector<std::pair<Handle, Handle>>{{wall, player}}));
    EXPECT_EQ(owner->hits, 1u);
}

// Two bullets on the same run. The -5 must not add fuel, so the tank stays at 1000; the NaN costs
// 20, leaving 980.
TEST_F(RulesAlone, bullet_damage_below_zero_counts_as_zero_and_nan_as_twenty)
{
    const Handle negative = thing("");
    set_number(negative, "damage", -5.0f);
    send(shot(player, negative, Vector3()));
    EXPECT_EQ(fuel(), 1000.0f);
    const Handle nan = thing("");
    // Every ordered comparison with NaN is false, so a test for a value below zero alone would let
    // it through and spoil the fuel for good.
    set_number(nan, "damage", std::nanf(""));
    send(shot(player, nan, Vector3()));
    EXPECT_EQ(fuel(), 980.0f);
}

// ---- Loss of power

// At the fixed step and at long frames alike, the run ends once the fall of 0.5 s has played, not
// before.
TEST_F(RulesAlone, a_graze_leaving_half_a_unit_falls_and_ends_after_the_fall)
{
    // The long frame of 0.16 s doesn't divide the fall evenly, which shows whether the end waits
    // for the whole of it.
    for (const f32 dt : {Dt, 0.16f}) {
        SCOPED_TRACE(dt);
        fresh_run();
        // Leaves 25.5, and the graze takes 25, so half a unit remains.
        Part::spend_fuel(fly, 1000.0f - 25.5f);
        // Drops the camera calls made so far, so that the blend and the hold found below come from
        // the graze.
        trace().camera.clear();
        // No obstacle is named, and the graze costs its fuel regardless.
        send(with_handle("quarn.PlayerGrazedWall", "obstacle", game::InvalidHandle));
        EXPECT_NEAR(fuel(), 0.5f, 1e-4f);
        EXPECT_TRUE(owner->is_dying);
        // The power went through a hit, so the mount falls; drifting out is for a tank that runs
        // dry without one.
        EXPECT_FALSE(owner->is_drifting_out);
        EXPECT_NE(std::find(trace().camera.begin(), trace().camera.end(), "blend hitfall_camera 1.5"),
                  trace().camera.end());
        EXPECT_NE(std::find(trace().camera.begin(), trace().camera.end(), "hold 1"), trace().camera.end());
        EXPECT_EQ(spawned_types().back(), "NoPower");
        EXPECT_TRUE(owner->ends.empty());
        const u32 steps = fly_until_end(3.0f, dt);
        EXPECT_EQ(owner->ends, (std::vector<Result>{Result::Failure}));
        // At 0.16 s three steps make 0.48, which is too early, so the end comes after the fourth
        // at the soonest. The small tolerance is for rounding in the product.
        EXPECT_GE(f32(steps) * dt, 0.5f - 1e-4f);
    }
}

// Half a unit left is above the flight control's own test for an empty tank: only a rule's own
// check at its end sees it, and the bullet has none.
TEST_F(RulesAlone, a_hit_leaving_half_a_unit_loses_the_power_unless_it_was_a_bullet)
{
    struct Case {
        const char* name;
        f32 spent;
        bool falls;
    } cases[] = {
        {"obstacle", 100.0f, true}, {"graze", 25.0f, true},   {"lightning", 100.0f, true},
        {"mine", 200.0f, true},     {"bullet", 20.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_run();
        // Leaves the cost of the hit plus half a unit: for the mine 799.5 is spent, 200.5 is left,
        // and 0.5 remains after it.
        Part::spend_fuel(fly, 1000.0f - c.spent - 0.5f);
        const std::string name = c.name;
        if (name == "obstacle" || name == "graze")
            send(with_handle(name == "graze" ? "quarn.PlayerGrazedWall" : "quarn.PlayerHitWall", "obstacle",
                             game::InvalidHandle));
        else if (name == "lightning")
            send(event("vesk.LightningHitPlayer"));
        else if (name == "mine")
            send(with_handle("vesk.MineExplosion", "mine", thing("Enemy,Mine")));
        else
            send(shot(player, thing(""), Vector3()));
        EXPECT_NEAR(fuel(), 0.5f, 1e-4f);
        EXPECT_EQ(owner->is_dying, c.falls);
        const std::vector<std::string> types = spawned_types();
        // The effect of the lost power must appear in the cases that fall and be absent for the
        // bullet.
        EXPECT_EQ(std::find(types.begin(), types.end(), "NoPower") != types.end(), c.falls);
    }
}

// A bullet's impact comes before its fuel is spent: the loss of power the empty tank broadcasts
// follows it.
TEST_F(RulesAlone, a_bullet_that_empties_the_fuel_shows_its_impact_before_the_power_goes)
{
    // Ten units are left and the bullet costs 20, so the fuel stops at zero instead of going to
    // -10.
    Part::spend_fuel(fly, 990.0f);
    send(shot(player, thing(""), Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(fuel(), 0.0f);
    EXPECT_TRUE(owner->is_dying || owner->is_drifting_out);
    const std::vector<std::string> types = spawned_types();
    const auto impact = std::find(types.begin(), types.end(), "LaserHitPlayer");
    const auto no_power = std::find(types.begin(), types.end(), "NoPower");
    // Both effects must be present before their positions are compared, since a missing one gives
    // the end of the list, which would count as later than anything.
    ASSERT_NE(impact, types.end());
    ASSERT_NE(no_power, types.end());
    EXPECT_LT(impact, no_power);
}

// Two paths notice the empty tank: the broadcast sent while the fuel is being spent, and the check
// at the end of the wall rule. Only the first may act, or the effect and the end would come twice.
TEST_F(RulesAlone, a_wall_hit_that_empties_the_fuel_ends_the_run_once)
{
    // 60 units are left for a hit that costs 100.
    Part::spend_fuel(fly, 940.0f);
    // The mount's own contact put it in its hit response before the event came.
    rec().start_hit_response(where(), Vector3(0.0f, 0.0f, -1.0f));
    send(with_handle("quarn.PlayerHitWall", "obstacle", game::InvalidHandle));
    EXPECT_EQ(fuel(), 0.0f);
    // The flight control's broadcast came first and chose the fall; the rule's own check then
    // changes nothing.
    EXPECT_TRUE(owner->is_dying);
    EXPECT_FALSE(owner->is_drifting_out);
    // Counted rather than searched for, as a second "NoPower" is just what has to be ruled out.
    u32 nopower = 0;
    for (const std::string& t : spawned_types())
        nopower += t == "NoPower" ? 1 : 0;
    EXPECT_EQ(nopower, 1u);
    fly_until_end(3.0f);
    EXPECT_EQ(owner->ends, (std::vector<Result>{Result::Failure}));
}

// The tank is emptied directly, with no hit before it, so the broadcast picks the drift and its
// own camera instead of the fall.
TEST_F(RulesAlone, out_of_fuel_without_a_hit_drifts_out_and_ends_after_the_out_state)
{
    Part::spend_fuel(fly, 1000.0f);
    // Already true here without a step having been flown, because the broadcast reaches the rules
    // inside spend_fuel.
    EXPECT_TRUE(owner->is_drifting_out);
    EXPECT_FALSE(owner->is_dying);
    EXPECT_NE(std::find(trace().camera.begin(), trace().camera.end(), "blend deathfall_camera 1.5"),
              trace().camera.end());
    EXPECT_TRUE(owner->ends.empty());
    const u32 steps = fly_until_end(3.0f);
    EXPECT_EQ(owner->ends, (std::vector<Result>{Result::Failure}));
    // 48 steps of 1/64 s are 0.75 s. Ending sooner would cut the drift short.
    EXPECT_GE(steps, 48u); // the out state of 0.75 s
}

// Both events end the run at once, with no fall, drift or countdown in between and without a
// single step.
TEST_F(RulesAlone, the_player_died_and_the_level_end_end_the_run_with_their_results)
{
    send(event("quarn.PlayerDied"));
    EXPECT_EQ(owner->ends, (std::vector<Result>{Result::Failure}));
    EXPECT_EQ(trace().camera, (std::vector<std::string>{"off"}));
    // The second result needs a run of its own, since the first one has already ended.
    fresh_run();
    send(event("quarn.LevelEndReached"));
    EXPECT_EQ(owner->ends, (std::vector<Result>{Result::Success}));
}

// The finish's countdown: the run is won once FinishDelay has run out, once.
TEST_F(RulesAlone, the_finish_wins_after_its_delay)
{
    struct Case {
        f32 dt;
        // Half a second is exactly 32 steps of 1/64 s, which bring the countdown to zero but not
        // below, so the 33rd wins. At 0.16 s three steps leave 0.02 and the fourth goes below
        // zero.
        u32 steps; // won the frame the countdown goes below zero
    } cases[] = {{Dt, 33}, {0.16f, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        fresh_run();
        send(event("vesk.Finish"));
        EXPECT_EQ(fly_until_end(2.0f, c.dt), c.steps);
        EXPECT_EQ(owner->ends, (std::vector<Result>{Result::Success}));
    }
}

// A run that has lost its power ends lost after its fall or drift, whatever reaches the finish
// or the level's end meanwhile.
TEST_F(RulesAlone, the_finish_and_the_level_end_during_the_fall_leave_the_run_lost)
{
    // Crosses the two ways of losing power with the two events that would win the run. hit is
    // passed on to on_no_power and chooses the fall or the drift.
    struct Case {
        const char* name;
        bool hit;
        const char* event;
    } cases[] = {
        {"finish in the death fall", true, "vesk.Finish"},
        {"level end in the death fall", true, "quarn.LevelEndReached"},
        {"finish while drifting out", false, "vesk.Finish"},
        {"level end while drifting out", false, "quarn.LevelEndReached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_run();
        // The finish began just before the power went.
        if (std::strcmp(c.event, "vesk.Finish") == 0)
            send(event(c.event));
        // Called directly instead of emptying the tank, so each case can choose fall or drift
        // without setting up a hit.
        rules->on_no_power(in, c.hit);
        EXPECT_TRUE(c.hit ? owner->is_dying : owner->is_drifting_out);
        // For the finish this is the second one of the run: one countdown was running before the
        // power went, and another is asked for during the fall. Neither may win.
        send(event(c.event));
        // Exactly one step, to show that the run neither ends at once with the event nor skips the
        // fall.
        fly_until_end(1.0f / 64.0f);
        EXPECT_TRUE(owner->ends.empty());
        fly_until_end(3.0f);
        EXPECT_EQ(owner->ends, (std::vector<Result>{Result::Failure}));
    }
}

// In the tutorial neither loss is fatal. Each gives a hint instead, the second one on the same
// run, and a further second of flight brings no end.
TEST_F(RulesAlone, the_tutorial_runs_on_out_of_fuel_and_out_of_hit_points_with_a_hint)
{
    in.mode = vesk::GameMode::Tutorial;
    Part::spend_fuel(fly, 1000.0f);
    EXPECT_FALSE(owner->is_dying || owner->is_drifting_out);
    EXPECT_EQ(owner->tutorial_hints, 1u);
    send(with_handle("quarn.HPDepleted", "part", fly));
    EXPECT_FALSE(owner->is_dying);
    EXPECT_EQ(owner->tutorial_hints, 2u);
    fly_until_end(1.0f);
    EXPECT_TRUE(owner->ends.empty());
}

// ---- Keys

TEST_F(RulesAlone, keys_of_the_word_danach)
{
    // The word has six letters but only five different ones, as the a comes twice.
    vesk::Behaviours::set_key_word("danach");
    struct Case {
        char letter;
        std::vector<std::string> sounds;
        const char* line;
    } cases[] = {
        {'a', {"key-unlock"}, "got \"a\" key (unlock)"},
        {'x', {"key-pickup"}, "got \"x\" key (unused)"},
        {'a', {"key-pickup"}, "got \"a\" key (unused)"},
        {'d', {"key-unlock"}, "got \"d\" key (unlock)"},
        {'n', {"key-unlock"}, "got \"n\" key (unlock)"},
        {'c', {"key-unlock"}, "got \"c\" key (unlock)"},
        {'h', {"key-unlock", "key-unlock-portal"}, "keyword unlocked"},
        {'h', {"key-pickup"}, "got \"h\" key (unused)"},
    };
    // The rows build on each other, since the picked letters are kept from key to key. The first a
    // serves both places: d, n, c and h then complete the word, and the second a is unused like
    // the foreign x. The last h shows that a finished word doesn't unlock again.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        // Sounds and log are emptied for each key, so that a line from an earlier one can't
        // satisfy this row.
        trace().sounds.clear();
        forget();
        const Handle key = thing("", Vector3(), "part { type:s = \"Collider\" }");
        // The letter needs a terminating zero to be set as text.
        const char text[2] = {c.letter, 0};
        set_text(key, "key", text);
        send(with_handle("vesk.PickupKey", "collider_part", part_of(key, "Collider")));
        EXPECT_EQ(trace().sounds, c.sounds);
        EXPECT_TRUE(printed(c.line));
        // A key is removed whether it unlocked something or not.
        EXPECT_FALSE(alive(key));
    }
    EXPECT_TRUE(vesk::Behaviours::all_keys_picked());
    EXPECT_EQ(vesk::Behaviours::key_picked(1), vesk::Behaviours::key_picked(4));
}

// The rule's check on the key's text fails, and the pickup is taken away all the same, so the
// mount can't run into it again. There is no sound and no "got" line.
TEST_F(RulesAlone, a_key_pickup_without_a_key_picks_nothing_and_is_removed)
{
    vesk::Behaviours::set_key_word("danach");
    const Handle key = thing("", Vector3(), "part { type:s = \"Collider\" }");
    set_text(key, "key", "");
    send(with_handle("vesk.PickupKey", "collider_part", part_of(key, "Collider")));
    EXPECT_TRUE(asserts.saw("!IsEmptyString(key)"));
    EXPECT_TRUE(trace().sounds.empty());
    EXPECT_FALSE(alive(key));
    EXPECT_FALSE(printed("got "));
}

// ---- Pickups and drops

TEST_F(RulesAlone, a_material_without_a_type_draws_from_the_level_or_is_ignored)
{
    // With no type of its own and no drops set for the level, there is nothing to draw from: the
    // rules warn, remove the pickup and book nothing. The chip follows the same path with its own
    // warning.
    const Handle bare = thing("", Vector3(), "part { type:s = \"Collider\" }");
    send(with_handle("vesk.PickupMaterial", "collider_part", part_of(bare, "Collider")));
    EXPECT_TRUE(logged('W', "level has no material-drop specified, ignoring material pickup"));
    EXPECT_FALSE(alive(bare));
    EXPECT_TRUE(owner->booked.empty());
    const Handle chip = thing("", Vector3(), "part { type:s = \"Collider\" }");
    send(with_handle("vesk.PickupChip", "collider_part", part_of(chip, "Collider")));
    EXPECT_TRUE(logged('W', "level has no chip-drop specified, ignoring chip pickup"));
    EXPECT_FALSE(alive(chip));
    EXPECT_TRUE(owner->booked.empty());
    // A single row makes the draw certain, so the booked type can be checked exactly.
    const MissionRules::DropRow drop[] = {{2003, 1.0f}};
    rules->set_level(false, drop);
    // Zero, 999, a number that isn't whole and a negative one are no usable types. Each is treated
    // like a missing type and drawn from the level instead of being booked as it stands.
    for (f32 bad : {0.0f, 999.0f, 2000.5f, -3.0f}) {
        const Handle p = thing("", Vector3(), "part { type:s = \"Collider\" }");
        set_number(p, "item_type", bad);
        send(with_handle("vesk.PickupMaterial", "collider_part", part_of(p, "Collider")));
    }
    EXPECT_EQ(owner->booked, (std::vector<u32>{2003, 2003, 2003, 2003}));
    // The four materials reach the common store as well as the owner's list.
    EXPECT_EQ(vesk::Common::material_count(2003), 4u);
}

// Covers which row is used for an entity type, what is drawn from it, and the cases that drop
// nothing: a chance that is NaN, a row without entries, an entity without a row, and another mode
// than the campaign.
TEST_F(RulesAlone, item_drop_rows)
{
    auto row = [](const char* type, f32 chance, std::initializer_list<std::pair<i32, f32>> entries) {
        vesk::Param::ItemDrop d;
        // The defaults are filled in first, as they would overwrite the fields set below; the same
        // goes for each probability entry.
        d.set_defaults();
        d.entity_type = ShortName(type);
        d.base_probability = chance;
        for (const auto& [t, w] : entries) {
            vesk::Param::Probability p;
            p.set_defaults();
            p.type = t;
            p.weight = w;
            d.probability.push_back(p);
        }
        vesk::ParamDB.gameplay.item_drop.push_back(d);
    };
    define_once("dropper", "entity { type:s = \"dropper\" }");
    define_once("nan-dropper", "entity { type:s = \"nan-dropper\" }");
    define_once("empty-dropper", "entity { type:s = \"empty-dropper\" }");
    row("dropper", 1.0f, {{2005, 1.0f}, {1020, 1.0f}, {2007, 3.0f}});
    // A second row for the same type. It holds only 1030, so a drop of 1030 would show that this
    // row was used; the check after the loop rules that out.
    row("dropper", 1.0f, {{1030, 1.0f}});
    row("nan-dropper", std::nanf(""), {{2005, 1.0f}});
    row("empty-dropper", 1.0f, {});
    in.mode = vesk::GameMode::Campaign;
    // No item type is negative here, so -1 marks that none has been seen yet.
    i32 first = -1;
    for (int i = 0; i < 4; ++i) {
        trace().spawned.clear();
        const Handle e = spawn("dropper", at3(Vector3(0.0f, 0.0f, 10.0f)));
        // The row's chance is 1, so a drop is certain in each of the four passes.
        ASSERT_TRUE(rules->drop_item(in, e));
        ASSERT_EQ(trace().spawned.size(), 1u);
        u32 type = 0;
        game::GetEntityVarInt(trace().spawned[0].entity, core::hash_string("item_type"), &type);
        if (first < 0)
            first = i32(type);
        // The three entries have different weights, yet every pass must give the type of the first
        // one: the pick doesn't change from drop to drop.
        EXPECT_EQ(i32(type), first);
        // The type decides the entity: 1020 lies below 2000 and becomes a chip, 2005 and 2007
        // become materials.
        EXPECT_EQ(trace().spawned[0].type, type < 2000 ? "PickupChip" : "PickupMaterial");
    }
    EXPECT_NE(first, 1030);
    EXPECT_FALSE(rules->drop_item(in, spawn("nan-dropper")));
    EXPECT_FALSE(rules->drop_item(in, spawn("empty-dropper")));
    // The row without entries is reported by an assertion and then gives no drop, rather than
    // reading an entry that isn't there.
    EXPECT_TRUE(asserts.saw("ParamDB.gameplay.item_drop[i].probability.count()"));
    EXPECT_FALSE(rules->drop_item(in, thing("")));
    in.mode = vesk::GameMode::Survival;
    // The same entity type with a chance of 1 drops nothing in this mode, so the mode is what
    // stops it.
    EXPECT_FALSE(rules->drop_item(in, spawn("dropper")));
}

// The pickup takes its position from the source, which has no collider to measure, and carries the
// height it should rise in its "offset" variable.
TEST_F(RulesAlone, a_spawned_pickup_rises_by_twelve_without_a_collider)
{
    const Handle source = thing("", Vector3(1.0f, 2.0f, 3.0f));
    Handle pickup = game::InvalidHandle;
    rules->spawn_pickup(in, &pickup, source, "FuelTiny");
    // The handle comes back through the pointer argument; an invalid one would make the reads
    // below pointless.
    ASSERT_NE(pickup, game::InvalidHandle);
    f32 offset = 0.0f;
    ASSERT_TRUE(game::GetEntityVar(pickup, core::hash_string("offset"), &offset));
    EXPECT_EQ(offset, 12.0f);
    EXPECT_EQ(position(pickup).z, 3.0f);
}

// ---- Death

TEST_F(RulesAlone, death_colours_by_killer)
{
    // The colour follows the killer's tags: no killer gives white, the player's shot and a fuel
    // tank the same blue, an enemy's rocket red.
    const Handle shot_ = thing("PlayerProjectile");
    const Handle fuel_ = thing("Fuel");
    const Handle rocket = thing("Enemy,Rocket");
    struct Case {
        Handle killer;
        Color color;
    } cases[] = {
        {game::InvalidHandle, Color(1.0f, 1.0f, 1.0f, 1.0f)},
        {shot_, Color(77.0f / 255.0f, 127.0f / 255.0f, 230.0f / 255.0f, 1.0f)},
        {fuel_, Color(77.0f / 255.0f, 127.0f / 255.0f, 230.0f / 255.0f, 1.0f)},
        {rocket, Color(230.0f / 255.0f, 94.0f / 255.0f, 77.0f / 255.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        // Called on the class, as the colour depends on the killer alone and not on the state of a
        // run.
        const Color got = MissionRules::death_color(c.killer);
        EXPECT_EQ(got.r(), c.color.r());
        EXPECT_EQ(got.g(), c.color.g());
        EXPECT_EQ(got.b(), c.color.b());
        EXPECT_EQ(got.a(), 1.0f);
    }
}

// Calls the sequence directly, once on a boss with a vanish part and once on an enemy without one.
// The first loses the parts that let it act and fades; the second isn't tagged and keeps its
// movement part.
TEST_F(RulesAlone, the_death_sequence_strips_the_acting_parts)
{
    const Handle boss =
        thing("Enemy,Boss", Vector3(0.0f, 0.0f, 80.0f),
              "part { type:s = \"vesk.Attack\" } part { type:s = \"vesk.Movement\" } "
              "part { type:s = \"Behaviour\" class_id:s = \"test-record\" } part { type:s = \"Collider\" } "
              "part { type:s = \"drp.VanishFX\" }");
    set_text(boss, "death_fx", "Spark");
    rules->kill_entity(boss, game::InvalidHandle);
    EXPECT_TRUE(has_tag(boss, "Vanishing"));
    for (const char* cls : {"vesk.Attack", "vesk.Movement", "Behaviour", "Collider"})
        EXPECT_EQ(part_of(boss, cls), game::InvalidHandle) << cls;
    // The vanish part must survive the stripping, since the fade depends on it.
    EXPECT_NE(part_of(boss, "drp.VanishFX"), game::InvalidHandle);
    ASSERT_EQ(trace().behaviour_events.size(), 1u);
    // The behaviour is told of the death although its part is gone afterwards, so the telling has
    // to come before the stripping.
    EXPECT_NE(trace().behaviour_events[0].find(":die"), std::string::npos);
    EXPECT_EQ(spawned_types(), (std::vector<std::string>{"Spark"}));
    EXPECT_EQ(trace().spawned[0].at.z, 80.0f);
    EXPECT_EQ(owner->forgotten, (std::vector<Handle>{boss}));
    // No spawn event announced this boss; the tag is enough for it to be reported as removed from
    // the fight.
    EXPECT_EQ(owner->bosses_removed, (std::vector<Handle>{boss}));

    const Handle plain =
        thing("Enemy", Vector3(), "part { type:s = \"vesk.Movement\" } part { type:s = \"Collider\" }");
    set_text(plain, "death_fx", "NoSuchEffect");
    rules->kill_entity(plain, game::InvalidHandle);
    EXPECT_FALSE(has_tag(plain, "Vanishing"));
    EXPECT_NE(part_of(plain, "vesk.Movement"), game::InvalidHandle);
    // The effect's name is unknown, so the attempt is recorded with an invalid handle, and the
    // sequence carries on without it.
    EXPECT_TRUE(trace().spawned.back().entity == game::InvalidHandle);
}

} // namespace
} // namespace tarnel::test
