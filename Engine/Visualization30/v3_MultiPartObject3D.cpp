// Multipart objects: the motive-corrected part transforms, the trackers, and the pose block.
#include "Engine/v3_MultiPartObject3D.h"

#include "Core/base/Allocator.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Animation/ani_Channel.h"

#include <cstdlib>
#include <new>

namespace tarnel::viz3 {

// In motive mode the motive part's translation is taken out of the other parts, while the motive
// part keeps its own. The corrected result lives in _cache, where the next call for the same part
// overwrites it, so callers that need it longer copy it.
const Matrix4& MultiPartObject3D::part_xform(u32 i)
{
    if (!motive_correction())
        return full_part_xform(i);
    const u32 n = part_count();
    // The cache follows the part count. When it cannot be resized, the uncorrected transform is
    // answered instead.
    if (_cache.count() != n && !_cache.resize(n))
        return full_part_xform(i);
    if (i >= n)
        return full_part_xform(i);
    Matrix4& out = _cache[i];
    // The transform is copied before the motive part is asked for, so nothing depends on the first
    // reference outliving the second call.
    out = full_part_xform(i);
    if (_motive_part >= 0 && u32(_motive_part) < n && i32(i) != _motive_part) {
        const Vector3 p = full_part_xform(u32(_motive_part)).get_translation();
        out.translate(-p.x, -p.y, -p.z);
    }
    return out;
}

i32 MultiPartObject3D::add_tracker(const char* name, const Matrix4& reference, i32 axis)
{
    const char* shown = name != nullptr ? name : "";
    u32 slot = MaxTrackers;
    for (u32 i = 0; i < MaxTrackers && slot == MaxTrackers; ++i)
        if (!_trackers[i].used)
            slot = i;
    if (slot == MaxTrackers) {
        log::error(Channel, "can't have more than %u trackers, tracker for \"%s\" ignored\n", MaxTrackers, shown);
        return -1;
    }
    Tracker& t = _trackers[slot];
    t = Tracker();
    const i32 part = part_index(name);
    // Only a real index names a part: any negative answer leaves the tracker free.
    if (part < 0 || u32(part) >= part_count()) {
        log::error(Channel, "part named \"%s\" not found, tracker ignored\n", shown);
        // The slot number is answered although the slot stays unused: update_tracker skips it, and
        // the next add_tracker may take it again. Only a full set of trackers gives -1.
        return i32(slot);
    }
    t.part = part;
    // Only x, y and z restrict a turn; any other value (the axis matrix would be zeroed) is free.
    t.axis = axis >= axisX && axis <= axisZ ? axis : i32(axisNone);
    t.used = 1;
    // Kept inverted so that update_tracker can multiply it behind the aim: an aim rotation equal
    // to the reference then leaves no turn at all.
    reference.inverted(t.aim_offset);
    return i32(slot);
}

void MultiPartObject3D::update_tracker(u32 i, const Matrix4& world, const Vector3& target, f32 weight)
{
    TARNEL_ASSERT(i < MaxTrackers);
    if (i >= MaxTrackers)
        return;
    Tracker& t = _trackers[i];
    if (!t.used || !t.enabled || t.part < 0 || u32(t.part) >= part_count())
        return;
    const u32 part = u32(t.part);
    const Matrix4 model = part_xform(part);
    const Vector3 p = Matrix4::multiplied(world, model).get_translation();
    const Vector3 to = target - p;
    // A target on the part itself gives no direction, so the part keeps its transform, but the
    // target is still recorded below.
    if (to.length() > Mathf::Epsilon) {
        // Straight up or down has no side from the up vector: from_forward picks another up.
        Matrix4 aim;
        Matrix4::from_forward(aim, to);
        Matrix4 aimed = Matrix4::multiplied(aim, t.aim_offset);
        // The part turns in place: whatever translation the product with aim_offset brought in is
        // replaced by the part's own world position.
        aimed.set_translation(p);
        // Stays the identity for a part without a parent, whose local transform is relative to the
        // object.
        Matrix4 parent_inverse;
        const i32 parent = parent_index(part);
        if (parent >= 0 && u32(parent) < part_count()) {
            const Matrix4 pm = part_xform(u32(parent));
            pm.inverted(parent_inverse);
        }
        Matrix4 world_inverse;
        world.inverted(world_inverse);
        // Takes the world aim back to the parent's space: world is undone first, then the parent's
        // model transform.
        Matrix4 local = Matrix4::multiplied(parent_inverse, Matrix4::multiplied(world_inverse, aimed));
        const Matrix4 current = local_part_xform(part);
        // The axis restriction comes before the blend, so weight scales a turn that is already
        // restricted.
        if (t.axis != axisNone)
            Matrix4::align_axes(t.axis, current, local);
        Matrix4 blended;
        Matrix4::slerp_rotation(current, local, weight, blended);
        set_part_xform(part, blended);
    }
    t.target = target;
}

// --- pose --------------------------------------------------------------------------------------

namespace {

// Rounds up to a multiple of 16: with a 12-byte Vector3, 3 parts need 36 bytes and get 48, while 4
// parts fill 48 exactly.
constexpr size_t pose_positions_size(u32 n)
{
    return (size_t(n) * sizeof(Vector3) + 15) & ~size_t(15);
}

} // namespace

// Overwrites _block without freeing it, so the pose must be empty, as resize_to ensures by calling
// release first. One block holds matrices, then rotations, then positions: for 3 parts with
// 64-byte matrices, 16-byte quaternions and 12-byte vectors they start at 0, 192 and 240, in 288
// bytes.
bool MultipartPose::allocate(u32 n)
{
    const size_t bytes = size_t(n) * (sizeof(Matrix4) + sizeof(Quaternion)) + pose_positions_size(n);
    // The pose's one block comes from "StdMem", where the memory report counts it.
    void* block = mem::std_mem()->alloc_aligned(bytes, 16);
    if (block == nullptr)
        return false;
    _block = block;
    _part_count = n;
    _xforms = static_cast<Matrix4*>(block);
    _rotations = reinterpret_cast<Quaternion*>(static_cast<u8*>(block) + size_t(n) * sizeof(Matrix4));
    _positions =
        reinterpret_cast<Vector3*>(static_cast<u8*>(block) + size_t(n) * (sizeof(Matrix4) + sizeof(Quaternion)));
    // The block is raw memory, so the elements are constructed in place before anything assigns to
    // them.
    for (u32 i = 0; i < n; ++i) {
        new (&_xforms[i]) Matrix4();
        new (&_rotations[i]) Quaternion();
        new (&_positions[i]) Vector3();
    }
    return true;
}

// An equal count keeps the contents; another count discards them. As the old block goes first, a
// failed allocation leaves an empty pose with 0 parts.
bool MultipartPose::resize_to(u32 n)
{
    if (n == _part_count)
        return true;
    release();
    return n == 0 || allocate(n);
}

void MultipartPose::reset()
{
    for (u32 i = 0; i < _part_count; ++i) {
        _xforms[i].make_identity();
        _rotations[i] = Quaternion();
        _positions[i] = Vector3();
    }
}

void MultipartPose::release()
{
    if (_block != nullptr)
        mem::std_mem()->free(_block);
    _block = nullptr;
    _xforms = nullptr;
    _rotations = nullptr;
    _positions = nullptr;
    _part_count = 0;
}

// Does not resize: the caller brings both poses to the same part count first, or nothing is
// copied.
bool MultipartPose::copy_from(const MultipartPose& other)
{
    if (&other == this)
        return true;
    TARNEL_ASSERT_MSG(_part_count == other._part_count, "this->_part_count == src._part_count");
    if (_part_count != other._part_count)
        return false;
    for (u32 i = 0; i < _part_count; ++i) {
        _xforms[i] = other._xforms[i];
        _rotations[i] = other._rotations[i];
        _positions[i] = other._positions[i];
    }
    return true;
}

Quaternion& MultipartPose::rotation(u32 part_i)
{
    // Stands in for a part that does not exist. It is shared by all poses and reset at each bad
    // index, so writes to it reach no pose.
    static Quaternion spare;
    TARNEL_ASSERT_MSG(part_i < _part_count, "part_i < _part_count");
    if (part_i >= _part_count) {
        spare = Quaternion();
        return spare;
    }
    return _rotations[part_i];
}

Vector3& MultipartPose::position(u32 part_i)
{
    static Vector3 spare;
    TARNEL_ASSERT_MSG(part_i < _part_count, "part_i < _part_count");
    if (part_i >= _part_count) {
        spare = Vector3();
        return spare;
    }
    return _positions[part_i];
}

// The weight is used unclamped, unlike in blend_poses. A position of 2 moving toward 10 with
// weight 0.25 becomes 4. The part's matrix follows at the next part_xform or build_xforms.
void MultipartPose::blend_part(u32 part_i, f32 weight, const Quaternion& q, const Vector3& p)
{
    TARNEL_ASSERT_MSG(part_i < _part_count, "part_i < _part_count");
    if (part_i >= _part_count)
        return;
    _rotations[part_i] = Quaternion::slerp(_rotations[part_i], q, weight);
    _positions[part_i] = _positions[part_i] + (p - _positions[part_i]) * weight;
}

void MultipartPose::blend_poses(const MultipartPose& from, const MultipartPose& to, f32 t, MultipartPose* blended)
{
    TARNEL_ASSERT_MSG(from._part_count == to._part_count, "from._part_count == to._part_count");
    TARNEL_ASSERT_MSG(blended && blended->_part_count == from._part_count, "blended->_part_count == from._part_count");
    if (blended == nullptr || from._part_count != to._part_count || blended->_part_count != from._part_count)
        return;
    // Outside 0 to 1 the nearer pose is taken whole: 1.5 counts as 1.
    const f32 k = Mathf::clamp(t, 0.0f, 1.0f);
    for (u32 i = 0; i < from._part_count; ++i) {
        // Part i is computed from part i alone, so blended may be the same object as from or to.
        blended->_rotations[i] = ani2::slerp_blend(from._rotations[i], to._rotations[i], k);
        blended->_positions[i] = from._positions[i] + (to._positions[i] - from._positions[i]) * k;
    }
}

void MultipartPose::add_pose(const MultipartPose& source, MultipartPose* target)
{
    TARNEL_ASSERT_MSG(target, "target");
    TARNEL_ASSERT_MSG(target && source._part_count == target->_part_count, "source._part_count == target->_part_count");
    if (target == nullptr || source._part_count != target->_part_count)
        return;
    for (u32 i = 0; i < source._part_count; ++i) {
        // The source rotation stands on the left, and quaternion products do not commute, so
        // swapping the operands changes the result. Positions are plainly summed, not turned by
        // the source: (1, 0, 0) and (0, 2, 0) give (1, 2, 0).
        target->_rotations[i] = source._rotations[i] * target->_rotations[i];
        target->_positions[i] = source._positions[i] + target->_positions[i];
    }
}

void MultipartPose::set_part(u32 part_i, f32 qx, f32 qy, f32 qz, f32 qw, f32 px, f32 py, f32 pz)
{
    TARNEL_ASSERT_MSG(part_i < _part_count, "part_i < _part_count");
    if (part_i >= _part_count)
        return;
    // The quaternion is stored as passed, without normalizing, so the caller supplies a unit one.
    _rotations[part_i] = Quaternion(qx, qy, qz, qw);
    _positions[part_i] = Vector3(px, py, pz);
}

Matrix4& MultipartPose::part_xform(u32 part_i)
{
    static Matrix4 spare;
    TARNEL_ASSERT_MSG(part_i < _part_count, "part_i < _part_count");
    if (part_i >= _part_count) {
        spare.make_identity();
        return spare;
    }
    // The matrix is derived anew from rotation and position at each call, so edits made through
    // the returned reference are lost at the next one.
    Matrix4& m = _xforms[part_i];
    Quaternion::to_matrix4(_rotations[part_i], &m);
    m.set_translation(_positions[part_i]);
    return m;
}

// Brings the whole matrix array up to date; later changes to rotations or positions need another
// call.
void MultipartPose::build_xforms()
{
    for (u32 i = 0; i < _part_count; ++i)
        part_xform(i);
}

} // namespace tarnel::viz3
