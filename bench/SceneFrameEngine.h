// The engine as the scene-frame benchmark starts it: the render interface on Mesa's offscreen
// OpenGL device, the visual world, the physics world and the entity system with the game's
// configuration, the game's packages and prototypes, and the render pipeline with the game's
// lighting; a forward client that draws the visual world's "default" packets.
//
// The render interface and the visual world start with the game's module configuration
// ("Vesk-app.tc"), as the game's module manager starts them, with the render interface's
// const-buffer pool widened for the scene: every mesh packet of a pass with per-draw ("unique")
// properties owns its buffers, so a scene of many meshes needs more than the game's 1,024.
#pragma once
#include "Core/base/CoreObject.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Reflect.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/math/Matrix4.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_World.h"
#include "Engine/Game/parts/g_EntityPart_RigidBody.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalMesh.h"
#include "Engine/Physics20/phys_World.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderClient.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_ShadingEnums.h"
#include "Engine/Visualization30/v3_Types.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Platform/gl/gl_Device.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#ifndef TARNEL_BINARY_DIR
#error "the build names its folder"
#endif

namespace tarnel::scene_frame {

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

// Const buffers a mesh in the scene may own (per-draw buffers of its passes), over the game's own.
constexpr u32 ConstBuffersPerMesh = 8;

// A child module node of the game's configuration, or null.
inline da::Node* module_node(da::Tree& tree, const char* name)
{
    da::Node* config = tree.root() != nullptr ? tree.root()->find_child("config") : nullptr;
    da::Node* modules = config != nullptr ? config->find_child("module") : nullptr;
    return modules != nullptr ? modules->find_child(name) : nullptr;
}

// The engine as far as the frame needs it, started once for the program, sized for meshes
// drawn at once.
struct Engine {
    bool started = false;
    da::Tree app_config;
    da::Tree entity_config;
    std::unique_ptr<drp::RenderPipeline> pipeline;
    cam::Camera camera;
    std::unique_ptr<ForwardClient> client;

    explicit Engine(u32 meshes)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // SCENE_FRAME_CONSTANT_WRITES=ring or in-place overrides the device's own choice of where
        // constant-buffer writes go, for the comparison of the two on the same scene.
        if (const char* writes = getenv("SCENE_FRAME_CONSTANT_WRITES"))
            gl::set_constant_writes(std::strcmp(writes, "ring") == 0       ? gl::ConstantWrites::Ring
                                    : std::strcmp(writes, "in-place") == 0 ? gl::ConstantWrites::InPlace
                                                                            : gl::ConstantWrites::Auto);
        da::DataParser parser;
        if (!parser.parse_file(TARNEL_BINARY_DIR "/Vesk-app.tc", app_config) || app_config.root() == nullptr)
            return;
        io::FileSystem::initialize_all(nullptr);
        rhi::set_default_depth_func(4);
        rhi::set_default_depth_clear_value(0.0f);
        rhi::register_enums();
        viz3::register_shading_enums();
        viz3::register_types();
        rhi::dx11::set_main_window(nullptr, Width, Height, false);
        da::Node* rhi_node = module_node(app_config, "rhi");
        const da::Node* pool = rhi_node != nullptr ? rhi_node->find_child("pool") : nullptr;
        da::Attribute* cbs = pool != nullptr ? pool->find_attribute("max_const_buffer_count") : nullptr;
        if (cbs == nullptr)
            return;
        cbs->set_number(cbs->as_number() + f32(meshes * ConstBuffersPerMesh));
        if (!rhi::Module::instance().start(rhi_node))
            return;
        rc::cache().initialize();
        rc::cache().add_search_root(TARNEL_BINARY_DIR);
        viz3::VisualWorld3D::instance().start(module_node(app_config, "v3.VisualWorld3D"));
        // The physics world with the game's groups and surfaces.
        phys::world()->start(module_node(app_config, "PhysWorld"));
        game::ProvideFrameworkPartClasses();
        game::ProvidePhysicalPartClasses();
        game::ProvideMeshPartClasses();
        // The entity pool and the part pools sized for the scene, as the content's
        // configuration sizes them (SCENE_FRAME_ENTITY_POOL_SIZE sets a smaller one, to see a
        // spawn refused).
        u32 entities = meshes + 64;
        if (const char* size = getenv("SCENE_FRAME_ENTITY_POOL_SIZE"))
            entities = u32(std::strtoul(size, nullptr, 10));
        const std::string sizes = "entity\n{\n entity_pool_size = " + std::to_string(entities) +
                                  "\n part_pool_size\n {\n  default = " + std::to_string(meshes + 64) + "\n }\n}\n";
        io::MemInputStream sizes_in(sizes.data(), u32(sizes.size()));
        if (!da::parse_stream(&sizes_in, entity_config) || entity_config.root() == nullptr)
            return;
        game::StartEntitySystem(entity_config.root()->find_child("entity"));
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
        da::DataParser param_parser;
        if (param_parser.parse_file(TARNEL_BINARY_DIR "/config/param.tc", param) && param.root() != nullptr)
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

    // Gives the device objects back: the pipeline, the packages, the visual world, the device.
    void stop()
    {
        if (!started)
            return;
        started = false;
        client.reset();
        pipeline.reset();
        rc::cache().unload_all_packages();
        viz3::VisualWorld3D::instance().stop();
        rhi::Module::instance().stop();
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

} // namespace tarnel::scene_frame
