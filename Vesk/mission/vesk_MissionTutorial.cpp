// The tutorial: a fixed sequence of modal texts and two goals (tokens to pick up, targets to
// shoot), energy hints that keep the player from running dry, and the way out (the level chosen
// before the tutorial, or the main menu).
#include "Vesk/mission/vesk_MissionTutorial.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"

namespace tarnel::vesk {

using ui::GameUI;

namespace {

void tutorial_style(const char* style)
{
    GameUI::set_next_tag(core::hash_string(style));
}

} // namespace

void MissionTutorial::show_tutorial_text(const char* text, f32 min_time)
{
    _texts.push(text, min_time);
    _hint = false;
    _owner.pause();
}

void MissionTutorial::show_tutorial_hint(const Input& in)
{
    if (in.player_ctrl == game::InvalidHandle)
        return;
    const f32 max = FlyCtrlPart::max_fuel(in.player_ctrl);
    const f32 ratio = max > 0.0f ? FlyCtrlPart::fuel(in.player_ctrl) / max : 0.0f;
    if (!_hint) {
        const char* hint = nullptr;
        if (ratio < 0.01f)
            hint = "Watch Your Energy-Level!";
        else if (ratio < 0.3f && _fuel_ratio >= 0.3f)
            hint = "Pick Up Some Energy!";
        if (hint != nullptr) {
            _texts.insert(0, hint, 1.5f);
            _hint = true;
            _owner.pause();
        }
    }
    _fuel_ratio = ratio;
}

void MissionTutorial::dismiss_tutorial_text(const Input& in)
{
    if (_texts.size() == 0)
        return;
    if (in.player_ctrl != game::InvalidHandle) {
        const f32 max = FlyCtrlPart::max_fuel(in.player_ctrl);
        if (max > 0.0f && FlyCtrlPart::fuel(in.player_ctrl) / max < 0.01f)
            FlyCtrlPart::add_fuel(in.player_ctrl, 0.7f * max);
    }
    _texts.pop_shown();
    _hint = false;
    // A text still queued keeps the run paused: it shows next and waits for its own dismissal.
    if (_texts.size() == 0)
        _owner.resume();
    show_tutorial_hint(in);
}

void MissionTutorial::update_tutorial(const Input& in, f32 seconds)
{
    const bool no_text = _texts.size() == 0;
    // The timer runs while no text is queued; the step acts once it is below 0.
    auto timer_out = [&]() {
        if (!no_text)
            return false;
        _timer -= seconds;
        return _timer < 0.0f;
    };
    // The same, but a queued text sets the timer back to 1.5 s.
    auto timer_out_after_text = [&]() {
        if (!no_text) {
            _timer = 1.5f;
            return false;
        }
        return timer_out();
    };
    switch (_step) {
    case 0:
        Behaviours::set_mode_0();
        show_tutorial_text("Welcome to Training!", 0.5f);
        _timer = 1.5f;
        _step = 10;
        break;
    case 10:
        if (timer_out()) {
            show_tutorial_text("Use $CTRL__MOVE for Movement", 1.5f);
            _timer = 1.5f;
            _step = 11;
        }
        break;
    case 11:
        if (timer_out()) {
            show_tutorial_text("Invert the Y-axis with $CTRL__INVERT\nOpen the Pause-Menu with $CTRL__PAUSE", 1.5f);
            _timer = 1.5f;
            _step = 12;
        }
        break;
    case 12:
        if (timer_out_after_text()) {
            // The goal says what ends it: the tokens are the floating letters, taken by flying
            // into them.
            _goal = "Fly Into the 3 Letters";
            _counter_label = "Letters";
            _counter = 0;
            _counter_target = 3;
            Behaviours::set_mode_1();
            _step = 13;
        }
        break;
    case 13:
        if (_counter >= _counter_target) {
            _goal.clear();
            _timer = 2.0f;
            _step = 20;
        }
        break;
    case 20:
        if (timer_out()) {
            show_tutorial_text("Press $CTRL__SHOOT1 to Shoot", 0.5f);
            _timer = 2.0f;
            _step = 21;
        }
        break;
    case 21:
        if (timer_out()) {
            show_tutorial_text("Watch for weapon heat!\nOverheated weapon can shoot,\nbut it costs MUCH more energy!",
                               1.5f);
            _step = 22;
        }
        break;
    case 22:
        if (timer_out_after_text()) {
            // The targets are the same floating letters, met low between the walls where the
            // mount started: a player who climbed over the walls would fly over them.
            _goal = "Shoot the 3 Letters Between the Walls";
            _counter_label = "Letters";
            _counter = 0;
            _counter_target = 3;
            Behaviours::set_mode_2();
            _owner.set_weapon_mode(1);
            _step = 23;
        }
        break;
    case 23:
        if (_counter >= _counter_target) {
            _goal.clear();
            _timer = 1.5f;
            Behaviours::set_mode_0();
            _step = 90;
        }
        break;
    case 90:
        if (timer_out_after_text()) {
            show_tutorial_text("Tutorial Complete!", 0.5f);
            _step = FinalStep;
        }
        break;
    case FinalStep:
        // Leaving ends this run and may start the next level at once: the record's player is
        // gone with it, so nothing more of this turn reads it.
        if (no_text) {
            _owner.leave_tutorial();
            return;
        }
        break;
    default: break;
    }
    show_tutorial_hint(in);
    if (TutorialText* shown = _texts.shown()) {
        const bool counting = !(shown->time < 0.0f);
        shown->time -= seconds;
        // The prompt comes now: the log says so once per text (tests wait for it).
        if (counting && shown->time < 0.0f)
            log::note("vesk", "the tutorial text \"%s\" waits for the player\n", shown->line[0].c_str());
    }
}

bool MissionTutorial::tutorial_text_waiting(const Input& in) const
{
    const TutorialText* t = _texts.shown();
    return in.tutorial_mode && t != nullptr && t->time < 0.0f;
}

void MissionTutorial::draw_tutorial_text(const Input& in, f32 seconds)
{
    const f32 aspect = GameUI::screen_aspect();
    const f32 W = 0.6f * aspect;
    const TutorialText* shown = _texts.shown();
    GameUI::begin_frame();
    if (shown != nullptr)
        tutorial_style("black-bg");
    GameUI::begin_sizer(GameUI::Column, Vector2(aspect, 1.0f), shown != nullptr ? GameUI::Framed : GameUI::Plain);
    GameUI::spacer_xy(0.0f, 0.1f);
    // The goal and its counter stand over the flight: on the skin's dark backing they stay
    // readable over a bright sky, as the texts do on their dark page. The backing holds just
    // their two lines, narrower than a text's page, clear of where the tokens and targets come.
    const bool goal = shown == nullptr && !_goal.is_empty();
    const f32 goal_w = 0.75f * W, goal_line = 0.06f;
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
            // Its own pulse, which stays readable on the dark page at its faintest.
            tutorial_style("prompt");
            GameUI::text("Press Anything to Continue", 1, Vector2(W, 0.14f));
        }
        GameUI::spacer_xy(0.0f, 0.1f);
    } else if (goal) {
        GameUI::text(_goal.c_str(), 1, Vector2(goal_w, goal_line));
        CharBuffer<64> counter;
        counter.format("%s : %u / %u", _counter_label.c_str(), _counter, _counter_target);
        GameUI::text(counter.c_str(), 1, Vector2(goal_w, goal_line));
    }
    GameUI::end_sizer();
    GameUI::end_sizer();
    GameUI::end_sizer();
    GameUI::update(seconds, in.page_listener);
}

} // namespace tarnel::vesk
