// The rules on the mission stage: what the stage's owner of the rules hands on to the run (the
// score, the boss fight, aiming's clips, the results, the run's end and its booking), the
// weapon modes and the trigger, the pickups' results list, the scene pass's vanish effects, and
// the rules reached through the world's events. The rules' own cases drive them alone
// (vesk_MissionRules_test.cpp). Spawns, camera requests and sounds are recorded through the
// stage's seams; every flight step is 1/64 s.
#include "Vesk/mission/RulesTestSupport.h"

#include "Core/app/g_TimeLine.h"
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_Notifications.h"
#include "Vesk/mission/MissionFixture.h"
#include "Vesk/mission/vesk_MissionProbe.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/save/vesk_Level.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarnel::test {
namespace {

using game::Handle;
using vesk::MissionRules;
using vesk::MissionStage;

class MissionRulesTest : public RulesWorld {
protected:
    void SetUp() override
    {
        RulesWorld::SetUp();
        ui::GameUI::instance().initialize(nullptr);
        app = std::make_unique<vesk::App>();
        app->apply_dev_config(vesk::DevConfig{});
        stage = std::make_unique<MissionStage>(*app);
        vesk::MissionOps s;
        s.start_sound = [](const char* cue, f32) { RulesTrace::get().sounds.emplace_back(cue); };
        s.save = []() {
            ++saves();
            return true;
        };
        s.spawned = [](const char* type, const Matrix4& at, Handle h) {
            RulesTrace::get().spawned.push_back({type, at.get_translation(), h});
        };
        s.camera = [](const char* what) { RulesTrace::get().camera.emplace_back(what); };
        saves() = 0;
        stage->probe().set_mission_ops(s);
        app->add_stage(stage.get(), vesk::StageMission);
        stage->set_up();
        // The flight control's broadcast reaches the mission at once, as the world's listeners.
        FlyScript::get().on_notify = [this](const game::Event& e) { stage->probe().on_event(e); };
        player_on_stage();
        // The program's world notifications outlive the runs that pushed them: an earlier case's
        // (a pickup's) run out first, so a case counts only its own.
        cam::Camera camera = stage->probe().camera();
        vesk::Notifications::instance().update(1.0e6f, camera, Vector3());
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
        RulesWorld::TearDown();
    }

    static u32& saves()
    {
        static u32 n = 0;
        return n;
    }
    void player_on_stage()
    {
        make_player();
        stage->probe().set_player_parts(player, fly, weapon);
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
    void send(const game::Event& e) { stage->probe().on_event(e); }
    RulesTrace& rec_() { return trace(); }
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
        player_on_stage();
        RulesTrace::get() = RulesTrace{};
        forget();
    }

    std::unique_ptr<vesk::App> app;
    std::unique_ptr<MissionStage> stage;
};

// ---- What the stage's owner hands on

// A hit on the player reaches the run's score: its multiplier falls (and the no-hit awards start
// over with it).
TEST_F(MissionRulesTest, a_hit_on_the_player_reaches_the_score)
{
    for (const char* name : {"quarn.PlayerGrazedWall", "vesk.LightningHitPlayer"}) {
        SCOPED_TRACE(name);
        stage->probe().score().set_multiplier_for_test(3.0f);
        send(with_handle(name, "obstacle", game::InvalidHandle));
        EXPECT_LT(stage->probe().score().multiplier(), 3.0f);
    }
}

// A boss that the player's shots bring down is removed at once, as any other enemy, and leaves the
// fight with it: the hold on the mount ends and the speed ramps back (a boss left registered would
// hold the mount in front of its empty place for the rest of the run). A boss that keeps hit
// points keeps the fight.
TEST_F(MissionRulesTest, a_boss_shot_down_ends_the_fight_it_held)
{
    const Handle boss =
        thing("Enemy,Boss", Vector3(0.0f, 3.0f, 60.0f), "part { type:s = \"quarn.Health\" max_hp = 2 }");
    send(with_handle("vesk.BossSpawned", "entity", boss));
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

// The replacement's "fracture_anim" names a clip: its motion part plays that clip, and the break
// logs no error.
TEST_F(MissionRulesTest, a_shattered_replacement_plays_its_clip_without_an_error)
{
    static std::vector<std::pair<Handle, std::string>> clips;
    clips.clear();
    vesk::MissionAimOps aim_ops;
    aim_ops.play_clip = [](Handle part, const char* clip, f32) { clips.emplace_back(part, clip); };
    stage->probe().set_aim_ops(aim_ops);
    define_once("rock-pieces", "entity { type:s = \"rock-pieces\" part { type:s = \"KeyframedMotion\" } "
                               "part { type:s = \"drp.VanishFX\" } var { fracture_anim:s = \"rock-shatter\" } }");
    const Handle rock = thing("Destructible", Vector3(0.0f, 0.0f, 20.0f));
    set_text(rock, "vanish_type", "rock-pieces");
    forget();
    send(shot(rock, thing("PlayerProjectile"), Vector3()));
    Handle pieces = game::InvalidHandle;
    for (const SpawnedEntity& s : rec_().spawned)
        if (s.type == "rock-pieces")
            pieces = s.entity;
    ASSERT_NE(pieces, game::InvalidHandle);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].first, part_of(pieces, "KeyframedMotion"));
    EXPECT_EQ(clips[0].second, "rock-shatter");
    EXPECT_TRUE(has_tag(pieces, "Vanishing"));
    EXPECT_TRUE(RecordingOutput::of_level('E').empty());
    EXPECT_FALSE(asserts.saw("a.is_valid()") || asserts.saw("ani"));
    stage->probe().set_aim_ops(vesk::MissionAimOps{});
}

// ---- The run's end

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

// ---- Weapon modes and the trigger

TEST_F(MissionRulesTest, weapon_modes_need_their_ability)
{
    set_abilities_owned({{"prim-single", 1}, {"prim-burst", 0}, {"prim-auto", 1}});
    stage->probe().set_weapon_mode(1);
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

// ---- The pickups' results

// The results list a material once with its amount, and each chip on its own line (the run's
// chips are the standard drop's).
TEST_F(MissionRulesTest, materials_stack_chips_do_not)
{
    run_started();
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
    pick("vesk.PickupChip", 1999);
    pick("vesk.PickupChip", 0);
    const vesk::MissionOverlay::LevelResults& r = stage->probe().overlay().results();
    ASSERT_EQ(r.item_count, 3u);
    EXPECT_EQ(r.item_type[0], 2010u);
    EXPECT_EQ(r.item_amount[0], 2u);
    for (u32 i : {1u, 2u})
        EXPECT_TRUE(r.item_type[i] == 1010u || r.item_type[i] == 1011u) << r.item_type[i];
    EXPECT_EQ(vesk::Common::material_count(2010), 2u);
    EXPECT_TRUE(printed("+1 Carbon"));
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
