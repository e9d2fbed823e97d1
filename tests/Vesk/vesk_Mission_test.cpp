// The mission stage: its support types, the start's fuel chips, the update's warnings and end
// checks, the render hooks' values, the end booked once with its results, and the test switches.
#include "MissionFixture.h"

#include "Core/LogRecorder.h"
#include "Core/log/Log.h"
#include "Vesk/vesk_MissionTypes.h"

#include <cmath>
#include <cstring>

namespace tarnel::test {
namespace {

// The recorder is installed once per process and then kept, since the tests share it. Clearing
// comes last, so that whatever opening the session logs is gone before the test looks for its own
// lines.
void start_log()
{
    static bool installed = false;
    if (!installed) {
        RecordingOutput::install();
        installed = true;
    }
    if (!log::is_session_open())
        log::session_open();
    RecordingOutput::lines().clear();
}

// Matches a part of a line at any level. Use logged_count where the level or the number of lines
// matters.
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

// ---- Support types

TEST(MissionTypes, warning_pulse_levels_periods_and_beeps)
{
    WarningPulse p;
    // 100 lies past the upper end of 50, so (50 - 100) / 50 would be -1. The level has to stop at
    // 0, which gives the longest period used here.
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
    // One period is 9.6 steps. After the beep of the first step, six more fall due inside the
    // second, at 0.15, 0.30, 0.45, 0.60, 0.75 and 0.90 s.
    EXPECT_EQ(beeps, 7);
    r.disarm();
    // The step of 1 s is far longer than the 0.15 s period, so an armed warning would beep here.
    EXPECT_FALSE(r.advance(1.0f));
}

TEST(MissionTypes, tutorial_queue_and_removal_refuse_overflow)
{
    start_log();
    // A record holds eight lines; the last record is the one shown, hints go to the front.
    TutorialTextQueue q;
    // One string becomes one record, split into lines at each newline.
    q.push("one\ntwo", 1.0f);
    q.insert(0, "hint", 1.5f);
    ASSERT_EQ(q.size(), 2u);
    // The hint has one line, so a size of 2 shows that inserting at index 0 left the pushed record
    // as the shown one.
    ASSERT_EQ(q.shown()->size(), 2u);
    EXPECT_STREQ(q.shown()->line[1].c_str(), "two");
    // Ten lines go into a record of eight: the first eight stay, the last two are dropped with a
    // logged check, and the push itself still counts.
    q.push("1\n2\n3\n4\n5\n6\n7\n8\nninth\ntenth", 0.5f);
    EXPECT_EQ(q.shown()->size(), TutorialText::MaxSize);
    EXPECT_STREQ(q.shown()->line[7].c_str(), "8");
    EXPECT_TRUE(has_line("_size < MaxSize"));
    // The two pops take the eight-line record and then "one, two" from the back, which leaves the
    // hint that was inserted at the front.
    q.pop_shown();
    q.pop_shown();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_STREQ(q.shown()->line[0].c_str(), "hint");
    EXPECT_FLOAT_EQ(q.shown()->time, 1.5f);

    int items[5] = {0, 1, 2, 3, 4};
    // Removing two entries from index 1 closes the gap: 0 1 2 3 4 becomes 0 3 4, and the return
    // value is the new count.
    EXPECT_EQ(remove_entries(items, 5, 1, 2), 3u);
    EXPECT_EQ(items[1], 3);
    EXPECT_EQ(items[2], 4);
    // Five entries from index 2 run past the three in use (2 + 5 = 7). The removal is cut at the
    // end, so one entry goes, two stay, and the failed check is logged.
    EXPECT_EQ(remove_entries(items, 3, 2, 5), 2u);
    EXPECT_TRUE(has_line("at + count < _used"));
}

// ---- Start, update and render values

TEST(MissionValues, fuel_chips_end_approach_and_post_effect)
{
    const u32 chips[2] = {1010, 1016};
    // The two chips together raise 200 to 280.
    EXPECT_FLOAT_EQ(MissionStage::fuel_with_chips(200.0f, chips, 2), 280.0f);
    // The fraction is cut off, not rounded: 99.7 gives 99. A null list is fine with a count of 0.
    EXPECT_FLOAT_EQ(MissionStage::fuel_with_chips(99.7f, nullptr, 0), 99.0f);
    const u32 other[1] = {1020};
    EXPECT_FLOAT_EQ(MissionStage::fuel_with_chips(100.0f, other, 1), 100.0f);

    EXPECT_NEAR(MissionStage::end_approach_factor(2.0f), 0.15f, 1e-6f);
    // 76 is halfway between 2 and 150, so the factor is halfway between 0.15 and 1: 0.15 + 0.5 *
    // 0.85 = 0.575. Below 2, as with -5, it stays at 0.15.
    EXPECT_NEAR(MissionStage::end_approach_factor(76.0f), 0.575f, 1e-6f);
    EXPECT_NEAR(MissionStage::end_approach_factor(150.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(MissionStage::end_approach_factor(-5.0f), 0.15f, 1e-6f);

    // In all three rows y equals 0.57 - 0.9 * vr, so vr = -1 gives 1.47: the centre may lie
    // outside 0..1. An hr of either sign puts x below 0.5.
    struct Case {
        f32 hr, vr, x, y;
    } cases[] = {{0.0f, 0.0f, 0.5f, 0.57f}, {1.0f, -1.0f, 0.0f, 1.47f}, {-0.5f, 0.5f, 0.1f, 0.12f}};
    for (const Case& c : cases) {
        const Vector2 b = MissionStage::blur_center(c.hr, c.vr);
        EXPECT_NEAR(b.x, c.x, 1e-5f) << c.hr << " " << c.vr;
        EXPECT_NEAR(b.y, c.y, 1e-5f) << c.hr << " " << c.vr;
    }
    // The used part of a larger texture, per axis: 1280 / 2048 = 0.625 and 720 / 1024 = 0.703125.
    const Vector2 ts = MissionStage::texcoord_scale(Vector2i(1280, 720), Vector2i(2048, 1024));
    EXPECT_FLOAT_EQ(ts.x, 0.625f);
    EXPECT_FLOAT_EQ(ts.y, 0.703125f);
    CharBuffer<16> t;
    // 3725 s is 62 * 60 + 5. Minutes go on past 59, as there is no field for hours.
    MissionStage::format_game_time(3725.0f, t);
    EXPECT_STREQ(t.c_str(), "62:05");
    MissionStage::format_game_time(0.0f, t);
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
    // More than eight times is not an error: the first eight are kept and the text is still
    // accepted.
    ASSERT_TRUE(s.parse_hold_at("a@1,2,3,4,5,6,7,8,9,10"));
    EXPECT_EQ(s.hold_count, 8u);
    EXPECT_EQ(s.hold_ms[7], 8u);
    const char* bad[] = {"level", "@100", "level@", "level@12x", "level@1,,2", "level@-5", "level@1,"};
    for (const char* b : bad) {
        // Cleared for each text, so that the count below is the warnings of this text alone.
        RecordingOutput::lines().clear();
        EXPECT_FALSE(s.parse_hold_at(b)) << b;
        // The first bad text arrives while eight times from the list above are still held, so a
        // refusal must also empty the old list.
        EXPECT_EQ(s.hold_count, 0u) << b;
        EXPECT_EQ(logged_count("--hold_at", 'W'), 1) << b;
    }
}

// ---- The stage without a run

TEST_F(MissionTest, no_run_no_end)
{
    start_log();
    // No run: the finish countdown belongs to a running run, so nothing ends.
    stage->begin_finish();
    run(1);
    EXPECT_EQ(stage->end_count(), 0u);
    EXPECT_FALSE(stage->state() & MissionStage::Ended);
}

TEST_F(MissionTest, end_is_booked_once_with_energy_and_unlocks)
{
    start_log();
    // The level played is at (1, 1). Success unlocks the cells beside it, (0, 1), (2, 1) and (1,
    // 0), while (5, 5) touches none of them and stays locked.
    set_cells({{1, 1, true, true}, {0, 1, false, false}, {2, 1, false, false}, {1, 0, false, false},
               {5, 5, false, false}});
    app->set_mode(0);
    const i32 before = Common::energy();
    stage->score().set_score_for_test(5000);
    stage->end_mission(MissionStage::ResultSuccess);
    // Counts are taken after the first end and compared after the second, because the session's
    // echo may make one message into several lines.
    const int ends = logged_count("survived to the end", 'p');
    const int scores = logged_count("score      : 5'000", 'p');
    EXPECT_GE(ends, 1);
    // A different result on purpose: if the second end were booked, it would show as a "mission
    // failed" line and not just as a repeat.
    stage->end_mission(MissionStage::ResultFailure);
    EXPECT_EQ(stage->end_count(), 1u);
    EXPECT_EQ(stage->save_count(), 1u);
    EXPECT_EQ(record().saves, 1u);
    // Energy is shared by the whole program, so the test compares the difference. The same 5000
    // points pay 4 on a failed end in end_results_by_mode, so success adds 128 here.
    EXPECT_EQ(Common::energy() - before, 132);
    EXPECT_EQ(stage->results().energy, 132u);
    EXPECT_FALSE(Common::level_is_new_at(1, 1));
    EXPECT_TRUE(Common::level_unlocked_at(0, 1));
    EXPECT_TRUE(Common::level_unlocked_at(2, 1));
    EXPECT_TRUE(Common::level_unlocked_at(1, 0));
    EXPECT_FALSE(Common::level_unlocked_at(5, 5));
    // The second end adds no line.
    EXPECT_EQ(logged_count("survived to the end", 'p'), ends);
    EXPECT_EQ(logged_count("score      : 5'000", 'p'), scores);
    EXPECT_EQ(logged_count("mission failed", 'p'), 0);
    // Nothing was collected, so the Energy line stands alone.
    ASSERT_EQ(stage->results().ui_line_cnt, 1u);
    EXPECT_STREQ(stage->results().ui_line[0].name.c_str(), "Energy");
    EXPECT_STREQ(stage->results().ui_line[0].value.c_str(), "132");
    ASSERT_FALSE(record().music.empty());
    EXPECT_EQ(record().music.back(), "pause");
}

TEST_F(MissionTest, end_results_by_mode)
{
    struct Case {
        i32 mode, result, score, energy;
        const char* line;
    } cases[] = {
        {0, 2, 5000, 4, "mission failed : Ship Destroyed"},
        {0, 3, 12345, 12, "mission failed : Abort"},
        {1, 1, 5000, 0, "survived to the end"},
        {2, 1, 5000, 0, "survived to the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        start_log();
        // An end is booked once per stage, so each row needs a new one, and the new stage needs
        // its recording seams set again before it ends.
        stage = std::make_unique<MissionStage>(*app);
        stage->set_seams(recording_seams());
        app->set_mode(c.mode);
        set_cells({{1, 1, true, true}, {0, 1, false, false}});
        const i32 before = Common::energy();
        stage->score().set_score_for_test(c.score);
        stage->end_mission(c.result);
        EXPECT_TRUE(has_line(c.line));
        // Mode 0 pays even for a failed run: 4 for 5000 points and 12 for 12345. Modes 1 and 2 pay
        // nothing, though their rows succeed.
        EXPECT_EQ(Common::energy() - before, c.mode == 0 ? c.energy : 0);
        // The neighbour stays locked in every row: the mode 0 rows fail, and success in mode 1 or
        // 2 unlocks nothing.
        EXPECT_FALSE(Common::level_unlocked_at(0, 1));
        // Ending a mode 2 mission successfully also marks the tutorial as done.
        if (c.mode == 2)
            EXPECT_FALSE(Common::needs_tutorial());
        EXPECT_EQ(record().music.back(), c.result == 1 ? "pause" : "defeat");
        EXPECT_TRUE(has_line("difficulty : "));
        if (c.score == 12345)
            EXPECT_TRUE(has_line("score      : 12'345"));
    }
}

TEST_F(MissionTest, result_lines_list_chips_first_and_keep_sixteen)
{
    start_log();
    app->set_mode(0);
    stage->add_collected_item(2001, 3);
    stage->add_collected_item(1010, 1);
    stage->add_collected_item(2002, 1);
    stage->add_collected_item(1011, 1);
    stage->add_collected_item(1012, 1);
    stage->add_collected_item(2001, 2);
    stage->end_mission(MissionStage::ResultSuccess);
    const MissionStage::LevelResults& r = stage->results();
    // Six adds make five items, as the two of 2001 share one entry. With the Energy line at index
    // 0 that is six lines: chips at 1 to 3, materials at 4 and 5.
    ASSERT_EQ(r.ui_line_cnt, 6u);
    for (u32 i = 1; i <= 3; ++i)
        EXPECT_EQ(r.ui_line[i].icon, ShortName("icon-chip")) << i;
    EXPECT_EQ(r.ui_line[4].icon, ShortName("icon-material"));
    // 3 + 2 of item 2001, added at different times.
    EXPECT_STREQ(r.ui_line[4].value.c_str(), "x5");
    EXPECT_STREQ(r.ui_line[5].value.c_str(), "x1");

    // Sixteen items: the Energy line and fifteen of them; the sixteenth is left off.
    stage = std::make_unique<MissionStage>(*app);
    stage->set_seams(recording_seams());
    for (u32 i = 0; i < 17; ++i)
        stage->add_collected_item(1010 + (i % 5), 1);
    // Unlike the material above, repeated chips take an entry each: 17 adds of five ids fill all
    // 16 entries and the last add is refused.
    EXPECT_EQ(stage->results().item_count, 16u);
    // Drops what the refused add logged, so that the error counted below comes from building the
    // result lines.
    RecordingOutput::lines().clear();
    stage->end_mission(MissionStage::ResultSuccess);
    EXPECT_EQ(stage->results().ui_line_cnt, 16u);
    EXPECT_GE(logged_count("_level_results.ui_line_cnt <", 'E'), 1);
}

TEST_F(MissionTest, tear_down_without_a_run_ends_nothing)
{
    stage->tear_down();
    EXPECT_EQ(stage->end_count(), 0u);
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
    // The listener list belongs to the one World and may already hold others, so the test compares
    // counts with this value.
    const u32 before = list.count();
    stage->enter();
    stage->enter();
    // A failed load does not take the stage off the list. It stays a listener until leave(), and
    // the second enter() adds no second entry.
    EXPECT_EQ(list.count(), before + 1);
    EXPECT_FALSE(stage->state() & MissionStage::Running);
    EXPECT_EQ(stage->player(), game::InvalidHandle);
    EXPECT_TRUE(has_line("did not load, back to the main menu"));
    EXPECT_TRUE(has_line("starting \"level/no-such-level.tc\""));
    stage->leave();
    EXPECT_EQ(list.count(), before);
    EXPECT_FALSE(stage->paused());
    EXPECT_FALSE(stage->state() & MissionStage::MenuOpen);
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
        // The log must be recording before the start, since the tests below look for lines that
        // start_mission writes.
        start_log();
        app->set_difficulty(1);
        stage->start_mission("level/fixture.tc", false);
    }
};

TEST_F(MissionRunTest, a_start_without_a_player_runs_and_logs_its_start)
{
    EXPECT_TRUE(stage->state() & MissionStage::Running);
    EXPECT_TRUE(stage->state() & MissionStage::Started);
    EXPECT_EQ(stage->player_ctrl(), game::InvalidHandle);
    EXPECT_TRUE(has_line("starting \"level/fixture.tc\" ("));
    EXPECT_TRUE(has_line("{0} 00:00'00  level started"));
    // Both invalid handles are reported in the log, yet the run goes on.
    EXPECT_TRUE(has_line("_player_ctrl.is_valid()"));
    EXPECT_TRUE(has_line("_player_weapon.is_valid()"));
    ASSERT_FALSE(record().music.empty());
    EXPECT_EQ(record().music.back(), "main");
    EXPECT_EQ(stage->chip_drop().types.count(), 2u);
    // Starting again kills nothing twice and starts once more.
    stage->start_mission("level/fixture.tc", false);
    EXPECT_TRUE(stage->state() & MissionStage::Running);
    EXPECT_FLOAT_EQ(stage->mission_time(), 0.0f);
}

TEST_F(MissionRunTest, finishing_succeeds_after_half_a_second_once)
{
    stage->begin_finish();
    run(15); // 0.495 s
    EXPECT_FALSE(stage->state() & MissionStage::Ended);
    // The sixteenth frame of 33 ms brings the time to 0.528 s, past the half second.
    run(1);
    EXPECT_TRUE(stage->state() & MissionStage::Ended);
    EXPECT_TRUE(stage->state2() & MissionStage::Succeeded);
    // More frames after the end must not book or save it again.
    run(10);
    EXPECT_EQ(stage->end_count(), 1u);
    EXPECT_EQ(record().saves, 1u);
}

TEST_F(MissionRunTest, a_zero_limit_warning_interval_beeps_once_a_second)
{
    // ParamDB is global, so the old interval is put back before the checks.
    const f32 old = ParamDB.ui.hud.limit_warning_interval;
    ParamDB.ui.hud.limit_warning_interval = 0.0f;
    // This run has no player, so the warning is switched on by hand.
    stage->limit_warning().shown = true;
    stage->limit_warning().level = 1.0f;
    record().sounds.clear();
    // At once, then at 1 s and 2 s: three beeps in the first three seconds.
    for (int i = 0; i < 64 * 3 - 1; ++i)
        stage->update(1000.0f / 64.0f);
    ParamDB.ui.hud.limit_warning_interval = old;
    int beeps = 0;
    for (const std::string& s : record().sounds)
        beeps += s == "limit-warning" ? 1 : 0;
    // The loop makes 191 steps of 1/64 s, about 2.98 s, and so stops just before a fourth beep
    // would be due. An interval of 0 falls back to 1 s instead of beeping on each update.
    EXPECT_EQ(beeps, 3);
    const int warnings = logged_count("limit_warning_interval", 'W');
    EXPECT_GE(warnings, 1);
    ParamDB.ui.hud.limit_warning_interval = 0.0f;
    // 40 frames are 1.32 s, longer than the fallback interval, so the zero is met again. The
    // warning about it must not be repeated.
    run(40);
    ParamDB.ui.hud.limit_warning_interval = old;
    EXPECT_EQ(logged_count("limit_warning_interval", 'W'), warnings);
}

TEST_F(MissionRunTest, no_music_leaves_the_group_and_tutorial_picks_tutor)
{
    DevConfig dev;
    dev.no_music = true;
    app->apply_dev_config(dev);
    // SetUp has already started a run with music, so its entry is cleared before the silent start.
    record().music.clear();
    stage->start_mission("level/fixture.tc", false);
    run(3);
    EXPECT_TRUE(record().music.empty());
    app->apply_dev_config(DevConfig{});
    app->set_mode(2);
    stage->start_mission("level/fixture.tc", false);
    ASSERT_FALSE(record().music.empty());
    EXPECT_EQ(record().music.back(), "tutor");
    record().music.clear();
    // Music is chosen at the start of the mission. Later updates must not ask for it again.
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
        app->set_mode(0);
    }
    void show(u32 frames)
    {
        for (u32 i = 0; i < frames; ++i)
            stage->draw_results(0.033f);
    }
    // Gives 0 as long as no UI frame has been drawn, so call show() first.
    static u32 selected() { return ui::GameUI::last_frame() ? ui::GameUI::last_frame()->layer()->hover_id : 0u; }
    // Press and release each get two frames of their own. With both inside one frame the UI would
    // never see the key down.
    void tap(i32 vk)
    {
        keyboard.press(vk);
        show(2);
        keyboard.release(vk);
        show(2);
    }
    UiKeyboard keyboard;
    UiDevices devices;
    // Must stay below devices: members are destroyed in reverse order, so the scope ends while the
    // devices it points to still exist.
    ScopedUiDevices scope{&devices};
};

TEST_F(MissionResultsTest, success_selects_next_and_escape_gives_up)
{
    stage->end_mission(MissionStage::ResultSuccess);
    show(3);
    EXPECT_EQ(selected(), core::hash_string("lr.fwd"));
    // Checked before the key press, so that the quit below can only come from Escape.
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
    stage->end_mission(MissionStage::ResultFailure);
    show(3);
    // The forward button has the same id after success and failure: here it is Retry, in the test
    // above Next.
    EXPECT_EQ(selected(), core::hash_string("lr.fwd"));
    tap(38); // up to Give Up
    EXPECT_EQ(selected(), core::hash_string("lr.giveup"));
    // 13 is Enter, which activates the selected Give Up.
    tap(13);
    EXPECT_TRUE(app->quit_requested());
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

// ---- Runs on the fixture level with a spawned player

TEST_F(MissionFlightTest, a_run_starts_on_the_level_with_every_part_and_flies)
{
    enter();
    // An assertion, not an expectation: player_at() further down needs a living player.
    ASSERT_NE(stage->player(), game::InvalidHandle);
    EXPECT_NE(stage->player_ctrl(), game::InvalidHandle);
    EXPECT_NE(stage->player_mesh(), game::InvalidHandle);
    EXPECT_NE(stage->player_motion_add(), game::InvalidHandle);
    EXPECT_NE(stage->player_weapon(), game::InvalidHandle);
    EXPECT_TRUE(stage->state() & MissionStage::Running);
    EXPECT_STREQ(stage->level_name(), "fixture");
    EXPECT_STREQ(stage->key_word(), "FIXTURE");
    EXPECT_EQ(stage->material_drop().types.count(), 2u);
    EXPECT_GT(quarn::game().placed_tile_count(), 0u);
    const Vector3 before = player_at();
    tick(64);
    // 64 ticks make one second, and 1/64 is exact in binary, so the summed time has no rounding
    // error.
    EXPECT_FLOAT_EQ(stage->mission_time(), 1.0f);
    EXPECT_GT(player_at().z, before.z);
}

} // namespace
} // namespace tarnel::test
