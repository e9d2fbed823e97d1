// vesk::Settings "vesk_Settings": the player's settings (interface language, window and render
// quality, input options, volumes) with their blocks "video", "input" and "audio". The save data
// holds them as its member "settings".
//
// Contract: plain data with one member list per type on the reflection machinery
// (Core/da/da_Reflect.h): loading, saving, the text form, paths, data objects and bound
// properties come from there. A constructed Settings is all zero with an empty language;
// defaults() gives every declared default. sanitize() puts every number that is not finite or
// is negative back to its member's default, with one warning each (channel "vesk"); every read
// of a node runs it too, so values from the save file are never taken unchecked. The language
// keeps at most 27 characters. Main thread only.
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

    // Every declared default.
    void defaults() { apply_defaults(); }
    // Numbers that are not finite or are negative back to their defaults, one warning each;
    // answers how many were mended.
    u32 sanitize();

    ShortName language;
    bool need_language_select = false;
    Video video;
    Input input;
    Audio audio;
};

} // namespace tarnel::vesk
