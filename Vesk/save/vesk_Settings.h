// vesk::Settings "vesk_Settings": the player's settings (interface language, window and render
// quality, input options, volumes) with their blocks "video", "input" and "audio". The save data
// holds them as its member "settings".
//
// Contract: plain data with one member list per type on the reflection machinery
// (Core/da/da_Reflect.h): loading, saving, the text form, paths, data objects and bound
// properties come from there. A constructed Settings is all zero with an empty language;
// defaults() gives every declared default. sanitize() checks every setting, with one warning
// each naming the setting, the value read and the value used (channel "vesk"): a negative whole
// number, a negative or infinite level and a number that is no number go back to the member's
// default, a level above 1 is cut to 1 (every level setting is of 0..1), a quality above the highest is cut to it, a window
// size outside 320 x 200 .. 16384 x 16384 takes 1280 x 720 and a language the game has no text
// for (Languages) takes "EN". Every read of a node runs it too, so values from the save file are
// never taken unchecked. The language keeps at most 27 characters. Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Core/da/da_Reflect.h"

namespace tarnel::vesk {

struct Settings : da::Serializable<Settings> {
    struct Video {
        TARNEL_REFLECT(Video, "video", "video");
        bool fullscreen = false;
        bool window_topmost = false;
        i32 window_width = 0;
        i32 window_height = 0;
        f32 hud_opacity = 0.0f;
        f32 brightness = 0.0f;
        i32 shadows_quality = 0;
        i32 ssao_quality = 0;
        i32 sblur_quality = 0;
        i32 flowfx_quality = 0;
    };

    struct Input {
        TARNEL_REFLECT(Input, "input", "input");
        bool invert_y_axis = false;
        bool swap_sticks = false;
        f32 mouse_sensitivity = 0.0f;
    };

    struct Audio {
        TARNEL_REFLECT(Audio, "audio", "audio");
        f32 sfx_volume = 0.0f;
        f32 music_volume = 0.0f;
        f32 voice_volume = 0.0f;
    };

    TARNEL_REFLECT(Settings, "vesk_Settings", "vesk_Settings");
    static void da_check(Settings& settings) { settings.sanitize(); }

    // The languages the game has text for; the first is the default.
    static constexpr const char* Languages[] = {"EN"};
    static bool known_language(const char* name);

    // Every declared default.
    void defaults() { apply_defaults(); }
    // Every setting within its range (see above), one warning each; answers how many were mended.
    u32 sanitize();

    ShortName language;
    bool need_language_select = false;
    Video video;
    Input input;
    Audio audio;
};

} // namespace tarnel::vesk
