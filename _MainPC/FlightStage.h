// The test stage's flight mode ("--flight"): the player's mount (the prototype "player-mount")
// flies down a corridor under the keyboard and the gamepad, followed by the chase camera
// (vesk::FlyCamera, update priority 990, the parameter database's "base_camera" set back to
// CameraBack and lowered to CameraHeight, its look point raised to the ground box by a ray
// against the group "world"). The corridor is a ground box
// under the flight ("flight-ground", group "world") with one pillar ahead ("flight-pillar", group
// "obstacle") and a test drone ("test-drone") hovering ahead on the left; the flight stays within
// x -10..10 and y 0..12. The mount is spawned at the origin, restarted and unfrozen. F6 starts a
// shell effect ((0.6, 0.6, 1.0, 1.0), 0.15 s) on the drone; the scene render draws the shell
// effects and sets the global "Shield_EyeDir" from the camera each frame.
//
// With "--fixed_steps=N" the clock is frozen and the stage runs exactly N steps of StepSeconds,
// then holds ("holding after N fixed steps: <status>" on "Flight"); with "--steps_after_key" as
// well, the steps start only once a key goes down, so that a key held from outside counts from
// the first step. The mount's events ("quarn.PlayerHitWall", "quarn.PlayerGrazedWall",
// "quarn.FuelDepleted") are logged as the world hands them out ("event \"<name>\"" on "Flight").
// Every update stores the mount's transform and velocity as the player state the enemies' parts
// read (vesk::Behaviours).
// In the fixed-step mode the camera runs with the steps only (not while the clock holds), so the
// picture after N steps is the same on every run. "--cam_anim=<name>" plays that camera animation
// (speed 1, scale 1) at the first step.
// Console commands:
//   fly-status        "fly-status: <status>" on "Flight", the status as status_text writes it
//   cam-anim "<name>" plays the camera animation (the console hands its words to the script as
//                     values, so the name is quoted); "cam-anim: <name> in slot <i>" (or "not
//                     played") on "Flight"
//
// Contract: set_up after the game's package, the entity prototypes and the pipeline's init; a
// prototype that is missing is logged and the stage runs without it. tear_down kills the stage's
// entities while the visual world runs. Main thread only.
#pragma once
#include "Core/app/app_InputListeners.h"
#include "Core/app/g_Application.h"
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Engine/Game/g_Handle.h"
#include "Engine/Game/g_World.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/drp_RenderClient.h"
#include "Vesk/mission/vesk_FlyCamera.h"

namespace tarnel::drp {
class RenderPipeline;
}
namespace tarnel::input {
class Keyboard;
}

namespace tarnel::vesk {

class FlightStage final : public app::Stage, public drp::RenderClient {
public:
    static constexpr float HorzFov = 70.0f;
    static constexpr float StepSeconds = 1.0f / 64.0f;
    // The corridor.
    static constexpr float XMin = -10.0f, XMax = 10.0f, YMin = 0.0f, YMax = 12.0f;
    static constexpr float GroundTop = -1.0f;
    static constexpr float PillarAhead = 30.0f;
    static constexpr i32 CameraPriority = 990;
    // The chase camera's place behind and above the mount (the rest is the standing camera's).
    static constexpr float CameraHeight = 2.0f, CameraBack = 7.0f;
    // The test drone, hovering on the left short of the pillar.
    static constexpr float DroneX = -4.0f, DroneY = 1.5f, DroneAhead = 26.0f;
    static constexpr float ShellDuration = 0.15f;

    explicit FlightStage(drp::RenderPipeline* pipeline);
    ~FlightStage() override;

    void set_up() override;
    void tear_down() override;
    void update(float milliseconds) override;
    void draw() override;
    void resize();

    u32 forward_list_count() override { return 1; }
    void render_scene(const rhi::Handle* lists, u32 count) override;

    // The mount back at the origin, restarted and flying.
    void restart();
    // "state <s> position <x> <y> <z> speed <v> yaw <a> pitch <b> fuel <f>": what fly-status prints.
    void status_text(CharBuffer<192>* out) const;

    game::Handle mount() const { return _mount; }
    game::Handle flight_part() const { return _fly; }
    FlyCamera& fly_camera() { return _fly_camera; }
    // Plays a camera animation at speed 1 and scale 1 and logs the slot.
    void play_camera_animation(const char* name);
    // The shell effect on the test drone.
    void flash_drone();

private:
    struct KeyWatch final : input::KeyboardListener {
        FlightStage* stage = nullptr;
        bool seen = false;
        // The steps that wait for a key start at its first press: the stage draws (and queues
        // the later steps) only from its first update on, which a queued step brings.
        bool queues_first_step = false;
        void on_key_down(i32 key) override;
    };

    // Logs the mount's contact and fuel events as the world hands them out.
    struct EventLog final : game::EventListener {
        void on_event(const game::Event& e) override;
    };

    void viewport(u32 out[4]) const;
    bool stepping() const;

    drp::RenderPipeline* _pipeline;
    cam::Camera _camera;
    FlyCamera _fly_camera;
    game::Handle _mount = game::InvalidHandle;
    game::Handle _fly = game::InvalidHandle;
    game::Handle _ground = game::InvalidHandle;
    game::Handle _pillar = game::InvalidHandle;
    game::Handle _drone = game::InvalidHandle;
    CharBuffer<64> _cam_anim;
    Array<rhi::Packet> _opaque;
    Array<rhi::Packet> _blended;
    i32 _fixed_steps = -1;
    i32 _steps_done = 0;
    i32 _held_shown = -1; // the hold whose frame was said shown
    bool _after_key = false;
    KeyWatch _keys;
    EventLog _events;
    input::Keyboard* _keyboard = nullptr;
};

} // namespace tarnel::vesk
