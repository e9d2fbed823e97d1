// The user interface block of the parameter database: the menu button height, the mission HUD's
// colours and shades, a map display's colours, the blink periods of the low-fuel warning, the
// named text colours and the notification styles (vesk_ParamNotification.h).
//
// Contract: plain records, the member lists in vesk_ParamUi.cpp. Colours are packed: byte 0 red
// ... byte 3 alpha. Text colours reach the text renderer only when the game registers them.
// Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"
#include "Vesk/tuning/vesk_ParamNotification.h"

namespace tarnel::vesk::tuning {

struct Hud : da::Serializable<Hud> {
    TARNEL_REFLECT(Hud, "hud", "hud");
    f32 base_opacity = 0.0f;
    u32 target_color_default = 0; // a marker whose target is not active
    u32 target_color_active = 0;
    f32 passive_cell_shade = 0.0f;
    f32 locked_shade = 0.0f;
    f32 unlocked_shade = 0.0f;
    f32 limit_warning_interval = 0.0f; // seconds
    f32 combo_warning_interval = 0.0f; // seconds
};

struct HudMap : da::Serializable<HudMap> {
    TARNEL_REFLECT(HudMap, "hud_map", "hud_map");
    f32 opacity = 0.0f;
    u32 uncharted_color = 0;
    u32 def_tile_color = 0;
    u32 active_tile_color = 0;
};

// The low-fuel warning's period runs from max_period at half the fuel to min_period at none.
struct HudWarning : da::Serializable<HudWarning> {
    TARNEL_REFLECT(HudWarning, "hud_warning", "hud_warning");
    static constexpr f32 DefaultMinPeriod = 0.15f; // the declared defaults, seconds
    static constexpr f32 DefaultMaxPeriod = 0.92f;

    f32 min_period = 0.0f; // seconds
    f32 max_period = 0.0f; // seconds

    // The two periods as the HUD runs the warning with them. The record keeps what the file
    // gives; a period that is 0 or less (or not a number) would start a new period at every
    // update, so it is refused with a warning on "vesk_Param" that names it, and its declared
    // default stands in. A min_period above max_period is taken as it stands: the warning then
    // slows down as the fuel runs out.
    struct Periods {
        f32 min_period;
        f32 max_period;
    };
    Periods usable_periods() const;
};

// A colour texts switch to at the tag "<name>".
struct TextColor : da::Serializable<TextColor> {
    TARNEL_REFLECT(TextColor, "text_color", "text_color");
    ShortName name;
    u32 value = 0;
};

struct Ui : da::Serializable<Ui> {
    TARNEL_REFLECT(Ui, "ui", "ui");
    f32 button_height = 0.0f; // screen heights
    Hud hud;
    HudMap hud_map;
    HudWarning hud_warning;
    CArray<TextColor, 64> text_color;
    Notification notification;
    ScoreNotification score_notification;
};

} // namespace tarnel::vesk::tuning
