// Writer of the "MeshSkeleton" record: bones with parent, rest transform, label and mirror,
// name aliases and sockets, as the payload behind the record header or as a whole record.
//
// Contract: what this writes, MeshSkeleton::stream_in reads back. Inverse bind matrices are the
// inverses of the bones' model-space rest transforms unless one is set; parents are written as
// given (-1 a root), so that tests can write records the reader refuses. Answers false, with a
// line on "MeshSkeleton", for a full name table or no memory. One thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/NameTable.h"
#include "Core/math/Matrix4.h"

namespace tarnel::viz3 {

class MeshSkeletonWriter {
public:
    MeshSkeletonWriter();

    // The new bone's index, or -1 when its names do not fit the table.
    i32 add_bone(const char* name, i32 parent, const Matrix4& rest, const char* label = "", i32 mirror = -1);
    void set_mirror(u32 bone, i32 mirror);
    void set_inverse_bind(u32 bone, const Matrix4& m);
    bool add_alias(const char* name, i32 bone);
    // bone -2: the socket hangs on no bone. Angles in radians (about z, then y, then x).
    bool add_socket(const char* name, i32 bone, const Vector3& offset, const Vector3& angles);

    u32 bone_count() const { return _bones.count(); }
    const char* bone_name(u32 i) const { return i < _bones.count() ? _names.get(_bones[i].name) : nullptr; }
    // Bone i's rest transform in model space (through its parents; identity past a cycle).
    Matrix4 model_rest(u32 i) const;

    bool write(Array<u8>& payload) const;
    bool write_record(Array<u8>& record, u8 version = 5) const;

private:
    struct Bone {
        u32 name = 0;
        u32 label = 0;
        i32 parent = -1;
        i32 mirror = -1;
        Matrix4 rest;
        Matrix4 inverse_bind;
        bool explicit_bind = false;
    };
    struct Socket {
        u32 name = 0;
        i32 bone = -2;
        f32 v[6] = {};
    };
    u32 name_of(const char* text);

    NameTable _names;
    Array<Bone> _bones;
    Array<u32> _aliases; // name index, bone index
    Array<Socket> _sockets;
    bool _full = false;
};

} // namespace tarnel::viz3
