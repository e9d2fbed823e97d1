// The scripted pilot of test runs ("--pilot" with "--fixed_frame_ms"): while a mission runs it
// looks at the run the way a player reads the screen (the corridor ahead, the mines and
// obstacles on the way, the boss, the target the reticle has locked, the heat gauge) and holds
// the keys a small rule set asks for. The keys go in as key events of the window layer, so the
// game takes them through its own input (the keyboard, the flight control, the fire key) in the
// next frame.
//
// It flies in one of two modes:
// - World ("--pilot"): it reads the world itself, every obstacle, mine and pickup ahead whatever
//   the view shows, at once, and changes its keys in any frame.
// - Sighted ("--pilot=sighted"): it knows no more than the screen shows a player. A thing is
//   known once it shows in the camera's view (inside the view's frustum and nearer than the
//   fog's far plane, beyond which the picture is all fog), and is remembered where it was last
//   seen until that spot is in view again without it, lies behind the camera, or has not been
//   seen for MemorySeconds. What the pilot acts on is what it saw Latency seconds of game time
//   before: the frame of the run shown that long ago, its own mount included (whose place it
//   then carries forward at the speed it saw). A key it presses stays down MinHold seconds at
//   least, and a key is not pressed while its opposite is still held. Nothing of the world that
//   the screen does not show (hit points, ranges, what lies outside the view) goes into its
//   choices.
//
// The rules, every frame, on what the pilot knows:
// - lateral: toward the corridor's middle, through the pickups close ahead, round the obstacles
//   close ahead;
// - vertical: cruise as low as the flight control steers (for the floor's pickups), or at the
//   height of the nearest fuel ahead that the mount can still reach in time; climb over an
//   obstacle still in the way, and over the highest mine within reach ahead (a mine goes off
//   only for a mount less than 5 units above it);
// - in a boss fight: across and up so that the reticle, as the view draws it, stands on the
//   boss (it points above the mount's own line, so a mount level with a far boss passes over it);
// - fire: a press of the fire key while the reticle holds a target and the heat gauge is low, at
//   most one every FireInterval seconds of game time.
// Steering keys come from the error against the target less a lead on the mount's own velocity,
// with a dead band, so that the pilot does not swing at long frames. Nothing here reads the wall
// clock: what it does follows from the game's state and the game time of its frames.
//
// In a tutorial it plays as a new player reads the screen: a text that asks for a key gets a press
// of Space; the letters are pickups to fly into, or targets to fly in line with and fire at (a
// letter straight ahead is in the sights, locked or not).
// Once the shooting goal shows it climbs over the walls, as the levels teach, flies a stretch
// above them ("over the walls at <s> s") and then goes where the goal says the letters are: back
// down between the walls when it names them ("between the walls again at <s> s"), else on above
// them. Once the tutorial has left for the main menu it logs "run ended: tutorial left at <s> s"
// and the game quits.
//
// At the end of a run it logs one line on "pilot": "run ended: <won|lost> at <s> s, energy <e>,
// score <n>, boss <alive|beaten|none>". With a time limit ("--pilot_seconds=<s>", for runs that
// have no end) a run still flying at that mission time logs "run ended: flying at ..." and the
// game quits. While a boss fight holds the mount it logs every few seconds the boss's hit
// points, where the two are, the energy and the presses of the fire key so far, and once the
// fight lets the mount go "boss fight over at <s> s: energy <e>, taps <n>"; those lines are the
// test's record and go into no choice. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Core/base/Updatable.h"
#include "Core/math/Frustum.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::vesk {

class App;
class MissionStage;

class ScriptedPilot final : public Updatable {
public:
    enum class Mode : u8 { World, Sighted };

    static constexpr f32 FireInterval = 0.35f;
    // How far ahead a mine makes the pilot climb, and how far above it the pilot passes.
    static constexpr f32 MineLookAhead = 65.0f;
    static constexpr f32 MineClearance = 7.0f;
    // The sighted pilot: how late it knows what the screen showed, the least time a key stays
    // down, and how long a thing out of view is remembered.
    static constexpr f32 Latency = 0.25f;
    static constexpr f32 MinHold = 0.1f;
    static constexpr f32 MemorySeconds = 3.0f;
    // The things the pilot keeps in mind at once.
    static constexpr u32 MaxThings = 128;
    // The moments of the run the sighted pilot keeps (the frames of the last Latency seconds at
    // frames of 4 ms and longer).
    static constexpr u32 SightRing = 64;
    // The tutorial's climb: the height over the corridor's floor that clears its walls (4 high),
    // and how far the mount flies up there before it reads where the goal puts the letters.
    static constexpr f32 OverWallsHeight = 7.5f;
    static constexpr f32 OverWallsStretch = 40.0f;

    // seconds: the mission time after which a run still flying ends the game (0: none).
    ScriptedPilot(App& app, f32 seconds, Mode mode = Mode::World);
    ~ScriptedPilot() override;
    void update(float milliseconds) override;
    // The mission stage it flies (the application's, once made; null: none).
    void set_mission(MissionStage* mission) { _mission = mission; }
    Mode mode() const { return _mode; }

    // The keys of one frame.
    struct Keys {
        bool left = false, right = false, up = false, down = false, fire = false;
    };

    // What the pilot knows of a thing: what kind it is and where it was last seen.
    enum Kind : u8 { KindObstacle, KindFuel, KindPickup, KindMine, KindBoss, KindLetter };
    struct Thing {
        Vector3 position;
        game::Handle entity = game::InvalidHandle;
        f32 seen = 0.0f; // the pilot's game time of the last sight
        Kind kind = KindObstacle;
    };
    // What the pilot knows of one moment of the run.
    struct Sight {
        f32 time = 0.0f;
        Vector3 position, velocity;                             // the mount's
        f32 lim_x[2] = {-5.0f, 5.0f}, lim_y[2] = {0.0f, 12.0f}; // the corridor a little ahead
        bool boss_fight = false;
        bool locked = false; // the reticle holds a target
        // The reticle's line as the view draws it: from the camera's eye through the reticle.
        Vector3 eye, aim{0.0f, 0.0f, 1.0f};
        f32 heat = 0.0f; // the heat gauge's share
        // The steering keys the pilot held after this moment (-1, 0, +1 across and up).
        i8 across = 0, up = 0;
        u32 count = 0;
        Thing things[MaxThings];
    };

    // One axis of steering: a key toward the target (+1, -1) or none (0), from the error less a
    // lead on the velocity, with a dead band.
    static i32 steer_axis(f32 position, f32 velocity, f32 target, f32 lead, f32 dead_band);
    // Whether a sphere shows in a view: inside the frustum and with its near side nearer along
    // the view's direction than the view draws.
    static bool in_sight(const Frustum& frustum, const Vector3& forward, f32 draw_distance, const Vector3& centre,
                         f32 radius);
    // The newest moment of the ring that is at least latency older than now (the oldest when
    // none is; null when the ring is empty). ring holds count moments, the newest at newest.
    static const Sight* delayed(const Sight* ring, u32 size, u32 count, u32 newest, f32 now, f32 latency);
    // How the mount answers a steering key, as a player learns it: its speed across or up goes
    // toward MountSlide in the key's direction at MountPull a second, and back toward none
    // without a key.
    static constexpr f32 MountSlide = 10.0f;
    static constexpr f32 MountPull = 17.0f;
    // One axis carried on for dt seconds under a key (-1, 0, +1).
    static void carry(f32& position, f32& velocity, i32 key, f32 dt);

private:
    void look(Sight& s);
    void remember(Sight& s, const Frustum& frustum, const Vector3& forward, f32 draw_distance);
    Keys decide(const Sight& s, const Vector3& p, const Vector3& v);
    // Where the mount is by now, and how fast: from the moment seen, carried on under the keys
    // held since.
    void predict(const Sight& seen, Vector3& p, Vector3& v) const;
    void boss_line(const Sight& s, const Vector3& p, f32& tx, f32& ty);
    void report_fight();
    void hold(u32 key, bool down, bool& held, f32& since);
    void axis(u32 minus_key, u32 plus_key, i32 want, bool& minus, bool& plus, f32& minus_since, f32& plus_since);
    void release_all();
    void log_end(const char* result);
    // The tutorial's height for the shooting goal (the climb, the stretch above the walls, then
    // where the goal says), or ty when the goal says nothing of it.
    f32 tutorial_height(const Vector3& p, f32 floor, f32 ty);
    // The tutorial's text key: a press while a text waits for the player, its release the next
    // frame; whether the tutorial left for the main menu (the game then quits).
    void tutorial_keys(bool current, bool text_waits);

    App& _app;
    MissionStage* _mission = nullptr;
    f32 _limit = 0.0f;
    Mode _mode = Mode::World;
    f32 _latency = 0.0f;  // 0 for the world's pilot
    f32 _min_hold = 0.0f; // 0 for the world's pilot
    Keys _held;
    // The game time each key went down.
    f32 _left_since = 0.0f, _right_since = 0.0f, _up_since = 0.0f, _down_since = 0.0f, _fire_since = 0.0f;
    f32 _time = 0.0f; // game time of the frames flown
    f32 _last_fire = -100.0f;
    bool _fire_down = false;
    bool _running = false;   // a run was seen running
    u32 _shots = 0;          // fire presses in the run
    f32 _next_report = 0.0f; // game time of the next boss-fight line
    bool _boss_seen = false;
    bool _in_fight = false; // a boss fight held the mount in the last frame
    // The sighted pilot's memory of things and its ring of moments.
    Array<Thing> _memory;
    Array<Sight> _ring;
    u32 _ring_count = 0, _ring_newest = 0;
    Sight _now; // the moment this frame looks at
    // The tutorial: the text key down, the climb's stage and where the stretch above began, a
    // tutorial run seen.
    enum class Climb : u8 { Before, Climbing, Over, Down };
    bool _text_key = false;
    Climb _climb = Climb::Before;
    f32 _over_from = 0.0f;
    bool _tutorial = false;
};

} // namespace tarnel::vesk
