// Static meshes: the "StaticMesh3" record, its pool, and the node that draws one.
#include "Engine/Visualization30/v3_StaticMesh.h"

#include "Core/base/Stream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/MessageList.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourceClass.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_MaterialPresetDesc.h"

#include <cstring>
#include <new>

namespace tarnel::viz3 {

namespace {

// Loads a mesh with its presets and bounds from a record, and binds scene nodes to the result.
// StaticMesh owns the geometry and the preset array; a StaticMeshNode finds a mesh by name, has it
// set up the node's MeshInstance, and keeps copies of the instance's passes and packets.
// apply_presets swaps the shared presets for an array the node owns. Before a node's own presets
// are deleted the instance has to let go of them, and the copied passes have to be cleared or made
// again afterwards.
u32 static_mesh_left(io::InputStream* in)
{
    // A position past the end counts as nothing left; the plain unsigned subtraction would wrap to
    // a huge number.
    return in->size() > in->position() ? in->size() - in->position() : 0;
}

// The smallest preset record the preset reader takes (its fixed header words).
constexpr u32 MinPresetRecord = 8;

} // namespace

StaticMesh::StaticMesh(const char* name) : rc::Resource(name) {}

StaticMesh::~StaticMesh()
{
    unload();
}

void StaticMesh::release_presets()
{
    // Each preset gives up what it holds before the array is deleted. Pointer and count are reset
    // as well, so a second call, as from unload() and then the destructor, does nothing.
    for (u32 i = 0; i < _preset_count; ++i)
        _presets[i].release();
    delete[] _presets;
    _presets = nullptr;
    _preset_count = 0;
}

bool StaticMesh::unload()
{
    release_presets();
    return true;
}

bool StaticMesh::stream_in(io::InputStream* in)
{
    if (in == nullptr || !rc::read_record_header(in, name.c_str(), DataVersion, Channel))
        return false;
    // Loading again replaces the presets; without this the new array below would leak the old one.
    release_presets();
    // A geometry that does not load fails the mesh: what follows it would be read from wherever
    // the geometry reader stopped.
    if (!_mesh.stream_in(*in)) {
        log::error(Channel, "\"%s\": the geometry does not load\n", name.c_str());
        return false;
    }
    bool ok = false;
    do {
        if (static_mesh_left(in) < 4) {
            log::error(Channel, "\"%s\": record ends before its preset count\n", name.c_str());
            break;
        }
        const u32 count = in->read_u32();
        // Dividing the bytes left avoids the overflow that count * 8 could run into, and stops a
        // corrupt count before it sizes an allocation. With 40 bytes left at most 5 presets pass.
        // This is only a lower bound on their size, so each preset still has to read.
        if (count > static_mesh_left(in) / MinPresetRecord) {
            log::error(Channel, "\"%s\": %u presets do not fit the %u bytes left\n", name.c_str(), count,
                       static_mesh_left(in));
            break;
        }
        if (count != 0) {
            _presets = new (std::nothrow) MaterialPreset[count];
            if (_presets == nullptr)
                break;
            // The count is set before the first preset is read, so a failure halfway releases the
            // whole array.
            _preset_count = count;
        }
        bool presets_ok = true;
        for (u32 i = 0; i < count && presets_ok; ++i) {
            if (!_presets[i].stream_in(in)) {
                log::error(Channel, "\"%s\": preset #%u does not read\n", name.c_str(), i);
                presets_ok = false;
                break;
            }
            _presets[i].build_passes();
        }
        if (!presets_ok)
            break;
        // The bounds are ten floats of 4 bytes: the sphere in b[0] to b[3], the box minimum in
        // b[4] to b[6] and its maximum in b[7] to b[9].
        if (static_mesh_left(in) < 40) {
            log::error(Channel, "\"%s\": record ends before its bounds\n", name.c_str());
            break;
        }
        f32 b[10];
        for (f32& v : b)
            v = in->read_f32();
        _sphere = core::Sphere(b[0], b[1], b[2], b[3]);
        // The nodes bound to this mesh make their world spheres again.
        Node3D::model_bounds_changed();
        _box.min_pt = Vector3(b[4], b[5], b[6]);
        _box.max_pt = Vector3(b[7], b[8], b[9]);
        ok = true;
    } while (false);
    if (!ok) {
        release_presets();
        _mesh.clear();
    }
    return ok;
}

void StaticMesh::dump(u32 level)
{
    (void)level;
    log::print_local("%s:\n", name.c_str());
    log::print_local("  mesh:\n");
    _mesh.dump(2);
    log::print_local("  presets (%u) :\n", _preset_count);
    for (u32 i = 0; i < _preset_count; ++i) {
        log::print_local("    [%u] \"%s\"\n", i, _presets[i].name().c_str());
        _presets[i].dump(6);
    }
}

// The index is not checked: i must be below preset_count().
MaterialPreset& StaticMesh::preset(u32 i)
{
    return _presets[i];
}

bool StaticMesh::instantiate(MeshInstance& instance)
{
    // The geometry is attached before the presets are bound, the same order as in apply_presets.
    _mesh.attach(instance);
    TARNEL_ASSERT_MSG(_preset_count != 0, "_preset.count()");
    return instance.init(_presets, _preset_count);
}

void StaticMesh::register_class()
{
    rc::ResourceClass<StaticMesh>::register_class();
}

void StaticMesh::unregister_class()
{
    rc::ResourceClass<StaticMesh>::unregister_class();
}

StaticMesh* StaticMesh::find(const char* name)
{
    return rc::ResourceClass<StaticMesh>::find(name);
}

// --- node -------------------------------------------------------------------------------------

StaticMeshNode::StaticMeshNode() = default;

StaticMeshNode::~StaticMeshNode()
{
    clear();
}

const HString& StaticMeshNode::type_name() const
{
    static const HString type("viz3.StaticMesh");
    return type;
}

void StaticMeshNode::bounding_sphere(core::Sphere& out)
{
    const Matrix4& w = world_matrix();
    if (_resource == nullptr) {
        // The translation sits in elements 3, 7 and 11 of the matrix.
        out = core::Sphere(Vector3(w.m[3], w.m[7], w.m[11]), 0.0f);
        return;
    }
    const core::Sphere& s = _resource->sphere();
    // The cached sphere holds for the same mesh, the same world stamp and a model sphere equal bit
    // for bit. The last test catches a mesh loaded again with other bounds, where the pointer
    // stays the same.
    if (_sphere_of == _resource && _sphere_stamp == _world_stamp &&
        std::memcmp(&_sphere_model, &s, sizeof(core::Sphere)) == 0) {
        out = _sphere_world;
        // Only a caller that passes the node's own _world_sphere has refreshed that member, so
        // only then is it marked current.
        if (&out == &_world_sphere)
            mark_world_sphere_current();
        return;
    }
    const Vector3 scale = w.get_scale();
    // The largest axis scale keeps the mesh enclosed under uneven scaling: scale 1, 2, 3 turns a
    // radius of 0.5 into 1.5.
    const f32 k = Mathf::max(scale.x, Mathf::max(scale.y, scale.z));
    out = core::Sphere(Vector3::transformed(s.center, w), s.r * k);
    _sphere_world = out;
    _sphere_model = s;
    _sphere_stamp = _world_stamp;
    _sphere_of = _resource;
    if (&out == &_world_sphere)
        mark_world_sphere_current();
}

bool StaticMeshNode::bounding_box_of(AABB& out)
{
    const Matrix4& w = world_matrix();
    if (_resource == nullptr) {
        const Vector3 p(w.m[3], w.m[7], w.m[11]);
        out.min_pt = p;
        out.max_pt = p;
        // The point box is filled in all the same, but false lets a caller such as
        // StaticSceneObject::update_bounds leave it out.
        return false;
    }
    AABB::transformed(_resource->box(), w, out);
    return true;
}

void StaticMeshNode::bounding_box(AABB& out)
{
    bounding_box_of(out);
}

void StaticMeshNode::before_draw()
{
    // The instance wrote this settled world transform already (the collects of a frame, and the
    // frames of a node at rest, find it so).
    constexpr u8 current = FlagWorldSettled | FlagDrawCurrent;
    if ((_flags & current) == current)
        return;
    if (_resource == nullptr && _own == nullptr)
        return;
    const bool written = _instance.set_world(world_matrix());
    // The flag is set only when the instance took the transform and the transform has settled;
    // otherwise the next call writes again.
    if (written && (_flags & FlagWorldSettled) != 0)
        _flags |= FlagDrawCurrent;
}

void StaticMeshNode::instance_changed()
{
    _flags &= u8(~FlagDrawCurrent);
    _sphere_epoch = 0;
}

bool StaticMeshNode::set_mesh(const char* name)
{
    StaticMesh* found = StaticMesh::find(name);
    if (found == nullptr)
        return false;
    // The lookup comes first so that an unknown name leaves the old binding alone; from here on it
    // is gone.
    clear();
    _resource = found;
    instance_changed();
    found->instantiate(_instance);
    // Binding puts the node back to the identity transform, so a caller has to place the node
    // after set_mesh, as StaticSceneObject::load does.
    set_xform(Matrix4());
    _instance.copy_passes(_passes, _packets);
    return true;
}

void StaticMeshNode::release_own_presets()
{
    for (u32 i = 0; i < _own_count; ++i)
        _own[i].release();
    delete[] _own;
    _own = nullptr;
    _own_count = 0;
}

void StaticMeshNode::clear()
{
    instance_changed();
    // After apply_presets the instance is bound to the node's own presets, so it lets go of them
    // before they are deleted below.
    _instance.release_presets();
    _resource = nullptr;
    release_own_presets();
    // The copies would name per-pass resources that were just released.
    _passes.clear();
    _packets.clear();
}

// False has two meanings here. Without a mesh, or without memory for the array, the node is
// unchanged. If the instance refuses the new presets, the node is left without mesh, presets or
// passes and needs set_mesh again.
bool StaticMeshNode::apply_presets(const Array<MaterialPresetDesc>& descs)
{
    if (_resource == nullptr)
        return false;
    MaterialPreset* own = descs.count() != 0 ? new (std::nothrow) MaterialPreset[descs.count()] : nullptr;
    if (descs.count() != 0 && own == nullptr)
        return false;
    core::MessageList messages(1024);
    for (u32 i = 0; i < descs.count(); ++i) {
        own[i].init(descs[i], &messages);
        messages.flush("viz3.MaterialPreset");
        own[i].build_passes();
    }
    // The instance lets go of the resource's packets before it binds the own presets.
    instance_changed();
    _resource->mesh().attach(_instance);
    const bool ok = _instance.init(own, descs.count());
    if (ok) {
        // The old own presets are deleted only now that the instance is bound to the new ones.
        release_own_presets();
        _own = own;
        _own_count = descs.count();
        _instance.copy_passes(_passes, _packets);
        return true;
    }
    _instance.release_presets();
    for (u32 i = 0; i < descs.count(); ++i)
        own[i].release();
    delete[] own;
    release_own_presets();
    _resource = nullptr;
    _passes.clear();
    _packets.clear();
    return false;
}

} // namespace tarnel::viz3
