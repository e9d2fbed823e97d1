// The visual world: the engine module "v3.VisualWorld3D", which owns the scenes, updates their
// nodes once per frame, publishes a camera's per-view shader constants and collects the render
// packets of a pass from every visible node of every enabled scene, sorted for drawing.
//
// Contract: one world per program, made on first use. start reads "particle_mem_size" and
// "vfx_mem_size" from the module node (a value that is not a finite number from 0 to 2^31 takes
// its default with a warning) and never fails. Scenes keep creation order; an unnamed scene is
// called "scene#%02u" after the number of scenes before it. Removing a scene destroys it but
// leaves its nodes alone; the world's destructor frees its list, not the scenes. collect empties
// the visible list and the given packet lists (keeping their storage), culls every scene with
// the camera's view and frustum for layer 0, sorts, then for each entry appends copies of the
// node's opaque and blended packets of the pass (growing by 1024 packets) and calls the node's
// before_draw and prepare. Collects share one visible list: they run one after the other, never
// nested. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/ShortName.h"
#include "Core/math/Vector4.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Core/app/g_Module.h"

namespace tarnel::cam {
class Camera;
}

namespace tarnel::viz3 {

class Scene3D;

class VisualWorld3D final : public Module {
public:
    static constexpr const char* ModuleName = "v3.VisualWorld3D";
    static constexpr const char* Channel = "viz3.World3D";
    static constexpr u32 DefaultParticleMemSize = 1048576;
    static constexpr u32 DefaultVfxMemSize = 2097152;
    static constexpr u32 PacketGrowthStep = 1024;

    // What the per-view constants go through (the materials' global-parameter setter unless a
    // test installs its own).
    using GlobalParamSetter = bool (*)(const char* name, const void* value);

    static VisualWorld3D& instance();
    ~VisualWorld3D() override;

    const char* name() const override { return ModuleName; }
    bool initialize(const da::Node* node) override { return start(node); }
    bool uninitialize() override { return stop(); }
    void update(float milliseconds) override;

    bool start(const da::Node* node);
    bool stop();
    // How many times the world has stopped: a user keeping a scene across a stop makes a new one.
    u32 stop_count() const { return _stop_count; }
    // The shader binaries of the common materials package.
    void load_common_materials();

    Scene3D* add_scene(const char* name);
    void remove_scene(Scene3D* scene);
    u32 scene_count() const { return _scenes.count(); }
    Scene3D* scene(u32 i) const { return i < _scenes.count() ? _scenes.data()[i] : nullptr; }

    // ViewProjection from the reversed-depth or the plain projection, then the light constants.
    void set_view_constants(cam::Camera& camera, bool reversed_depth);
    void collect(const ShortName& pass, cam::Camera& camera, Array<rhi::Packet>* opaque, Array<rhi::Packet>* blended);

    u32 particle_mem_size() const { return _particle_mem_size; }
    u32 vfx_mem_size() const { return _vfx_mem_size; }
    const Vector4& dominant_light_dir() const { return _dominant_light_dir; }
    const Vector4& dominant_light_color() const { return _dominant_light_color; }
    const Vector4& ambient_color() const { return _ambient_color; }

    // Null restores the materials' setter.
    static void set_global_param_setter(GlobalParamSetter setter);

private:
    VisualWorld3D();

    Array<Scene3D*> _scenes;
    u32 _stop_count = 0;
    Vector4 _dominant_light_dir{0.0f, 0.0f, 1.0f, 0.0f};
    Vector4 _dominant_light_color{1.0f, 1.0f, 1.0f, 0.0f};
    Vector4 _ambient_color{0.25f, 0.25f, 0.25f, 0.0f};
    u32 _particle_mem_size = DefaultParticleMemSize;
    u32 _vfx_mem_size = DefaultVfxMemSize;
};

} // namespace tarnel::viz3
