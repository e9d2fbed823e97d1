// The mission's discrete input: weapon modes, fire, the pause menu, tutorial dismissal, the
// invert-Y switch, the default gamepad and, while the application's input is not captured (a
// developer set-up), the developer keys. Steering is read by the flight control itself.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/app/g_TimeLine.h"
#include "Core/base/CharBuffer.h"
#include "Core/log/Log.h"
#include "Driver/Input/input_System.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_Notifications.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <climits>

namespace tarnel::vesk {

namespace {

// Virtual-key codes.
constexpr i32 KeyTab = 9, KeyShift = 16, KeyCtrl = 17, KeyAlt = 18, KeyEscape = 27, KeySpace = 32;
constexpr i32 KeyPageDown = 34, KeyEnd = 35, KeyHome = 36, KeyDelete = 46;
constexpr i32 KeyF2 = 113, KeyF3 = 114, KeyF5 = 116, KeyF7 = 118;
constexpr i32 KeyPlus = 187, KeyMinus = 189, KeyBackQuote = 192;

// The weapon mode a key selects, 0 for none.
i32 mode_of_key(i32 key)
{
    switch (key) {
    case KeyDelete:
    case '1': return 1;
    case KeyPageDown:
    case '2': return 2;
    case KeyHome:
    case '3': return 3;
    case KeyEnd:
    case '4': return 4;
    default: return 0;
    }
}

// Logical pad buttons and the weapon modes they select, first match first.
struct PadMode {
    u32 first, second;
    i32 mode;
};
// Each row is two logical buttons and the mode either one selects, so 3 or 7 gives mode 2. Logical
// 0 is also PadConfirm; the two uses never meet, because on_button_down reads this table only
// while no menu is open.
constexpr PadMode PadModes[4] = {{1, 6, 1}, {3, 7, 2}, {2, 8, 3}, {0, 9, 4}};
constexpr u32 PadFire = 5, PadRestart = 10, PadStart = 11, PadConfirm = 0;

// The items the developer key 5 adds.
constexpr i32 DeveloperItems[4] = {1011, 2024, 2020, 2020};

} // namespace

bool MissionStage::modifier_down(u32 key) const
{
    // An explicitly set _keyboard wins over the input system's keyboard 0. With neither present
    // every modifier counts as up, so callers need no check of their own.
    input::Keyboard* kb = _keyboard != nullptr ? _keyboard : input::system().keyboard(0);
    return kb != nullptr && kb->is_key_down(key);
}

void MissionStage::toggle_pause_menu()
{
    ui::GameUI::reset(false);
    if (_state.any(RunFlag::MenuOpen))
        close_pause_menu();
    else
        open_pause_menu();
}

void MissionStage::on_input(i32 key)
{
    // The open dashboard takes every key; a waiting tutorial text takes the next one.
    if (_dashboard.is_active())
        return;
    // This comes after the dashboard test and before everything else, so the key that dismisses a
    // text does nothing more: it neither fires nor changes the weapon mode.
    if (dismiss_waiting_text())
        return;
    const bool shift = modifier_down(KeyShift);
    // Ctrl is also a fire key, so while it is held to fire the weapon-mode keys are ignored;
    // holding Z does not block them.
    const bool any_modifier = shift || modifier_down(KeyCtrl) || modifier_down(KeyAlt);
    // The weapon-mode keys while no menu is open.
    if (!_state.any(RunFlag::MenuOpen) && !any_modifier) {
        if (const i32 mode = mode_of_key(key))
            set_weapon_mode(mode);
    }
    // Developer keys.
    if (!_app.is_input_captured()) {
        if (key == 'X')
            core::timeline().set_frozen(!core::timeline().is_frozen());
        if (key == 'U') {
            if (shift)
                _dev.show_overlay_text = !_dev.show_overlay_text;
            else
                _dev.show_hud = !_dev.show_hud;
        }
        if (key == 'B')
            set_sblur_quality(_app.post_effect(), 0);
        if (key == KeyF7)
            game::DumpAllEntities();
        if (key == KeyF2)
            rhi::request_screenshot(&App::save_screenshot);
        if (key == 'K') {
            if (shift) {
                // With shift the rules get a space in place of a letter of the key word.
                _rules.on_key_pickup(rules_input(), ' ');
            } else {
                // Finds the first position of the key word that is not picked yet and reports only
                // that letter, so repeated presses go through the word in order. With positions 0
                // and 1 picked, the loop stops at 2. Once all are picked, the key does nothing.
                for (u32 i = 0; _key_word.c_str()[i] != 0; ++i)
                    if (Behaviours::key_picked(i) == 0) {
                        _rules.on_key_pickup(rules_input(), _key_word.c_str()[i]);
                        break;
                    }
            }
        }
        if (key == 'P') {
            if (shift) {
                for (u32 i = 0; _key_word.c_str()[i] != 0; ++i)
                    Behaviours::pick_key(_key_word.c_str()[i]);
            } else {
                for (char c = 'a'; c <= 'z'; ++c)
                    Behaviours::pick_key(c);
            }
        }
        // The digit keys here are not exclusive with the weapon modes above. With no menu open and
        // no modifier held, '2' first selects mode 2 and then adds 300000 points.
        if (key == '2')
            _score.add_score(score_input(), 300000);
        if (key == '3')
            _score.add_score(score_input(), 1000);
        if (key == '5') {
            // Item 2020 stands in the list twice, so one press makes two add_item calls for it.
            for (i32 item : DeveloperItems)
                Common::add_item(item);
            Common::dump_inventory();
        }
        if (key == KeyMinus)
            FlyCtrlPart::spend_fuel(_player_ctrl, 100.0f);
        if (key == KeyPlus) {
            FlyCtrlPart::add_fuel(_player_ctrl, 100.0f);
            FlyCtrlPart::spend_charge(_player_ctrl, 50);
        }
    }
    // The pause menu (the settings page handles its own Escape).
    const bool running = _phase == RunPhase::Running;
    // Without the settings test, one Escape would act twice: the page would go back to the pause
    // menu while this line toggled the whole menu.
    if (key == KeyEscape && running && !_overlay.menu().any(MissionOverlay::MenuFlag::SettingsOpen)) {
        // When the application bypasses the menu there is nothing to open, so Escape ends the
        // mission as aborted and asks the application to quit.
        if (_app.bypass_menu()) {
            stop();
            end_mission(Result::Abort);
            _app.request_quit();
        } else {
            toggle_pause_menu();
        }
    }
    if (key == 'Q' && running && !_free_look.state_flag())
        toggle_pause_menu();
    // Y inverts the vertical axis, says so on screen and saves the setting.
    if (key == 'Y') {
        // The flip is made on a copy and handed over through change_settings. The flight control,
        // the notice and the save follow, all working from the new value.
        Settings s = _app.settings();
        s.input.invert_y_axis = !s.input.invert_y_axis;
        _app.change_settings(s, SettingsChange::Stored);
        FlyCtrlPart::set_invert_y(_player_ctrl, s.input.invert_y_axis);
        Notifications::instance().show_notice(s.input.invert_y_axis ? "Steering inverted" : "Steering normal");
        // The hook may be null, as MissionOps starts out with every hook unset; the setting then
        // still takes effect but is not saved here.
        if (_mission_ops.save != nullptr)
            _mission_ops.save();
    }
    // Only the press is handled here. The matching release of the same two keys is in
    // on_debug_key, so a change to the fire keys has to be made in both places.
    if (key == 'Z' || key == KeyCtrl)
        fire_pressed();
}

void MissionStage::on_debug_key(i32 key)
{
    const bool shift = modifier_down(KeyShift);
    const bool any_modifier = shift || modifier_down(KeyCtrl) || modifier_down(KeyAlt);
    if (!_app.is_input_captured()) {
        // The toggle sits in this handler because on_input returns at once while the dashboard is
        // active, and could therefore not close it again.
        if (key == KeyBackQuote || (key == '1' && !any_modifier)) {
            // Dashboard, flight control and timeline take the same flag, so a second press undoes
            // all three. Closing the dashboard thus also ends a freeze set earlier with X.
            const bool active = !_dashboard.is_active();
            _dashboard.set_active(active);
            FlyCtrlPart::set_suspended(_player_ctrl, active);
            core::timeline().set_frozen(active);
            return;
        }
        if (key == KeyTab) {
            // The camera being left is switched off before the other is switched on, so the two
            // are not active together. The free-look camera is synced before it takes over.
            if (_free_look.state_flag()) {
                _free_look.set_active(false);
                _fly_camera.set_active(true);
                log::print_local("combat cam\n");
            } else {
                _fly_camera.set_active(false);
                _free_look.sync();
                _free_look.set_active(true);
                log::print_local("free-look cam\n");
            }
        }
        // Reloads the camera configuration and the animation files, then restarts. Playing
        // animations are stopped before the animation table is emptied, and both folders are
        // loaded again before the new run begins.
        if (key == KeyF5) {
            _fly_camera.apply_config(ParamDB.base_camera);
            _fly_camera.blend_to_base(0.001f);
            _fly_camera.stop_animations();
            ani2::GenericAnimation::data_table_clear();
            CharBuffer<1024> path;
            ani2::GenericAnimation::precache_files(beside(path, _app, "config/entity/*.tcs"));
            ani2::GenericAnimation::precache_files(beside(path, _app, "config/camera/*.tcs"));
            restart(shift);
        }
        if (key == KeyF3)
            _dev.phys_contacts = !_dev.phys_contacts;
        if (key == 'G') {
            _dev.god_mode = true;
            log::print_local("god-mode ON\n");
        }
        // A plain '1' has already returned above as the dashboard toggle, so only the key with a
        // modifier gets this far.
        if (key == '1' && any_modifier) {
            FlyCamera::AnimParams params;
            params.speed = 1.0f;
            params.scale = 1.0f;
            _fly_camera.play_animation("player-hit.enemy-bullet", params);
        }
    }
    // This stands outside the developer block, so fire is let go whether or not the application's
    // input is captured.
    if (key == 'Z' || key == KeyCtrl)
        fire_released();
    (void)KeySpace;
}

void MissionStage::on_button_down(u32 device, i32 button)
{
    input::Gamepad* pad = input::system().raw_gamepad(i32(device));
    // Without a pad each logical button maps to INT_MIN, a value no ordinary button number
    // matches, so the comparisons below need no null checks.
    auto map = [pad](u32 logical) { return pad != nullptr ? pad->physical_button(logical) : INT_MIN; };
    // A waiting tutorial text takes the press.
    if (dismiss_waiting_text())
        return;
    if (button == map(PadStart))
        toggle_pause_menu();
    // The weapon-mode buttons, or in the pause menu the gamepad row's choice of the default pad.
    if (!_state.any(RunFlag::MenuOpen)) {
        for (const PadMode& m : PadModes)
            if (button == map(m.first) || button == map(m.second)) {
                set_weapon_mode(m.mode);
                break;
            }
    } else if (_overlay.menu().any(MissionOverlay::MenuFlag::GamepadRow) &&
               (button == map(PadConfirm) || button == map(PadStart))) {
        // The pad whose button was pressed becomes the default, which is why the settings page
        // only reports that its row has focus and leaves the choice to this handler.
        _app.set_default_gamepad_slot(device);
    }
    if (button == map(PadFire))
        fire_pressed();
    if (!_app.is_input_captured() && button == map(PadRestart))
        restart(false);
}

void MissionStage::on_button_up(u32 device, i32 button)
{
    input::Gamepad* pad = input::system().raw_gamepad(i32(device));
    // Unlike the press, the release is not held back by a waiting tutorial text or an open menu,
    // so fire held when one appears can still be let go.
    if (pad != nullptr && button == pad->physical_button(PadFire))
        fire_released();
}

void MissionStage::on_mouse_down(i32 button)
{
    (void)button;
    // Any mouse button dismisses a text. The result is ignored because the mouse has no other
    // action here.
    dismiss_waiting_text();
}

bool MissionStage::dismiss_waiting_text()
{
    // Returns true only when the input was used up, which tells the callers to stop. While the
    // menu is open it returns false and leaves the text waiting, so the input still works the
    // menu. The test and the dismissal use the same snapshot of the run.
    const MissionTutorial::Input in = tutorial_input();
    if (!_tutorial.tutorial_text_waiting(in) || _state.any(RunFlag::MenuOpen))
        return false;
    _tutorial.dismiss_tutorial_text(in);
    return true;
}

void MissionStage::on_default_gamepad(u32 device)
{
    // Without a player entity there is nothing to bind, and the call is dropped.
    if (_player_ctrl != game::InvalidHandle)
        FlyCtrlPart::bind_gamepad(_player_ctrl, i32(device));
}

} // namespace tarnel::vesk
