// Static meshes: package resources of the class "StaticMesh3" (data version 13) holding one GPU
// mesh, the material presets its elements name by material index, and the mesh-space bounding
// sphere and box; and the scene node that draws one of them.
//
// Record (little-endian, behind the 20-byte record header): the geometry record; u32 preset
// count and the preset records; sphere centre x, y, z and radius; box min x, y, z, max x, y, z.
//
// Contract: stream_in refuses, with a line on "viz3.StaticMesh" and nothing kept, a record of
// another version, one whose geometry does not load, whose preset count cannot fit the bytes
// left, whose presets do not read or which ends before its bounds. A mesh must outlive the
// nodes bound to it. A node without a resource has no packets and a zero sphere and box at its
// world position. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/base/HString.h"
#include "Core/math/AABB.h"
#include "Core/rc/rc_Resource.h"
#include "Engine/Visualization30/v3_Mesh.h"
#include "Engine/Visualization30/v3_MeshInstance.h"
#include "Engine/Visualization30/v3_Node3D.h"

namespace tarnel::viz3 {

class MaterialPreset;
struct MaterialPresetDesc;

class StaticMesh final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "StaticMesh3";
    static constexpr const char* Channel = "viz3.StaticMesh";
    static constexpr u8 DataVersion = 13;

    explicit StaticMesh(const char* name);
    ~StaticMesh() override;

    bool load(io::InputStream* in) override { return stream_in(in); }
    bool unload() override;
    void dump(u32 level) override;
    bool stream_in(io::InputStream* in);

    bool instantiate(MeshInstance& instance);
    const Mesh& mesh() const { return _mesh; }
    u32 preset_count() const { return _preset_count; }
    MaterialPreset& preset(u32 i);
    const core::Sphere& sphere() const { return _sphere; }
    const AABB& box() const { return _box; }

    static void register_class();
    static void unregister_class();
    static StaticMesh* find(const char* name);

private:
    void release_presets();

    Mesh _mesh;
    MaterialPreset* _presets = nullptr;
    u32 _preset_count = 0;
    core::Sphere _sphere;
    AABB _box;
};

class StaticMeshNode : public Node3D {
public:
    StaticMeshNode();
    ~StaticMeshNode() override;

    const HString& type_name() const override;
    void bounding_sphere(core::Sphere& out) override;
    void bounding_box(AABB& out) override;
    void before_draw() override;

    // Binds the node to the StaticMesh3 of that name; false (node unchanged) when there is none.
    bool set_mesh(const char* name);
    void clear();
    // The same under the names the entity parts use: release the binding, run the draw hook.
    void release() { clear(); }
    using Node3D::update;
    void update() { before_draw(); }
    // Re-binds the node to presets of its own made from the descriptions.
    bool apply_presets(const Array<MaterialPresetDesc>& descs);
    bool set_unique_param(const ShortName& name, const void* value)
    {
        instance_changed();
        return _instance.set_unique_param(name, value);
    }
    // False without a resource (out then holds a zero box at the node's position).
    bool bounding_box_of(AABB& out);

    StaticMesh* resource() const { return _resource; }
    const MeshInstance& instance() const { return _instance; }
    u32 own_preset_count() const { return _own_count; }

private:
    void release_own_presets();
    // The instance's packets or parameters changed: the next before_draw writes the world
    // transform, the next cull asks for the sphere.
    void instance_changed();

    StaticMesh* _resource = nullptr;
    // The world sphere as last made, with the world transform's count and the model sphere it
    // was made from: every cull of a frame asks for it again.
    core::Sphere _sphere_world;
    core::Sphere _sphere_model;
    u32 _sphere_stamp = 0;
    const StaticMesh* _sphere_of = nullptr;
    MeshInstance _instance;
    MaterialPreset* _own = nullptr;
    u32 _own_count = 0;
};

} // namespace tarnel::viz3
