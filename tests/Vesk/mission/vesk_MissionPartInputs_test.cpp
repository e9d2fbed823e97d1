// Aiming, the HUD, the tutorial and the pages built as parts of their own and driven by input
// records the test writes: none goes through a stage (the fixture's world, camera and player
// entity stand in as what a record names) nor reaches into a class.
#include "Vesk/mission/vesk_MissionAimTestSupport.h"

#include "Core/math/Matrix4.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Vesk/behaviours/vesk_Shaker.h"
#include "Vesk/mission/vesk_MissionAim.h"
#include "Vesk/mission/vesk_MissionHud.h"
#include "Vesk/mission/vesk_MissionOverlay.h"
#include "Vesk/mission/vesk_MissionTutorial.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnel::test {
namespace {

// What aiming does to the mission, recorded: no world for its ray test, its own shake and sounds.
class RecordingAimOwner final : public vesk::MissionAim::Owner {
public:
    bool ray_test(const phys::RayQuery&, phys::RayQueryResult&) override { return false; }
    void play(const char* cue, f32) override { sounds.emplace_back(cue); }

    vesk::Shaker shaker;
    std::vector<std::string> sounds;
};

// What the tutorial and the pages do to the mission, recorded in order ("pause", "resume",
// "weapon 1", "leave", "sound select", "results <title>", ...).
class RecordingStageOwner final : public vesk::MissionTutorial::Owner, public vesk::MissionOverlay::Owner {
public:
    void pause() override { done.emplace_back("pause"); }
    void resume() override { done.emplace_back("resume"); }
    void set_weapon_mode(i32 mode) override { done.push_back("weapon " + std::to_string(mode)); }
    bool leave_tutorial() override
    {
        done.emplace_back("leave");
        return false;
    }
    void settings_sound(const char* kind) override { done.push_back(std::string("sound ") + kind); }
    void change_settings(const vesk::Settings&) override { done.emplace_back("change"); }
    void settings_left() override { done.emplace_back("left"); }
    void results_shown(const char* title) override { done.push_back(std::string("results ") + title); }

    std::vector<std::string> done;
};

class MissionPartInputs : public MissionAimTest {
protected:
    void SetUp() override
    {
        MissionAimTest::SetUp();
        aim.set_up();
        aim.reset(Width, Height);
        aim.set_aim_ops(AimScript::aim_ops());
        _opacity = vesk::Common::settings().video.hud_opacity;
        vesk::Common::settings().video.hud_opacity = 1.0f;
    }
    void TearDown() override
    {
        vesk::Common::settings().video.hud_opacity = _opacity;
        MissionAimTest::TearDown();
    }
    // A record of a run with the player at the origin looking along z, the reticle centred.
    vesk::MissionAim::Input aim_record()
    {
        vesk::MissionAim::Input in;
        in.camera = &parts->camera;
        in.player = stage->probe().player();
        in.player_ctrl = stage->probe().player_ctrl();
        in.reticle_screen_pos = Vector2(Width / 2.0f, Height / 2.0f);
        return in;
    }
    vesk::MissionHud::Input hud_record()
    {
        vesk::MissionHud::Input in;
        in.camera = &parts->camera;
        in.player = stage->probe().player();
        in.player_ctrl = stage->probe().player_ctrl();
        in.running = true;
        in.world_limit_x[0] = in.world_limit_y[0] = -100.0f;
        in.world_limit_x[1] = in.world_limit_y[1] = 100.0f;
        return in;
    }
    // A recording canvas that does not tell the images apart.
    static RecordingHudCanvas plain_canvas()
    {
        RecordingHudCanvas c;
        c.name_of = [](const rhi::TextureImage*) { return std::string("image"); };
        return c;
    }
    const vesk::MissionAim::Target* selected() const
    {
        for (const vesk::MissionAim::Target& t : aim.targets())
            if (t.selected())
                return &t;
        return nullptr;
    }

    RecordingAimOwner owner;
    vesk::MissionAim aim{owner, owner.shaker};
    RecordingStageOwner stage_owner;
    f32 _opacity = 1.0f;
};

// The record decides what aiming sees: the target ahead of the player is picked while the record
// names the player, and a record without one aims freely; a Tutorial run's record leaves a
// secondary target alone.
TEST_F(MissionPartInputs, aiming_picks_by_its_record)
{
    const Handle primary = spawn_at(proximity(true), Vector3(0.0f, 0.0f, 40.0f), "Enemy");
    vesk::MissionAim::Input in = aim_record();
    aim.update_targets(in);
    ASSERT_NE(selected(), nullptr);
    EXPECT_EQ(selected()->entity, primary);
    EXPECT_EQ(selected()->kind, vesk::MissionAim::Target::Kind::Primary);

    in.player = game::InvalidHandle;
    aim.targets().resize(0);
    aim.update_targets(in);
    ASSERT_NE(selected(), nullptr);
    EXPECT_EQ(selected()->kind, vesk::MissionAim::Target::Kind::FreeAim);

    kill_spawned();
    aim.targets().resize(0);
    const Handle secondary = spawn_at(proximity(false), Vector3(0.0f, 0.0f, 40.0f), "Enemy");
    in = aim_record();
    aim.update_targets(in);
    ASSERT_NE(selected(), nullptr);
    EXPECT_EQ(selected()->entity, secondary);
    in.tutorial_mode = true;
    aim.targets().resize(0);
    aim.update_targets(in);
    ASSERT_NE(selected(), nullptr);
    EXPECT_EQ(selected()->kind, vesk::MissionAim::Target::Kind::FreeAim);
    EXPECT_TRUE(owner.sounds.empty());
}

// The HUD draws from its record and its siblings alone: nothing without a flight control or near
// the run's end, the limit warning by the record's limits around the player.
TEST_F(MissionPartInputs, the_hud_draws_by_its_record)
{
    vesk::MissionHud hud(stage->probe().score(), aim, stage->probe().bosses(), stage->probe().tutorial());
    hud.reset();
    vesk::MissionHud::Input in = hud_record();
    in.hud_font = stage->probe().hud_font();
    game::SetEntityXform(stage->probe().player(), Matrix4::make_translation(90.0f, 0.0f, 0.0f));
    RecordingHudCanvas c = plain_canvas();
    hud.draw_hud(c, in);
    EXPECT_FALSE(c.calls.empty());
    EXPECT_TRUE(hud.limit_warning().shown);
    EXPECT_NEAR(hud.limit_warning().level, 2.0f / 3.0f, 1e-5f);

    in.world_limit_x[1] = 1000.0f;
    hud.draw_hud(c, in);
    EXPECT_FALSE(hud.limit_warning().shown);

    for (const bool pre_end : {true, false}) {
        SCOPED_TRACE(pre_end ? "the run's end is near" : "no flight control");
        vesk::MissionHud::Input off = hud_record();
        off.pre_end = pre_end;
        if (!pre_end)
            off.player_ctrl = game::InvalidHandle;
        RecordingHudCanvas none = plain_canvas();
        hud.draw_hud(none, off);
        EXPECT_TRUE(none.calls.empty());
    }
}

// The tutorial reads the player's fuel and the run's mode from its record: a text waits for the
// player only in a Tutorial run's record, a dismissal refills a flight control the record names
// when it runs dry, and a hint comes only with one; what it does goes to its owner.
TEST_F(MissionPartInputs, the_tutorial_runs_by_its_record)
{
    vesk::MissionTutorial tutorial(stage_owner);
    const Handle ctrl = stage->probe().player_ctrl();
    const vesk::MissionTutorial::Input in{.player_ctrl = ctrl, .tutorial_mode = true};
    vesk::MissionTutorial::Input other_mode = in, no_ctrl = in;
    other_mode.tutorial_mode = false;
    no_ctrl.player_ctrl = game::InvalidHandle;

    tutorial.update_tutorial(in, 0.25f);
    ASSERT_EQ(tutorial.texts().size(), 1u);
    EXPECT_FALSE(tutorial.tutorial_text_waiting(in)) << "before its minimum time";
    tutorial.update_tutorial(in, 0.5f);
    EXPECT_TRUE(tutorial.tutorial_text_waiting(in));
    EXPECT_FALSE(tutorial.tutorial_text_waiting(other_mode));

    const f32 max = vesk::FlyCtrlPart::max_fuel(ctrl);
    vesk::FlyCtrlPart::spend_fuel(ctrl, 2.0f * max);
    tutorial.dismiss_tutorial_text(in);
    EXPECT_FLOAT_EQ(vesk::FlyCtrlPart::fuel(ctrl), 0.7f * max);
    EXPECT_EQ(tutorial.texts().size(), 0u);

    // Below 30 % of the tank: a hint with the flight control, none without.
    vesk::FlyCtrlPart::spend_fuel(ctrl, 0.5f * max);
    tutorial.show_tutorial_hint(no_ctrl);
    EXPECT_EQ(tutorial.texts().size(), 0u);
    tutorial.show_tutorial_hint(in);
    ASSERT_EQ(tutorial.texts().size(), 1u);
    EXPECT_STREQ(tutorial.texts().shown()->line[0].c_str(), "Pick Up Some Energy!");
    EXPECT_EQ(stage_owner.done, (std::vector<std::string>{"pause", "resume", "pause"}));
}

// The results page takes its title and buttons from its record's mode and success and tells its
// owner the title it shows.
TEST_F(MissionPartInputs, the_results_page_shows_by_its_record)
{
    ui::GameUI::instance().initialize(nullptr);
    ui::GameUI::reset(true);
    struct Row {
        vesk::GameMode mode;
        bool succeeded;
        const char* heard;
    };
    const Row rows[] = {
        {vesk::GameMode::Campaign, true, "results Mission Complete"},
        {vesk::GameMode::Campaign, false, "results Out of Energy"},
        {vesk::GameMode::Survival, false, "results Survived 1'234 m"},
        {vesk::GameMode::Tutorial, true, "results "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.heard);
        vesk::MissionOverlay overlay(stage_owner);
        overlay.results().distance = 1234.0f;
        stage_owner.done.clear();
        const vesk::MissionOverlay::Input in{.game_mode = row.mode, .succeeded = row.succeeded};
        EXPECT_EQ(overlay.draw_results(in, 1.0f / 64.0f), vesk::MissionOverlay::ResultsChoice::None);
        EXPECT_EQ(stage_owner.done, std::vector<std::string>{row.heard});
    }
    ui::GameUI::reset(true);
}

} // namespace
} // namespace tarnel::test
