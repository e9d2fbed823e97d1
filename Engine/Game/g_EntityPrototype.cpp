/*
 * Turns "entity" configuration nodes into prototypes and keeps them in one table keyed by the hash
 * of the type name. RegisterPrototype checks a node, has each part's class store a desc, and
 * copies the finished prototype into the table; UpdatePrototype later changes that entry from a
 * re-read node. Descs live in the part classes, and a prototype holds only their UIDs, so a
 * prototype depends on its classes staying registered. LoadEntityConfig drives the registration
 * over files and hands some of them on to be watched for changes.
 */
#include "Engine/Game/g_EntityPrototype.h"

#include "Core/base/Name.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_ConfigFiles.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntitySystem.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/g_PartClassRegistry.h"

#include <cmath>
#include <cstring>

namespace tarnel::game {

namespace {

constexpr const char* ProtoChannel = "game.Entity";

// The text of a string attribute, or null when the node lacks it or it holds another kind.
const char* string_attribute(const da::Node* node, const char* name)
{
    // A null node is accepted and counts as a missing attribute, so callers need not test it
    // first.
    const da::Attribute* a = node ? node->find_attribute(name) : nullptr;
    return a != nullptr && a->type() == da::typeString ? a->as_string() : nullptr;
}

bool number_attribute(const da::Node* node, const char* name, f32* out)
{
    // Two attribute kinds count as numbers. On false, *out is left untouched, so the caller has to
    // choose its own fallback.
    const da::Attribute* a = node ? node->find_attribute(name) : nullptr;
    if (a == nullptr || (a->type() != da::typeNumber && a->type() != da::typeBinaryFloat))
        return false;
    *out = a->as_number();
    return true;
}

void report_proto(const char* message)
{
    if (core::report_assertion("", message, __FILE__, __LINE__, false))
        TARNEL_DEBUG_BREAK();
}

// Calls f(part node, index among the parts) for every "part" child in order; answers the count.
template <class F>
u32 for_each_part(const da::Node* node, F&& f)
{
    // The index counts parts, not children: for the children part, var, part the callback sees 0
    // and 1, and the result is 2. The node must not be null.
    u32 n = 0;
    for (u32 i = 0; i < node->child_count(); ++i)
        if (std::strcmp(node->child(i)->name(), "part") == 0)
            f(node->child(i), n++);
    return n;
}

u32 part_child_count(const da::Node* node)
{
    return for_each_part(node, [](const da::Node*, u32) {});
}

// The class of a "part" child, or null after logging why there is none.
PartClass* part_class_of(const da::Node* part, const char* type_name)
{
    // The prototype's type_name serves the log line only; the lookup uses the part's own "type".
    const char* type = string_attribute(part, "type");
    if (type == nullptr) {
        log::error(ProtoChannel, "part without type in prototype \"%s\"\n", type_name);
        return nullptr;
    }
    PartClassRegistry::Entry* entry = PartClassRegistry::instance().find(core::hash_string(type));
    if (entry == nullptr) {
        log::error(ProtoChannel, "unknown Part-type \"%s\"\n", type);
        return nullptr;
    }
    return entry->part_class;
}

// The UID of the description a part child adds to its class, or -1 (logged) when it has none.
i32 add_part_desc(const da::Node* part, const char* type_name)
{
    // Each successful call adds another desc to the class, so calling it twice for one node gives
    // two UIDs.
    PartClass* cls = part_class_of(part, type_name);
    return cls ? cls->add_desc(part) : -1;
}

Prototype::PartEntry make_entry(const da::Node* part, i32 uid)
{
    // Callers pass a uid of 0 or more only, since -1 would turn into a huge index in the cast
    // below. A missing id reaches ShortName as null and gives hash 0, which UpdatePrototype relies
    // on when it compares ids.
    Prototype::PartEntry e{};
    e.class_name = ShortName(string_attribute(part, "type"));
    e.part_id = ShortName(string_attribute(part, "id"));
    e.desc_uid = u32(uid);
    return e;
}

} // namespace

u32 EntityTagSetHash()
{
    static const u32 hash = core::hash_string(EntityTagSetName);
    return hash;
}

PrototypeTable& PrototypeTable::instance()
{
    static PrototypeTable table;
    return table;
}

Prototype* PrototypeTable::find(u32 type_hash)
{
    // The result points into the table itself, so a change made through it is a change to the
    // stored prototype.
    auto* b = _table.find(type_hash);
    return b ? &b->value : nullptr;
}

Prototype* PrototypeTable::add(u32 type_hash)
{
    return _table.insert(type_hash);
}

void ReadPrototypeVars(const da::Node* node, Prototype& proto)
{
    if (node == nullptr)
        return;
    // Number and string attributes become variables; other kinds are skipped. Nothing is removed
    // here, so a variable the node no longer names keeps its value.
    for (u32 i = 0; i < node->attribute_count(); ++i) {
        const da::Attribute* a = node->attribute(i);
        if (a->type() == da::typeNumber) {
            const u32 hash = RegisterEntityVarName(a->name_text());
            proto.vars.set_float(hash, a->name_text(), a->as_number());
        } else if (a->type() == da::typeString) {
            const u32 hash = RegisterEntityVarName(a->name_text());
            proto.vars.set_string(hash, a->name_text(), a->as_string());
        }
    }
}

bool RegisterPrototype(const da::Node* node)
{
    const char* type = string_attribute(node, "type");
    if (type == nullptr) {
        log::error(ProtoChannel, "missign type-name, ignoring prototype\n");
        report_proto("bla!");
        return false;
    }
    // The hash alone is the key; names are not compared after a match.
    const u32 hash = core::hash_string(type);
    PrototypeTable& table = PrototypeTable::instance();
    if (table.find(hash) != nullptr) {
        log::error(ProtoChannel, "type \"%s\" already registered\n", type);
        report_proto("bla!");
        return false;
    }
    // The refusals that need no desc come before add_part_desc runs, because nothing here takes a
    // desc back from its class.
    if (table.table().count() >= PrototypeTable::SlotCount) {
        log::error(ProtoChannel, "the prototype table is full (%u prototypes), ignoring prototype \"%s\"\n",
                   PrototypeTable::SlotCount, type);
        return false;
    }
    // This bound also keeps set_count and the indexing of made.parts within the array: 24 parts
    // pass, 25 are refused.
    const u32 part_count = part_child_count(node);
    if (part_count > Prototype::MaxParts) {
        log::error(ProtoChannel, "prototype \"%s\" has %u parts, at most %u allowed\n", type, part_count,
                   Prototype::MaxParts);
        log::warning(ProtoChannel, "ignored \"%s\" prototype\n", type);
        return false;
    }
    // Parts are found by their ids: of two parts of one id a lookup finds the first only.
    for_each_part(node, [&](const da::Node* part, u32 at) {
        // The inner pass looks at earlier parts only. With the ids "a", "b", "a", part 2 matches
        // part 0 and is warned about once; part 0 is not. Parts without an id are never compared,
        // and the prototype is still registered.
        const char* id = string_attribute(part, "id");
        bool seen = false;
        for_each_part(node, [&](const da::Node* other, u32 before) {
            const char* other_id = id != nullptr && before < at ? string_attribute(other, "id") : nullptr;
            seen = seen || (other_id != nullptr && std::strcmp(other_id, id) == 0);
        });
        if (seen)
            log::warning(ProtoChannel,
                         "prototype \"%s\": part %u has the id \"%s\" of an earlier part, found by "
                         "that id is the earlier one only\n",
                         type, at, id);
    });

    EnsureEntityTagSet();
    // Everything is gathered in a local, so a refusal further down leaves the table as it was.
    Prototype made;
    made.parts.set_count(part_count);
    // The pass goes on after a failure, so one load logs the trouble with every part instead of
    // the first only. Each entry is written at its own part index, which is why the count is set
    // beforehand.
    bool complete = true;
    for_each_part(node, [&](const da::Node* part, u32 at) {
        const i32 uid = add_part_desc(part, type);
        if (uid < 0)
            complete = false;
        else
            made.parts[at] = make_entry(part, uid);
    });
    if (!complete) {
        log::warning(ProtoChannel, "ignored \"%s\" prototype\n", type);
        return false;
    }

    made.type = ShortName(type);
    // The tag value is bound to its set before the names in "tags" are added to it.
    made.tags.bind_type(EntityTagSetHash());
    if (const char* tags = string_attribute(node, "tags"))
        made.tags.add_from_string(tags);
    f32 life = 0.0f;
    made.life_duration = number_attribute(node, "life_duration", &life) ? life : 0.0f;
    // Written as a negated comparison so that NaN is caught too, as it fails every comparison;
    // isfinite then catches infinity. For example -2 becomes 0, while 2.5 stays.
    if (!(made.life_duration >= 0.0f) || !std::isfinite(made.life_duration)) {
        log::warning(ProtoChannel, "prototype \"%s\": life_duration %g is not a time of 0 or more, using 0 (no end)\n",
                     type, double(made.life_duration));
        made.life_duration = 0.0f;
    }
    if (const char* event = string_attribute(node, "spawn_event"))
        made.spawn_event = ShortName(event);
    made.vars.clear();
    ReadPrototypeVars(node->find_child("var"), made);

    if (Prototype* slot = table.add(hash))
        *slot = made;
    log::note_verbose(ProtoChannel, "added \"%s\" prototype\n", type);
    return true;
}

bool AddPrototype(const da::Node* node)
{
    return RegisterPrototype(node);
}

void UpdatePrototype(const da::Node* node)
{
    const char* type = string_attribute(node, "type");
    // A node without a type, or with a type not in the table, is passed over silently.
    if (type == nullptr)
        return;
    Prototype* proto = PrototypeTable::instance().find(core::hash_string(type));
    if (proto == nullptr)
        return;

    const u32 part_count = part_child_count(node);
    // Unchanged means the same number of parts with the same class and id at each position;
    // swapping two parts of different classes counts as a change. The count is compared first so
    // that indexing the stored parts by position stays in range.
    bool unchanged = part_count == proto->parts.count();
    if (unchanged)
        for_each_part(node, [&](const da::Node* part, u32 at) {
            const char* part_type = string_attribute(part, "type");
            const char* id = string_attribute(part, "id");
            const Prototype::PartEntry& e = proto->parts[at];
            // A part without an id matches only a stored id of hash 0, so adding or deleting an id
            // counts as a change.
            unchanged = unchanged && part_type != nullptr && core::hash_string(part_type) == e.class_name.id() &&
                        (id ? core::hash_string(id) == e.part_id.id() : e.part_id.id() == 0);
        });

    // Descs are re-read under their existing UIDs here, so the prototype's entries need no edit.
    if (unchanged) {
        for_each_part(node, [&](const da::Node* part, u32 at) {
            const Prototype::PartEntry& e = proto->parts[at];
            if (PartClassRegistry::Entry* cls = PartClassRegistry::instance().find(e.class_name.id()))
                cls->part_class->reload_desc(e.desc_uid, part);
        });
    } else if (part_count > Prototype::MaxParts) {
        log::error(ProtoChannel, "prototype \"%s\" has %u parts, at most %u allowed; its parts stay\n", type,
                   part_count, Prototype::MaxParts);
    } else {
        // A new set of descriptions; entries of unknown classes are dropped, so a spawn only
        // meets registered classes.
        CArray<Prototype::PartEntry, Prototype::MaxParts> parts;
        // Failed parts leave no gap: if the second of three is dropped, the third moves to index
        // 1. The size was bounded above, so every push fits.
        for_each_part(node, [&](const da::Node* part, u32) {
            const i32 uid = add_part_desc(part, type);
            if (uid >= 0)
                parts.push_back(make_entry(part, uid));
        });
        // Only the prototype's entries are replaced. The descs behind the old UIDs remain in their
        // classes.
        proto->parts = parts;
    }

    // Names are added to the tags already set, so deleting a tag from the file does not clear it
    // here.
    if (const char* tags = string_attribute(node, "tags"))
        proto->tags.add_from_string(tags);
    ReadPrototypeVars(node->find_child("vars"), *proto);
    f32 life = 0.0f;
    // A missing life_duration resets the value to 0 and does not keep the earlier one.
    proto->life_duration = number_attribute(node, "life_duration", &life) ? life : 0.0f;
}

Prototype* FindPrototype(const ShortName& type)
{
    return PrototypeTable::instance().find(type.id());
}

bool HasPrototype(const char* type)
{
    return type != nullptr && PrototypeTable::instance().find(core::hash_string(type)) != nullptr;
}

void AddEmptyPrototype()
{
    static const char* const Name = "__Empty";
    PrototypeTable& table = PrototypeTable::instance();
    const u32 hash = core::hash_string(Name);
    // Makes repeated calls harmless; StartEntitySystem calls this on every start.
    if (table.find(hash) != nullptr)
        return;
    Prototype made;
    made.type = ShortName(Name);
    made.tags.bind_type(EntityTagSetHash());
    if (Prototype* slot = table.add(hash))
        *slot = made;
}

i32 AddPartPrototype(const da::Node* node)
{
    const char* type = string_attribute(node, "type");
    if (type == nullptr)
        return -1;
    // The desc goes to the class without any prototype referring to it, so the returned UID is the
    // caller's only way to name it.
    PartClassRegistry::Entry* entry = PartClassRegistry::instance().find(core::hash_string(type));
    if (entry == nullptr) {
        log::warning(ProtoChannel, "unknown part-class \"%s\", ignoring part-prototype adding\n", type);
        return -1;
    }
    return entry->part_class->add_desc(node);
}

i32 AddPartPrototypeFromFile(const char* path)
{
    da::Tree tree;
    da::DataParser parser;
    parser.set_flags(1);
    // The null test has to come first, as the path goes straight to the parser.
    if (path == nullptr || !parser.parse_file(path, tree))
        return -1;
    // Only a "part" found from the root is taken, and the root itself may be null after parsing.
    const da::Node* part = tree.root() ? tree.root()->find_child("part") : nullptr;
    if (part == nullptr) {
        log::warning(ProtoChannel, "config has no 'part' node, ignoring part-prototype adding from \"%s\"\n", path);
        return -1;
    }
    const char* type = string_attribute(part, "type");
    if (type == nullptr) {
        log::warning(ProtoChannel, "part has no 'type' attribute, ignoring part-prototype adding from \"%s\"\n", path);
        return -1;
    }
    PartClassRegistry::Entry* entry = PartClassRegistry::instance().find(core::hash_string(type));
    if (entry == nullptr) {
        log::warning(ProtoChannel, "unknown part-class \"%s\", ignoring part-prototype adding from \"%s\"\n", type,
                     path);
        return -1;
    }
    return entry->part_class->add_desc(part);
}

void RegisterPrototypes(const da::Tree& tree)
{
    const da::Node* root = tree.root();
    // Results are ignored on purpose of the loop: a refused entity does not stop the ones after
    // it. A tree without a root registers nothing.
    for (u32 i = 0; root != nullptr && i < root->child_count(); ++i)
        if (std::strcmp(root->child(i)->name(), "entity") == 0)
            RegisterPrototype(root->child(i));
}

void LoadEntityConfig(const char* pattern)
{
    // Files with from_archive set are also put on the watch list, even when some of their
    // prototypes were refused. Other files are registered but not looked at again by
    // ReloadChangedPrototypes.
    ParseConfigFiles(pattern, [](const da::Tree& tree, const char* file, bool from_archive) {
        RegisterPrototypes(tree);
        if (from_archive)
            AddWatchedFile(file);
    });
}

} // namespace tarnel::game
