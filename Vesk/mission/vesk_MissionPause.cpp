// Pause, resume and stop of a run, the overlay page chosen each step, the pause menu and its
// settings page (volumes, brightness, the default gamepad and the input options, applied at once).
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/app/g_TimeLine.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Quarn/quarn_Game.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"

namespace tarnel::vesk {

using ui::GameUI;

namespace {

// Settings rows take fixed ids, so that the selection follows a row from one frame to the next.
constexpr u32 SettingsFirstRowId = 300;

void pause_style(const char* style) { GameUI::set_next_tag(core::hash_string(style)); }

const char* pause_yes_no(bool on) { return on ? "$OPT__YES" : "$OPT__NO"; }

// One row of the settings page and this frame's keys on it.
struct RowKeys {
    bool focused = false;
    bool confirm = false, left = false, right = false;
};

class SettingsRows {
public:
    explicit SettingsRows(f32 row_height) : _h(row_height) {}

    void heading(const char* text) const
    {
        pause_style("info");
        GameUI::text(text, 0, Vector2(0.0f, _h));
    }
    void gap(f32 rows) const { GameUI::spacer_xy(0.0f, rows * _h); }

    RowKeys open(const char* label, f32 height)
    {
        if (_next == 0)
            GameUI::select_next();
        GameUI::set_next_id(SettingsFirstRowId + _next++);
        pause_style("opt-line");
        RowKeys k;
        k.focused = GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, height), GameUI::Panel);
        if (label != nullptr)
            GameUI::text(label, 0, Vector2(0.66f, 0.0f));
        if (k.focused) {
            k.confirm = GameUI::confirm_pressed();
            k.left = GameUI::left_pressed();
            k.right = GameUI::right_pressed();
        }
        return k;
    }
    RowKeys bar(const char* label, f32 value)
    {
        const RowKeys k = open(label, _h);
        pause_style("volume");
        GameUI::progress_bar(value, Vector2(0.21f, 0.0f));
        GameUI::end_sizer();
        return k;
    }
    RowKeys value(const char* label, const char* text)
    {
        const RowKeys k = open(label, _h);
        GameUI::text(text, 1, Vector2(0.21f, 0.0f));
        GameUI::end_sizer();
        return k;
    }

private:
    f32 _h;
    u32 _next = 0;
};

// A bar's value stepped by left and right within 0..1; true when it changed.
bool step_bar(const RowKeys& k, f32& value, f32 step)
{
    if (!k.left && !k.right)
        return false;
    if (k.left)
        value = Mathf::clamp(value - step, 0.0f, 1.0f);
    if (k.right)
        value = Mathf::clamp(value + step, 0.0f, 1.0f);
    return true;
}

bool flip(const RowKeys& k, bool& flag)
{
    if (!k.confirm && !k.left && !k.right)
        return false;
    flag = !flag;
    return true;
}

} // namespace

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
    if (_overlay.paused)
        return;
    FlyCtrlPart::set_suspended(_player_ctrl, true);
    core::timeline().set_frozen(true);
    _overlay.paused = true;
    if (!_app.no_music() && _app.mode() != GameMode::Tutorial)
        music("pause", false);
    mission_log(_mission_time, "level paused");
}

void MissionStage::resume()
{
    if (!_overlay.paused)
        return;
    core::timeline().set_frozen(false);
    FlyCtrlPart::set_suspended(_player_ctrl, false);
    _overlay.paused = false;
    if (!_app.no_music())
        music(_app.mode() == GameMode::Tutorial ? "tutor" : "main", false);
    GameUI::reset(false);
    mission_log(_mission_time, "level resumed");
}

void MissionStage::open_pause_menu()
{
    if (_app.mode() == GameMode::Tutorial && _tutorial.texts.size() != 0)
        return;
    _state.set(MenuOpen);
    pause();
}

void MissionStage::close_pause_menu()
{
    if (!(_app.mode() == GameMode::Tutorial && _tutorial.texts.size() != 0))
        resume();
    _state.clear(MenuOpen);
    // A menu closed from its settings page (Q, the pad's start) opens again on its first page;
    // leaving the page so writes the settings as the back row does.
    if (_overlay.menu.any(SettingsOpen))
        Common::save_settings();
    _overlay.menu.clear(SettingsOpen | GamepadRow);
}

void MissionStage::update_overlay(f32 seconds)
{
    if (_state.any(Running)) {
        if (_state.any(MenuOpen)) {
            if (_overlay.menu.any(SettingsOpen))
                draw_settings_menu(seconds);
            else
                draw_pause_menu(seconds);
        } else if (_app.mode() == GameMode::Tutorial) {
            draw_tutorial_text(seconds);
        } else if (GameUI::draw_list().count() != 0) {
            // In flight no page is drawn: the last one (the world map, a closed pause menu) would
            // stay painted over the run.
            GameUI::clear();
        }
        return;
    }
    if (_state.any(Ended))
        draw_results(seconds);
}

// ---- Pause menu

void MissionStage::draw_pause_menu(f32 seconds)
{
    const f32 B = MissionButtonHeight;
    const f32 W = 0.73f;
    const f32 aspect = GameUI::screen_aspect();
    const bool tutorial = _app.mode() == GameMode::Tutorial;
    GameUI::begin_frame();
    pause_style("bg-dark");
    GameUI::begin_sizer(GameUI::Column, Vector2(aspect, 1.0f), GameUI::Framed);
    GameUI::spacer_xy(0.0f, 0.3f);
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.5f * (aspect - W), 0.0f);
    pause_style("pause-menu");
    GameUI::begin_sizer(GameUI::Column, Vector2(W, 4.75f * B), GameUI::Framed);
    GameUI::begin_sel_group(false);
    GameUI::spacer_xy(0.0f, 0.5f * B);
    GameUI::set_next_id_by_name("p.continue");
    GameUI::select_next();
    bool resume_hit = GameUI::button("$MENU__RESUME", Vector2(W, B));
    bool restart_hit = false;
    if (!tutorial) {
        GameUI::set_next_id_by_name("p.restart");
        restart_hit = GameUI::button("$MENU__RESTART", Vector2(W, B));
    }
    GameUI::set_next_id_by_name("p.settings");
    const bool settings_hit = GameUI::button("$MENU__SETTINGS", Vector2(W, B));
    GameUI::spacer_xy(0.0f, 0.25f * B);
    GameUI::set_next_id_by_name("p.abort");
    const bool abort_hit = GameUI::button("$MENU__ABORT", Vector2(W, B));
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::end_sizer();
    GameUI::end_sizer();
    resume_hit = resume_hit || GameUI::back_pressed();
    GameUI::update(seconds, &_app);
    if (resume_hit) {
        close_pause_menu();
        GameUI::reset(false);
    } else if (restart_hit) {
        resume();
        _fly_camera.apply_config(ParamDB.base_camera);
        _fly_camera.blend_to_base(0.001f);
        _fly_camera.stop_animations();
        restart(false);
    } else if (abort_hit) {
        close_pause_menu();
        end_mission(ResultAbort);
        GameUI::reset(false);
        _app.switch_to(StageMainMenu);
    } else if (settings_hit) {
        GameUI::push_selection();
        GameUI::reset(false);
        _overlay.menu.set(SettingsOpen);
    }
}

// ---- Settings page

void MissionStage::settings_sound(const char* kind)
{
    if (_seams.ui_sound != nullptr)
        _seams.ui_sound(_app, kind);
}

void MissionStage::apply_player_settings()
{
    if (_seams.apply_settings != nullptr)
        _seams.apply_settings(_app, false);
}

void MissionStage::draw_settings_menu(f32 seconds)
{
    const f32 button_height = ParamDB.ui.button_height > 0.0f ? ParamDB.ui.button_height : 0.1f;
    const f32 R = 0.45f * button_height;
    const f32 W = 0.95f;
    const f32 aspect = GameUI::screen_aspect();
    Settings& s = Common::settings();
    bool changed = false;

    GameUI::begin_frame();
    GameUI::begin_sizer(GameUI::Column, Vector2(aspect, 1.0f), GameUI::Plain);
    GameUI::spacer_xy(0.0f, 0.2f);
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.5f * (aspect - W), 0.0f);
    pause_style("pause-menu-settings");
    // Rows of R: the top margin 1.5, three headings with 3 + 1 + 3 rows, the gaps 0.5 + 0.5 + 1.5,
    // the back row 1.5 and a bottom margin 0.75.
    GameUI::begin_sizer(GameUI::Column, Vector2(W, 16.25f * R), GameUI::Framed);
    GameUI::begin_sel_group(false);
    GameUI::spacer_xy(0.0f, 1.5f * R);
    GameUI::begin_psel_group(false);
    SettingsRows rows(R);

    rows.heading("$OPT__AUDIO");
    changed |= step_bar(rows.bar("$OPT__SFX_VOLUME", s.audio.sfx_volume), s.audio.sfx_volume, 0.1f);
    changed |= step_bar(rows.bar("$OPT__MUSIC_VOLUME", s.audio.music_volume), s.audio.music_volume, 0.1f);
    changed |= step_bar(rows.bar("$OPT__VOICE_VOLUME", s.audio.voice_volume), s.audio.voice_volume, 0.1f);
    rows.gap(0.5f);
    rows.heading("$OPT__GRAPHICS");
    changed |= step_bar(rows.bar("$OPT__BRIGHTNESS", s.video.brightness), s.video.brightness, 0.05f);
    rows.gap(0.5f);
    rows.heading("$OPT__INPUT");
    CharBuffer<32> pad;
    if (_app.default_gamepad() != 0)
        pad.format("%08X", _app.default_gamepad());
    else
        pad = "<None>";
    const RowKeys pad_row = rows.value("Select Gamepad", pad.c_str());
    _overlay.menu.assign(GamepadRow, pad_row.focused);
    changed |= flip(rows.value("$OPT__INVERT_Y", pause_yes_no(s.input.invert_y_axis)), s.input.invert_y_axis);
    changed |= flip(rows.value("$OPT__SWAP_STICKS", pause_yes_no(s.input.swap_sticks)), s.input.swap_sticks);
    rows.gap(1.5f);
    const RowKeys back_row = rows.open(nullptr, 1.5f * R);
    if (back_row.focused)
        pause_style("force_hot");
    const bool back_button = GameUI::button("$MENU__BACK", Vector2(0.25f, 1.5f * R));
    GameUI::end_sizer();

    GameUI::end_psel_group();
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::end_sizer();
    GameUI::end_sizer();
    const bool back = back_button || back_row.confirm || GameUI::back_pressed();
    GameUI::update(seconds, &_app);
    if (changed) {
        settings_sound("select");
        apply_player_settings();
    }
    if (back) {
        GameUI::reset(false);
        GameUI::pop_selection();
        settings_sound("back");
        _overlay.menu.clear(SettingsOpen | GamepadRow);
        Common::save_settings(); // a change reaches the disk as the player leaves the page
    }
}

} // namespace tarnel::vesk
