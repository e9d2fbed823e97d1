#include "Engine/Game/g_PointTree.h"

namespace tarnel::game {

void PointTree::reset(u32 n)
{
    _root = nullptr;
    _linked = 0;
    _count = 0;
    _fitted = true;
    // The room is made once (its elements are written by add): adding then never allocates.
    if (!_nodes.resize(n))
        _nodes.clear();
}

u32 PointTree::add(const Vector3& point, f32 weight, u32 payload)
{
    // Children point into the node storage, which never moves.
    const u32 index = _count;
    if (index >= _nodes.count())
        return InvalidIndex;
    _nodes.data()[index] = Node{point, index, point, payload, point, weight, nullptr, nullptr};
    ++_count;
    return index;
}

u32 PointTree::insert(const Vector3& point, f32 weight, u32 payload)
{
    const u32 index = add(point, weight, payload);
    if (index != InvalidIndex)
        link();
    return index;
}

void PointTree::link()
{
    Node* nodes = _nodes.data();
    for (; _linked < _count; ++_linked)
        place(&nodes[_linked]);
}

namespace {

inline void grow(Vector3& lo, Vector3& hi, const Vector3& p)
{
    lo.x = p.x < lo.x ? p.x : lo.x;
    lo.y = p.y < lo.y ? p.y : lo.y;
    lo.z = p.z < lo.z ? p.z : lo.z;
    hi.x = p.x > hi.x ? p.x : hi.x;
    hi.y = p.y > hi.y ? p.y : hi.y;
    hi.z = p.z > hi.z ? p.z : hi.z;
}

inline void take_box(PointTree::Node& n, const PointTree::Node* child)
{
    if (child != nullptr) {
        grow(n.lo, n.hi, child->lo);
        grow(n.lo, n.hi, child->hi);
    }
}

// The squared distance from c to the nearest point of the node's box (0 inside it).
inline f32 box_distance_sq(const PointTree::Node& n, const Vector3& c)
{
    f32 s = 0.0f;
    for (u32 axis = 0; axis < 3; ++axis) {
        const f32 v = (&c.x)[axis];
        const f32 below = (&n.lo.x)[axis] - v;
        const f32 above = v - (&n.hi.x)[axis];
        const f32 out = below > above ? below : above;
        if (out > 0.0f)
            s += out * out;
    }
    return s;
}

} // namespace

void PointTree::place(Node* made)
{
    if (_root == nullptr) {
        _root = made;
        return;
    }
    // Every node on the way down holds the new point below it.
    Node* at = _root;
    for (u32 axis = 0;; axis = axis == 2 ? 0 : axis + 1) {
        grow(at->lo, at->hi, made->point);
        const f32 p = (&made->point.x)[axis];
        const f32 q = (&at->point.x)[axis];
        Node*& next = p <= q ? at->left : at->right;
        if (next == nullptr) {
            next = made;
            return;
        }
        at = next;
    }
}

void PointTree::move(u32 index, const Vector3& point)
{
    if (index >= _count)
        return;
    Node& n = _nodes.data()[index];
    n.point = point;
    if (index < _linked)
        _fitted = false;
    else
        n.lo = n.hi = point;
}

void PointTree::refit()
{
    if (_fitted)
        return;
    // A node's children were placed after it: a walk from the last placed point to the first
    // finds both children's boxes made.
    Node* nodes = _nodes.data();
    for (u32 i = _linked; i-- > 0;) {
        Node& n = nodes[i];
        n.lo = n.hi = n.point;
        take_box(n, n.left);
        take_box(n, n.right);
    }
    _fitted = true;
}

void PointTree::relink()
{
    Node* nodes = _nodes.data();
    for (u32 i = 0; i < _count; ++i) {
        Node& n = nodes[i];
        n.lo = n.hi = n.point;
        n.left = n.right = nullptr;
    }
    _root = nullptr;
    _linked = 0;
    _fitted = true;
    link();
}

namespace {

// Sorted insertion of a hit into at most max records; equal distances in insertion order, so
// that the tree's walk and a scan answer alike.
inline void keep_nearest(const PointTree::Node* n, f32 s, u32 max, PointTree::Result* out, u32& count)
{
    u32 at = 0;
    while (at < count && !(s < out[at].distance_sq || (s == out[at].distance_sq && n->index < out[at].node->index)))
        ++at;
    if (at < max) {
        const u32 last = count < max ? count : max - 1;
        for (u32 i = last; i > at; --i)
            out[i] = out[i - 1];
        out[at] = PointTree::Result{n, s};
        if (count < max)
            ++count;
    }
}

} // namespace

u32 PointTree::scan_radius(const Vector3& centre, f32 radius, u32 max, Result* out) const
{
    u32 count = 0;
    if (max == 0 || out == nullptr)
        return 0;
    const f32 r2 = radius * radius;
    const Node* nodes = _nodes.data();
    for (u32 i = 0; i < _count; ++i) {
        const Node& n = nodes[i];
        const Vector3 d(centre.x - n.point.x, centre.y - n.point.y, centre.z - n.point.z);
        const f32 s = d.length_sq();
        if (r2 > s)
            keep_nearest(&n, s, max, out, count);
    }
    return count;
}

u32 PointTree::query_radius(const Vector3& centre, f32 radius, u32 max, Result* out) const
{
    if (!linked() || !_fitted)
        return scan_radius(centre, radius, max, out);
    u32 count = 0;
    if (_root != nullptr && max > 0 && out != nullptr && box_distance_sq(*_root, centre) < radius * radius)
        query(_root, centre, radius * radius, max, out, count);
    return count;
}

void PointTree::query(const Node* n, const Vector3& centre, f32 r2, u32 max, Result* out, u32& count) const
{
    const Vector3 d(centre.x - n->point.x, centre.y - n->point.y, centre.z - n->point.z);
    const f32 s = d.length_sq();
    if (r2 > s)
        keep_nearest(n, s, max, out, count);
    // The nearer box first; a box no nearer than the radius, or farther than the last of a full
    // answer, holds no hit.
    const Node* first = n->left;
    const Node* second = n->right;
    f32 first_s = first != nullptr ? box_distance_sq(*first, centre) : r2;
    f32 second_s = second != nullptr ? box_distance_sq(*second, centre) : r2;
    if (second_s < first_s) {
        const Node* t = first;
        first = second;
        second = t;
        const f32 ts = first_s;
        first_s = second_s;
        second_s = ts;
    }
    if (first_s < r2 && !(count == max && first_s > out[max - 1].distance_sq))
        query(first, centre, r2, max, out, count);
    if (second_s < r2 && !(count == max && second_s > out[max - 1].distance_sq))
        query(second, centre, r2, max, out, count);
}

} // namespace tarnel::game

#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_ObjectPool.h"

namespace tarnel::game {

namespace detail {
bool g_entity_tree_stale = true;
bool g_entity_tree_retake = true;
u8* g_entity_moved_marks = nullptr;
u32 g_entity_moved_slots = 0;
} // namespace detail

namespace {

struct EntityTree {
    PointTree tree;
    u32 scans = 0; // queries answered by scanning since the points were taken
    Array<u32> point_of_slot; // each pool slot's point when the points were taken, else InvalidIndex
    Array<u32> hung; // the slots of the entities whose nodes then hung under another node
    Array<u32> moved; // the slots of the entities moved since, each once
    Array<u8> marks; // by slot: in moved
    u32 moves_since_link = 0; // points taken again since the tree was placed
};

EntityTree& entity_tree()
{
    static EntityTree t;
    return t;
}

constexpr u32 MaxNearest = 32;
// Queries answered by a scan of the taken points before they are placed in the tree: placing a
// thousand points costs about as much as this many scans of them.
constexpr u32 ScansBeforeLinking = 16;
// Points moved in the placed tree, as many times its point count, after which it is placed
// afresh: the shape of the old positions lets ever more boxes overlap.
constexpr u32 MovesBeforeRelinking = 2;

void clear_moved(EntityTree& t)
{
    for (u32 slot : t.moved)
        t.marks[slot] = 0;
    t.moved.clear();
}

// The entities' positions and handles, not yet placed in the tree.
void take_points(EntityTree& t)
{
    const PoolCore& pool = EntityPool::core();
    t.tree.reset(pool.used_count());
    const u32 slots = pool.slot_count();
    if (!t.point_of_slot.resize(slots))
        t.point_of_slot.clear();
    t.hung.clear();
    for (u32 i = 0; i < slots; ++i) {
        u32 point = PointTree::InvalidIndex;
        if (const auto* e = static_cast<const Entity*>(pool.live_at(i))) {
            point = t.tree.add(node::world_position(e->node), 5.0f, pool.live_handle_at(i));
            if (point != PointTree::InvalidIndex && node::parent(e->node) != nullptr)
                t.hung.push_back(i, 64);
        }
        if (i < t.point_of_slot.count())
            t.point_of_slot[i] = point;
    }
    clear_moved(t);
    detail::g_entity_tree_stale = false;
    detail::g_entity_tree_retake = false;
    t.scans = 0;
    t.moves_since_link = 0;
}

// Takes the point of the entity of a slot again; false when the slot's entity is not the one the
// points were taken from.
bool retake_point(EntityTree& t, const PoolCore& pool, u32 slot)
{
    const auto* e = static_cast<const Entity*>(pool.live_at(slot));
    const u32 point = slot < t.point_of_slot.count() ? t.point_of_slot[slot] : PointTree::InvalidIndex;
    if (e == nullptr || point == PointTree::InvalidIndex || t.tree.payload(point) != pool.live_handle_at(slot))
        return false;
    t.tree.move(point, node::world_position(e->node));
    return true;
}

// The tree as if every live entity's point were taken again.
void update_points(EntityTree& t)
{
    const u32 changed = t.moved.count() + t.hung.count();
    if (detail::g_entity_tree_retake || changed * 2 > t.tree.count()) {
        take_points(t);
        return;
    }
    const PoolCore& pool = EntityPool::core();
    for (u32 slot : t.moved)
        if (!retake_point(t, pool, slot)) {
            take_points(t);
            return;
        }
    for (u32 slot : t.hung)
        if (!retake_point(t, pool, slot)) {
            take_points(t);
            return;
        }
    clear_moved(t);
    detail::g_entity_tree_stale = false;
    if (!t.tree.linked())
        return; // still scanned: the points are all there is
    t.moves_since_link += changed;
    if (t.moves_since_link >= MovesBeforeRelinking * t.tree.count()) {
        t.tree.relink();
        t.moves_since_link = 0;
    } else {
        t.tree.refit();
    }
}

// The nearest built entities within the radius, nearest first; the handles are those the
// entities had when the tree was built, so a slot reused since then does not answer for them.
u32 nearest(const Vector3& centre, f32 radius, PointTree::Result (&results)[MaxNearest])
{
    EntityTree& t = entity_tree();
    if (detail::g_entity_tree_stale)
        update_points(t);
    if (!t.tree.linked() && t.scans < ScansBeforeLinking) {
        ++t.scans;
        return t.tree.scan_radius(centre, radius, MaxNearest, results);
    }
    t.tree.link();
    return t.tree.query_radius(centre, radius, MaxNearest, results);
}

} // namespace

namespace detail {

void note_entity_moved(u32 slot)
{
    EntityTree& t = entity_tree();
    if (slot >= t.marks.count()) {
        const u32 had = t.marks.count();
        const u32 slots = EntityPool::core().slot_count();
        if (!t.marks.resize(slots > slot ? slots : slot + 1)) {
            // Without room to remember the move, the next update takes every point again.
            g_entity_tree_retake = true;
            return;
        }
        for (u32 i = had; i < t.marks.count(); ++i)
            t.marks[i] = 0;
        g_entity_moved_marks = t.marks.data();
        g_entity_moved_slots = t.marks.count();
    }
    if (t.marks[slot] != 0)
        return;
    if (t.moved.push_back(slot, 256) < 0) {
        g_entity_tree_retake = true;
        return;
    }
    t.marks[slot] = 1;
}

} // namespace detail

void RebuildEntityTree()
{
    EntityTree& t = entity_tree();
    if (detail::g_entity_tree_stale)
        update_points(t);
    t.tree.link();
}

u32 FindEntitiesInRadiusAll(const Vector3& centre, f32 radius, Array<Handle>& out)
{
    PointTree::Result results[MaxNearest];
    const u32 n = nearest(centre, radius, results);
    out.clear();
    for (u32 i = 0; i < n; ++i)
        out.push_back(results[i].node->payload, MaxNearest);
    return out.count();
}

u32 FindEntitiesInRadius(const Vector3& centre, f32 radius, u32 tag_mask, Array<Handle>& out)
{
    PointTree::Result results[MaxNearest];
    const u32 n = nearest(centre, radius, results);
    out.clear();
    for (u32 i = 0; i < n; ++i) {
        const Handle h = results[i].node->payload;
        // An entity killed since the build has no tags left to match.
        if (IsEntityAlive(h) && EntityPool::get(h)->tags.has(tag_mask))
            out.push_back(h, MaxNearest);
    }
    return out.count();
}

} // namespace tarnel::game
