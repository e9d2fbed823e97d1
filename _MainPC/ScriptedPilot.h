// The scripted pilot of test runs ("--pilot" with "--fixed_frame_ms"): while a mission runs it
// looks at the world the way a player reads the screen (the corridor ahead, the mines and
// obstacles on the way, the boss, the target the reticle has locked) and holds the keys a small
// rule set asks for. The keys go in as key events of the window layer, so the game takes them
// through its own input (the keyboard, the flight control, the fire key) in the next frame.
//
// The rules, every frame:
// - lateral: toward the corridor's middle, through the pickups close ahead, round the obstacles
//   close ahead; toward the boss while a boss fight holds the mount;
// - vertical: cruise as low as the flight control steers (for the floor's pickups), or at the
//   height of the nearest fuel ahead that the mount can still reach in time; climb over an
//   obstacle still in the way, and over the highest mine within reach ahead (a mine goes off
//   only for a mount less than 5 units above it); in a boss fight to the boss's height;
// - fire: a tap of the fire key while the reticle holds a target and the weapon is cool, at most
//   one every FireInterval seconds of game time.
// Steering keys come from the error against the target less a lead on the mount's own velocity,
// with a dead band, so that the pilot does not swing at long frames. Nothing here reads the wall
// clock: what it does follows from the game's state and the game time of its frames.
//
// At the end of a run it logs one line on "pilot": "run ended: <won|lost> at <s> s, energy <e>,
// score <n>, boss <alive|beaten|none>". With a time limit ("--pilot_seconds=<s>", for runs that
// have no end) a run still flying at that mission time logs "run ended: flying at ..." and the
// game quits. While a boss fight holds the mount it logs every few seconds the boss's hit
// points, where the two are, the energy and the taps of the fire key so far, and once the fight
// lets the mount go "boss fight over at <s> s: energy <e>, taps <n>". Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/base/Updatable.h"
#include "Core/math/Vector3.h"

namespace tarnel::vesk {

class App;
class MissionStage;

class ScriptedPilot final : public Updatable {
public:
    static constexpr f32 FireInterval = 0.35f;
    // How far ahead a mine makes the pilot climb, and how far above it the pilot passes.
    static constexpr f32 MineLookAhead = 65.0f;
    static constexpr f32 MineClearance = 7.0f;

    // seconds: the mission time after which a run still flying ends the game (0: none).
    ScriptedPilot(App& app, f32 seconds);
    ~ScriptedPilot() override;
    void update(float milliseconds) override;
    // The mission stage it flies (the application's, once made; null: none).
    void set_mission(MissionStage* mission) { _mission = mission; }

    // The keys of one frame.
    struct Keys {
        bool left = false, right = false, up = false, down = false, fire = false;
    };

    // One axis of steering: a key toward the target (+1, -1) or none (0), from the error less a
    // lead on the velocity, with a dead band.
    static i32 steer_axis(f32 position, f32 velocity, f32 target, f32 lead, f32 dead_band);

private:
    Keys decide();
    void boss_line(const Vector3& p, f32& tx, f32& ty);
    void hold(u32 key, bool down, bool& held);
    void release_all();
    void log_end(const char* result);

    App& _app;
    MissionStage* _mission = nullptr;
    f32 _limit = 0.0f;
    Keys _held;
    f32 _time = 0.0f;       // game time of the frames flown
    f32 _last_fire = -100.0f;
    bool _fire_down = false;
    bool _running = false;   // a run was seen running
    u32 _shots = 0;          // fire taps in the run
    f32 _next_report = 0.0f; // game time of the next boss-fight line
    bool _boss_seen = false;
    bool _in_fight = false;  // a boss fight held the mount in the last frame
};

} // namespace tarnel::vesk
