// The fight driver of test runs ("--fight_at=<low|level|high>" with "--fixed_frame_ms"): while a
// mission runs it holds the mount at one height of the corridor (low: the down key held, at the
// floor limit; high: the up key held, at the ceiling; level: the middle between the two, by
// taps of either key), and while a boss fight holds the mount it slides toward the boss's side
// and, in line with it, taps the fire key every TapInterval seconds of game time (the guardian
// follows the mount's height). It stands for a player who fights the guardian from that height
// and keeps it after the fight: the run must still reach its finish and its results. The keys go
// in as key events of the window layer, taken by the game's own input in the next frame; nothing
// here reads the wall clock.
//
// It logs on "fight": "boss down at <s> s, mount at <y> between <floor> and <ceiling>" the frame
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
    enum class Height : u8 { Low, Level, High };

    FightDriver(App& app, Height height);
    ~FightDriver() override;
    void update(float milliseconds) override;
    // The mission stage it flies (the application's, once made; null: none).
    void set_mission(MissionStage* mission) { _mission = mission; }
    // The height named by the option's value ("low", "level", "high"); false for another.
    static bool height_named(const char* name, Height& out);

private:
    void key(u32 code, bool down, bool& held);
    void release_all();

    App& _app;
    Height _height;
    MissionStage* _mission = nullptr;
    bool _up = false, _down = false, _left = false, _right = false, _fire = false;
    bool _running = false;
    bool _fought = false; // a boss fight held the mount in an earlier frame of the run
    f32 _time = 0.0f;     // game time of the run's frames
    f32 _last_tap = -100.0f;
};

} // namespace tarnel::vesk
