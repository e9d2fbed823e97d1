// Named statistics: counters registered once and bumped by id on hot paths.
//
// Contract: ids are table indices in registration order and stay valid for the run; nothing is
// removed. Every operation by id ignores ids past the end (value reads 0, name reads
// "<invalid id>") without a message. Counters are cleared by reset_frame at each frame start
// unless registered persistent (register_counter2). Main thread only; nothing is locked.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"

namespace tarnel::stats {

struct Counter {
    CharBuffer<64> name;  // "area'counter", as "phys'contact-count"
    CharBuffer<32> label; // short display label
    i32 group = -1;
    u32 value = 0;
    u64 sum = 0;
    u8 flags = 0; // bit 0: persistent

    static constexpr u8 Persistent = 0x1;
};

// Appends a counter cleared at every frame start; answers its id.
u32 register_counter(const char* name, const char* label, i32 group);
// The same for a counter that keeps its value across frames.
u32 register_counter2(const char* name, const char* label, i32 group);

namespace detail {
// The counters and their number as the last registration left them, for the bump in line.
extern Counter* g_counters;
extern u32 g_counter_count;
} // namespace detail

void set(u32 id, u32 value, u64 sum);
inline void add(u32 id, u32 n, u64 amount)
{
    if (id < detail::g_counter_count) {
        Counter& c = detail::g_counters[id];
        c.value += n;
        c.sum += amount;
    }
}
// value -= n, stopping at 0; the sum still grows by amount.
void sub(u32 id, u32 n, u64 amount);
u32 value(u32 id);
const char* name(u32 id);
// Empties out, then appends the ids of group whose names match pattern ('*' wildcards), in
// table order; answers the end of out.
const u32* find(const char* pattern, i32 group, Array<u32>* out);
// Clears value and sum of every non-persistent counter of group (every group for -1).
void reset_frame(i32 group);
// Prints every counter, names padded to the longest.
void dump();

u32 counter_count();
const Counter* counter(u32 id);

} // namespace tarnel::stats
