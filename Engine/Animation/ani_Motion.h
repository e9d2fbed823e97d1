// Motion trees: at most 16 nodes that animate one multipart object. Leaves play clips (a clip
// animation each) or hold a pose; inner nodes cross-fade two subtrees, pick and blend four
// directional clips by the horizontal displacement, drive a clip's time by the travelled distance
// or a parameter, or blend two or three children by a parameter. update advances every node and
// answers the root's root motion; poses are evaluated on demand.
//
// Contract: nodes live in one block of 16 made on the first request and kept by reset; a 17th
// node is reported and answered with none. A link of a node to itself, one that would close a
// cycle, a child already linked to that parent, or a 7th child is reported and changes nothing.
// The tree is validated on the first read or run after a change: a node without the children its
// type needs (or with children of the wrong type or without duration or speed) is logged on
// "ani2::Motion::Node", and the whole tree is then emptied with a line on "ani.Motion". The
// clips must stay loaded while the tree uses them. update and evaluation allocate nothing but
// pose resizes. Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Engine/Animation/ani_Animation.h"
#include "Engine/v3_MultiPartObject3D.h"

namespace tarnel::ani2 {

class Motion {
public:
    static constexpr const char* Channel = "ani.Motion";
    static constexpr const char* NodeChannel = "ani2::Motion::Node";
    static constexpr u32 MaxNodes = 16;
    static constexpr u32 MaxChildren = 6;

    enum NodeType : u32 {
        typeNone = 0,
        typeAnimation = 2,
        typePose = 3,
        typeTransition = 4,
        typeDirectionalBlendXZ = 6,
        typeAnimationByVelocity = 8,
        typeAnimationByParam1 = 9,
        typeParam1Blend = 10,
        typeParamXBlend = 11,
    };

    struct Node {
        Node() = default;
        virtual ~Node() = default;
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;
        void reset();
        u32 child_count() const;

        u32 _type = typeNone;
        bool self_advancing = true;
        u32 z_child = 0;
        u32 x_child = 0;
        f32 x_factor = 0.0f;
        Node* _child[MaxChildren] = {};
        Node* sync_follower = nullptr;
        u32 depth = 0;
        Node* parent = nullptr;
        Node* sync_source = nullptr;
        viz3::MultipartPose pose;
        bool pose_valid = false;
        Vector3 displacement;
        f32 time = 0.0f;
        f32 duration = 0.0f;
        Animation clip;
        char clip_name[32] = {};
        f32 _ani_speed = 0.0f;
        f32 _param[2] = {0.0f, 0.0f};
        u32 curve = 0;
        ShortName name;
    };

    Motion();
    virtual ~Motion();
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;

    void reset();
    void set_object(viz3::MultiPartObject3D* obj);
    viz3::MultiPartObject3D* object() const { return _obj; }

    // Each answers the new node, or none (a clip that does not bind, a full tree).
    Node* add_clip_node(const char* rc_name, bool looped, f32 rate);
    Node* add_pose_node(const viz3::MultipartPose& pose);
    Node* add_transition_node(f32 duration, u32 curve);
    Node* add_directional_blend_xz_node();
    Node* add_animation_by_velocity_node();
    Node* add_animation_by_param1_node();
    Node* add_param1_blend_node();
    Node* add_param_x_blend_node();
    void set_node_name(Node* node, const char* name);
    // Adds child under parent (weight kept by no evaluation); false, nothing changed, when refused.
    bool link(Node* parent_node, Node* child_node, f32 weight = 1.0f);
    void set_sync(Node* parent_node, Node* child_node, bool enable);
    void set_param(Node* node, u32 param_i, f32 value);
    void apply_pose(Node* node, const viz3::MultipartPose& pose);

    // Advances the tree by dt with the entity's displacement; out_delta (may be null) receives
    // the root motion (zero once a finished tree stays finished).
    void update(f32 dt, Vector3 displacement, Vector3* out_delta);
    void evaluate_poses();
    // The root's evaluated pose, or none for an empty tree.
    viz3::MultipartPose* evaluate();
    void write_root_pose(viz3::MultipartPose& pose);
    void blend_root_pose(f32 weight, viz3::MultipartPose& pose);
    // Evaluates, then keeps only the root, turned into a pose node holding its pose.
    Node* collapse();
    f32 phase();
    f32 duration();
    Node* find_node(u32 name_hash) const;
    bool is_empty() const { return _node_count == 0; }
    bool is_finished() const { return _finished; }
    bool validate();

    u32 node_count() const { return _node_count; }
    Node* node(u32 i) const { return i < _node_count ? _nodes[i] : nullptr; }
    Node* root() const { return _root_node; }
    Node* evaluation_node(u32 i) const { return i < _node_count ? _order[i] : nullptr; }

private:
    Node* alloc_node(u32 type);
    void remove_node(Node* node);
    void remove_subtree(Node* node);
    void clear_nodes();
    void validate_if_dirty()
    {
        if (_dirty)
            validate();
    }
    bool validate_node(const Node& node, u32 index) const;
    bool update_node(Node& node, f32 dt, const Vector3& displacement);
    void evaluate_node(Node& node);
    void detach_children(Node& node);
    static void shift_depth(Node* node, i32 by);
    bool is_ancestor(const Node* maybe, const Node* of) const;
    Node* first_animation() const;

    u32 _node_count = 0;
    Node* _nodes[MaxNodes] = {};
    Node* _order[MaxNodes] = {};
    Node* _root_node = nullptr;
    Node* _block = nullptr;
    u32 _slots = 0;
    bool _dirty = true;
    viz3::MultiPartObject3D* _obj = nullptr;
    bool _finished = true;
};

} // namespace tarnel::ani2

namespace tarnel::ani {
using Motion = ani2::Motion;
}
