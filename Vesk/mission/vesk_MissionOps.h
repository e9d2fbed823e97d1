// vesk::MissionOps and vesk::MissionTestSwitches: what the mission stage does outside the world
// (sounds, music, the save, the loading frame, the light scale, the settings handed down, the
// rules' observers), replaceable by tests, and the switches of a fixed-frame test run.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::vesk {

class App;
struct Settings;
enum class SettingsChange : u8;

// What the mission does outside the world, replaceable by tests.
struct MissionOps {
    // A 2D sound by cue name and gain.
    void (*start_sound)(const char* cue, f32 gain) = nullptr;
    // The music group; queued = even when it already plays.
    void (*set_music_group)(App& app, const char* group, bool queued) = nullptr;
    // The save data written (false when it was not).
    bool (*save)() = nullptr;
    // The loading frame drawn at a start.
    void (*draw_loading)(App& app) = nullptr;
    // The scale of every light of the frame (the render pipeline's).
    void (*set_light_scale)(App& app, f32 scale) = nullptr;
    // The settings page's edited copy of the player's settings handed down with what of the
    // change takes effect at once (App::change_settings), and a UI sound of a kind ("select",
    // "back"...).
    void (*change_settings)(App& app, const Settings& edited, SettingsChange change) = nullptr;
    void (*ui_sound)(App& app, const char* kind) = nullptr;
    // Observers of the rules (null in the game): an entity the rules spawned (the invalid handle
    // when the spawn failed) and what they asked of the chase camera ("anim <name> <speed>
    // <amplitude>", "blend <configuration> <seconds>", "hold 1", "stop").
    void (*spawned)(const char* type, const Matrix4& at, game::Handle entity) = nullptr;
    void (*camera)(const char* what) = nullptr;
    static MissionOps engine();
};

// The test switches of a fixed-frame run: hold the timeline at mission times of one level, quit
// when a results screen first shows, start the level at a later section (its boss fight).
struct MissionTestSwitches {
    static constexpr u32 MaxHolds = 8;
    CharBuffer<64> hold_level;
    u32 hold_ms[MaxHolds] = {};
    u32 hold_count = 0;
    u32 holds_done = 0;
    bool holding = false;
    // The holds whose first frame has been presented ("held frame shown at <ms> ms").
    u32 holds_shown = 0;
    // Fire pressed while held and not let go since: the press lands when the run goes on.
    bool fire_held = false;
    bool quit_on_results = false;
    bool results_logged = false;
    // The section a run goes on to after the level's first (0, 1: every section in order).
    u32 start_section = 0;
    // "--repeat_runs": how many runs the mission plays, each ending after run_steps steps (0: at
    // the run's end), and how many have ended.
    u32 repeat_runs = 1;
    u32 run_steps = 0;
    u32 runs_done = 0;
    // Reads "<level name>@<ms>[,<ms>...]": false, nothing set and one warning when malformed;
    // times past the eighth are left off.
    bool parse_hold_at(const char* text);
    // The same reading without a word: the level name's length and the times (at most
    // MaxHolds, their count); false when malformed.
    static bool read_hold_at(const char* text, u32* level_length, u32 times[MaxHolds], u32* count);
};

} // namespace tarnel::vesk
