// The configuration form of the envelopes: one "key" child per key. Defined here, above the
// configuration trees, so that Core/math includes nothing of Core/da.
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/math/Envelope.h"

#include <cstring>

namespace tarnel {

namespace {

// Calls read_key(node, key) for each "key" child, at most capacity; answers the number read.
template <class Key, class ReadKey>
u32 read_key_children(const da::Node* node, Key* keys, u32 capacity, ReadKey read_key)
{
    // Counts the keys stored, apart from the child index: children "key", "note", "key" fill
    // keys[0] and keys[1] without a gap and give 2. Keys past the capacity are dropped silently,
    // and a null node gives 0, which empties the envelope.
    u32 n = 0;
    if (node == nullptr)
        return 0;
    for (u32 i = 0; i < node->child_count() && n < capacity; ++i) {
        const da::Node* k = node->child(i);
        if (std::strcmp(k->name(), "key") != 0)
            continue;
        read_key(k, keys[n]);
        ++n;
    }
    return n;
}

} // namespace

void Envelope::read(const da::Node* node)
{
    count = read_key_children(node, keys, capacity, [](const da::Node* k, Key& key) {
        // Cleared before the look-up so that a kind left in the slot by an earlier read does not
        // carry over.
        key.kind = 0;
        da::Utility::get_int(k, "type", &key.kind);
        da::Utility::get_float(k, "time", &key.time);
        da::Utility::get_float(k, "val", &key.value);
    });
}

bool Envelope::write(da::Tree* tree, u32 node_id) const
{
    bool ok = true;
    for (u32 i = 0; i < count; ++i) {
        const u32 k = tree->add_node(node_id, "key");
        // The id test comes first, so no attribute is set on a failed node. The old ok stands
        // last, so a failure on key 1 of 3 still lets key 2 be written while the result stays
        // false.
        ok = k != da::Tree::InvalidId && da::Utility::set_int(tree, k, "type", keys[i].kind) &&
             da::Utility::set_float(tree, k, "time", keys[i].time) &&
             da::Utility::set_float(tree, k, "val", keys[i].value) && ok;
    }
    return ok;
}

namespace {
// Indexed like Key::v, and shared by read and write, so each component returns to the slot it came
// from.
const char* const EnvelopeComponentNames[4] = {"r", "g", "b", "a"};
}

void Envelope4::read(const da::Node* node)
{
    count = read_key_children(node, keys, capacity, [](const da::Node* k, Key& key) {
        da::Utility::get_float(k, "time", &key.time);
        for (int c = 0; c < 4; ++c)
            da::Utility::get_float(k, EnvelopeComponentNames[c], &key.v[c]);
    });
}

bool Envelope4::write(da::Tree* tree, u32 node_id) const
{
    bool ok = true;
    for (u32 i = 0; i < count; ++i) {
        const u32 k = tree->add_node(node_id, "key");
        ok = k != da::Tree::InvalidId && da::Utility::set_float(tree, k, "time", keys[i].time) && ok;
        for (int c = 0; c < 4 && ok; ++c)
            ok = da::Utility::set_float(tree, k, EnvelopeComponentNames[c], keys[i].v[c]);
    }
    return ok;
}

} // namespace tarnel
