// The stage that shows the lit test scene: the static scene "test-scene" of the game's package, the
// skinned "bent-tube" standing beside it in a fixed pose and a billboard against the sky, seen
// from a fixed camera and drawn through the render pipeline, whose forward pass takes the visual
// world's pass "default" and then the vanish effects. The tube lives in a scene of its own (the
// stage's moving objects); the billboard in a scene of forward-only nodes that is enabled only
// while the forward list collects, so the shadow and G-buffer passes never ask its material for
// passes it does not have. Its sound (StageSound.h) comes with it: a humming machine beside the
// camera and the listener on the camera. Over it the debug drawer draws what the debug
// views show (the physics world's shapes and contacts in the forward pass, depth-tested against
// the scene; the 3D sounds' spheres and the watch overlay in the overlay pass, then the drawer's
// flush), switched by the console command
//   g-debug-view "<phys-shapes|phys-contacts|sound-spheres>" <0|1>
// (the view's name quoted, as the console hands its words to script as they are), or from the
// developer dashboard: back quote with no modifier opens it (Shift + back quote stays the
// console's; the open dashboard takes every key, its back keys close it), its root menu holding
// the three views as toggles and the action "kill-all", which kills every entity. The dashboard
// draws in the overlay pass before the watch overlay and the drawer's flush.
//
// Contract: set_up after the game's package, the common materials and the pipeline's init (it
// finds its records by name; a missing one is logged by the loader and left out of the scene);
// tear_down before the visual world stops. resize after the window's client size changed: the
// pipeline rebuilds its targets at the next frame and the camera takes the new aspect. Main
// thread only.
#pragma once
#include "Core/app/g_Application.h"
#include "DebugUtility/dbg_Dashboard.h"
#include "DebugUtility/dbg_DrawEx.h"
#include "_MainPC/StageSound.h"
#include "Vesk/behaviours/vesk_BehaviourStandIn.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/drp_RenderClient.h"
#include "Engine/Visualization30/v3_Billboard.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"
#include "Engine/Visualization30/v3_StaticScene.h"

#include <memory>

namespace tarnel::drp {
class RenderPipeline;
}

namespace tarnel::vesk {

class SceneStage final : public app::Stage, public drp::RenderClient {
public:
    static constexpr float HorzFov = 70.0f;

    // The step of the fixed-step mode: with "--fixed_steps=N" on the command line the game clock
    // stays frozen and the stage runs exactly N updates of this length, then holds the picture
    // ("holding after N fixed steps" on "Scene").
    static constexpr float FixedStepSeconds = 0.1f;

    explicit SceneStage(drp::RenderPipeline* pipeline) : _pipeline(pipeline) {}

    void set_up() override;
    void tear_down() override;
    void update(float milliseconds) override;
    void draw() override;
    void resize();

    // The forward pass: one list of the visual world's "default" packets.
    u32 forward_list_count() override { return 1; }
    void render_scene(const rhi::Handle* lists, u32 count) override;
    // The overlay pass: one list of the debug drawing.
    u32 overlay_list_count() override { return 1; }
    void render_overlay(const rhi::Handle* lists, u32 count) override;

    // The debug views; set_debug_view answers false for an unknown name.
    enum DebugView : u32 { ViewPhysShapes = 1, ViewPhysContacts = 2, ViewSoundSpheres = 4 };
    bool set_debug_view(const char* name, bool on);
    u32 debug_views() const { return _debug_views; }
    // In the fixed-step mode, that many further steps once the asked ones ran; false when the
    // mode is off, steps are still running or the count is not 1 .. 10000.
    bool add_fixed_steps(i32 count);

    cam::Camera& camera() { return _camera; }
    // The developer dashboard (null outside set_up .. tear_down).
    dbg::Dashboard* dashboard() const { return _dashboard.get(); }

    viz3::SkeletalMeshNode* tube() const { return _tube.get(); }

private:
    void viewport(u32 out[4]) const;
    void set_up_tube();
    // The view and the projection the render pipeline draws the scene with.
    Matrix4 view_matrix() { return _camera.get_view_matrix(); }
    Matrix4 projection_matrix() { return _camera.get_reversed_projection(); }

    drp::RenderPipeline* _pipeline;
    cam::Camera _camera;
    StageSound _sound;
    // The behaviours' view of a player and a camera, in place of the mission's.
    BehaviourStandIn _behaviours;
    // Made at set_up and destroyed at tear_down: their packets and textures go back while the
    // visual world and the render interface still run.
    std::unique_ptr<viz3::StaticSceneObject> _scene;
    viz3::Scene3D* _actors = nullptr;
    std::unique_ptr<viz3::SkeletalMeshNode> _tube;
    viz3::Scene3D* _forward = nullptr;
    std::unique_ptr<viz3::Billboard> _glow;
    Array<rhi::Packet> _opaque;
    Array<rhi::Packet> _blended;
    // The fixed-step mode: the steps asked for (-1: the mode is off) and those run.
    i32 _fixed_steps = -1;
    i32 _steps_done = 0;
    i32 _held_shown = -1; // the hold whose frame was said shown
    // "--repeat_runs": the runs the fixed steps are played for, and those ended.
    u32 _repeat_runs = 1;
    u32 _runs_done = 0;
    void start_again();
    u32 _debug_views = 0;
    std::unique_ptr<dbg::WatchOverlay> _watch;

    // The dashboard's back quote and the handler of its entries.
    struct DashboardKeys final : input::KeyboardListener, dbg::Dashboard::Handler {
        void on_key_up(i32 key) override;
        void on_action(u32 dashboard_id, u32 entry_id) override;
        void on_toggle(u32 dashboard_id, u32 entry_id, bool on) override;
        SceneStage* stage = nullptr;
        input::Keyboard* keyboard = nullptr;
    };
    void set_up_dashboard();
    std::unique_ptr<dbg::Dashboard> _dashboard;
    DashboardKeys _dashboard_keys;
};

} // namespace tarnel::vesk
