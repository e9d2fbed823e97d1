// Envelope inverse search, kind labels and the "key" children of the configuration form.
#include "Core/math/Envelope.h"

#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"

namespace tarnel {

void Envelope::find_time(float target, Cursor& c) const
{
    float lo = 0.0f, hi = last_time(), best = 0.0f, error = 1e6f;
    for (int iterations = 0; error > 1e-4f && iterations < 100; ++iterations) {
        const float mid = lo + 0.5f * (hi - lo);
        const float q1 = lo + 0.5f * (mid - lo);
        const float q3 = mid + 0.5f * (hi - mid);
        Cursor s;
        begin(s);
        advance(q1, s);
        const float e1 = Mathf::abs(target - s.value);
        begin(s);
        advance(q3, s);
        const float e3 = Mathf::abs(target - s.value);
        if (e1 < e3) {
            best = q1;
            hi = mid;
            error = e1;
        } else {
            best = q3;
            lo = mid;
            error = e3;
        }
    }
    begin(c);
    advance(best, c);
}

const char* Envelope::kind_name(i32 kind)
{
    static const char* const names[KindCount] = {"Linear",     "Bi-Cubic",  "Bi-Quintic", "In-Quintic",
                                                 "Out-Quintic", "Out-Square", "In-Elastic", "Out-Elastic"};
    return kind >= 0 && kind < KindCount ? names[kind] : nullptr;
}

namespace {

// Calls read_key(node, key) for each "key" child, at most capacity; answers the number read.
template <class Key, class ReadKey>
u32 read_key_children(const da::Node* node, Key* keys, u32 capacity, ReadKey read_key)
{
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
        ok = k != da::Tree::InvalidId && da::Utility::set_int(tree, k, "type", keys[i].kind) &&
             da::Utility::set_float(tree, k, "time", keys[i].time) &&
             da::Utility::set_float(tree, k, "val", keys[i].value) && ok;
    }
    return ok;
}

namespace {
const char* const Envelope4Names[4] = {"r", "g", "b", "a"};
}

void Envelope4::read(const da::Node* node)
{
    count = read_key_children(node, keys, capacity, [](const da::Node* k, Key& key) {
        da::Utility::get_float(k, "time", &key.time);
        for (int c = 0; c < 4; ++c)
            da::Utility::get_float(k, Envelope4Names[c], &key.v[c]);
    });
}

bool Envelope4::write(da::Tree* tree, u32 node_id) const
{
    bool ok = true;
    for (u32 i = 0; i < count; ++i) {
        const u32 k = tree->add_node(node_id, "key");
        ok = k != da::Tree::InvalidId && da::Utility::set_float(tree, k, "time", keys[i].time) && ok;
        for (int c = 0; c < 4 && ok; ++c)
            ok = da::Utility::set_float(tree, k, Envelope4Names[c], keys[i].v[c]);
    }
    return ok;
}

} // namespace tarnel
