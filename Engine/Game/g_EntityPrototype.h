// Entity prototypes: the types entities are spawned from, read from "entity" configuration nodes.
//
// Contract: a prototype has a type name, at most 24 part entries (class, optional part ID, desc
// UID from the class's add_desc), tags of "game.Entity.Tags", at most 15 initial variables, a
// life time and an optional spawn event. The table holds 1024 prototypes by type hash; they are
// never removed, and a reload changes them in place. A prototype is refused as a whole (logged on
// "game.Entity", the table unchanged) when it has no "type", a type already registered, a part
// without "type", more than 24 parts or a part of an unregistered class; every part entry it
// stores names a registered class. A reload ("vars" child, tags ORed, life time re-read, spawn
// event kept) updates descriptions in place when the part structure is unchanged and adds new
// descriptions otherwise, dropping parts of unknown classes; it never adds a type. Files are
// listed in sorted order. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/FixedHashTab.h"
#include "Core/base/ShortName.h"
#include "Core/da/da_TagSet.h"
#include "Engine/Game/g_PropSet.h"

namespace tarnel::da {
class Node;
class Tree;
} // namespace tarnel::da

namespace tarnel::game {

struct Prototype {
    static constexpr u32 MaxParts = 24;

    struct PartEntry {
        ShortName class_name;
        ShortName part_id; // hash 0 and empty text when the part has none
        u32 desc_uid;
    };

    ShortName type;
    CArray<PartEntry, MaxParts> parts;
    da::TagSetValue tags;
    PropSet vars;
    f32 life_duration = 0.0f;
    ShortName spawn_event;
};

class PrototypeTable {
public:
    static constexpr u32 SlotCount = 1024;

    static PrototypeTable& instance();
    Prototype* find(u32 type_hash);
    // The slot of a new type, or null when the table is full.
    Prototype* add(u32 type_hash);

    // The whole table, for a test fixture that puts it back as it found it.
    using Table = FixedHashTab<Prototype, SlotCount>;
    const Table& table() const { return _table; }
    void restore(const Table& saved) { _table = saved; }

private:
    Table _table;
};

// The tag set every entity and prototype is bound to.
constexpr const char* EntityTagSetName = "game.Entity.Tags";
u32 EntityTagSetHash();

void LoadEntityConfig(const char* pattern);
// Registers every "entity" child of the tree's root, in order.
void RegisterPrototypes(const da::Tree& tree);
bool RegisterPrototype(const da::Node* node);
bool AddPrototype(const da::Node* node);
void UpdatePrototype(const da::Node* node);
void ReadPrototypeVars(const da::Node* node, Prototype& proto);
Prototype* FindPrototype(const ShortName& type);
bool HasPrototype(const char* type);
i32 AddPartPrototype(const da::Node* node);
i32 AddPartPrototypeFromFile(const char* path);
// Enters the empty prototype "__Empty" (no parts, tags, life time or spawn event).
void AddEmptyPrototype();

} // namespace tarnel::game
