// Multipart objects: anything made of named, transformable parts in a hierarchy (a skeleton's
// bones), which scene nodes can hang on by part name.
//
// Contract: an implementation supplies the part accessors; the base looks parts up by name and
// gives each part's model-space transform, optionally with the motive correction (every part
// but the motive one expressed relative to the motive part's position). part_xform answers a
// reference into a per-object cache that the next call for the same part overwrites: copy it
// before asking again. Main thread only; nothing is locked.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"

#include <cstring>

namespace tarnel::viz3 {

class MultiPartObject3D {
public:
    static constexpr u8 FlagMotive = 0x01;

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
        TARNEL_ASSERT(part_i < i32(part_count()));
        _flags = on ? u8(_flags | FlagMotive) : u8(_flags & ~FlagMotive);
        _motive_part = part_i;
    }
    i32 motive_part() const { return _motive_part; }
    bool motive_correction() const { return (_flags & FlagMotive) != 0; }

    // Part i's model-space transform, with the motive part's position taken out of every other
    // part while the correction is on.
    const Matrix4& part_xform(u32 i)
    {
        if (!motive_correction())
            return full_part_xform(i);
        const u32 n = part_count();
        if (_cache.count() != n && !_cache.resize(n))
            return full_part_xform(i);
        if (i >= n)
            return full_part_xform(i);
        Matrix4& out = _cache[i];
        out = full_part_xform(i);
        if (_motive_part >= 0 && u32(_motive_part) < n && i32(i) != _motive_part) {
            const Vector3 p = full_part_xform(u32(_motive_part)).get_translation();
            out.translate(-p.x, -p.y, -p.z);
        }
        return out;
    }

private:
    i32 _motive_part = -1;
    u8 _flags = 0;
    Array<Matrix4> _cache;
};

} // namespace tarnel::viz3
