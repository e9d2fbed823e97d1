// The main menu's settings pages: the root, video, audio and gameplay. Each frame a page edits a
// copy of the player's settings and hands every change down at once with what of it takes effect
// then (most options); leaving a page has the application write a change into the save file, so
// that it outlives a crash.
#include "Vesk/menus/vesk_App_MainMenu.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/Name.h"
#include "Core/math/Math.h"
#include "Engine/Render2D/ui_GameUI.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_OptionRows.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/menus/vesk_MenuPages.h"
#include "Vesk/app/vesk_PostEffect.h"

namespace tarnel::vesk {

using ui::GameUI;

namespace {

constexpr f32 RowH = MainMenuStage::H;
constexpr f32 Small = MainMenuStage::S;
// Option rows take fixed ids, so that a row keeps its id when rows above it come and go.
constexpr u32 FirstOptionId = 200;

const char* const kQualityNames[] = {"$OPT__OFF", "$OPT__LOW", "$OPT__MEDIUM", "$OPT__GOOD", "$OPT__BEST"};

void app_change_settings(App& app, const Settings& edited, SettingsChange change)
{
    app.change_settings(edited, change);
}

void app_sound(App& app, u32 kind) { app.play_activate_sound(kind); }

// A quality stepped by the row's keys within 0..most; true when a key was pressed.
bool step_quality(const OptionKeys& k, i32& quality, i32 most)
{
    if (!k.any())
        return false;
    if (k.confirm || k.right)
        quality = quality + 1 > most ? most : quality + 1;
    if (k.left)
        quality = quality - 1 < 0 ? 0 : quality - 1;
    if (quality > most)
        quality = most;
    if (quality < 0)
        quality = 0;
    return true;
}

void store_window_size(Settings& s, const WindowSize& size)
{
    s.video.window_width = i32(size.width);
    s.video.window_height = i32(size.height);
}

} // namespace

// ---- Shared operations

MenuOps MenuOps::application()
{
    MenuOps c;
    c.change_settings = app_change_settings;
    c.play_sound = app_sound;
    return c;
}

u32 window_size_index(u32 screen_height)
{
    for (u32 i = WindowSizeCount; i-- > 0;)
        if (WindowSizes[i].height < screen_height)
            return i;
    return 0;
}

bool window_size_fits(const WindowSize& size, u32 screen_w, u32 screen_h)
{
    return screen_w == 0 || screen_h == 0 || (size.width <= screen_w && size.height <= screen_h);
}

u32 fitting_window_sizes(u32 screen_w, u32 screen_h)
{
    if (screen_w == 0 || screen_h == 0)
        return WindowSizeCount;
    u32 n = 1;
    while (n < WindowSizeCount && window_size_fits(WindowSizes[n], screen_w, screen_h))
        ++n;
    return n;
}

const char* quality_name(i32 quality)
{
    return kQualityNames[quality < 0 ? 0 : quality > 4 ? 4 : quality];
}

void MainMenuStage::begin_option_page(const char* header)
{
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.0f), GameUI::Plain);
    page_header(header, 0.1f, "info");
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.1f, 0.0f);
    GameUI::begin_sizer(GameUI::Column, Vector2(Small + Small + 0.87f, 0.0f), GameUI::Plain);
    GameUI::begin_psel_group(false);
}

void MainMenuStage::end_option_page(const char* hint)
{
    GameUI::end_psel_group();
    GameUI::end_sizer();
    GameUI::end_sizer();
    hint_line(hint, 0.06f, true);
    GameUI::end_sizer();
}

// ---- Root page

void MainMenuStage::draw_settings_page(float step)
{
    (void)step;
    PageFn open = nullptr;
    GameUI::begin_sizer(GameUI::Column, Vector2(0.0f, 0.0f), GameUI::Plain);
    page_header("settings >", 0.1f, "info");
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, 0.0f), GameUI::Plain);
    GameUI::spacer_xy(0.1f, 0.0f);
    GameUI::begin_sizer(GameUI::Column, Vector2(0.82f, 0.0f), GameUI::Plain);
    GameUI::begin_sel_group(false);
    const Vector2 row(0.0f, RowH);
    GameUI::select_next();
    if (GameUI::button("$OPT__VIDEO", row))
        open = &MainMenuStage::draw_graphics_page;
    if (GameUI::button("$OPT__AUDIO", row))
        open = &MainMenuStage::draw_audio_page;
    if (GameUI::button("$OPT__GAMEPLAY", row))
        open = &MainMenuStage::draw_gameplay_page;
    GameUI::end_sel_group();
    GameUI::end_sizer();
    GameUI::end_sizer();
    hint_line("$CTRL__CANCEL Back", 0.06f, true);
    GameUI::end_sizer();
    if (open != nullptr) {
        open_page(open);
        GameUI::reset(false);
    } else if (GameUI::back_pressed()) {
        go_back();
        _app.save_changed_settings(); // a change reaches the disk as the player leaves the page
    }
}

// ---- Video

void MainMenuStage::draw_graphics_page(float step)
{
    (void)step;
    u32 screen_w = 0, screen_h = 0;
    const DisplayOps& ops = _app.display_ops();
    if (ops.screen_size == nullptr || !ops.screen_size(&screen_w, &screen_h))
        screen_w = screen_h = 0;
    const u32 offered = fitting_window_sizes(screen_w, screen_h);
    if (_window_size < 0)
        _window_size = i32(window_size_index(screen_h));
    if (u32(_window_size) >= offered)
        _window_size = i32(offered - 1);
    const u32 chosen = u32(_window_size);
    // On a screen smaller than every listed size the row shows the window's own size, the one
    // its placement held the listed size to, and a change saves that.
    WindowSize shown = WindowSizes[chosen];
    if (!window_size_fits(WindowSizes[0], screen_w, screen_h)) {
        void* window = ops.main_window != nullptr ? ops.main_window() : nullptr;
        i32 cw = 0, ch = 0;
        if (window != nullptr && ops.client_size != nullptr && ops.client_size(window, &cw, &ch) && cw > 0 && ch > 0)
            shown = WindowSize{u32(cw), u32(ch)};
        else
            fit_window_size(shown.width, shown.height, screen_w, screen_h, &shown.width, &shown.height);
    }
    Settings s = _app.settings();
    const u32 select = core::hash_string("select");
    bool fresh = false;

    begin_option_page("settings > graphics");
    OptionRows rows(FirstOptionId, RowH, Small, _option_focus);
    rows.section("$OPT__DISPLAY");
    OptionKeys k = rows.text_row("$OPT__FULLSCREEN", yes_no(s.video.fullscreen));
    if (k.any()) {
        // The window's size stays the player's through full screen: leaving it places the window
        // at the size it had before (held to the screen), never at the display's size it covered.
        // On a screen smaller than every listed size, the size shown is the window's own, saved
        // as it goes full screen.
        if (!s.video.fullscreen && !window_size_fits(WindowSizes[0], screen_w, screen_h))
            store_window_size(s, shown);
        s.video.fullscreen = !s.video.fullscreen;
        menu_ops.change_settings(_app, s, SettingsChange::AppliedWithWindow);
        menu_ops.play_sound(_app, select);
        fresh = true;
        _option_focus = 0;
    }
    if (!s.video.fullscreen) {
        CharBuffer<32> size;
        size.format("%u x %u", shown.width, shown.height);
        k = rows.text_row("$OPT__RESOLUTION", size.c_str());
        // The key that turned full screen off is not the row's: the row that comes back with the
        // window takes no key in that frame (it would step the size the window just got back).
        if (k.any() && !fresh) {
            if (k.left)
                _window_size = chosen == 0 ? i32(offered - 1) : i32(chosen - 1);
            else
                _window_size = chosen + 1 >= offered ? 0 : i32(chosen + 1);
            store_window_size(s, offered > 1 ? WindowSizes[_window_size] : shown);
            menu_ops.change_settings(_app, s, SettingsChange::AppliedWithWindow);
            menu_ops.play_sound(_app, select);
            fresh = true;
            _option_focus = 1;
        }
    }
    rows.section("$OPT__GRAPHICS");
    k = rows.text_row("$OPT__SHADOWS_QUALITY", quality_name(s.video.shadows_quality));
    if (step_quality(k, s.video.shadows_quality, i32(drp::RenderPipeline::MaxShadowsQuality))) {
        menu_ops.change_settings(_app, s, SettingsChange::Applied);
        menu_ops.play_sound(_app, select);
    }
    k = rows.text_row("$OPT__SSAO_QUALITY", quality_name(s.video.ssao_quality));
    if (step_quality(k, s.video.ssao_quality, i32(drp::RenderPipeline::MaxSsaoQuality))) {
        menu_ops.change_settings(_app, s, SettingsChange::Applied);
        menu_ops.play_sound(_app, select);
    }
    k = rows.text_row("$OPT__MBLUR_QUALITY", quality_name(s.video.sblur_quality));
    if (step_quality(k, s.video.sblur_quality, i32(MaxSblurQuality))) {
        menu_ops.change_settings(_app, s, SettingsChange::Applied);
        menu_ops.play_sound(_app, select);
    }
    // Why a first run on a software rasterizer started with everything off.
    if (_app.software_device()) {
        rows.gap(0.5f);
        rows.section("$OPT__SOFTWARE_RENDERER");
    }
    end_option_page("$CTRL__SELECT / $CTRL__OK Change   $CTRL__CANCEL Back");

    // The rows below a toggle or a size step change: the next frame lays out afresh.
    if (fresh)
        GameUI::reset(false);
    else if (GameUI::back_pressed()) {
        go_back();
        _app.save_changed_settings(); // a change reaches the disk as the player leaves the page
    }
}

// ---- Audio

void MainMenuStage::draw_audio_page(float step)
{
    (void)step;
    Settings s = _app.settings();
    const u32 select = core::hash_string("select");
    begin_option_page("settings > audio");
    OptionRows rows(FirstOptionId, RowH, Small);
    rows.section("$OPT__VOLUME");
    // The effects and the music are heard at once, while the bar moves; the voice volume is kept.
    if (step_level(rows.bar_row("$OPT__SFX_VOLUME", s.audio.sfx_volume), s.audio.sfx_volume, 0.1f)) {
        menu_ops.change_settings(_app, s, SettingsChange::Applied);
        menu_ops.play_sound(_app, select);
    }
    if (step_level(rows.bar_row("$OPT__MUSIC_VOLUME", s.audio.music_volume), s.audio.music_volume, 0.1f)) {
        menu_ops.change_settings(_app, s, SettingsChange::Applied);
        menu_ops.play_sound(_app, select);
    }
    if (step_level(rows.bar_row("$OPT__VOICE_VOLUME", s.audio.voice_volume), s.audio.voice_volume, 0.1f)) {
        menu_ops.change_settings(_app, s, SettingsChange::Stored);
        menu_ops.play_sound(_app, select);
    }
    end_option_page("$CTRL__SELECT Change   $CTRL__CANCEL Back");
    if (GameUI::back_pressed()) {
        go_back();
        _app.save_changed_settings(); // a change reaches the disk as the player leaves the page
    }
}

// ---- Gameplay

void MainMenuStage::draw_gameplay_page(float step)
{
    (void)step;
    const u32 select = core::hash_string("select");
    begin_option_page("settings > gameplay");
    OptionRows rows(FirstOptionId, RowH, Small);
    rows.section("$OPT__GENERAL");
    OptionKeys k = rows.text_row("$OPT__LANGUAGE", "$MENU_LANGUAGE_NAME");
    if (k.left) {
        _app.prev_language();
        menu_ops.play_sound(_app, select);
    } else if (k.right || k.confirm) {
        _app.next_language();
        menu_ops.play_sound(_app, select);
    }
    // The copy is taken after the language row: the application keeps the language itself.
    Settings s = _app.settings();
    if (step_level(rows.bar_row("$OPT__HUD_OPACITY", s.video.hud_opacity), s.video.hud_opacity, 0.1f)) {
        menu_ops.change_settings(_app, s, SettingsChange::Stored);
        menu_ops.play_sound(_app, select);
    }

    rows.gap(0.5f);
    rows.section("$OPT__INPUT");
    CharBuffer<32> pad;
    if (_app.default_gamepad() != 0)
        pad.format("%08X", _app.default_gamepad());
    else
        pad = "<None>";
    k = rows.text_row("Select Gamepad", pad.c_str());
    _flags = u8(k.focused ? (_flags | 1u) : (_flags & ~1u));
    // The line keeps its place while the row is not focused: rows that moved under the pointer
    // would take the focus from the one below.
    set_style("empty");
    GameUI::begin_sizer(GameUI::Row, Vector2(0.0f, RowH), GameUI::Framed);
    if (k.focused) {
        GameUI::spacer_xy(0.5f * RowH, 0.0f);
        GameUI::text("Press", 2, Vector2(2.0f * RowH, 0.0f));
        GameUI::spacer_xy(0.1f * RowH, 0.0f);
        set_style("btn-face-down");
        GameUI::spacer_xy(RowH, RowH);
        GameUI::spacer_xy(0.11f * RowH, 0.0f);
        GameUI::text("Button", 0, Vector2(2.0f * RowH, 0.0f));
    }
    GameUI::end_sizer();
    k = rows.text_row("$OPT__INVERT_Y", yes_no(s.input.invert_y_axis));
    if (k.any()) {
        s.input.invert_y_axis = !s.input.invert_y_axis;
        menu_ops.change_settings(_app, s, SettingsChange::Applied);
        menu_ops.play_sound(_app, select);
    }
    k = rows.text_row("$OPT__SWAP_STICKS", yes_no(s.input.swap_sticks));
    if (k.any()) {
        s.input.swap_sticks = !s.input.swap_sticks;
        menu_ops.change_settings(_app, s, SettingsChange::Applied);
        menu_ops.play_sound(_app, select);
    }
    end_option_page("$CTRL__SELECT Change   $CTRL__CANCEL Back");
    if (GameUI::back_pressed()) {
        go_back();
        _app.save_changed_settings(); // a change reaches the disk as the player leaves the page
    }
}

} // namespace tarnel::vesk
