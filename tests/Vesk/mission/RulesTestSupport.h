// The world the mission's rules act on, without an application or a stage (RulesWorld): the entity
// system with every effect and pickup type the rules spawn as empty prototypes, the part classes
// the rules strip or tell, a new profile in a folder of its own, the difficulty's damage scale,
// and a flying mount tagged as the player's with 1000 fuel and a weapon; every flight step is
// 1/64 s. Entities of new types come from thing(), events from event(), with_handle() and shot().
// RecordingRulesOwner answers the rules and keeps what they asked of the run.
#pragma once
#include "Vesk/parts/vesk_FlyCtrlTestSupport.h"

#include "Core/base/Name.h"
#include "Core/io_TestSupport.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PropSet.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Quarn/quarn_PartClasses.h"
#include "Quarn/quarn_PartDescTypes.h"
#include "Vesk/behaviours/vesk_BehaviourRegistry.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_Shaker.h"
#include "Vesk/mission/vesk_MissionRules.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/save/vesk_Level.h"
#include "Vesk/save/vesk_SaveData.h"
#include "Vesk/tuning/vesk_Param.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace tarnel::test {

struct SpawnedEntity {
    std::string type;
    Vector3 at;
    game::Handle entity;
};

// What the rules' spawns and the behaviours told of events leave, whoever answers the rules.
struct RulesTrace {
    std::vector<SpawnedEntity> spawned;
    std::vector<std::string> camera;
    std::vector<std::string> sounds;
    std::vector<std::string> behaviour_events; // "<entity type>:<event>"
    static RulesTrace& get()
    {
        static RulesTrace* r = new RulesTrace;
        return *r;
    }
};

// A behaviour that keeps the names of the events its part receives.
class RecordingBehaviour final : public game::Behaviour {
public:
    const char* class_name() const override { return "test-record"; }
    void start(game::Handle entity) override { _entity = entity; }
    void on_event(const game::Event& event) override
    {
        const ShortName* type = game::GetEntityType(_entity);
        RulesTrace::get().behaviour_events.push_back(std::string(type ? type->c_str() : "?") + ":" + event.id.c_str());
    }
    game::Handle _entity = game::InvalidHandle;
};

// Every effect and pickup type the rules spawn.
inline const char* const RulesEffectTypes[] = {
    "BotExplosion",    "MineExplosion",     "WallHit",       "PickupEnergy",   "FlowEnergy",    "FuelDissolve",
    "mine-explosion",  "FuelTiny",          "FuelSmall",     "PickupMaterial", "PickupChip",    "PlasmaHitMetal",
    "RocketExplosion", "ExplosionFuel",     "FuelExplosion", "PlasmaHitStone", "LaserHitStone", "LaserHitPlayer",
    "NoPower",         "FX-PickupMaterial", "FlowMaterial",  "Spark",
};

class RulesWorld : public FlyCtrlTest {
protected:
    void SetUp() override
    {
        FlyCtrlTest::SetUp();
        // The empty effect and pickup prototypes leave with the test: a later fixture's level
        // spawns the real pickups of those names.
        _saved_entities = game::SaveEntitySystem();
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
        for (const char* type : RulesEffectTypes)
            define_once(type, std::string("entity { type:s = \"") + type + "\" }");
        _saved_drop = vesk::ParamDB.gameplay.item_drop;
        _saved_abilities = vesk::ParamDB.gameplay.player_ability;
        _saved_levels = vesk::ParamDB.gameplay.difficulty_level;
        vesk::ParamDB.gameplay.item_drop.clear();
        set_damage_scale(1.0f);
        vesk::ParamDB.camera_transition.blendin_duration = 0.7f;
        RulesTrace::get() = RulesTrace{};
        vesk::Behaviours::set_key_word("");
    }
    void TearDown() override
    {
        FlyScript::get().on_notify = nullptr;
        game::KillAllEntities();
        game::UpdateEntities(0.0f);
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
    }

    // A prototype defined unless the test has it already.
    void define_once(const char* type, const std::string& text)
    {
        if (!game::HasPrototype(type))
            define(text);
    }
    // An entity of a new type with tags, parts and variables.
    game::Handle thing(const std::string& tags, const Vector3& at = Vector3(), const std::string& more = "")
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
    static game::Handle part_of(game::Handle e, const char* cls)
    {
        game::Handle p = game::InvalidHandle;
        game::FindPartByClass(&p, e, ShortName(cls));
        return p;
    }
    // A part of the entity to name it in an event (its first part).
    static game::Handle any_part(game::Handle e)
    {
        game::Handle p = game::InvalidHandle;
        game::GetPartByIndex(&p, e, 0);
        return p;
    }
    static bool alive(game::Handle e) { return game::IsEntityAlive(e); }
    static bool has_tag(game::Handle e, const char* tag) { return game::EntityHasTag(e, game::ParseEntityTags(tag)); }
    static void set_number(game::Handle e, const char* name, f32 v)
    {
        game::SetEntityVarNumber(e, core::hash_string(name), v);
    }
    static void set_text(game::Handle e, const char* name, const char* v)
    {
        game::SetEntityVarString(e, core::hash_string(name), v);
    }

    static game::Event event(const char* name) { return game::Event(name); }
    static game::Event with_handle(const char* name, const char* prop, game::Handle h)
    {
        game::Event e(name);
        e.add_object_prop(core::hash_string(prop), prop, h);
        return e;
    }
    // A shot from the shooter's part to the target's part at point.
    static game::Event shot(game::Handle target, game::Handle shooter, const Vector3& point,
                            const Vector3& normal = Vector3())
    {
        game::Event e("quarn.BulletHit");
        e.add_vector3_prop(core::hash_string("point"), "point", point);
        e.add_vector3_prop(core::hash_string("normal"), "normal", normal);
        e.add_object_prop(core::hash_string("part"), "part",
                          target != game::InvalidHandle ? any_part(target) : game::InvalidHandle);
        e.add_object_prop(core::hash_string("self_part"), "self_part", any_part(shooter));
        return e;
    }

    f32 fuel() const { return Part::fuel(fly); }
    static RulesTrace& trace() { return RulesTrace::get(); }
    static std::vector<std::string> spawned_types()
    {
        std::vector<std::string> out;
        for (const SpawnedEntity& s : RulesTrace::get().spawned)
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

    TempDir _dir;
    std::string _old_xdg;
    bool _had_xdg = false;
    CArray<vesk::Param::ItemDrop, 64> _saved_drop;
    game::EntitySystemSnapshot* _saved_entities = nullptr;
    CArray<vesk::Param::PlayerAbility, 8> _saved_abilities;
    CArray<vesk::Param::DifficultyLevel, 4> _saved_levels;
    game::Handle player = game::InvalidHandle;
    game::Handle weapon = game::InvalidHandle;
};

// The rules' owner and the parts they tell, as one record: spawns are real (the rules tag, attach
// and read what they spawn) and traced with the camera requests and the sounds in the stage's
// words ("blend <name> <seconds>", "anim <name> <speed> <amplitude>", "stop", "hold 1"); the ends,
// the score, the boss fight, aiming, the tutorial and the results are kept as asked. parts() hands
// the record as every part of the rules.
class RecordingRulesOwner final : public vesk::MissionRules::Owner,
                                  public vesk::MissionRules::Camera,
                                  public vesk::MissionRules::Score,
                                  public vesk::MissionRules::Bosses,
                                  public vesk::MissionRules::Aim,
                                  public vesk::MissionRules::Tutorial,
                                  public vesk::MissionRules::Results {
public:
    vesk::MissionRules::Parts parts(vesk::Shaker& hit_shaker)
    {
        return {.camera = *this,
                .score = *this,
                .bosses = *this,
                .aim = *this,
                .tutorial = *this,
                .results = *this,
                .hit_shaker = hit_shaker};
    }

    game::Handle spawn_at(const char* type, const Matrix4& at) override
    {
        game::Handle h = game::InvalidHandle;
        game::SpawnEntityAt(&h, ShortName(type), at);
        RulesTrace::get().spawned.push_back({type, at.get_translation(), h});
        return h;
    }
    void camera_anim(const char* name, f32 speed, f32 amplitude) override
    {
        char text[96];
        std::snprintf(text, sizeof(text), "anim %s %g %g", name, double(speed), double(amplitude));
        RulesTrace::get().camera.emplace_back(text);
    }
    void camera_blend(const vesk::FlyCameraConfig&, const char* name, f32 seconds) override
    {
        char text[96];
        std::snprintf(text, sizeof(text), "blend %s %g", name, double(seconds));
        RulesTrace::get().camera.emplace_back(text);
    }
    const vesk::FlyCameraConfig& chase_camera() override { return vesk::ParamDB.base_camera; }
    void stop_camera() override { RulesTrace::get().camera.emplace_back("stop"); }
    void hold_camera() override { RulesTrace::get().camera.emplace_back("hold 1"); }
    void camera_off() override { RulesTrace::get().camera.emplace_back("off"); }
    bool dying() override { return is_dying; }
    bool drifting_out() override { return is_drifting_out; }
    void set_dying() override { is_dying = true; }
    void set_drifting_out() override { is_drifting_out = true; }
    bool ended() override { return !ends.empty(); }
    void end_mission(vesk::MissionRules::Result result) override { ends.push_back(result); }
    void kill_bonus(game::Handle object, game::Handle by) override { kills.emplace_back(object, by); }
    void break_bonus(game::Handle object, game::Handle by) override { breaks.emplace_back(object, by); }
    void player_hit() override { ++hits; }
    void add_boss(game::Handle entity) override { bosses_added.push_back(entity); }
    void remove_boss(game::Handle entity) override { bosses_removed.push_back(entity); }
    void mark_boss(vesk::MissionBossFight::Flag flag) override { boss_marks.push_back(flag); }
    void forget_target(game::Handle entity) override { forgotten.push_back(entity); }
    void player_shot(const game::Event&) override { ++shots; }
    void play_clip(game::Handle motion, const char* clip) override { clips.emplace_back(motion, clip); }
    i32 tutorial_step() override { return step; }
    void tutorial_count() override { ++tutorial_counts; }
    void tutorial_hint() override { ++tutorial_hints; }
    void book_item(u32 type) override { booked.push_back(type); }
    void play(const char* cue, f32) override { RulesTrace::get().sounds.emplace_back(cue); }

    bool is_dying = false;
    bool is_drifting_out = false;
    std::vector<vesk::MissionRules::Result> ends;
    std::vector<std::pair<game::Handle, game::Handle>> kills, breaks;
    u32 hits = 0;
    std::vector<game::Handle> bosses_added, bosses_removed, forgotten;
    std::vector<vesk::MissionBossFight::Flag> boss_marks;
    u32 shots = 0;
    std::vector<std::pair<game::Handle, std::string>> clips;
    i32 step = 0;
    u32 tutorial_counts = 0;
    u32 tutorial_hints = 0;
    std::vector<u32> booked;
};

} // namespace tarnel::test
