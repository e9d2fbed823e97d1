// Static scenes: package resources of the class "StaticScene3" (data version 1), static meshes
// placed with fixed transforms; and the object that instantiates one as a scene of its own in
// the visual world, with a root node and one static-mesh node per placed mesh.
//
// Record (little-endian, behind the 20-byte record header): the name table of the meshes'
// StaticMesh3 names; u32 stored value; f32 scene user value; u32 placed-mesh count; then per
// placed mesh 80 bytes: u32 name index, u32 unused, the transform as a record matrix (axis
// images then translation), 8 unused bytes.
//
// Contract: stream_in refuses, with a line on "viz3.StaticScene" and nothing kept, a record of
// another version, a name table that does not read, a count past the bytes left or a name index
// outside the table. Placements are kept as Matrix4 (the record form turned round). An object
// owns its scene, root and nodes; a placed mesh whose StaticMesh3 is missing gets a node under
// the root that is not added to the scene (it has nothing to draw) and does not count in the
// box. The meshes must stay loaded while the object is. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/base/NameTable.h"
#include "Core/math/AABB.h"
#include "Core/math/Matrix4.h"
#include "Core/rc/rc_Resource.h"

namespace tarnel::viz3 {

class Scene3D;
class NullNode;
class StaticMeshNode;

struct PlacedMesh {
    u32 name_index = 0;
    u32 unused = 0;
    Matrix4 transform;
};

class StaticScene final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "StaticScene3";
    static constexpr const char* Channel = "viz3.StaticScene";
    static constexpr u8 DataVersion = 1;
    static constexpr u32 PlacedRecordSize = 80;

    explicit StaticScene(const char* name);
    ~StaticScene() override;

    bool load(io::InputStream* in) override { return stream_in(in); }
    bool unload() override;
    void dump(u32 level) override;
    bool stream_in(io::InputStream* in);

    const char* mesh_name(u32 index) const;
    const PlacedMesh* placed_meshes() const { return _placed.data(); }
    u32 placed_count() const { return _placed.count(); }
    f32 scene_user_value() const { return _user_value; }
    u32 stored_u32() const { return _stored; }

    static void register_class();
    static void unregister_class();
    static StaticScene* find(const char* name);

private:
    NameTable _names;
    Array<PlacedMesh> _placed;
    u32 _stored = 0;
    f32 _user_value = 0.0f;
};

class StaticSceneObject {
public:
    StaticSceneObject();
    ~StaticSceneObject();
    StaticSceneObject(const StaticSceneObject&) = delete;
    StaticSceneObject& operator=(const StaticSceneObject&) = delete;

    bool load(const char* name);
    void clear();
    void set_enabled(bool enabled);
    void set_xform(const Matrix4& m);
    const Matrix4& world_matrix();
    void update_bounds();

    StaticScene* resource() const { return _resource; }
    Scene3D* scene() const { return _scene; }
    NullNode* root() const { return _root; }
    u32 node_count() const { return _nodes.count(); }
    StaticMeshNode* node(u32 i) const { return _nodes[i]; }
    const AABB& box() const { return _box; }

private:
    StaticScene* _resource = nullptr;
    Scene3D* _scene = nullptr;
    NullNode* _root = nullptr;
    Array<StaticMeshNode*> _nodes;
    AABB _box;
};

} // namespace tarnel::viz3
