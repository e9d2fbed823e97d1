/*
 * Plays motions on a skeletal mesh part of the same entity. A motion name is resolved to a
 * description, from which a tree of clip and blend nodes is built in the part's own motion object;
 * the mesh's motion array is given that object's address in one slot. Each update advances the
 * tree, raises the time-point events that were passed, may move the entity by the animation's own
 * displacement, and reports a weight for the slot. Nothing can be built before the target is
 * bound, so binding is tried at creation and again at each update until it succeeds.
 */
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"

#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Engine/Animation/ani_SkeletalMotionArray.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_MeshPartOps.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"

#include <cmath>

namespace tarnel::game {

namespace {

using MotionDesc = KeyframedMotionDesc;
constexpr f32 Epsilon = 0.000001f;
constexpr f32 AdvanceStep = 1.0f / 15.0f;
// An old pose and a transition beside the new nodes must fit the tree's 16.
constexpr u32 MaxCrossFadeNodes = ani2::Motion::MaxNodes - 2;

// The live record of a handle, or null after the "inst" report.
KeyframedMotionPart* live_part(Handle part)
{
    // The invalid handle is tested first, so the pool is never asked about it.
    if (part == InvalidHandle || !KeyframedMotionPool::is_valid(part)) {
        core::report_assertion("inst", "", __FILE__, __LINE__, false);
        return nullptr;
    }
    return KeyframedMotionPool::get(part);
}

const char* node_type_name(const da::EnumValue& type)
{
    const char* text = type.name();
    return text != nullptr ? text : "?";
}

// Null means a clip that is not loaded or an unknown type; the caller tells them apart by the
// entry's type. The looped flag reaches clip nodes alone.
ani2::Motion::Node* add_tree_node(ani2::Motion& motion, const MotionDesc::Node& entry, bool looped)
{
    switch (entry.type.value()) {
    case MotionDesc::nodeAnimation: return motion.add_clip_node(entry.rc_name.c_str(), looped, 1.0f);
    case MotionDesc::nodeAnimationByVelocity: return motion.add_animation_by_velocity_node();
    case MotionDesc::nodeAnimationByParam1: return motion.add_animation_by_param1_node();
    case MotionDesc::nodeDirectionalBlendXZ: return motion.add_directional_blend_xz_node();
    case MotionDesc::nodeParam1Blend: return motion.add_param1_blend_node();
    case MotionDesc::nodeParamXBlend: return motion.add_param_x_blend_node();
    default: return nullptr;
    }
}

// The passed range is half open, so a point on the border of two updates fires once: going from
// 0.2 to 0.3 hits 0.2 now and leaves 0.3 to the next update. A smaller post means the phase
// wrapped: 0.9 to 0.1 hits both 0.95 and 0.05. A point at 1 would never lie below post, so it is
// taken when post itself arrives at 1.
bool time_point_hit(f32 t, f32 pre, f32 post)
{
    if (post > pre)
        return (pre <= t && t < post) || (std::fabs(post - 1.0f) < Epsilon && std::fabs(t - 1.0f) < Epsilon);
    if (post < pre)
        return (pre <= t && t < 1.0f) || (0.0f <= t && t < post);
    // The phase did not move: nothing was passed.
    return false;
}

} // namespace

void KeyframedMotionPart::Desc::da_describe(da::TypeOf<Desc>& t)
{
    t.add("target", &Desc::target, "", "DynList", "part ID", "dynlist_type=part_id;");
    t.add_enum("blend_type", &Desc::blend_type, "game.MotionBlend", "Override");
    t.add("default_motion", &Desc::default_motion, "", "", "Motion-config name");
    t.add("use_target_orientation", &Desc::use_target_orientation, false, "",
          "when true, target-part (instead of entity's) orientation used for motion calculations");
    t.add_struct(&Desc::velocity_limit);
}

void KeyframedMotionPart::Desc::VelocityLimit::da_describe(da::TypeOf<VelocityLimit>& t)
{
    t.add("enabled", &VelocityLimit::enabled, false, "",
          "if TRUE, motion updated with offset calculated using velocity capped to 'value'");
    t.add("value", &VelocityLimit::value, 10.0f);
}

void KeyframedMotionPart::Desc::register_types()
{
    da::register_types<Desc, VelocityLimit>();
}

KeyframedMotionPartClass& KeyframedMotionPartClass::instance()
{
    static KeyframedMotionPartClass part_class;
    return part_class;
}

void KeyframedMotionPartClass::set_pool_size(u32 max_count)
{
    TARNEL_ASSERT_MSG(max_count < 0xFFFFFu, "max_cnt < handleIndexMask");
    EntityImpl::set_pool_size(max_count);
    KeyframedMotionDesc::register_enums();
    // The pool size can be set more than once; the test keeps the items from being registered
    // again.
    if (!da::Enum::is_registered("game.MotionBlend")) {
        da::Enum::register_type("game.MotionBlend");
        da::Enum::register_item("game.MotionBlend", KeyframedMotionPart::blendOverride, "Override");
        da::Enum::register_item("game.MotionBlend", KeyframedMotionPart::blendPartial, "Partial");
        da::Enum::register_item("game.MotionBlend", KeyframedMotionPart::blendAdditive, "Additive");
        da::Enum::register_item("game.MotionBlend", KeyframedMotionPart::blendObjspaceAdditive, "ObjspaceAdditive");
    }
}

Handle KeyframedMotionPart::handle() const
{
    return KeyframedMotionPool::handle_of(this);
}

void KeyframedMotionPart::init(const Desc& d, viz3::Node3D*, EntityScene*)
{
    // Pool records are reused: every field starts again.
    _desc = &d;
    _motion_desc = nullptr;
    _motion.reset();
    _rate = 1.0f;
    _motion_name = ShortName("");
    _motion_node_id.clear();
    _duration = _blend_time = _blend_duration = 0.0f;
    _target_hierarchy = nullptr;
    _motion_array = nullptr;
    _motion_slot = -1;
    _entity = GetPartOwnerV(handle());
    // Starting from the entity's present place keeps the first measured velocity from spanning the
    // distance to a former owner's position.
    GetEntityPosition(&_last_position, _entity);
    _blend_type = i32(d.blend_type.value());
    _flags = 0;
    // Reads _desc, _entity and _blend_type, so it has to follow them. A failure is no error here:
    // the target may not exist yet, and update tries again.
    bind_target();
    _motion_type = 0;
    if (!d.default_motion.is_empty() && _target_hierarchy != nullptr)
        set_motion(d.default_motion.c_str(), 0.0f);
}

void KeyframedMotionPart::release(EntityScene*)
{
    _motion.reset();
    // The array was given the address of _motion, which sits in a pool record about to be reused,
    // so the slot has to be given up. A slot of -1 means none was obtained.
    if (_motion_array != nullptr && _motion_slot >= 0)
        _motion_array->remove(u32(_motion_slot));
    _motion_array = nullptr;
    _target_hierarchy = nullptr;
    _motion_slot = -1;
    _motion_desc = nullptr;
    _entity = InvalidHandle;
}

// Stores nothing until both queries are answered, so a bound hierarchy implies a motion array.
// Without a free slot it still counts as bound and is not retried: the motion runs, raises its
// events and can move the entity, but no weight is reported.
bool KeyframedMotionPart::bind_target()
{
    Handle target = InvalidHandle;
    GetPart(&target, _entity, _desc->target);
    if (target == InvalidHandle)
        return false;
    Event hierarchy_query("GetHierarchy");
    Event array_query("GetSkeletalMotionArray");
    auto* hierarchy = static_cast<viz3::MultiPartObject3D*>(QueryPart(target, hierarchy_query));
    auto* array = static_cast<ani::SkeletalMotionArray*>(QueryPart(target, array_query));
    if (hierarchy == nullptr || array == nullptr)
        return false;
    _target_hierarchy = hierarchy;
    _motion_array = array;
    _motion_slot = array->add(u32(_blend_type), &_motion);
    if (_motion_slot < 0)
        log::error(Channel, "no free slot in the skeletal motion array of \"%s\", motion not shown\n",
                   _desc->target.c_str());
    return true;
}

// An unknown name or an unbound target leaves the running motion and its name as they were. The
// name is set after the build, which writes a placeholder of its own.
void KeyframedMotionPart::set_motion(const char* name, f32 blend)
{
    const ShortName motion_name(name);
    const KeyframedMotionDesc* d = find_motion_desc(motion_name);
    if (d == nullptr) {
        log::error(Channel, "can't set motion \"%s\"\n", motion_name.c_str());
        return;
    }
    if (build_motion_tree(*d, blend))
        _motion_name = motion_name;
}

// Returns false just for a missing target; nodes that cannot be made are logged and skipped, and
// the rest of the tree is still built.
bool KeyframedMotionPart::build_motion_tree(const KeyframedMotionDesc& d, f32 blend)
{
    if (_target_hierarchy == nullptr) {
        log::error(Channel, "can't start motion \"%s\": no SkeletalMesh part \"%s\" bound yet\n", d.uid.c_str(),
                   _desc->target.c_str());
        return false;
    }
    bool enabled = d.blend_in.is_enabled;
    f32 blend_time = d.blend_in.duration;
    // A blend time from the caller overrides the description: 0.3 cross-fades over 0.3 s even
    // where the description has its blend-in disabled.
    if (blend > Epsilon) {
        enabled = true;
        blend_time = blend;
    }
    // A cross-fade needs a running tree to fade from. The partial and object-space additive types
    // ramp their weight in blend_weight instead.
    bool cross_fade = enabled && !_motion.is_empty() && _blend_type == blendOverride;
    if (cross_fade && d.node.count() > MaxCrossFadeNodes) {
        log::warning(Channel, "motion \"%s\" has %u nodes, starting it without cross-fade\n", d.uid.c_str(),
                     d.node.count());
        cross_fade = false;
    }
    ani2::Motion::Node* old_pose = nullptr;
    // Reduces the running tree to a single node, which leaves room for the new nodes and the
    // transition. A null result falls through to a fresh start.
    if (cross_fade)
        old_pose = _motion.collapse();
    if (old_pose == nullptr)
        _motion.set_object(_target_hierarchy);

    // Slots are addressed by the description's index, not by the order of entries, because parent,
    // sync and set_node_param all refer to nodes that way. Clearing them all drops pointers into
    // the previous tree.
    _motion_node_id.set_count(MotionDesc::MaxNodes);
    i32 parent_of[MotionDesc::MaxNodes];
    i32 sync_of[MotionDesc::MaxNodes];
    for (u32 i = 0; i < MotionDesc::MaxNodes; ++i) {
        _motion_node_id[i] = nullptr;
        parent_of[i] = sync_of[i] = -1;
    }
    ani2::Motion::Node* new_root = nullptr;
    for (const MotionDesc::Node& entry : d.node) {
        if (entry.index < 0 || entry.index >= i32(MotionDesc::MaxNodes))
            continue; // descriptions from the table are checked; built ones keep indices in range
        ani2::Motion::Node* node = add_tree_node(_motion, entry, d.is_continuous);
        if (node == nullptr) {
            if (entry.type.value() == MotionDesc::nodeAnimation)
                log::error("Action", "ignoring node \"%s\": clip \"%s\" is not loaded\n", entry.name.c_str(),
                           entry.rc_name.c_str());
            else
                log::error("Action", "ignoring unknown node-type \"%s\"\n", node_type_name(entry.type));
            // The slot stays null, and the linking pass below ignores links that lead to it.
            continue;
        }
        _motion.set_node_name(node, entry.name.c_str());
        _motion_node_id[u32(entry.index)] = node;
        parent_of[entry.index] = entry.parent_i;
        sync_of[entry.index] = entry.sync_i;
        // Index 0 is the root, wherever it stands in the list.
        if (entry.index == 0)
            new_root = node;
    }
    // Linking waits until all nodes exist, since a child may be listed before its parent. An index
    // of -1 means no parent or no sync partner.
    for (u32 i = 0; i < MotionDesc::MaxNodes; ++i) {
        ani2::Motion::Node* node = _motion_node_id[i];
        if (node == nullptr)
            continue;
        const i32 p = parent_of[i];
        if (p >= 0 && p < i32(MotionDesc::MaxNodes) && _motion_node_id[u32(p)] != nullptr)
            _motion.link(_motion_node_id[u32(p)], node, 1.0f);
        const i32 s = sync_of[i];
        if (s >= 0 && s < i32(MotionDesc::MaxNodes) && _motion_node_id[u32(s)] != nullptr)
            _motion.set_sync(_motion_node_id[u32(s)], node, true);
    }
    if (old_pose != nullptr) {
        if (new_root != nullptr) {
            ani2::Motion::Node* transition = _motion.add_transition_node(blend_time, 1);
            if (transition != nullptr) {
                _motion.link(transition, old_pose, 1.0f);
                _motion.link(transition, new_root, 1.0f);
            }
        }
    }
    _motion_type = i32(d.motion_type.value());
    _motion_name = ShortName("<ad-hoc>");
    // These take the description's own blend-in; a blend time passed by the caller affects the
    // cross-fade alone.
    _flags = u8((d.blend_in.is_enabled ? FlagBlendIn : 0) | (d.is_single_pose ? FlagSinglePose : 0) |
                (d.is_continuous ? FlagContinuous : 0));
    _blend_duration = d.blend_in.duration;
    _blend_time = 0.0f;
    _duration = _motion.duration();
    // Caps the ramp at the motion's length: a blend of 0.5 s on a motion of 0.3 s becomes 0.3 s.
    if (!(_duration > _blend_duration))
        _blend_duration = _duration;
    // Update never advances a single pose, so its poses are evaluated once here.
    if (_flags & FlagSinglePose)
        _motion.evaluate_poses();
    _motion_desc = &d;
    // Each new motion starts at normal speed, so set_rate has to be called after the motion is
    // started.
    _rate = 1.0f;
    return true;
}

// The event's "motion" property is this part's handle. Listeners are notified inside the loop,
// before update moves the entity.
void KeyframedMotionPart::check_time_points(const KeyframedMotionDesc& d, f32 pre, f32 post)
{
    // A listener may start another motion on this part: walk a copy of this motion's points.
    const CArray<MotionDesc::TimePoint, 8> points = d.time_point;
    const Handle self = handle();
    for (const MotionDesc::TimePoint& tp : points) {
        if (!time_point_hit(tp.time, pre, post))
            continue;
        Event e(tp.event);
        e.add_object_prop(core::hash_string("motion"), "motion", self);
        World::instance().notify(e);
    }
}

// Gives the weight that update reports for this frame; -1 is also what update reports for an empty
// motion. The ramp clock moves on here, so this must run once per update.
f32 KeyframedMotionPart::blend_weight(f32 dt)
{
    const bool finished = _motion.is_finished();
    const bool single = (_flags & FlagSinglePose) != 0;
    switch (_blend_type) {
    case blendPartial:
    case blendObjspaceAdditive: {
        if (finished && !single)
            return -1.0f;
        f32 w = 1.0f;
        if (_flags & FlagBlendIn) {
            _blend_time += dt;
            // The ramps count real time; at another rate the motion lasts _duration / _rate.
            const f32 length = _duration / _rate;
            const f32 ramp = _blend_duration < length ? _blend_duration : length;
            // An object-space additive motion that is a single pose or continuous has no end to
            // fade towards, so it stays at 1 after the rise.
            const bool ramp_out = _blend_type == blendPartial || !(single || (_flags & FlagContinuous));
            if (ramp > Epsilon) {
                if (_blend_time < ramp)
                    w = _blend_time / ramp;
                else if (ramp_out && _blend_time > length - ramp)
                    w = 1.0f - (_blend_time - (length - ramp)) / ramp;
            }
        }
        if (_blend_type == blendObjspaceAdditive) {
            // The clamp comes first because the cubic leaves the 0 to 1 range outside it. The
            // curve softens both ends of the ramp: 0.25 becomes 0.1875 - 0.03125 = 0.15625.
            w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
            w = 3.0f * w * w - 2.0f * w * w * w;
        }
        return w;
    }
    // No ramp here: full weight while the motion runs, zero once it has finished or is empty.
    case blendAdditive: return (finished || _motion.is_empty()) ? 0.0f : 1.0f;
    default: return 1.0f;
    }
}

void KeyframedMotionPart::update(f32 dt)
{
    f32 weight = 1.0f;
    // Covers a target that was not there at creation; the default motion starts on the update that
    // finds it.
    if (_target_hierarchy == nullptr && bind_target() && !_desc->default_motion.is_empty())
        set_motion(_desc->default_motion.c_str(), 0.0f);
    if (_motion.is_empty()) {
        weight = -1.0f;
    } else {
        Matrix4 xform;
        GetEntityXform(&xform, _entity);
        Vector3 velocity(0.0f, 0.0f, 0.0f);
        if (_motion_type == MotionDesc::motionPhysics) {
            const Vector3 position = xform.get_translation();
            // A displacement since the last update, not a speed per second. It is then turned into
            // the mesh's or the entity's own axes; if the rotation has no inverse it stays in
            // world axes.
            velocity = position - _last_position;
            _last_position = position;
            if (_desc->use_target_orientation && _motion_array != nullptr) {
                Matrix3 inverse;
                if (_motion_array->world_rotation().inverted(inverse))
                    velocity = inverse.transform_vector(velocity);
            } else {
                Matrix4 rotation = xform;
                rotation.set_translation(Vector3(0.0f, 0.0f, 0.0f));
                Matrix4 inverse;
                if (rotation.inverted(inverse))
                    velocity = inverse.rotate_vector3(velocity);
            }
        }
        Vector3 delta(0.0f, 0.0f, 0.0f);
        if (!(_flags & FlagSinglePose)) {
            const f32 pre = _motion.phase();
            const Desc::VelocityLimit& limit = _desc->velocity_limit;
            const f32 length = velocity.length();
            // The limit is in units per second. A move of 0.5 in 0.02 s is 25 per second; with a
            // limit of 10 it is scaled by 10 * 0.02 / 0.5 = 0.4, to 0.2. The test on dt comes
            // first to avoid a division by zero.
            if (limit.enabled && dt > Epsilon && length / dt > limit.value)
                velocity = velocity * (limit.value * dt / length);
            // The phase is read on both sides of this call, because the time points passed are
            // found from that pair.
            _motion.update(_rate * dt, velocity, &delta);
            const f32 post = _motion.phase();
            if (_motion_desc != nullptr)
                check_time_points(*_motion_desc, pre, post);
        }
        if (_motion_type == MotionDesc::motionAnimation) {
            // The displacement goes from the mesh's axes into the entity's, and the next step
            // takes it on into the world's, so the order matters.
            if (_desc->use_target_orientation && _motion_array != nullptr && _motion_array->object() != nullptr)
                delta = _motion_array->object_transform().rotate_vector3(delta);
            delta = xform.rotate_vector3(delta);
            xform.set_translation(xform.get_translation() + delta);
            SetEntityXform(_entity, xform);
        }
        weight = blend_weight(dt);
    }
    if (_motion_array != nullptr && _motion_slot >= 0)
        _motion_array->report(u32(_motion_slot), weight);
}

void KeyframedMotionPart::play_motion(Handle part, const ShortName& name, f32 blend)
{
    if (KeyframedMotionPart* p = live_part(part))
        p->set_motion(name.c_str(), blend);
}

// True when this call started the motion. The name alone is compared, so a motion that has ended
// but is still the current one is not started again, unlike with play_motion.
bool KeyframedMotionPart::play_motion_blend(Handle part, const ShortName& name, f32 blend)
{
    KeyframedMotionPart* p = live_part(part);
    if (p == nullptr || p->_motion_name.id() == name.id())
        return false;
    p->set_motion(name.c_str(), blend);
    // set_motion returns nothing, so success is read from the name, which a failure leaves
    // unchanged.
    return p->_motion_name.id() == name.id();
}

void KeyframedMotionPart::play_clip(Handle part, const char* rc_name, f32 blend)
{
    KeyframedMotionPart* p = live_part(part);
    if (p == nullptr)
        return;
    // One clip, played once, moving nothing and firing nothing.
    static KeyframedMotionDesc d;
    d.reset();
    d.node.set_count(1);
    d.node[0].rc_name = rc_name != nullptr ? rc_name : "";
    // The build stored the address of the static description, which the next call for any part
    // rewrites, so the pointer is dropped. With it null, update checks no time points.
    if (p->build_motion_tree(d, blend))
        p->_motion_desc = nullptr;
}

// Runs whole updates, events and entity movement included. A time of 0.1 gives one step of 1/15 s
// and one of about 0.033 s; a time of 0 still gives one update. Short steps matter because time
// points are found from two phases alone, which cannot show that a clip looped several times in
// between.
void KeyframedMotionPart::advance(Handle part, f32 time)
{
    KeyframedMotionPart* p = live_part(part);
    if (p == nullptr)
        return;
    // An endless time would never run out; a float remainder stops shrinking once its steps fall
    // below 1/15 s, so the rest is counted in double.
    if (!std::isfinite(time)) {
        log::error(Channel, "can't advance motion \"%s\" by %f seconds\n", p->_motion_name.c_str(), double(time));
        return;
    }
    f64 rest = time;
    while (rest > AdvanceStep) {
        p->update(AdvanceStep);
        rest -= AdvanceStep;
    }
    p->update(f32(rest));
}

void KeyframedMotionPart::stop_motion(Handle part)
{
    if (KeyframedMotionPart* p = live_part(part)) {
        // Fetched before the reset and set again afterwards, so the emptied motion stays tied to
        // its hierarchy. The name is kept, but is_playing also tests for an empty tree and answers
        // false.
        viz3::MultiPartObject3D* object = p->_motion.object();
        p->_motion.reset();
        if (object != nullptr)
            p->_motion.set_object(object);
    }
}

// The rate has to be above 0, because blend_weight and motion_duration divide by it.
void KeyframedMotionPart::set_rate(Handle part, f32 rate)
{
    KeyframedMotionPart* p = live_part(part);
    if (p == nullptr)
        return;
    if (!(rate > 0.0f))
        core::report_assertion("rate > 0", "", __FILE__, __LINE__, false);
    p->_rate = rate;
}

// The index is the description's node index. A slot whose node was skipped is silently ignored;
// before the first motion the table is empty, so every index is reported.
void KeyframedMotionPart::set_node_param(Handle part, u32 node_i, f32 value)
{
    KeyframedMotionPart* p = live_part(part);
    if (p == nullptr)
        return;
    if (node_i >= p->_motion_node_id.count()) {
        core::report_assertion("node_i<inst->_motion_node_id.count()", "", __FILE__, __LINE__, false);
        return;
    }
    if (ani2::Motion::Node* node = p->_motion_node_id[node_i])
        p->_motion.set_param(node, 0, value);
}

// A finished motion still counts as long as its tree is in place.
bool KeyframedMotionPart::is_playing(Handle part, const ShortName& name)
{
    KeyframedMotionPart* p = live_part(part);
    return p != nullptr && !p->_motion.is_empty() && p->_motion_name.id() == name.id();
}

f32 KeyframedMotionPart::motion_duration(Handle part)
{
    KeyframedMotionPart* p = live_part(part);
    // Real seconds at the current rate: a motion of 2 s at rate 2 gives 1.
    return p != nullptr ? p->_motion.duration() / p->_rate : 0.0f;
}

// Translates a name into the index set_node_param takes, or -1. The index belongs to the current
// tree and has to be looked up again after another motion starts.
i32 KeyframedMotionPart::find_node(Handle part, const ShortName& name)
{
    KeyframedMotionPart* p = live_part(part);
    if (p == nullptr)
        return -1;
    ani2::Motion::Node* node = p->_motion.find_node(name.id());
    if (node == nullptr)
        return -1;
    for (u32 i = 0; i < p->_motion_node_id.count(); ++i)
        if (p->_motion_node_id[i] == node)
            return i32(i);
    return -1;
}

void ProvideKeyframedMotionPartClass()
{
    KeyframedMotionPart::Desc::register_types();
    KeyframedMotionDesc::register_types();
    ProvidePartClass("KeyframedMotion", KeyframedMotionPartClass::instance());
    // The calls other parts (the vanish effect's death motion) make on this part by handle.
    MeshPartOps& ops = mesh_part_ops();
    ops.play_motion = &KeyframedMotionPart::play_motion;
    ops.find_node = &KeyframedMotionPart::find_node;
    ops.set_node_param = [](Handle part, i32 node, f32 value) {
        // A failed find_node gives -1, which as an unsigned index would be 4294967295 and raise
        // the range report.
        if (node >= 0)
            KeyframedMotionPart::set_node_param(part, u32(node), value);
    };
}

} // namespace tarnel::game
