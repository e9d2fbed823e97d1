// The mission's input: the pause-menu keys and who else takes a key first, the developer keys and
// their guard, the pad's buttons, pause and resume, the pause menu and its settings page driven
// through the game UI (its notice's contrast as the skin paints it), the tutorial sequence with its
// hints, and the dashboard's commands.
#include "Vesk/mission/MissionInputSupport.h"

#include "Core/math/Random.h"
#include "Driver/Input/input_GamepadRaw.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Vesk/app/vesk_Notifications.h"
#include "Vesk/app/vesk_UISkin.h"
#include "Vesk/app/vesk_UISkinTestSupport.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/mission/vesk_ScoreCalc.h"
#include "Driver/Input/input_AppDevices.h"
#include "tests/Platform/sdl/SdlVirtualPad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

// ---- Keys

TEST_F(MissionInputTest, escape_and_q_toggle_the_pause_menu_unless_another_owner_has_the_key)
{
    // Each of the three checks covers a different part of the same pause: the menu's own state,
    // the overlay's pause flag and the shared timeline. A change that closes the menu but leaves
    // the clock frozen fails here on the second Escape. Q is then checked for the menu alone.
    tap(27);
    EXPECT_TRUE(menu_open());
    EXPECT_TRUE(stage->probe().overlay().paused());
    EXPECT_TRUE(core::timeline().is_frozen());
    tap(27);
    EXPECT_FALSE(menu_open());
    EXPECT_FALSE(stage->probe().overlay().paused());
    EXPECT_FALSE(core::timeline().is_frozen());
    tap('Q');
    EXPECT_TRUE(menu_open());
    tap('Q');
    EXPECT_FALSE(menu_open());

    // One key that has another taker: who holds the input when the key comes, and the key itself.
    // In each case the pause menu has to stay closed.
    struct Case {
        const char* owner;
        i32 key;
    };
    // The free look and the dashboard taken by their developer keys (Tab, back quote).
    const Case cases[] = {{"free look", 'Q'}, {"dashboard", 27}, {"dashboard", 'Q'}, {"tutorial text", 27}};
    // Tab and back quote work as developer keys, so this set-up has to come before the loop;
    // without it the free look and the dashboard would not open and the ASSERTs below would stop
    // the test.
    developer_setup();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.owner) + " " + std::to_string(c.key));
        // Held as a std::string so that the comparisons below compare the text and not the
        // addresses of two literals.
        const std::string owner = c.owner;
        if (owner == "free look")
            stage->key_up(9);
        if (owner == "dashboard")
            stage->key_up(192);
        if (owner == "tutorial text")
            start_tutorial_text(true);
        // Exactly the named owner must be active and the other two idle. Otherwise a closed menu
        // at the end could be the work of the wrong owner, or of one left over from the case
        // before.
        ASSERT_EQ(stage->probe().free_look_active(), owner == "free look");
        ASSERT_EQ(stage->probe().dashboard_active(), owner == "dashboard");
        ASSERT_EQ(text_waiting(), owner == "tutorial text");
        stage->key_down(c.key);
        EXPECT_FALSE(menu_open());
        // Tab and back quote are toggles on release, so the same release that took the input gives
        // it back and the next case starts from plain flight.
        if (owner == "free look")
            stage->key_up(9);
        if (owner == "dashboard")
            stage->key_up(192);
        if (owner == "tutorial text") {
            // The key is used up by the text: the run goes on instead of pausing under a menu. The
            // mode and the run are then set back to a campaign flight, since this case is the one
            // that moved the stage into the tutorial.
            EXPECT_NE(shown_text(), "Welcome to Training!") << "the key only dismissed the text";
            EXPECT_FALSE(stage->probe().overlay().paused());
            app->set_mode(vesk::GameMode::Campaign);
            start_run();
        }
    }
}

TEST_F(MissionInputTest, escape_under_bypass_menu_stops_aborts_and_quits)
{
    // With bypass_menu there is no menu to return to, so Escape ends the run itself. The checks
    // follow that path: the stage stops once, the run counts as ended but not as a success, the
    // end is reported a single time, and the application is asked to quit.
    DevConfig dev;
    dev.present = true;
    dev.bypass_menu = true;
    app->apply_dev_config(dev);
    stage->key_down(27);
    EXPECT_FALSE(menu_open());
    EXPECT_EQ(input_log_count("level stopped"), 1);
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    EXPECT_FALSE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded));
    EXPECT_EQ(stage->probe().end_count(), 1u);
    EXPECT_TRUE(app->quit_requested());
}

TEST_F(MissionInputTest, y_toggles_the_inversion_and_saves)
{
    // The flag is compared with what it was before, not with a fixed value, because the settings
    // are shared state. The second press puts the flag back as it was found, and the save counter
    // shows that the first press alone already saved once.
    const bool before = Common::settings().input.invert_y_axis;
    const u32 saves = record().saves;
    stage->key_down('Y');
    EXPECT_NE(Common::settings().input.invert_y_axis, before);
    EXPECT_EQ(record().saves, saves + 1);
    stage->key_down('Y');
    EXPECT_EQ(Common::settings().input.invert_y_axis, before);
}

// Y in the pause menu flips the steering and says so above the menu's box, as the flight's notice
// does; the buttons keep their places. The notice's time runs with the game's clock: it stays
// while the menu is open, and the menu opened again after the notice has run out shows none.
TEST_F(MissionInputTest, y_in_the_pause_menu_shows_which_way_the_steering_now_goes)
{
    // Maps each text or button label on the page to the top of its rectangle, so that positions
    // can be compared between two states of the page. If two items carry the same label, the later
    // one in the draw list is kept.
    auto page = [&]() {
        std::map<std::string, i32> tops;
        for (const ui::GameUI::DrawItem& item : ui::GameUI::draw_list())
            if (item.kind == ui::GameUI::Text || item.kind == ui::GameUI::Button)
                tops[item.label] = item.rect.top;
        return tops;
    };
    // No notice of an earlier case is left over.
    Notifications::instance().show_notice("");
    tap('Q');
    ASSERT_TRUE(menu_open());
    frames(2);
    // The page without a notice is the reference: the button positions read here must still hold
    // when the notice is on screen.
    const std::map<std::string, i32> plain = page();
    ASSERT_EQ(plain.count("$MENU__RESUME"), 1u);
    EXPECT_EQ(plain.count("Steering inverted") + plain.count("Steering normal"), 0u);
    // Two flips bring up both wordings, whichever way the steering was set at the start, and leave
    // the setting as it was.
    for (int flip = 0; flip < 2; ++flip) {
        tap('Y');
        // Three seconds of 1/64 s steps pass with the menu open. The notice has to outlast them,
        // because the frozen timeline gives it no time to run down.
        frames(64 * 3);
        const char* now = Common::settings().input.invert_y_axis ? "Steering inverted" : "Steering normal";
        const char* other = Common::settings().input.invert_y_axis ? "Steering normal" : "Steering inverted";
        const std::map<std::string, i32> shown = page();
        ASSERT_EQ(shown.count(now), 1u) << now;
        EXPECT_EQ(shown.count(other), 0u);
        // Tops grow downwards, so a smaller top means the notice stands higher than the Resume
        // button. The two equalities after it catch a layout in which the notice pushes the
        // buttons down.
        EXPECT_LT(shown.at(now), plain.at("$MENU__RESUME"));
        EXPECT_EQ(shown.at("$MENU__RESUME"), plain.at("$MENU__RESUME"));
        EXPECT_EQ(shown.at("$MENU__ABORT"), plain.at("$MENU__ABORT"));
    }
    EXPECT_TRUE(menu_open()) << "Y leaves the menu open";
    // Resumed, the notice runs out with the flight's clock.
    tap('Q');
    ASSERT_FALSE(menu_open());
    cam::Camera camera = stage->probe().camera();
    // The notice is given its time directly, 192 updates of one step or three seconds, without
    // flying the run for that long. That must be enough for it to expire before the menu opens
    // again.
    for (int i = 0; i < 64 * 3; ++i)
        Notifications::instance().update(Step, camera, Vector3());
    tap('Q');
    frames(2);
    const std::map<std::string, i32> again = page();
    EXPECT_EQ(again.count("Steering inverted") + again.count("Steering normal"), 0u);
}

// The notice above the pause menu, painted by the game's skin through the pulse, reads at 4.5:1 or
// more at its faintest on what lies under it (the menu's dark backdrop) over a black and a white
// scene, for either way the steering goes.
TEST_F(MissionInputTest, the_pause_menus_notice_reads_at_4_5_to_1_on_its_backdrop_through_the_pulse)
{
    Notifications::instance().show_notice("");
    tap('Q');
    ASSERT_TRUE(menu_open());
    // The skin paints into a recording canvas, so the test reads back colours, rectangles and
    // layers as they were painted instead of judging pixels.
    SkinCanvas canvas;
    vesk::UISkin skin(&canvas);
    for (int flip = 0; flip < 2; ++flip) {
        tap('Y');
        const std::string notice = Notifications::instance().notice();
        SCOPED_TRACE(notice);
        // A contrast ratio cannot exceed 21:1, so 100 is replaced by the first value measured. The
        // variable is declared inside the loop over the flips, so each wording is judged by its
        // own lowest value.
        f32 faintest = 100.0f;
        for (u32 i = 0; i < 80; ++i) { // a period of the pulse in steps of 10 ms
            // The canvas collects calls over successive passes. It is emptied for each phase of
            // the pulse so that the notice and the fills found below belong to the same pass.
            canvas.calls.clear();
            skin.set_clock(0.01f * f32(i));
            ui::GameUI::draw(skin);
            const std::vector<SkinCall> texts = canvas.of("text");
            const auto text =
                std::find_if(texts.begin(), texts.end(), [&](const SkinCall& c) { return c.text == notice; });
            ASSERT_NE(text, texts.end()) << "no notice painted";
            // The fills behind its middle, the farthest (the highest layer) first.
            const f32 x = 0.5f * (text->x0 + text->x1), y = 0.5f * (text->y0 + text->y1);
            std::vector<SkinCall> under;
            for (const SkinCall& fill : canvas.of("rect"))
                if (fill.layer > text->layer && fill.x0 <= x && x <= fill.x1 && fill.y0 <= y && y <= fill.y1)
                    under.push_back(fill);
            ASSERT_FALSE(under.empty()) << "no backdrop under the notice";
            // The sort is stable so that fills on the same layer keep the order in which they were
            // painted; the later one then still goes over the earlier one in the blending below.
            std::stable_sort(under.begin(), under.end(),
                             [](const SkinCall& a, const SkinCall& b) { return a.layer > b.layer; });
            // Black and white are the two extremes a scene can show through a translucent
            // backdrop. For each, the fills are laid over the scene from the farthest to the
            // nearest, and the text is measured against the colour that results. With 80 phases
            // this makes 160 measurements for a wording.
            for (const Color& scene : {Color(0, 0, 0, 1), Color(1, 1, 1, 1)}) {
                Color seen = scene;
                for (const SkinCall& fill : under)
                    seen = over(fill.color, seen);
                faintest = std::min(faintest, contrast(text->color, seen));
            }
        }
        EXPECT_GE(faintest, 4.5f);
    }
    EXPECT_TRUE(menu_open());
}

// ---- Developer keys

TEST_F(MissionInputTest, developer_keys_act_only_while_input_is_not_captured)
{
    // The word is given to both the stage and Behaviours, since the test needs the two to agree:
    // the log line expected from K below names the word's first letter.
    stage->probe().set_key_word("danach");
    Behaviours::set_key_word("danach");
    // The captured pass has to come first, because the developer set-up made in the second pass is
    // not undone inside the loop.
    for (bool captured : {true, false}) {
        SCOPED_TRACE(captured ? "captured" : "developer set-up");
        if (!captured)
            developer_setup();
        // The log, the sounds, the score and the multiplier start afresh in both passes, so the
        // counts and the score checked below come from this pass's five keys alone. The material
        // count is not reset but remembered and compared.
        input_log_start();
        record().sounds.clear();
        stage->probe().score().set_score_for_test(0);
        stage->probe().score().set_multiplier_for_test(2.0f);
        const u32 materials = Common::material_count(2020);
        // G and Tab are sent as releases and the other three as presses, matching the edge on
        // which the stage acts on them.
        stage->key_up('G');
        stage->key_up(9);
        stage->key_down('2');
        stage->key_down('K');
        stage->key_down('5');
        const f32 scale = difficulty_level(app->difficulty()).score_scale;
        // The captured pass ends here: none of the five keys may have left a trace in god mode,
        // camera, score, sounds or materials.
        if (captured) {
            EXPECT_FALSE(stage->probe().god_mode());
            EXPECT_FALSE(stage->probe().free_look_active());
            EXPECT_EQ(stage->probe().score().score(), 0);
            EXPECT_TRUE(record().sounds.empty());
            EXPECT_EQ(Common::material_count(2020), materials);
            continue;
        }
        EXPECT_TRUE(stage->probe().god_mode());
        EXPECT_EQ(input_log_count("god-mode ON\n"), 1);
        EXPECT_TRUE(stage->probe().free_look_active());
        EXPECT_EQ(input_log_count("free-look cam\n"), 1);
        // A second Tab release goes back to the normal camera, with its own log line, so the key
        // is a toggle and not a one-way switch.
        stage->key_up(9);
        EXPECT_FALSE(stage->probe().free_look_active());
        EXPECT_EQ(input_log_count("combat cam\n"), 1);
        // The points pass through the multiplier and the difficulty's scale and are then rounded
        // down. With the multiplier of 2 set above and a scale of 1 this gives 600000; the scale
        // is read from the current difficulty so that the test holds at whichever one is set.
        EXPECT_EQ(stage->probe().score().score(), i32(std::floor(300000.0f * 2.0f * scale)));
        EXPECT_EQ(input_log_count("got \"d\" key (unlock)"), 1);
        EXPECT_EQ(Common::material_count(2020), materials + 2);
        EXPECT_EQ(Common::material_count(2024), 1u);
        EXPECT_EQ(input_log_count("inventory ("), 1);
    }
}

TEST_F(MissionInputTest, developer_key_walks_of_the_key_word)
{
    developer_setup();
    stage->probe().set_key_word("danach");
    Behaviours::set_key_word("danach");
    // K grants the first letter not yet picked, one after the other, up to the word's last.
    const char* expected[] = {"d", "a", "n", "c", "h"};
    for (const char* letter : expected) {
        // Restarting the log before each press ties each count to one letter. After the loop the
        // log still holds the lines of the last press, which is why the \"keyword unlocked\" line
        // below must come from picking \"h\".
        input_log_start();
        stage->key_down('K');
        EXPECT_EQ(input_log_count((std::string("got \"") + letter + "\" key (unlock)").c_str()), 1) << letter;
    }
    EXPECT_TRUE(Behaviours::all_keys_picked());
    EXPECT_EQ(input_log_count("keyword unlocked"), 1);
    input_log_start();
    // The modifier is held as a key state and not passed with the press, so each hold(16) needs
    // its let_go(16); a Shift left down would change what the following keys do.
    hold(16);
    stage->key_down('K');
    let_go(16);
    EXPECT_EQ(input_log_count("got \" \" key (unused)"), 1) << "Shift+K grants a blank";

    // Shift+P marks the whole word, P every letter a to z.
    Behaviours::set_key_word("danach");
    hold(16);
    stage->key_down('P');
    let_go(16);
    EXPECT_TRUE(Behaviours::all_keys_picked());
    // The new word shares no letter with \"danach\", so picks left from the earlier word could not
    // complete it. It takes the marking of the whole alphabet to do so.
    Behaviours::set_key_word("quiz");
    stage->key_down('P');
    EXPECT_TRUE(Behaviours::all_keys_picked());
}

TEST_F(MissionInputTest, releasing_1_or_back_quote_opens_the_dashboard_and_freezes)
{
    developer_setup();
    // Both edges of the key are sent, and the dashboard is open after the release.
    stage->key_down('1');
    stage->key_up('1');
    EXPECT_TRUE(stage->probe().dashboard_active());
    EXPECT_TRUE(core::timeline().is_frozen());
    // While it is open no key reaches the mission.
    stage->key_down(27);
    EXPECT_FALSE(menu_open());
    // The dashboard opened by 1 is closed by back quote, so the two keys work on one and the same
    // state. Closing it has to start the clock again as well.
    stage->key_up(192);
    EXPECT_FALSE(stage->probe().dashboard_active());
    EXPECT_FALSE(core::timeline().is_frozen());
    // With a modifier 1 plays the camera's hit animation instead.
    hold(17);
    stage->key_up('1');
    let_go(17);
    EXPECT_FALSE(stage->probe().dashboard_active());
    // X freezes and unfreezes; the timeline is the one the pause uses.
    stage->key_down('X');
    EXPECT_TRUE(core::timeline().is_frozen());
    stage->key_down('X');
    EXPECT_FALSE(core::timeline().is_frozen());
}

TEST_F(MissionInputTest, shift_f5_restarts_with_a_load_and_f5_without)
{
    developer_setup();
    input_log_start();
    // F5 acts on release. The fixture's level leaves a \"did not load\" error line when it is
    // loaded, and the test uses that line as the sign of a load: no such line here means that the
    // run was started again from the level already in memory.
    stage->key_up(116);
    EXPECT_EQ(input_log_count("level stopped"), 1);
    EXPECT_EQ(input_log_count("did not load", 'E'), 0) << "the same level, not loaded";
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
    hold(16);
    stage->key_up(116);
    let_go(16);
    // The log has not been restarted since the plain F5, so the counts add up over both restarts:
    // two starts in total, but a single load, the one made under Shift.
    EXPECT_EQ(input_log_count("starting \""), 2);
    EXPECT_EQ(input_log_count("did not load", 'E'), 1) << "the level was loaded again";
}

// ---- Pad

TEST_F(MissionInputTest, pad_start_toggles_the_menu_and_the_gamepad_row_takes_a_new_default)
{
    // Pad 1 reports its logical button i as 20 + i and pad 2 as 40 + i. Button 11 is the one that
    // opens and closes the pause menu here.
    stage->button_down(1, 20 + 11);
    EXPECT_TRUE(menu_open());
    stage->button_down(1, 20 + 11);
    EXPECT_FALSE(menu_open());
    // Buttons of another pad's map do nothing here.
    stage->button_down(1, 40 + 11);
    EXPECT_FALSE(menu_open());

    // In the settings page on "Select Gamepad" the confirm button of pad 2 makes it the default.
    open_settings_page();
    ASSERT_TRUE(settings_open());
    // Four steps down from the page's first row reach the gamepad row. The flag checked next is
    // what lets the stage take a button of a pad that is not the default, so the test must not go
    // on without it.
    for (int i = 0; i < 4; ++i)
        tap(40);
    ASSERT_TRUE(stage->probe().overlay().menu().any(vesk::MissionOverlay::MenuFlag::GamepadRow));
    // Pad 2's button 3 arrives as 43 and is ignored; its button 0 arrives as 40 and makes pad 2
    // the default. The pair shows that the kind of button decides, not merely that pad 2 was
    // touched.
    stage->button_down(2, 40 + 3);
    EXPECT_EQ(app->default_gamepad(), 0u) << "not confirm or start";
    stage->button_down(2, 40 + 0);
    EXPECT_EQ(app->default_gamepad(), 2u);
    tap(40);
    EXPECT_FALSE(stage->probe().overlay().menu().any(vesk::MissionOverlay::MenuFlag::GamepadRow));
    // One row further down the same confirm button, now from pad 1, leaves the default alone. A
    // confirm meant for another row must not change the pad.
    stage->button_down(1, 20 + 0);
    EXPECT_EQ(app->default_gamepad(), 2u);
}

TEST_F(MissionInputTest, pad_restart_button_only_in_a_developer_set_up)
{
    // The same button is pressed twice under one log. The count goes from 0 to 1 only after the
    // developer set-up, and there is no load, so the button restarts the run in the way that plain
    // F5 does.
    input_log_start();
    stage->button_down(1, 20 + 10);
    EXPECT_EQ(input_log_count("level stopped"), 0);
    developer_setup();
    stage->button_down(1, 20 + 10);
    EXPECT_EQ(input_log_count("level stopped"), 1);
    EXPECT_EQ(input_log_count("did not load", 'E'), 0);
}

// ---- Pause

TEST_F(MissionInputTest, pause_and_resume_are_idempotent_and_pick_the_music)
{
    // A mode, whether music is switched off, and the music group expected on pausing and on
    // resuming. A null group means that the music must not be touched at all, which is checked as
    // an empty record.
    struct Case {
        i32 mode;
        bool no_music;
        const char* pause_group;  // null: none set
        const char* resume_group; // null: none set
    };
    // In mode 0 pausing and resuming both change the group. In mode 2 pausing leaves the music as
    // it is and resuming asks for \"tutor\". With no_music set neither does anything, even in mode
    // 0.
    const Case cases[] = {{0, false, "pause", "main"}, {2, false, nullptr, "tutor"}, {0, true, nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + (c.no_music ? " no_music" : ""));
        DevConfig dev;
        dev.no_music = c.no_music;
        app->apply_dev_config(dev);
        app->set_mode(vesk::GameMode(c.mode));
        input_log_start();
        record().music.clear();
        // Resuming a run that is not paused has to be without effect, so it must not write a log
        // line that a later count would pick up.
        stage->resume();
        EXPECT_EQ(input_log_count("level resumed"), 0) << "not paused";
        // The second pause must find the run paused already. One log line and one music entry for
        // two calls show that a repeated call does not start the music again.
        stage->pause();
        stage->pause();
        EXPECT_EQ(input_log_count("level paused"), 1);
        EXPECT_TRUE(core::timeline().is_frozen());
        if (c.pause_group != nullptr) {
            ASSERT_EQ(record().music.size(), 1u);
            EXPECT_EQ(record().music[0], c.pause_group);
        } else {
            EXPECT_TRUE(record().music.empty());
        }
        // Emptied between the two halves, so that the entry found below can come from resuming
        // alone.
        record().music.clear();
        stage->resume();
        stage->resume();
        EXPECT_EQ(input_log_count("level resumed"), 1);
        EXPECT_FALSE(core::timeline().is_frozen());
        if (c.resume_group != nullptr) {
            ASSERT_EQ(record().music.size(), 1u);
            EXPECT_EQ(record().music[0], c.resume_group);
        } else {
            EXPECT_TRUE(record().music.empty());
        }
    }
}

TEST_F(MissionInputTest, the_pause_menu_over_a_tutorial_text_is_refused)
{
    // The text is on screen but its minimum time has not run out, so it is shown without waiting
    // for the player. The pause menu has to be refused in this state too.
    start_tutorial_text(false);
    ASSERT_EQ(shown_text(), "Welcome to Training!");
    ASSERT_FALSE(text_waiting());
    stage->open_pause_menu();
    EXPECT_FALSE(menu_open());
    EXPECT_TRUE(stage->probe().overlay().paused()) << "the text itself pauses";
}

TEST_F(MissionInputTest, pause_menu_buttons_and_escape)
{
    tap(27);
    frames(2);
    // The page gets two frames before its selection is read. Resume is selected at first, so Enter
    // resumes at once and the buttons below are reached by counting Downs from it.
    EXPECT_EQ(selected(), id("p.continue"));
    // Escape in the menu resumes (the key reaches the stage and the game UI alike).
    tap(27);
    EXPECT_FALSE(menu_open());
    EXPECT_FALSE(stage->probe().overlay().paused());

    // Resume by its button; the next frame in flight paints no page over the run.
    tap(27);
    frames(2);
    // The list must hold something while the menu is open; otherwise the empty list expected after
    // resuming would prove nothing.
    EXPECT_NE(ui::GameUI::draw_list().count(), 0u);
    tap(13);
    EXPECT_FALSE(menu_open());
    EXPECT_FALSE(stage->probe().overlay().paused());
    frames(1);
    EXPECT_EQ(ui::GameUI::draw_list().count(), 0u);

    // Restart: the same level, not loaded, the camera on its base.
    input_log_start();
    tap(27);
    frames(2);
    tap(40);
    EXPECT_EQ(selected(), id("p.restart"));
    tap(13);
    EXPECT_FALSE(menu_open());
    EXPECT_FALSE(stage->probe().overlay().paused());
    EXPECT_EQ(input_log_count("level stopped"), 1);
    EXPECT_EQ(input_log_count("starting \""), 1);
    EXPECT_EQ(input_log_count("did not load", 'E'), 0);
    EXPECT_TRUE(stage->probe().fly_camera().is_steady());

    // Abort: result 3 and the main menu.
    tap(27);
    frames(2);
    // Abort lies three steps below the first button, Restart one step. Leaving out or adding a
    // button in the campaign's pause menu changes these numbers.
    tap(40);
    tap(40);
    tap(40);
    EXPECT_EQ(selected(), id("p.abort"));
    tap(13);
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    EXPECT_FALSE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded));
    // Aborting takes the path of a failed mission, with its reason in the log, and must also
    // release the pause: the main menu is entered with the overlay no longer paused.
    EXPECT_EQ(input_log_count("mission failed : Abort"), 1);
    EXPECT_FALSE(stage->probe().overlay().paused());
    EXPECT_EQ(main_menu.entered, 1);
}

TEST_F(MissionInputTest, the_tutorial_pause_menu_has_no_restart)
{
    app->set_mode(vesk::GameMode::Tutorial);
    stage->open_pause_menu();
    frames(2);
    // One step down from the first button reaches Settings, where the campaign's menu has Restart.
    tap(40);
    EXPECT_EQ(selected(), id("p.settings"));
}

// ---- Settings page

TEST_F(MissionInputTest, settings_then_back_returns_to_the_settings_button)
{
    open_settings_page();
    ASSERT_TRUE(settings_open());
    // This Escape goes to the stage alone and not to the game UI. The stage must leave it to the
    // open page; if it closed the menu here, the page would vanish before it could hand over its
    // changes. The tap that follows reaches both, and the page takes it as Back.
    stage->key_down(27);
    EXPECT_TRUE(menu_open()) << "Escape on the settings page is the page's";
    tap(27);
    frames(3);
    EXPECT_FALSE(settings_open());
    EXPECT_TRUE(menu_open());
    EXPECT_EQ(selected(), id("p.settings"));
    ASSERT_FALSE(input_record().ui_sounds.empty());
    EXPECT_EQ(input_record().ui_sounds.back(), "back");

    // The Back row's confirm does the same.
    tap(13);
    frames(2);
    ASSERT_TRUE(settings_open());
    // Seven steps from the first row lead to Back, the row that leaves the page. A new row above
    // it needs one more.
    for (int i = 0; i < 7; ++i)
        tap(40);
    tap(13);
    frames(3);
    EXPECT_FALSE(settings_open());
    EXPECT_EQ(selected(), id("p.settings"));
}

TEST_F(MissionInputTest, settings_rows_step_within_range_and_apply_at_once)
{
    // A reference to the live settings. The pointers in the cases below point into it, so reading
    // them after a key shows what the page has applied and not the page's own copy.
    Settings& s = Common::settings();
    // Both values start less than one step from their limit. One step right takes the volume from
    // 0.95 to 1 and not beyond, and one step left takes the brightness from 0.02 to 0 and not
    // below.
    s.audio.music_volume = 0.95f;
    s.video.brightness = 0.02f;
    s.input.swap_sticks = false;
    open_settings_page();
    ASSERT_TRUE(settings_open());
    // The Downs count from the row where the case before stopped: 1 leads to the music row, 0
    // stays there for a second press at the limit, 2 more lead to brightness.
    struct Case {
        u32 downs;
        i32 key;
        const f32* value;
        f32 expected;
    };
    const Case cases[] = {{1, 39, &s.audio.music_volume, 1.0f},
                          {0, 39, &s.audio.music_volume, 1.0f},
                          {2, 37, &s.video.brightness, 0.0f},
                          {0, 37, &s.video.brightness, 0.0f}};
    for (const Case& c : cases) {
        for (u32 i = 0; i < c.downs; ++i)
            tap(40);
        // The record is emptied after the moves and before the key under test, so the single
        // \"select\" and the single hand-over belong to that key. A press at the limit gives both
        // as well, although the value stays the same.
        input_record() = InputRecord{};
        tap(c.key);
        EXPECT_FLOAT_EQ(*c.value, c.expected);
        ASSERT_EQ(input_record().applied.size(), 1u);
        EXPECT_FALSE(input_record().applied[0]);
        EXPECT_EQ(input_record().ui_sounds, std::vector<std::string>{"select"});
    }
    // Down to the gamepad row, then swap sticks: a toggle flips on confirm.
    tap(40);
    // Brightness is row 3 counted from 0 and the gamepad row is row 4, so three steps end on row
    // 6, swap sticks. The sticks were set to off at the start, so one confirm has to turn them on.
    tap(40);
    tap(40);
    input_record() = InputRecord{};
    tap(13);
    EXPECT_TRUE(s.input.swap_sticks);
    EXPECT_EQ(input_record().ui_sounds, std::vector<std::string>{"select"});
    ASSERT_EQ(input_record().applied.size(), 1u);
}

// The page hands its edited copy to the application once per change, and the application writes
// it into the save file as the page is left; a page left without a change writes nothing.
TEST_F(MissionInputTest, a_settings_change_reaches_the_application_once_and_the_save_file_as_the_page_is_left)
{
    // The file is looked for on disk, so it is removed first: its mere existence then tells
    // whether the page wrote anything.
    const std::string path = Common::save_file_path();
    ASSERT_FALSE(path.empty());
    std::filesystem::remove(path);
    Common::settings().audio.music_volume = 0.2f;
    // Escape leaves the page, and the frames let the menu take its place. The ASSERT inside
    // returns from this lambda alone; the test itself goes on after a failure.
    auto leave_page = [&] {
        tap(27);
        frames(2);
        ASSERT_FALSE(settings_open());
    };
    open_settings_page();
    ASSERT_TRUE(settings_open());
    leave_page();
    EXPECT_FALSE(std::filesystem::exists(path)) << "left without a change";

    input_record() = InputRecord{};
    tap(13); // the pause menu's Settings button, selected again
    frames(2);
    ASSERT_TRUE(settings_open());
    tap(40);
    tap(39);
    // One step right from 0.2 gives 0.3. The application has the new value at once while the file
    // is still absent, so applying and saving are two separate moments.
    EXPECT_EQ(input_record().applied.size(), 1u) << "one change, handed down once";
    EXPECT_FLOAT_EQ(app->settings().audio.music_volume, 0.3f);
    EXPECT_FALSE(std::filesystem::exists(path)) << "written only as the page is left";
    leave_page();
    // The line break is part of the text searched for: it demands that the value is written as 0.3
    // and not with the further digits that a float of this value has.
    EXPECT_NE(read_text(path).find("music_volume:n = 0.3\n"), std::string::npos) << read_text(path);

    // The file is removed once more to see whether a second visit writes it again. The single Down
    // on that visit moves the selection without changing a value.
    std::filesystem::remove(path);
    tap(13);
    frames(2);
    ASSERT_TRUE(settings_open());
    tap(40);
    leave_page();
    EXPECT_FALSE(std::filesystem::exists(path)) << "the change was written already";
    EXPECT_EQ(input_record().applied.size(), 1u);
}

TEST_F(MissionInputTest, the_gamepad_row_shows_the_default_pad)
{
    // Takes the first text that is \"<None>\" or eight characters long as the row's value. This
    // works as long as no other text of that length comes earlier on the page.
    auto shown = [&]() {
        for (const ui::GameUI::DrawItem& item : ui::GameUI::draw_list())
            if (item.kind == ui::GameUI::Text && (std::string(item.label) == "<None>" || std::strlen(item.label) == 8))
                return std::string(item.label);
        return std::string();
    };
    open_settings_page();
    EXPECT_EQ(shown(), "<None>");
    // The number is shown as eight upper-case hexadecimal digits, filled up with zeros on the
    // left: 0x1a2b has four digits and becomes \"00001A2B\".
    app->set_default_gamepad_slot(0x1a2b);
    frames(2);
    EXPECT_EQ(shown(), "00001A2B");
}

// ---- Dashboard

TEST_F(MissionInputTest, dashboard_commands_check_their_sender)
{
    // Commands and toggles carry the id of the dashboard that sends them. An id one higher stands
    // for a foreign sender, and what it sends must change neither the energy nor a view.
    const u32 me = stage->probe().dashboard().id();
    const i32 energy = Common::energy();
    stage->probe().run_command(me + 1, id("i-add-energy"));
    stage->probe().toggle_view(me + 1, id("game-debug"), true);
    EXPECT_EQ(Common::energy(), energy);
    EXPECT_FALSE(stage->probe().show_game_debug());
    stage->probe().toggle_view(me, id("game-debug"), true);
    stage->probe().toggle_view(me, id("aiming-debug"), true);
    EXPECT_TRUE(stage->probe().show_game_debug());
    EXPECT_TRUE(stage->probe().show_aiming_debug());
    stage->probe().toggle_view(me, id("game-debug"), false);
    EXPECT_FALSE(stage->probe().show_game_debug());

    // Low starts above and high below any amount expected, so the first draw sets both.
    i32 low = 1 << 30, high = 0;
    for (int i = 0; i < 1000; ++i) {
        const i32 before = Common::energy();
        stage->probe().run_command(me, id("i-add-energy"));
        // The difference is taken around each command, so the energy may go on adding up over the
        // 1000 rounds without being reset; even at 1499 a time it stays below 1.5 million.
        const i32 added = Common::energy() - before;
        low = added < low ? added : low;
        high = added > high ? added : high;
    }
    EXPECT_GE(low, 1000);
    EXPECT_LE(high, 1499);
    // A random amount cannot be checked by itself, but after 1000 draws from 1000 to 1499 the
    // distance between lowest and highest should come close to 499. More than 400 rules out a
    // fixed amount or a much narrower range while leaving room for chance.
    EXPECT_GT(high - low, 400) << "the whole range is drawn";

    stage->probe().run_command(me, id("i-add-rchip"));
    stage->probe().run_command(me, id("i-add-rmat"));
    Array<Common::ItemEntry> items;
    // One chip and one material give two entries. The same list is asked for again after the
    // clear, so the zero there is not due to a different filter.
    EXPECT_EQ(Common::list_items(Common::ListChips | Common::ListMaterials, items), 2u);
    stage->probe().run_command(me, id("i-clear"));
    EXPECT_EQ(Common::list_items(Common::ListChips | Common::ListMaterials, items), 0u);
}

TEST_F(MissionInputTest, dashboard_menu_tree_and_first_toggle_states)
{
    const dbg::Dashboard& d = stage->probe().dashboard();
    // What is expected of one dashboard entry: its name, its parent's name, whether it is a
    // submenu, an action or a toggle, and its shortcut key. Entries are found by the hash of their
    // name, so renaming one breaks its commands as well.
    struct Row {
        const char* name;
        const char* parent;
        u32 kind;
        i32 key;
    };
    const Row rows[] = {{"gameplay", "<root>", dbg::Dashboard::Submenu, 'G'},
                        {"g-win-mission", "gameplay", dbg::Dashboard::Action, 'W'},
                        {"i-clear", "items", dbg::Dashboard::Action, 46},
                        {"i-add-energy", "items", dbg::Dashboard::Action, 'E'},
                        {"aiming-debug", "debug", dbg::Dashboard::Toggle, 'A'}};
    for (const Row& r : rows) {
        const dbg::Dashboard::Entry& e = d.find_entry(id(r.name));
        EXPECT_EQ(e.kind, r.kind) << r.name;
        EXPECT_STREQ(e.parent.c_str(), r.parent) << r.name;
        EXPECT_EQ(e.key, r.key) << r.name;
    }
    EXPECT_STREQ(d.find_entry(id("i-add-rmat")).label.text, "Add Random Material");
    // The count covers the whole tree, so adding or removing an entry means changing this number
    // even if the rows above still hold.
    EXPECT_EQ(d.entry_count(), 16u);
    for (const char* t : {"render-stats", "engine-stats", "game-debug", "profiler-stats", "game-stats", "aiming-debug"})
        EXPECT_FALSE(d.find_entry(id(t)).toggle_state()) << t;
}

TEST_F(MissionInputTest, win_mission_from_the_open_dashboard_runs_the_timeline_and_succeeds)
{
    developer_setup();
    stage->key_up(192);
    // The dashboard has frozen the clock. Winning from it must close it and start the clock again
    // on the way to the end of the run; the two checks after the command would catch a run that
    // ends with the timeline still frozen.
    ASSERT_TRUE(core::timeline().is_frozen());
    stage->probe().run_command(stage->probe().dashboard().id(), id("g-win-mission"));
    EXPECT_FALSE(stage->probe().dashboard_active());
    EXPECT_FALSE(core::timeline().is_frozen());
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    EXPECT_TRUE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded));
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

// ---- Keys and pad on a run with a player

TEST_F(MissionPlayerInputTest, weapon_mode_keys_and_pad_buttons)
{
    enter();
    ASSERT_NE(stage->probe().player_weapon(), game::InvalidHandle);
    // A key, the modifier held with it, whether the pause menu is open, and the weapon mode
    // expected afterwards. Two groups of keys pick the same four modes: Delete, Page Down, Home
    // and End, and the digits 1 to 4.
    struct Key {
        i32 key;
        i32 modifier; // 0 none
        bool menu;
        i32 mode; // expected; 0: unchanged from 2
    };
    const Key keys[] = {{46, 0, false, 1},   {34, 0, false, 2},   {36, 0, false, 3},  {35, 0, false, 4},
                        {'1', 0, false, 1},  {'2', 0, false, 2},  {'3', 0, false, 3}, {'4', 0, false, 4},
                        {'3', 16, false, 0}, {'4', 17, false, 0}, {46, 18, false, 0}, {'3', 0, true, 0}};
    for (const Key& k : keys) {
        SCOPED_TRACE(std::to_string(k.key) + " mod " + std::to_string(k.modifier) + (k.menu ? " menu" : ""));
        // Each case starts from mode 2, which is also what a 0 in the table expects. The last four
        // cases press keys that would pick 3, 4 or 1, so a modifier or an open menu that fails to
        // block them shows up as a changed mode.
        stage->probe().set_weapon_mode(2);
        if (k.menu)
            stage->open_pause_menu();
        if (k.modifier != 0)
            hold(k.modifier);
        stage->key_down(k.key);
        let_go(k.modifier);
        EXPECT_EQ(weapon_mode(), k.mode != 0 ? k.mode : 2);
        if (k.menu)
            stage->close_pause_menu();
    }
    // Pad 1 maps logical button i to 20 + i; the first match in the table's order wins.
    struct Pad {
        i32 logical;
        i32 mode;
    };
    const Pad buttons[] = {{1, 1}, {6, 1}, {3, 2}, {7, 2}, {2, 3}, {8, 3}, {0, 4}, {9, 4}};
    for (const Pad& b : buttons) {
        SCOPED_TRACE(b.logical);
        // The start mode differs from the expected one in each case, so a button that does nothing
        // cannot pass: for mode 1 the weapon starts in 2, for the others in 1.
        stage->probe().set_weapon_mode(b.mode == 1 ? 2 : 1);
        stage->button_down(1, 20 + b.logical);
        EXPECT_EQ(weapon_mode(), b.mode);
    }
    stage->probe().set_weapon_mode(1);
    stage->open_pause_menu();
    // Button 7 picks mode 2 in the table above, so the unchanged mode 1 here is due to the open
    // menu.
    stage->button_down(1, 20 + 7);
    EXPECT_EQ(weapon_mode(), 1) << "not while the pause menu is open";
}

// A controller on SDL: each arrow of its direction pad, through the SDL layer's reports, the
// raw-pad decoder and the application, reaches the stage once as the pad's button of its virtual
// button, and picks the arrow's weapon mode; in the tutorial a press that dismisses the waiting
// text picks nothing.
TEST_F(MissionPlayerInputTest, a_controllers_arrows_pick_the_weapon_modes)
{
    // Without a virtual device from SDL there is nothing to drive the chain with, so the test is
    // skipped and does not fail.
    SdlVirtualPad sdl_pad;
    if (!sdl_pad.attach())
        GTEST_SKIP() << SDL_GetError();
    // Sets up the raw-pad decoder for this test and clears it again on every way out, a failed
    // ASSERT included. It is declared after the virtual pad and so is torn down before it, while
    // the device is still attached.
    struct Pads {
        Pads()
        {
            input::GamepadRaw::init_profiles();
            SdlVirtualPad::pump();
            input::GamepadRaw::scan();
        }
        ~Pads()
        {
            input::GamepadRaw::close_hook();
            input::GamepadRaw::reset();
        }
    } raw;
    ASSERT_EQ(input::GamepadRaw::count(), 1u);
    input::system().set_raw_pads(&input::GamepadRaw::pad_list());
    // Listens on the raw pad itself, beside the stage, and keeps each button that goes down. It
    // shows whether one push of an arrow was reported twice, which the weapon mode alone could not
    // tell.
    struct Downs : input::GamepadListener {
        std::vector<i32> downs;
        void on_button_down(i32 button, i32) override { downs.push_back(button); }
    } pad_downs;
    input::GamepadRaw::at(0)->listeners().add(&pad_downs);
    input::SystemDevices devices;
    app->set_input_devices(&devices);
    app->rescan_gamepads();
    std::snprintf(app->level_file(), App::LevelFileSize, "%s", LevelFile);
    // The application passes input to its current stage, so the mission is entered through it here
    // and not by calling the stage directly. The level's name must be in place before the switch.
    app->switch_to(StageMission);
    ASSERT_EQ(app->current_stage(), stage.get());
    const struct {
        SDL_GameControllerButton arrow;
        i32 mode;
    } arrows[] = {{SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1},
                  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 2},
                  {SDL_CONTROLLER_BUTTON_DPAD_UP, 3},
                  {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 4}};
    for (const auto& a : arrows) {
        SCOPED_TRACE(a.mode);
        // As with the buttons of the plain pad test, the start mode is one that the arrow does not
        // pick.
        stage->probe().set_weapon_mode(a.mode == 1 ? 2 : 1);
        pad_downs.downs.clear();
        sdl_pad.set(a.arrow, true);
        EXPECT_EQ(weapon_mode(), a.mode);
        sdl_pad.set(a.arrow, false);
        EXPECT_EQ(pad_downs.downs.size(), 1u) << "one button down a press";
    }

    app->set_mode(vesk::GameMode::Tutorial);
    start();
    // The first text has to stay up for its minimum time before it waits for the player. The loop
    // is bounded at 200 frames, and the ASSERT after it fails if the text did not get that far.
    for (int i = 0; i < 200 && !text_waiting(); ++i)
        frames(1);
    ASSERT_TRUE(text_waiting());
    stage->probe().set_weapon_mode(1);
    sdl_pad.set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    sdl_pad.set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    // The first press is spent on the text, so mode 1 stays. The second press of the same arrow
    // finds no text and picks mode 2, which shows that the arrow still works in the tutorial.
    EXPECT_EQ(stage->probe().tutorial().texts().size(), 0u);
    EXPECT_EQ(weapon_mode(), 1) << "the press only dismissed the text";
    sdl_pad.set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    sdl_pad.set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    EXPECT_EQ(weapon_mode(), 2);
    app->set_mode(vesk::GameMode::Campaign);
    // The devices object is local to this test while the application holds a pointer to it, so the
    // pointer is taken back before the object goes out of scope.
    app->set_input_devices(nullptr);
}

TEST_F(MissionPlayerInputTest, fire_keys_and_button_press_and_release_the_trigger)
{
    enter();
    // In mode 3 the trigger stays pressed while the key is down, which makes both the press and
    // the release visible. Key 17 is Ctrl.
    stage->probe().set_weapon_mode(3);
    for (i32 key : {i32('Z'), 17}) {
        SCOPED_TRACE(key);
        stage->key_down(key);
        EXPECT_TRUE(firing());
        stage->key_up(key);
        EXPECT_FALSE(firing());
    }
    stage->button_down(1, 20 + 5);
    EXPECT_TRUE(firing());
    // Button 4 is released while button 5 is still held. The release of a button that is not the
    // trigger must not stop the fire.
    stage->button_up(1, 20 + 4);
    EXPECT_TRUE(firing()) << "another button";
    stage->button_up(1, 20 + 5);
    EXPECT_FALSE(firing());
    // Paused, the trigger is not pressed.
    stage->pause();
    stage->key_down('Z');
    EXPECT_FALSE(firing());
}

// The keyboard's glyph table (the text file the game loads) names each control's keys as the
// tutorial and the hints show them; each key named for a control the mission's key handler reads
// does what the control says on a running flight: the fire glyph's keys press the trigger, the back,
// cancel and pause glyphs' keys open the pause menu, the invert glyph's key inverts the steering and
// says so on screen. The other entries name the menus' keys and the
// flight control's steering, and each reads as keys.
TEST_F(MissionPlayerInputTest, the_keyboard_glyphs_name_the_keys_the_mission_binds)
{
    std::ifstream in(std::string(TARNEL_SOURCE_DIR) + "/content/text/GUI-buttons-keyboard.inf");
    std::map<std::string, std::string> glyphs;
    std::string line;
    while (std::getline(in, line)) {
        // The name runs up to the blank before the opening quote, the glyph from there to the last
        // quote. For CTRL__SHOOT1 \"Z / Ctrl\" open is 12 and close 22, so eight characters are
        // taken from 14. A line with a single quote has close equal to open + 1 and is passed
        // over.
        const size_t open = line.find(" \""), close = line.rfind('"');
        if (line.rfind("CTRL__", 0) == 0 && open != std::string::npos && close > open + 1)
            glyphs[line.substr(0, open)] = line.substr(open + 2, close - open - 2);
    }
    // A file that cannot be opened gives no lines and ends here as well, before the loop below
    // could pass without having looked at anything.
    ASSERT_FALSE(glyphs.empty());
    // The keys a glyph names, as virtual-key codes; empty when a word names no key.
    auto keys_of = [](const std::string& glyph) {
        // Letters and digits need no entry, since their virtual-key codes equal their upper-case
        // characters: \"Z / Ctrl\" gives 90 and 17. One unknown word empties the result for the
        // whole glyph, and so does a glyph without words, which the ASSERT in the loop then
        // reports.
        const std::map<std::string, std::vector<i32>> named = {
            {"Enter", {13}}, {"Esc", {27}}, {"Ctrl", {17}}, {"Space", {32}}, {"Arrows", {37, 38, 39, 40}}};
        std::vector<i32> keys;
        std::istringstream words(glyph);
        std::string word;
        while (words >> word) {
            if (word == "/")
                continue;
            if (named.count(word)) {
                const std::vector<i32>& k = named.at(word);
                keys.insert(keys.end(), k.begin(), k.end());
            } else if (word.size() == 1 && ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= '0' && word[0] <= '9'))) {
                keys.push_back(word[0]);
            } else {
                return std::vector<i32>();
            }
        }
        return keys;
    };
    enter();
    stage->probe().set_weapon_mode(3); // full auto: the trigger stays pressed while the key is down
    for (const auto& [control, glyph] : glyphs) {
        SCOPED_TRACE(control + " \"" + glyph + "\"");
        const std::vector<i32> keys = keys_of(glyph);
        ASSERT_FALSE(keys.empty()) << "the glyph names no key";
        // Each key that a glyph names is tried by itself, so a glyph with two keys is right only
        // if both work. Controls without a branch below have passed their check once their glyph
        // reads as keys.
        for (i32 key : keys) {
            SCOPED_TRACE(key);
            if (control == "CTRL__SHOOT1") {
                stage->key_down(key);
                EXPECT_TRUE(firing()) << "the fire glyph's key does not fire";
                stage->key_up(key);
                EXPECT_FALSE(firing());
            } else if (control == "CTRL__BACK" || control == "CTRL__CANCEL" || control == "CTRL__PAUSE") {
                stage->key_down(key);
                EXPECT_TRUE(stage->probe().run_flags().any(MissionStage::RunFlag::MenuOpen))
                    << "the glyph's key does not open the pause menu";
                // The menu is closed again so that the next key meets a running flight and not an
                // open menu, where it would do something else.
                stage->close_pause_menu();
            } else if (control == "CTRL__INVERT") {
                const bool before = Common::settings().input.invert_y_axis;
                stage->key_down(key);
                EXPECT_NE(Common::settings().input.invert_y_axis, before) << "the invert glyph's key does not invert";
                EXPECT_STREQ(vesk::Notifications::instance().notice(),
                             before ? "Steering normal" : "Steering inverted");
                // The second press is checked for its own notice and also restores the player's
                // setting for the glyphs that follow.
                stage->key_down(key);
                EXPECT_STREQ(vesk::Notifications::instance().notice(),
                             before ? "Steering inverted" : "Steering normal");
            }
        }
    }
    // The loop above tests what the file contains, so a control missing from it would go unnoticed
    // there. These are the ones that must be present.
    for (const char* control : {"CTRL__SHOOT1", "CTRL__BACK", "CTRL__PAUSE", "CTRL__INVERT", "CTRL__WEAPON_MODES"})
        EXPECT_TRUE(glyphs.count(control)) << control;
}

// A test hold freezes the clock like a pause, but the player's keys are not held back: a fire key
// pressed during the hold and still down fires once the run goes on (released by the signal's
// path in the step, or by the clock running again); let go first, or pressed while paused or
// frozen by hand, it fires nothing.
TEST_F(MissionPlayerInputTest, fire_pressed_during_a_hold_lands_when_the_run_goes_on)
{
    // How the clock is stopped (a hold, a pause, or by hand if both are false), whether the key is
    // let go before the run goes on and which way the run goes on; then whether the trigger is
    // pressed afterwards and whether a shot was fired.
    struct Case {
        const char* name;
        i32 mode;
        bool hold, pause, let_go, by_step;
        bool firing, shot;
    };
    const Case cases[] = {
        {"auto, held through", 3, true, false, false, false, true, true},
        {"single, held through", 1, true, false, false, true, false, true},
        {"auto, let go in the hold", 3, true, false, true, false, false, false},
        {"auto, paused", 3, false, true, false, false, false, false},
        {"auto, frozen by hand", 3, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A hold at 0.6 s of the run, as the command line asks for one.
        if (c.hold) {
            // The part after the @ is the time in milliseconds, so 600 is 0.6 s. It has to be set
            // before the run is entered.
            ASSERT_TRUE(stage->probe().set_hold_at("fixture@600"));
        }
        enter();
        stage->probe().set_weapon_mode(c.mode);
        // Forty ticks of 1/64 s are 0.625 s, just past the hold at 0.6 s. Cases without a hold run
        // through all forty, so they stop the clock at about the same point of the flight.
        for (u32 i = 0; i < 40 && !stage->probe().switches().holding; ++i)
            tick();
        ASSERT_EQ(stage->probe().switches().holding, c.hold);
        if (c.pause)
            stage->pause();
        else if (!c.hold)
            core::timeline().set_frozen(true);
        ASSERT_TRUE(core::timeline().is_frozen());
        stage->key_down('Z');
        // Nothing may fire while the clock stands, in none of the cases. What differs is whether
        // the press is remembered for later.
        EXPECT_FALSE(firing());
        if (c.let_go)
            stage->key_up('Z');
        if (c.pause) {
            stage->resume();
        } else if (c.by_step) {
            // In this branch the hold is released explicitly as well; in the last branch the
            // running clock alone has to end it. Both must leave the stage no longer holding after
            // the single update below.
            core::timeline().set_frozen(false);
            stage->probe().release_hold();
        } else {
            core::timeline().set_frozen(false);
        }
        update_only(1);
        EXPECT_FALSE(stage->probe().switches().holding);
        EXPECT_EQ(firing(), c.firing);
        // A volley restarts the weapon's cooldown.
        EXPECT_EQ(quarn::WeaponPartClass::resolve(stage->probe().player_weapon())->_cooldown > 0.0f, c.shot);
        // The key is released and the stage left so that the next case enters a run of its own,
        // without a trigger or a pause carried over.
        stage->key_up('Z');
        stage->leave();
    }
}

TEST_F(MissionPlayerInputTest, inversion_fuel_keys_and_the_default_gamepad_reach_the_flight_control)
{
    enter();
    const bool before = Common::settings().input.invert_y_axis;
    stage->key_down('Y');
    // The flight control keeps its own copy of the inversion, so it is checked here and not in the
    // settings. The second Y puts the setting back.
    EXPECT_EQ(ctrl()._invert_vertical, !before);
    stage->key_down('Y');

    developer_setup();
    // Fuel is spent first so that the 100 added below do not run into the full tank, and the
    // charge is raised first so that the 50 they cost can be paid.
    vesk::FlyCtrlPart::spend_fuel(stage->probe().player_ctrl(), 300.0f);
    vesk::FlyCtrlPart::add_charge(stage->probe().player_ctrl(), 80);
    const f32 fuel = vesk::FlyCtrlPart::fuel(stage->probe().player_ctrl());
    const f32 charge = vesk::FlyCtrlPart::charge(stage->probe().player_ctrl());
    // Minus takes 100 fuel. Plus gives them back, so the fuel is where it started, but it takes 50
    // of the charge.
    stage->key_down(189);
    EXPECT_FLOAT_EQ(vesk::FlyCtrlPart::fuel(stage->probe().player_ctrl()), fuel - 100.0f);
    stage->key_down(187);
    EXPECT_FLOAT_EQ(vesk::FlyCtrlPart::fuel(stage->probe().player_ctrl()), fuel);
    EXPECT_FLOAT_EQ(vesk::FlyCtrlPart::charge(stage->probe().player_ctrl()), charge - 50.0f);

    // The flight control finds a pad through this hook. It is pointed at the input system's raw
    // pads before the new default, pad 2, is announced.
    vesk::FlyCtrlPartClass::instance().fly_ctrl_ops().gamepad = [](i32 id) { return input::system().raw_gamepad(id); };
    stage->default_gamepad_changed(2);
    EXPECT_EQ(ctrl()._gamepad_id, 2);
}

TEST_F(MissionPlayerInputTest, the_open_dashboard_suspends_the_flight_control)
{
    developer_setup();
    enter();
    stage->key_up('1');
    EXPECT_TRUE(stage->probe().dashboard_active());
    EXPECT_TRUE(core::timeline().is_frozen());
    // The flight control has a freeze flag of its own beside the timeline, and opening the
    // dashboard must set both.
    EXPECT_TRUE(ctrl()._frozen);
    stage->probe().run_command(stage->probe().dashboard().id(), core::hash_string("g-win-mission"));
    EXPECT_FALSE(core::timeline().is_frozen());
    EXPECT_TRUE(stage->probe().rules_flags().any(MissionStage::RulesFlag::Succeeded));
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

// ---- Tutorial

class MissionTutorialTest : public MissionPlayerInputTest {
protected:
    void SetUp() override
    {
        // The base class prepares the application and the profile, so the tutorial's settings can
        // be made only after it.
        MissionPlayerInputTest::SetUp();
        app->set_mode(vesk::GameMode::Tutorial);
        Common::current_profile().needs_tutorial = true;
    }
    // Steps until a text waits for the player or a goal is set; what it was ("goal: ..." for a
    // goal), "" after max steps.
    std::string next_event(u32 max = 64 * 10)
    {
        // A waiting text is looked for before a goal, and a goal is reported once: _last_goal
        // keeps the same one from being returned on the next call. The number after the goal is
        // the token mode, so the expected list also checks how the letters have to be taken. The
        // default of 640 steps is ten seconds.
        for (u32 i = 0; i < max; ++i) {
            frames(1);
            if (stage->probe().tutorial().tutorial_text_waiting(stage->probe().tutorial_input()))
                return shown_text();
            if (stage->probe().tutorial().goal()[0] != 0 && stage->probe().tutorial().goal() != _last_goal) {
                _last_goal = stage->probe().tutorial().goal();
                return "goal: " + _last_goal + " " + std::to_string(i32(vesk::Behaviours::token_mode()));
            }
        }
        return "";
    }
    // n of the goal's letters as the world reports them: flown into (a token picked up) or, for
    // the shooting goal, shot down by one of the player's shots.
    void count_letters(u32 n, bool shot)
    {
        // The two prototypes are written and loaded the first time a shot is asked for, and the
        // flag keeps later calls in the same test from loading them twice. Their tags mark the one
        // as an enemy and the other as the player's projectile.
        if (shot && !_letter_defined) {
            const std::string path = data_dir.path + "/letter.tc";
            std::ofstream(path) << "entity { type:s = \"tutorial-letter\" tags:s = \"Enemy\" "
                                   "part { type:s = \"KeyframedMotion\" id:s = \"body\" } } "
                                   "entity { type:s = \"tutorial-shot\" tags:s = \"PlayerProjectile\" "
                                   "part { type:s = \"KeyframedMotion\" id:s = \"body\" } }";
            load_prototypes(path);
            _letter_defined = true;
        }
        for (u32 i = 0; i < n; ++i) {
            if (!shot) {
                // For the flying goal the event itself is enough; the collider stays invalid, as
                // no real token is there.
                game::Event e("vesk.PickupToken");
                e.add_object_prop(core::hash_string("collider_part"), "collider_part", game::InvalidHandle);
                stage->probe().on_event(e);
                continue;
            }
            game::Handle letter = game::InvalidHandle, body = game::InvalidHandle;
            game::Handle bullet = game::InvalidHandle, bullet_body = game::InvalidHandle;
            const Matrix4 at = Matrix4::make_translation(0.0f, 0.0f, 500.0f);
            game::SpawnEntityAt(&letter, ShortName("tutorial-letter"), at);
            game::SpawnEntityAt(&bullet, ShortName("tutorial-shot"), at);
            ASSERT_NE(letter, game::InvalidHandle);
            ASSERT_NE(bullet, game::InvalidHandle);
            game::GetPart(&body, letter, ShortName("body"));
            game::GetPart(&bullet_body, bullet, ShortName("body"));
            // The hit names two bodies: \"part\" belongs to the letter that was struck,
            // \"self_part\" to the shot. Both entities really exist at the same point, so their
            // owners and tags can be looked up from these parts.
            game::Event e("quarn.BulletHit");
            e.add_vector3_prop(core::hash_string("point"), "point", Vector3(0.0f, 0.0f, 500.0f));
            e.add_vector3_prop(core::hash_string("normal"), "normal", Vector3());
            e.add_object_prop(core::hash_string("part"), "part", body);
            e.add_object_prop(core::hash_string("self_part"), "self_part", bullet_body);
            stage->probe().on_event(e);
        }
    }
    // The goal reported last; next_event passes over it while it is still being worked on.
    std::string _last_goal;
    bool _letter_defined = false;
};

TEST_F(MissionTutorialTest, the_sequence_in_order_and_its_end_in_the_main_menu)
{
    input_log_start();
    enter();
    const std::string expected[] = {
        "Welcome to Training!",
        "Use $CTRL__MOVE for Movement",
        "Invert the Y-axis with $CTRL__INVERT\nOpen the Pause-Menu with $CTRL__PAUSE",
        "goal: Fly Into the 3 Letters 1",
        "Press $CTRL__SHOOT1 to Shoot",
        "Watch for weapon heat!\nOverheated weapon can shoot,\nbut it costs MUCH more energy!",
        "goal: Shoot the 3 Letters Between the Walls 2",
        "Tutorial Complete!",
    };
    // Mode 3 is set on purpose: the shooting goal has to switch the weapon to 1 by itself, which
    // would not show if it were 1 already.
    stage->probe().set_weapon_mode(3);
    for (const std::string& e : expected) {
        const std::string got = next_event();
        ASSERT_EQ(got, e);
        if (got.rfind("goal: ", 0) == 0) {
            // Both goals count the same floating letters.
            EXPECT_STREQ(stage->probe().tutorial().counter_label(), "Letters");
            EXPECT_EQ(stage->probe().tutorial().counter_target(), 3u);
            if (got.find("Shoot") != std::string::npos) {
                EXPECT_EQ(weapon_mode(), 1);
            }
            // A goal is not skipped: two of three change nothing.
            const bool shoot = got.find("Shoot") != std::string::npos;
            // Two letters count up to 2 and then three seconds pass; the goal has to stay. The
            // third letter completes it, so the next round of the loop finds the following text.
            count_letters(2, shoot);
            EXPECT_EQ(stage->probe().tutorial().counter(), 2u);
            frames(64 * 3);
            EXPECT_EQ(stage->probe().tutorial().goal(), _last_goal);
            count_letters(1, shoot);
        } else {
            EXPECT_TRUE(stage->probe().overlay().paused());
            // Here the mouse dismisses the text, where other cases use a key. Afterwards either
            // the next text is shown or none.
            stage->mouse_button_down(0);
            EXPECT_NE(shown_text(), e);
        }
    }
    EXPECT_EQ(vesk::Behaviours::token_mode(), vesk::Behaviours::TokenMode::None);
    // The last text has been dismissed, but the end of the tutorial is carried out in the next
    // frame.
    frames(1);
    EXPECT_FALSE(Common::needs_tutorial());
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    EXPECT_EQ(main_menu.entered, 1);
    // The log tells the end the tutorial had: done, not failed.
    EXPECT_EQ(input_log_count("tutorial complete"), 1);
    EXPECT_EQ(input_log_count("mission failed"), 0);
}

TEST_F(MissionTutorialTest, the_end_with_a_pending_level_starts_it_in_campaign)
{
    // A level waiting in this buffer changes where the tutorial ends: it starts that level and
    // does not go to the main menu.
    std::snprintf(app->next_level_file(), App::LevelFileSize, "%s", LevelFile);
    enter();
    // Plays the sequence without checking its order. The loop's ASSERT stops it if ten seconds
    // pass without a new text or goal, so a stuck sequence cannot hang the test.
    for (std::string got; got != "Tutorial Complete!";) {
        got = next_event();
        ASSERT_FALSE(got.empty());
        if (got.rfind("goal: ", 0) == 0)
            count_letters(3, got.find("Shoot") != std::string::npos);
        else
            stage->key_down(' ');
    }
    // The log starts just before the frame that ends the tutorial, so the single start line
    // belongs to the pending level and not to the tutorial's own run.
    input_log_start();
    frames(1);
    EXPECT_EQ(main_menu.entered, 0);
    EXPECT_EQ(app->mode(), vesk::GameMode::Campaign);
    EXPECT_EQ(input_log_count("starting \"level/fixture.tc\""), 1);
    EXPECT_TRUE(stage->probe().run_phase() == MissionStage::RunPhase::Running);
    EXPECT_STREQ(stage->probe().level_file(), LevelFile);
}

TEST_F(MissionTutorialTest, dismissal_waits_for_the_minimum_time_and_a_closed_menu)
{
    enter();
    struct Case {
        const char* text;
        u32 steps_refused; // steps of 1/64 s after which a key is still refused
    };
    // 0.5 s is 32 steps, 1.5 s 96 (the step that shows a text counts): the countdown must fall
    // below 0.
    const Case cases[] = {{"Welcome to Training!", 32}, {"Use $CTRL__MOVE for Movement", 96}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Stops at the frame that first shows the text. The bound on the tutorial's step keeps the
        // loop from running on if the text is missed, and the ASSERT then names it.
        while (shown_text() != c.text && stage->probe().tutorial().step() < 12)
            frames(1);
        ASSERT_EQ(shown_text(), c.text);
        // The frame that showed the text was the first step, so one fewer is left to run: 1 + 31
        // steps of 1/64 s are exactly 0.5 s and the countdown stands at 0. The key is refused
        // there and accepted one step later.
        frames(c.steps_refused - 1);
        stage->key_down(' ');
        EXPECT_EQ(shown_text(), c.text);
        EXPECT_EQ(stage->probe().tutorial().texts().shown()->time, 0.0f) << "refused at exactly the minimum time";
        frames(1);
        stage->key_down(' ');
        EXPECT_NE(shown_text(), c.text);
    }
    // A waiting text under an open pause menu is not dismissed by a key. Over a text the tutorial
    // refuses the menu: it is opened while the application's mode reads another.
    stage->close_pause_menu();
    for (int i = 0; i < 64 * 10 && !text_waiting(); ++i)
        frames(1);
    ASSERT_TRUE(text_waiting());
    const std::string waiting = shown_text();
    app->set_mode(vesk::GameMode::Campaign);
    stage->open_pause_menu();
    app->set_mode(vesk::GameMode::Tutorial);
    ASSERT_TRUE(stage->probe().run_flags().any(MissionStage::RunFlag::MenuOpen));
    ASSERT_TRUE(text_waiting());
    // A key, a pad button and the mouse are tried in turn, since each has its own way into the
    // stage and each must respect the open menu.
    stage->key_down(' ');
    stage->button_down(1, 20 + 0);
    stage->mouse_button_down(0);
    EXPECT_EQ(shown_text(), waiting);
}

TEST_F(MissionTutorialTest, the_page_shows_the_lines_then_the_prompt)
{
    enter();
    // The page's texts in drawing order, buttons and other items left out, so that a comparison
    // covers both the wording and the order.
    auto texts = [&]() {
        std::vector<std::string> out;
        for (const ui::GameUI::DrawItem& item : ui::GameUI::draw_list())
            if (item.kind == ui::GameUI::Text)
                out.emplace_back(item.label);
        return out;
    };
    frames(2);
    EXPECT_EQ(texts(), std::vector<std::string>{"Welcome to Training!"});
    frames(31);
    EXPECT_EQ(texts(), std::vector<std::string>{"Welcome to Training!"}) << "the countdown is at 0";
    frames(1);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Welcome to Training!", "Press Anything to Continue"}));

    // Texts of other sizes, on a tutorial of the case's own: a line of the page each, eight at most.
    struct QuietOwner final : vesk::MissionTutorial::Owner {
        void pause() override {}
        void resume() override {}
        void set_weapon_mode(i32) override {}
        bool leave_tutorial() override { return true; }
    } owner;
    vesk::MissionTutorial tutorial(owner);
    // The player's flight control is borrowed from the running stage, while the tutorial and its
    // owner belong to this case and do not touch the run.
    const vesk::MissionTutorial::Input in{stage->probe().player_ctrl(), true, nullptr};
    const auto draw = [&] {
        for (int i = 0; i < 2; ++i)
            tutorial.draw_tutorial_text(in, Step);
    };
    tutorial.show_tutorial_text("You can invert Y-axis\nvia Settings in Pause-Menu", 1.5f);
    draw();
    EXPECT_EQ(texts(), (std::vector<std::string>{"You can invert Y-axis", "via Settings in Pause-Menu"}));
    input_log_start();
    // Ten lines are given; the page keeps the first eight and drops \"9\" and \"10\". The text is
    // drawn twice, yet the warning may appear once in the log.
    tutorial.show_tutorial_text("1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 1.5f);
    draw();
    EXPECT_EQ(texts().size(), 8u);
    EXPECT_EQ(texts().back(), "8");
    EXPECT_EQ(input_log_count("more than 8 lines", 'W'), 1);
}

TEST_F(MissionTutorialTest, energy_hints_wait_behind_texts_and_refill_at_empty)
{
    enter();
    frames(1);
    ASSERT_EQ(shown_text(), "Welcome to Training!");
    const game::Handle fly = stage->probe().player_ctrl();
    const f32 max = vesk::FlyCtrlPart::max_fuel(fly);
    // Below 30 %: the hint goes under the shown text and shows after it.
    vesk::FlyCtrlPart::spend_fuel(fly, vesk::FlyCtrlPart::fuel(fly) - 0.25f * max);
    frames(1);
    EXPECT_TRUE(stage->probe().tutorial().hint());
    EXPECT_EQ(shown_text(), "Welcome to Training!");
    // Forty steps are 0.625 s, more than the welcome text's 0.5 s, so the key is accepted and the
    // hint queued beneath comes up.
    frames(40);
    stage->key_down(' ');
    EXPECT_EQ(shown_text(), "Pick Up Some Energy!");
    EXPECT_TRUE(stage->probe().overlay().paused()) << "the hint keeps the run paused";
    // The hint is given 100 steps, about 1.56 s, before the key that dismisses it.
    frames(100);
    stage->key_down(' ');
    EXPECT_EQ(shown_text(), "");
    // Still below 30 %: no hint again until the ratio was back at 30 %.
    frames(200);
    EXPECT_NE(shown_text(), "Pick Up Some Energy!");
    // The sequence goes on showing its own texts meanwhile. They are cleared so that the next hint
    // is not hidden behind one of them.
    while (stage->probe().tutorial().tutorial_text_waiting(stage->probe().tutorial_input()) ||
           stage->probe().tutorial().texts().size() != 0) {
        frames(100);
        stage->key_down(' ');
    }
    // Half a tank more lifts the level well above 30 %, and one frame lets the tutorial see it.
    // Only then does the drop to 20 % count as a new fall below the limit.
    vesk::FlyCtrlPart::add_fuel(fly, 0.5f * max);
    frames(1);
    vesk::FlyCtrlPart::spend_fuel(fly, vesk::FlyCtrlPart::fuel(fly) - 0.2f * max);
    frames(1);
    EXPECT_EQ(stage->probe().tutorial().texts().items[0].line[0].c_str(), std::string("Pick Up Some Energy!"));
    while (stage->probe().tutorial().texts().size() != 0) {
        frames(100);
        stage->key_down(' ');
    }

    // Empty: "Watch Your Energy-Level!", and its dismissal refills 70 %.
    vesk::FlyCtrlPart::spend_fuel(fly, max);
    frames(1);
    EXPECT_EQ(shown_text(), "Watch Your Energy-Level!");
    // The minimum time is 1.5 s or 96 steps, and the countdown must be below 0, hence one step
    // more.
    frames(97);
    stage->key_down(' ');
    // The refill is tied to the dismissal. It brings the tank back to 70 %, above the limit for
    // the first hint, and the run goes on.
    EXPECT_NEAR(fuel_ratio(), 0.7f, 1e-3f);
    EXPECT_FALSE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

TEST_F(MissionInputTest, closing_the_menu_from_its_settings_page_opens_it_on_its_first_page_again)
{
    open_settings_page();
    ASSERT_TRUE(settings_open());
    // Q closes the menu even from the settings page, and the page must be gone with it. Otherwise
    // the next opening would show the settings and not the first page with Resume selected.
    tap('Q');
    EXPECT_FALSE(menu_open());
    EXPECT_FALSE(settings_open());
    tap('Q');
    frames(2);
    EXPECT_EQ(selected(), id("p.continue"));
}

} // namespace
} // namespace tarnel::test

namespace tarnel::test {
namespace {

TEST_F(MissionTutorialTest, running_dry_in_the_tutorial_shows_the_hint_and_never_ends_the_run)
{
    enter();
    // The welcome text is cleared first, so that the warning shown below is on top at once and
    // does not wait behind it.
    frames(40);
    stage->key_down(' ');
    ASSERT_EQ(stage->probe().tutorial().texts().size(), 0u);
    vesk::FlyCtrlPart::spend_fuel(stage->probe().player_ctrl(),
                                  vesk::FlyCtrlPart::max_fuel(stage->probe().player_ctrl()));
    // The report of an empty tank is handed to the stage directly, without waiting for the flight
    // to send it. In the tutorial it has to lead to the text, with the run neither ended nor
    // drifting out.
    stage->probe().on_no_power(false);
    EXPECT_FALSE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
    EXPECT_FALSE(stage->probe().run_flags().any(MissionStage::RunFlag::DriftingOut));
    EXPECT_EQ(shown_text(), "Watch Your Energy-Level!");
    // A hundred steps are past the text's 96, so the key dismisses it and the tank is refilled as
    // in the case where the level is noticed by the tutorial's own step.
    frames(100);
    stage->key_down(' ');
    EXPECT_NEAR(fuel_ratio(), 0.7f, 1e-3f);
    EXPECT_FALSE(stage->probe().run_phase() == MissionStage::RunPhase::Ended);
}

} // namespace
} // namespace tarnel::test
