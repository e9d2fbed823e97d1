// The member lists of the player's settings and their check.
#include "Vesk/save/vesk_Settings.h"

#include "Core/log/Log.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace tarnel::vesk {

void Settings::Video::da_describe(da::TypeOf<Video>& t)
{
    t.add("fullscreen", &Video::fullscreen, true);
    t.add("window_topmost", &Video::window_topmost, false);
    t.add("window_width", &Video::window_width, 1280);
    t.add("window_height", &Video::window_height, 720);
    t.add("hud_opacity", &Video::hud_opacity, 1.0f);
    t.add("brightness", &Video::brightness, 0.5f);
    t.add("shadows_quality", &Video::shadows_quality, 3);
    t.add("ssao_quality", &Video::ssao_quality, 2);
    t.add("sblur_quality", &Video::sblur_quality, 2);
    t.add("flowfx_quality", &Video::flowfx_quality, 1);
}

void Settings::Input::da_describe(da::TypeOf<Input>& t)
{
    t.add("invert_y_axis", &Input::invert_y_axis, false);
    t.add("swap_sticks", &Input::swap_sticks, false);
    t.add("mouse_sensitivity", &Input::mouse_sensitivity, 0.5f);
}

void Settings::Audio::da_describe(da::TypeOf<Audio>& t)
{
    t.add("sfx_volume", &Audio::sfx_volume, 1.0f);
    t.add("music_volume", &Audio::music_volume, 0.2f);
    t.add("voice_volume", &Audio::voice_volume, 1.0f);
}

void Settings::da_describe(da::TypeOf<Settings>& t)
{
    t.add("language", &Settings::language, "EN");
    t.add("need_language_select", &Settings::need_language_select, true);
    t.add_struct(&Settings::video);
    t.add_struct(&Settings::input);
    t.add_struct(&Settings::audio);
}

namespace {

// Walks the descriptor: every int or float member of the block (nested blocks under "name.").
u32 sanitize_block(const da::Type& type, void* instance, const char* block)
{
    u32 mended = 0;
    for (u32 i = 0; i < type.member_count(); ++i) {
        const da::Member& m = *type.member(i);
        void* at = static_cast<char*>(instance) + m._offset;
        if (m._kind == da::kindStruct && m._accessor) {
            mended += sanitize_block(m._accessor->type(), m._accessor->address(instance), m.name());
        } else if (m._kind == da::kindInt) {
            i32 value;
            std::memcpy(&value, at, sizeof(value));
            if (value >= 0)
                continue;
            log::warning("vesk", "settings %s%s%s = %d is negative, using %d\n", block, *block ? "." : "", m.name(),
                         value, m._default.integer);
            std::memcpy(at, &m._default.integer, sizeof(value));
            ++mended;
        } else if (m._kind == da::kindFloat) {
            // Every number setting is a level of 0..1 (volumes, opacity, brightness, sensitivity).
            f32 value;
            std::memcpy(&value, at, sizeof(value));
            if (std::isfinite(value) && value >= 0.0f && value <= 1.0f)
                continue;
            // One above the range is cut to its top; a negative one, an infinity and one that is
            // no number take the default.
            const f32 used = std::isfinite(value) && value > 1.0f ? 1.0f : m._default.number;
            log::warning("vesk", "settings %s%s%s = %g is outside 0..1, using %g\n", block, *block ? "." : "", m.name(),
                         double(value), double(used));
            std::memcpy(at, &used, sizeof(value));
            ++mended;
        }
    }
    return mended;
}

// A quality above what its user has is cut to the highest (the post effect asserts on it).
u32 cut_quality(i32& value, i32 most, const char* name)
{
    if (value <= most)
        return 0;
    log::warning("vesk", "settings video.%s = %d is above %d, using %d\n", name, value, most, most);
    value = most;
    return 1;
}

} // namespace

bool Settings::known_language(const char* name)
{
    for (const char* known : Languages)
        if (name != nullptr && strcasecmp(name, known) == 0)
            return true;
    return false;
}

u32 Settings::sanitize()
{
    u32 mended = sanitize_block(da::TypeOf<Settings>::get(), this, "");
    mended += cut_quality(video.shadows_quality, 4, "shadows_quality");
    mended += cut_quality(video.ssao_quality, 3, "ssao_quality");
    mended += cut_quality(video.sblur_quality, 3, "sblur_quality");
    if (!known_language(language.c_str())) {
        log::warning("vesk", "settings language = \"%s\" is no language the game has, using \"%s\"\n", language.c_str(),
                     Languages[0]);
        language = ShortName(Languages[0]);
        ++mended;
    }
    // A window the screen cannot hold, or one too small to show the menus, takes the default size.
    const i32 w = video.window_width, h = video.window_height;
    if (w < 320 || h < 200 || w > 16384 || h > 16384) {
        log::warning("vesk", "settings window %d x %d is outside 320 x 200 .. 16384 x 16384, using 1280 x 720\n", w, h);
        video.window_width = 1280;
        video.window_height = 720;
        ++mended;
    }
    return mended;
}

} // namespace tarnel::vesk
