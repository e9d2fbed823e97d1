// Envelope: a bounded list of keyed float values over time, one easing kind per segment, sampled
// forward through a caller-owned cursor.
//
// Contract: the key storage belongs to the owner (usually inline right after the envelope) and is
// given with its capacity at construction; the envelope never allocates. Keys stay in the order
// they were added; their times are expected to increase. A full envelope refuses keys. Sampling at
// time x is begin, then advance(x); a cursor only moves forward and passes each key once. A kind
// outside 0-7 samples as 0. Owned by one thread.
#pragma once
#include "Core/math/Math.h"

namespace tarnel {

class Envelope {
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

    struct Key {
        float time;
        float value;
        i32 kind; // easing of the segment that starts at this key
    };

    struct Cursor {
        u32 index = 0; // the key at which the current segment starts
        float time = 0.0f;
        float value = 0.0f;
    };

    Envelope(Key* storage, u32 capacity) : count(0), capacity(storage ? capacity : 0), keys(storage) {}

    void clear() { count = 0; }
    // False, changing nothing, when the envelope is full.
    bool add_key(i32 kind, float time, float value)
    {
        if (count >= capacity)
            return false;
        keys[count++] = Key{time, value, kind};
        return true;
    }
    const Key& key(u32 i) const
    {
        TARNEL_ASSERT(i < count);
        return keys[i < count ? i : 0];
    }
    float last_time() const { return count ? keys[count - 1].time : 0.0f; }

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
        const u32 last = count - 1;
        while (c.index + 1 <= last && t > keys[c.index + 1].time)
            ++c.index;
        // Past the last key's time the index has reached it, so a segment below always exists.
        if (t < keys[last].time && c.index < last) {
            const Key& a = keys[c.index];
            const Key& b = keys[c.index + 1];
            c.value = ease(a.kind, (t - a.time) / (b.time - a.time), a.value, b.value);
        } else {
            c.value = keys[last].value;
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

    u32 count;
    u32 capacity;
    Key* keys;
};

} // namespace tarnel
