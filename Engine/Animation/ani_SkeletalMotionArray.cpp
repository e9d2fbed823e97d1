// Skeletal motion arrays: slots, reports and the composition of a mesh's pose.
#include "Engine/Animation/ani_SkeletalMotionArray.h"

#include "Core/log/Assert.h"
#include "Engine/Animation/ani_Motion.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"

namespace tarnel::ani {

// Keeps the object, the pose and the targets, so slots can be added again without another init.
void SkeletalMotionArray::reset_slots()
{
    _slots.clear();
    _reported = 0;
    _expected = 0;
}

void SkeletalMotionArray::init(viz3::SkeletalMeshNode* object, viz3::MultipartPose* pose)
{
    _object = object;
    _pose = pose;
}

// Needs init first: without an object and a pose nothing is added. The new slot is expected at
// once, so composition waits for its report even if that brings weight 0.
i32 SkeletalMotionArray::add(u32 mode, ani2::Motion* motion)
{
    if (_object == nullptr || _pose == nullptr)
        return -1;
    TARNEL_ASSERT_MSG(_slots.count() < MaxSlots, "_size < MaxSize");
    if (_slots.count() >= MaxSlots)
        return -1;
    Slot s;
    s.motion = motion;
    s.mode = mode;
    const u32 i = _slots.count();
    _slots.push_back(s);
    _expected |= 1u << i;
    return i32(i);
}

void SkeletalMotionArray::remove(u32 slot_i)
{
    TARNEL_ASSERT_MSG(slot_i < _slots.count(), "i<_size");
    if (slot_i >= _slots.count())
        return;
    _slots[slot_i].motion = nullptr;
    _slots[slot_i].weight = 0.0f;
    _expected &= ~(1u << slot_i);
    _reported &= ~(1u << slot_i);
}

void SkeletalMotionArray::report(u32 slot_i, f32 weight)
{
    if (_object == nullptr || _pose == nullptr)
        return;
    TARNEL_ASSERT_MSG(slot_i < _slots.count(), "i<_size");
    if (slot_i >= _slots.count() || !(_expected & (1u << slot_i)))
        return;
    _slots[slot_i].weight = weight;
    _reported |= 1u << slot_i;
    // Both masks hold bit i for slot i. With slots 0, 1 and 2 expected is 0b111: reports from 0
    // and 2 give 0b101 and wait, the one from 1 makes 0b111 and composes.
    if (_reported == _expected)
        compose();
}

void SkeletalMotionArray::compose()
{
    for (const Slot& s : _slots) {
        // Written as a negated comparison so that a NaN weight is skipped too.
        if (s.motion == nullptr || s.motion->is_empty() || !(s.weight > Mathf::Epsilon) || _pose == nullptr)
            continue;
        switch (s.mode) {
        case modeOverride:
            // A tree changed since its last validation can pass is_empty and then be emptied by
            // evaluate, hence the null test.
            if (const viz3::MultipartPose* root = s.motion->evaluate())
                _pose->copy_from(*root);
            break;
        case modePartial:
            if (s.weight < 1.0f)
                s.motion->blend_root_pose(s.weight, *_pose);
            else
                s.motion->write_root_pose(*_pose);
            break;
        case modeAdditive:
            if (const viz3::MultipartPose* root = s.motion->evaluate())
                viz3::MultipartPose::add_pose(*root, _pose);
            break;
        // Object-space additive slots pass through here: they act on the mesh itself, so they wait
        // until set_pose has written the working pose.
        default: break;
        }
    }
    if (_object != nullptr && _pose != nullptr)
        _object->set_pose(*_pose);
    for (viz3::SkeletalMeshNode* t : _targets)
        if (t != nullptr)
            t->refresh();
    for (const Slot& s : _slots) {
        if (s.mode != modeObjspaceAdditive || s.motion == nullptr || s.motion->is_empty() ||
            !(s.weight > Mathf::Epsilon) || _object == nullptr)
            continue;
        if (viz3::MultipartPose* root = s.motion->evaluate())
            _object->apply_objspace_pose(*root, s.weight);
    }
    // Weights may stay: each expected slot must report a new one before the next composition.
    _reported = 0;
}

void SkeletalMotionArray::add_target(viz3::SkeletalMeshNode* mesh)
{
    TARNEL_ASSERT_MSG(_targets.count() < MaxTargets, "_size < MaxSize");
    if (_targets.count() < MaxTargets)
        _targets.push_back(mesh);
}

void SkeletalMotionArray::remove_target(viz3::SkeletalMeshNode* mesh)
{
    for (u32 i = 0; i < _targets.count(); ++i) {
        if (_targets[i] != mesh)
            continue;
        // Closes the gap and keeps the order: removing A from A, B, C gives B, C, C, then the
        // count drops to 2. A mesh added twice loses only its first entry.
        for (u32 k = i; k + 1 < _targets.count(); ++k)
            _targets[k] = _targets[k + 1];
        _targets.set_count(_targets.count() - 1);
        return;
    }
}

const Matrix4& SkeletalMotionArray::object_transform() const
{
    // Static because the caller gets a reference that must outlive this call.
    static const Matrix4 identity;
    return _object != nullptr ? _object->local_xform() : identity;
}

Matrix3 SkeletalMotionArray::world_rotation() const
{
    if (_object == nullptr)
        return Matrix3();
    Matrix3 m;
    Quaternion::to_matrix3(_object->world_rotation(), &m);
    return m;
}

} // namespace tarnel::ani
