// The mission stage: its support types, the start's fuel chips, the update's warnings and end
// checks, the render hooks' values, the end booked once with its results, and the test switches.
#include "Vesk/mission/MissionFixture.h"
#include "Vesk/mission/MissionInputSupport.h"
#include "Vesk/online/vesk_LeaderboardTestSupport.h"

#include "Core/LogRecorder.h"
#include "Core/app/g_TimeLine.h"
#include "Core/base/Stats.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/VisualFX/vfx_RendererShared.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Quarn/quarn_EntityPart_HUD.h"
#include "Quarn/quarn_EntityPart_Placement.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneGuard.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneHover.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneLurk.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterAmbush1.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterAmbush3.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterGuardian.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlide5.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSwarm.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterTest.h"
#include "Vesk/behaviours/props/vesk_BehaviourBreakableObstacle.h"
#include "Vesk/behaviours/props/vesk_BehaviourExplosion.h"
#include "Vesk/behaviours/props/vesk_BehaviourFlow.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourKeySpawner.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourPickupSpawn.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourTokenSpawner.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/mission/vesk_MissionAim.h"
#include "Vesk/mission/vesk_MissionBoss.h"
#include "Vesk/mission/vesk_MissionHud.h"
#include "Vesk/mission/vesk_MissionOverlay.h"
#include "Vesk/mission/vesk_TutorialText.h"
#include "Vesk/mission/vesk_WarningPulse.h"

#include <cmath>
#include <cstring>

namespace tarnel::test {
namespace {

void start_log()
{
    RecordingOutput::install_unless_live();
    if (!log::is_session_open())
        log::session_open();
    RecordingOutput::clear();
}

bool has_line(const char* text)
{
    for (const LogLine& l : RecordingOutput::lines())
        if (l.text.find(text) != std::string::npos)
            return true;
    return false;
}

// Lines of one level holding the text (the session may echo a line at another level).
int logged_count(const char* text, char level)
{
    int n = 0;
    for (const LogLine& l : RecordingOutput::lines())
        if (l.level == level && l.text.find(text) != std::string::npos)
            ++n;
    return n;
}

// The texts of the last game-UI frame, each with its style.
struct ShownText {
    std::string text;
    u32 style = 0;
    bool operator==(const ShownText&) const = default;
};

std::vector<ShownText> shown_texts()
{
    std::vector<ShownText> out;
    const ui::GameUI::Frame* f = ui::GameUI::last_frame();
    if (f != nullptr)
        for (const ui::GameUI::Element& e : f->elements)
            if (e.kind == ui::GameUI::Text && e.text != nullptr)
                out.push_back({e.text, e.tag});
    return out;
}

bool shows_text(const char* text)
{
    for (const ShownText& t : shown_texts())
        if (t.text == text)
            return true;
    return false;
}

// ---- Support types

TEST(MissionTypes, warning_pulse_levels_periods_and_beeps)
{
    WarningPulse p;
    p.arm(100.0f, 0.0f, 50.0f);
    EXPECT_FLOAT_EQ(p.level, 0.0f);
    EXPECT_FLOAT_EQ(p.period(), 0.92f);
    p.arm(0.0f, 0.0f, 50.0f);
    EXPECT_FLOAT_EQ(p.level, 1.0f);
    EXPECT_FLOAT_EQ(p.period(), 0.15f);
    // A maximum of 0 (high <= low) is the full level, not a division by zero.
    p.arm(0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(p.level, 1.0f);
    // A step longer than the period beeps once per update.
    WarningPulse q;
    q.arm(0.0f, 0.0f, 50.0f);
    int beeps = 0;
    for (int i = 0; i < 4; ++i)
        beeps += q.advance(1.0f) ? 1 : 0;
    EXPECT_EQ(beeps, 4);
    // At 0.15 s a beep every 0.15 s: 1 s of 1/64 s steps gives 7 beeps (the first at once).
    WarningPulse r;
    r.arm(0.0f, 0.0f, 50.0f);
    beeps = 0;
    for (int i = 0; i < 64; ++i)
        beeps += r.advance(1.0f / 64.0f) ? 1 : 0;
    EXPECT_EQ(beeps, 7);
    r.disarm();
    EXPECT_FALSE(r.advance(1.0f));
    EXPECT_FALSE(r.on());
}

// The pulse is on for 0.8 of each period from its beep, and off for the rest, at the fixed step
// and at long frames alike (sampled after each update, within a step's share of a period).
TEST(MissionTypes, warning_pulse_is_on_for_four_fifths_of_its_period)
{
    struct Case {
        const char* name;
        f32 dt;
        f32 value; // of 0..50: 50 gives the longest period, 0 the shortest
    } cases[] = {
        {"1/64 s, 0.92 s", 1.0f / 64.0f, 50.0f},
        {"1/64 s, 0.535 s", 1.0f / 64.0f, 25.0f},
        {"160 ms, 0.92 s", 0.16f, 50.0f},
        {"160 ms, 0.535 s", 0.16f, 25.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WarningPulse p;
        p.arm(c.value, 0.0f, 50.0f);
        const f32 period = p.period();
        EXPECT_NEAR(p.on_length, 0.8f * period, 1e-6f);
        u32 steps = 0, on = 0, beeps = 0, cleared = 0, wrong = 0;
        bool was_on = false;
        // The first period begins with the first update.
        for (f64 t = c.dt; t < 200.0 * period; t += c.dt, ++steps) {
            p.arm(c.value, 0.0f, 50.0f);
            beeps += p.advance(c.dt) ? 1 : 0;
            on += p.on() ? 1 : 0;
            cleared += was_on && !p.on() ? 1 : 0;
            was_on = p.on();
            const f64 phase = std::fmod(t, f64(period));
            if (std::fabs(phase - 0.8 * period) > 1e-3 && phase > 1e-3 && period - phase > 1e-3)
                wrong += p.on() != (phase < 0.8 * period) ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_NEAR(f32(on) / f32(steps), 0.8f, 0.03f);
        // It goes off once in every period (seen whenever the off part outlasts a step).
        if (c.dt <= 0.2f * period) {
            EXPECT_NEAR(f32(cleared), f32(beeps), 1.0f);
        }
        EXPECT_NEAR(f32(beeps), 200.0f, 1.0f);
    }
}

TEST(MissionTypes, tutorial_queue_and_removal_refuse_overflow)
{
    start_log();
    // A record holds eight lines; the last record is the one shown, hints go to the front.
    TutorialTextQueue q;
    q.push("one\ntwo", 1.0f);
    q.insert(0, "hint", 1.5f);
    ASSERT_EQ(q.size(), 2u);
    ASSERT_EQ(q.shown()->size(), 2u);
    EXPECT_STREQ(q.shown()->line[1].c_str(), "two");
    q.push("1\n2\n3\n4\n5\n6\n7\n8\nninth\ntenth", 0.5f);
    EXPECT_EQ(q.shown()->size(), TutorialText::MaxSize);
    EXPECT_STREQ(q.shown()->line[7].c_str(), "8");
    EXPECT_TRUE(has_line("_size < MaxSize"));
    q.pop_shown();
    q.pop_shown();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_STREQ(q.shown()->line[0].c_str(), "hint");
    EXPECT_FLOAT_EQ(q.shown()->time, 1.5f);

    int items[5] = {0, 1, 2, 3, 4};
    EXPECT_EQ(remove_entries(items, 5, 1, 2), 3u);
    EXPECT_EQ(items[1], 3);
    EXPECT_EQ(items[2], 4);
    EXPECT_EQ(remove_entries(items, 3, 2, 5), 2u);
    EXPECT_TRUE(has_line("at + count < _used"));
}

TEST(MissionTypes, colours_add_unclamped_and_reach_the_renderer_clamped)
{
    const Color sum = add_colors(Color(0.8f, 0.2f, 0.2f, 0.9f), Color(0.6f, -0.3f, 0.1f, 0.3f));
    EXPECT_NEAR(sum.r(), 1.4f, 1e-6f);
    EXPECT_NEAR(sum.g(), -0.1f, 1e-6f);
    EXPECT_NEAR(sum.b(), 0.3f, 1e-6f);
    EXPECT_NEAR(sum.a(), 1.2f, 1e-6f);
    // The packed colour the HUD hands on is the clamped one.
    EXPECT_EQ(sum.to_rgba32(), Color(1.0f, 0.0f, sum.b(), 1.0f).to_rgba32());
}

// ---- Start, update and render values

TEST(MissionValues, fuel_chips_end_approach_and_post_effect)
{
    const u32 chips[2] = {1010, 1016};
    EXPECT_FLOAT_EQ(MissionStage::fuel_with_chips(200.0f, chips, 2), 280.0f);
    EXPECT_FLOAT_EQ(MissionStage::fuel_with_chips(99.7f, nullptr, 0), 99.0f);
    const u32 other[1] = {1020};
    EXPECT_FLOAT_EQ(MissionStage::fuel_with_chips(100.0f, other, 1), 100.0f);

    EXPECT_NEAR(MissionRules::end_approach_factor(2.0f), 0.15f, 1e-6f);
    EXPECT_NEAR(MissionRules::end_approach_factor(76.0f), 0.575f, 1e-6f);
    EXPECT_NEAR(MissionRules::end_approach_factor(150.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(MissionRules::end_approach_factor(-5.0f), 0.15f, 1e-6f);

    struct Case {
        f32 hr, vr, x, y;
    } cases[] = {{0.0f, 0.0f, 0.5f, 0.57f}, {1.0f, -1.0f, 0.0f, 1.47f}, {-0.5f, 0.5f, 0.1f, 0.12f}};
    for (const Case& c : cases) {
        const Vector2 b = vesk::MissionView::blur_center(c.hr, c.vr);
        EXPECT_NEAR(b.x, c.x, 1e-5f) << c.hr << " " << c.vr;
        EXPECT_NEAR(b.y, c.y, 1e-5f) << c.hr << " " << c.vr;
    }
    const Vector2 ts = vesk::MissionView::texcoord_scale(Vector2i(1280, 720), Vector2i(2048, 1024));
    EXPECT_FLOAT_EQ(ts.x, 0.625f);
    EXPECT_FLOAT_EQ(ts.y, 0.703125f);
    CharBuffer<16> t;
    vesk::MissionView::format_game_time(3725.0f, t);
    EXPECT_STREQ(t.c_str(), "62:05");
    vesk::MissionView::format_game_time(0.0f, t);
    EXPECT_STREQ(t.c_str(), "00:00");
}

TEST(MissionSwitches, hold_at_lists)
{
    start_log();
    MissionTestSwitches s;
    ASSERT_TRUE(s.parse_hold_at("level--tt-1@2000,4500"));
    EXPECT_STREQ(s.hold_level.c_str(), "level--tt-1");
    EXPECT_EQ(s.hold_count, 2u);
    EXPECT_EQ(s.hold_ms[1], 4500u);
    ASSERT_TRUE(s.parse_hold_at("a@1,2,3,4,5,6,7,8,9,10"));
    EXPECT_EQ(s.hold_count, 8u);
    EXPECT_EQ(s.hold_ms[7], 8u);
    const char* bad[] = {"level", "@100", "level@", "level@12x", "level@1,,2", "level@-5", "level@1,"};
    for (const char* b : bad) {
        RecordingOutput::clear();
        EXPECT_FALSE(s.parse_hold_at(b)) << b;
        EXPECT_EQ(s.hold_count, 0u) << b;
        EXPECT_EQ(logged_count("--hold_at", 'W'), 1) << b;
    }
}

// ---- The stage without a run

TEST_F(MissionTest, no_run_no_end)
{
    start_log();
    // No run: the finish countdown belongs to a running run, so nothing ends.
    stage->probe().begin_finish();
    run(1);
    EXPECT_EQ(stage->probe().end_count(), 0u);
    EXPECT_FALSE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
}

TEST_F(MissionTest, end_is_booked_once_with_energy_and_unlocks)
{
    start_log();
    set_cells(
        {{1, 1, true, true}, {0, 1, false, false}, {2, 1, false, false}, {1, 0, false, false}, {5, 5, false, false}});
    app->set_mode(vesk::GameMode::Campaign);
    const i32 before = Common::energy();
    stage->probe().score().set_score_for_test(5000);
    stage->end_mission(MissionStage::Result::Success);
    const int ends = logged_count("survived to the end", 'p');
    const int scores = logged_count("score      : 5'000", 'p');
    EXPECT_GE(ends, 1);
    stage->end_mission(MissionStage::Result::Failure);
    EXPECT_EQ(stage->probe().end_count(), 1u);
    EXPECT_EQ(stage->probe().save_count(), 1u);
    EXPECT_EQ(record().saves, 1u);
    EXPECT_EQ(Common::energy() - before, 132);
    EXPECT_EQ(stage->probe().overlay().results().energy, 132u);
    EXPECT_FALSE(Common::level_is_new_at(1, 1));
    // The won level is complete in the save; its neighbours are not.
    EXPECT_TRUE(Common::level_complete_at(1, 1));
    EXPECT_FALSE(Common::level_complete_at(0, 1));
    EXPECT_TRUE(Common::level_unlocked_at(0, 1));
    EXPECT_TRUE(Common::level_unlocked_at(2, 1));
    EXPECT_TRUE(Common::level_unlocked_at(1, 0));
    EXPECT_FALSE(Common::level_unlocked_at(5, 5));
    // The second end adds no line.
    EXPECT_EQ(logged_count("survived to the end", 'p'), ends);
    EXPECT_EQ(logged_count("score      : 5'000", 'p'), scores);
    EXPECT_EQ(logged_count("mission failed", 'p'), 0);
    ASSERT_EQ(stage->probe().overlay().results().ui_line_cnt, 1u);
    EXPECT_STREQ(stage->probe().overlay().results().ui_line[0].name.c_str(), "Energy");
    EXPECT_STREQ(stage->probe().overlay().results().ui_line[0].value.c_str(), "132");
    ASSERT_FALSE(record().music.empty());
    EXPECT_EQ(record().music.back(), "pause");
}

TEST_F(MissionTest, end_results_by_mode)
{
    struct Case {
        i32 mode;
        MissionStage::Result result;
        i32 score, energy;
        const char* line;
    } cases[] = {
        {0, MissionStage::Result::Failure, 5000, 4, "mission failed : Ship Destroyed"},
        {0, MissionStage::Result::Abort, 12345, 12, "mission failed : Abort"},
        {1, MissionStage::Result::Success, 5000, 0, "survived to the end"},
        {2, MissionStage::Result::Success, 5000, 0, "survived to the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        start_log();
        stage = std::make_unique<MissionStage>(*app);
        stage->probe().set_mission_ops(recording_mission_ops());
        app->set_mode(vesk::GameMode(c.mode));
        set_cells({{1, 1, true, true}, {0, 1, false, false}});
        const i32 before = Common::energy();
        stage->probe().score().set_score_for_test(c.score);
        stage->end_mission(c.result);
        EXPECT_TRUE(has_line(c.line));
        EXPECT_EQ(Common::energy() - before, c.mode == 0 ? c.energy : 0);
        EXPECT_FALSE(Common::level_unlocked_at(0, 1));
        // Only a won campaign level becomes complete: a lost one, survival and the tutorial not.
        EXPECT_FALSE(Common::level_complete_at(1, 1));
        if (c.mode == 2) {
            EXPECT_FALSE(Common::needs_tutorial());
        }
        EXPECT_EQ(record().music.back(), c.result == MissionStage::Result::Success ? "pause" : "defeat");
        EXPECT_TRUE(has_line("difficulty : "));
        if (c.score == 12345) {
            EXPECT_TRUE(has_line("score      : 12'345"));
        }
    }
}

// The results' lines the overlay builds of a run's collected items, the overlay alone: the Energy
// line, the chips one line each, then the materials one line a type with their amounts; sixteen
// lines at most.
TEST_F(MissionTest, result_lines_list_chips_first_and_keep_sixteen)
{
    struct SilentOwner final : vesk::MissionOverlay::Owner {
        void settings_sound(const char*) override {}
        void change_settings(const Settings&) override {}
        void settings_left() override {}
        void results_shown(const char*) override {}
    } owner;
    start_log();
    vesk::MissionOverlay overlay(owner);
    overlay.add_collected_item(2001, 3);
    overlay.add_collected_item(1010, 1);
    overlay.add_collected_item(2002, 1);
    overlay.add_collected_item(1011, 1);
    overlay.add_collected_item(1012, 1);
    overlay.add_collected_item(2001, 2);
    overlay.build_result_lines();
    const vesk::MissionOverlay::LevelResults& r = overlay.results();
    ASSERT_EQ(r.ui_line_cnt, 6u);
    EXPECT_STREQ(r.ui_line[0].name.c_str(), "Energy");
    for (u32 i = 1; i <= 3; ++i)
        EXPECT_EQ(r.ui_line[i].icon, ShortName("icon-chip")) << i;
    EXPECT_EQ(r.ui_line[4].icon, ShortName("icon-material"));
    EXPECT_STREQ(r.ui_line[4].value.c_str(), "x5");
    EXPECT_STREQ(r.ui_line[5].value.c_str(), "x1");

    // Sixteen items: the Energy line and fifteen of them; the sixteenth is left off.
    vesk::MissionOverlay full(owner);
    for (u32 i = 0; i < 17; ++i)
        full.add_collected_item(1010 + (i % 5), 1);
    EXPECT_EQ(full.results().item_count, 16u);
    RecordingOutput::clear();
    full.build_result_lines();
    EXPECT_EQ(full.results().ui_line_cnt, 16u);
    EXPECT_GE(logged_count("_level_results.ui_line_cnt <", 'E'), 1);
}

TEST_F(MissionTest, tear_down_without_a_run_ends_nothing)
{
    stage->tear_down();
    EXPECT_EQ(stage->probe().end_count(), 0u);
    EXPECT_EQ(record().saves, 0u);
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

TEST_F(MissionTest, a_level_that_does_not_load_starts_nothing_and_entering_twice_listens_once)
{
    start_log();
    std::strcpy(app->level_file(), "level/no-such-level.tc");
    game::ListenerList& list = game::World::instance().listeners();
    const u32 before = list.count();
    stage->enter();
    EXPECT_FALSE(stage->probe().run_flags().any(MissionStage::RunFlag::Entered))
        << "no run started: enter stops where start stopped";
    stage->enter();
    EXPECT_EQ(list.count(), before + 1);
    EXPECT_FALSE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
    EXPECT_FALSE(stage->probe().run_flags().any(MissionStage::RunFlag::Entered));
    EXPECT_EQ(stage->probe().player(), game::InvalidHandle);
    EXPECT_TRUE(has_line("did not load, back to the main menu"));
    EXPECT_TRUE(has_line("starting \"level/no-such-level.tc\""));
    stage->leave();
    EXPECT_EQ(list.count(), before);
    EXPECT_FALSE(stage->probe().overlay().paused());
    EXPECT_FALSE(stage->probe().run_flags().any(MissionStage::RunFlag::MenuOpen));
}

TEST_F(MissionTest, a_stage_that_goes_while_entered_leaves_no_listener_behind)
{
    start_log();
    std::strcpy(app->level_file(), "level/no-such-level.tc");
    game::ListenerList& list = game::World::instance().listeners();
    viz3::VisualWorld3D& visuals = viz3::VisualWorld3D::instance();
    const u32 before = list.count();
    const u32 scenes = visuals.scene_count();
    stage->set_up();
    stage->enter();
    ASSERT_EQ(list.count(), before + 1);
    // Gone without leave() or tear_down(): the next broadcast and scene pass must not reach it.
    stage.reset();
    EXPECT_EQ(list.count(), before);
    EXPECT_EQ(visuals.scene_count(), scenes);
    EXPECT_EQ(vfx::render_camera(), nullptr);
    list.notify(game::Event("quarn.HPDepleted"));
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

// A run without loading a level and without a player prototype: the start goes on with invalid
// handles, as it does for a prototype that does not spawn.
class MissionRunTest : public MissionTest {
protected:
    void SetUp() override
    {
        MissionTest::SetUp();
        start_log();
        app->set_difficulty(1);
        stage->start_mission("level/fixture.tc", false);
    }
};

TEST_F(MissionRunTest, a_start_without_a_player_runs_and_logs_its_start)
{
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
    EXPECT_TRUE(stage->probe().run_phase() != MissionStage::RunPhase::Idle);
    EXPECT_EQ(stage->probe().player_ctrl(), game::InvalidHandle);
    EXPECT_TRUE(has_line("starting \"level/fixture.tc\" ("));
    EXPECT_TRUE(has_line("{0} 00:00'00  level started"));
    EXPECT_TRUE(has_line("_player_ctrl.is_valid()"));
    EXPECT_TRUE(has_line("_player_weapon.is_valid()"));
    ASSERT_FALSE(record().music.empty());
    EXPECT_EQ(record().music.back(), "main");
    EXPECT_EQ(stage->probe().chip_drop().types.count(), 2u);
    // Starting again kills nothing twice and starts once more.
    stage->start_mission("level/fixture.tc", false);
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
    EXPECT_FLOAT_EQ(stage->probe().mission_time(), 0.0f);
}

TEST_F(MissionRunTest, finishing_succeeds_after_half_a_second_once)
{
    stage->probe().begin_finish();
    run(15); // 0.495 s
    EXPECT_FALSE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    run(1);
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    EXPECT_TRUE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded));
    run(10);
    EXPECT_EQ(stage->probe().end_count(), 1u);
    EXPECT_EQ(record().saves, 1u);
}

TEST_F(MissionRunTest, a_zero_limit_warning_interval_beeps_once_a_second)
{
    const f32 old = ParamDB.ui.hud.limit_warning_interval;
    ParamDB.ui.hud.limit_warning_interval = 0.0f;
    stage->probe().hud().limit_warning().shown = true;
    stage->probe().hud().limit_warning().level = 1.0f;
    record().sounds.clear();
    // At once, then at 1 s and 2 s: three beeps in the first three seconds.
    for (int i = 0; i < 64 * 3 - 1; ++i)
        stage->update(1000.0f / 64.0f);
    ParamDB.ui.hud.limit_warning_interval = old;
    int beeps = 0;
    for (const std::string& s : record().sounds)
        beeps += s == "limit-warning" ? 1 : 0;
    EXPECT_EQ(beeps, 3);
    const int warnings = logged_count("limit_warning_interval", 'W');
    EXPECT_GE(warnings, 1);
    ParamDB.ui.hud.limit_warning_interval = 0.0f;
    run(40);
    ParamDB.ui.hud.limit_warning_interval = old;
    EXPECT_EQ(logged_count("limit_warning_interval", 'W'), warnings);
}

TEST_F(MissionRunTest, no_music_leaves_the_group_and_tutorial_picks_tutor)
{
    DevConfig dev;
    dev.no_music = true;
    app->apply_dev_config(dev);
    record().music.clear();
    stage->start_mission("level/fixture.tc", false);
    run(3);
    EXPECT_TRUE(record().music.empty());
    app->apply_dev_config(DevConfig{});
    app->set_mode(vesk::GameMode::Tutorial);
    stage->start_mission("level/fixture.tc", false);
    ASSERT_FALSE(record().music.empty());
    EXPECT_EQ(record().music.back(), "tutor");
    record().music.clear();
    run(3);
    EXPECT_TRUE(record().music.empty());
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

class MissionResultsTest : public MissionTest {
protected:
    void SetUp() override
    {
        MissionTest::SetUp();
        devices.kb = &keyboard;
        ui::GameUI::instance().initialize(nullptr);
        ui::GameUI::reset(true);
        app->set_input_captured(false);
        app->set_mode(vesk::GameMode::Campaign);
        app->add_stage(&main_menu, StageMainMenu);
        app->add_stage(&world_map, StageWorldMap);
    }
    void show(u32 frames)
    {
        for (u32 i = 0; i < frames; ++i)
            stage->probe().draw_results(0.033f);
    }
    static u32 selected() { return ui::GameUI::last_frame() ? ui::GameUI::last_frame()->layer()->hover_id : 0u; }
    void tap(i32 vk)
    {
        keyboard.press(vk);
        show(2);
        keyboard.release(vk);
        show(2);
    }
    UiKeyboard keyboard;
    UiDevices devices;
    ScopedUiDevices scope{&devices};
    boards::ScopedService board;
    MenuStandIn main_menu;
    MenuStandIn world_map;
};

TEST_F(MissionResultsTest, success_selects_next_and_escape_gives_up)
{
    stage->end_mission(MissionStage::Result::Success);
    show(3);
    EXPECT_EQ(selected(), core::hash_string("lr.fwd"));
    EXPECT_FALSE(app->quit_requested());
    // Escape is Give Up after success too: under bypass_menu the application quits.
    DevConfig dev;
    dev.present = true;
    dev.bypass_menu = true;
    app->apply_dev_config(dev);
    tap(27);
    EXPECT_TRUE(app->quit_requested());
}

TEST_F(MissionResultsTest, failure_selects_retry_and_give_up_quits_under_bypass)
{
    DevConfig dev;
    dev.present = true;
    dev.bypass_menu = true;
    app->apply_dev_config(dev);
    stage->end_mission(MissionStage::Result::Failure);
    show(3);
    EXPECT_EQ(selected(), core::hash_string("lr.fwd"));
    tap(38); // up to Give Up
    EXPECT_EQ(selected(), core::hash_string("lr.giveup"));
    tap(13);
    EXPECT_TRUE(app->quit_requested());
}

TEST_F(MissionResultsTest, next_leaves_for_the_world_map_in_campaign_else_for_the_main_menu)
{
    struct Case {
        i32 mode;
        const app::Stage* to;
    } cases[] = {{1, &main_menu}, {0, &world_map}, {2, &main_menu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        stage = std::make_unique<MissionStage>(*app);
        stage->probe().set_mission_ops(recording_mission_ops());
        app->set_mode(vesk::GameMode(c.mode));
        stage->end_mission(MissionStage::Result::Success);
        show(3);
        tap(13);
        EXPECT_EQ(app->current_stage(), c.to);
        EXPECT_FALSE(app->quit_requested());
    }
}

TEST_F(MissionResultsTest, retry_starts_the_same_level_again_without_loading_it)
{
    start_log();
    stage->start_mission("level/fixture.tc", false);
    stage->end_mission(MissionStage::Result::Failure);
    show(3);
    RecordingOutput::clear();
    tap(13);
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
    EXPECT_FALSE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    EXPECT_TRUE(has_line("level stopped"));
    EXPECT_TRUE(has_line("starting \""));
    EXPECT_EQ(logged_count("did not load", 'E'), 0);
    EXPECT_EQ(app->current_stage(), nullptr);
    // The booking stays: the retry takes nothing back and saves nothing more.
    EXPECT_EQ(record().saves, 1u);
}

// The survival results: "loading..." while the board client fetches the ranks it asked for after
// the submission, then three rows around the player, the own rank in "score-self"; a board that
// fails or refuses shows "offline".
TEST_F(MissionResultsTest, survival_shows_the_ranks_around_the_player_once_the_board_answers)
{
    using boards::Notice;
    const u32 self = core::hash_string("score-self"), other = core::hash_string("score-other");
    // The survival submission takes the first answer, the statistics submission the second.
    struct Case {
        const char* what;
        std::vector<Notice> script;
        bool refuse;
        const char* waiting;
        std::vector<ShownText> rows;
    };
    const std::vector<Case> cases = {
        {"ranks around the player",
         {{Notice::Submitted},
          {Notice::Submitted},
          {Notice::SelfRank, 1234},
          {Notice::Ranks, 0, boards::page(1233, 3)}},
         false,
         "loading...",
         {{"#1'233", other},
          {"p1233", other},
          {"1'000", other},
          {"#1'234", self},
          {"p1234", self},
          {"990", self},
          {"#1'235", other},
          {"p1235", other},
          {"980", other}}},
        {"the top of a board of two",
         {{Notice::Submitted}, {Notice::Submitted}, {Notice::SelfRank, 1}, {Notice::Ranks, 0, boards::page(1, 2)}},
         false,
         "loading...",
         {{"#1", self}, {"p1", self}, {"1'000", self}, {"#2", other}, {"p2", other}, {"990", other}}},
        {"a failed submission", {{Notice::Failed}, {Notice::Submitted}}, false, "loading...", {{"offline", 0}}},
        {"a refused submission", {}, true, "offline", {{"offline", 0}}},
    };
    app->set_mode(vesk::GameMode::Survival);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stage = std::make_unique<MissionStage>(*app);
        stage->probe().set_mission_ops(recording_mission_ops());
        board.service.sent.clear();
        board.service.script.assign(c.script.begin(), c.script.end());
        board.service.refuse = c.refuse;
        stage->probe().score().set_score_for_test(5000);
        stage->end_mission(MissionStage::Result::Success);
        ASSERT_FALSE(board.service.sent.empty());
        EXPECT_EQ(board.service.sent[0], "submit " + std::to_string(core::hash_string("survival0")) + " 5000");
        show(1);
        std::vector<ShownText> texts = shown_texts();
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0].text, "Survived 0 m");
        EXPECT_EQ(texts[0].style, core::hash_string("mission-survival"));
        EXPECT_EQ(texts[1].text, "Score : 5'000");
        EXPECT_EQ(texts[2].text, c.waiting);
        board.service.run();
        show(1);
        texts = shown_texts();
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(std::vector<ShownText>(texts.begin() + 2, texts.end()), c.rows);
        EXPECT_EQ(selected(), core::hash_string("lr.fwd"));
        board.service.script.clear();
        board.service.refuse = false;
    }
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

// ---- Runs on the fixture level with a spawned player

// What a run draws from the class-wide generators of the behaviours and the placement part: one
// number from each, after a second of flight, and where the player is then.
struct ClassDraws {
    std::vector<u32> numbers;
    Vector3 player;
};

// Two runs of the fixture level from the same start: the first draws from every class-wide
// generator (as the spawners, props, drones, encounters and placements of a level would), the
// second, started again in the same process, draws the same numbers at the same point of flight.
TEST_F(MissionFlightTest, a_level_flown_twice_from_the_same_start_draws_the_same_class_wide_numbers)
{
    Random* const generators[] = {&vesk::PickupSpawn::start_random(),      &vesk::PickupSpawn::offset_random(),
                                  &vesk::BreakableObstacle::turn_random(), &vesk::BreakableObstacle::lift_random(),
                                  &vesk::BreakableObstacle::drop_random(), &vesk::Drone_Hover::class_random(),
                                  &vesk::Drone_Lurk::class_random(),       &vesk::EncounterSlide5::lane_random(),
                                  &quarn::PlacementPart::random()};
    EXPECT_GE(quarn::ClassRandom::count(), u32(sizeof generators / sizeof generators[0]));
    auto fly = [&](bool again) {
        if (again)
            start();
        else
            enter();
        tick(64);
        ClassDraws d;
        for (Random* r : generators)
            d.numbers.push_back(r->next_u32());
        d.player = player_at();
        tick(64);
        return d;
    };
    const ClassDraws first = fly(false);
    const ClassDraws second = fly(true);
    EXPECT_EQ(second.numbers, first.numbers);
    EXPECT_EQ(second.player.z, first.player.z);
    // A generator left unreset would go on where the first run stopped.
    Random fresh;
    EXPECT_EQ(first.numbers[0], fresh.next_u32());
}

TEST_F(MissionFlightTest, a_run_starts_on_the_level_with_every_part_and_flies)
{
    enter();
    ASSERT_NE(stage->probe().player(), game::InvalidHandle);
    EXPECT_NE(stage->probe().player_ctrl(), game::InvalidHandle);
    EXPECT_NE(stage->probe().player_mesh(), game::InvalidHandle);
    EXPECT_NE(stage->probe().player_motion_add(), game::InvalidHandle);
    EXPECT_NE(stage->probe().player_weapon(), game::InvalidHandle);
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
    EXPECT_STREQ(stage->probe().level_name(), "fixture");
    EXPECT_STREQ(stage->probe().key_word(), "FIXTURE");
    EXPECT_EQ(stage->probe().material_drop().types.count(), 2u);
    EXPECT_GT(quarn::game().placed_tile_count(), 0u);
    const Vector3 before = player_at();
    tick(64);
    EXPECT_FLOAT_EQ(stage->probe().mission_time(), 1.0f);
    EXPECT_GT(player_at().z, before.z);
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

TEST_F(MissionFlightTest, fuel_and_boss_state_pick_pulse_light_and_music)
{
    struct Case {
        const char* name;
        f32 fuel;
        vesk::MissionBossFight::Flag boss;
        i32 mode;
        bool armed;
        f32 level, light;
        const char* music; // null: no group set
        int beeps;         // "fuel-warning" in one second
    } cases[] = {
        {"half", 50.0f, {}, 0, false, 0.0f, 1.0f, "main", 0},
        {"empty", 0.0f, {}, 0, true, 1.0f, 0.1f, "main", 7},
        {"boss appearing", 80.0f, vesk::MissionBossFight::Flag::BossFight | vesk::MissionBossFight::Flag::BossAppearing,
         0, false, 0.0f, 1.0f, "main-b", 0},
        {"boss fight only", 80.0f, vesk::MissionBossFight::Flag::BossFight, 0, false, 0.0f, 1.0f, "main", 0},
        {"tutorial", 50.0f, {}, 2, false, 0.0f, 1.0f, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->set_mode(vesk::GameMode(c.mode));
        enter();
        set_fuel(c.fuel, 100.0f);
        // The case's boss state as the world announces it: a boss spawned far ahead, then its
        // appearance.
        using Flag = vesk::MissionBossFight::Flag;
        if ((u8(c.boss) & u8(Flag::BossFight)) != 0) {
            game::Handle boss = game::InvalidHandle;
            game::SpawnEntityAt(&boss, ShortName("shot"), Matrix4::make_translation(0.0f, 0.0f, 5000.0f));
            game::Event spawned("vesk.BossSpawned");
            spawned.add_object_prop(core::hash_string("entity"), "entity", boss);
            stage->probe().on_event(spawned);
        }
        if ((u8(c.boss) & u8(Flag::BossAppearing)) != 0)
            stage->probe().on_event(game::Event("vesk.BossAppearing"));
        ASSERT_EQ(stage->probe().bosses().state().bits, u8(c.boss));
        record() = MissionRecord{};
        update_only();
        EXPECT_EQ(stage->probe().hud().fuel_warning().armed(), c.armed);
        if (c.armed) {
            EXPECT_FLOAT_EQ(stage->probe().hud().fuel_warning().level, c.level);
        }
        ASSERT_FALSE(record().light_scales.empty());
        EXPECT_NEAR(record().light_scales.back(), c.light, 1e-6f);
        if (c.music != nullptr) {
            ASSERT_EQ(record().music.size(), 1u);
            EXPECT_EQ(record().music.back(), c.music);
        } else {
            EXPECT_TRUE(record().music.empty());
        }
        update_only(63);
        EXPECT_EQ(std::count(record().sounds.begin(), record().sounds.end(), "fuel-warning"), c.beeps);
        EXPECT_EQ(record().music.size(), c.music != nullptr ? 64u : 0u);
        stage->leave();
    }
}

TEST_F(MissionFlightTest, the_fuel_warning_refuses_a_period_of_0_or_less)
{
    struct Restore {
        vesk::Param::HudWarning old = ParamDB.ui.hud_warning;
        ~Restore() { ParamDB.ui.hud_warning = old; }
    } restore;
    ParamDB.ui.hud_warning.min_period = 0.0f;
    ParamDB.ui.hud_warning.max_period = 0.5f;
    start_log();
    enter();
    EXPECT_EQ(stage->probe().hud().fuel_warning().min_period, vesk::Param::HudWarning::DefaultMinPeriod);
    EXPECT_EQ(stage->probe().hud().fuel_warning().max_period, 0.5f);
    EXPECT_GE(logged_count("hud_warning min_period 0 is no period", 'W'), 1);
    EXPECT_EQ(logged_count("max_period", 'W'), 0);
    stage->leave();
}

TEST_F(MissionFlightTest, a_death_fall_ends_the_run_once_with_failure)
{
    enter();
    tick(8);
    vesk::FlyCtrlPart::request_death_fall(stage->probe().player_ctrl());
    stage->probe().set_dying();
    u32 steps = 0;
    while (stage->probe().run_phase() != MissionStage::RunPhase::Ended && steps < 64 * 20) {
        tick();
        ++steps;
        if (steps == 10)
            stage->probe().set_dying(); // a second death on the way down
    }
    ASSERT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    EXPECT_FALSE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded));
    stage->probe().set_dying();
    tick(64);
    EXPECT_EQ(stage->probe().end_count(), 1u);
    EXPECT_EQ(record().saves, 1u);
}

TEST_F(MissionFlightTest, with_the_dashboard_nothing_streams_or_scores_but_the_countdown_runs)
{
    enter();
    tick(32);
    const f32 score_time = stage->probe().score().time();
    const f32 distance = quarn::game().distance();
    const u32 tiles = quarn::game().placed_tile_count();
    // The dashboard opened by its developer key (the clock runs on for the countdown).
    app->set_input_captured(false);
    stage->key_up(192);
    ASSERT_TRUE(stage->probe().dashboard_active());
    core::timeline().set_frozen(false);
    set_fuel(0.0f, 100.0f);
    record() = MissionRecord{};
    stage->probe().begin_finish();
    tick(31); // 0.484 s
    EXPECT_FLOAT_EQ(stage->probe().score().time(), score_time);
    EXPECT_FLOAT_EQ(quarn::game().distance(), distance);
    EXPECT_EQ(quarn::game().placed_tile_count(), tiles);
    EXPECT_GT(std::count(record().sounds.begin(), record().sounds.end(), "fuel-warning"), 1);
    EXPECT_FALSE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    tick(2);
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    EXPECT_TRUE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded));
    stage->key_up(192);
    EXPECT_FALSE(stage->probe().dashboard_active());
}

// The end's log lines on a flown run: the failure's reason from the fuel cut to a whole number,
// the distance grouped, the difficulty's name; in Survival the score goes to the board and the
// results are titled with the distance.
TEST_F(MissionFlightTest, the_end_logs_reason_distance_and_difficulty_and_survival_submits)
{
    boards::ScopedService board;
    struct Case {
        i32 mode;
        f32 fuel;
        const char* why;
    } cases[] = {{1, 0.7f, "Fuel Depleted"},
                 {1, 0.0f, "Fuel Depleted"},
                 {0, 1.0f, "Ship Destroyed"},
                 {2, 0.9f, "Fuel Depleted"}};
    enter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fuel);
        app->set_mode(vesk::GameMode(c.mode));
        start();
        start_log();
        // The board's requests go unanswered: each case starts with idle clients.
        Common::survival_board().reset();
        vesk::stat_board().reset();
        board.service.sent.clear();
        // 1'234.9 m down the track: the start's track reference is the origin.
        const Vector3 at = player_at();
        cam::Camera camera = stage->probe().camera();
        quarn::game().update(camera, Matrix4::make_translation(at.x, at.y, 1234.9f), 10.0f);
        ASSERT_NEAR(quarn::game().distance(), 1234.9f, 0.01f);
        set_fuel(c.fuel, 100.0f);
        stage->probe().score().set_score_for_test(4321);
        stage->end_mission(MissionStage::Result::Failure);
        EXPECT_TRUE(has_line((std::string("mission failed : ") + c.why).c_str()));
        EXPECT_TRUE(has_line("survived 1'234 meters"));
        EXPECT_TRUE(has_line("difficulty : Pilot"));
        EXPECT_TRUE(has_line("score      : 4'321"));
        const std::string submit = "submit " + std::to_string(core::hash_string("survival0")) + " 4321";
        EXPECT_EQ(std::count(board.service.sent.begin(), board.service.sent.end(), submit), c.mode == 1 ? 1 : 0);
        stage->probe().draw_results(0.033f);
        if (c.mode == 1) {
            EXPECT_TRUE(shows_text("Survived 1'234 m"));
        } else {
            EXPECT_FALSE(shows_text("Survived 1'234 m"));
        }
    }
}

// Leaving the stage with the pause menu open (a stage switch from under it): the next enter runs
// unpaused, with the menu closed and the clock going.
TEST_F(MissionFlightTest, leaving_with_the_pause_menu_open_enters_again_unpaused)
{
    enter();
    stage->open_pause_menu();
    stage->probe().update_overlay(Dt);
    ASSERT_TRUE(stage->probe().overlay().paused());
    ASSERT_TRUE(stage->probe().run_flags().any(MissionStage::RunFlag::MenuOpen));
    ASSERT_TRUE(core::timeline().is_frozen());
    stage->leave();
    EXPECT_FALSE(core::timeline().is_frozen());
    enter();
    EXPECT_FALSE(stage->probe().overlay().paused());
    EXPECT_FALSE(stage->probe().run_flags().any(MissionStage::RunFlag::MenuOpen));
    EXPECT_EQ(stage->probe().overlay().menu().bits, 0u);
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
    const f32 z = player_at().z;
    tick(32);
    EXPECT_GT(stage->probe().score().time(), 0.0f);
    EXPECT_GT(player_at().z, z);
    stage->leave();
}

// A developer's free look (Tab) holds streaming and score back; a restart of either kind ends it
// and the run streams and scores again.
TEST_F(MissionFlightTest, a_restart_ends_the_free_look_and_the_run_streams_and_scores_again)
{
    DevConfig dev;
    dev.present = true;
    app->apply_dev_config(dev);
    app->set_input_captured(false);
    enter();
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load);
        stage->key_up(9); // Tab
        ASSERT_TRUE(stage->probe().free_look_active());
        const f32 held = stage->probe().score().time();
        tick(16);
        EXPECT_FLOAT_EQ(stage->probe().score().time(), held);
        stage->restart(load);
        EXPECT_FALSE(stage->probe().free_look_active());
        EXPECT_TRUE(stage->probe().fly_camera().state_flag());
        tick(16);
        EXPECT_GT(stage->probe().score().time(), 0.0f);
        EXPECT_GT(quarn::game().distance(), 0.0f);
    }
}

TEST_F(MissionFlightTest, starts_and_restarts_keep_or_clear_what_they_should)
{
    app->set_difficulty(1);
    enter();
    const game::Handle first = stage->probe().player();
    EXPECT_TRUE(has_line("starting \"level/fixture.tc\" (Pilot)"));
    EXPECT_TRUE(has_line("{0} 00:00'00  level started"));
    // The limits are above the tile's path (at height 1): the file's ceiling 12 gives 13.
    EXPECT_FLOAT_EQ(stage->probe().world_limit_y()[1], 13.0f);
    // Twice in a row: the first player is gone before the second spawns.
    start();
    EXPECT_FALSE(game::IsEntityAlive(first));
    EXPECT_TRUE(game::IsEntityAlive(stage->probe().player()));
    EXPECT_NE(stage->probe().player(), first);
    // The tutorial's ceiling is 75 whatever the file says.
    app->set_mode(vesk::GameMode::Tutorial);
    start();
    EXPECT_FLOAT_EQ(stage->probe().world_limit_y()[1], 76.0f);
    app->set_mode(vesk::GameMode::Campaign);

    // A level without material drops keeps the picker's weights; a hardcore level's restart
    // without loading keeps the level and key word and clears hardcore.
    const std::string plain =
        level_variant("plain.tc", {{"type:n = 2010", "type:n = 2020"},
                                   {"material_drop\n    {\n        type:n = 2011\n        weight:n = 1\n    }", ""}});
    stage->start_mission(plain.c_str(), true);
    ASSERT_EQ(stage->probe().material_drop().types.count(), 1u);
    const std::string bare =
        level_variant("bare.tc", {{"material_drop\n    {\n        type:n = 2010\n        weight:n = 3\n    }", ""},
                                  {"material_drop\n    {\n        type:n = 2011\n        weight:n = 1\n    }", ""},
                                  {"key_word:s = \"FIXTURE\"", "key_word:s = \"BARE\"\n        hardcore_mode:n = 1"}});
    stage->start_mission(bare.c_str(), true);
    EXPECT_EQ(stage->probe().material_drop().types.count(), 0u);
    EXPECT_EQ(stage->probe().material_drop().weights.count(), 0u);
    EXPECT_TRUE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Hardcore));
    EXPECT_STREQ(stage->probe().key_word(), "BARE");
    stage->restart(false);
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
    EXPECT_STREQ(stage->probe().key_word(), "BARE");
    EXPECT_STREQ(stage->probe().level_name(), "bare");
    EXPECT_FALSE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Hardcore));
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

// ---- The sky

TEST(MissionSky, colours_blend_toward_the_background_and_clamp_their_intensities)
{
    const u32 fog = Color(0.2f, 0.4f, 0.6f, 1.0f).to_rgba32();
    const u32 white = 0xFFFFFFFFu;
    const u32 red = Color(1.0f, 0.0f, 0.0f, 1.0f).to_rgba32();
    struct Case {
        f32 intensity, lite_r, object_a;
    } cases[] = {{0.5f, 0.6f, 0.5f}, {2.0f, 1.0f, 1.0f}, {-1.0f, 0.2f, 0.0f}, {std::nanf(""), 0.2f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intensity);
        const vesk::MissionView::SkyColors s =
            vesk::MissionView::sky_colors(fog, white, c.intensity, red, c.intensity, red, 0.25f);
        EXPECT_NEAR(s.base_dark[0], 0.2f, 0.01f);
        EXPECT_NEAR(s.base_dark[2], 0.6f, 0.01f);
        EXPECT_NEAR(s.base_lite[0], c.lite_r, 0.01f);
        EXPECT_NEAR(s.base_lite[3], 1.0f, 0.01f);
        EXPECT_NEAR(s.object1[0], 1.0f, 0.01f);
        EXPECT_NEAR(s.object1[1], 0.0f, 0.01f);
        EXPECT_FLOAT_EQ(s.object1[3], c.object_a);
        EXPECT_FLOAT_EQ(s.object2[3], 0.25f);
    }
}

TEST_F(MissionFlightTest, the_sky_follows_the_camera_just_inside_the_far_plane)
{
    EXPECT_NE(stage->probe().scene(), nullptr);
    enter();
    EXPECT_TRUE(stage->probe().scene()->contains(&stage->probe().sky()));
    ParamDB.base_camera.far_plane = 5000.0f;
    // Where the chase camera stands after a step behind the player.
    tick();
    const Vector3 eye = stage->probe().camera().get_position();
    ASSERT_GT(std::fabs(eye.y) + std::fabs(eye.z), 1.0f);
    stage->set_render_constants();
    const Matrix4& m = stage->probe().sky().local_xform();
    EXPECT_NEAR(m.get_scale().x, 9950.0f, 0.01f);
    EXPECT_NEAR(m.get_scale().y, 9950.0f, 0.01f);
    EXPECT_NEAR(m.get_translation().x, eye.x, 1e-3f);
    EXPECT_NEAR(m.get_translation().y, eye.y - 2985.0f, 1e-2f);
    EXPECT_NEAR(m.get_translation().z, eye.z, 1e-3f);
    stage->leave();
    EXPECT_FALSE(stage->probe().scene()->contains(&stage->probe().sky()));
    stage->tear_down();
    EXPECT_EQ(stage->probe().scene(), nullptr);
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

// ---- The flight hook and the game-stats box

TEST(MissionValues, game_stats_text_groups_the_distance_and_keeps_minutes_past_an_hour)
{
    quarn::Game::Status status;
    status.placed_tile_count = 3;
    status.tile_instance_count = 5;
    status.section_index = 1;
    status.placed_length = 40.7f;
    status.section_length = 120.2f;
    status.text = "{004} straight";
    CharBuffer<320> text;
    vesk::MissionView::format_game_stats(status, 12345.9f, 3725.0f, text);
    EXPECT_STREQ(text.c_str(), "Game-stats:\n  tile count       : 3\n  tile-inst count  : 5\n"
                               "  cur.distance     : 12'345\n  section          : [1]  40 / 120\n"
                               "  cur.tile         : {004} straight\n  time             : 62:05");
    vesk::MissionView::format_game_stats(quarn::Game::Status{}, 0.0f, 0.0f, text);
    EXPECT_NE(std::strstr(text.c_str(), "time             : 00:00"), nullptr);
}

TEST_F(MissionFlightTest, the_flight_hook_shares_the_player_camera_and_flow_socket)
{
    enter();
    tick(16);
    const Vector3 p = player_at();
    EXPECT_NEAR(quarn::HudPart::view_point().z, p.z, 0.5f);
    EXPECT_NEAR(quarn::HudPart::view_point().x, p.x, 0.5f);
    Matrix4 socket;
    ASSERT_TRUE(game::SkeletalMeshPart::socket_world_xform(stage->probe().player_mesh(), "flow", 0, socket));
    const Vector3 s = vesk::Behaviours::flow_socket_matrix().get_translation();
    EXPECT_NEAR(s.z, socket.get_translation().z, 0.5f);
    EXPECT_NEAR(s.y, socket.get_translation().y, 0.5f);
    const Vector3 f = stage->probe().camera().get_direction();
    EXPECT_NEAR(vesk::Behaviours::camera_axis(2).z, f.z, 1e-3f);
    EXPECT_NEAR(vesk::Behaviours::camera_axis(2).y, f.y, 1e-3f);
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

TEST_F(MissionTest, render_hooks_report_a_wrong_list_count_and_go_on)
{
    stage->render_scene(nullptr, 0);
    stage->render_overlay(nullptr, 0);
    EXPECT_TRUE(logged('E', "packet_list.count() == 1"));
    EXPECT_TRUE(logged('E', "packet_list.count() == 2"));
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

TEST_F(MissionFlightTest, equipped_fuel_chips_raise_the_players_maximum_at_the_start)
{
    Common::current_profile().chip_capacity = 1000;
    for (i32 type : {1010, 1016, 1020}) {
        const i32 uid = Common::add_item(type);
        ASSERT_NE(uid, 0) << type;
        ASSERT_TRUE(Common::equip_chip(uid)) << type;
    }
    enter();
    // The mount's 500 and 5 % + 35 % of it; the third chip adds no fuel.
    EXPECT_FLOAT_EQ(vesk::FlyCtrlPart::max_fuel(stage->probe().player_ctrl()), 700.0f);
    EXPECT_FLOAT_EQ(vesk::FlyCtrlPart::fuel(stage->probe().player_ctrl()), 700.0f);
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

// The end sequence flown without input, through the world and its trigger volumes: the last
// section's landing tile places the game's own markers ("pre-end" at its entrance, "finish" on the
// landing place, "level-end" beyond it), each on its own spot; the level's end tells the mission
// where to slow down, the warning takes the controls, the finish ends the run with success.
TEST_F(MissionFlightTest, the_end_sequence_flown_without_input_ends_the_run_in_success)
{
    load_prototypes(TARNEL_SOURCE_DIR "/content/config/entity/level-markers.tc");
    const std::string level = landing_level("ending.tc");
    enter();
    stage->start_mission(level.c_str(), true);
    ASSERT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
    u32 steps = 0, pre_end_at = 0;
    while (stage->probe().run_phase() != MissionStage::RunPhase::Ended && steps < 64 * 60) {
        tick_physics();
        ++steps;
        if (pre_end_at == 0 && stage->probe().rules_flags().any(MissionStage::RulesFlag::PreEnd))
            pre_end_at = steps;
    }
    ASSERT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Ended) << "at z " << player_at().z;
    EXPECT_TRUE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded));
    EXPECT_EQ(stage->probe().end_count(), 1u);
    // The end where "level-end" stands on the landing tile (which begins where a tile of 20
    // ends), the warning first; the run ended over the landing place, short of that end.
    EXPECT_TRUE(stage->probe().rules_flags().any(MissionStage::RulesFlag::EndApproach));
    const f32 tile = stage->probe().end_position().z - 14.0f;
    EXPECT_GE(tile, 20.0f);
    EXPECT_NEAR(std::fmod(tile, 20.0f), 0.0f, 1e-3f);
    EXPECT_GT(pre_end_at, 0u);
    EXPECT_GT(player_at().z, tile + 8.0f);
    EXPECT_LT(player_at().z, tile + 14.0f);
}

} // namespace
} // namespace tarnel::test
