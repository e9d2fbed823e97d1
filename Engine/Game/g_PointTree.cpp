#include "Engine/Game/g_PointTree.h"

namespace tarnel::game {

void PointTree::reset(u32 n)
{
    _nodes.clear();
    _root = nullptr;
    _nodes.reserve(n);
}

u32 PointTree::insert(const Vector3& point, f32 weight, u32 payload)
{
    // Children point into the node storage, which must not move.
    const u32 index = _nodes.count();
    if (index >= _nodes.capacity())
        return InvalidIndex;
    _nodes.push_back(Node{index, payload, point, weight, nullptr, nullptr});
    Node* made = &_nodes[index];
    if (_root == nullptr) {
        _root = made;
        return index;
    }
    Node* at = _root;
    for (u32 axis = 0;; axis = axis == 2 ? 0 : axis + 1) {
        const f32 p = (&point.x)[axis];
        const f32 q = (&at->point.x)[axis];
        Node*& next = p <= q ? at->left : at->right;
        if (next == nullptr) {
            next = made;
            return index;
        }
        at = next;
    }
}

u32 PointTree::query_radius(const Vector3& centre, f32 radius, u32 max, Result* out) const
{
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
    if (radius * radius > s) {
        // Sorted insertion into at most max records.
        u32 at = 0;
        while (at < count && !(s < out[at].distance_sq))
            ++at;
        if (at < max) {
            const u32 last = count < max ? count : max - 1;
            for (u32 i = last; i > at; --i)
                out[i] = out[i - 1];
            out[at] = Result{n, s};
            if (count < max)
                ++count;
        }
    }
    const u32 next = axis == 2 ? 0 : axis + 1;
    if (first != nullptr)
        query(first, next, centre, radius, max, out, count);
    if (second != nullptr)
        query(second, next, centre, radius, max, out, count);
}

} // namespace tarnel::game

#include "Engine/Game/g_Entity.h"

namespace tarnel::game {

namespace {

struct EntityTree {
    PointTree tree;
    bool up_to_date = false;
};

EntityTree& entity_tree()
{
    static EntityTree t;
    return t;
}

constexpr u32 MaxNearest = 32;

// The nearest built entities within the radius, nearest first; the handles are those the
// entities had when the tree was built, so a slot reused since then does not answer for them.
u32 nearest(const Vector3& centre, f32 radius, PointTree::Result (&results)[MaxNearest])
{
    RebuildEntityTree();
    return entity_tree().tree.query_radius(centre, radius, MaxNearest, results);
}

} // namespace

void MarkEntityTreeStale()
{
    entity_tree().up_to_date = false;
}

void RebuildEntityTree()
{
    EntityTree& t = entity_tree();
    if (t.up_to_date)
        return;
    t.tree.reset(EntityPool::used_count());
    for (auto it = EntityPool::active().begin(); it != EntityPool::active().end(); ++it)
        t.tree.insert(node::world_position(it->node), 5.0f, it.handle());
    t.up_to_date = true;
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
