// Keyframed-motion descriptions ("rc_KeyframedMotionDesc"): one motion a KeyframedMotion part can
// play, with its motion-tree nodes (at most 16), phase ranges (8) and phase events (8); and the
// table of 128 descriptions keyed by the hash of their uid, filled once from "config/motion/*.tc".
//
// Contract: reset writes the declared defaults into every array slot (the enum types must be
// registered first, KeyframedMotionPartClass::set_pool_size does it). check_motion_desc refuses a
// node list that cannot make a tree: an index outside 0..15 or given twice, a parent_i or sync_i
// outside -1..15, a self-parent, a parent cycle or a 7th child of one node; the table stores only
// descriptions that pass it and whose uid hash is not 0. Insertion probes linearly from key % 128
// and replaces an equal key; a full table drops the description. Lookups probe all 128 slots.
// Pointers to stored descriptions stay valid until clear_motion_descs. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_Attribute.h"

namespace tarnel::da {
class Node;
}

namespace tarnel::game {

struct KeyframedMotionDesc : da::Serializable<KeyframedMotionDesc> {
    struct BlendIn : da::Serializable<BlendIn> {
        TARNEL_REFLECT(BlendIn, "blend_in", "blend_in");
        bool is_enabled;
        f32 duration;
    };
    struct Node : da::Serializable<Node> {
        TARNEL_REFLECT(Node, "node", "node");
        da::EnumValue type; // "game.MotionNode"
        i32 index;
        ShortName name;
        i32 parent_i;
        i32 sync_i;
        CharBuffer<64> rc_name;
    };
    struct TimeRange : da::Serializable<TimeRange> {
        TARNEL_REFLECT(TimeRange, "time_range", "time_range");
        ShortName name;
        f32 begin;
        f32 end;
    };
    struct TimePoint : da::Serializable<TimePoint> {
        TARNEL_REFLECT(TimePoint, "time_point", "time_point");
        ShortName event;
        f32 time;
    };
    TARNEL_REFLECT(KeyframedMotionDesc, "rc_KeyframedMotionDesc", "rc_KeyframedMotionDesc");

    enum MotionType : u32 { motionNone = 0, motionAnimation = 1, motionPhysics = 2 };
    enum NodeType : u32 {
        nodeAnimation = 1,
        nodeAnimationByVelocity = 2,
        nodeAnimationByParam1 = 3,
        nodeDirectionalBlendXZ = 4,
        nodeVelocityBlendXZ = 5,
        nodeParam1Blend = 6,
        nodeParamXBlend = 7,
    };
    static constexpr u32 MaxNodes = 16;

    // Every declared default, in every array slot; counts 0.
    void reset() { set_defaults(); }
    // Registers the create functions of the five types.
    static void register_types();
    // Registers "game.MotionType" and "game.MotionNode" once.
    static void register_enums();

    ShortName uid;
    da::EnumValue motion_type; // "game.MotionType"
    bool is_continuous;
    bool is_single_pose;
    BlendIn blend_in;
    CArray<Node, 16> node;
    CArray<TimeRange, 8> time_range;
    CArray<TimePoint, 8> time_point;
};

// False, with a line on "game.KeyframedMotion" naming where, when the node list cannot build a tree.
bool check_motion_desc(const KeyframedMotionDesc& d, const char* where);

// Splits patterns at ',', ';' and blanks (at most 32) and enters the descriptions of every file
// that matches, the archive searched before the disk, each listing in name order.
void add_motion_descs(const char* patterns);
// Reads the "rc_KeyframedMotionDesc" children of a parsed root and enters them; how many were
// entered. where names the source in messages.
u32 add_motion_descs_from_root(const da::Node* root, const char* where);
// Enters one description under its uid hash; false when refused (uid hashing to 0) or the table
// is full.
bool insert_motion_desc(const KeyframedMotionDesc& d);
// The description of that uid, or null after "unknown motion-desc \"%s\" requested\n" on "Action".
const KeyframedMotionDesc* find_motion_desc(const ShortName& name);
// Empties the table (tests and shutdown).
void clear_motion_descs();
u32 motion_desc_count();

} // namespace tarnel::game
