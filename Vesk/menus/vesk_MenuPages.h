// What the main menu's customize pages (inventory, chips, upgrades; vesk_MenuCustomize.cpp) and
// settings pages (video, audio, gameplay; vesk_MenuSettings.cpp) share and keep between frames:
// the item kinds, the shown form of an ability value, the state each page keeps for the run, the
// window-size table, and the calls through which a page hands a change down (the application's by
// default; tests record them).
//
// Contract: format_param_value never reads more than it is given and never prints more than 15
// characters: a value that is not a number or lies below 0 shows "0", one of 2^32 or more
// "4294967295". The window-size index is the highest table entry whose height lies below the
// screen's, and 0 (1280 x 720) when none does. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/save/vesk_Settings.h"

namespace tarnel::vesk {

class App;
enum class SettingsChange : u8;

// Item kinds by type id.
struct Item {
    static constexpr bool is_chip(i32 type_id)
    {
        return type_id >= Common::FirstChipType && type_id < Common::FirstMaterialType;
    }
    static constexpr bool is_material(i32 type_id) { return type_id >= Common::FirstMaterialType; }
};

// An ability value as the upgrades page shows it: the value (x 100 and a "%" when is_percent)
// truncated toward zero to a whole number.
using ParamValueText = CharBuffer<21>;
ParamValueText format_param_value(f32 value, bool is_percent);

// The list of the inventory or the chip page: refilled every frame, kept for the run; the scroll
// flags of the previous frame.
struct MenuItemList {
    MenuItemList();
    Array<Common::ItemEntry> items;
    u32 scroll_flags = 0;
};

// The ability the upgrades page last had focused (-1: none yet), its level and whether that is
// the maximum.
struct UpgradeFocus {
    i32 ability = -1;
    u32 level = 0;
    bool at_max = false;
};

// The window sizes the video page offers.
struct WindowSize {
    u32 width, height;
};
constexpr u32 WindowSizeCount = 3;
constexpr WindowSize WindowSizes[WindowSizeCount] = {{1280, 720}, {1920, 1080}, {2560, 1440}};
// The entry first offered on a screen of that height.
u32 window_size_index(u32 screen_height);
// How many of the sizes, from the first, fit a screen of screen_w x screen_h (0 x 0: unknown, all):
// only those are offered; at least the first, which the window's placement holds to the screen.
u32 fitting_window_sizes(u32 screen_w, u32 screen_h);
// The size fits a screen of screen_w x screen_h (0 x 0: unknown, any size does).
bool window_size_fits(const WindowSize& size, u32 screen_w, u32 screen_h);

// The quality names of the video page, 0 "$OPT__OFF" .. 4 "$OPT__BEST" (4 beyond).
const char* quality_name(i32 quality);

// How the pages hand down what they change: the page's edited copy of the player's settings and
// what of the change takes effect at once (the application's App::change_settings by default).
struct MenuOps {
    void (*change_settings)(App& app, const Settings& edited, SettingsChange change) = nullptr;
    // An activation sound of a kind ("select", "success", "fail").
    void (*play_sound)(App& app, u32 kind) = nullptr;
    static MenuOps application();
};

} // namespace tarnel::vesk
