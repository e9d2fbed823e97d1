// Multipart objects: anything made of named, transformable parts in a hierarchy (a skeleton's
// bones), which scene nodes can hang on by part name, and the pose record that animation fills.
//
// Contract: an implementation supplies the part accessors; the base looks parts up by name and
// gives each part's model-space transform, optionally with the motive correction (every part
// but the motive one expressed relative to the motive part's position). part_xform answers a
// reference into a per-object cache that the next call for the same part overwrites: copy it
// before asking again. Up to four trackers turn one part each toward a target point, blended by
// a weight; a fifth, or one on a part that does not resolve, is refused with an error on
// "MultiPartObject3D". part_index answers -1 for any name it cannot resolve, so that no other
// negative value reaches a part array. A pose holds rotations, positions and the transforms built
// from them in one 16-byte-aligned block from "StdMem"; operations on a pose of another part
// count do nothing.
// Main thread only; nothing is locked.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"

#include <cstring>

namespace tarnel::viz3 {

class MultiPartObject3D {
public:
    static constexpr const char* Channel = "MultiPartObject3D";
    static constexpr u8 FlagMotive = 0x01;
    static constexpr u32 MaxTrackers = 4;
    // Values of the registered enumeration "Axis": the tracked part turns about that axis only.
    enum Axis : i32 { axisX = 0, axisY = 1, axisZ = 2, axisNone = 4 };

    struct Tracker {
        Vector3 target;
        i32 part = -1;
        Matrix4 aim_offset; // inverse of the reference matrix given when the tracker was added
        i32 axis = axisNone;
        u8 used = 0;
        u8 enabled = 0;
    };

    MultiPartObject3D() = default;
    virtual ~MultiPartObject3D() = default;
    MultiPartObject3D(const MultiPartObject3D&) = delete;
    MultiPartObject3D& operator=(const MultiPartObject3D&) = delete;

    virtual u32 part_count() const = 0;
    virtual const char* part_name(u32 i) const = 0;
    // The first part whose name equals name exactly, -1 when none (also for a null or empty name).
    virtual i32 part_index(const char* name) const
    {
        if (name == nullptr || name[0] == 0)
            return -1;
        const u32 n = part_count();
        for (u32 i = 0; i < n; ++i) {
            const char* p = part_name(i);
            if (p != nullptr && std::strcmp(p, name) == 0)
                return i32(i);
        }
        return -1;
    }
    virtual const char* part_label(u32 i) const = 0;
    virtual const Vector3& zero_vector() const
    {
        static const Vector3 zero;
        return zero;
    }
    // -1 for a root part.
    virtual i32 parent_index(u32 i) const = 0;
    virtual i32 part_mirror(u32 i) const
    {
        (void)i;
        return -1;
    }
    virtual bool is_up_to_date() const = 0;
    virtual const Matrix4& rest_part_xform(u32 i) const = 0;
    // Part i relative to its parent part.
    virtual Matrix4& local_part_xform(u32 i) = 0;
    virtual void set_part_xform(u32 i, const Matrix4& m) = 0;
    virtual void set_part_xforms(const Matrix4* xforms) = 0;
    virtual void hook(void* arg) { (void)arg; }
    // Part i in model space, brought up to date first.
    virtual const Matrix4& full_part_xform(u32 i) = 0;

    // Turns the motive correction on or off with part_i as the motive part.
    void set_motive_part(bool on, i32 part_i)
    {
        TARNEL_ASSERT_MSG(part_i < i32(part_count()), "motive_part_i < part_count()");
        _flags = on ? u8(_flags | FlagMotive) : u8(_flags & ~FlagMotive);
        _motive_part = part_i;
    }
    i32 motive_part() const { return _motive_part; }
    bool motive_correction() const { return (_flags & FlagMotive) != 0; }

    // Part i's model-space transform, with the motive part's position taken out of every other
    // part while the correction is on.
    const Matrix4& part_xform(u32 i);

    // Tracks the part of that name; reference is the part's reference frame (its inverse is the
    // aim offset). The tracker's index, or -1 when all four are in use. A name that does not
    // resolve is logged and leaves the returned tracker free.
    i32 add_tracker(const char* name, const Matrix4& reference, i32 axis);
    void enable_tracker(u32 i)
    {
        if (i < MaxTrackers)
            _trackers[i].enabled = 1;
    }
    void disable_tracker(u32 i)
    {
        if (i < MaxTrackers)
            _trackers[i].enabled = 0;
    }
    // Turns tracker i's part toward target (world space) under the object's world transform,
    // by weight (1 aims fully); nothing for a free or disabled tracker or an index past 3.
    void update_tracker(u32 i, const Matrix4& world, const Vector3& target, f32 weight);
    // The tracker's last target; the zero vector for an index past 3 or a free tracker.
    Vector3 tracker_point(u32 i) const
    {
        if (i >= MaxTrackers || !_trackers[i].used)
            return Vector3();
        return _trackers[i].target;
    }
    const Tracker& tracker(u32 i) const { return _trackers[i < MaxTrackers ? i : 0]; }

private:
    i32 _motive_part = -1;
    u8 _flags = 0;
    Array<Matrix4> _cache;
    Tracker _trackers[MaxTrackers];
};

// A pose: per part a rotation, a position and the transform built from them.
class MultipartPose {
public:
    MultipartPose() = default;
    // A pose of n parts, reset.
    explicit MultipartPose(u32 n)
    {
        if (resize_to(n))
            reset();
    }
    ~MultipartPose() { release(); }
    MultipartPose(const MultipartPose&) = delete;
    MultipartPose& operator=(const MultipartPose&) = delete;

    u32 part_count() const { return _part_count; }
    // Sizes the pose to n parts; the contents are unset after a change of count. False (an
    // empty pose) without memory.
    bool resize_to(u32 n);
    // Identity transforms, rotations (0, 0, 0, 1), zero positions.
    void reset();
    // Frees the block; 0 parts.
    void release();
    // The same under the names the entity parts use.
    bool resize(u32 n) { return resize_to(n); }
    void release_storage() { release(); }
    // Copies another pose of the same part count (transforms, rotations, positions); another
    // count is reported and changes nothing (false).
    bool copy_from(const MultipartPose& other);
    // Sizes this pose to the other's count, then copies it; false without memory.
    bool assign(const MultipartPose& other) { return resize_to(other._part_count) && copy_from(other); }

    void set_part(u32 part_i, f32 qx, f32 qy, f32 qz, f32 qw, f32 px, f32 py, f32 pz);
    void set_part(u32 part_i, const Quaternion& q, const Vector3& p)
    {
        set_part(part_i, q.x, q.y, q.z, q.w, p.x, p.y, p.z);
    }
    // Rebuilds transform i from rotation i and position i and answers it.
    Matrix4& part_xform(u32 part_i);
    // Rebuilds every transform.
    void build_xforms();

    Quaternion& rotation(u32 part_i);
    Vector3& position(u32 part_i);
    // Part part_i only: rotation slerped toward q by weight (clamped), position moved by weight
    // (not clamped) toward p.
    void blend_part(u32 part_i, f32 weight, const Quaternion& q, const Vector3& p);
    // blended = from blended toward to by t (clamped): rotations by normalised linear blend,
    // positions linearly. Poses of other part counts: reported, nothing written.
    static void blend_poses(const MultipartPose& from, const MultipartPose& to, f32 t, MultipartPose* blended);
    // target = source on top of target: rotation source x target, position source + target.
    static void add_pose(const MultipartPose& source, MultipartPose* target);

    Quaternion* rotations() { return _rotations; }
    const Quaternion* rotations() const { return _rotations; }
    Vector3* positions() { return _positions; }
    const Vector3* positions() const { return _positions; }
    Matrix4* xforms() { return _xforms; }
    const Matrix4* xforms() const { return _xforms; }

private:
    bool allocate(u32 n);

    u32 _part_count = 0;
    Matrix4* _xforms = nullptr;
    Quaternion* _rotations = nullptr;
    Vector3* _positions = nullptr;
    void* _block = nullptr;
};

} // namespace tarnel::viz3
