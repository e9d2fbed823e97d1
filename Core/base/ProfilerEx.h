// The frame profiler: per-frame times and call counts of numbered code sections.
//
// Contract: init allocates everything once; counters are numbered below the counter count and
// named once at start-up (the name text is kept, not copied). Each frame is bracketed by
// frame_begin and frame_end; counter_begin/counter_end pairs time a section from its outermost
// begin to its outermost end, in ticks of the high-resolution counter since the frame began.
// The last frames are kept in a ring; on the frame that completes the ring, frame_report fills
// per-frame averages ordered as a tree (roots by time, largest first, each followed by its
// children in id order). Ids out of range and calls out of order are reported as assertions
// and have no effect. Main thread only; nothing is locked.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"

namespace tarnel::profiler {

struct Counter {
    u32 start = 0;
    u32 time = 0;
    i32 calls = 0;
    i32 id = 0;
    i32 parent = -1;
    const char* name = nullptr;
    u8 flags = 0; // bit 0: used this frame; bits 1-4: open-nesting count

    bool used() const { return (flags & 1) != 0; }
    u32 nesting() const { return (flags >> 1) & 15u; }
};

struct ReportRow {
    const char* name;
    u32 time;       // average ticks per frame
    i32 calls;      // average calls per frame
    i32 parent_row; // row of the parent, -1 for a root
    i32 depth;      // 0 for a root
};

void init(u32 max_counters, u32 frames);
// init, unless already done.
void init_once(u32 max_counters, u32 frames);
// Releases the ring; init may be called again.
void shutdown();
bool is_initialized();

void set_counter_name(u32 id, const char* name);
void counter_begin(u32 id);
void counter_end(u32 id);
// Replaces the counter's call count of this frame by value.
void set_counter_value(u32 id, i32 value);

void frame_begin();
void frame_end();
// On the frame that completes the ring: fills rows and answers true; otherwise false.
bool frame_report(Array<ReportRow>* rows);

// Ticks of the high-resolution counter per second.
i64 ticks_per_second();
// Takes the program's start time stamp; timestamp_ticks answers the counter value taken.
void timestamp();
i64 timestamp_ticks();

// The counter of the frame being measured, or null; for overlays and tests.
const Counter* current_counter(u32 id);
u32 open_depth();

} // namespace tarnel::profiler
