// The SkeletalTracker part: description, tracker set-up and the per-frame aim and weight.
#include "Engine/Game/parts/g_EntityPart_SkeletalTracker.h"

#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Visualization30/v3_SkeletalMesh.h"

namespace tarnel::game {

namespace {

// Stays null until a table is installed; init then leaves the part inactive, and update hands
// nothing over.
const SkeletalTrackerOps* g_tracker_ops = nullptr;

} // namespace

void set_skeletal_tracker_ops(const SkeletalTrackerOps* ops)
{
    g_tracker_ops = ops;
}
const SkeletalTrackerOps* skeletal_tracker_ops()
{
    return g_tracker_ops;
}

const SkeletalTrackerOps& SkeletalMeshNodeTrackerOps()
{
    // Indices are signed here so that add_tracker can report -1, while the node takes unsigned
    // ones. The casts rely on init never making a part active with -1.
    static const SkeletalTrackerOps ops = {
        [](void* mesh, const char* bone, u32 axis) {
            return static_cast<viz3::SkeletalMeshNode*>(mesh)->add_tracker(bone, i32(axis));
        },
        [](void* mesh, i32 tracker, bool on) {
            static_cast<viz3::SkeletalMeshNode*>(mesh)->enable_tracker(u32(tracker), on);
        },
        [](void* mesh, i32 tracker) {
            return static_cast<viz3::SkeletalMeshNode*>(mesh)->tracker_target(u32(tracker));
        },
        [](void* mesh, i32 tracker, const Vector3& target, f32 weight) {
            static_cast<viz3::SkeletalMeshNode*>(mesh)->set_tracker(u32(tracker), target, weight);
        },
    };
    return ops;
}

void SkeletalTrackerPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("target", &Desc::target, "", "", "SkeletalMesh part-ID");
    t.add("bone_name", &Desc::bone_name, "");
    t.add_enum("axis", &Desc::axis, "Axis", "none");
    t.add("targetting_duration", &Desc::targetting_duration, 0.3f);
    t.add("blend_duration", &Desc::blend_duration, 0.3f);
}

void SkeletalTrackerPart::Desc::register_types()
{
    da::register_types<Desc>();
}

SkeletalTrackerPartClass& SkeletalTrackerPartClass::instance()
{
    static SkeletalTrackerPartClass part_class;
    return part_class;
}

Handle SkeletalTrackerPart::handle() const
{
    return SkeletalTrackerPool::handle_of(this);
}

void SkeletalTrackerPart::init(const Desc& d, viz3::Node3D*, EntityScene*)
{
    // Only the address is kept, and update reads both durations through it each frame, so the
    // description must outlive the part.
    desc = &d;
    // Cleared before any early return, so a reused record cannot stay active with its former mesh
    // and tracker.
    state = 0;
    tracker = -1;
    mesh = nullptr;
    Handle part = InvalidHandle;
    GetPart(&part, GetPartOwnerV(handle()), d.target);
    if (part != InvalidHandle) {
        Event query("GetSkeletalMesh");
        mesh = QueryPart(part, query);
    }
    const SkeletalTrackerOps* ops = g_tracker_ops;
    if (mesh == nullptr || ops == nullptr) {
        log::warning(Channel, "part \"%s\" gives no skeletal mesh, tracker of \"%s\" inactive\n", d.target.c_str(),
                     d.bone_name.c_str());
        return;
    }
    tracker = ops->add_tracker(mesh, d.bone_name.c_str(), d.axis.value());
    if (tracker == -1)
        return;
    weight_scale = 1.0f;
    aim_time = 0.0f;
    // Start and target are both the tracker's present target, so the aim stays put whatever the
    // ratio until one of them is changed.
    start = target = ops->tracker_target(mesh, tracker);
    blend_time = 0.0f;
    // Active without On or Blending makes update pass weight 0, so enabling the tracker does not
    // yet turn the bone.
    state = Active;
    ops->enable_tracker(mesh, tracker, true);
}

void SkeletalTrackerPart::update(f32 dt)
{
    if (desc == nullptr)
        return;
    const f32 aim_span = desc->targetting_duration;
    // The clamp stops the aim at the target: with a span of 0.3, a time of 0.15 gives a ratio of
    // 0.5, and later frames stay at 1.
    aim_time = Mathf::clamp(aim_time + dt, 0.0f, aim_span);
    // A duration of no length aims at the target at once.
    const f32 ratio = aim_span > Mathf::Epsilon ? aim_time / aim_span : 1.0f;
    const Vector3 aim = start + (target - start) * ratio;
    const SkeletalTrackerOps* ops = g_tracker_ops;
    if (!is_active() || ops == nullptr)
        return;

    f32 w = 1.0f;
    const bool on = (state & On) != 0;
    if (state & Blending) {
        // Counts on from whatever blend_time holds, so it must be 0 when Blending is set for the
        // blend to take its full length.
        blend_time += dt;
        const f32 span = desc->blend_duration;
        // A blend of no length ends at once, fully in or fully out.
        const f32 part = span > Mathf::Epsilon ? blend_time / span : 2.0f;
        if (on) {
            w = part;
            // The 2.0 of a blend without length lands here on its first frame; it is cut to 1 and
            // the blend ends.
            if (w > 1.0f) {
                w = 1.0f;
                state &= u8(~Blending);
            }
        } else {
            // Fading out mirrors fading in: a quarter of the way through, the weight is 0.75
            // before smoothing. Once Blending is cleared, the branch for a tracker that is not on
            // keeps the weight at 0.
            w = 1.0f - part;
            if (w < Mathf::Epsilon) {
                if (!(span > Mathf::Epsilon))
                    w = 0.0f;
                state &= u8(~Blending);
            }
        }
    } else if (!on) {
        w = 0.0f;
    }
    // The scale is applied after the smoothing, so 0.5 halves the weight without changing the
    // shape of the blend.
    w = weight_scale * Mathf::smooth_step(w, 0.0f, 1.0f);
    ops->set_tracker(mesh, tracker, aim, w);
}

} // namespace tarnel::game
