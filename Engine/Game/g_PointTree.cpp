#include "Engine/Game/g_PointTree.h"

namespace tarnel::game {

void PointTree::reset(u32 n)
{
    _root = nullptr;
    _linked = 0;
    _count = 0;
    // The room is made once (its elements are written by add): adding then never allocates.
    if (!_nodes.resize(n) || !_points.resize(n)) {
        _nodes.clear();
        _points.clear();
    }
}

u32 PointTree::add(const Vector3& point, f32 weight, u32 payload)
{
    // Children point into the node storage, which never moves.
    const u32 index = _count;
    if (index >= _nodes.count() || index >= _points.count())
        return InvalidIndex;
    _nodes.data()[index] = Node{point, index, point, payload, point, weight, nullptr, nullptr, nullptr};
    _points.data()[index] = point;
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
    // A node is placed with no children and the box of its own point: children of an earlier
    // shape are placed again after it.
    Node* nodes = _nodes.data();
    for (; _linked < _count; ++_linked) {
        Node& n = nodes[_linked];
        n.lo = n.hi = n.point;
        n.left = n.right = n.parent = nullptr;
        place(&n);
    }
}

void PointTree::unlink()
{
    _root = nullptr;
    _linked = 0;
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

inline void take_box(Vector3& lo, Vector3& hi, const PointTree::Node* child)
{
    if (child != nullptr) {
        grow(lo, hi, child->lo);
        grow(lo, hi, child->hi);
    }
}

inline bool same(const Vector3& a, const Vector3& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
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
            made->parent = at;
            return;
        }
        at = next;
    }
}

void PointTree::move(u32 index, const Vector3& point)
{
    if (index >= _count)
        return;
    Node* n = &_nodes.data()[index];
    n->point = point;
    _points.data()[index] = point;
    if (index >= _linked)
        return;
    // The boxes from the point up, each made again from its point and its children's boxes,
    // until one comes out as it was: those above it hold the same points as before.
    for (; n != nullptr; n = n->parent) {
        Vector3 lo = n->point, hi = n->point;
        take_box(lo, hi, n->left);
        take_box(lo, hi, n->right);
        if (same(lo, n->lo) && same(hi, n->hi))
            return;
        n->lo = lo;
        n->hi = hi;
    }
}

void PointTree::relink()
{
    unlink();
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
    const Vector3* points = _points.data();
    for (u32 i = 0; i < _count; ++i) {
        const Vector3& p = points[i];
        const Vector3 d(centre.x - p.x, centre.y - p.y, centre.z - p.z);
        const f32 s = d.length_sq();
        if (r2 > s)
            keep_nearest(&nodes[i], s, max, out, count);
    }
    return count;
}

u32 PointTree::query_radius(const Vector3& centre, f32 radius, u32 max, Result* out) const
{
    if (!linked())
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
#include "Engine/Visualization30/v3_Node3D.h"

namespace tarnel::game {

namespace detail {
bool g_entity_tree_stale = true;
bool g_entity_tree_retake = true;
MovedEntity* g_moved = nullptr;
u32 g_moved_count = 0;
u32* g_moved_at = nullptr;
u32 g_moved_slots = 0;
} // namespace detail

namespace {

struct EntityTree {
    // Moves after the end of the process's statics are not noted.
    ~EntityTree()
    {
        detail::g_entity_tree_retake = true;
        detail::g_moved = nullptr;
        detail::g_moved_at = nullptr;
        detail::g_moved_slots = 0;
        detail::g_moved_count = 0;
    }

    PointTree tree;
    u32 scans = 0;                    // queries answered by scanning since the points were taken
    Array<u32> point_of_slot;         // each pool slot's point when the points were taken, else InvalidIndex
    Array<u32> hung;                  // the slots of the entities whose nodes then hung under another node
    Array<detail::MovedEntity> moved; // room for every slot; the first g_moved_count are noted
    Array<u32> moved_at;              // by slot
    u32 moves_since_link = 0;         // points moved in the placed tree since it was placed
    u32 queries = 0;                  // queries since the points were last brought up to date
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
constexpr u32 MovesBeforeRelinking = 4;
// Moved points, as a part of all points, past which the placed tree is given up and the points
// are scanned until placing them pays again: mending the boxes above each moved point costs
// more than that.
constexpr u32 MovedShare = 4;
// Mending the boxes above one moved point costs about as much as testing this many points in a
// scan. The moves are mended only while the queries that follow them (as many as came after the
// last moves) would scan more points than that: with few queries between the moves, scanning
// every point for each is cheaper than keeping the tree.
constexpr u32 MendCostInPoints = 40;

void clear_moved(EntityTree& t)
{
    for (u32 i = 0; i < detail::g_moved_count; ++i)
        t.moved_at[t.moved[i].slot] = 0;
    detail::g_moved_count = 0;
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
            if (point != PointTree::InvalidIndex && e->node->parent() != nullptr)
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
    t.queries = 0;
}

u32 point_of(const EntityTree& t, u32 slot)
{
    return slot < t.point_of_slot.count() ? t.point_of_slot[slot] : PointTree::InvalidIndex;
}

// The tree as if every live entity's point were taken again. The entity set is the one the
// points were taken from (a change of it asks for a retake), the entities without a parent
// node moved only where noted, and those hanging under a node are read again.
void update_points(EntityTree& t)
{
    if (detail::g_entity_tree_retake) {
        take_points(t);
        return;
    }
    const u32 changed = detail::g_moved_count + t.hung.count();
    const u32 queries = t.queries;
    t.queries = 0;
    const bool few =
        changed * MovedShare <= t.tree.count() && u64(changed) * MendCostInPoints <= u64(queries) * t.tree.count();
    const bool mend = few && t.tree.linked();
    if (!few) {
        // The points move without their boxes, and are scanned until placing them pays.
        t.tree.unlink();
        t.scans = 0;
    }
    for (u32 i = 0; i < detail::g_moved_count; ++i) {
        const u32 point = point_of(t, t.moved[i].slot);
        if (point == PointTree::InvalidIndex) {
            take_points(t);
            return;
        }
        t.tree.move(point, t.moved[i].position);
    }
    const PoolCore& pool = EntityPool::core();
    for (u32 slot : t.hung) {
        const auto* e = static_cast<const Entity*>(pool.live_at(slot));
        const u32 point = point_of(t, slot);
        if (e == nullptr || point == PointTree::InvalidIndex) {
            take_points(t);
            return;
        }
        t.tree.move(point, node::world_position(e->node));
    }
    clear_moved(t);
    detail::g_entity_tree_stale = false;
    if (!mend)
        return;
    t.moves_since_link += changed;
    if (t.moves_since_link >= MovesBeforeRelinking * t.tree.count()) {
        t.tree.relink();
        t.moves_since_link = 0;
    }
}

// The nearest built entities within the radius, nearest first; the handles are those the
// entities had when the tree was built, so a slot reused since then does not answer for them.
u32 nearest(const Vector3& centre, f32 radius, PointTree::Result (&results)[MaxNearest])
{
    EntityTree& t = entity_tree();
    if (detail::g_entity_tree_stale)
        update_points(t);
    ++t.queries;
    if (!t.tree.linked() && t.scans < ScansBeforeLinking) {
        ++t.scans;
        return t.tree.scan_radius(centre, radius, MaxNearest, results);
    }
    if (!t.tree.linked()) {
        t.tree.link();
        t.moves_since_link = 0;
    }
    return t.tree.query_radius(centre, radius, MaxNearest, results);
}

} // namespace

namespace detail {

void note_entity_moved(u32 slot, const Vector3& position)
{
    EntityTree& t = entity_tree();
    if (slot >= t.moved_at.count()) {
        // Room for every slot, made once the pool has its storage.
        const u32 had = t.moved_at.count();
        const u32 slots = EntityPool::core().capacity() > slot ? EntityPool::core().capacity() : slot + 1;
        if (!t.moved_at.resize(slots) || !t.moved.resize(slots)) {
            // Without room to note the move, the next update takes every point again.
            g_entity_tree_retake = true;
            return;
        }
        for (u32 i = had; i < slots; ++i)
            t.moved_at[i] = 0;
        g_moved = t.moved.data();
        g_moved_at = t.moved_at.data();
        g_moved_slots = slots;
    }
    NoteEntityMoved(slot, position);
}

} // namespace detail

void RebuildEntityTree()
{
    EntityTree& t = entity_tree();
    if (detail::g_entity_tree_stale)
        update_points(t);
    if (!t.tree.linked()) {
        t.tree.link();
        t.moves_since_link = 0;
    }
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
