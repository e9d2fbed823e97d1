// The player's settings applied to the engine, the fonts of the current language and the
// language cycle.
#include "Vesk/app/vesk_App.h"

#include "Core/app/g_Localization.h"
#include "Core/log/Log.h"
#include "Engine/Audio/audio_GainRegistry.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"

#include <cstring>
#include <strings.h>

namespace tarnel::vesk {

namespace {

u32 clamp_quality(i32 value, u32 most)
{
    return value < 0 ? 0u : u32(value) > most ? most : u32(value);
}

// The render qualities of the video settings a change applies: all three, or one of them.
enum class RenderQuality : u8 { All, Shadows, Ssao, Sblur };

// Each quality applied is cut to what the pipeline and the post effect have.
void apply_render_quality(drp::RenderPipeline* pipeline, PostEffectState& post, const Settings::Video& video,
                          RenderQuality which)
{
    const bool all = which == RenderQuality::All;
    if (pipeline != nullptr && (all || which == RenderQuality::Shadows))
        pipeline->set_shadows_quality(clamp_quality(video.shadows_quality, drp::RenderPipeline::MaxShadowsQuality));
    if (pipeline != nullptr && (all || which == RenderQuality::Ssao))
        pipeline->set_ssao_quality(clamp_quality(video.ssao_quality, drp::RenderPipeline::MaxSsaoQuality));
    // The screen blur takes effect at the next frame that draws the post effect.
    if (all || which == RenderQuality::Sblur)
        set_sblur_quality(post, clamp_quality(video.sblur_quality, MaxSblurQuality));
}

} // namespace

WindowPlacement window_placement(const Settings::Video& video, u32 screen_w, u32 screen_h)
{
    WindowPlacement p;
    p.topmost = video.window_topmost;
    if (video.fullscreen) {
        p.bordered = false;
        p.width = screen_w;
        p.height = screen_h;
    } else {
        p.bordered = true;
        fit_window_size(video.window_width > 0 ? u32(video.window_width) : 1280u,
                        video.window_height > 0 ? u32(video.window_height) : 720u, screen_w, screen_h, &p.width,
                        &p.height);
    }
    return p;
}

void fit_window_size(u32 want_w, u32 want_h, u32 screen_w, u32 screen_h, u32* width, u32* height)
{
    u64 w = want_w > 0 ? want_w : 1, h = want_h > 0 ? want_h : 1;
    if (screen_w > 0 && w > screen_w) {
        h = h * screen_w / w;
        w = screen_w;
    }
    if (screen_h > 0 && h > screen_h) {
        w = w * screen_h / h;
        h = screen_h;
    }
    *width = u32(w > 0 ? w : 1);
    *height = u32(h > 0 ? h : 1);
}

bool software_video_defaults(Settings::Video& video, const char* renderer, u32 screen_w, u32 screen_h)
{
    if (!rhi::dx11::is_software_renderer(renderer))
        return false;
    u32 w = 1280, h = 720;
    fit_window_size(w, h, screen_w, screen_h, &w, &h);
    video.fullscreen = false;
    video.window_width = i32(w);
    video.window_height = i32(h);
    video.shadows_quality = 0;
    video.ssao_quality = 0;
    video.sblur_quality = 0;
    return true;
}

void App::apply_settings(bool force_display)
{
    const Settings& s = Common::settings();
    apply_volumes(s.audio);
    apply_flight_controls(s.input);
    place_window(s.video, force_display);
    apply_language(s.language);
    apply_render_quality(_pipeline.get(), _post_effect, s.video, RenderQuality::All);
    apply_brightness(s.video.brightness);
}

void App::apply_volumes(const Settings::Audio& audio)
{
    // The audio system keeps them in 0..1.
    audio::set_sfx_volume(audio.sfx_volume);
    audio::set_music_volume(_music_scale * audio.music_volume);
}

void App::apply_flight_controls(const Settings::Input& input)
{
    // The flight controls of the player's mounts.
    const u32 human = game::ParseEntityTags("HumanControlled");
    if (human == 0)
        return;
    Array<game::Handle> found(mem::tmp_mem());
    game::FindEntitiesWithTag(human, found);
    for (const game::Handle entity : found) {
        game::Handle part = game::InvalidHandle;
        game::FindPartByClass(&part, entity, ShortName(FlyCtrlPart::ClassName));
        if (part == game::InvalidHandle)
            continue;
        FlyCtrlPart::set_invert_vertical(part, input.invert_y_axis);
        FlyCtrlPart::set_swap_sticks(part, input.swap_sticks);
        FlyCtrlPart::set_mouse_sensitivity(part, input.mouse_sensitivity);
    }
}

void App::place_window(const Settings::Video& video, bool force_display)
{
    // Unless the developer asked to keep it (or a test stage runs at the configured size) and the
    // caller does not force it. A full-screen window covers the display's whole size.
    if ((_ignore_display_settings || _test_stage) && !force_display)
        return;
    void* window = _display.main_window != nullptr ? _display.main_window() : nullptr;
    u32 sw = 640, sh = 480;
    if (_display.screen_size != nullptr)
        _display.screen_size(&sw, &sh);
    if (video.fullscreen && _display.display_size != nullptr)
        _display.display_size(&sw, &sh);
    if (window != nullptr && _display.place != nullptr)
        _display.place(window, window_placement(video, sw, sh));
}

void App::apply_language(const ShortName& language)
{
    // The language, when the list has it.
    for (u32 i = 0; i < _languages.count(); ++i) {
        if (strcasecmp(_languages[i].c_str(), language.c_str()) == 0) {
            _language_i = i;
            localization().select_locale(_languages[i].c_str(), nullptr);
            set_button_glyphs();
            break;
        }
    }
}

void App::apply_brightness(f32 brightness)
{
    // Above 0.5 it lifts the black point; at 0.5 or below the points go back to 0 and 1, so that
    // the slider undoes itself.
    if (_pipeline == nullptr)
        return;
    if (brightness > 0.5f)
        _pipeline->set_black_white_point((brightness - 0.5f) * 2.0f * 0.25f, 1.0f);
    else
        _pipeline->set_black_white_point(0.0f, 1.0f);
}

const Settings& App::settings() const
{
    return Common::settings();
}

void App::change_settings(const Settings& edited, SettingsChange change)
{
    const Settings before = Common::settings();
    Common::settings() = edited;
    _settings_unsaved = true;
    if (change == SettingsChange::Stored)
        return;
    // What the edit changed takes effect, and only that: a step of a volume bar sets the volume
    // and leaves the window, the language and the qualities alone. A page that places the window
    // asks for it even when its fields stayed (AppliedWithWindow).
    const Settings::Audio& a0 = before.audio;
    const Settings::Audio& a1 = edited.audio;
    if (a0.sfx_volume != a1.sfx_volume || a0.music_volume != a1.music_volume)
        apply_volumes(a1);
    const Settings::Input& i0 = before.input;
    const Settings::Input& i1 = edited.input;
    if (i0.invert_y_axis != i1.invert_y_axis || i0.swap_sticks != i1.swap_sticks ||
        i0.mouse_sensitivity != i1.mouse_sensitivity)
        apply_flight_controls(i1);
    const Settings::Video& v0 = before.video;
    const Settings::Video& v1 = edited.video;
    const bool window_changed = v0.fullscreen != v1.fullscreen || v0.window_topmost != v1.window_topmost ||
                                v0.window_width != v1.window_width || v0.window_height != v1.window_height;
    if (change == SettingsChange::AppliedWithWindow || window_changed)
        place_window(v1, change == SettingsChange::AppliedWithWindow);
    if (before.language != edited.language)
        apply_language(edited.language);
    if (v0.shadows_quality != v1.shadows_quality)
        apply_render_quality(_pipeline.get(), _post_effect, v1, RenderQuality::Shadows);
    if (v0.ssao_quality != v1.ssao_quality)
        apply_render_quality(_pipeline.get(), _post_effect, v1, RenderQuality::Ssao);
    if (v0.sblur_quality != v1.sblur_quality)
        apply_render_quality(_pipeline.get(), _post_effect, v1, RenderQuality::Sblur);
    if (v0.brightness != v1.brightness)
        apply_brightness(v1.brightness);
}

bool App::save_changed_settings()
{
    if (!_settings_unsaved)
        return false;
    // A save that failed (logged) is tried again at the next page left.
    _settings_unsaved = !Common::save_settings();
    return !_settings_unsaved;
}

u32 font_index(const char* language)
{
    if (language == nullptr)
        return 0;
    if (std::strcmp(language, "ZHS") == 0)
        return 1;
    if (std::strcmp(language, "JA") == 0)
        return 2;
    return 0;
}

r2d::Font_ref App::load_fonts()
{
    if (!_fonts_found) {
        _ui_fonts[0] = r2d::FontList::find_font("ui.eu");
        _ui_fonts[1] = r2d::FontList::find_font("ui.zhs");
        _ui_fonts[2] = r2d::FontList::find_font("ui.ja");
        _fonts_found = true;
    }
    return _ui_fonts[font_index(localization().current_locale().c_str())];
}

r2d::Font_ref App::load_hud_fonts()
{
    if (!_hud_fonts_found) {
        _hud_fonts[0] = r2d::FontList::find_font("hud.eu");
        _hud_fonts[1] = r2d::FontList::find_font("hud.zhs");
        _hud_fonts[2] = r2d::FontList::find_font("hud.ja");
        _hud_fonts_found = true;
    }
    return _hud_fonts[font_index(localization().current_locale().c_str())];
}

void App::select_language(u32 index)
{
    // Through the settings' own route, as every other setting: stored, marked for the next save
    // and applied (the locale and the button glyphs it brings).
    Settings edited = Common::settings();
    edited.language = ShortName(_languages[index].c_str());
    change_settings(edited, SettingsChange::Applied);
}

void App::prev_language()
{
    if (_languages.count() == 0)
        return;
    select_language(_language_i == 0 ? _languages.count() - 1 : _language_i - 1);
}

void App::next_language()
{
    if (_languages.count() == 0)
        return;
    select_language(_language_i + 1 >= _languages.count() ? 0 : _language_i + 1);
}

} // namespace tarnel::vesk
