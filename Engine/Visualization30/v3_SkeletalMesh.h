// Skeletal meshes: package resources of the class "SkeletalMesh3" (data version 9) holding mesh
// parts (a GPU mesh each, with visual skins that list the material presets its elements name),
// the name of the "MeshSkeleton" that skins them and the bounds; and the scene node that draws
// one, turning its skeleton object's pose into the "BoneWeight" palette of every part instance.
//
// Record (little-endian, behind the 20-byte record header): the name table; u32 part count, per
// part u32 name index, label index, a stored u32 and three stored floats, u32 skin count and per
// skin u32 name index, u32 preset count and the preset records, then the geometry record; u32
// skeleton name index; sphere centre and radius; box minimum and maximum.
//
// Contract: stream_in refuses, with a line on "viz3.SkeletalMesh" and nothing kept, a record of
// another version, counts that cannot fit the bytes left, a name index past the table, a part
// without a skin or whose first skin has no preset, a geometry or preset that does not read, or
// a box whose minimum lies above its maximum. A node owns or shares its skeleton object; an owner
// calls release_mesh and release_skeleton before deleting it. The node's palette holds 256
// matrices: a larger skeleton binds but is not skinned (an error). Palette indices past the
// skeleton's bones take the identity. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Handle.h"
#include "Core/base/NameTable.h"
#include "Core/math/AABB.h"
#include "Core/rc/rc_Resource.h"
#include "Engine/Visualization30/v3_Mesh.h"
#include "Engine/Visualization30/v3_MeshInstance.h"
#include "Engine/Visualization30/v3_Node3D.h"

namespace tarnel::viz3 {

class MaterialPreset;
class MeshSkeletonObject;
class MultipartPose;

class SkeletalMesh final : public HandleObject, public rc::Resource {
public:
    static constexpr const char* ClassName = "SkeletalMesh3";
    static constexpr const char* Channel = "viz3.SkeletalMesh";
    static constexpr u8 DataVersion = 9;

    struct Skin {
        const char* name = nullptr;
        MaterialPreset* preset = nullptr;
        u32 preset_count = 0;
    };
    struct Part {
        const char* name = nullptr;
        const char* label = nullptr;
        u32 stored_u32 = 0;
        Vector3 stored_vector;
        Skin* skin = nullptr;
        u32 skin_count = 0;
        Mesh mesh;
    };

    explicit SkeletalMesh(const char* name);
    ~SkeletalMesh() override;

    bool load(io::InputStream* in) override { return stream_in(in); }
    bool unload() override { return true; }
    void dump(u32 level) override;
    bool stream_in(io::InputStream* in);

    u32 part_count() const { return _part_count; }
    const Part& part(u32 i) const { return _parts[i]; }
    const char* skeleton_name() const { return _skeleton_name; }
    const core::Sphere& bounding_sphere() const { return _sphere; }
    const AABB& box() const { return _box; }
    bool create_part_instance(u32 i, MeshInstance& instance);

    static bool register_class();
    static void unregister_class();
    static SkeletalMesh* find(const char* name);

private:
    void clear();

    NameTable _names;
    Part* _parts = nullptr;
    u32 _part_count = 0;
    core::Sphere _sphere;
    AABB _box;
    const char* _skeleton_name = nullptr;
};

class SkeletalMeshNode : public Node3D {
public:
    static constexpr const char* Channel = "viz3.SkeletalMesh";
    static constexpr const char* AttachChannel = "SkeletalMesh";
    static constexpr u32 MaxBones = 256;

    SkeletalMeshNode();
    ~SkeletalMeshNode() override;

    const HString& type_name() const override;
    void reserved_a(void* context, u32 mode) override;
    void bounding_sphere(core::Sphere& out) override;
    void bounding_box(AABB& out) override;
    void before_draw() override;
    using Node3D::update;

    // Binds the "SkeletalMesh3" of that name, builds its instances and a new owned skeleton;
    // false, the node unchanged, when it is not loaded.
    bool set_mesh(const char* name);
    void release_mesh();
    SkeletalMesh* data() const { return _data; }
    MeshSkeletonObject* skeleton() const { return _skeleton; }
    bool construct_skeleton(const char* name);
    bool share_skeleton(MeshSkeletonObject* other);
    void release_skeleton();
    bool owns_skeleton() const { return _owns_skeleton != 0; }
    void set_motive_mode(bool on);

    void attach_child(Node3D* child, const char* name, const Matrix4& offset)
    {
        attach_child_at(child, name, 0, offset);
    }
    using Node3D::attach_child;
    void attach_child_at(Node3D* child, const char* name, u32 occurrence, const Matrix4& offset);
    void set_bounds(const AABB& box);
    bool has_explicit_bounds() const { return _explicit_bounds != 0; }

    void reset_pose();
    void get_rest_pose(MultipartPose& pose);
    void set_pose(MultipartPose& pose);
    void apply_pose(MultipartPose& pose, f32 weight);
    void set_part_xform(u32 i, const Matrix4& m);
    void update_skinning() { compute_skinning(); }
    bool skinning_stale() const { return _skin_stale != 0; }

    i32 add_tracker(const char* bone_name, i32 axis);
    void enable_tracker(u32 i, bool on);
    void tracker_point(Vector3& out, u32 i) const;
    void update_tracker(u32 i, const Vector3& target, f32 weight);

    bool set_param(const ShortName& name, const void* value);
    bool part_geometry(u32 i, MeshCpuGeometry& out) const;
    void dump(u32 indent) const;

    u32 instance_count() const { return _instance_count; }
    const MeshInstance& instance(u32 i) const { return _instances[i]; }
    // Bones of the last skinning (0 before the first, and when the skeleton was too large).
    u32 palette_count() const { return _palette_count; }

    // ---- The same operations under the names the entity parts and the animation use.
    bool load(const char* name) { return set_mesh(name); }
    void unload() { release_mesh(); }
    void update() { before_draw(); }
    // Rebuilds the skinning from the (possibly shared) skeleton.
    void refresh() { compute_skinning(); }
    void attach_child_to_bone(Node3D* child, const char* name, u32 occurrence, const Matrix4& offset)
    {
        attach_child_at(child, name, occurrence, offset);
    }
    bool use_shared_skeleton(MeshSkeletonObject* other) { return share_skeleton(other); }
    void set_motive(bool on) { set_motive_mode(on); }
    void set_motive_enabled(bool on) { set_motive_mode(on); }
    void apply_objspace_pose(MultipartPose& pose, f32 weight) { apply_pose(pose, weight); }
    // Every pose part takes the rotation and position of the skeleton's current bone transform
    // (the pose sized to the bones first).
    void bind_pose(MultipartPose& pose);
    bool set_material_param(const ShortName& name, const void* value) { return set_param(name, value); }
    bool mesh_data(u32 i, MeshCpuGeometry& out) const { return part_geometry(i, out); }
    void set_tracker(u32 i, const Vector3& target, f32 weight) { update_tracker(i, target, weight); }
    Vector3 tracker_target(u32 i) const
    {
        Vector3 v;
        tracker_point(v, i);
        return v;
    }
    u32 bone_count() const;
    i32 bone_index(const char* name) const;
    i32 socket_index(const char* name, u32 occurrence) const;
    // The name of the bone socket i hangs on ("" without a skeleton or for a socket on no bone).
    const char* socket_name(u32 i) const;
    void socket_xform(Matrix4& out, u32 i) const;
    // Bone i's rest transform (the identity without a skeleton).
    const Matrix4& bone_matrix(u32 i) const;

private:
    void compute_skinning();

    SkeletalMesh* _data = nullptr;
    MeshInstance* _instances = nullptr;
    u32 _instance_count = 0;
    MeshSkeletonObject* _skeleton = nullptr;
    u8 _owns_skeleton = 1;
    u8 _skin_stale = 0;
    u8 _explicit_bounds = 0;
    AABB _box;
    u32 _palette_count = 0;
};

} // namespace tarnel::viz3
