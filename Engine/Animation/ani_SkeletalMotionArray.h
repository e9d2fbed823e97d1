// Skeletal motion arrays: the pose of one skeletal mesh composed from up to 16 motion trees, each
// in a slot with a blend mode ("game.MotionBlend": Override 1, Partial 2, Additive 3,
// ObjspaceAdditive 4). Every owner reports its slot once a frame with a weight; the report that
// completes the expected set composes in slot order (Override, Partial and Additive into the
// working pose, the pose onto the mesh, the meshes that share its skeleton refreshed, then the
// object-space additive slots), and clears the reports.
//
// Contract: the working pose belongs to the mesh's owner and is not reset between compositions.
// remove(slot) clears a slot's motion and expectation (its index stays taken), so the others
// compose without it; a removed slot's reports are ignored. A 17th slot, a 9th target or a slot
// index past the end is reported and ignored. Composition allocates nothing. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/math/Matrix3.h"
#include "Core/math/Matrix4.h"

namespace tarnel::viz3 {
class SkeletalMeshNode;
class MultipartPose;
} // namespace tarnel::viz3

namespace tarnel::ani2 {
class Motion;
}

namespace tarnel::ani {

class SkeletalMotionArray {
public:
    enum Mode : u32 { modeOverride = 1, modePartial = 2, modeAdditive = 3, modeObjspaceAdditive = 4 };
    static constexpr u32 MaxSlots = 16;
    static constexpr u32 MaxTargets = 8;

    struct Slot {
        ani2::Motion* motion = nullptr;
        u32 mode = 0;
        f32 weight = 0.0f;
    };

    SkeletalMotionArray() = default;

    void reset_slots();
    void init(viz3::SkeletalMeshNode* object, viz3::MultipartPose* pose);
    // The new slot's index, or -1 when all 16 are taken.
    i32 add(u32 mode, ani2::Motion* motion);
    // Forgets the slot's motion and expectation; other slots keep their indices.
    void remove(u32 slot_i);
    void report(u32 slot_i, f32 weight);

    void add_target(viz3::SkeletalMeshNode* mesh);
    void remove_target(viz3::SkeletalMeshNode* mesh);
    void clear_targets() { _targets.clear(); }

    const Matrix4& object_transform() const;
    Matrix3 world_rotation() const;

    u32 slot_count() const { return _slots.count(); }
    const Slot& slot(u32 i) const { return _slots[i]; }
    u32 target_count() const { return _targets.count(); }
    u32 expected() const { return _expected; }
    u32 reported() const { return _reported; }
    viz3::SkeletalMeshNode* object() const { return _object; }
    viz3::MultipartPose* pose() const { return _pose; }

private:
    void compose();

    viz3::SkeletalMeshNode* _object = nullptr;
    CArray<viz3::SkeletalMeshNode*, MaxTargets> _targets;
    viz3::MultipartPose* _pose = nullptr;
    CArray<Slot, MaxSlots> _slots;
    u32 _reported = 0;
    u32 _expected = 0;
};

} // namespace tarnel::ani
