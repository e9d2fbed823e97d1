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

    TrackStage(drp::RenderPipeline* pipeline, const char* level_path);
    ~TrackStage() override;

    void set_up() override;
    void tear_down() override;
    void update(float milliseconds) override;
    void draw() override;
    void resize();

    u32 forward_list_count() override { return 1; }
    void render_scene(const rhi::Handle* lists, u32 count) override;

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
    bool _runner_mode = false;
    game::Handle _runner = game::InvalidHandle;
    game::Handle _runner_ctrl = game::InvalidHandle;
    RunnerLog _runner_log;
};

} // namespace tarnel::vesk
