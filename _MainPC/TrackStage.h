// The test stage's track mode ("--track=<level file>"): the level file's Level streams its tiles
// from the package "Track" while a reference point runs along the track at a fixed speed, seen by
// a camera behind and above it and drawn through the render pipeline as the scene stage draws.
// It follows the mission's calling order of the game object: start with the mission seed,
// restart_progress, one update with the camera at the origin, the start point put on the ground;
// then every update moves the reference along track_direction at path_height_at, places the
// camera and steps the game object. With "--fixed_steps=N" it runs exactly N steps of
// FixedStepSeconds and holds ("holding after N fixed steps: <status>" on "Track", the status as
// q-status prints it). Console commands:
//   q-status    the game object's status and distance ("q-status: ..." on "Track")
//   q-restart   restart_progress and the reference back at the start point
//   q-look x y z   the turret looks at that point from then on (it follows the camera until then)
//   and the scene stage's g-spawn, g-kill-all and g-pool-stats
//
// Beside the streamed track the stage sets up its own props once the first tiles stand: three
// labelled posts ("hud-post") ahead of where the camera is after HudSteps steps, at the label
// distances from the reference there; six rocks ("placed-rock") dropped on the first tiles' floor;
// the turret ("turret") beside the track, looking at the camera; and the test gunner
// ("test-gunner") with a weapon part from the prototype "r-vulcan--ball-s1", its two "shot_fast"
// barrels in turn, firing a stream along the track. The 2D overlay draws the HUD labels, seen
// from the reference.
//
// With "--runner" the stage also spawns the entity "test-runner" on the ground at the start point
// and binds its player control to the input devices; every update then turns its facing to the
// track's direction, gives it the ground height under it and the collision masks "world",
// "obstacle", "enemy" and "trash", and the reference point and the camera follow its z along the
// track's centre line. Its hit, grounded and fuel events are logged on "Track" as
// "runner event \"<name>\"".
//
// Contract: set_up after the game's package, the common materials and the pipeline's init; a level
// or package that does not load is logged and the stage shows an empty track. tear_down shuts the
// game object's level down before the visual world stops. Main thread only.
#pragma once
#include "Core/app/g_Application.h"
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Game/g_Handle.h"
#include "Engine/Game/g_World.h"
#include "Engine/Visualization30/drp_RenderClient.h"

#include <memory>

namespace tarnel::drp {
class RenderPipeline;
}
namespace tarnel::quarn {
struct Level;
}

namespace tarnel::vesk {

class TrackStage final : public app::Stage, public drp::RenderClient {
public:
    static constexpr float HorzFov = 70.0f;
    static constexpr float FixedStepSeconds = 0.1f;
    static constexpr float Speed = 15.0f;
    static constexpr float CameraBehind = 6.0f;
    static constexpr float CameraAbove = 4.0f;
    static constexpr float LookAhead = 60.0f;
    static constexpr unsigned MissionSeed = 0xDEADBABEu;
    // The props: the posts stand ahead of the camera of this step at the label distances from
    // the reference then (bright, half faded, nearly gone for the posts' fade of 10 to 60).
    static constexpr int HudSteps = 10;
    static constexpr float PostDistances[3] = {8.0f, 30.0f, 58.0f};
    static constexpr float PostX = -1.5f;
    static constexpr int RockCount = 6;
    static constexpr float RockDrop = 3.0f;
    static constexpr float RockScale = 0.4f;

    TrackStage(drp::RenderPipeline* pipeline, const char* level_path);
    ~TrackStage() override;

    void set_up() override;
    void tear_down() override;
    void update(float milliseconds) override;
    void draw() override;
    void resize();

    u32 forward_list_count() override { return 1; }
    void render_scene(const rhi::Handle* lists, u32 count) override;
    // The 2D overlay: the HUD labels.
    u32 overlay_list_count() override { return 1; }
    void render_overlay(const rhi::Handle* lists, u32 count) override;

    // The turret looks at this point from now on.
    void look_at(const Vector3& target);

    // One step of the run: the reference moves seconds × Speed along the track.
    void advance(float seconds);
    // The mission start: restart_progress, the first tiles, the reference on the start point.
    void restart();
    // "{tiles} ... distance": what q-status prints.
    void status_text(CharBuffer<160>* out) const;

    const Vector3& reference() const { return _reference; }
    // The runner of the runner mode, InvalidHandle without one.
    game::Handle runner() const { return _runner; }
    cam::Camera& camera() { return _camera; }

private:
    struct RunnerLog final : game::EventListener {
        void on_event(const game::Event& e) override;
    };

    void place_camera();
    // The runner mode: the runner put at the reference point, and its control values of a frame.
    void place_runner();
    void steer_runner();
    void viewport(u32 out[4]) const;
    void spawn_props();
    void kill_props();

    drp::RenderPipeline* _pipeline;
    CharBuffer<1024> _level_path;
    std::unique_ptr<quarn::Level> _level;
    bool _started = false;
    cam::Camera _camera;
    Vector3 _reference;
    Array<rhi::Packet> _opaque;
    Array<rhi::Packet> _blended;
    i32 _fixed_steps = -1;
    i32 _steps_done = 0;
    i32 _held_shown = -1; // the hold whose frame was said shown
    bool _runner_mode = false;
    game::Handle _runner = game::InvalidHandle;
    game::Handle _runner_ctrl = game::InvalidHandle;
    RunnerLog _runner_log;
    game::Handle _posts[3] = {game::InvalidHandle, game::InvalidHandle, game::InvalidHandle};
    game::Handle _rocks[RockCount] = {game::InvalidHandle, game::InvalidHandle, game::InvalidHandle,
                                      game::InvalidHandle, game::InvalidHandle, game::InvalidHandle};
    game::Handle _turret = game::InvalidHandle;
    game::Handle _turret_look = game::InvalidHandle;
    game::Handle _gunner = game::InvalidHandle;
    Vector3 _look_target;
    bool _has_look_target = false;
};

} // namespace tarnel::vesk
