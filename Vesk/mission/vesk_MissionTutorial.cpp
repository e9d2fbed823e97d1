// The tutorial: a fixed sequence of modal texts and two goals (tokens to pick up, targets to
// shoot), energy hints that keep the player from running dry, and the way out (the level chosen
// before the tutorial, or the main menu).
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Quarn/quarn_Game.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/behaviours/vesk_Behaviours.h"
#include "Vesk/save/vesk_Common.h"

#include <cstring>

namespace tarnel::vesk {

using ui::GameUI;

namespace {

void tutorial_style(const char* style) { GameUI::set_next_tag(core::hash_string(style)); }

} // namespace

void MissionStage::show_tutorial_text(const char* text, f32 min_time)
{
    _tutorial.texts.push(text, min_time);
    _tutorial.hint = false;
    pause();
}

void MissionStage::show_tutorial_hint()
{
    if (_player_ctrl == game::InvalidHandle)
        return;
    const f32 max = FlyCtrlPart::max_fuel(_player_ctrl);
    const f32 ratio = max > 0.0f ? FlyCtrlPart::fuel(_player_ctrl) / max : 0.0f;
    if (!_tutorial.hint) {
        const char* hint = nullptr;
        if (ratio < 0.01f)
            hint = "Watch Your Energy-Level!";
        else if (ratio < 0.3f && _tutorial.fuel_ratio >= 0.3f)
            hint = "Pick Up Some Energy!";
        if (hint != nullptr) {
            _tutorial.texts.insert(0, hint, 1.5f);
            _tutorial.hint = true;
            pause();
        }
    }
    _tutorial.fuel_ratio = ratio;
}

void MissionStage::dismiss_tutorial_text()
{
    if (_tutorial.texts.size() == 0)
        return;
    if (_player_ctrl != game::InvalidHandle) {
        const f32 max = FlyCtrlPart::max_fuel(_player_ctrl);
        if (max > 0.0f && FlyCtrlPart::fuel(_player_ctrl) / max < 0.01f)
            FlyCtrlPart::add_fuel(_player_ctrl, 0.7f * max);
    }
    _tutorial.texts.pop_shown();
    _tutorial.hint = false;
    // A text still queued keeps the run paused: it shows next and waits for its own dismissal.
    if (_tutorial.texts.size() == 0)
        resume();
    show_tutorial_hint();
}

void MissionStage::update_tutorial(f32 seconds)
{
    const bool no_text = _tutorial.texts.size() == 0;
    // The timer runs while no text is queued; the step acts once it is below 0.
    auto timer_out = [&]() {
        if (!no_text)
            return false;
        _tutorial.timer -= seconds;
        return _tutorial.timer < 0.0f;
    };
    // The same, but a queued text sets the timer back to 1.5 s.
    auto timer_out_after_text = [&]() {
        if (!no_text) {
            _tutorial.timer = 1.5f;
            return false;
        }
        return timer_out();
    };
    switch (_tutorial.step) {
    case 0:
        Behaviours::set_mode_0();
        show_tutorial_text("Welcome to Training!", 0.5f);
        _tutorial.timer = 1.5f;
        _tutorial.step = 10;
        break;
    case 10:
        if (timer_out()) {
            show_tutorial_text("Use $CTRL__MOVE for Movement", 1.5f);
            _tutorial.timer = 1.5f;
            _tutorial.step = 11;
        }
        break;
    case 11:
        if (timer_out()) {
            show_tutorial_text("You can invert Y-axis\nvia Settings in Pause-Menu", 1.5f);
            _tutorial.timer = 1.5f;
            _tutorial.step = 12;
        }
        break;
    case 12:
        if (timer_out_after_text()) {
            _tutorial.goal = "Pick Up Tokens";
            _tutorial.counter_label = "Tokens";
            _tutorial.counter = 0;
            _tutorial.counter_target = 3;
            Behaviours::set_mode_1();
            _tutorial.step = 13;
        }
        break;
    case 13:
        if (_tutorial.counter >= _tutorial.counter_target) {
            _tutorial.goal.clear();
            _tutorial.timer = 2.0f;
            _tutorial.step = 20;
        }
        break;
    case 20:
        if (timer_out()) {
            show_tutorial_text("Press $CTRL__SHOOT1 to Shoot", 0.5f);
            _tutorial.timer = 2.0f;
            _tutorial.step = 21;
        }
        break;
    case 21:
        if (timer_out()) {
            show_tutorial_text(
                "Watch for weapon heat!\nOverheated weapon can shoot,\nbut it costs MUCH more energy!", 1.5f);
            _tutorial.step = 22;
        }
        break;
    case 22:
        if (timer_out_after_text()) {
            _tutorial.goal = "Shoot Targets";
            _tutorial.counter_label = "Targets";
            _tutorial.counter = 0;
            _tutorial.counter_target = 3;
            Behaviours::set_mode_2();
            set_weapon_mode(1);
            _tutorial.step = 23;
        }
        break;
    case 23:
        if (_tutorial.counter >= _tutorial.counter_target) {
            _tutorial.goal.clear();
            _tutorial.timer = 1.5f;
            Behaviours::set_mode_0();
            _tutorial.step = 90;
        }
        break;
    case 90:
        if (timer_out_after_text()) {
            show_tutorial_text("Tutorial Complete!", 0.5f);
            _tutorial.step = 91;
        }
        break;
    case 91:
        if (no_text) {
            Common::clear_needs_tutorial();
            if (_seams.save != nullptr)
                _seams.save();
            resume();
            stop();
            end_mission(ResultAbort);
            GameUI::reset(false);
            char* pending = _app.next_level_file();
            if (pending[0] != 0) {
                _app.set_mode(GameMode::Campaign);
                std::strncpy(_app.level_file(), pending, App::LevelFileSize - 1);
                _app.level_file()[App::LevelFileSize - 1] = 0;
                pending[0] = 0;
                quarn::game().shutdown();
                start_mission(_app.level_file(), true);
            } else {
                GameUI::reset(false);
                _app.switch_to(StageMainMenu);
                return;
            }
        }
        break;
    default:
        break;
    }
    show_tutorial_hint();
    if (TutorialText* shown = _tutorial.texts.shown())
        shown->time -= seconds;
}

void MissionStage::draw_tutorial_text(f32 seconds)
{
    const f32 aspect = GameUI::screen_aspect();
    const f32 W = 0.6f * aspect;
    const TutorialText* shown = _tutorial.texts.shown();
    GameUI::begin_frame();
    if (shown != nullptr)
        tutorial_style("black-bg");
    GameUI::begin_sizer(GameUI::Column, Vector2(aspect, 1.0f), shown != nullptr ? GameUI::Framed : GameUI::Plain);
    GameUI::spacer_xy(0.0f, 0.1f);
    // The goal and its counter stand over the flight: on the skin's dark backing they stay
    // readable over a bright sky, as the texts do on their dark page. The backing holds just
    // their two lines, narrower than a text's page, clear of where the tokens and targets come.
    const bool goal = shown == nullptr && !_tutorial.goal.is_empty();
    const f32 goal_w = 0.5f * W, goal_line = 0.06f;
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, goal ? 2.0f * goal_line : 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.5f * (aspect - (goal ? goal_w : W)), 0.0f);
    if (goal)
        tutorial_style("black-bg");
    GameUI::begin_sizer(GameUI::Column, Vector2(goal ? goal_w : W, 0.0f), goal ? GameUI::Framed : GameUI::Plain);
    if (shown != nullptr) {
        for (u32 i = 0; i < shown->size(); ++i) {
            tutorial_style("tutor-text");
            GameUI::text(shown->line[i].c_str(), 1, Vector2(W, 0.12f));
        }
        if (shown->time < 0.0f) {
            tutorial_style("hilite");
            GameUI::text("Press Anything to Continue", 1, Vector2(W, 0.14f));
        }
        GameUI::spacer_xy(0.0f, 0.1f);
    } else if (goal) {
        GameUI::text(_tutorial.goal.c_str(), 1, Vector2(goal_w, goal_line));
        CharBuffer<64> counter;
        counter.format("%s : %u / %u", _tutorial.counter_label.c_str(), _tutorial.counter, _tutorial.counter_target);
        GameUI::text(counter.c_str(), 1, Vector2(goal_w, goal_line));
    }
    GameUI::end_sizer();
    GameUI::end_sizer();
    GameUI::end_sizer();
    GameUI::update(seconds, &_app);
}

} // namespace tarnel::vesk
