// The fight driver of test runs ("--fight_at=<height>[,<height>...]" with "--fixed_frame_ms", each
// height low, level or high): while a mission runs it holds the mount at one height of the
// corridor (low: the down key held, at the floor limit; high: the up key held, at the ceiling;
// level: the middle between the two, by either key), and while a boss fight holds the mount it
// slides toward the boss's side and, in line with it, taps the fire key every TapInterval seconds
// of mission time (the guardian follows the mount's height). With several heights it flies the
// first until the boss has been in view (its bar shown) for PhaseSeconds, the second for the next
// PhaseSeconds, and so on, the last to the end. While a test hold freezes the clock it changes
// no key. It stands for a player who fights the guardian from that height
// and keeps it after the fight: the run must still reach its finish and its results. The keys go
// in as key events of the window layer, taken by the game's own input in the next frame; nothing
// here reads the wall clock.
//
// It logs on "fight": "boss in view at <s> s" the frame the boss's bar first shows, "boss down at <s> s, mount at <y> between <floor> and <ceiling>" the frame
// the last boss's death lets the mount go, and "run ended: <won|lost> at <s> s" once the mission
// has ended. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/base/Updatable.h"

namespace tarnel::vesk {

class App;
class MissionStage;

class FightDriver final : public Updatable {
public:
    static constexpr f32 TapInterval = 0.5f;
    static constexpr f32 PhaseSeconds = 6.0f;
    static constexpr u32 MaxHeights = 4;
    enum class Height : u8 { Low, Level, High };

    // heights: the option's value.
    FightDriver(App& app, const Height* heights, u32 count);
    ~FightDriver() override;
    void update(float milliseconds) override;
    // The mission stage it flies (the application's, once made; null: none).
    void set_mission(MissionStage* mission) { _mission = mission; }
    // The heights the option's value names ("low,level,high"): their count, 0 for a value with
    // another word or more than MaxHeights.
    static u32 heights_named(const char* list, Height out[MaxHeights]);

private:
    void key(u32 code, bool down, bool& held);
    void release_all();

    App& _app;
    Height _heights[MaxHeights] = {};
    u32 _height_count = 1;
    MissionStage* _mission = nullptr;
    bool _up = false, _down = false, _left = false, _right = false, _fire = false;
    bool _running = false;
    bool _fought = false;     // a boss fight held the mount in an earlier frame of the run
    f32 _last_tap = -100.0f;  // mission time of the last tap
    f32 _appeared_at = -1.0f; // mission time the boss's bar first showed; -1: not yet
};

} // namespace tarnel::vesk
