// Motion trees: building, validation, the per-frame update and pose evaluation.
#include "Engine/Animation/ani_Motion.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"

#include <cstring>
#include <new>

namespace tarnel::ani2 {

namespace {

// Builds a tree of motion nodes, advances it by time or by distance travelled, and mixes the node
// poses into the pose of the root. Nodes live in one block of fixed slots, and structural changes
// set _dirty; validate then rebuilds _order, deepest nodes first, so that children are ready
// before the parents that blend them. A frame calls update, which moves clips and displacements
// and marks poses stale, and then evaluate, which recomputes the stale poses in the same order. A
// tree that fails validation is emptied, so callers have to expect a motion without nodes after
// any of these calls.
bool motion_drives_children(u32 type)
{
    return type == Motion::typeDirectionalBlendXZ || type == Motion::typeAnimationByVelocity ||
           type == Motion::typeAnimationByParam1;
}

} // namespace

// Prepares a slot for its next use. The clip and the pose are not touched and may still hold what
// the previous user of the slot left, so pose_valid has to be false here.
void Motion::Node::reset()
{
    _type = typeNone;
    self_advancing = true;
    z_child = x_child = 0;
    x_factor = 0.0f;
    for (Node*& c : _child)
        c = nullptr;
    sync_follower = nullptr;
    depth = 0;
    parent = nullptr;
    sync_source = nullptr;
    pose_valid = false;
    displacement = Vector3();
    time = duration = 0.0f;
    clip_name[0] = 0;
    _ani_speed = 0.0f;
    _param[0] = _param[1] = 0.0f;
    curve = 0;
    name = ShortName();
}

// Counts up to the first null, so it is right only while children fill _child from the front
// without gaps; link appends and remove_node closes gaps to keep that.
u32 Motion::Node::child_count() const
{
    u32 n = 0;
    while (n < MaxChildren && _child[n] != nullptr)
        ++n;
    return n;
}

Motion::Motion() = default;

Motion::~Motion()
{
    delete[] _block;
}

// Frees every slot but keeps _block, so later nodes reuse the same memory. Node pointers held
// outside still point into the block, yet they must not be used again: the next alloc_node may
// hand out the same address.
void Motion::clear_nodes()
{
    _node_count = 0;
    _slots = 0;
    _root_node = nullptr;
    for (u32 i = 0; i < MaxNodes; ++i)
        _nodes[i] = _order[i] = nullptr;
}

void Motion::reset()
{
    _obj = nullptr;
    clear_nodes();
    _dirty = true;
    _finished = true;
}

// Drops the current tree first, because its clips were bound to the previous object and its poses
// sized to that object's part count.
void Motion::set_object(viz3::MultiPartObject3D* obj)
{
    TARNEL_ASSERT_MSG(obj, "obj");
    reset();
    _obj = obj;
}

// Takes the lowest free slot and appends the node to _nodes, which stays in creation order even
// when slots are reused. The node starts unlinked at depth 0, so it has to be linked before the
// next validation if the tree already has a root.
Motion::Node* Motion::alloc_node(u32 type)
{
    if (_block == nullptr) {
        _block = new (std::nothrow) Node[MaxNodes];
        if (_block == nullptr)
            return nullptr;
    }
    // Bit i of _slots marks _block[i] as taken. With slots 0 and 2 in use the mask is 5 and the
    // search stops at slot 1. The shift of 1u limits MaxNodes to 32.
    u32 slot = 0;
    while (slot < MaxNodes && (_slots & (1u << slot)))
        ++slot;
    TARNEL_ASSERT_MSG(slot < MaxNodes, "node");
    if (slot >= MaxNodes)
        return nullptr;
    _dirty = true;
    _finished = false;
    _slots |= 1u << slot;
    Node* n = &_block[slot];
    n->reset();
    n->_type = type;
    _nodes[_node_count++] = n;
    return n;
}

void Motion::remove_node(Node* node)
{
    u32 i = 0;
    while (i < _node_count && _nodes[i] != node)
        ++i;
    if (i == _node_count)
        return;
    // Closes the gap by shifting rather than swapping, so the remaining nodes keep their creation
    // order.
    for (; i + 1 < _node_count; ++i)
        _nodes[i] = _nodes[i + 1];
    _nodes[--_node_count] = nullptr;
    _slots &= ~(1u << u32(node - _block));
    // Links of the nodes that stay must not point at a free slot.
    for (u32 k = 0; k < _node_count; ++k) {
        Node* n = _nodes[k];
        if (n->sync_source == node)
            n->sync_source = nullptr;
        if (n->sync_follower == node)
            n->sync_follower = nullptr;
        if (n->parent == node)
            n->parent = nullptr;
        // Children move to the front, so their indices can change: removing child 0 of a
        // transition turns its child 1 into child 0, and validate_node then reports child 1 as
        // missing.
        u32 kept = 0;
        for (u32 c = 0; c < MaxChildren; ++c)
            if (n->_child[c] != nullptr && n->_child[c] != node)
                n->_child[kept++] = n->_child[c];
        while (kept < MaxChildren)
            n->_child[kept++] = nullptr;
    }
    _dirty = true;
}

void Motion::remove_subtree(Node* node)
{
    for (Node* c : node->_child)
        if (c != nullptr)
            remove_subtree(c);
    remove_node(node);
}

// The node is allocated before the clip is bound because the clip is a member of the node; when
// binding fails the slot is given back and the result is null.
Motion::Node* Motion::add_clip_node(const char* rc_name, bool looped, f32 rate)
{
    Node* n = alloc_node(typeAnimation);
    if (n == nullptr)
        return nullptr;
    TARNEL_ASSERT_MSG(_obj, "_obj");
    if (_obj == nullptr || !n->clip.bind(_obj, rc_name, rate, false)) {
        remove_node(n);
        return nullptr;
    }
    // Names are cut to 27 characters. strncpy writes no terminator when the source fills the
    // limit, so the next line sets it.
    std::strncpy(n->clip_name, rc_name != nullptr ? rc_name : "", 27);
    n->clip_name[27] = 0;
    n->clip.set_looped(looped);
    if (n->pose.resize_to(_obj->part_count()))
        n->pose.reset();
    // Average speed of the clip, its displacement over its duration: 3 units in 1.5 seconds give
    // 2. Clips too short to divide by get 0, which validate_node refuses where distance drives the
    // playback.
    const f32 d = n->clip.effective_duration();
    n->_ani_speed = d > Mathf::Epsilon ? n->clip.motive_displacement().length() / d : 0.0f;
    return n;
}

// The pose is complete from the start, so pose_valid is set at once. No object is needed for this
// type.
Motion::Node* Motion::add_pose_node(const viz3::MultipartPose& pose)
{
    Node* n = alloc_node(typePose);
    if (n == nullptr)
        return nullptr;
    n->pose.assign(pose);
    n->pose_valid = true;
    return n;
}

Motion::Node* Motion::add_transition_node(f32 duration, u32 curve)
{
    Node* n = alloc_node(typeTransition);
    if (n == nullptr)
        return nullptr;
    n->duration = duration;
    n->curve = curve;
    if (_obj != nullptr && n->pose.resize_to(_obj->part_count()))
        n->pose.reset();
    return n;
}

Motion::Node* Motion::add_directional_blend_xz_node()
{
    return alloc_node(typeDirectionalBlendXZ);
}

Motion::Node* Motion::add_animation_by_velocity_node()
{
    TARNEL_ASSERT_MSG(_obj, "_obj");
    return alloc_node(typeAnimationByVelocity);
}

Motion::Node* Motion::add_animation_by_param1_node()
{
    TARNEL_ASSERT_MSG(_obj, "_obj");
    return alloc_node(typeAnimationByParam1);
}

Motion::Node* Motion::add_param1_blend_node()
{
    return alloc_node(typeParam1Blend);
}

Motion::Node* Motion::add_param_x_blend_node()
{
    return alloc_node(typeParamXBlend);
}

void Motion::set_node_name(Node* node, const char* name)
{
    TARNEL_ASSERT_MSG(node, "node");
    if (node != nullptr)
        node->name = ShortName(name);
}

// The walk starts at the node itself, so a node counts as its own ancestor. The step limit ends
// the walk even if the parent links should form a loop.
bool Motion::is_ancestor(const Node* maybe, const Node* of) const
{
    for (u32 steps = 0; of != nullptr && steps <= MaxNodes; ++steps, of = of->parent)
        if (of == maybe)
            return true;
    return false;
}

// Moves a whole subtree by the same amount, which keeps each child one level below its parent. It
// recurses without a limit and therefore relies on link refusing cycles.
void Motion::shift_depth(Node* node, i32 by)
{
    node->depth = u32(i32(node->depth) + by);
    for (Node* c : node->_child)
        if (c != nullptr)
            shift_depth(c, by);
}

// Appends the child as the next index, so the order of link calls decides the role of each child,
// such as source and target of a transition. The checks come before the first write; a refused
// link leaves both nodes as they were. The weight has no effect.
bool Motion::link(Node* parent_node, Node* child_node, f32 weight)
{
    (void)weight;
    TARNEL_ASSERT_MSG(parent_node, "parent_node");
    TARNEL_ASSERT_MSG(child_node, "child_node");
    TARNEL_ASSERT_MSG(parent_node != child_node, "parent_node != child_node");
    if (parent_node == nullptr || child_node == nullptr || parent_node == child_node)
        return false;
    // The child above the parent would close a cycle: the depth update would never end.
    const bool cycle = is_ancestor(child_node, parent_node);
    TARNEL_ASSERT_MSG(!cycle, "!is_ancestor(child_node, parent_node)");
    const u32 i = parent_node->child_count();
    TARNEL_ASSERT_MSG(i < MaxChildren, "i < (sizeof(_child)/sizeof(_child[0]))");
    bool twice = false;
    for (u32 k = 0; k < i; ++k)
        twice = twice || parent_node->_child[k] == child_node;
    TARNEL_ASSERT_MSG(!twice, "_child[0] != _child[1]");
    if (cycle || i >= MaxChildren || twice)
        return false;
    parent_node->_child[i] = child_node;
    child_node->parent = parent_node;
    // Clips under a driving parent are moved and sampled by that parent. Without this flag
    // update_node would advance them a second time by dt.
    child_node->self_advancing = !motion_drives_children(parent_node->_type);
    // Depth is shifted by the difference, not set, so descendants follow. A child at depth 0 put
    // under a parent at depth 1 moves by 2, and its own child goes from 1 to 3.
    shift_depth(child_node, i32(parent_node->depth + 1) - i32(child_node->depth));
    // The parameter places the clip at a share of its duration, so at 1 it has to rest at the end
    // instead of starting over.
    if (parent_node->_type == typeAnimationByParam1)
        child_node->clip.set_looped(false);
    _dirty = true;
    return true;
}

// The former children become roots of their own, with their subtrees one level up. Until the extra
// ones are removed the tree has several roots and would not pass validate.
void Motion::detach_children(Node& node)
{
    for (Node*& c : node._child) {
        if (c == nullptr)
            continue;
        c->parent = nullptr;
        shift_depth(c, -1);
        c = nullptr;
    }
}

void Motion::set_sync(Node* parent_node, Node* child_node, bool enable)
{
    TARNEL_ASSERT_MSG(parent_node, "parent_node");
    TARNEL_ASSERT_MSG(child_node, "child_node");
    if (parent_node == nullptr || child_node == nullptr)
        return;
    if (enable) {
        child_node->sync_source = parent_node;
        parent_node->sync_follower = child_node;
    } else {
        // The source's link is cleared only if it still names this child, since another follower
        // may have taken its place.
        if (child_node->sync_source != nullptr && child_node->sync_source->sync_follower == child_node)
            child_node->sync_source->sync_follower = nullptr;
        child_node->sync_source = nullptr;
    }
    _dirty = true;
}

void Motion::set_param(Node* node, u32 param_i, f32 value)
{
    if (node == nullptr)
        return;
    TARNEL_ASSERT_MSG(param_i < 2, "param_i < (sizeof(_param)/sizeof(_param[0]))");
    if (param_i >= 2)
        return;
    node->_param[param_i] = value;
    // Blend nodes read the parameter when their pose is evaluated, so a cached pose would hide the
    // new value. A typeAnimationByParam1 node moves its clip in update_node, so there the value
    // shows after the next update.
    node->pose_valid = false;
}

void Motion::apply_pose(Node* node, const viz3::MultipartPose& pose)
{
    if (node == nullptr)
        return;
    TARNEL_ASSERT_MSG(node->_type == typePose, "_type == typePose");
    if (node->_type != typePose)
        return;
    node->pose.assign(pose);
    node->pose_valid = true;
}

// Logs each problem it finds instead of stopping at the first. The index in the messages is the
// position in _nodes, which is creation order and not update order.
bool Motion::validate_node(const Node& n, u32 index) const
{
    bool ok = true;
    auto need = [&](u32 c) {
        if (n._child[c] != nullptr)
            return true;
        log::error(NodeChannel, "node[%u] : missing child[%u]\n", index, c);
        ok = false;
        return false;
    };
    auto need_clip = [&](u32 c, bool speed) {
        if (!need(c))
            return;
        const Node& k = *n._child[c];
        if (k._type != typeAnimation) {
            log::error(NodeChannel, "node[%u] : invalid child[%u] type (must by Animation)\n", index, c);
            ok = false;
            return;
        }
        // Distance-driven parents divide the distance by the clip's speed, so clips that stand
        // still or have no duration are refused for them. A clip driven by a parameter may stand
        // still.
        if (!speed)
            return;
        const f32 d = k.clip.effective_duration();
        if (d < Mathf::Epsilon) {
            log::error(NodeChannel, "node[%u] : invalid child[%u] animation \"%s\" duration (%f)\n", index, c,
                       k.clip_name, double(d));
            ok = false;
        }
        if (k._ani_speed < Mathf::Epsilon) {
            log::error(NodeChannel, "node[%u] : invalid child[%u] animation \"%s\" speed (%f)\n", index, c, k.clip_name,
                       double(k._ani_speed));
            ok = false;
        }
    };
    switch (n._type) {
    case typeTransition:
    case typeParam1Blend:
        need(0);
        need(1);
        break;
    case typeParamXBlend:
        need(0);
        need(1);
        need(2);
        break;
    case typeDirectionalBlendXZ:
        for (u32 c = 0; c < 4; ++c)
            need_clip(c, true);
        break;
    case typeAnimationByVelocity: need_clip(0, true); break;
    case typeAnimationByParam1: need_clip(0, false); break;
    default: break;
    }
    return ok;
}

// Rebuilds _order and _root_node and checks the tree. Unlinked extra nodes count as roots, and
// more than one root fails the check, so a tree has to be fully linked before the next call that
// validates.
bool Motion::validate()
{
    _dirty = false;
    _root_node = nullptr;
    if (_node_count == 0)
        return true;
    u32 deepest = 0, roots = 0;
    for (u32 i = 0; i < _node_count; ++i) {
        deepest = Mathf::max(deepest, _nodes[i]->depth);
        roots += _nodes[i]->depth == 0 ? 1u : 0u;
    }
    TARNEL_ASSERT_MSG(roots <= 1, "root_cnt <= 1");
    u32 placed = 0;
    // Each pass collects one depth, from the deepest up to 0, which puts children before parents
    // and the root last.
    for (i32 d = i32(deepest); d >= 0; --d) {
        const u32 first = placed;
        for (u32 i = 0; i < _node_count; ++i)
            if (_nodes[i]->depth == u32(d))
                _order[placed++] = _nodes[i];
        // Followers move behind the nodes they may follow.
        const u32 g = placed - first;
        // Within one depth, nodes with a sync source sink to the end, because they copy the time
        // their source reached in this frame. With a follower F, [F, L, A] becomes [L, F, A] and
        // then [L, A, F] in the first pass. The loop starts at first, so nodes never leave their
        // depth.
        for (u32 pass = 0; pass < g; ++pass)
            for (u32 k = first; k + 1 < placed; ++k)
                if (_order[k]->sync_source != nullptr) {
                    Node* t = _order[k];
                    _order[k] = _order[k + 1];
                    _order[k + 1] = t;
                }
    }
    TARNEL_ASSERT_MSG(placed == _node_count, "_node_count == i");
    bool ok = placed == _node_count && roots <= 1;
    // The call stands before "&& ok" so that every node is checked and logged even after one has
    // failed.
    for (u32 i = 0; i < _node_count; ++i)
        ok = validate_node(*_nodes[i], i) && ok;
    if (!ok) {
        log::error(Channel, "tree is invalid, all nodes removed\n");
        // All nodes go, so pointers the owner got from the add functions are void from here on.
        clear_nodes();
        return false;
    }
    _root_node = _order[_node_count - 1];
    return true;
}

// Advances one node and returns whether it has nothing left to play. Driven children and the three
// driving types return false, so update does not mark a tree that contains one as finished.
bool Motion::update_node(Node& n, f32 dt, const Vector3& displacement)
{
    if (!n.self_advancing)
        return false;
    bool done = false;
    switch (n._type) {
    case typeAnimation:
        if (n.sync_source != nullptr && n.sync_source->_type == typeAnimation) {
            // The follower is placed at the source's phase, not advanced by dt: a source at 0.5
            // puts a follower lasting 2 seconds at 1 second. The clip is rewound first because
            // advance is relative, and the displacement comes from the source so that the jump
            // does not count as movement.
            const f32 phase = n.sync_source->clip.normalized_time();
            n.clip.reset();
            n.clip.advance(phase * n.clip.effective_duration(), nullptr);
            n.displacement = n.sync_source->displacement;
        } else {
            n.clip.advance(dt, &n.displacement);
        }
        done = n.clip.is_finished();
        break;
    case typePose: done = true; break;
    case typeTransition: {
        Node* a = n._child[0];
        Node* b = n._child[1];
        TARNEL_ASSERT_MSG(a && b, "_child[0] && _child[1]");
        if (a == nullptr || b == nullptr)
            break;
        n.time += dt;
        if (n.time < n.duration) {
            // With a duration of 0.4 and a time of 0.1 the weight is 0.25, giving three quarters
            // of the first child's displacement and one quarter of the second's. The curve shapes
            // the pose but not this weight.
            const f32 w = n.duration < Mathf::Epsilon ? 1.0f : n.time / n.duration;
            n.displacement = a->displacement * (1.0f - w) + b->displacement * w;
        } else {
            n.displacement = b->displacement;
            // The time stops exactly at the duration: evaluate_node then copies the second child's
            // pose, and the next update recognises the finished transition by it.
            n.time = n.duration;
            done = true;
        }
        break;
    }
    case typeDirectionalBlendXZ: {
        const Vector3 h(displacement.x, 0.0f, displacement.z);
        const f32 len = h.length();
        if (len > Mathf::Epsilon) {
            const Vector3 k = h * (1.0f / len);
            // Share of the sideways child in the blend. A displacement of (3, 0, 4) has the
            // direction (0.6, 0, 0.8), so the factor is 0.6 / 1.4, about 0.43, between children 0
            // and 3.
            n.x_factor = Mathf::abs(k.x) / (Mathf::abs(k.x) + Mathf::abs(k.z));
            // All four clips advance, though two are sampled, so the others have moved on too when
            // the direction changes. The step comes from distance and not dt: 0.1 units at a clip
            // speed of 2 play 0.05 seconds.
            for (u32 c = 0; c < 4; ++c)
                if (Node* child = n._child[c]; child != nullptr && child->_ani_speed > Mathf::Epsilon)
                    child->clip.advance(len / child->_ani_speed, nullptr);
            n.z_child = displacement.z > 0.0f ? 0u : 1u;
            n.x_child = displacement.x < 0.0f ? 2u : 3u;
        } else {
            // Without horizontal movement the clips stand still and child 0 is shown alone,
            // blended with itself at weight 0.
            n.z_child = n.x_child = 0;
            n.x_factor = 0.0f;
        }
        n.displacement = Vector3();
        break;
    }
    case typeAnimationByVelocity: {
        Node* c = n._child[0];
        TARNEL_ASSERT_MSG(c && c->_ani_speed > Mathf::Epsilon, "_child[0]->_ani_speed > Mathf::Epsilon");
        if (c == nullptr || c->_ani_speed <= Mathf::Epsilon)
            break;
        f32 speed = c->_ani_speed;
        // Under a parameter blend the visible stride is a mix of two clips, so the speed is mixed
        // by the same parameter: clips of speed 2 and 4 at 0.5 give 3, and a distance of 0.3 then
        // plays 0.1 seconds. The partner is found through the sync link of the driven clip.
        if (n.parent != nullptr && n.parent->_type == typeParam1Blend && c->sync_follower != nullptr)
            speed = Mathf::lerp(n.parent->_param[0], speed, c->sync_follower->_ani_speed);
        if (speed > Mathf::Epsilon)
            c->clip.advance(displacement.length() / speed, nullptr);
        n.displacement = Vector3();
        break;
    }
    case typeAnimationByParam1: {
        Node* c = n._child[0];
        TARNEL_ASSERT_MSG(c, "_child[0]");
        if (c == nullptr)
            break;
        // The clip is set to an absolute place each time: 0.25 of a 2 second clip is 0.5 seconds,
        // whatever dt is. Rewinding before the advance keeps steps from adding up.
        const f32 p = Mathf::clamp(n._param[0], 0.0f, 1.0f);
        n.time = p * c->clip.effective_duration();
        c->clip.reset();
        c->clip.advance(n.time, nullptr);
        c->pose_valid = false;
        n.displacement = Vector3();
        break;
    }
    case typeParam1Blend: {
        Node* a = n._child[0];
        Node* b = n._child[1];
        TARNEL_ASSERT_MSG(a && b, "child_0 && child_1");
        if (a != nullptr && b != nullptr) {
            const f32 p = n._param[0];
            n.displacement = a->displacement * (1.0f - p) + b->displacement * p;
        }
        done = true;
        break;
    }
    case typeParamXBlend: done = true; break;
    default: break;
    }
    // Marks the pose stale for the next evaluation. A typePose node loses nothing by this, as
    // evaluate_node does not write its pose.
    n.pose_valid = false;
    return done;
}

// Computes the pose once per update; repeated calls return early on pose_valid. It reads the
// children's poses as they are, so it has to run in _order.
void Motion::evaluate_node(Node& n)
{
    if (!n.self_advancing || n.pose_valid)
        return;
    Node* const* c = n._child;
    switch (n._type) {
    case typeAnimation: n.clip.sample(n.pose); break;
    case typeTransition: {
        TARNEL_ASSERT_MSG(c[0] && c[1], "_child[0] && _child[1]");
        if (c[0] == nullptr || c[1] == nullptr)
            break;
        const f32 t = n.duration < Mathf::Epsilon ? 1.0f : n.time / n.duration;
        const f32 k = n.curve == 1 ? Mathf::smooth_step(t, 0.0f, 1.0f) : t;
        if (t >= 1.0f) {
            n.pose.assign(c[1]->pose);
        } else if (n.pose.resize_to(c[0]->pose.part_count())) {
            viz3::MultipartPose::blend_poses(c[0]->pose, c[1]->pose, k, &n.pose);
        }
        break;
    }
    case typeDirectionalBlendXZ: {
        TARNEL_ASSERT_MSG(c[0] && c[1] && c[2] && c[3], "_child[0..3]");
        if (!(c[0] && c[1] && c[2] && c[3]))
            break;
        Node* z = c[n.z_child];
        Node* x = c[n.x_child];
        // The driven children are skipped when their own turn comes, so their poses are sampled
        // here, just for the two in use.
        z->clip.sample(z->pose);
        x->clip.sample(x->pose);
        if (n.pose.resize_to(z->pose.part_count()))
            viz3::MultipartPose::blend_poses(z->pose, x->pose, n.x_factor, &n.pose);
        break;
    }
    case typeAnimationByVelocity:
    case typeAnimationByParam1:
        TARNEL_ASSERT_MSG(c[0], "_child[0]");
        if (c[0] != nullptr)
            c[0]->clip.sample(n.pose);
        break;
    case typeParam1Blend:
        TARNEL_ASSERT_MSG(c[0] && c[1], "child_0 && child_1");
        if (c[0] && c[1] && n.pose.resize_to(c[0]->pose.part_count()))
            viz3::MultipartPose::blend_poses(c[0]->pose, c[1]->pose, n._param[0], &n.pose);
        break;
    case typeParamXBlend: {
        TARNEL_ASSERT_MSG(c[0] && c[1] && c[2], "_child[0] && _child[1] && _child[2]");
        if (!(c[0] && c[1] && c[2]))
            break;
        // The sign picks the side and the size is the weight: -0.3 blends 0.3 of child 1 over
        // child 0, and 0.3 does so with child 2. At 0 the weight is 0, so the side does not
        // matter.
        const Node* other = n._param[0] > 0.0f ? c[2] : c[1];
        if (n.pose.resize_to(c[0]->pose.part_count()))
            viz3::MultipartPose::blend_poses(c[0]->pose, other->pose, Mathf::abs(n._param[0]), &n.pose);
        break;
    }
    default: break;
    }
    n.pose_valid = true;
}

// Returns early for an empty tree or a dt near zero without writing out_delta, so the caller has
// to initialise it.
void Motion::update(f32 dt, Vector3 displacement, Vector3* out_delta)
{
    if (_node_count == 0 || dt <= Mathf::Epsilon)
        return;
    validate_if_dirty();
    if (_node_count == 0)
        return;
    // A finished transition is removed one update after it ends, so its last pose can still be
    // evaluated. The second child moves up to depth 0 and becomes the root once the order is
    // rebuilt.
    if (_root_node->_type == typeTransition && _root_node->time >= _root_node->duration) {
        Node* t = _root_node;
        Node* old = t->_child[0];
        detach_children(*t);
        if (old != nullptr)
            remove_subtree(old);
        remove_node(t);
        validate();
        if (_node_count == 0)
            return;
    }
    bool done = true;
    for (u32 i = 0; i < _node_count; ++i)
        done = update_node(*_order[i], dt, displacement) && done;
    // The update that finishes the motion still reports its displacement; later ones report zero
    // while everything stays done. For this _finished must be set after this line.
    if (out_delta != nullptr)
        *out_delta = _finished && done ? Vector3() : _root_node->displacement;
    if (done)
        _finished = true;
}

void Motion::evaluate_poses()
{
    TARNEL_ASSERT_MSG(_node_count, "_node_count");
    validate_if_dirty();
    TARNEL_ASSERT_MSG(_root_node, "_root_node");
    for (u32 i = 0; i < _node_count; ++i)
        evaluate_node(*_order[i]);
}

// The result points at the root node's own pose, so it changes with later evaluations and must not
// be kept once the node is removed or the tree is rebuilt.
viz3::MultipartPose* Motion::evaluate()
{
    if (_node_count == 0)
        return nullptr;
    evaluate_poses();
    return _root_node != nullptr ? &_root_node->pose : nullptr;
}

// Works straight from a root that is a clip or a pose, without evaluating the tree; other root
// types leave the given pose unchanged, as does a stored pose with a different part count.
void Motion::write_root_pose(viz3::MultipartPose& pose)
{
    validate_if_dirty();
    if (_root_node == nullptr)
        return;
    if (_root_node->_type == typeAnimation) {
        _root_node->clip.write_partial(pose);
    } else if (_root_node->_type == typePose && _root_node->pose.part_count() == pose.part_count()) {
        const viz3::MultipartPose& p = _root_node->pose;
        for (u32 i = 0; i < p.part_count(); ++i)
            pose.set_part(i, p.rotations()[i], p.positions()[i]);
    }
}

void Motion::blend_root_pose(f32 weight, viz3::MultipartPose& pose)
{
    validate_if_dirty();
    if (_root_node == nullptr)
        return;
    if (_root_node->_type == typeAnimation) {
        _root_node->clip.blend_partial(weight, pose);
    } else if (_root_node->_type == typePose && _root_node->pose.part_count() == pose.part_count()) {
        const viz3::MultipartPose& p = _root_node->pose;
        for (u32 i = 0; i < p.part_count(); ++i)
            pose.blend_part(i, weight, p.rotations()[i], p.positions()[i]);
    }
}

// Freezes the current mix into one pose node and returns it. Poses are evaluated while the
// children still exist; the root then keeps its slot and pose, and its address stays the same.
Motion::Node* Motion::collapse()
{
    TARNEL_ASSERT_MSG(_obj, "_obj");
    TARNEL_ASSERT_MSG(_node_count, "_node_count");
    if (_node_count == 0)
        return nullptr;
    validate_if_dirty();
    if (_root_node == nullptr)
        return nullptr;
    evaluate_poses();
    Node* keep = _root_node;
    // Runs backwards because remove_node shifts the later entries down; a forward loop would skip
    // the node after each removed one.
    for (u32 i = _node_count; i-- > 0;)
        if (_nodes[i] != keep)
            remove_node(_nodes[i]);
    const u32 type = typePose;
    keep->_type = type;
    keep->self_advancing = true;
    for (Node*& c : keep->_child)
        c = nullptr;
    keep->parent = keep->sync_source = keep->sync_follower = nullptr;
    keep->depth = 0;
    keep->z_child = keep->x_child = 0;
    keep->x_factor = 0.0f;
    keep->time = keep->duration = 0.0f;
    keep->displacement = Vector3();
    // The old name goes too, so find_node no longer finds the frozen pose under it.
    keep->name = ShortName();
    keep->pose_valid = false;
    _dirty = true;
    _finished = true;
    return keep;
}

// Reads _order, so the tree has to be validated first. The order runs from the deepest level up,
// so the deepest clip wins, including one driven by its parent.
Motion::Node* Motion::first_animation() const
{
    for (u32 i = 0; i < _node_count; ++i)
        if (_order[i]->_type == typeAnimation)
            return _order[i];
    return nullptr;
}

f32 Motion::phase()
{
    validate_if_dirty();
    TARNEL_ASSERT_MSG(_root_node, "_root_node");
    const Node* a = first_animation();
    return a != nullptr ? a->clip.normalized_time() : 0.0f;
}

f32 Motion::duration()
{
    validate_if_dirty();
    const Node* a = first_animation();
    return a != nullptr ? a->clip.effective_duration() : 0.0f;
}

// Searches in creation order, so of two nodes with the same name the older one is returned. It
// uses _nodes and therefore works on a tree that is not yet validated.
Motion::Node* Motion::find_node(u32 name_hash) const
{
    for (u32 i = 0; i < _node_count; ++i)
        if (_nodes[i]->name.id() == name_hash)
            return _nodes[i];
    return nullptr;
}

} // namespace tarnel::ani2
