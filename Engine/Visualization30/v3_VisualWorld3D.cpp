// The visual world module: start and stop, scenes, per-view constants and the collect.
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include "Core/da/da_Tree.h"
#include "Core/log/Log.h"
#include "Core/mt/mt_StaticLockGuard.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/v3_Billboard.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialSet.h"
#include "Engine/Visualization30/v3_MeshSkeleton.h"
#include "Engine/Visualization30/v3_Node3D.h"
#include "Engine/Visualization30/v3_Renderable.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_SegmentBillboard.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"
#include "Engine/Visualization30/v3_StaticMesh.h"
#include "Engine/Visualization30/v3_StaticScene.h"
#include "Engine/Visualization30/v3_VisualList.h"
#include "Engine/Visualization30/VisualFX/vfx_Registry.h"
#include "Engine/Visualization30/Effect/ps_Manager.h"

#include <cmath>

namespace tarnel::viz3 {

namespace {

VisualWorld3D::GlobalParamSetter g_param_setter = &Material::set_global_param;

// The size under key, or fallback when the node or the key is absent. A value that is not a
// finite number from 0 to 2^31 is refused with a warning and takes the fallback.
u32 world_mem_size(const da::Node* node, const char* key, u32 fallback)
{
    const da::Attribute* a = node != nullptr ? node->find_attribute(key) : nullptr;
    if (a == nullptr)
        return fallback;
    if (a->type() != da::typeNumber && a->type() != da::typeBinaryFloat) {
        log::warning(VisualWorld3D::Channel, "\"%s\" is not a number, using %u\n", key, fallback);
        return fallback;
    }
    const float v = a->value.number;
    if (!std::isfinite(v) || v < 0.0f || v > 2147483648.0f) {
        log::warning(VisualWorld3D::Channel, "\"%s\" = %g is not a size from 0 to 2^31, using %u\n", key, double(v),
                     fallback);
        return fallback;
    }
    return u32(v);
}

// Cache hints for a range's packets (each some cache lines long).
void prefetch_packets(const Node3D::PacketRange& range)
{
    const char* from = reinterpret_cast<const char*>(range.packets);
    const char* to = reinterpret_cast<const char*>(range.packets + range.count);
    for (; from < to; from += 64)
        __builtin_prefetch(from);
}

void append_packets(Array<rhi::Packet>* list, const Node3D::PacketRange& range)
{
    if (list != nullptr && range.count != 0)
        list->append(range.count, range.packets, VisualWorld3D::PacketGrowthStep);
}

} // namespace

VisualWorld3D& VisualWorld3D::instance()
{
    mt::StaticLockGuard guard;
    static VisualWorld3D* world = new VisualWorld3D();
    return *world;
}

VisualWorld3D::VisualWorld3D() = default;

VisualWorld3D::~VisualWorld3D()
{
    _scenes.free_buffer();
}

bool VisualWorld3D::start(const da::Node* node)
{
    _particle_mem_size = world_mem_size(node, "particle_mem_size", DefaultParticleMemSize);
    _vfx_mem_size = world_mem_size(node, "vfx_mem_size", DefaultVfxMemSize);
    // The resource classes first, the skeletons before the material sets (stop goes in reverse).
    MeshSkeleton::register_class();
    MaterialSet::register_class();
    StaticMesh::register_class();
    SkeletalMesh::register_class();
    StaticScene::register_class();
    // The class-based particle systems: their pool and the manager's module set-up.
    ps::System::set_memory_size(_particle_mem_size);
    ps::Manager::instance().init();
    // The particle pool of the effects, then the effect component types.
    vfx::register_particle_types(_vfx_mem_size);
    return true;
}

bool VisualWorld3D::stop()
{
    ++_stop_count;
    StaticScene::unregister_class();
    SkeletalMesh::unregister_class();
    StaticMesh::unregister_class();
    MaterialSet::unregister_class();
    MeshSkeleton::unregister_class();
    Renderable::release_shared_geometry();
    return true;
}

void VisualWorld3D::update(float milliseconds)
{
    const float dt = milliseconds * 0.001f;
    for (u32 i = 0; i < _scenes.count(); ++i)
        _scenes[i]->update(dt);
    ps::Manager::instance().update(dt);
}

void VisualWorld3D::load_common_materials()
{
    log::note_verbose(Channel, "loading common materials\n");
    rhi::ShaderCache::update_from_package("CommonMaterials.tp2");
    MaterialSet::load("CommonMaterials.tp2");
    log::note_verbose(Channel, "common materials loaded\n");
}

Scene3D* VisualWorld3D::add_scene(const char* name)
{
    CharBuffer<32> text(name);
    if (text.length() == 0)
        text.format("scene#%02u", _scenes.count());
    Scene3D* scene = new Scene3D(text.c_str());
    if (_scenes.push_back(scene, 8) < 0) {
        log::error(Channel, "no memory for scene \"%s\", ignoring\n", text.c_str());
        delete scene;
        return nullptr;
    }
    return scene;
}

void VisualWorld3D::remove_scene(Scene3D* scene)
{
    Scene3D** at = _scenes.find(scene);
    if (at == _scenes.end())
        return;
    _scenes.erase(at);
    delete scene;
}

void VisualWorld3D::set_global_param_setter(GlobalParamSetter setter)
{
    g_param_setter = setter != nullptr ? setter : &Material::set_global_param;
}

void VisualWorld3D::set_view_constants(cam::Camera& camera, bool reversed_depth)
{
    const Matrix4& projection = reversed_depth ? camera.get_reversed_projection() : camera.get_projection_matrix();
    const Matrix4 view_projection = Matrix4::multiplied(projection, camera.get_view_matrix());
    g_param_setter("ViewProjection", view_projection.m);
    Billboard::set_orientation_constants(camera, g_param_setter);
    SegmentBillboard::set_orientation_constants(camera, g_param_setter);
    ps::set_current_camera(&camera);
    g_param_setter("DominantLightDir", &_dominant_light_dir);
    g_param_setter("DominantLightColor", &_dominant_light_color);
    g_param_setter("AmbientColor", &_ambient_color);
}

void VisualWorld3D::collect(const ShortName& pass, cam::Camera& camera, Array<rhi::Packet>* opaque,
                            Array<rhi::Packet>* blended)
{
    VisualList& visible = VisualList::shared();
    visible.clear();
    const Matrix4& view = camera.get_view_matrix();
    const Frustum& frustum = camera.get_frustum();
    for (u32 i = 0; i < _scenes.count(); ++i)
        _scenes[i]->cull(view, frustum, 0, visible);
    visible.sort();
    if (opaque != nullptr)
        opaque->clear();
    if (blended != nullptr)
        blended->clear();
    // The nodes lie all over the heap: each is read a few entries ahead, first its array headers,
    // then its pass table, so that the look-up below finds them in the cache, and then (the table
    // in by then) the packets the copies read.
    constexpr u32 Ahead = 6, PacketsAhead = 3;
    const bool copies = opaque != nullptr || blended != nullptr;
    for (u32 i = 0; i < visible.count(); ++i) {
        if (copies) {
            const u32 n = visible.count();
            if (i + 2 * Ahead < n)
                visible[i + 2 * Ahead].node->prefetch_draw_fields();
            if (i + Ahead < n)
                visible[i + Ahead].node->prefetch_pass_table();
            if (i + PacketsAhead < n) {
                Node3D::PacketRange o, b;
                visible[i + PacketsAhead].node->split_packets(pass, o, b);
                prefetch_packets(o);
                prefetch_packets(b);
            }
        }
        Node3D* node = visible[i].node;
        if (copies) {
            Node3D::PacketRange o, b;
            node->split_packets(pass, o, b);
            append_packets(opaque, o);
            append_packets(blended, b);
        }
        node->before_draw();
        node->prepare(pass, opaque, blended);
    }
}

} // namespace tarnel::viz3
