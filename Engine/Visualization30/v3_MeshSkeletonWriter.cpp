// Writer of the "MeshSkeleton" record.
#include "Engine/Visualization30/v3_MeshSkeletonWriter.h"

#include "Core/base/Allocator.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_Resource.h"
#include "Engine/Visualization30/v3_RecordMatrix.h"

namespace tarnel::viz3 {

namespace {

const char* const skw_channel = "MeshSkeleton";

void skw_matrix(io::OutputStream& out, const Matrix4& m)
{
    // A matrix takes 16 consecutive f32 values in the record, in the element order
    // matrix_to_record gives them.
    f32 rec[16];
    matrix_to_record(m, rec);
    for (f32 v : rec)
        out.write_f32(v);
}

} // namespace

MeshSkeletonWriter::MeshSkeletonWriter()
    : _names(mem::string_mem()), _bones(mem::tmp_mem()), _aliases(mem::tmp_mem()), _sockets(mem::tmp_mem())
{}

// Index 0 after a full table is only a placeholder. _full stays set from then on, and write
// refuses while it is set, so no record gets the wrong name.
u32 MeshSkeletonWriter::name_of(const char* text)
{
    const u32 index = _names.add(text);
    if (index == NameTable::Full) {
        log::error(skw_channel, "the name table is full at \"%s\"\n", text != nullptr ? text : "");
        _full = true;
        return 0;
    }
    return index;
}

i32 MeshSkeletonWriter::add_bone(const char* name, i32 parent, const Matrix4& rest, const char* label, i32 mirror)
{
    Bone b;
    b.name = name_of(name);
    b.label = name_of(label);
    b.parent = parent;
    b.mirror = mirror;
    b.rest = rest;
    // Both names are entered before this test, so a bone whose name or label finds the table full
    // is dropped. Parent and mirror are not checked and may name a bone added later.
    if (_full || _bones.push_back(b, 16) < 0)
        return -1;
    return i32(_bones.count() - 1);
}

// Lets a pair of bones mirror each other: add bone 3, add bone 4 with mirror 3, then set_mirror(3,
// 4). An index past the bones is ignored.
void MeshSkeletonWriter::set_mirror(u32 bone, i32 mirror)
{
    if (bone < _bones.count())
        _bones[bone].mirror = mirror;
}

void MeshSkeletonWriter::set_inverse_bind(u32 bone, const Matrix4& m)
{
    if (bone >= _bones.count())
        return;
    _bones[bone].inverse_bind = m;
    _bones[bone].explicit_bind = true;
}

bool MeshSkeletonWriter::add_alias(const char* name, i32 bone)
{
    const u32 pair[2] = {name_of(name), u32(bone)};
    // The pairs lie flat in one array, name index first; write halves the element count, so 3
    // aliases are 6 values.
    return !_full && _aliases.append(2, pair, 16) >= 0;
}

bool MeshSkeletonWriter::add_socket(const char* name, i32 bone, const Vector3& offset, const Vector3& angles)
{
    Socket s;
    s.name = name_of(name);
    s.bone = bone;
    const f32 v[6] = {offset.x, offset.y, offset.z, angles.x, angles.y, angles.z};
    for (int i = 0; i < 6; ++i)
        s.v[i] = v[i];
    return !_full && _sockets.push_back(s, 8) >= 0;
}

Matrix4 MeshSkeletonWriter::model_rest(u32 i) const
{
    Matrix4 m = _bones[i].rest;
    i32 p = _bones[i].parent;
    for (u32 steps = 0; p >= 0 && u32(p) < _bones.count(); ++steps) {
        // A chain without a cycle has fewer parents than there are bones, so more steps than bones
        // means the parents loop. A parent index past the bones ends the walk as a root does.
        if (steps > _bones.count())
            return Matrix4();
        // Each parent goes on the left: bone 2 below 1 below 0 gives rest0 * rest1 * rest2.
        m = Matrix4::multiplied(_bones[u32(p)].rest, m);
        p = _bones[u32(p)].parent;
    }
    return m;
}

bool MeshSkeletonWriter::write(Array<u8>& payload) const
{
    if (_full)
        return false;
    io::MemOutputStream out;
    _names.write(&out);
    out.write_u32(_bones.count());
    for (u32 i = 0; i < _bones.count(); ++i) {
        const Bone& b = _bones[i];
        out.write_u32(b.name);
        out.write_u32(b.label);
        // The casts turn -1 into 0xFFFFFFFF, the record's mark for no parent or no mirror; a
        // socket's bone -2 becomes 0xFFFFFFFE the same way.
        out.write_u32(u32(b.parent));
        out.write_u32(u32(b.mirror));
        out.write_f32(0.0f);
        Matrix4 inverse = b.inverse_bind;
        // A bind set by set_inverse_bind is written as given. Otherwise it is derived here, so it
        // follows the parents as they stand at the time of writing; a rest transform that cannot
        // be inverted yields the identity.
        if (!b.explicit_bind && !model_rest(i).inverted(inverse))
            inverse.make_identity();
        skw_matrix(out, inverse);
        skw_matrix(out, b.rest);
    }
    out.write_u32(_aliases.count() / 2);
    for (u32 v : _aliases)
        out.write_u32(v);
    out.write_u32(_sockets.count());
    for (const Socket& s : _sockets) {
        out.write_u32(s.name);
        out.write_u32(u32(s.bone));
        for (f32 v : s.v)
            out.write_f32(v);
    }
    payload.clear();
    return out.size() == 0 || payload.append(out.size(), out.data()) >= 0;
}

bool MeshSkeletonWriter::write_record(Array<u8>& record, u8 version) const
{
    Array<u8> payload(mem::tmp_mem());
    if (!write(payload))
        return false;
    io::MemOutputStream out;
    // The version goes to the record header alone; the payload has the same layout whatever number
    // is passed.
    if (!rc::write_record(&out, "MeshSkeleton", version, payload.data(), payload.count()))
        return false;
    record.clear();
    return record.append(out.size(), out.data()) >= 0;
}

} // namespace tarnel::viz3
