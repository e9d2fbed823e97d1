// Clip animations: binding by part name, advancing with root motion, sampling into poses.
#include "Engine/Animation/ani_Animation.h"

#include "Core/base/Handle.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Animation/ani_Clip.h"
#include "Engine/v3_MultiPartObject3D.h"

#include <cmath>

namespace tarnel::ani2 {

// Plays one clip on the parts of one object. Binding builds a record per part, with the part's
// rest transform and the channel set of the clip node that matches it by name. Each advance moves
// the clip time and the channel states together and measures how far the motive's translation went
// since the previous one; sampling only reads those states to fill a pose. A successful bind has
// to come first, and it ends in a reset that puts time, states and root motion back at the start.
Animation::Animation() : _records(mem::std_mem()) {}

Animation::~Animation() = default;

bool Animation::bind(viz3::MultiPartObject3D* obj, const char* clip_name, f32 rate, bool mirror)
{
    TARNEL_ASSERT_MSG(obj, "obj");
    const Clip* clip = Clip::resolve(Clip::find(clip_name));
    if (clip == nullptr || obj == nullptr)
        return false;
    return bind_clip(obj, clip, rate, mirror);
}

bool Animation::bind_clip(viz3::MultiPartObject3D* obj, const Clip* clip, f32 rate, bool mirror)
{
    TARNEL_ASSERT_MSG(obj, "obj");
    TARNEL_ASSERT_MSG(clip, "clip");
    if (obj == nullptr || clip == nullptr)
        return false;
    const i32 motive_node = clip->motive_node();
    // A clip without a motive node (a negative index) takes part 0 as its motive.
    _motive_part = motive_node >= 0 ? u32(motive_node) : 0u;
    _layout = clip->layout();
    _rate = rate;
    _duration = 0.0f;
    const u32 n = obj->part_count();
    _records.clear();
    if (!_records.resize(n))
        return false;
    bool matched_motive = false, any = false;
    for (u32 i = 0; i < n; ++i) {
        Record& r = _records[i];
        u32 named = i;
        // When mirrored, part i is driven by the node named after its mirror part, while the rest
        // transform stored below stays its own. A part without a valid partner keeps its own name.
        if (mirror) {
            const i32 m = obj->part_mirror(i);
            if (m >= 0 && u32(m) < n)
                named = u32(m);
        }
        const i32 node = clip->node_index(obj->part_name(named));
        r.rest = obj->rest_part_xform(i);
        Quaternion::from_matrix4(r.rest, &r.rest_rotation);
        r.set = nullptr;
        r.animated = false;
        if (node < 0)
            continue;
        r.animated = true;
        r.set = clip->node_channels(u32(node));
        r.set->init_state(&r.states);
        // The longest bound channel set gives the duration, so nodes that match no part do not
        // lengthen it.
        _duration = Mathf::max(_duration, r.set->duration());
        any = true;
        if (node == motive_node) {
            _motive_part = i;
            matched_motive = true;
        }
    }
    // The motive node matches no part here, so it gets an extra record at index n. That record
    // advances with the others and drives the root motion, but lies outside the part count that
    // the pose loops use.
    if (motive_node >= 0 && !matched_motive) {
        Record extra;
        extra.animated = true;
        extra.set = clip->node_channels(u32(motive_node));
        extra.set->init_state(&extra.states);
        if (_records.push_back(extra, 8) < 0)
            return false;
        _motive_part = n;
    }
    _part_count = n;
    _mirrored = mirror;
    if (!any)
        log::error(Channel, "there's no nodes in clip affecting obj\n");
    _motive_start = Vector3();
    _motive_end = Vector3();
    if (_motive_part < _records.count() && _records[_motive_part].set != nullptr) {
        const ChannelSet& set = *_records[_motive_part].set;
        ChannelSet::State probe;
        // A separate state runs through the whole set to find both ends of the motive's path, so
        // the records' own states are not moved.
        set.init_state(&probe);
        Clip::node_translation(&_motive_start, set, probe, _layout);
        set.advance(set.duration(), &probe);
        Clip::node_translation(&_motive_end, set, probe, _layout);
    }
    reset();
    return true;
}

void Animation::reset()
{
    for (Record& r : _records)
        if (r.set != nullptr)
            r.set->init_state(&r.states);
    _time = 0.0f;
    _first_update = true;
}

void Animation::advance(f32 dt, Vector3* out_delta)
{
    // This exit leaves out_delta unwritten, so the caller's value stays in it.
    if (_duration < Mathf::Epsilon || dt < Mathf::Epsilon)
        return;
    f32 step = dt * _rate;
    _time += step;
    if (_looped && _time > _duration) {
        // As many whole durations as the time has passed (a remainder, so a huge step never loops
        // for long); a time on a multiple of the duration stands at the end.
        _time = std::fmod(_time, _duration);
        if (_time <= 0.0f)
            _time = _duration;
        // Cursors only move forward, so after a wrap the states restart and replay the whole
        // wrapped time. With a duration of 2, a time of 1.5 and a step of 1, the time becomes 2.5,
        // wraps to 0.5, and the step becomes 0.5.
        for (Record& r : _records)
            if (r.animated && r.set != nullptr)
                r.set->init_state(&r.states);
        step = _time;
    }
    for (Record& r : _records)
        if (r.animated && r.set != nullptr)
            r.set->advance(step, &r.states);
    Vector3 current;
    if (_motive_part < _records.count() && _records[_motive_part].set != nullptr)
        Clip::node_translation(&current, *_records[_motive_part].set, _records[_motive_part].states, _layout);
    // The first movement after a reset is measured from the clip's start, not from the position
    // left by earlier playback.
    if (_first_update) {
        _previous_motive = _motive_start;
        _first_update = false;
    }
    if (out_delta != nullptr) {
        // On a path of 10 along x, going from 9 to 1 over the wrap gives -8 here; adding the path
        // below turns it into 2.
        Vector3 delta = current - _previous_motive;
        const Vector3 whole = motive_displacement();
        // Wrapped during this step: the motive jumped back by its whole path.
        if (_looped && Vector3::dot(delta, whole) < 0.0f)
            delta = delta + whole;
        *out_delta = delta;
    }
    _previous_motive = current;
}

f32 Animation::normalized_time() const
{
    if (_duration <= Mathf::Epsilon)
        return 0.0f;
    // An unlooped time keeps growing past the end, and the clamp holds the result at 1.
    return Mathf::clamp(_time, 0.0f, _duration) / _duration;
}

// Needs a record with a channel set; both callers check that first.
void Animation::record_pose(const Record& r, Quaternion* q, Vector3* p) const
{
    Clip::node_rotation(q, *r.set, r.states, _layout);
    Clip::node_translation(p, *r.set, r.states, _layout);
}

void Animation::sample(viz3::MultipartPose& pose) const
{
    if (!pose.resize_to(_part_count))
        return;
    for (u32 i = 0; i < _part_count; ++i) {
        const Record& r = _records[i];
        // Starting from the rest transform gives parts without a channel set their rest pose.
        Quaternion q = r.rest_rotation;
        Vector3 p = r.rest.get_translation();
        if (r.animated && r.set != nullptr) {
            record_pose(r, &q, &p);
            if (_mirrored) {
                // Reflects the part in the plane x = 0. Negating x and w gives the same rotation
                // as negating y and z, because q and -q are one rotation.
                p.x = -p.x;
                q.x = -q.x;
                q.w = -q.w;
            }
        }
        pose.set_part(i, q, p);
    }
}

void Animation::partial(viz3::MultipartPose& pose, bool blend, f32 weight) const
{
    if (!pose.resize_to(_part_count))
        return;
    const f32 w = Mathf::clamp(weight, 0.0f, 1.0f);
    for (u32 i = 0; i < _part_count; ++i) {
        const Record& r = _records[i];
        // Skipped parts are not written here, so they do not receive the clip's values or the rest
        // pose.
        if (!r.animated || r.set == nullptr || i == _motive_part)
            continue;
        Quaternion q;
        Vector3 p;
        record_pose(r, &q, &p);
        if (blend)
            pose.blend_part(i, w, q, p);
        else
            pose.set_part(i, q, p);
    }
}

} // namespace tarnel::ani2
