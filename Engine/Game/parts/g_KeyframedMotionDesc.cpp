/*
 * Reads keyframed-motion descriptions from config files, checks their node lists and keeps them in
 * one fixed table for lookup by name. add_motion_descs() splits its patterns and hands each parsed
 * file to add_motion_descs_from_root(), which reads, checks and inserts the matching children one
 * at a time. The table is open-addressed on the uid hash and shared by the insert, find, clear and
 * count functions; find_motion_desc() hands out pointers straight into it. The describe functions
 * declare the field names and defaults that reading and reset() depend on, so types and enums have
 * to be registered before anything is loaded.
 */
#include "Engine/Game/parts/g_KeyframedMotionDesc.h"

#include "Core/base/Name.h"
#include "Core/base/StringUtil.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_ConfigFiles.h"

#include <cstring>

namespace tarnel::game {

namespace {

constexpr const char* MotionChannel = "game.KeyframedMotion";
constexpr u32 TableSize = 128;
constexpr u32 MaxPatterns = 32;

struct TableSlot {
    u32 key;
    KeyframedMotionDesc desc;
};

// Static storage, zero at start: key 0 marks an empty slot.
TableSlot g_table[TableSize];

bool in_slots(i32 i)
{
    return i >= 0 && i < i32(KeyframedMotionDesc::MaxNodes);
}
// Links allow one value more than slots do: -1 stands for no link.
bool in_links(i32 i)
{
    return i >= -1 && i < i32(KeyframedMotionDesc::MaxNodes);
}

} // namespace

void KeyframedMotionDesc::da_describe(da::TypeOf<KeyframedMotionDesc>& t)
{
    t.add("uid", &KeyframedMotionDesc::uid, "", "", "project-wide unique name");
    t.add_enum("motion_type", &KeyframedMotionDesc::motion_type, "game.MotionType", "None");
    t.add("is_continuous", &KeyframedMotionDesc::is_continuous, false);
    t.add("is_single_pose", &KeyframedMotionDesc::is_single_pose, false);
    t.add_struct(&KeyframedMotionDesc::blend_in);
    t.add_array(&KeyframedMotionDesc::node);
    t.add_array(&KeyframedMotionDesc::time_range);
    t.add_array(&KeyframedMotionDesc::time_point);
}

void KeyframedMotionDesc::BlendIn::da_describe(da::TypeOf<BlendIn>& t)
{
    t.add("is_enabled", &BlendIn::is_enabled, false);
    t.add("duration", &BlendIn::duration, 0.15f);
}

void KeyframedMotionDesc::Node::da_describe(da::TypeOf<Node>& t)
{
    t.add_enum("type", &Node::type, "game.MotionNode", "Animation");
    t.add("index", &Node::index, 0);
    t.add("name", &Node::name, "");
    t.add("parent_i", &Node::parent_i, -1);
    t.add("sync_i", &Node::sync_i, -1);
    t.add("rc_name", &Node::rc_name, "", "Resource", "", "rc_class=Animation2;");
}

void KeyframedMotionDesc::TimeRange::da_describe(da::TypeOf<TimeRange>& t)
{
    t.add("name", &TimeRange::name, "", "", "An ID used to identify time-range");
    t.add("begin", &TimeRange::begin, 0.0f, "", "motion-phase in range 0..1");
    t.add("end", &TimeRange::end, 1.0f, "", "motion-phase in range 0..1");
}

void KeyframedMotionDesc::TimePoint::da_describe(da::TypeOf<TimePoint>& t)
{
    t.add("event", &TimePoint::event, "", "", "An ID used to identify time-range");
    t.add("time", &TimePoint::time, 1.0f, "", "motion-phase in range 0..1");
}

void KeyframedMotionDesc::register_types()
{
    da::register_types<KeyframedMotionDesc, BlendIn, Node, TimeRange, TimePoint>();
}

void KeyframedMotionDesc::register_enums()
{
    // Each enum is guarded on its own, so a repeated call registers nothing twice.
    if (!da::Enum::is_registered("game.MotionType")) {
        da::Enum::register_type("game.MotionType");
        da::Enum::register_item("game.MotionType", motionNone, "None");
        da::Enum::register_item("game.MotionType", motionAnimation, "Animation");
        da::Enum::register_item("game.MotionType", motionPhysics, "Physics");
    }
    if (!da::Enum::is_registered("game.MotionNode")) {
        da::Enum::register_type("game.MotionNode");
        static const char* const names[] = {"Animation",          "AnimationByVelocity", "AnimationByParam1",
                                            "DirectionalBlendXZ", "VelocityBlendXZ",     "Param1Blend",
                                            "ParamXBlend"};
        // The values start at 1, so the order of names has to follow NodeType: names[0] is
        // nodeAnimation = 1 and names[6] is nodeParamXBlend = 7.
        for (u32 i = 0; i < 7; ++i)
            da::Enum::register_item("game.MotionNode", i + 1, names[i]);
    }
}

// Works in two passes. The first validates each node and records its parent by node index, not by
// list position; the second follows the parents upwards from each slot. Because the chains are
// walked only after the whole list is in, a child may be listed before its parent.
bool check_motion_desc(const KeyframedMotionDesc& d, const char* where)
{
    const char* uid = d.uid.c_str();
    i32 parent[KeyframedMotionDesc::MaxNodes];
    u32 children[KeyframedMotionDesc::MaxNodes] = {};
    bool used[KeyframedMotionDesc::MaxNodes] = {};
    for (u32 i = 0; i < KeyframedMotionDesc::MaxNodes; ++i)
        parent[i] = -1;
    for (u32 n = 0; n < d.node.count(); ++n) {
        const KeyframedMotionDesc::Node& e = d.node[n];
        // The range test has to come first, since it keeps used[] from being read with an index
        // outside the array.
        if (!in_slots(e.index) || used[e.index]) {
            log::error(MotionChannel, "motion-desc \"%s\" in \"%s\": node %u has index %d %s\n", uid, where, n, e.index,
                       in_slots(e.index) ? "given twice" : "outside 0..15");
            return false;
        }
        if (!in_links(e.parent_i) || !in_links(e.sync_i)) {
            log::error(MotionChannel,
                       "motion-desc \"%s\" in \"%s\": node %u links outside -1..15 (parent_i %d, sync_i %d)\n", uid,
                       where, n, e.parent_i, e.sync_i);
            return false;
        }
        if (e.parent_i == e.index) {
            log::error(MotionChannel, "motion-desc \"%s\" in \"%s\": node %u is its own parent\n", uid, where, n);
            return false;
        }
        used[e.index] = true;
        parent[e.index] = e.parent_i;
        // Counted before comparing, so the sixth child passes and the seventh is refused. A root,
        // with parent_i -1, is skipped because it has no slot to count in.
        if (e.parent_i >= 0 && ++children[e.parent_i] > 6) {
            log::error(MotionChannel, "motion-desc \"%s\" in \"%s\": node index %d has more than 6 children\n", uid,
                       where, e.parent_i);
            return false;
        }
    }
    // A chain of parents longer than the slot count is a cycle.
    for (u32 i = 0; i < KeyframedMotionDesc::MaxNodes; ++i) {
        i32 at = i32(i);
        for (u32 steps = 0; at >= 0; ++steps) {
            // A valid chain visits at most 16 different slots and reaches -1 before this limit.
            // With 0 -> 1 -> 0 the walk never reaches -1, so steps climbs to 17 and the
            // description is refused.
            if (steps > KeyframedMotionDesc::MaxNodes) {
                log::error(MotionChannel, "motion-desc \"%s\" in \"%s\": the parents of node index %u form a cycle\n",
                           uid, where, i);
                return false;
            }
            at = parent[at];
        }
    }
    return true;
}

// Starts at key % 128 and moves on one slot at a time, wrapping at the end. Key 300 starts at slot
// 44; key 172 also starts at 44 and takes 45 if 300 is already there. Stopping at the first empty
// slot cannot miss an equal key further on, because slots are never emptied singly, only all
// together by clear_motion_descs().
bool insert_motion_desc(const KeyframedMotionDesc& d)
{
    const u32 key = d.uid.id();
    // Key 0 is the mark of an empty slot, so an entry stored under it would count as free.
    if (key == 0) {
        log::error(MotionChannel, "motion-desc \"%s\" has a uid that hashes to 0, not added\n", d.uid.c_str());
        return false;
    }
    for (u32 n = 0; n < TableSize; ++n) {
        TableSlot& s = g_table[(key + n) % TableSize];
        if (s.key == 0 || s.key == key) {
            s.key = key;
            s.desc = d;
            return true;
        }
    }
    log::error(MotionChannel, "motion-desc table is full, \"%s\" not added\n", d.uid.c_str());
    return false;
}

const KeyframedMotionDesc* find_motion_desc(const ShortName& name)
{
    const u32 key = name.id();
    // A name hashing to 0 skips the loop, as it would otherwise match an empty slot. Empty slots
    // do not end the search, so a miss costs all 128 probes and then logs an error.
    for (u32 n = 0; key != 0 && n < TableSize; ++n) {
        const TableSlot& s = g_table[(key + n) % TableSize];
        if (s.key == key)
            return &s.desc;
    }
    log::error("Action", "unknown motion-desc \"%s\" requested\n", name.c_str());
    return nullptr;
}

void clear_motion_descs()
{
    // Only the keys are reset. The descriptions keep their old contents until an insert overwrites
    // them, but no lookup reaches them any more.
    for (TableSlot& s : g_table)
        s.key = 0;
}

u32 motion_desc_count()
{
    u32 n = 0;
    for (const TableSlot& s : g_table)
        n += s.key != 0;
    return n;
}

// The result counts successful inserts, so a description that replaces one with the same uid is
// counted too. A null root gives 0.
u32 add_motion_descs_from_root(const da::Node* root, const char* where)
{
    u32 added = 0;
    for (u32 i = 0; root != nullptr && i < root->child_count(); ++i) {
        const da::Node* child = root->child(i);
        if (std::strcmp(child->name(), "rc_KeyframedMotionDesc") != 0)
            continue;
        // One description at a time in static storage keeps the loader off the stack and heap.
        static KeyframedMotionDesc d;
        // The static object still holds the previous description, so it is reset first; otherwise
        // fields missing from this node could keep its values. insert_motion_desc() copies it into
        // the table, which frees it for the next child.
        d.reset();
        // A description that fails is skipped alone, and the remaining children are still read.
        if (!d.read_from_node(child) || !check_motion_desc(d, where))
            continue;
        if (insert_motion_desc(d)) {
            log::note_verbose(MotionChannel, "added \"%s\" motion-desc\n", d.uid.c_str());
            ++added;
        }
    }
    return added;
}

void add_motion_descs(const char* patterns)
{
    if (patterns == nullptr)
        return;
    char buffer[1024];
    char* list[MaxPatterns];
    u32 count = 0;
    core::StringUtil::tokenize(patterns, ",; \t", sizeof(buffer), buffer, MaxPatterns, list, &count);
    // Patterns are handled in the order given, and an equal uid replaces the earlier entry, so the
    // description read last wins.
    for (u32 i = 0; i < count; ++i)
        ParseConfigFiles(list[i], [](const da::Tree& tree, const char* file, bool) {
            add_motion_descs_from_root(tree.root(), file);
        });
}

} // namespace tarnel::game
