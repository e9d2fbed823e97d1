// Small services of the game application that every stage uses: the menus' sounds (the game
// UI's sound interface), the keyboard or gamepad button names of the texts, and screenshots.
//
// Contract: each UI sound is one 2D start of its cue through the sound pool at gain 1.0, not
// looped; the play id is not kept and a cue missing from the sound data plays nothing. The
// button names follow the input device used last: the gamepad selects the locale "EN" with
// region "gp", the keyboard "EN" with "kb", the mouse leaves the locale as it is. A screenshot
// goes to the user's data folder as "vesk-<build>--<yyyy>-<mm>-<dd>-<hhmm>'<ss>'<mmm>.png" with
// every alpha set to 255; two in the same millisecond share the name and the second overwrites
// the first. Main thread.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/OsServices.h"
#include "Core/base/Types.h"
#include "Engine/Render2D/ui_GameUI.h"

namespace tarnel::audio {
struct SoundDesc;
}
namespace tarnel {
class Localization;
}
namespace tarnel::app {
class Application;
} // namespace tarnel::app

namespace tarnel::vesk {

// The cue of a selection change, and of an activation of a kind (a hashed name: "back",
// "select", "success", "fail"; anything else is a plain activation).
constexpr const char* kSelectionChangeCue = "ui--sel-change";
const char* activate_cue(u32 kind);

// The game UI's sound interface: focus changes and activations of the UI, and the menu pages'
// direct calls.
class UiSounds : public ui::GameUI::Listener {
public:
    using StartFn = u32 (*)(const audio::SoundDesc& desc);

    // start: how a sound starts (the sound pool; tests record instead).
    explicit UiSounds(StartFn start = nullptr);

    void play_ui_sound();
    void play_activate_sound(u32 kind);

    void on_focus_changed(u32 tag) override;
    void on_activated(u32 tag) override;

private:
    void start(const char* cue);
    StartFn _start;
};

// The text region for the input device used last (0 keyboard, 1 gamepad, 2 mouse): "kb", "gp",
// or null to leave the locale unchanged.
const char* button_glyph_region(u32 device);
// Selects the locale of those button names.
// The keyboard texts of the keys the flight reads by their position ("CTRL__MOVE", "CTRL__SHOOT1",
// "CTRL__PAUSE", "CTRL__INVERT", "CTRL__WEAPON_MODES": W A S D, Z, Q, Y and 1 2 3 4 of a US
// keyboard) of the locale "EN" "kb" named after the keys the player's layout has there; a hint
// with a key the layout has no name for keeps the text the table gave.
void name_keys_by_layout(Localization& localization);
void set_button_glyphs(u32 device, Localization& localization);
void set_button_glyphs(const app::Application& application, Localization& localization);

// The name a player reads for a level file ("level/level--t2-demo-1.tc"): the text table's entry
// of the level's key, "LEVEL__" and the file's name after "level--" in upper case with '_' for
// '-' ("LEVEL__T2_DEMO_1"). False, out untouched, when the table has no such entry, it is empty,
// or the key would be longer than 47 characters.
bool level_display_name(const Localization& localization, const char* level_file, CharBuffer<64>& out);

// The file name of a screenshot taken at that time.
void screenshot_name(u32 build, const os::LocalTime& time, char* out, u32 size);
// Writes width x height pixels (4 bytes each: blue, green, red, alpha) as the PNG of that time
// into folder (created when missing); false (logged) when it cannot be written.
bool write_screenshot(const char* folder, u32 width, u32 height, const u8* pixels, const os::LocalTime& time);
// The render device's screenshot callback: the user's data folder, the local time now.
void save_screenshot(u32 width, u32 height, const u8* pixels);

} // namespace tarnel::vesk
