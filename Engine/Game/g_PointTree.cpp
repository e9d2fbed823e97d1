#include "Engine/Game/g_PointTree.h"

namespace tarnel::game {

void PointTree::reset(u32 n)
{
    _root = nullptr;
    _linked = 0;
    _count = 0;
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
    _nodes.data()[index] = Node{index, payload, point, weight, nullptr, nullptr};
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

void PointTree::place(Node* made)
{
    if (_root == nullptr) {
        _root = made;
        return;
    }
    Node* at = _root;
    for (u32 axis = 0;; axis = axis == 2 ? 0 : axis + 1) {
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
    if (!linked())
        return scan_radius(centre, radius, max, out);
    u32 count = 0;
    if (_root != nullptr && max > 0 && out != nullptr)
        query(_root, 0, centre, radius, max, out, count);
    return count;
}

void PointTree::query(const Node* n, u32 axis, const Vector3& centre, f32 radius, u32 max, Result* out,
                      u32& count) const
{
    const Vector3 d(centre.x - n->point.x, centre.y - n->point.y, centre.z - n->point.z);
    const f32 a = (&d.x)[axis];
    const Node* first = a <= 0.0f ? n->left : n->right;
    const Node* second = a <= 0.0f ? (radius > -a ? n->right : nullptr) : (radius > a ? n->left : nullptr);

    const f32 s = d.length_sq();
    if (radius * radius > s)
        keep_nearest(n, s, max, out, count);
    const u32 next = axis == 2 ? 0 : axis + 1;
    if (first != nullptr)
        query(first, next, centre, radius, max, out, count);
    if (second != nullptr)
        query(second, next, centre, radius, max, out, count);
}

} // namespace tarnel::game

#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityNode.h"
#include "Engine/Game/g_ObjectPool.h"

namespace tarnel::game {

namespace detail {
bool g_entity_tree_stale = true;
} // namespace detail

namespace {

struct EntityTree {
    PointTree tree;
    u32 scans = 0; // queries answered by scanning since the points were taken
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

// The entities' positions and handles, not yet placed in the tree.
void take_points(EntityTree& t)
{
    const PoolCore& pool = EntityPool::core();
    t.tree.reset(pool.used_count());
    const u32 slots = pool.slot_count();
    for (u32 i = 0; i < slots; ++i)
        if (const auto* e = static_cast<const Entity*>(pool.live_at(i)))
            t.tree.add(node::world_position(e->node), 5.0f, pool.live_handle_at(i));
    detail::g_entity_tree_stale = false;
    t.scans = 0;
}

// The nearest built entities within the radius, nearest first; the handles are those the
// entities had when the tree was built, so a slot reused since then does not answer for them.
u32 nearest(const Vector3& centre, f32 radius, PointTree::Result (&results)[MaxNearest])
{
    EntityTree& t = entity_tree();
    if (detail::g_entity_tree_stale)
        take_points(t);
    if (!t.tree.linked() && t.scans < ScansBeforeLinking) {
        ++t.scans;
        return t.tree.scan_radius(centre, radius, MaxNearest, results);
    }
    t.tree.link();
    return t.tree.query_radius(centre, radius, MaxNearest, results);
}

} // namespace

void RebuildEntityTree()
{
    EntityTree& t = entity_tree();
    if (detail::g_entity_tree_stale)
        take_points(t);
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
