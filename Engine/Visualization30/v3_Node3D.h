// Scene nodes: the base of everything a scene holds (meshes, static scenes, billboards, particle
// renderers, sound emitters, the empty "Null" node).
//
// Contract: a node has a local transform and at most one parent; its world transform is derived
// on request through the parent chain, or through a named part of a multipart object when it is
// attached to one (world = parent × part × local). Setters only record and mark stale; the world
// getters make what is stale again and write their caches (below). The render order is stored as
// order + 10000 and the visual world sorts it unsigned. A node is the child of one node at a
// time: attaching it elsewhere takes it out of its former parent's children first; attaching a
// node to itself or below itself is refused with an error. Drawable nodes fill the pass table
// and the packet array; the visual world's collect copies the packets of a pass from them. The
// destructor detaches the node and its children (which survive as root nodes); whoever created
// a node removes it from every scene before destroying it. Main thread only.
//
// Caches. What a node derives from its transforms is kept in this class, in the static mesh node
// (v3_StaticMesh.h) and in the mesh instance it draws through (v3_MeshInstance.h). Each entry: what
// it holds; when it is stale; who makes it again.
// - _world, _world_position: the world transform and its translation. Stale while FlagWorldValid is
//   clear; for a child also when _parent_stamp is not the parent's _world_stamp; on a part always.
//   Made by refresh_world_matrix, which world_matrix and the other world getters call.
// - _world_stamp: counts the remakes of _world. _parent_stamp: the parent's _world_stamp that
//   _world was made from. Both written by refresh_world_matrix with _world.
// - FlagWorldValid: _world was made and nothing of this node changed since. Cleared as "Marked
//   stale" says; set by refresh_world_matrix.
// - FlagWorldSettled: _world is current and so is every ancestor's, none of them on a part, so the
//   world values are read in place without a walk. Set by refresh_world_matrix when the parent is
//   settled (or there is none) and the node is not on a part; cleared with its settled descendants.
// - FlagDrawCurrent (a static mesh node's): before_draw wrote this settled world transform into
//   the instance. Goes with the settled flag and when the instance changed; set by before_draw.
// - _world_sphere, _sphere_epoch: the world sphere world_sphere last answered, current for the
//   settled transform while _sphere_epoch is the bounds count (0 while not settled). Made by
//   world_sphere through the class's bounding_sphere; only a static mesh node marks it current.
// - StaticMeshNode::_sphere_world, _sphere_model, _sphere_stamp, _sphere_of: its world sphere, with
//   the model sphere, _world_stamp and resource it was made from. Stale for another resource,
//   another _world_stamp or a model sphere not equal bit for bit; made by its bounding_sphere.
// - MeshInstance::_world, _world_written: the "World" the packets hold. Stale for another matrix
//   (bit for bit), after any other write of "World" and when the packets are built again; made by
//   set_world.
// - _world_rotation, _world_rotation_matrix, _world_box: what world_rotation,
//   world_rotation_matrix and world_box last answered; never read back, each call makes its answer.
//
// Marked stale, four ways: (1) set_local_xform of another transform (bit for bit; the same one
// changes nothing) clears the node's FlagWorldValid and its children's, and takes the node and its
// settled descendants out of the settled state (which clears FlagDrawCurrent and _sphere_epoch);
// attach_child, attach_to_part, remove_child, detach and detach_children clear the FlagWorldValid
// of the child that moves and take it out of the settled state; (2) the stamps: a node further
// down, whose flags the change did not clear, finds its parent's _world_stamp moved and makes its
// transform again; (3) model_bounds_changed moves the
// bounds count, so that no sphere marked before is current; (4) a static mesh node whose instance
// changed (set_mesh, clear, apply_presets, set_unique_param) clears its FlagDrawCurrent and
// _sphere_epoch. A node that is not settled has no settled descendant, so the settled walk stops
// at the first node that is not.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/HString.h"
#include "Core/base/ShortName.h"
#include "Core/math/AABB.h"
#include "Core/math/Quaternion.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Engine/Visualization30/v3_PassRange.h"

namespace tarnel::viz3 {

class MultiPartObject3D;

class Node3D {
public:
    static constexpr const char* Channel = "Node3D";
    static constexpr u8 FlagHidden = 0x01;
    static constexpr u8 FlagWorldValid = 0x10;
    // The world transform is current and so is every ancestor's, none of them on a multipart
    // part: the world values are read in place. A node loses it with all its descendants
    // whenever its transform, its parent or an ancestor's transform changes.
    static constexpr u8 FlagWorldSettled = 0x20;
    // Kept by a derived class while its before_draw has nothing left to do for the settled world
    // transform; it goes with the settled one.
    static constexpr u8 FlagDrawCurrent = 0x40;
    // The stored render order of order 0.
    static constexpr u32 OrderBias = 10000;
    static constexpr float DefaultMaxVisibleDistance = 10000.0f;

    // A run of packets inside the node's packet array ({null, 0} when there is none).
    struct PacketRange {
        const rhi::Packet* packets = nullptr;
        u32 count = 0;
    };

    Node3D();
    virtual ~Node3D();
    Node3D(const Node3D&) = delete;
    Node3D& operator=(const Node3D&) = delete;

    // ---- Operations of the derived classes.
    // The class's name ("Null", "StaticMesh", ...).
    virtual const HString& type_name() const = 0;
    // A drawing hook outside the render packets (debug shapes); mode says what to draw.
    virtual void reserved_a(void* context, u32 mode)
    {
        (void)context;
        (void)mode;
    }
    virtual void reserved_b() {}
    // Appends the packets built per frame for the pass to the given lists (either may be null).
    virtual void prepare(const ShortName& pass, Array<rhi::Packet>* opaque, Array<rhi::Packet>* blended)
    {
        (void)pass;
        (void)opaque;
        (void)blended;
    }
    // The world-space bounds of the node's geometry; the base leaves them unchanged.
    virtual void bounding_sphere(core::Sphere& out) { (void)out; }
    virtual void bounding_box(AABB& out) { (void)out; }
    // Once per frame through the scene.
    virtual void update(float seconds) { (void)seconds; }
    // For each visible node, by the visual world's collect before prepare.
    virtual void before_draw() {}

    // ---- World values (each refreshes its cache and answers it).
    // A root whose world transform is current answers it in line; the rest goes through the chain.
    const Matrix4& world_matrix()
    {
        if ((_flags & FlagWorldSettled) != 0 || (_parent == nullptr && (_flags & FlagWorldValid) != 0))
            return _world;
        return refresh_world_matrix();
    }
    // Read in place for a settled node, as world_matrix; the chain writes it with the matrix.
    Vector3 world_position()
    {
        if ((_flags & FlagWorldSettled) != 0 || (_parent == nullptr && (_flags & FlagWorldValid) != 0))
            return _world_position;
        // From the matrix just made: the copy the chain also wrote is not read back at once.
        return refresh_world_matrix().get_translation();
    }
    // The world rotation with the scale taken out of the three axes.
    Quaternion world_rotation();
    Quaternion world_orientation() { return world_rotation(); }
    Matrix3 world_rotation_matrix();
    const core::Sphere& world_sphere()
    {
        bounding_sphere(_world_sphere);
        return _world_sphere;
    }
    const AABB& world_box();
    // For a walk over many nodes: the world sphere world_sphere would answer, read in place, when
    // the node is settled and its class marked the sphere current for that transform (null: ask
    // world_position and world_sphere). The world position is then current too.
    const core::Sphere* settled_world_sphere() const
    {
        return (_flags & FlagWorldSettled) != 0 && _sphere_epoch == s_bounds_epoch ? &_world_sphere : nullptr;
    }
    const Vector3& settled_world_position() const { return _world_position; }
    // Called by a class whose model bounds changed in place (a resource streamed again): every
    // sphere marked current before is made again when next asked for.
    static void model_bounds_changed()
    {
        if (++s_bounds_epoch == 0)
            s_bounds_epoch = 1;
    }
    const core::Sphere& update_world_sphere() { return world_sphere(); }
    const AABB& update_world_box() { return world_box(); }

    // ---- Local transform and hierarchy.
    const Matrix4& local_xform() const { return _local; }
    // Marks the node's world values and its children's stale (see Caches); false when the node
    // had m already, bit for bit: nothing changed, nothing was marked stale.
    bool set_local_xform(const Matrix4& m);
    bool set_xform(const Matrix4& m) { return set_local_xform(m); }
    void reset_local_xform() { set_local_xform(Matrix4()); }
    // Gives the node the identity local transform, as set_local_xform does: a node that has it
    // already, bit for bit, keeps every cache current. Parent, children, part, order, hidden flag
    // and layers stay.
    void reset() { reset_local_xform(); }
    // translation × rotation about z × about y × about x × scale (angles in radians).
    void set_local_trs(const Vector3& translation, const Vector3& angles, const Vector3& scale);

    void attach_child(Node3D* child);
    // Hangs child on the object's part of that name; an unknown part is logged and changes nothing.
    bool attach_to_part(Node3D* child, MultiPartObject3D* obj, const char* part_name);
    // Takes child out of the children (it keeps its local transform); others are ignored.
    void remove_child(Node3D* child);
    // Leaves the parent, keeping the world transform as the new local one.
    void detach();
    void detach_children();
    void invalidate_children();

    Node3D* parent() const { return _parent; }
    MultiPartObject3D* attach_target() const { return _attach_target; }
    i32 part_index() const { return _part_index; }
    const Array<Node3D*>& children() const { return _children; }

    // ---- Culling and order.
    void set_render_order(i32 order) { _render_order = u32(order) + OrderBias; }
    void set_render_order_raw(u32 value) { _render_order = value; }
    u32 render_order() const { return _render_order; }
    void set_hidden(bool on) { _flags = on ? u8(_flags | FlagHidden) : u8(_flags & ~FlagHidden); }
    bool is_hidden() const { return (_flags & FlagHidden) != 0; }
    bool is_visible() const { return !is_hidden(); }
    // Bit n set: the node is collected for layer n (0 keeps it out of every collect).
    u32 layer_mask() const { return _layer_mask; }
    void set_layer_mask(u32 mask) { _layer_mask = mask; }
    bool in_layer(u32 layer) const { return layer < 32 && ((_layer_mask >> layer) & 1u) != 0; }
    float max_visible_distance() const { return _max_visible_distance; }
    u8 flags() const { return _flags; }

    // ---- Passes and packets.
    Array<PassRange>& pass_table() { return _passes; }
    const Array<PassRange>& pass_table() const { return _passes; }
    Array<rhi::Packet>& packets() { return _packets; }
    const Array<rhi::Packet>& packets() const { return _packets; }
    // The first pass record of that name, or null.
    const PassRange* find_pass(const ShortName& pass) const
    {
        for (const PassRange& r : _passes)
            if (r.name.id() == pass.id())
                return &r;
        return nullptr;
    }
    PacketRange pass_packets(const ShortName& pass) const;
    PacketRange opaque_packets(const ShortName& pass) const;
    PacketRange blended_packets(const ShortName& pass) const;
    // Both ranges of the pass from one lookup, each clamped to the packet array.
    void split_packets(const ShortName& pass, PacketRange& opaque, PacketRange& blended) const
    {
        opaque = PacketRange();
        blended = PacketRange();
        const PassRange* r = find_pass(pass);
        if (r == nullptr)
            return;
        const u64 total = _packets.count();
        const u64 begin = r->first;
        const u64 split = begin + opaque_part(*r);
        const u64 end = begin + r->count;
        const u64 opaque_end = split < total ? split : total;
        const u64 blended_end = end < total ? end : total;
        if (begin < opaque_end) {
            opaque.packets = _packets.data() + begin;
            opaque.count = u32(opaque_end - begin);
        }
        if (split < blended_end) {
            blended.packets = _packets.data() + split;
            blended.count = u32(blended_end - split);
        }
    }

    // Cache hints for walks over many nodes, given a few nodes ahead: the node's own fields, its
    // pass table. They change nothing. prefetch_fields covers what a cull reads, from the table
    // of operations to the world sphere's count.
    void prefetch_fields() const
    {
        const char* from = reinterpret_cast<const char*>(this);
        const char* to = reinterpret_cast<const char*>(&_sphere_epoch + 1);
        for (; from < to; from += 64)
            __builtin_prefetch(from);
        __builtin_prefetch(to - 1);
    }
    // What a collect's copies read: the table of operations and the two array headers.
    void prefetch_draw_fields() const
    {
        __builtin_prefetch(this);
        __builtin_prefetch(reinterpret_cast<const char*>(&_packets + 1) - 1);
    }
    void prefetch_pass_table() const { __builtin_prefetch(_passes.data()); }

protected:
    // The record's first line, beside the table of operations: what every cull reads (flags,
    // layer, order, range, the world position and sphere) and what a drawable's prepare reads of
    // its node (flags, parent, world position). The world position is the world transform's
    // translation, written with it whenever the world transform is made current. Then what every
    // collect reads (the pass table and packet array headers), then the fields read seldom.
    u8 _flags = 0;
    u32 _layer_mask = 0xffffffffu;
    u32 _render_order = OrderBias;
    float _max_visible_distance = DefaultMaxVisibleDistance;
    Node3D* _parent = nullptr;
    Vector3 _world_position{0.0f, 0.0f, 0.0f};
    core::Sphere _world_sphere;
    // The bounds count at which _world_sphere was made for the settled world transform (0: not
    // current); written by the derived classes, cleared when the node leaves the settled state.
    u32 _sphere_epoch = 0;
    Array<PassRange> _passes;
    Array<rhi::Packet> _packets;
    MultiPartObject3D* _attach_target = nullptr;
    i32 _part_index = -1;
    Matrix4 _world;
    Matrix4 _local;
    // Counts the world transform's remakes; a child keeps the count of its parent's it made its
    // own from, and makes it again only when that count or its own local transform changed.
    u32 _world_stamp = 0;
    u32 _parent_stamp = 0;
    Quaternion _world_rotation;
    Matrix3 _world_rotation_matrix;
    AABB _world_box;
    Array<Node3D*> _children;

    // Marks _world_sphere current for the settled world transform (nothing when not settled).
    void mark_world_sphere_current()
    {
        if ((_flags & FlagWorldSettled) != 0)
            _sphere_epoch = s_bounds_epoch;
    }
    // Takes this node and every settled descendant out of the settled state.
    void unsettle()
    {
        if ((_flags & FlagWorldSettled) != 0)
            unsettle_tree();
    }

private:
    inline static u32 s_bounds_epoch = 1;

    void unsettle_tree();
    // The world transform through the parent chain (or the local one for a root), cached.
    const Matrix4& refresh_world_matrix();
    // The packets [first + from, first + from + n) of a record, clamped to the packet array.
    PacketRange range_of(const PassRange* r, u32 from, u32 n) const;
    static u32 opaque_part(const PassRange& r) { return r.opaque_count < r.count ? r.opaque_count : r.count; }
    bool is_ancestor_of(const Node3D* node) const;
};

} // namespace tarnel::viz3
