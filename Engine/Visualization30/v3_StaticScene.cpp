// Static scenes: the "StaticScene3" record, its pool, and the object that instantiates one.
#include "Engine/Visualization30/v3_StaticScene.h"

#include "Core/base/Stream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourceClass.h"
#include "Engine/Visualization30/v3_NullNode.h"
#include "Engine/Visualization30/v3_RecordMatrix.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_StaticMesh.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include <cstring>
#include <new>

namespace tarnel::viz3 {

namespace {

// Reads a table of mesh names with placed transforms, and turns it into nodes in the visual world.
// StaticScene holds the record's data only; StaticSceneObject looks one up by name, adds a scene
// to the VisualWorld3D and makes a StaticMeshNode for each placement under a common root, so
// moving the root moves them all. The nodes find their meshes by name during load(), so those
// meshes have to be loaded by then. The merged world box is stored, and is made again after
// loading and after set_xform.
u32 static_scene_left(io::InputStream* in)
{
    return in->size() > in->position() ? in->size() - in->position() : 0;
}

} // namespace

StaticScene::StaticScene(const char* name) : rc::Resource(name), _names(mem::string_mem()), _placed(mem::tmp_mem()) {}

StaticScene::~StaticScene()
{
    unload();
}

bool StaticScene::unload()
{
    _names.clear();
    return true;
}

bool StaticScene::stream_in(io::InputStream* in)
{
    if (in == nullptr || !rc::read_record_header(in, name.c_str(), DataVersion, Channel))
        return false;
    unload();
    // unload() clears the names only, so the placed meshes are dropped separately, here and on
    // failure.
    _placed.clear();
    bool ok = false;
    do {
        if (!_names.read(in)) {
            log::error(Channel, "\"%s\": the name table does not read\n", name.c_str());
            break;
        }
        // Three 4-byte values follow the names: the stored word, the user value and the number of
        // placements.
        if (static_scene_left(in) < 12) {
            log::error(Channel, "\"%s\": record ends before its placed-mesh count\n", name.c_str());
            break;
        }
        _stored = in->read_u32();
        _user_value = in->read_f32();
        const u32 count = in->read_u32();
        // The division cannot overflow and caps the count before it sizes the array: with 80-byte
        // records, 200 bytes left allow 2 placements.
        if (count > static_scene_left(in) / PlacedRecordSize) {
            log::error(Channel, "\"%s\": %u placed meshes do not fit the %u bytes left\n", name.c_str(), count,
                       static_scene_left(in));
            break;
        }
        if (!_placed.resize(count))
            break;
        bool placed_ok = true;
        for (u32 i = 0; i < count; ++i) {
            u8 rec[PlacedRecordSize];
            // The record is read whole, so the stream moves on by the full record size although
            // the bytes behind the matrix are not used.
            in->read(PlacedRecordSize, rec);
            PlacedMesh& p = _placed[i];
            std::memcpy(&p.name_index, rec, 4);
            std::memcpy(&p.unused, rec + 4, 4);
            f32 m[16];
            std::memcpy(m, rec + 8, sizeof(m));
            p.transform = matrix_from_record(m);
            // With 3 names, index 3 is the first one refused. Because of this check, each
            // placement of a loaded scene has a name that load() can look up.
            if (p.name_index >= _names.count()) {
                log::error(Channel, "\"%s\": placed mesh #%u names #%u of %u names\n", name.c_str(), i, p.name_index,
                           _names.count());
                placed_ok = false;
                break;
            }
        }
        ok = placed_ok;
    } while (false);
    if (!ok) {
        unload();
        _placed.clear();
    }
    return ok;
}

const char* StaticScene::mesh_name(u32 index) const
{
    // An index past the table gives nullptr, which dump() prints as an empty name.
    return index < _names.count() ? _names.get(index) : nullptr;
}

void StaticScene::dump(u32 level)
{
    (void)level;
    log::print_local("  meshes (%u) : \n", _placed.count());
    const f32 to_degrees = 57.29577951308232f;
    for (u32 i = 0; i < _placed.count(); ++i) {
        const Matrix4& m = _placed[i].transform;
        const char* n = mesh_name(_placed[i].name_index);
        log::print_local("    [%u] \"%s\"\n", i, n != nullptr ? n : "");
        log::print_local("      position  = {%f, %f, %f}\n", double(m.m[3]), double(m.m[7]), double(m.m[11]));
        const Vector3 e = Matrix4::to_euler(m, true);
        // The angles are turned from radians into degrees for printing; the factor is 180 / pi.
        log::print_local("      rotation  = {%f, %f, %f}\n", double(e.x * to_degrees), double(e.y * to_degrees),
                         double(e.z * to_degrees));
        const Vector3 s = m.get_scale();
        log::print_local("      scale     = {%f, %f, %f}\n", double(s.x), double(s.y), double(s.z));
    }
}

void StaticScene::register_class()
{
    rc::ResourceClass<StaticScene>::register_class();
}

void StaticScene::unregister_class()
{
    rc::ResourceClass<StaticScene>::unregister_class();
}

StaticScene* StaticScene::find(const char* name)
{
    return rc::ResourceClass<StaticScene>::find(name);
}

// --- object -----------------------------------------------------------------------------------

StaticSceneObject::StaticSceneObject() : _nodes(mem::tmp_mem()) {}

StaticSceneObject::~StaticSceneObject()
{
    clear();
}

void StaticSceneObject::clear()
{
    // Each node leaves the scene before it is deleted, and the scene and the root go after the
    // nodes that were tied to them. The null checks let load() call this on a half-made object.
    for (u32 i = 0; i < _nodes.count(); ++i) {
        if (_scene != nullptr)
            _scene->remove_renderable(_nodes[i]);
        _nodes[i]->clear();
        delete _nodes[i];
    }
    _nodes.clear();
    if (_scene != nullptr) {
        VisualWorld3D::instance().remove_scene(_scene);
        _scene = nullptr;
    }
    if (_root != nullptr) {
        delete _root;
        _root = nullptr;
    }
}

bool StaticSceneObject::load(const char* name)
{
    clear();
    _resource = StaticScene::find(name);
    if (_resource == nullptr)
        return false;
    _scene = VisualWorld3D::instance().add_scene(nullptr);
    _root = new (std::nothrow) NullNode();
    // With the room reserved here, push_back below does not have to grow the array, so no node
    // ends up attached to the root but missing from the list that deletes it.
    if (_scene == nullptr || _root == nullptr || !_nodes.reserve(_resource->placed_count())) {
        clear();
        return false;
    }
    for (u32 i = 0; i < _resource->placed_count(); ++i) {
        const PlacedMesh& p = _resource->placed_meshes()[i];
        StaticMeshNode* node = new (std::nothrow) StaticMeshNode();
        if (node == nullptr)
            break;
        // set_mesh resets the node's transform to identity, so the placement has to come after it.
        // If the mesh is not found, the node stays without a resource.
        node->set_mesh(_resource->mesh_name(p.name_index));
        node->set_xform(p.transform);
        // The placement is relative to the root, which is why set_xform can move the whole scene
        // by changing the root alone.
        _root->attach_child(node);
        // A node without a mesh has nothing to draw and no bounds: it is kept, never collected.
        if (node->resource() != nullptr)
            _scene->add_renderable(node);
        _nodes.push_back(node);
    }
    _scene->set_user_value(_resource->scene_user_value());
    // The box is in world space, so it is made once the nodes are attached and placed.
    update_bounds();
    return true;
}

void StaticSceneObject::set_enabled(bool enabled)
{
    if (_scene != nullptr)
        _scene->set_enabled(enabled);
}

void StaticSceneObject::set_xform(const Matrix4& m)
{
    TARNEL_ASSERT_MSG(_root != nullptr, "_root");
    if (_root == nullptr)
        return;
    _root->set_xform(m);
    // The stored box does not follow the root by itself.
    update_bounds();
}

const Matrix4& StaticSceneObject::world_matrix()
{
    // The function returns a reference, so the fallback matrix has to outlive the call.
    static const Matrix4 identity;
    TARNEL_ASSERT_MSG(_root != nullptr, "_root");
    return _root != nullptr ? _root->world_matrix() : identity;
}

void StaticSceneObject::update_bounds()
{
    bool first = true;
    for (u32 i = 0; i < _nodes.count(); ++i) {
        AABB b;
        // A node without a mesh answers false; its point box would stretch the total to a place
        // where nothing is drawn.
        if (!_nodes[i]->bounding_box_of(b))
            continue;
        // The first box is assigned and not merged, so that the box from before a move does not
        // stay in the union.
        if (first)
            _box = b;
        else
            _box.merge(b);
        first = false;
    }
}

} // namespace tarnel::viz3
