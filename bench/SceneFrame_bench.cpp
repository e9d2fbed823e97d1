// One frame of the test scene with 1,000 crates (update and draw through the render pipeline on
// Mesa's offscreen OpenGL device, llvmpipe) against the same frame with 1,000 entities of the
// empty prototype, whose crates' parts are absent: the difference over 1,000 is a crate's cost.
//
// The crates are the game's own prototype "crate" (StaticMesh + dynamic RigidBody on a convex
// hull), read from the build's config/entity/ with the build's packages, spawned on a 32 x 32 grid
// resting on the prototype "ground" and settled for 120 frames before the measurement. A frame
// is what the game runs: the game world's update (the part classes), the physics step, the visual
// world's update, then the pipeline's shadow, G-buffer, lighting, forward and post passes into a
// 1280 x 720 back buffer and the present. The update rows run the same frames without the draw.
#include "Core/base/CoreObject.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/math/Matrix4.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPart_RigidBody.h"
#include "Engine/Game/g_EntityPart_SkeletalMesh.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_World.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderClient.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "Engine/Visualization30/v3_Types.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#ifndef TARNEL_BINARY_DIR
#error "the build names its folder"
#endif

using namespace tarnel;

namespace {

constexpr u32 CrateCount = 1000;
constexpr i32 Width = 1280, Height = 720;
constexpr float FrameMs = 1000.0f / 60.0f;

// The forward pass of the scene: the visual world's "default" packets, as the game's stage does.
class ForwardClient final : public drp::RenderClient {
public:
    explicit ForwardClient(cam::Camera& camera) : _camera(camera) {}
    u32 forward_list_count() override { return 1; }
    void render_scene(const rhi::Handle* lists, u32 count) override
    {
        if (count == 0)
            return;
        static const ShortName pass("default");
        viz3::VisualWorld3D::instance().collect(pass, _camera, &_opaque, &_blended);
        const u32 view[4] = {0, 0, u32(Width), u32(Height)};
        rhi::begin_packet_list(lists[0], view);
        rhi::submit_packets(lists[0], _opaque.data(), _opaque.count());
        rhi::submit_packets(lists[0], _blended.data(), _blended.count());
        rhi::end_packet_list(lists[0]);
    }

private:
    cam::Camera& _camera;
    Array<rhi::Packet> _opaque;
    Array<rhi::Packet> _blended;
};

// The engine as far as the frame needs it, started once for the program.
struct Engine {
    bool started = false;
    da::Tree app_config;
    std::unique_ptr<drp::RenderPipeline> pipeline;
    cam::Camera camera;
    std::unique_ptr<ForwardClient> client;

    Engine()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        io::FileSystem::initialize_all(nullptr);
        rhi::set_default_depth_func(4);
        rhi::set_default_depth_clear_value(0.0f);
        rhi::register_enums();
        viz3::register_shading_enums();
        viz3::register_types();
        rhi::dx11::set_main_window(nullptr, Width, Height, false);
        if (!rhi::Module::instance().start(nullptr))
            return;
        rc::cache().initialize();
        rc::cache().add_search_root(TARNEL_BINARY_DIR);
        viz3::VisualWorld3D::instance().start(nullptr);
        // The physics world with the game's groups and surfaces.
        da::DataParser parser;
        if (!parser.parse_file(TARNEL_BINARY_DIR "/Vesk-app.tc", app_config) || app_config.root() == nullptr)
            return;
        const da::Node* config = app_config.root()->find_child("config");
        const da::Node* modules = config != nullptr ? config->find_child("module") : nullptr;
        phys::world()->start(modules != nullptr ? modules->find_child("PhysWorld") : nullptr);
        game::ProvideFrameworkPartClasses();
        game::ProvidePhysicalPartClasses();
        game::ProvideMeshPartClasses();
        game::StartEntitySystem(nullptr);
        if (!rc::cache().load_package("Game.tp2"))
            return;
        viz3::VisualWorld3D::instance().load_common_materials();
        pipeline = std::make_unique<drp::RenderPipeline>();
        pipeline->init();
        pipeline->set_shading_material("DRP-shading", "FOG=FOG_SQUARE");
        drp::Lighting lighting;
        lighting.set_defaults();
        // The game's first lighting set-up, read from the tuning database's file.
        da::Tree param;
        if (parser.parse_file(TARNEL_BINARY_DIR "/config/param.tc", param) && param.root() != nullptr)
            if (const da::Node* setup = param.find_node("/vesk_Param/visual/lighting/param"))
                da::TypeOf<drp::Lighting>::get().read_from_node(setup, &lighting);
        pipeline->set_lighting(lighting);
        pipeline->set_shadows_quality(3);
        pipeline->set_ssao_quality(2);
        // Only the prototypes whose part classes run here register (ground and crate).
        game::LoadEntityConfig(TARNEL_BINARY_DIR "/config/entity/*.tc");
        camera.set_clip_planes(0.5f, 200.0f);
        camera.set_horz_fov(70.0f);
        camera.set_position(Vector3(7.0f, 5.5f, -10.0f));
        camera.look_at(Vector3(0.0f, 2.2f, 0.5f));
        client = std::make_unique<ForwardClient>(camera);
        started = game::HasPrototype("crate") && game::HasPrototype("ground");
    }

    void frame(bool draw = true)
    {
        game::World::instance().update(FrameMs);
        phys::world()->update(FrameMs);
        viz3::VisualWorld3D::instance().update(FrameMs);
        if (!draw)
            return;
        const u32 view[4] = {0, 0, u32(Width), u32(Height)};
        pipeline->render(camera, view, *client);
        rhi::present();
    }
};

Engine& engine()
{
    static Engine e;
    return e;
}

// 1,000 entities of the type on the grid, the ground under them, settled; killed at the end.
void run_scene(benchmark::State& state, const char* type, bool draw)
{
    Engine& e = engine();
    if (!e.started) {
        state.SkipWithError("no OpenGL 4.5 device, or the game's packages and prototypes are not in the build");
        return;
    }
    std::vector<game::Handle> entities;
    game::Handle h = game::InvalidHandle;
    game::SpawnEntityAt(&h, ShortName("ground"), Matrix4::make_translation(0.0f, -0.5f, 0.0f));
    entities.push_back(h);
    for (u32 i = 0; i < CrateCount; ++i) {
        const f32 x = f32(i % 32) * 1.5f - 24.0f, z = f32(i / 32) * 1.5f - 12.0f;
        game::SpawnEntityAt(&h, ShortName(type), Matrix4::make_translation(x, 0.5f, z));
        entities.push_back(h);
    }
    for (int i = 0; i < 120; ++i)
        e.frame();
    for (auto _ : state)
        e.frame(draw);
    state.SetItemsProcessed(state.iterations() * CrateCount);
    for (game::Handle entity : entities)
        game::KillEntity(entity);
    e.frame();
}

void BM_SceneFrameCrates(benchmark::State& state) { run_scene(state, "crate", true); }
void BM_SceneFrameEmptyEntities(benchmark::State& state) { run_scene(state, "__Empty", true); }
// The update alone (game world, physics, visual world), to split the frame's cost.
void BM_SceneUpdateCrates(benchmark::State& state) { run_scene(state, "crate", false); }
void BM_SceneUpdateEmptyEntities(benchmark::State& state) { run_scene(state, "__Empty", false); }

} // namespace

BENCHMARK(BM_SceneFrameCrates)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_SceneFrameEmptyEntities)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(BM_SceneUpdateCrates)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SceneUpdateEmptyEntities)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
