// Envelope and Envelope4: bounded lists of keyed values over time (one float with an easing kind
// per segment, or four floats blended linearly), sampled forward through a caller-owned cursor.
//
// Contract: the key storage belongs to the owner (usually inline right after the envelope) and is
// given with its capacity at construction; the envelope never allocates. Keys stay in the order
// they were added or read; their times are expected to increase, and sort_keys restores that
// order (editors call it after every change). A full envelope refuses keys. Sampling at time x is
// begin, then advance(x); a cursor only moves forward and passes each key once. A kind outside
// 0-7 samples as 0; a segment of no length (two keys at one time) samples as its later key.
// Configuration form: one "key" child per key ("type", "time", "val"; or "time", "r", "g", "b",
// "a"); reading keeps at most the capacity and leaves fields a key child lacks as they were.
// Owned by one thread.
#pragma once
#include "Core/math/Math.h"

namespace tarnel {

namespace da {
class Node;
class Tree;
} // namespace da

namespace core {

// The shared forward walk of both envelope flavours. Moves the cursor's segment to the key at or
// before time t and answers the fraction inside it, or -1 when t is at or past the last key (the
// segment index then stands on the last key). A segment of no length answers 1.
template <class Key>
float envelope_walk(const Key* keys, u32 count, float t, u32& index)
{
    const u32 last = count - 1;
    while (index + 1 <= last && t > keys[index + 1].time)
        ++index;
    if (!(t < keys[last].time) || index >= last)
        return -1.0f;
    const float span = keys[index + 1].time - keys[index].time;
    return span > 0.0f ? (t - keys[index].time) / span : 1.0f;
}

// Ascending time order (an in-place quicksort), then every key within 1e-6 of the key before it,
// or before it (as that one stands after its own shift), is moved to 1e-4 after it.
template <class Key>
void envelope_sort_keys(Key* keys, u32 count)
{
    struct Sorter {
        static void sort(Key* k, i32 lo, i32 hi)
        {
            while (lo < hi) {
                const float pivot = k[lo + (hi - lo) / 2].time;
                i32 i = lo, j = hi;
                while (i <= j) {
                    while (k[i].time < pivot)
                        ++i;
                    while (k[j].time > pivot)
                        --j;
                    if (i <= j) {
                        const Key tmp = k[i];
                        k[i] = k[j];
                        k[j] = tmp;
                        ++i;
                        --j;
                    }
                }
                sort(k, lo, j);
                lo = i;
            }
        }
    };
    if (count < 2)
        return;
    Sorter::sort(keys, 0, i32(count - 1));
    // A key that a shifted key before it has caught up with moves behind that one too, so that a
    // run of keys at one time ends in time order.
    for (u32 i = 1; i < count; ++i)
        if (keys[i].time <= keys[i - 1].time + 0.000001f)
            keys[i].time = keys[i - 1].time + 0.0001f;
}

// The key storage both flavours share: count, capacity and the keys the owner provides.
template <class Key>
class EnvelopeKeys {
public:
    EnvelopeKeys(Key* storage, u32 cap) : count(0), capacity(storage ? cap : 0), keys(storage) {}

    void clear() { count = 0; }
    const Key& key(u32 i) const
    {
        TARNEL_ASSERT(i < count);
        return keys[i < count ? i : 0];
    }
    float last_time() const { return count ? keys[count - 1].time : 0.0f; }
    // Time order restored, keys at one time pulled apart.
    void sort_keys() { envelope_sort_keys(keys, count); }

    u32 count;
    u32 capacity;
    Key* keys;

protected:
    // False, changing nothing, when the envelope is full.
    bool append(const Key& k)
    {
        if (count >= capacity)
            return false;
        keys[count++] = k;
        return true;
    }
};

struct ScalarEnvelopeKey {
    float time;
    float value;
    i32 kind; // easing of the segment that starts at this key
};

struct Envelope4Key {
    float time;
    float v[4];
};

} // namespace core

class Envelope : public core::EnvelopeKeys<core::ScalarEnvelopeKey> {
public:
    enum Kind : i32 {
        Linear = 0,     // "Linear"
        BiCubic = 1,    // "Bi-Cubic"
        BiQuintic = 2,  // "Bi-Quintic"
        InQuintic = 3,  // "In-Quintic"
        OutQuintic = 4, // "Out-Quintic"
        OutSquare = 5,  // "Out-Square"
        InElastic = 6,  // "In-Elastic"
        OutElastic = 7, // "Out-Elastic"
        KindCount = 8
    };

    using Key = core::ScalarEnvelopeKey;

    struct Cursor {
        u32 index = 0; // the key at which the current segment starts
        float time = 0.0f;
        float value = 0.0f;
    };

    Envelope(Key* storage, u32 capacity) : EnvelopeKeys(storage, capacity) {}

    // False, changing nothing, when the envelope is full.
    bool add_key(i32 kind, float time, float value) { return append(Key{time, value, kind}); }

    void begin(Cursor& c) const
    {
        c.index = 0;
        c.time = count ? keys[0].time : 0.0f;
        c.value = count ? keys[0].value : 0.0f;
    }
    // Moves the cursor dt forward and samples there. Nothing changes with fewer than two keys or
    // once the cursor has reached the last key.
    void advance(float dt, Cursor& c) const
    {
        if (count < 2 || c.index >= count - 1)
            return;
        const float t = c.time + dt;
        const float f = core::envelope_walk(keys, count, t, c.index);
        if (f >= 0.0f) {
            const Key& a = keys[c.index];
            c.value = ease(a.kind, f, a.value, keys[c.index + 1].value);
        } else {
            c.value = keys[count - 1].value;
        }
        c.time = t;
    }
    // Positions the cursor where the sampled value comes closest to target (bisection over
    // [0, last_time], at most 100 rounds, stopping within 1e-4). Meant for monotonic envelopes.
    void find_time(float target, Cursor& c) const;

    // The easing curve of a kind between s (t = 0) and e (t = 1); t is not clamped.
    static float ease(i32 kind, float t, float s, float e)
    {
        const float d = e - s;
        const float t2 = t * t, t3 = t2 * t, t4 = t2 * t2, t5 = t3 * t2;
        switch (kind) {
        case Linear: return Mathf::lerp(t, s, e);
        case BiCubic: return Mathf::smooth_step(t, s, e);
        case BiQuintic: return Mathf::smootherstep_lerp(t, s, e);
        case InQuintic: return s + d * t5;
        case OutQuintic: return s + d * (t5 - 5.0f * t4 + 10.0f * t3 - 10.0f * t2 + 5.0f * t);
        case OutSquare: return Mathf::ease_in_quad(t, s, e);
        case InElastic: return s + d * (33.0f * t5 - 59.0f * t4 + 32.0f * t3 - 5.0f * t2);
        case OutElastic: return s + d * (33.0f * t5 - 106.0f * t4 + 126.0f * t3 - 67.0f * t2 + 15.0f * t);
        default: return 0.0f;
        }
    }
    // The label the effect editor shows for a kind; null outside 0-7.
    static const char* kind_name(i32 kind);

    // The node's "key" children in order, at most capacity; the count becomes the number read.
    void read(const da::Node* node);
    // One "key" child of the node per key; false when the tree refuses one.
    bool write(da::Tree* tree, u32 node_id) const;
};

// Four components (red, green, blue, alpha for colours), linear in every segment.
class Envelope4 : public core::EnvelopeKeys<core::Envelope4Key> {
public:
    using Key = core::Envelope4Key;

    struct Cursor {
        u32 index = 0;
        float time = 0.0f;
        float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };

    Envelope4(Key* storage, u32 capacity) : EnvelopeKeys(storage, capacity) {}

    // False, changing nothing, when the envelope is full.
    bool add_key(float time, float a, float b, float c, float d) { return append(Key{time, {a, b, c, d}}); }

    void begin(Cursor& c) const
    {
        c.index = 0;
        c.time = count ? keys[0].time : 0.0f;
        for (int i = 0; i < 4; ++i)
            c.value[i] = count ? keys[0].v[i] : 0.0f;
    }
    // As Envelope::advance, each component blended linearly.
    void advance(float dt, Cursor& c) const
    {
        if (count < 2 || c.index >= count - 1)
            return;
        const float t = c.time + dt;
        const float f = core::envelope_walk(keys, count, t, c.index);
        const Key& a = f >= 0.0f ? keys[c.index] : keys[count - 1];
        const Key& b = f >= 0.0f ? keys[c.index + 1] : a;
        for (int i = 0; i < 4; ++i)
            c.value[i] = f >= 0.0f ? a.v[i] + (b.v[i] - a.v[i]) * f : a.v[i];
        c.time = t;
    }

    void read(const da::Node* node);
    bool write(da::Tree* tree, u32 node_id) const;
};

} // namespace tarnel
