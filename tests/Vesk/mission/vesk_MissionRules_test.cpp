// The rules of a run on the mission stage with a flying mount: the event dispatch, the collision
// rule by entity kind, the damage rules, the loss of power and its one end, keys, weapon modes and
// the trigger, pickups and item drops, and the death sequence. Spawns, camera requests and sounds
// are recorded through the stage's seams; every flight step is 1/64 s.
#include "Quarn/quarn_ClassRandom.h"
#include "Core/app/g_TimeLine.h"
#include "Core/io_TestSupport.h"
#include "Core/math/Color.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_PartClasses.h"
#include "Quarn/quarn_PartDescTypes.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_Notifications.h"
#include "Vesk/behaviours/vesk_BehaviourRegistry.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_Shaker.h"
#include "Vesk/mission/MissionFixture.h"
#include "Vesk/mission/vesk_MissionProbe.h"
#include "Vesk/parts/vesk_EntityPart_ShellFX.h"
#include "Vesk/parts/vesk_FlyCtrlTestSupport.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/save/vesk_Level.h"
#include "Vesk/save/vesk_SaveData.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using game::Handle;
using vesk::MissionRules;
using vesk::MissionStage;

struct Spawned {
    std::string type;
    Vector3 at;
    Handle entity;
};

struct RulesRecord {
    std::vector<Spawned> spawned;
    std::vector<std::string> camera;
    std::vector<std::string> sounds;
    std::vector<std::string> behaviour_events; // "<entity type>:<event>"
    u32 saves = 0;
    static RulesRecord& get()
    {
        static RulesRecord* r = new RulesRecord;
        return *r;
    }
};

// A behaviour that keeps the names of the events its part receives.
class RecordingBehaviour final : public game::Behaviour {
public:
    const char* class_name() const override { return "test-record"; }
    void start(Handle entity) override { _entity = entity; }
    void on_event(const game::Event& event) override
    {
        const ShortName* type = game::GetEntityType(_entity);
        RulesRecord::get().behaviour_events.push_back(std::string(type ? type->c_str() : "?") + ":" + event.id.c_str());
    }
    Handle _entity = game::InvalidHandle;
};

// Every effect and pickup type the rules spawn, as empty prototypes.
const char* const EffectTypes[] = {
    "BotExplosion",    "MineExplosion",     "WallHit",       "PickupEnergy",   "FlowEnergy",    "FuelDissolve",
    "mine-explosion",  "FuelTiny",          "FuelSmall",     "PickupMaterial", "PickupChip",    "PlasmaHitMetal",
    "RocketExplosion", "ExplosionFuel",     "FuelExplosion", "PlasmaHitStone", "LaserHitStone", "LaserHitPlayer",
    "NoPower",         "FX-PickupMaterial", "FlowMaterial",  "Spark",
};

class MissionRulesTest : public FlyCtrlTest {
protected:
    void SetUp() override
    {
        FlyCtrlTest::SetUp();
        // The empty effect and pickup prototypes leave with the test: a later fixture's level
        // spawns the real pickups of those names.
        _saved_entities = game::SaveEntitySystem();
        // Each case draws the class-wide generators' numbers as it would alone in a process.
        quarn::ClassRandom::reset_all();
        vesk::register_param_types();
        vesk::register_data_types();
        vesk::register_save_data_types();
        const char* old = std::getenv("XDG_DATA_HOME");
        _old_xdg = old != nullptr ? old : "";
        _had_xdg = old != nullptr;
        setenv("XDG_DATA_HOME", _dir.path.c_str(), 1);
        vesk::Common::reset_state();
        vesk::Common::new_profile();
        // The drops' class-wide generators start unseeded, as in a process of their own.
        quarn::ClassRandom::reset_all();
        quarn::register_part_desc_types();
        quarn::RegisterPartClasses();
        game::RegisterPartClassDefault(game::BehaviourPartClass::instance());
        game_fake("drp.VanishFX", 150);
        game_fake("vesk.Attack", 151);
        game_fake("vesk.Movement", 152);
        game_fake("Collider", 153);
        game_fake("test.Body", 154);
        game::RegisterBehaviourClass(
            "test-record", []() -> game::Behaviour* { return new RecordingBehaviour; },
            [](game::Behaviour* b) { delete b; });
        vesk::register_game_entity_tags();
        for (const char* type : EffectTypes)
            define_once(type, std::string("entity { type:s = \"") + type + "\" }");
        _saved_drop = vesk::ParamDB.gameplay.item_drop;
        _saved_abilities = vesk::ParamDB.gameplay.player_ability;
        _saved_levels = vesk::ParamDB.gameplay.difficulty_level;
        vesk::ParamDB.gameplay.item_drop.clear();
        set_damage_scale(1.0f);
        vesk::ParamDB.camera_transition.blendin_duration = 0.7f;
        RulesRecord::get() = RulesRecord{};
        ui::GameUI::instance().initialize(nullptr);
        app = std::make_unique<vesk::App>();
        app->apply_dev_config(vesk::DevConfig{});
        stage = std::make_unique<MissionStage>(*app);
        vesk::MissionOps s;
        s.start_sound = [](const char* cue, f32) { RulesRecord::get().sounds.emplace_back(cue); };
        s.save = []() {
            ++RulesRecord::get().saves;
            return true;
        };
        s.spawned = [](const char* type, const Matrix4& at, Handle h) {
            RulesRecord::get().spawned.push_back({type, at.get_translation(), h});
        };
        s.camera = [](const char* what) { RulesRecord::get().camera.emplace_back(what); };
        stage->probe().set_mission_ops(s);
        app->add_stage(stage.get(), vesk::StageMission);
        stage->set_up();
        // The flight control's broadcast reaches the mission at once, as the world's listeners.
        FlyScript::get().on_notify = [this](const game::Event& e) { stage->probe().on_event(e); };
        make_player();
        vesk::Behaviours::set_key_word("");
        forget();
    }
    void TearDown() override
    {
        FlyScript::get().on_notify = nullptr;
        core::timeline().set_frozen(false);
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
        stage.reset();
        app.reset();
        vesk::Behaviours::set_key_word("");
        vesk::ParamDB.gameplay.item_drop = _saved_drop;
        vesk::ParamDB.gameplay.player_ability = _saved_abilities;
        vesk::ParamDB.gameplay.difficulty_level = _saved_levels;
        vesk::Common::reset_state();
        if (_had_xdg)
            setenv("XDG_DATA_HOME", _old_xdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        game::RestoreEntitySystem(_saved_entities);
        FlyCtrlTest::TearDown();
    }

    static void set_damage_scale(f32 scale)
    {
        auto& levels = vesk::ParamDB.gameplay.difficulty_level;
        levels.clear();
        for (u32 i = 0; i < 4; ++i) {
            vesk::Param::DifficultyLevel l;
            l.set_defaults();
            l.damage_scale = scale;
            l.score_scale = 1.0f;
            levels.push_back(l);
        }
    }

    // The mount, tagged as the player's, with 1000 fuel, a weapon and a running flight.
    void make_player()
    {
        mount("death_fall { hit { motion:s = \"fall\" duration = 0.5 } out { motion:s = \"out\" duration = 0.75 } }",
              Vector3(0.0f, 5.0f, 0.0f),
              "part { type:s = \"SkeletalMesh\" id:s = \"body\" } "
              "part { type:s = \"KeyframedMotion\" id:s = \"motion.primary\" } "
              "part { type:s = \"quarn.Weapon\" id:s = \"weapon\" firing { single_mode { available = 1 } "
              "auto_mode { available = 1 } burst_mode { available = 1 } } } ");
        player = entity;
        game::AddEntityTags(player, game::ParseEntityTags("HumanControlled,Human"));
        game::GetPart(&weapon, player, ShortName("weapon"));
        fly_now();
        step();
        Part::set_max_fuel(fly, 1000.0f);
        Part::add_fuel(fly, 1000.0f);
        stage->probe().set_player_parts(player, fly, weapon);
    }

    // A prototype defined unless the test has it already.
    void define_once(const char* type, const std::string& text)
    {
        if (!game::HasPrototype(type))
            define(text);
    }
    // An entity of a new type with tags, parts and variables.
    Handle thing(const std::string& tags, const Vector3& at = Vector3(), const std::string& more = "")
    {
        static int n = 0;
        const std::string type = "thing" + std::to_string(n++);
        std::string text = "entity { type:s = \"" + type + "\" ";
        if (!tags.empty())
            text += "tags:s = \"" + tags + "\" ";
        text += "part { type:s = \"test.Body\" } " + more + " }";
        EXPECT_EQ(define(text), 1) << text;
        return spawn(type.c_str(), at3(at));
    }
    static Handle part_of(Handle e, const char* cls)
    {
        Handle p = game::InvalidHandle;
        game::FindPartByClass(&p, e, ShortName(cls));
        return p;
    }
    // A part of the entity to name it in an event (its first part).
    static Handle any_part(Handle e)
    {
        Handle p = game::InvalidHandle;
        game::GetPartByIndex(&p, e, 0);
        return p;
    }
    static bool alive(Handle e) { return game::IsEntityAlive(e); }
    static bool has_tag(Handle e, const char* tag) { return game::EntityHasTag(e, game::ParseEntityTags(tag)); }
    static void set_number(Handle e, const char* name, f32 v)
    {
        game::SetEntityVarNumber(e, core::hash_string(name), v);
    }
    static void set_text(Handle e, const char* name, const char* v)
    {
        game::SetEntityVarString(e, core::hash_string(name), v);
    }

    // A new profile whose abilities start at these levels.
    static void set_abilities_owned(std::initializer_list<std::pair<const char*, i32>> defs)
    {
        auto& list = vesk::ParamDB.gameplay.player_ability;
        list.set_count(0);
        for (const auto& [uid, level] : defs) {
            list.set_count(list.count() + 1);
            da::TypeOf<vesk::Param::PlayerAbility>::get().apply_defaults(list.back());
            list.back()->uid = uid;
            list.back()->min_level = level;
        }
        vesk::Common::init_profile(0);
    }
    static game::Event event(const char* name) { return game::Event(name); }
    static game::Event with_handle(const char* name, const char* prop, Handle h)
    {
        game::Event e(name);
        e.add_object_prop(core::hash_string(prop), prop, h);
        return e;
    }
    // A shot from the shooter's part to the target's part at point.
    static game::Event shot(Handle target, Handle shooter, const Vector3& point, const Vector3& normal = Vector3())
    {
        game::Event e("quarn.BulletHit");
        e.add_vector3_prop(core::hash_string("point"), "point", point);
        e.add_vector3_prop(core::hash_string("normal"), "normal", normal);
        e.add_object_prop(core::hash_string("part"), "part",
                          target != game::InvalidHandle ? any_part(target) : game::InvalidHandle);
        e.add_object_prop(core::hash_string("self_part"), "self_part", any_part(shooter));
        return e;
    }
    void send(const game::Event& e) { stage->probe().on_event(e); }

    f32 fuel() const { return Part::fuel(fly); }
    RulesRecord& rec_() { return RulesRecord::get(); }
    std::vector<std::string> spawned_types() const
    {
        std::vector<std::string> out;
        for (const Spawned& s : RulesRecord::get().spawned)
            out.push_back(s.type);
        return out;
    }
    static std::vector<std::string> log_prints()
    {
        std::vector<std::string> out;
        for (const LogLine& l : RecordingOutput::of_level('p'))
            out.push_back(l.text);
        return out;
    }
    static bool printed(const std::string& part)
    {
        for (const std::string& t : log_prints())
            if (t.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Flight steps and mission updates of 1/64 s until the run ends (at most seconds).
    u32 fly_until_end(f32 seconds)
    {
        u32 n = 0;
        for (; n < u32(seconds * 64.0f) && stage->probe().run_phase() != MissionStage::RunPhase::Ended; ++n) {
            step();
            stage->update(1000.0f / 64.0f);
        }
        return n;
    }
    // The stage as a started run leaves it.
    void run_started()
    {
        stage->start_mission("level/fixture.tc", false);
        EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
        // The start clears the world: a mount of its own for the run.
        make_player();
        RulesRecord::get() = RulesRecord{};
        forget();
    }

    TempDir _dir;
    std::string _old_xdg;
    bool _had_xdg = false;
    CArray<vesk::Param::ItemDrop, 64> _saved_drop;
    game::EntitySystemSnapshot* _saved_entities = nullptr;
    CArray<vesk::Param::PlayerAbility, 8> _saved_abilities;
    CArray<vesk::Param::DifficultyLevel, 4> _saved_levels;
    std::unique_ptr<vesk::App> app;
    std::unique_ptr<MissionStage> stage;
    Handle player = game::InvalidHandle;
    Handle weapon = game::InvalidHandle;
};

// ---- Dispatch

TEST_F(MissionRulesTest, dispatch_ignores_unknown_names_and_the_start_of_dying)
{
    const MissionStage::RunPhase phase = stage->probe().run_phase();
    const u8 run = stage->probe().run_flags().bits, rules = stage->probe().rules_flags().bits;
    send(event("quarn.SomethingElse"));
    send(event("quarn.PlayerStartDying"));
    EXPECT_EQ(stage->probe().run_phase(), phase);
    EXPECT_EQ(stage->probe().run_flags().bits, run);
    EXPECT_EQ(stage->probe().rules_flags().bits, rules);
    EXPECT_EQ(fuel(), 1000.0f);
    EXPECT_TRUE(rec_().spawned.empty());
    EXPECT_TRUE(rec_().camera.empty());
}

TEST_F(MissionRulesTest, dispatch_small_rows)
{
    const Handle end1 = thing("", Vector3(0.0f, 0.0f, 500.0f));
    const Handle end2 = thing("", Vector3(0.0f, 0.0f, 900.0f));
    send(with_handle("vesk.EndSpawned", "entity", end1));
    send(with_handle("vesk.EndSpawned", "entity", end2));
    EXPECT_EQ(stage->probe().end_position().z, 500.0f);
    EXPECT_TRUE(stage->probe().rules_flags().any(MissionStage::RulesFlag::EndApproach));
    send(event("vesk.SetHardcore"));
    send(event("vesk.BossAppearing"));
    send(event("vesk.BossAppeared"));
    EXPECT_TRUE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Hardcore));
    EXPECT_TRUE(stage->probe().bosses().state().all(vesk::MissionBossFight::Flag::BossAppearing |
                                                    vesk::MissionBossFight::Flag::BossAppeared));
    send(event("vesk.GateApproach"));
    send(event("vesk.GatePass"));
    send(event("vesk.PreEnd"));
    EXPECT_EQ(rec_().camera,
              (std::vector<std::string>{"blend gate_camera 1.2", "blend base 1.2", "blend end_camera 3"}));
    EXPECT_TRUE(stage->probe().rules_flags().any(MissionStage::RulesFlag::PreEnd));
    EXPECT_FALSE(Part::controls_enabled(fly));
    send(event("vesk.Finish"));
    EXPECT_TRUE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Finishing));
    EXPECT_EQ(stage->probe().finish_timer(), 0.5f);
}

TEST_F(MissionRulesTest, hit_points_out_counts_only_for_the_player)
{
    const Handle enemy = thing("Enemy", Vector3(), "part { type:s = \"quarn.Health\" max_hp = 3 }");
    send(with_handle("quarn.HPDepleted", "part", part_of(enemy, "quarn.Health")));
    EXPECT_FALSE(stage->probe().run_flags().any(MissionStage::RunFlag::Dying));
    EXPECT_TRUE(Part::controls_enabled(fly));
    send(with_handle("quarn.HPDepleted", "part", fly));
    EXPECT_TRUE(stage->probe().run_flags().any(MissionStage::RunFlag::Dying));
    EXPECT_FALSE(Part::controls_enabled(fly));
    EXPECT_EQ(rec_().camera, (std::vector<std::string>{"blend hitfall_camera 0.7"}));
}

TEST_F(MissionRulesTest, lightning_on_the_player_entity_hurts_while_dying_the_player_event_does_not)
{
    stage->probe().set_dying();
    send(event("vesk.LightningHitPlayer"));
    EXPECT_EQ(fuel(), 1000.0f);
    send(with_handle("vesk.LightningHit", "entity", player));
    EXPECT_EQ(fuel(), 900.0f);
}

TEST_F(MissionRulesTest, lightning_strike_on_enemies_by_kind)
{
    const Handle mine = thing("Enemy,Mine", Vector3(1.0f, 2.0f, 3.0f));
    const Handle drone = thing("Enemy,Drone", Vector3(4.0f, 5.0f, 6.0f), "part { type:s = \"drp.VanishFX\" }");
    set_text(drone, "death_fx", "Spark");
    const Handle invincible = thing("Enemy,Drone,Invincible");
    const Handle turret = thing("Enemy,Turret");
    for (Handle h : {mine, drone, invincible, turret})
        send(with_handle("vesk.LightningHit", "entity", h));
    ASSERT_GE(rec_().spawned.size(), 2u);
    EXPECT_EQ(rec_().spawned[0].type, "mine-explosion");
    EXPECT_EQ(rec_().spawned[1].type, "Spark");
    EXPECT_EQ(rec_().spawned[1].at.z, 6.0f);
    // The strike's effect, maybe a fuel pickup, then the death sequence's own effect.
    EXPECT_EQ(rec_().spawned.back().type, "Spark");
    for (size_t i = 2; i + 1 < rec_().spawned.size(); ++i)
        EXPECT_EQ(rec_().spawned[i].type, "FuelTiny");
    EXPECT_TRUE(has_tag(drone, "Vanishing"));
    EXPECT_FALSE(has_tag(invincible, "Vanishing"));
    EXPECT_TRUE(alive(mine) && alive(turret) && alive(invincible));
    EXPECT_EQ(fuel(), 1000.0f);
}

// A game whose working folder is not its own: a shot drone's drop still takes its rise from the
// game's folder, rises while invincible, and nothing is logged as an error.
TEST_F(MissionRulesTest, a_shot_drones_drop_rises_whatever_the_working_folder)
{
    vesk::BehaviourRegistry::register_all(TARNEL_SOURCE_DIR "/content");
    app->set_app_dir(TARNEL_SOURCE_DIR "/content");
    TempDir elsewhere;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path);
    forget();
    Handle pickup = game::InvalidHandle;
    for (int i = 0; i < 20 && pickup == game::InvalidHandle; ++i) {
        rec_().spawned.clear();
        const Handle drone = thing("Enemy,Drone", Vector3(0.0f, 0.0f, 30.0f), "part { type:s = \"drp.VanishFX\" }");
        send(shot(drone, thing("PlayerProjectile"), Vector3()));
        for (const Spawned& s : rec_().spawned)
            if (s.type == "FuelSmall" || s.type == "FuelTiny")
                pickup = s.entity;
    }
    ASSERT_NE(pickup, game::InvalidHandle);
    EXPECT_NE(part_of(pickup, "Behaviour"), game::InvalidHandle);
    EXPECT_TRUE(has_tag(pickup, "Invincible"));
    const f32 y0 = position(pickup).y;
    for (int i = 0; i < 64; ++i)
        game::BehaviourPartClass::instance().update(1.0f / 64.0f);
    std::filesystem::current_path(before);
    EXPECT_GT(position(pickup).y, y0 + 8.0f);
    EXPECT_FALSE(has_tag(pickup, "Invincible"));
    for (const LogLine& l : RecordingOutput::of_level('E'))
        ADD_FAILURE() << l.text;
    app->set_app_dir(nullptr);
}

TEST_F(MissionRulesTest, body_collision_spawns_by_kind_spends_100_and_skips_dead_or_vanishing_enemies)
{
    struct Case {
        const char* tags;
        const char* spawned;
        bool at_enemy;
    } cases[] = {
        {"Enemy,Mine", "MineExplosion", true}, {"Enemy,Drone", "BotExplosion", true}, {"Enemy", "WallHit", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags);
        rec_().spawned.clear();
        const Handle e = thing(c.tags, Vector3(3.0f, 4.0f, 50.0f));
        const f32 before = fuel();
        send(with_handle("quarn.PlayerHitEnemy", "enemy", e));
        EXPECT_EQ(fuel(), before - 100.0f);
        ASSERT_EQ(rec_().spawned.size(), 1u);
        EXPECT_EQ(rec_().spawned[0].type, c.spawned);
        EXPECT_EQ(rec_().spawned[0].at.z, c.at_enemy ? 50.0f : position(player).z);
        EXPECT_FALSE(alive(e));
        // The mount falls: the run is marked dying, so it ends once the fall has played.
        EXPECT_TRUE(stage->probe().run_flags().any(MissionStage::RunFlag::Dying));
        game::UpdateEntities(0.0f);
        Part::restart(fly);
        Part::set_frozen(fly, false);
    }
    rec_().spawned.clear();
    const f32 expected = fuel();
    const Handle vanishing = thing("Enemy,Vanishing");
    const Handle dead = thing("Enemy");
    game::KillEntity(dead);
    send(with_handle("quarn.PlayerHitEnemy", "enemy", vanishing));
    send(with_handle("quarn.PlayerHitEnemy", "enemy", dead));
    EXPECT_EQ(fuel(), expected);
    EXPECT_TRUE(rec_().spawned.empty());
    EXPECT_TRUE(alive(vanishing));
}

TEST_F(MissionRulesTest, fuel_pickup_with_and_without_value)
{
    Part::spend_fuel(fly, 100.0f);
    const Handle pickup = thing("", Vector3(0.0f, 2.0f, 30.0f), "part { type:s = \"Collider\" }");
    set_number(pickup, "value", 25.0f);
    send(with_handle("quarn.PickupFuel", "collider_part", part_of(pickup, "Collider")));
    EXPECT_EQ(fuel(), 925.0f);
    EXPECT_EQ(spawned_types(), (std::vector<std::string>{"PickupEnergy", "FlowEnergy", "FuelDissolve"}));
    EXPECT_EQ(rec_().spawned[1].at.z, 30.0f);
    EXPECT_TRUE(printed("+25 fuel"));
    EXPECT_FALSE(alive(pickup));
    const Handle energy = rec_().spawned[0].entity;
    EXPECT_EQ(position(energy).y, position(player).y);

    rec_().spawned.clear();
    forget();
    const Handle bare = thing("", Vector3(), "part { type:s = \"Collider\" }");
    const Handle negative = thing("", Vector3(), "part { type:s = \"Collider\" }");
    set_number(negative, "value", -40.0f);
    send(with_handle("quarn.PickupFuel", "collider_part", part_of(bare, "Collider")));
    EXPECT_FALSE(alive(bare));
    EXPECT_TRUE(rec_().spawned.empty());
    EXPECT_FALSE(printed("fuel"));
    send(with_handle("quarn.PickupFuel", "collider_part", part_of(negative, "Collider")));
    EXPECT_EQ(fuel(), 925.0f);
}

// ---- Collision

TEST_F(MissionRulesTest, collision_outcome_by_kind)
{
    struct Case {
        const char* object_tags; // "" with world = a hit on the world
        const char* object_more;
        const char* self_tags;
        bool object_stays;
        bool self_stays;
        bool vanishes;
        std::vector<std::string> spawned;
        Vector3 impact_at;
    };
    const Vector3 point(1.0f, 2.0f, 40.0f);
    const Vector3 there(5.0f, 6.0f, 44.0f); // where the object is
    const std::string hp3 = "part { type:s = \"quarn.Health\" max_hp = 3 } part { type:s = \"drp.VanishFX\" }";
    const std::string vanish = "part { type:s = \"drp.VanishFX\" }";
    const Case cases[] = {
        {"Enemy", hp3.c_str(), "PlayerProjectile", true, false, false, {"PlasmaHitMetal", "PlasmaHitMetal"}, point},
        {"Enemy,Mine", vanish.c_str(), "PlayerProjectile", true, false, true, {"PlasmaHitMetal"}, there},
        {"Enemy,Rocket", "", "PlayerProjectile", false, false, false, {"RocketExplosion"}, there},
        {"Enemy,Drone", vanish.c_str(), "PlayerProjectile", true, false, true, {"PlasmaHitMetal"}, there},
        {"Enemy", "", "PlayerProjectile", false, false, false, {"PlasmaHitMetal"}, point},
        {"Fuel", "", "PlayerProjectile", false, false, false, {"ExplosionFuel", "FuelExplosion"}, there},
        {"Destructible", vanish.c_str(), "PlayerProjectile", true, false, true, {}, point},
        {"Breakable",
         "",
         "PlayerProjectile",
         true,
         false,
         false,
         {"PlasmaHitStone"},
         point + Vector3(0.0f, 1.0f, 0.0f)},
        {"Obstacle", "", "", false, false, false, {"LaserHitStone"}, point + Vector3(0.0f, 1.0f, 0.0f)},
        {"Enemy,Dying", "", "PlayerProjectile", true, false, false, {}, point},
        {"Enemy,Vanishing", "", "PlayerProjectile", true, false, false, {}, point},
        {"Fuel,Invincible", "", "PlayerProjectile", true, true, false, {}, point},
        {"Enemy", "", "Fuel", false, true, false, {}, point},
        {"Enemy", hp3.c_str(), "Rocket", true, false, false, {"PlasmaHitMetal", "RocketExplosion"}, point},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.object_tags) + " hit by " + c.self_tags);
        rec_().spawned.clear();
        const Handle object = thing(c.object_tags, there, c.object_more);
        const Handle self = thing(c.self_tags, point, "part { type:s = \"Collider\" }");
        send(shot(object, self, point, Vector3(0.0f, 1.0f, 0.0f)));
        EXPECT_EQ(alive(object), c.object_stays);
        EXPECT_EQ(alive(self), c.self_stays);
        EXPECT_EQ(has_tag(object, "Vanishing") && c.vanishes, c.vanishes);
        std::vector<std::string> types;
        for (const Spawned& s : rec_().spawned)
            if (s.type.rfind("Fuel", 0) != 0 || s.type == "FuelExplosion")
                types.push_back(s.type);
        EXPECT_EQ(types, c.spawned);
        if (!rec_().spawned.empty()) {
            const Vector3 at = rec_().spawned.back().at;
            EXPECT_EQ(at.x, c.impact_at.x);
            EXPECT_EQ(at.y, c.impact_at.y);
            EXPECT_EQ(at.z, c.impact_at.z);
        }
        game::UpdateEntities(0.0f);
    }
}

TEST_F(MissionRulesTest, a_three_hit_point_drone_survives_two_shots_and_dies_on_the_third)
{
    const Handle drone = thing("Enemy,Drone", Vector3(0.0f, 3.0f, 60.0f),
                               "part { type:s = \"quarn.Health\" max_hp = 3 } part { type:s = \"drp.VanishFX\" } "
                               "part { type:s = \"SkeletalMesh\" } part { type:s = \"vesk.ShellFX\" }");
    const Handle shell = part_of(drone, "vesk.ShellFX");
    ASSERT_NE(shell, game::InvalidHandle);
    for (int i = 0; i < 2; ++i) {
        rec_().spawned.clear();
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
        EXPECT_EQ(stage->probe().score().score(), 0);
    }
    rec_().spawned.clear();
    const Handle bullet = thing("PlayerProjectile", Vector3(), "part { type:s = \"Collider\" }");
    send(shot(drone, bullet, Vector3(0.0f, 3.0f, 59.0f)));
    EXPECT_TRUE(has_tag(drone, "Vanishing"));
    EXPECT_TRUE(alive(drone));
    EXPECT_GT(stage->probe().score().score(), 0);
    EXPECT_EQ(rec_().spawned.back().type, "PlasmaHitMetal");
    EXPECT_EQ(rec_().spawned.back().at.z, 60.0f);
}

// A boss that the player's shots bring down is removed at once, as any other enemy, and leaves the
// fight with it: the hold on the mount ends and the speed ramps back (a boss left registered would
// hold the mount in front of its empty place for the rest of the run). A boss that keeps hit
// points keeps the fight.
TEST_F(MissionRulesTest, a_boss_shot_down_ends_the_fight_it_held)
{
    const Handle boss =
        thing("Enemy,Boss", Vector3(0.0f, 3.0f, 60.0f), "part { type:s = \"quarn.Health\" max_hp = 2 }");
    stage->probe().bosses().add_boss(boss);
    ASSERT_TRUE(stage->probe().bosses().fighting());
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "the last hit point" : "one hit point left");
        const Handle bullet = thing("PlayerProjectile", Vector3(), "part { type:s = \"Collider\" }");
        send(shot(boss, bullet, Vector3(0.0f, 3.0f, 59.0f)));
        EXPECT_EQ(alive(boss), !last);
        EXPECT_EQ(stage->probe().bosses().fighting(), !last);
        EXPECT_EQ(stage->probe().bosses().state().any(vesk::MissionBossFight::Flag::BossReleased), last);
        game::UpdateEntities(0.0f);
    }
    EXPECT_EQ(stage->probe().bosses().boss_count(), 0u);
}

TEST_F(MissionRulesTest, a_shot_fuel_tank_explodes_at_ground_level_and_shakes_the_camera)
{
    const Handle tank = thing("Fuel", Vector3(4.0f, 7.0f, 95.0f));
    const Handle bullet = thing("PlayerProjectile");
    send(shot(tank, bullet, Vector3(4.0f, 7.0f, 90.0f)));
    ASSERT_EQ(rec_().spawned.size(), 2u);
    EXPECT_EQ(rec_().spawned[0].type, "ExplosionFuel");
    EXPECT_EQ(rec_().spawned[0].at.x, 4.0f);
    EXPECT_EQ(rec_().spawned[0].at.y, 0.0f);
    EXPECT_EQ(rec_().spawned[0].at.z, 90.0f);
    EXPECT_EQ(rec_().spawned[1].at.z, 95.0f);
    EXPECT_EQ(rec_().camera, (std::vector<std::string>{"anim explosion.fuel 1.2 1"}));
    EXPECT_FALSE(alive(tank));
}

TEST_F(MissionRulesTest, an_event_without_either_pair_spawns_and_kills_nothing)
{
    const Handle enemy = thing("Enemy");
    game::Event e("quarn.BulletHit");
    e.add_object_prop(core::hash_string("part"), "part", any_part(player));
    send(e);
    EXPECT_TRUE(asserts.saw(""));
    EXPECT_TRUE(rec_().spawned.empty());
    EXPECT_TRUE(alive(enemy) && alive(player));
}

TEST_F(MissionRulesTest, breakable_obstacle_is_told_and_the_destructible_shatters_into_its_replacement)
{
    define_once(
        "rock-broken",
        "entity { type:s = \"rock-broken\" part { type:s = \"KeyframedMotion\" } part { type:s = \"drp.VanishFX\" } "
        "var { name:s = \"fracture_anim\" value:s = \"crack\" } }");
    const Handle wall = thing("Breakable", Vector3(), "part { type:s = \"Behaviour\" class_id:s = \"test-record\" }");
    const Handle rock = thing("Destructible", Vector3(0.0f, 0.0f, 20.0f));
    set_text(rock, "vanish_type", "rock-broken");
    send(shot(wall, thing("PlayerProjectile"), Vector3()));
    EXPECT_TRUE(alive(wall));
    ASSERT_FALSE(rec_().behaviour_events.empty());
    EXPECT_NE(rec_().behaviour_events[0].find(":TakeHit"), std::string::npos);
    rec_().spawned.clear();
    send(shot(rock, thing("PlayerProjectile"), Vector3()));
    EXPECT_FALSE(alive(rock));
    Handle broken = game::InvalidHandle;
    for (const Spawned& s : rec_().spawned)
        if (s.type == "rock-broken")
            broken = s.entity;
    ASSERT_NE(broken, game::InvalidHandle);
    EXPECT_TRUE(has_tag(broken, "Vanishing"));
}

// The replacement's "fracture_anim" names a clip: its motion part plays that clip, and the break
// logs no error.
TEST_F(MissionRulesTest, a_shattered_replacement_plays_its_clip_without_an_error)
{
    static std::vector<std::pair<Handle, std::string>> clips;
    clips.clear();
    vesk::MissionAimOps aim_ops;
    aim_ops.play_clip = [](Handle part, const char* clip, f32) { clips.emplace_back(part, clip); };
    stage->probe().aim().set_aim_ops(aim_ops);
    define_once("rock-pieces", "entity { type:s = \"rock-pieces\" part { type:s = \"KeyframedMotion\" } "
                               "part { type:s = \"drp.VanishFX\" } var { fracture_anim:s = \"rock-shatter\" } }");
    const Handle rock = thing("Destructible", Vector3(0.0f, 0.0f, 20.0f));
    set_text(rock, "vanish_type", "rock-pieces");
    forget();
    send(shot(rock, thing("PlayerProjectile"), Vector3()));
    Handle pieces = game::InvalidHandle;
    for (const Spawned& s : rec_().spawned)
        if (s.type == "rock-pieces")
            pieces = s.entity;
    ASSERT_NE(pieces, game::InvalidHandle);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].first, part_of(pieces, "KeyframedMotion"));
    EXPECT_EQ(clips[0].second, "rock-shatter");
    EXPECT_TRUE(has_tag(pieces, "Vanishing"));
    EXPECT_TRUE(RecordingOutput::of_level('E').empty());
    EXPECT_FALSE(asserts.saw("a.is_valid()") || asserts.saw("ani"));
    stage->probe().aim().set_aim_ops(vesk::MissionAimOps{});
}

// ---- Damage

TEST_F(MissionRulesTest, damage_rules_at_scale_two)
{
    set_damage_scale(2.0f);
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
        Part::add_fuel(fly, 1000.0f);
        rec_().camera.clear();
        rec_().spawned.clear();
        forget();
        asserts.reset();
        const std::string name = c.name;
        Handle mine = game::InvalidHandle;
        if (name.rfind("bullet", 0) == 0) {
            const Handle bullet = thing("");
            if (name == "bullet 15")
                set_number(bullet, "damage", 15.0f);
            send(shot(player, bullet, Vector3(1.0f, 2.0f, 3.0f)));
            EXPECT_EQ(asserts.saw(""), name == "bullet");
            EXPECT_EQ(rec_().spawned.at(0).type, "LaserHitPlayer");
        } else if (name == "obstacle" || name == "graze") {
            const Handle wall = thing("Obstacle");
            send(with_handle(name == "graze" ? "quarn.PlayerGrazedWall" : "quarn.PlayerHitWall", "obstacle",
                             any_part(wall)));
            EXPECT_EQ(rec_().spawned.at(0).type, "WallHit");
        } else if (name == "lightning") {
            send(event("vesk.LightningHitPlayer"));
        } else {
            mine = thing("Enemy,Mine", Vector3(7.0f, 8.0f, 9.0f));
            send(with_handle("vesk.MineExplosion", "mine", mine));
            EXPECT_EQ(rec_().spawned.at(0).type, "MineExplosion");
            EXPECT_EQ(rec_().spawned.at(0).at.z, 9.0f);
        }
        EXPECT_EQ(fuel(), 1000.0f - c.spent);
        EXPECT_EQ(stage->probe().hit_shaker().pulses_left(), c.pulses);
        ASSERT_FALSE(rec_().camera.empty());
        EXPECT_EQ(rec_().camera.back(), c.anim);
        EXPECT_EQ(rec_().camera.front() == "blend base_camera 0.7", name.rfind("bullet", 0) != 0);
        EXPECT_TRUE(printed(c.log));
        // Let the pulses run out for the next row.
        for (int i = 0; i < 200; ++i)
            const_cast<vesk::Shaker&>(stage->probe().hit_shaker()).update(0.1f);
    }
    set_damage_scale(1.0f);
    Part::add_fuel(fly, 1000.0f);
    send(with_handle("vesk.MineExplosion", "mine", game::InvalidHandle));
    EXPECT_EQ(fuel(), 800.0f);
}

TEST_F(MissionRulesTest, bullet_damage_below_zero_counts_as_zero_and_nan_as_twenty)
{
    const Handle negative = thing("");
    set_number(negative, "damage", -5.0f);
    send(shot(player, negative, Vector3()));
    EXPECT_EQ(fuel(), 1000.0f);
    const Handle nan = thing("");
    set_number(nan, "damage", std::nanf(""));
    send(shot(player, nan, Vector3()));
    EXPECT_EQ(fuel(), 980.0f);
}

// ---- Loss of power

TEST_F(MissionRulesTest, a_graze_leaving_half_a_unit_falls_and_ends_after_the_fall)
{
    run_started();
    Part::spend_fuel(fly, 1000.0f - 25.5f);
    rec_().camera.clear();
    send(with_handle("quarn.PlayerGrazedWall", "obstacle", game::InvalidHandle));
    EXPECT_NEAR(fuel(), 0.5f, 1e-4f);
    EXPECT_TRUE(stage->probe().run_flags().any(MissionStage::RunFlag::Dying));
    EXPECT_FALSE(stage->probe().run_flags().any(MissionStage::RunFlag::DriftingOut));
    EXPECT_NE(std::find(rec_().camera.begin(), rec_().camera.end(), "blend hitfall_camera 1.5"), rec_().camera.end());
    EXPECT_NE(std::find(rec_().camera.begin(), rec_().camera.end(), "hold 1"), rec_().camera.end());
    EXPECT_EQ(spawned_types().back(), "NoPower");
    EXPECT_EQ(stage->probe().end_count(), 0u);
    EXPECT_FALSE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    const u32 steps = fly_until_end(3.0f);
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    EXPECT_GE(steps, 30u); // the fall of 0.5 s played first
    EXPECT_EQ(stage->probe().end_count(), 1u);
}

// Half a unit left is above the flight control's own test for an empty tank: only a rule's own
// check at its end sees it, and the bullet has none.
TEST_F(MissionRulesTest, a_hit_leaving_half_a_unit_loses_the_power_unless_it_was_a_bullet)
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
        run_started();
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
        EXPECT_EQ(stage->probe().run_flags().any(MissionStage::RunFlag::Dying), c.falls);
        const std::vector<std::string> types = spawned_types();
        EXPECT_EQ(std::find(types.begin(), types.end(), "NoPower") != types.end(), c.falls);
    }
}

// A bullet's impact comes before its fuel is spent: the loss of power the empty tank broadcasts
// follows it.
TEST_F(MissionRulesTest, a_bullet_that_empties_the_fuel_shows_its_impact_before_the_power_goes)
{
    run_started();
    Part::spend_fuel(fly, 990.0f);
    send(shot(player, thing(""), Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(fuel(), 0.0f);
    EXPECT_TRUE(stage->probe().run_flags().any(MissionStage::RunFlag::Dying | MissionStage::RunFlag::DriftingOut));
    const std::vector<std::string> types = spawned_types();
    const auto impact = std::find(types.begin(), types.end(), "LaserHitPlayer");
    const auto no_power = std::find(types.begin(), types.end(), "NoPower");
    ASSERT_NE(impact, types.end());
    ASSERT_NE(no_power, types.end());
    EXPECT_LT(impact, no_power);
}

TEST_F(MissionRulesTest, a_wall_hit_that_empties_the_fuel_ends_the_run_once)
{
    run_started();
    Part::spend_fuel(fly, 940.0f);
    // The mount's own contact put it in its hit response before the event came.
    rec().start_hit_response(where(), Vector3(0.0f, 0.0f, -1.0f));
    send(with_handle("quarn.PlayerHitWall", "obstacle", game::InvalidHandle));
    EXPECT_EQ(fuel(), 0.0f);
    // The flight control's broadcast came first and chose the fall; the rule's own check then
    // changes nothing.
    EXPECT_TRUE(stage->probe().run_flags().any(MissionStage::RunFlag::Dying));
    EXPECT_FALSE(stage->probe().run_flags().any(MissionStage::RunFlag::DriftingOut));
    u32 nopower = 0;
    for (const std::string& t : spawned_types())
        nopower += t == "NoPower" ? 1 : 0;
    EXPECT_EQ(nopower, 1u);
    fly_until_end(3.0f);
    EXPECT_EQ(stage->probe().end_count(), 1u);
    EXPECT_EQ(rec_().saves, 1u);
    u32 failed = 0;
    for (const std::string& t : log_prints())
        failed += t.find("mission failed") != std::string::npos ? 1 : 0;
    EXPECT_EQ(failed, 1u);
}

TEST_F(MissionRulesTest, out_of_fuel_without_a_hit_drifts_out_and_ends_after_the_out_state)
{
    run_started();
    Part::spend_fuel(fly, 1000.0f);
    EXPECT_TRUE(stage->probe().run_flags().any(MissionStage::RunFlag::DriftingOut));
    EXPECT_FALSE(stage->probe().run_flags().any(MissionStage::RunFlag::Dying));
    EXPECT_NE(std::find(rec_().camera.begin(), rec_().camera.end(), "blend deathfall_camera 1.5"), rec_().camera.end());
    EXPECT_EQ(stage->probe().end_count(), 0u);
    const u32 steps = fly_until_end(3.0f);
    EXPECT_EQ(stage->probe().end_count(), 1u);
    EXPECT_GE(steps, 48u); // the out state of 0.75 s
}

TEST_F(MissionRulesTest, the_player_died_and_the_level_end_end_the_run_with_their_results)
{
    run_started();
    send(event("quarn.PlayerDied"));
    EXPECT_EQ(stage->probe().end_count(), 1u);
    EXPECT_FALSE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded));
    run_started();
    send(event("quarn.LevelEndReached"));
    EXPECT_EQ(stage->probe().end_count(), 1u);
    EXPECT_TRUE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded));
}

// A run that has lost its power ends lost after its fall or drift, whatever reaches the finish
// or the level's end meanwhile: no success, no energy bonus, no opened cells.
TEST_F(MissionRulesTest, the_finish_and_the_level_end_during_the_fall_leave_the_run_lost)
{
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
        run_started();
        // The finish began just before the power went.
        if (std::strcmp(c.event, "vesk.Finish") == 0)
            send(event(c.event));
        stage->probe().on_no_power(c.hit);
        EXPECT_TRUE(stage->probe().run_flags().any(MissionStage::RunFlag::Dying | MissionStage::RunFlag::DriftingOut));
        send(event(c.event));
        step();
        stage->update(1000.0f / 64.0f);
        EXPECT_EQ(stage->probe().end_count(), 0u);
        fly_until_end(3.0f);
        EXPECT_EQ(stage->probe().end_count(), 1u);
        EXPECT_FALSE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded));
        EXPECT_EQ(stage->probe().overlay().results().energy, stage->probe().overlay().results().score >> 10);
    }
}

TEST_F(MissionRulesTest, tutorial_runs_on_out_of_fuel)
{
    run_started();
    app->set_mode(vesk::GameMode::Tutorial);
    Part::spend_fuel(fly, 1000.0f);
    EXPECT_FALSE(stage->probe().run_flags().any(MissionStage::RunFlag::Dying | MissionStage::RunFlag::DriftingOut));
    fly_until_end(1.0f);
    EXPECT_EQ(stage->probe().end_count(), 0u);
}

TEST_F(MissionRulesTest, lose_mission_while_paused_resumes_then_runs_out_of_fuel)
{
    run_started();
    stage->pause();
    ASSERT_TRUE(stage->probe().overlay().paused());
    stage->probe().cmd_lose_mission();
    EXPECT_FALSE(stage->probe().overlay().paused());
    EXPECT_EQ(fuel(), 0.0f);
    EXPECT_TRUE(stage->probe().run_flags().any(MissionStage::RunFlag::DriftingOut));
    stage->probe().cmd_win_mission();
    EXPECT_EQ(stage->probe().end_count(), 1u);
}

// ---- Keys, weapon modes, the trigger

TEST_F(MissionRulesTest, keys_of_the_word_danach)
{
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
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        rec_().sounds.clear();
        forget();
        const Handle key = thing("", Vector3(), "part { type:s = \"Collider\" }");
        const char text[2] = {c.letter, 0};
        set_text(key, "key", text);
        send(with_handle("vesk.PickupKey", "collider_part", part_of(key, "Collider")));
        EXPECT_EQ(rec_().sounds, c.sounds);
        EXPECT_TRUE(printed(c.line));
        EXPECT_FALSE(alive(key));
    }
    EXPECT_TRUE(vesk::Behaviours::all_keys_picked());
    EXPECT_EQ(vesk::Behaviours::key_picked(1), vesk::Behaviours::key_picked(4));
}

TEST_F(MissionRulesTest, a_key_pickup_without_a_key_picks_nothing_and_is_removed)
{
    vesk::Behaviours::set_key_word("danach");
    const Handle key = thing("", Vector3(), "part { type:s = \"Collider\" }");
    set_text(key, "key", "");
    send(with_handle("vesk.PickupKey", "collider_part", part_of(key, "Collider")));
    EXPECT_TRUE(asserts.saw("!IsEmptyString(key)"));
    EXPECT_TRUE(rec_().sounds.empty());
    EXPECT_FALSE(alive(key));
    EXPECT_FALSE(printed("got "));
}

TEST_F(MissionRulesTest, weapon_modes_need_their_ability)
{
    set_abilities_owned({{"prim-single", 1}, {"prim-burst", 0}, {"prim-auto", 1}});
    stage->probe().aim().set_reticle("mode-single");
    stage->probe().set_weapon_mode(2);
    EXPECT_STREQ(stage->probe().aim().current_reticle()->name.c_str(), "mode-single");
    EXPECT_EQ(quarn::WeaponPart::mode(weapon), quarn::WeaponPart::Mode::Single);
    stage->probe().set_weapon_mode(4); // not in the profile
    stage->probe().set_weapon_mode(5);
    stage->probe().set_weapon_mode(0);
    EXPECT_STREQ(stage->probe().aim().current_reticle()->name.c_str(), "mode-single");
    EXPECT_EQ(quarn::WeaponPart::mode(weapon), quarn::WeaponPart::Mode::Single);
    stage->probe().set_weapon_mode(3);
    EXPECT_STREQ(stage->probe().aim().current_reticle()->name.c_str(), "mode-auto");
    EXPECT_EQ(quarn::WeaponPart::mode(weapon), quarn::WeaponPart::Mode::Auto);
    set_abilities_owned({{"prim-burst", 1}});
    stage->probe().set_weapon_mode(2);
    EXPECT_STREQ(stage->probe().aim().current_reticle()->name.c_str(), "mode-burst");
    EXPECT_EQ(quarn::WeaponPart::mode(weapon), quarn::WeaponPart::Mode::Burst);
}

TEST_F(MissionRulesTest, the_trigger_is_pressed_only_while_running_and_always_released)
{
    quarn::WeaponPart::set_mode(weapon, quarn::WeaponPart::Mode::Auto);
    auto firing = [&]() {
        return (quarn::WeaponPartClass::resolve(weapon)->_flags & quarn::WeaponPart::FlagFiring) != 0;
    };
    core::timeline().set_frozen(true);
    stage->probe().fire_pressed();
    EXPECT_FALSE(firing());
    core::timeline().set_frozen(false);
    Part::set_controls_enabled(fly, false);
    stage->probe().fire_pressed();
    EXPECT_FALSE(firing());
    Part::set_controls_enabled(fly, true);
    stage->probe().fire_pressed();
    EXPECT_TRUE(firing());
    core::timeline().set_frozen(true);
    stage->probe().fire_released();
    EXPECT_FALSE(firing());
}

// ---- Pickups and drops

TEST_F(MissionRulesTest, materials_stack_chips_do_not)
{
    auto pick = [&](const char* event, u32 type) {
        const Handle p = thing("", Vector3(2.0f, 0.0f, 70.0f), "part { type:s = \"Collider\" }");
        if (type != 0)
            set_number(p, "item_type", f32(type));
        send(with_handle(event, "collider_part", part_of(p, "Collider")));
        EXPECT_FALSE(alive(p));
    };
    auto& styles = vesk::ParamDB.ui.notification.pickup_style;
    const auto saved_styles = styles;
    vesk::Param::PickupStyle style;
    style.set_defaults();
    style.uid = ShortName("material");
    style.duration = 2.0f;
    styles.clear();
    styles.push_back(style);
    vesk::Notifications::instance().reset();
    pick("vesk.PickupMaterial", 2010);
    pick("vesk.PickupMaterial", 2010);
    const auto& shown = vesk::Notifications::instance().entries();
    ASSERT_EQ(shown.count(), 2u);
    EXPECT_STREQ(shown[1].text.c_str(), "Carbon x 1");
    EXPECT_EQ(shown[1].world.x, 2.0f);
    EXPECT_EQ(shown[1].world.y, position(player).y + 3.0f);
    EXPECT_EQ(shown[1].world.z, 70.0f);
    EXPECT_EQ(shown[1].rise_duration, 2.3f);
    styles = saved_styles;
    vesk::Notifications::instance().reset();
    MissionStage::DropPicker& chips = stage->probe().chip_drop();
    chips.types.resize(0);
    chips.weights.resize(0);
    chips.types.push_back(1010);
    chips.weights.push_back(1.0f);
    chips.picker.set_weights(chips.weights.as_slice());
    pick("vesk.PickupChip", 1999);
    pick("vesk.PickupChip", 0);
    const vesk::MissionOverlay::LevelResults& r = stage->probe().overlay().results();
    ASSERT_EQ(r.item_count, 3u);
    EXPECT_EQ(r.item_type[0], 2010u);
    EXPECT_EQ(r.item_amount[0], 2u);
    EXPECT_EQ(r.item_type[1], 1010u);
    EXPECT_EQ(r.item_type[2], 1010u);
    EXPECT_EQ(vesk::Common::material_count(2010), 2u);
    EXPECT_TRUE(printed("+1 Carbon"));
}

TEST_F(MissionRulesTest, a_material_without_a_type_draws_from_the_level_or_is_ignored)
{
    const Handle bare = thing("", Vector3(), "part { type:s = \"Collider\" }");
    send(with_handle("vesk.PickupMaterial", "collider_part", part_of(bare, "Collider")));
    EXPECT_TRUE(logged('W', "level has no material-drop specified, ignoring material pickup"));
    EXPECT_FALSE(alive(bare));
    EXPECT_EQ(stage->probe().overlay().results().item_count, 0u);
    MissionStage::DropPicker& chips = stage->probe().chip_drop();
    chips.types.resize(0);
    chips.weights.resize(0);
    const Handle chip = thing("", Vector3(), "part { type:s = \"Collider\" }");
    send(with_handle("vesk.PickupChip", "collider_part", part_of(chip, "Collider")));
    EXPECT_TRUE(logged('W', "level has no chip-drop specified, ignoring chip pickup"));
    EXPECT_FALSE(alive(chip));
    MissionStage::DropPicker& mats = stage->probe().material_drop();
    mats.types.push_back(2003);
    mats.weights.push_back(1.0f);
    mats.picker.set_weights(mats.weights.as_slice());
    for (f32 bad : {0.0f, 999.0f, 2000.5f, -3.0f}) {
        const Handle p = thing("", Vector3(), "part { type:s = \"Collider\" }");
        set_number(p, "item_type", bad);
        send(with_handle("vesk.PickupMaterial", "collider_part", part_of(p, "Collider")));
    }
    ASSERT_EQ(stage->probe().overlay().results().item_count, 1u);
    EXPECT_EQ(stage->probe().overlay().results().item_type[0], 2003u);
    EXPECT_EQ(stage->probe().overlay().results().item_amount[0], 4u);
}

TEST_F(MissionRulesTest, seventeen_materials_keep_sixteen_entries_and_the_profile_gains_all)
{
    for (u32 i = 0; i < 17; ++i) {
        const Handle p = thing("", Vector3(), "part { type:s = \"Collider\" }");
        set_number(p, "item_type", f32(2000 + i));
        send(with_handle("vesk.PickupMaterial", "collider_part", part_of(p, "Collider")));
    }
    EXPECT_EQ(stage->probe().overlay().results().item_count, 16u);
    EXPECT_EQ(stage->probe().overlay().results().item_type[15], 2015u);
    EXPECT_EQ(vesk::Common::material_count(2016), 1u);
}

TEST_F(MissionRulesTest, item_drop_rows)
{
    auto row = [](const char* type, f32 chance, std::initializer_list<std::pair<i32, f32>> entries) {
        vesk::Param::ItemDrop d;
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
    row("dropper", 1.0f, {{1030, 1.0f}});
    row("nan-dropper", std::nanf(""), {{2005, 1.0f}});
    row("empty-dropper", 1.0f, {});
    app->set_mode(vesk::GameMode::Campaign);
    i32 first = -1;
    for (int i = 0; i < 4; ++i) {
        rec_().spawned.clear();
        const Handle e = spawn("dropper", at3(Vector3(0.0f, 0.0f, 10.0f)));
        ASSERT_TRUE(stage->probe().drop_item(e));
        ASSERT_EQ(rec_().spawned.size(), 1u);
        u32 type = 0;
        game::GetEntityVarInt(rec_().spawned[0].entity, core::hash_string("item_type"), &type);
        if (first < 0)
            first = i32(type);
        EXPECT_EQ(i32(type), first);
        EXPECT_EQ(rec_().spawned[0].type, type < 2000 ? "PickupChip" : "PickupMaterial");
    }
    EXPECT_NE(first, 1030);
    EXPECT_FALSE(stage->probe().drop_item(spawn("nan-dropper")));
    EXPECT_FALSE(stage->probe().drop_item(spawn("empty-dropper")));
    EXPECT_TRUE(asserts.saw("ParamDB.gameplay.item_drop[i].probability.count()"));
    EXPECT_FALSE(stage->probe().drop_item(thing("")));
    app->set_mode(vesk::GameMode::Survival);
    EXPECT_FALSE(stage->probe().drop_item(spawn("dropper")));
}

TEST_F(MissionRulesTest, a_spawned_pickup_rises_by_twelve_without_a_collider)
{
    const Handle source = thing("", Vector3(1.0f, 2.0f, 3.0f));
    Handle pickup = game::InvalidHandle;
    stage->probe().spawn_pickup(&pickup, source, "FuelTiny");
    ASSERT_NE(pickup, game::InvalidHandle);
    f32 offset = 0.0f;
    ASSERT_TRUE(game::GetEntityVar(pickup, core::hash_string("offset"), &offset));
    EXPECT_EQ(offset, 12.0f);
    EXPECT_EQ(position(pickup).z, 3.0f);
}

// ---- Death

TEST_F(MissionRulesTest, death_colours_by_killer)
{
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
        const Color got = MissionRules::death_color(c.killer);
        EXPECT_EQ(got.r(), c.color.r());
        EXPECT_EQ(got.g(), c.color.g());
        EXPECT_EQ(got.b(), c.color.b());
        EXPECT_EQ(got.a(), 1.0f);
    }
}

TEST_F(MissionRulesTest, the_death_sequence_strips_the_acting_parts)
{
    const Handle boss =
        thing("Enemy,Boss", Vector3(0.0f, 0.0f, 80.0f),
              "part { type:s = \"vesk.Attack\" } part { type:s = \"vesk.Movement\" } "
              "part { type:s = \"Behaviour\" class_id:s = \"test-record\" } part { type:s = \"Collider\" } "
              "part { type:s = \"drp.VanishFX\" }");
    set_text(boss, "death_fx", "Spark");
    vesk::MissionAim::Target target;
    target.entity = boss;
    target.flags = 1;
    target.lockon = 0.5f;
    target.fade = 0.5f;
    stage->probe().aim().targets().push_back(target);
    stage->probe().kill_entity(boss, game::InvalidHandle);
    EXPECT_TRUE(has_tag(boss, "Vanishing"));
    for (const char* cls : {"vesk.Attack", "vesk.Movement", "Behaviour", "Collider"})
        EXPECT_EQ(part_of(boss, cls), game::InvalidHandle) << cls;
    EXPECT_NE(part_of(boss, "drp.VanishFX"), game::InvalidHandle);
    ASSERT_EQ(rec_().behaviour_events.size(), 1u);
    EXPECT_NE(rec_().behaviour_events[0].find(":die"), std::string::npos);
    EXPECT_EQ(spawned_types(), (std::vector<std::string>{"Spark"}));
    EXPECT_EQ(rec_().spawned[0].at.z, 80.0f);
    EXPECT_EQ(stage->probe().aim().targets().count(), 0u);

    const Handle plain =
        thing("Enemy", Vector3(), "part { type:s = \"vesk.Movement\" } part { type:s = \"Collider\" }");
    set_text(plain, "death_fx", "NoSuchEffect");
    stage->probe().kill_entity(plain, game::InvalidHandle);
    EXPECT_FALSE(has_tag(plain, "Vanishing"));
    EXPECT_NE(part_of(plain, "vesk.Movement"), game::InvalidHandle);
    EXPECT_TRUE(logged('W', "NoSuchEffect"));
}

std::vector<std::string>& recorded_globals()
{
    static std::vector<std::string> names;
    return names;
}

// The mission's scene pass records the vanish effects: without it a dying enemy's glow never shows.
TEST_F(MissionRulesTest, the_scene_pass_records_the_vanish_effects)
{
    static const drp::PartDrawOps ops = {
        [](viz3::Renderable&, const char*, const f32*, u32) {},
        [](viz3::Renderable&, const char*, const f32*, u32) {},
        [](const char* name, const f32*, u32) { recorded_globals().emplace_back(name); },
        [](rhi::Handle, const rhi::Packet*, u32) {},
    };
    recorded_globals().clear();
    drp::set_part_draw_ops(&ops);
    const rhi::Handle list = rhi::InvalidHandle;
    stage->render_scene(&list, 1);
    drp::set_part_draw_ops(nullptr);
    const std::vector<std::string>& g = recorded_globals();
    EXPECT_NE(std::find(g.begin(), g.end(), "TexProjection_Y"), g.end());
    EXPECT_NE(std::find(g.begin(), g.end(), "UpVector"), g.end());
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

// The rules through the world on the mission run's fixture: the events come from the world's
// queue and broadcast, the player is the level's.
TEST_F(MissionFlightTest, a_wall_hit_through_the_world_empties_the_fuel_and_ends_the_run_after_the_fall)
{
    enter();
    tick(8);
    set_fuel(60.0f, 1000.0f);
    game::Event e("quarn.PlayerHitWall");
    game::World::instance().post_event(e);
    tick();
    EXPECT_EQ(vesk::FlyCtrlPart::fuel(stage->probe().player_ctrl()), 0.0f);
    EXPECT_TRUE(stage->probe().run_flags().any(MissionStage::RunFlag::Dying | MissionStage::RunFlag::DriftingOut));
    EXPECT_FALSE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    u32 steps = 0;
    while (stage->probe().run_phase() != MissionStage::RunPhase::Ended && steps < 64 * 20) {
        tick();
        ++steps;
    }
    ASSERT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    EXPECT_GT(steps, 4u);
    tick(16);
    EXPECT_EQ(stage->probe().end_count(), 1u);
    EXPECT_EQ(record().saves, 1u);
}

} // namespace
} // namespace tarnel::test
