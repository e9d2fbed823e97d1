// Scenes: named lists of scene nodes that can be switched on and off.
//
// Contract: a scene holds node pointers only, each node at most once, in the order they were
// added; whoever created a node owns it and removes it from its scenes before destroying it. A
// node may stand in several scenes. A disabled scene is still updated but culls nothing. cull
// appends the nodes that are visible (not hidden, in the layer, in range and in the frustum) to
// the visible list, first making room there for all its nodes (the list keeps it). Main thread
// only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/math/Frustum.h"
#include "Engine/Visualization30/v3_VisualList.h"

namespace tarnel::viz3 {

class Node3D;

class Scene3D {
public:
    static constexpr u8 FlagEnabled = 0x01;
    static constexpr float DefaultUserValue = 500.0f;

    explicit Scene3D(const char* name);
    ~Scene3D();
    Scene3D(const Scene3D&) = delete;
    Scene3D& operator=(const Scene3D&) = delete;

    const char* name() const { return _name.c_str(); }

    // Appends the node unless it is already in the list (null: nothing).
    void add_renderable(Node3D* node);
    // Removes the node's occurrence; nothing when it is absent.
    void remove_renderable(Node3D* node);
    bool contains(const Node3D* node) const;
    void clear() { _nodes.clear(); }
    u32 node_count() const { return _nodes.count(); }
    const Array<Node3D*>& nodes() const { return _nodes; }

    void set_enabled(bool on) { _flags = on ? u8(_flags | FlagEnabled) : u8(_flags & ~FlagEnabled); }
    bool is_enabled() const { return (_flags & FlagEnabled) != 0; }
    void set_user_value(float value) { _user_value = value; }
    float user_value() const { return _user_value; }

    // Every node's update, in list order.
    void update(float seconds);
    // Appends {node, depth, order} of each visible node for the layer.
    void cull(const Matrix4& view, const Frustum& frustum, u32 layer, VisualList& list);

    // The range and frustum test of a node at its world position.
    static bool in_view(Node3D& node, const Vector3& position, const Frustum& frustum);

private:
    CharBuffer<32> _name;
    u8 _flags = FlagEnabled;
    float _user_value = DefaultUserValue;
    Array<Node3D*> _nodes;
};

} // namespace tarnel::viz3
