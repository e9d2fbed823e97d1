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
// shape and makes the boxes above it hold it, and relink places every point afresh where its
// current position sends it (unlink, then link). A tree whose points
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
        Node* parent;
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
    // Takes every point out of the shape (they stay, unplaced), for link to place them afresh.
    void unlink();
    void relink();
    u32 query_radius(const Vector3& centre, f32 radius, u32 max, Result* out) const;
    u32 scan_radius(const Vector3& centre, f32 radius, u32 max, Result* out) const;
    u32 count() const { return _count; }
    u32 payload(u32 index) const { return index < _count ? _nodes.data()[index].payload : InvalidIndex; }

private:
    void query(const Node* n, const Vector3& centre, f32 r2, u32 max, Result* out, u32& count) const;
    void place(Node* made);

    Array<Node> _nodes;     // sized at the reset; the first _count are points
    Array<Vector3> _points; // the nodes' points one after the other, for the scan
    u32 _count = 0;
    Node* _root = nullptr;
    u32 _linked = 0; // points placed in the tree, the first ones
};

// The entity-side queries: the tree holds every live entity's world position with the handle it
// had when the tree was built; it is brought up to date inside a query after an entity transform
// was set. Up to date means as if every live entity's position were taken again: after the
// entities or their attachments changed, that is what is done; otherwise the positions noted by
// the transform writes of the entities without a parent node since then, and the positions of
// those hanging under a node (which move with it unseen), are put in place of the old ones, and
// the tree keeps its shape while few moved and the queries after the last moves were enough to
// pay for mending it (else every point is scanned for each query until placing them pays). At most the 32 nearest entities within the radius
// are considered, nearest first.
void RebuildEntityTree();
namespace detail {
// Set by every entity transform set, cleared when the tree takes the entities' points again.
extern bool g_entity_tree_stale;
// Set when an entity was spawned, killed, attached or detached: the next update takes every
// entity's point again.
extern bool g_entity_tree_retake;
struct MovedEntity {
    u32 slot;
    Vector3 position;
};
// The moves noted since the last update, one per entity (its last position); g_moved_at holds,
// for each of g_moved_slots pool slots, 1 + the slot's place in g_moved, or 0. There is room for
// every slot once the first move was noted.
extern MovedEntity* g_moved;
extern u32 g_moved_count;
extern u32* g_moved_at;
extern u32 g_moved_slots;
// Makes the room, then notes.
void note_entity_moved(u32 slot, const Vector3& position);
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
// In line in every write of the node transform of an entity without a parent node: the entity of
// that pool slot is now at position. Nothing is noted while every point is to be taken again.
inline void NoteEntityMoved(u32 slot, const Vector3& position)
{
    using namespace detail;
    if (g_entity_tree_retake)
        return;
    if (slot >= g_moved_slots) {
        note_entity_moved(slot, position);
        return;
    }
    u32& at = g_moved_at[slot];
    if (at == 0) {
        g_moved[g_moved_count] = MovedEntity{slot, position};
        at = ++g_moved_count;
    } else {
        g_moved[at - 1].position = position;
    }
}
u32 FindEntitiesInRadiusAll(const Vector3& centre, f32 radius, Array<Handle>& out);
// The same, keeping those of the 32 nearest whose tags have a bit of the mask.
u32 FindEntitiesInRadius(const Vector3& centre, f32 radius, u32 tag_mask, Array<Handle>& out);

} // namespace tarnel::game
