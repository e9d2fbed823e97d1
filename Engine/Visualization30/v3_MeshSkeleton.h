// Mesh skeletons: package resources of the class "MeshSkeleton" (data version 5) holding the
// bones of a skeletal mesh (names, labels, parents, mirrors, rest transforms), one inverse bind
// matrix per bone, name aliases and sockets; and the skeleton object, the per-instance pose of
// one such resource, which is the multipart object whose parts are the bones.
//
// Record (little-endian, behind the 20-byte record header): the name table; u32 bone count, per
// bone u32 name index, label index, parent (0xFFFFFFFF root), mirror (0xFFFFFFFF none), one
// unread f32, the inverse bind and the rest transform (record matrices); u32 alias count and
// (name index, bone index) pairs; u32 socket count, per socket u32 name index, u32 bone
// (0xFFFFFFFE no bone), offset x, y, z and angles rx, ry, rz (rotation about z, then y, then x,
// then the offset).
//
// Contract: stream_in refuses, with a line on "MeshSkeleton" and nothing kept, a record of
// another version, whose counts cannot fit the bytes left, a name index past the table, a parent
// or mirror that names no bone, parents that form a cycle, an alias on no bone or a socket on a
// bone that does not exist. Lookups by name are exact and allocate nothing; bone_index answers
// -2 for a null or empty name and -1 for an unknown one (part_index, the multipart lookup,
// answers -1 for both). A skeleton object does not keep its resource alive: its owner releases it
// first. An unbound object answers 0 parts, -1 and identities. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/NameTable.h"
#include "Core/rc/rc_Resource.h"
#include "Engine/v3_MultiPartObject3D.h"

namespace tarnel::viz3 {

class MeshSkeleton final : public rc::Resource {
public:
    static constexpr const char* ClassName = "MeshSkeleton";
    static constexpr const char* Channel = "MeshSkeleton";
    static constexpr u8 DataVersion = 5;
    static constexpr u8 FlagParentFirst = 0x01;
    static constexpr u32 NoParent = 0xFFFFFFFFu;
    static constexpr i32 NoBone = -2; // a socket hanging on no bone

    struct Bone {
        const char* name = nullptr;
        const char* label = nullptr;
        i32 parent = -1;
        i32 mirror = -1;
        f32 unused = 0.0f;
        Matrix4 rest;
    };
    struct Alias {
        u32 name_index = 0;
        i32 bone = 0;
    };
    struct Socket {
        const char* name = nullptr;
        i32 bone = NoBone;
        Matrix4 xform;
    };

    explicit MeshSkeleton(const char* name);
    ~MeshSkeleton() override;

    bool load(io::InputStream* in) override { return stream_in(in); }
    bool unload() override;
    void dump(u32 level) override;
    bool stream_in(io::InputStream* in);

    u32 bone_count() const { return _bones.count(); }
    const Bone& bone(u32 i) const { return _bones[i]; }
    const char* bone_name(u32 i) const { return i < _bones.count() ? _bones[i].name : nullptr; }
    i32 bone_parent(u32 i) const { return _bones[i].parent; }
    i32 bone_mirror(u32 i) const { return _bones[i].mirror; }
    const char* bone_label(u32 i) const { return _bones[i].label; }
    const Matrix4& bone_rest_xform(u32 i) const { return _bones[i].rest; }
    const Matrix4& bone_inverse_bind(u32 i) const { return _inv_binds[i]; }
    const Array<Matrix4>& inverse_binds() const { return _inv_binds; }
    i32 bone_index(const char* name) const;

    u32 alias_count() const { return _aliases.count(); }
    const char* alias_name(u32 i) const { return _names.get(_aliases[i].name_index); }
    i32 alias_bone(u32 i) const { return _aliases[i].bone; }

    u32 socket_count() const { return _sockets.count(); }
    u32 socket_count_named(const char* name) const;
    i32 socket_index(const char* name, u32 n) const;
    const char* socket_name(u32 i) const { return _sockets[i].name; }
    i32 socket_bone(u32 i) const { return _sockets[i].bone; }
    // The name of the bone socket i hangs on; "" for a socket on no bone.
    const char* socket_bone_name(u32 i) const;
    Matrix4 socket_xform(u32 i) const { return _sockets[i].xform; }
    Matrix4& socket_xform(Matrix4& out, u32 i) const
    {
        out = _sockets[i].xform;
        return out;
    }

    i32 motive_bone() const { return i32(_bones.count()) - 1; }
    bool is_parent_first() const { return (_flags & FlagParentFirst) != 0; }

    static bool register_class();
    static void unregister_class();
    static MeshSkeleton* find(const char* name);

private:
    void clear();
    void dump_bone(u32 i, u32 depth) const;

    NameTable _names;
    Array<Bone> _bones;
    Array<Matrix4> _inv_binds;
    Array<Alias> _aliases;
    Array<Socket> _sockets;
    u8 _flags = 0;
};

class MeshSkeletonObject : public MultiPartObject3D {
public:
    static constexpr const char* Channel = "MeshSkeleton";

    MeshSkeletonObject();
    ~MeshSkeletonObject() override;

    u32 part_count() const override { return _data ? _data->bone_count() : 0; }
    const char* part_name(u32 i) const override { return _data ? _data->bone_name(i) : nullptr; }
    // bone_index with aliases; -1 for a name that resolves to no bone (the empty name included).
    i32 part_index(const char* name) const override
    {
        const i32 b = bone_index(name);
        return b >= 0 ? b : -1;
    }
    const char* part_label(u32 i) const override
    {
        return _data && i < _data->bone_count() ? _data->bone_label(i) : nullptr;
    }
    i32 parent_index(u32 i) const override { return bone_parent(i); }
    i32 part_mirror(u32 i) const override { return _data && i < _data->bone_count() ? _data->bone_mirror(i) : -1; }
    bool is_up_to_date() const override { return (_state & StateStale) == 0; }
    const Matrix4& rest_part_xform(u32 i) const override { return rest_xform(i); }
    Matrix4& local_part_xform(u32 i) override;
    void set_part_xform(u32 i, const Matrix4& m) override;
    void set_part_xforms(const Matrix4* xforms) override;
    const Matrix4& full_part_xform(u32 i) override;

    // Binds a loaded resource (resetting every bone to its rest transform); true.
    bool bind(const MeshSkeleton* skeleton);
    // Binds the "MeshSkeleton" of that name; false, the object unchanged, when it is not loaded.
    bool bind_by_name(const char* name);
    const MeshSkeleton* data() const { return _data; }

    i32 bone_index(const char* name) const { return _data ? _data->bone_index(name) : -1; }
    i32 socket_index(const char* name, u32 n) const { return _data ? _data->socket_index(name, n) : -1; }
    Matrix4 socket_xform(u32 i) const;
    // Name and socket accessors; without data: "", 0 sockets, "" and -1.
    const char* bone_name(u32 i) const
    {
        const char* n = _data ? _data->bone_name(i) : nullptr;
        return n ? n : "";
    }
    // Sockets whose name equals name byte for byte (0 for an empty name).
    u32 socket_count(const char* name) const { return _data ? _data->socket_count_named(name) : 0; }
    const char* socket_bone_name(u32 i) const { return _data ? _data->socket_bone_name(i) : ""; }
    i32 socket_bone(u32 i) const { return _data ? _data->socket_bone(i) : -1; }
    const Matrix4& rest_xform(u32 i) const;
    u32 bone_count() const { return part_count(); }
    i32 bone_parent(u32 i) const { return _data && i < _data->bone_count() ? _data->bone_parent(i) : -1; }
    const Matrix4& bone_inverse_bind(u32 i) const;
    i32 motive_bone() const { return _data ? _data->motive_bone() : -1; }

    // Writes count skinning matrices (inverse bind, then the model-space transform, less the
    // motive translation in motive mode) into out; nothing without data or past the bones.
    void compute_skin_xforms(Matrix4* out, u32 count);
    // Combines a pose with the model-space transforms: below a weight of 1 - 1e-6 each bone's
    // rotation and position move toward the pose applied in model space, else the pose is applied
    // in full. The result stands until a local transform changes. Another part count: nothing.
    void apply_pose(MultipartPose& pose, f32 weight);

private:
    static constexpr u8 StateStale = 0x01;
    void update_model();

    const MeshSkeleton* _data = nullptr;
    Array<Matrix4> _part_xform;     // local, relative to the parent
    Array<Matrix4> _full_part_xfrm; // model space
    Array<u8> _done;                // per bone, during the update through parent chains
    u8 _state = StateStale;
};

} // namespace tarnel::viz3
