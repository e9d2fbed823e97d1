// Pause, resume and stop of a run, the overlay page chosen each step and what the pause menu's
// choices do; the settings page's sound and settings seams.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/app/g_TimeLine.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Driver/Input/input_Os.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Quarn/quarn_Game.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_Notifications.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"

namespace tarnel::vesk {

using ui::GameUI;

// ---- Pause and stop

void MissionStage::stop()
{
    quarn::game().finish();
    FlyCtrlPart::reset_motion(_player_ctrl);
    _fly_camera.clear_targets();
    _fly_camera.set_active(false);
    if (!_app.no_music())
        music("pause", false);
    mission_log(_mission_time, "level stopped");
}

void MissionStage::pause()
{
    if (_overlay.paused())
        return;
    FlyCtrlPart::set_suspended(_player_ctrl, true);
    core::timeline().set_frozen(true);
    _overlay.set_paused(true);
    if (!_app.no_music() && _app.mode() != GameMode::Tutorial)
        music("pause", false);
    mission_log(_mission_time, "level paused at score %i", _score.score());
}

void MissionStage::resume()
{
    if (!_overlay.paused())
        return;
    core::timeline().set_frozen(false);
    FlyCtrlPart::set_suspended(_player_ctrl, false);
    _overlay.set_paused(false);
    if (!_app.no_music())
        music(_app.mode() == GameMode::Tutorial ? "tutor" : "main", false);
    GameUI::reset(false);
    mission_log(_mission_time, "level resumed at score %i", _score.score());
}

void MissionStage::open_pause_menu()
{
    if (_app.mode() == GameMode::Tutorial && _tutorial.texts().size() != 0)
        return;
    _state.set(RunFlag::MenuOpen);
    pause();
}

void MissionStage::close_pause_menu()
{
    if (!(_app.mode() == GameMode::Tutorial && _tutorial.texts().size() != 0))
        resume();
    _state.clear(RunFlag::MenuOpen);
    // A menu closed from its settings page (Q, the pad's start) opens again on its first page;
    // leaving the page so writes a change as the back row does.
    if (_overlay.menu().any(MissionOverlay::MenuFlag::SettingsOpen))
        settings_left();
    _overlay.close_menu();
}

void MissionStage::focus_lost()
{
    if (_phase != RunPhase::Running || _state.any(RunFlag::MenuOpen) || _overlay.paused())
        return;
    open_pause_menu();
    if (_state.any(RunFlag::MenuOpen))
        log::note("vesk", "the window lost the focus: the run waits in its pause menu\n");
}

void MissionStage::hold_pointer_in_flight()
{
    input::os().hold_pointer(_phase == RunPhase::Running && !_state.any(RunFlag::MenuOpen) && !_overlay.paused() &&
                             !_app.is_minimized());
}

void MissionStage::update_overlay(f32 seconds)
{
    if (_phase == RunPhase::Running) {
        if (_state.any(RunFlag::MenuOpen)) {
            if (_overlay.menu().any(MissionOverlay::MenuFlag::SettingsOpen)) {
                _overlay.draw_settings_menu(overlay_input(), seconds);
            } else {
                // The notice of a switch flipped in the menu shows above it; its time runs with
                // the game's clock, which stands while the menu is open.
                MissionOverlay::Input in = overlay_input();
                in.notice = Notifications::instance().notice();
                on_pause_choice(_overlay.draw_pause_menu(in, seconds));
            }
        } else if (_app.mode() == GameMode::Tutorial) {
            _tutorial.draw_tutorial_text(tutorial_input(), seconds);
        } else if (GameUI::draw_list().count() != 0) {
            // In flight no page is drawn: the last one (the world map, a closed pause menu) would
            // stay painted over the run.
            GameUI::clear();
        }
        return;
    }
    if (_phase == RunPhase::Ended)
        draw_results(seconds);
}

void MissionStage::on_pause_choice(MissionOverlay::PauseChoice choice)
{
    if (choice == MissionOverlay::PauseChoice::Resume) {
        close_pause_menu();
        GameUI::reset(false);
    } else if (choice == MissionOverlay::PauseChoice::Restart) {
        resume();
        _fly_camera.apply_config(ParamDB.base_camera);
        _fly_camera.blend_to_base(0.001f);
        _fly_camera.stop_animations();
        restart(false);
    } else if (choice == MissionOverlay::PauseChoice::Abort) {
        close_pause_menu();
        end_mission(Result::Abort);
        GameUI::reset(false);
        _app.switch_to(StageMainMenu);
    }
}

// ---- Settings page

void MissionStage::settings_sound(const char* kind)
{
    if (_mission_ops.ui_sound != nullptr)
        _mission_ops.ui_sound(_app, kind);
}

const Settings& MissionStage::player_settings() const
{
    return _app.settings();
}

void MissionStage::change_settings(const Settings& edited)
{
    if (_mission_ops.change_settings != nullptr)
        _mission_ops.change_settings(_app, edited, SettingsChange::Applied);
}

void MissionStage::settings_left()
{
    _app.save_changed_settings();
}

u32 MissionStage::default_gamepad() const
{
    return _app.default_gamepad();
}

GameMode MissionStage::game_mode() const
{
    return _app.mode();
}

bool MissionStage::succeeded() const
{
    return _rules.state().flags.any(RulesFlag::Succeeded);
}

} // namespace tarnel::vesk
