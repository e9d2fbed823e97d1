// Clip animations: one "Animation2" clip played on one multipart object (a skeleton). Binding
// matches the object's parts to the clip's nodes by name once (or by their mirror parts); the
// animation then advances its own clip time, keeps one channel-set state per animated part,
// samples the clip into a pose (every part, or only the animated ones) and reports root motion,
// the movement of the clip's motive node between two advances.
//
// Contract: the clip must stay loaded while the animation uses it (the records point into its
// channel sets). Binding allocates; advancing and sampling allocate nothing but a pose resize.
// A clip that animates no part is logged on "ani2::Animation" and still bound (the rest pose).
// Time only moves forward; a caller that needs a time resets and advances. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Quaternion.h"
#include "Engine/Animation/ani_ChannelSet.h"

namespace tarnel::viz3 {
class MultiPartObject3D;
class MultipartPose;
} // namespace tarnel::viz3

namespace tarnel::ani2 {

class Clip;

class Animation {
public:
    static constexpr const char* Channel = "ani2::Animation";

    struct Record {
        Record() : states(mem::std_mem()) {}
        const ChannelSet* set = nullptr;
        ChannelSet::State states;
        Matrix4 rest;
        Quaternion rest_rotation;
        bool animated = false;
    };

    Animation();
    virtual ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    // Binds the "Animation2" clip of that name; false (nothing logged) when it is not loaded.
    bool bind(viz3::MultiPartObject3D* obj, const char* clip_name, f32 rate, bool mirror);
    bool bind_clip(viz3::MultiPartObject3D* obj, const Clip* clip, f32 rate, bool mirror);
    void reset();
    void set_looped(bool looped) { _looped = looped; }
    bool is_looped() const { return _looped; }
    // Moves the clip time by dt x rate; out_delta (may be null) receives the motive's movement.
    void advance(f32 dt, Vector3* out_delta);
    void sample(viz3::MultipartPose& pose) const;
    // Only the animated parts other than the motive part: written, or blended by weight (clamped).
    void write_partial(viz3::MultipartPose& pose) const { partial(pose, false, 1.0f); }
    void blend_partial(f32 weight, viz3::MultipartPose& pose) const { partial(pose, true, weight); }

    f32 normalized_time() const;
    // Duration over rate (0 for a rate of 1e-6 or less).
    f32 effective_duration() const { return _rate > Mathf::Epsilon ? _duration / _rate : 0.0f; }
    bool is_finished() const { return !_looped && _time - _duration > -Mathf::Epsilon; }
    Vector3 motive_displacement() const { return _motive_end - _motive_start; }
    f32 time() const { return _time; }
    f32 duration() const { return _duration; }
    f32 rate() const { return _rate; }
    u32 part_count() const { return _part_count; }
    u32 motive_part() const { return _motive_part; }
    u32 record_count() const { return _records.count(); }
    const Record& record(u32 i) const { return _records[i]; }
    bool is_mirrored() const { return _mirrored; }
    const Vector3& motive_start() const { return _motive_start; }
    const Vector3& motive_end() const { return _motive_end; }

private:
    void record_pose(const Record& r, Quaternion* q, Vector3* p) const;
    void partial(viz3::MultipartPose& pose, bool blend, f32 weight) const;

    u32 _layout = 1;
    f32 _rate = 1.0f;
    f32 _duration = 0.0f;
    Array<Record> _records;
    u32 _part_count = 0;
    bool _looped = false;
    bool _mirrored = false;
    Vector3 _motive_start;
    Vector3 _motive_end;
    bool _first_update = true;
    f32 _time = 0.0f;
    u32 _motive_part = 0;
    Vector3 _previous_motive;
};

} // namespace tarnel::ani2
