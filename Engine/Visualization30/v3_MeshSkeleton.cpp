// Mesh skeletons: the "MeshSkeleton" record, its pool, and the skeleton object.
#include "Engine/Visualization30/v3_MeshSkeleton.h"

#include "Core/base/Allocator.h"
#include "Core/base/Stream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourceClass.h"
#include "Engine/Animation/ani_Channel.h"
#include "Engine/Visualization30/v3_RecordMatrix.h"

#include <cstring>

namespace tarnel::viz3 {

namespace {

// Bytes per bone in the stream: four indices and one float of 4 bytes each, then two matrices of
// 16 floats, 148 in all. These sizes must match what stream_in reads, since they bound the counts.
constexpr u32 SkeletonBoneRecord = 5 * 4 + 2 * 64;
constexpr u32 SkeletonAliasRecord = 8;
constexpr u32 SkeletonSocketRecord = 8 + 6 * 4;
// The stream's value for a socket with no bone. It is tested before the range check, which would
// otherwise refuse it.
constexpr u32 SkeletonNoBone = 0xFFFFFFFEu;

u32 skeleton_left(io::InputStream* in)
{
    // Without the comparison, a position past the end would wrap the unsigned subtraction to a
    // huge remainder.
    return in->size() > in->position() ? in->size() - in->position() : 0;
}

Matrix4 skeleton_read_matrix(io::InputStream* in)
{
    f32 rec[16];
    for (f32& v : rec)
        v = in->read_f32();
    return matrix_from_record(rec);
}

// One shared matrix, so that accessors returning a reference have something to return for a bad
// index that outlives the call.
const Matrix4& skeleton_identity()
{
    static const Matrix4 identity;
    return identity;
}

} // namespace

MeshSkeleton::MeshSkeleton(const char* name)
    : rc::Resource(name), _names(mem::std_mem()), _bones(mem::std_mem()), _inv_binds(mem::std_mem()),
      _aliases(mem::std_mem()), _sockets(mem::std_mem())
{}

MeshSkeleton::~MeshSkeleton()
{
    clear();
}

// Bones and sockets keep name pointers obtained from _names, so the name table and the records are
// always dropped together.
void MeshSkeleton::clear()
{
    _names.reset();
    _bones.clear();
    _inv_binds.clear();
    _aliases.clear();
    _sockets.clear();
    _flags = 0;
}

bool MeshSkeleton::unload()
{
    clear();
    return true;
}

// Reads names, bones, aliases and sockets in that order; the later parts are checked against the
// name and bone counts. A refused header leaves the present contents alone, while any failure
// after it leaves the skeleton empty.
bool MeshSkeleton::stream_in(io::InputStream* in)
{
    if (in == nullptr || !rc::read_record_header(in, name.c_str(), DataVersion, Channel))
        return false;
    clear();
    const char* const what = name.c_str();
    bool ok = false;
    // Runs once. Each break leaves ok false and leads to the single clear() at the end.
    do {
        if (!_names.read(in)) {
            log::error(Channel, "\"%s\": the name table does not read\n", what);
            break;
        }
        const u32 names = _names.count();
        // Checks a string index before it is used and logs which field of which item was wrong.
        auto name_ok = [&](u32 index, const char* field, u32 item) {
            if (index < names)
                return true;
            log::error(Channel, "\"%s\": %s of #%u names string %u of %u\n", what, field, item, index, names);
            return false;
        };
        if (skeleton_left(in) < 4) {
            log::error(Channel, "\"%s\": record ends before its bone count\n", what);
            break;
        }
        const u32 n = in->read_u32();
        // Dividing the bytes left avoids overflow: 29020050 bones times 148 would wrap to 104 and
        // seem to fit. With 300 bytes left the quotient is 2, so a count of 3 is refused. It also
        // bounds the allocation below by the size of the stream.
        if (n > skeleton_left(in) / SkeletonBoneRecord) {
            log::error(Channel, "\"%s\": %u bones do not fit the %u bytes left\n", what, n, skeleton_left(in));
            break;
        }
        if (!_bones.resize(n) || !_inv_binds.resize(n))
            break;
        // Assumed true until a bone names a parent with a higher index than its own.
        _flags = FlagParentFirst;
        bool bones_ok = true;
        for (u32 i = 0; i < n && bones_ok; ++i) {
            Bone& b = _bones[i];
            const u32 name_i = in->read_u32();
            const u32 label_i = in->read_u32();
            const u32 parent = in->read_u32();
            const u32 mirror = in->read_u32();
            // Has to be read even if nothing uses it, or the matrices after it would be read from
            // the wrong place.
            b.unused = in->read_f32();
            // The inverse bind comes before the rest matrix in the stream, so the order of these
            // two reads matters.
            _inv_binds[i] = skeleton_read_matrix(in);
            b.rest = skeleton_read_matrix(in);
            if (!name_ok(name_i, "the name", i) || !name_ok(label_i, "the label", i)) {
                bones_ok = false;
                break;
            }
            // Indices are checked against the full bone count, not against i, because a parent or
            // mirror may come later in the list. A bone that is its own parent is refused here,
            // which the parent-first test below would not notice.
            if ((parent != NoParent && parent >= n) || parent == i || (mirror != NoParent && mirror >= n)) {
                log::error(Channel, "\"%s\": bone #%u names parent %d and mirror %d of %u bones\n", what, i,
                           i32(parent), i32(mirror), n);
                bones_ok = false;
                break;
            }
            b.name = _names.get(name_i);
            b.label = _names.get(label_i);
            b.parent = parent == NoParent ? -1 : i32(parent);
            b.mirror = mirror == NoParent ? -1 : i32(mirror);
            // With parents none, 0, 3, 0, bone 2 comes before its parent 3, so the flag is cleared
            // and update_model takes its slower path.
            if (parent != NoParent && parent > i)
                _flags &= u8(~FlagParentFirst);
        }
        if (!bones_ok)
            break;
        // Every chain must end at a root: the model-space update walks them. Colour 1 marks the
        // chain being walked, 2 a bone known to reach a root.
        if (!is_parent_first()) {
            // Only needed when some parent comes later: in parent-first order each step up goes to
            // a lower index, so a chain cannot loop.
            Array<u8> colour(mem::tmp_mem());
            if (!colour.resize(n))
                break;
            std::memset(colour.data(), 0, n);
            bool cycle = false;
            for (u32 i = 0; i < n && !cycle; ++i) {
                i32 b = i32(i);
                // Climbs until it passes a root or meets a coloured bone. Meeting colour 2 is
                // fine, as that bone is known to end at a root.
                while (b >= 0 && colour[u32(b)] == 0) {
                    colour[u32(b)] = 1;
                    b = _bones[u32(b)].parent;
                }
                // Colour 1 here means the chain ran into itself. With parents 1, 2, 1 the walk
                // from bone 0 marks 0, 1 and 2, then arrives at 1 again.
                if (b >= 0 && colour[u32(b)] == 1)
                    cycle = true;
                // Recolours the chain just walked, so later walks stop at it and each bone is
                // climbed through only once.
                for (i32 c = i32(i); c >= 0 && colour[u32(c)] == 1; c = _bones[u32(c)].parent)
                    colour[u32(c)] = 2;
            }
            if (cycle) {
                log::error(Channel, "\"%s\": the bone parents form a cycle\n", what);
                break;
            }
        }
        if (skeleton_left(in) < 4) {
            log::error(Channel, "\"%s\": record ends before its alias count\n", what);
            break;
        }
        const u32 a = in->read_u32();
        // The size test comes first, so a count that does not fit never reaches the resize.
        if (a > skeleton_left(in) / SkeletonAliasRecord || !_aliases.resize(a)) {
            log::error(Channel, "\"%s\": %u aliases do not fit the %u bytes left\n", what, a, skeleton_left(in));
            break;
        }
        bool aliases_ok = true;
        for (u32 i = 0; i < a && aliases_ok; ++i) {
            // The index is kept instead of the string, because bone_index compares aliases by
            // their place in the name table.
            _aliases[i].name_index = in->read_u32();
            const u32 bone = in->read_u32();
            _aliases[i].bone = i32(bone);
            // An alias must name an existing bone; unlike a socket, it has no value for none.
            if (!name_ok(_aliases[i].name_index, "the alias", i))
                aliases_ok = false;
            else if (bone >= n) {
                log::error(Channel, "\"%s\": alias #%u names bone %u of %u\n", what, i, bone, n);
                aliases_ok = false;
            }
        }
        if (!aliases_ok)
            break;
        if (skeleton_left(in) < 4) {
            log::error(Channel, "\"%s\": record ends before its socket count\n", what);
            break;
        }
        const u32 s = in->read_u32();
        if (s > skeleton_left(in) / SkeletonSocketRecord || !_sockets.resize(s)) {
            log::error(Channel, "\"%s\": %u sockets do not fit the %u bytes left\n", what, s, skeleton_left(in));
            break;
        }
        bool sockets_ok = true;
        for (u32 i = 0; i < s && sockets_ok; ++i) {
            Socket& k = _sockets[i];
            const u32 name_i = in->read_u32();
            const u32 bone = in->read_u32();
            // Three offsets followed by three angles, about x, y and z. All six are read before
            // the checks, so the whole record has been consumed by then.
            f32 v[6];
            for (f32& f : v)
                f = in->read_f32();
            if (!name_ok(name_i, "the socket", i)) {
                sockets_ok = false;
                break;
            }
            if (bone != SkeletonNoBone && bone >= n) {
                log::error(Channel, "\"%s\": socket #%u names bone %u of %u\n", what, i, bone, n);
                sockets_ok = false;
                break;
            }
            k.name = _names.get(name_i);
            k.bone = bone == SkeletonNoBone ? NoBone : i32(bone);
            // Rotation about z, then y, then x, then the offset.
            k.xform = Matrix4::multiplied(
                Matrix4::make_translation(v[0], v[1], v[2]),
                Matrix4::multiplied(Matrix4::rotation_x(v[3]),
                                    Matrix4::multiplied(Matrix4::rotation_y(v[4]), Matrix4::rotation_z(v[5]))));
        }
        if (!sockets_ok)
            break;
        ok = true;
    } while (false);
    // Drops the half-filled arrays, so nothing that was only partly checked stays visible.
    if (!ok)
        clear();
    return ok;
}

// Returns -2 for a null or empty name and -1 for an unknown one, so callers should test for a
// negative result, not just for -1. Bones' own names are tried before aliases, and so win over an
// alias of the same name.
i32 MeshSkeleton::bone_index(const char* name) const
{
    if (name == nullptr || name[0] == 0)
        return -2;
    for (u32 i = 0; i < _bones.count(); ++i)
        if (_bones[i].name != nullptr && std::strcmp(_bones[i].name, name) == 0)
            return i32(i);
    // An alias name has to be in the name table, so a miss here rules out all aliases without
    // comparing more strings.
    const i32 index = _names.find(name);
    if (index < 0)
        return -1;
    for (const Alias& a : _aliases)
        if (a.name_index == u32(index))
            return a.bone;
    return -1;
}

u32 MeshSkeleton::socket_count_named(const char* name) const
{
    if (name == nullptr || name[0] == 0)
        return 0;
    u32 n = 0;
    for (const Socket& s : _sockets)
        if (s.name != nullptr && std::strcmp(s.name, name) == 0)
            ++n;
    return n;
}

// Sockets may share a name, and n picks among them, counting from 0 in stored order.
// socket_count_named gives the number of valid values for n.
i32 MeshSkeleton::socket_index(const char* name, u32 n) const
{
    if (name == nullptr || name[0] == 0)
        return -1;
    for (u32 i = 0; i < _sockets.count(); ++i)
        if (_sockets[i].name != nullptr && std::strcmp(_sockets[i].name, name) == 0 && n-- == 0)
            return i32(i);
    return -1;
}

// Gives an empty string, not null, when the socket has no bone or the bone has no name. The socket
// index itself is not checked, so i must be below the socket count.
const char* MeshSkeleton::socket_bone_name(u32 i) const
{
    const i32 b = _sockets[i].bone;
    return b >= 0 && u32(b) < _bones.count() && _bones[u32(b)].name ? _bones[u32(b)].name : "";
}

// Prints the bone, then its children, found by scanning all bones for this parent. The recursion
// ends because stream_in refuses parent cycles.
void MeshSkeleton::dump_bone(u32 i, u32 depth) const
{
    char indent[2 * 64 + 1];
    // Indents two blanks per level and stops growing at 64 levels, which fills the buffer exactly:
    // 128 blanks and the terminator.
    const u32 k = depth < 64 ? depth : 64;
    std::memset(indent, ' ', 2 * k);
    indent[2 * k] = 0;
    const Bone& b = _bones[i];
    log::print_local("%s    [%02u] \"%s\"   (%s)\n", indent, i, b.name ? b.name : "", b.label ? b.label : "");
    for (u32 c = 0; c < _bones.count(); ++c)
        if (_bones[c].parent == i32(i))
            dump_bone(c, depth + 1);
}

void MeshSkeleton::dump(u32 level)
{
    (void)level;
    const u32 n = _bones.count();
    log::print_local("%s (%u bones) :\n", name.c_str(), n);
    // Starts from each root, as a skeleton may have several.
    for (u32 i = 0; i < n; ++i)
        if (_bones[i].parent < 0)
            dump_bone(i, 0);
    // The bone reported here is the last one in the list.
    if (n != 0)
        log::print_local("  motive-bone : [%02u] \"%s\"\n", n - 1, _bones[n - 1].name ? _bones[n - 1].name : "");
    log::print_local("  aliases (%u) :\n", _aliases.count());
    for (u32 i = 0; i < _aliases.count(); ++i)
        log::print_local("  \"%s\" -> \"%s\"\n", alias_name(i) ? alias_name(i) : "", bone_name(u32(_aliases[i].bone)));
    log::print_local("  mirroring :\n");
    for (u32 i = 0; i < n; ++i)
        if (_bones[i].mirror >= 0)
            log::print_local("    %s - %s\n", _bones[i].name, _bones[u32(_bones[i].mirror)].name);
    log::print_local("  sockets (%u) :\n", _sockets.count());
    for (u32 i = 0; i < _sockets.count(); ++i) {
        const Socket& s = _sockets[i];
        log::print_local("    [%u] \"%s\"\n", i, s.name ? s.name : "");
        log::print_local("      bone     : \"%s\"\n", s.bone == NoBone ? "<none>" : socket_bone_name(i));
        const Vector3 t = s.xform.get_translation();
        log::print_local("      offset   : {%.3f %.3f %.3f}\n", t.x, t.y, t.z);
        // The factor is 180 / pi, turning radians into degrees for the printout.
        const Vector3 e = Matrix4::to_euler(s.xform, false) * 57.29579f;
        log::print_local("      rotation : {%.3f %.3f %.3f}\n", e.x, e.y, e.z);
    }
}

bool MeshSkeleton::register_class()
{
    return rc::ResourceClass<MeshSkeleton>::register_class();
}

void MeshSkeleton::unregister_class()
{
    rc::ResourceClass<MeshSkeleton>::unregister_class();
}

MeshSkeleton* MeshSkeleton::find(const char* name)
{
    return rc::ResourceClass<MeshSkeleton>::find(name);
}

// --- skeleton object ---------------------------------------------------------------------------

MeshSkeletonObject::MeshSkeletonObject()
    : _part_xform(mem::std_mem()), _full_part_xfrm(mem::std_mem()), _done(mem::std_mem())
{}

MeshSkeletonObject::~MeshSkeletonObject() = default;

// Sizes the per-part arrays for the skeleton and starts from its rest pose. A null skeleton is
// allowed and leaves zero parts. The skeleton is only pointed to, so it must outlive the binding
// or be replaced by another bind.
bool MeshSkeletonObject::bind(const MeshSkeleton* skeleton)
{
    _data = skeleton;
    const u32 n = skeleton ? skeleton->bone_count() : 0;
    // If one array cannot grow, all are emptied and the skeleton is let go, so the arrays' sizes
    // never disagree.
    if (!_part_xform.resize(n) || !_full_part_xfrm.resize(n) || !_done.resize(n)) {
        _data = nullptr;
        _part_xform.clear();
        _full_part_xfrm.clear();
        _done.clear();
        _state = StateStale;
        return false;
    }
    for (u32 i = 0; i < n; ++i) {
        _part_xform[i] = skeleton->bone_rest_xform(i);
        // Only a placeholder: the stale state set below makes the first full_part_xform call
        // compute the real matrices.
        _full_part_xfrm[i].make_identity();
    }
    _state = StateStale;
    return true;
}

bool MeshSkeletonObject::bind_by_name(const char* name)
{
    const MeshSkeleton* s = MeshSkeleton::find(name);
    // An unknown name leaves the present binding as it was.
    if (s == nullptr)
        return false;
    return bind(s);
}

Matrix4& MeshSkeletonObject::local_part_xform(u32 i)
{
    // Takes the writes of callers with a bad index. It is shared by all objects and reset to the
    // identity on each such call, so nothing written there is kept.
    static Matrix4 spare;
    TARNEL_ASSERT_MSG(i < _part_xform.count(), "part_i < _part_xform.count()");
    if (i >= _part_xform.count()) {
        spare.make_identity();
        return spare;
    }
    return _part_xform[i];
}

// Only marks the model-space matrices stale, so many writes in a row cost a single update at the
// next read. A bad index is ignored.
void MeshSkeletonObject::set_part_xform(u32 i, const Matrix4& m)
{
    if (i >= _part_xform.count())
        return;
    _part_xform[i] = m;
    _state |= StateStale;
}

// The caller must supply one matrix for each part, as the count is taken from the binding.
void MeshSkeletonObject::set_part_xforms(const Matrix4* xforms)
{
    if (xforms == nullptr || _part_xform.count() == 0)
        return;
    std::memcpy(static_cast<void*>(_part_xform.data()), xforms, sizeof(Matrix4) * _part_xform.count());
    _state |= StateStale;
}

const Matrix4& MeshSkeletonObject::full_part_xform(u32 i)
{
    TARNEL_ASSERT_MSG(i < _full_part_xfrm.count(), "part_i < _full_part_xfrm.count()");
    if (i >= _full_part_xfrm.count())
        return skeleton_identity();
    // The update is made on demand, so the returned reference shows the present pose but may
    // change with a later update.
    update_model();
    return _full_part_xfrm[i];
}

// Turns the parent-relative matrices into model-space ones, and does nothing while they are up to
// date. Callers that read _full_part_xfrm directly must call this first.
void MeshSkeletonObject::update_model()
{
    if (!(_state & StateStale))
        return;
    const u32 n = _full_part_xfrm.count();
    if (n != 0 && _data == nullptr) {
        TARNEL_ASSERT_MSG(_data, "_data");
        // The stale flag stays set here, so the matrices are not taken for current.
        return;
    }
    if (n != 0 && _data->is_parent_first()) {
        // One pass is enough: a parent has a lower index, so its matrix is already this update's
        // when the child uses it.
        for (u32 i = 0; i < n; ++i) {
            const i32 p = _data->bone_parent(i);
            if (p >= 0)
                Matrix4::mul_affine(_full_part_xfrm[u32(p)], _part_xform[i], _full_part_xfrm[i]);
            else
                _full_part_xfrm[i] = _part_xform[i];
        }
    } else if (n != 0) {
        // Parents after their children: each bone's chain is resolved from its root, a bone
        // finished once is not walked again. The loader has refused cyclic chains.
        std::memset(_done.data(), 0, n);
        // With parents 2, none, 1 the walk for bone 0 climbs through 2 to 1, finishes 1, then
        // climbs again for 2 and once more for 0. Bones 1 and 2 are then skipped.
        for (u32 i = 0; i < n; ++i) {
            while (!_done[i]) {
                // The highest unfinished bone of i's chain whose parent is finished (or a root).
                u32 b = i;
                for (;;) {
                    const i32 p = _data->bone_parent(b);
                    if (p < 0 || _done[u32(p)])
                        break;
                    b = u32(p);
                }
                const i32 p = _data->bone_parent(b);
                _full_part_xfrm[b] =
                    p >= 0 ? Matrix4::multiplied(_full_part_xfrm[u32(p)], _part_xform[b]) : _part_xform[b];
                _done[b] = 1;
            }
        }
    }
    // Clears just this bit and keeps the other state bits.
    _state &= u8(~StateStale);
}

// Returns the skeleton's stored transform, without the bone's current pose. With no skeleton or a
// bad index it returns a default matrix.
Matrix4 MeshSkeletonObject::socket_xform(u32 i) const
{
    if (_data == nullptr || i >= _data->socket_count())
        return Matrix4();
    return _data->socket_xform(i);
}

const Matrix4& MeshSkeletonObject::rest_xform(u32 i) const
{
    if (_data == nullptr || i >= _data->bone_count())
        return skeleton_identity();
    return _data->bone_rest_xform(i);
}

const Matrix4& MeshSkeletonObject::bone_inverse_bind(u32 i) const
{
    if (_data == nullptr || i >= _data->bone_count())
        return skeleton_identity();
    return _data->bone_inverse_bind(i);
}

// Writes one matrix per bone: its model-space transform, optionally shifted by the motive part,
// times its inverse bind. The caller's array must have room for count matrices.
void MeshSkeletonObject::compute_skin_xforms(Matrix4* out, u32 count)
{
    TARNEL_ASSERT_MSG(_data, "_data");
    TARNEL_ASSERT_MSG(count <= _part_xform.count(), "xform_count <= _part_xform.count()");
    if (_data == nullptr || out == nullptr)
        return;
    const Array<Matrix4>& inv = _data->inverse_binds();
    TARNEL_ASSERT_MSG(inv.count() == count, "bone_inv_bind.count() == xform_count");
    // The asserts may be compiled out, so count is cut to both arrays before anything is indexed.
    if (count > _full_part_xfrm.count())
        count = _full_part_xfrm.count();
    if (count > inv.count())
        count = inv.count();
    // Must run before the motive part's translation is read, or that would belong to an older
    // pose.
    update_model();
    Vector3 t;
    // Only the motive part's translation is used; its rotation stays in the result. With the
    // correction off or the index out of range, t is left as constructed.
    const i32 motive = motive_part();
    if (motive_correction() && motive >= 0 && u32(motive) < _full_part_xfrm.count())
        t = _full_part_xfrm[u32(motive)].get_translation();
    // Each product is made in a matrix of its own and stored whole: written straight into out,
    // whose matrices the compiler cannot tell from the inputs', every store would make it read
    // the inverse bind again.
    const Matrix4* full = _full_part_xfrm.data();
    const Matrix4* binds = inv.data();
    for (u32 i = 0; i < count; ++i) {
        Matrix4 m = full[i];
        m.translate(-t.x, -t.y, -t.z);
        Matrix4 r = m;
        Matrix4::mul_affine(m, binds[i], r);
        std::memcpy(out[i].m, r.m, sizeof r.m);
    }
}

// Puts the pose in front of the current model-space matrices, part by part. Children need no extra
// update, since each part is already in model space.
void MeshSkeletonObject::apply_pose(MultipartPose& pose, f32 weight)
{
    TARNEL_ASSERT_MSG(pose.part_count() == part_count(), "pose.part_count() == this->part_count()");
    if (pose.part_count() != part_count() || _full_part_xfrm.count() != part_count())
        return;
    update_model();
    const u32 n = part_count();
    // A weight within about a millionth of 1 takes the plain product below and skips the
    // quaternion work. Weights below that are used as given, without clamping.
    if (weight < 1.0f - 0.000001f) {
        // Has to come before pose.xforms() is read in the loop.
        pose.build_xforms();
        for (u32 i = 0; i < n; ++i) {
            const Matrix4& a = _full_part_xfrm[i];
            const Matrix4 t = Matrix4::multiplied(pose.xforms()[i], a);
            Quaternion qa, qt;
            Quaternion::from_matrix4(a, &qa);
            Quaternion::from_matrix4(t, &qt);
            const Quaternion q = ani2::slerp_blend(qa, qt, weight);
            const Vector3 ta = a.get_translation();
            // Position is blended linearly and rotation separately by slerp. At weight 0.25, an x
            // of 2 with a target of 6 gives 2 + 4 * 0.25 = 3.
            const Vector3 p = ta + (t.get_translation() - ta) * weight;
            Matrix4 m;
            Quaternion::to_matrix4(q, &m);
            m.set_translation(p);
            // Written over the model-space matrix, while the parent-relative one stays untouched.
            // The change therefore lasts until the next stale update rebuilds it, and a second
            // call before that builds on this result.
            _full_part_xfrm[i] = m;
        }
    } else {
        for (u32 i = 0; i < n; ++i)
            _full_part_xfrm[i] = Matrix4::multiplied(pose.part_xform(i), _full_part_xfrm[i]);
    }
}

} // namespace tarnel::viz3
