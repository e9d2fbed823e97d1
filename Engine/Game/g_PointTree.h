// game::PointTree: a three-dimensional k-d tree of points with a radius query that answers the
// nearest points first, and the entity proximity queries built on it.
//
// Contract: reset(n) empties the tree and reserves room for n points; a tree takes at most the
// points reserved (insert answers InvalidIndex beyond them) and never allocates while inserting,
// so node addresses stay fixed. The shape follows the insertion order (split axes x, y, z in
// turn; equal coordinates go left). query_radius writes, among the points strictly inside the
// radius, the max nearest ones, nearest first (equal distances in insertion order), and answers
// their number. add appends a point without placing it in the tree; scan_radius answers the
// same query as query_radius by visiting every point in insertion order (placed or not), and
// link places the points added since the last placement, as inserts in that order would have
// (insert is add, then link). Every node keeps the box of the points below it, and the query
// prunes by those boxes, not by the split planes: move changes a point where it lies in the
// shape, refit makes the boxes hold the moved points again (until then query_radius scans), and
// relink places every point afresh where its current position sends it. A tree whose points
// change every frame scans for its first queries and links once the scans would have paid for
// the placement. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::game {

class PointTree {
public:
    static constexpr u32 InvalidIndex = 0xFFFFFFFFu;

    struct Node {
        Vector3 point;
        u32 index;
        Vector3 lo; // the box of this point and every point below it
        u32 payload;
        Vector3 hi;
        f32 weight; // kept, read by no query
        Node* left;
        Node* right;
    };
    struct Result {
        const Node* node;
        f32 distance_sq;
    };

    void reset(u32 n);
    u32 insert(const Vector3& point, f32 weight, u32 payload);
    u32 add(const Vector3& point, f32 weight, u32 payload);
    void link();
    bool linked() const { return _linked == _count; }
    // The point of the index-th insertion is now at point; its place in the shape is kept.
    void move(u32 index, const Vector3& point);
    void refit();
    void relink();
    bool fitted() const { return _fitted; }
    u32 query_radius(const Vector3& centre, f32 radius, u32 max, Result* out) const;
    u32 scan_radius(const Vector3& centre, f32 radius, u32 max, Result* out) const;
    u32 count() const { return _count; }
    u32 payload(u32 index) const { return index < _count ? _nodes.data()[index].payload : InvalidIndex; }

private:
    void query(const Node* n, const Vector3& centre, f32 r2, u32 max, Result* out, u32& count) const;
    void place(Node* made);

    Array<Node> _nodes; // sized at the reset; the first _count are points
    u32 _count = 0;
    Node* _root = nullptr;
    u32 _linked = 0; // points placed in the tree, the first ones
    bool _fitted = true; // no placed point moved since the boxes were made
};

// The entity-side queries: the tree holds every live entity's world position with the handle it
// had when the tree was built; it is brought up to date inside a query after an entity transform
// was set. Up to date means as if every live entity's position were taken again: after the
// entities or their attachments changed, or when most of the points moved, that is what is done;
// otherwise only the points of the entities that moved since (and of those hanging under another
// node, which move with it unseen) are taken again and the tree keeps its shape.
// At most the 32 nearest entities within the radius are considered, nearest first.
void RebuildEntityTree();
namespace detail {
// Set by every entity transform set, cleared when the tree takes the entities' points again.
extern bool g_entity_tree_stale;
// Set when an entity was spawned, killed, attached or detached: the next update takes every
// entity's point again.
extern bool g_entity_tree_retake;
void note_entity_moved(u32 slot);
extern u8* g_entity_moved_marks; // one a pool slot, g_entity_moved_slots of them
extern u32 g_entity_moved_slots;
} // namespace detail
// In line: every entity transform set marks the tree.
inline void MarkEntityTreeStale()
{
    detail::g_entity_tree_stale = true;
}
inline void MarkEntityTreeReshaped()
{
    detail::g_entity_tree_retake = true;
}
// In line in every write of an entity's node transform: the entity of that pool slot moved.
inline void NoteEntityMoved(u32 slot)
{
    if (slot >= detail::g_entity_moved_slots || detail::g_entity_moved_marks[slot] == 0)
        detail::note_entity_moved(slot);
}
u32 FindEntitiesInRadiusAll(const Vector3& centre, f32 radius, Array<Handle>& out);
// The same, keeping those of the 32 nearest whose tags have a bit of the mask.
u32 FindEntitiesInRadius(const Vector3& centre, f32 radius, u32 tag_mask, Array<Handle>& out);

} // namespace tarnel::game
