/*
 * Measures nested code sections frame by frame and turns a full ring of frames into a table of
 * averages. All functions work on one file-wide state. init allocates the storage and names are
 * set after it; each frame_begin moves to the next set of counters and clears it. counter_begin
 * and counter_end then write into that set, with a stack of open sections supplying each one's
 * parent. Once the last set is reached, frame_report averages across the sets and lays the parent
 * links out as rows.
 */
#include "Core/base/ProfilerEx.h"

#include "Core/log/Assert.h"
#include "Core/base/Stopwatch.h"
#include "Core/base/Allocator.h"

namespace tarnel::profiler {

namespace {

struct ProfilerState {
    bool inited = false;
    bool started = false;
    // 0 while not initialized, so profiler_check_id then rejects any id.
    u32 max_counters = 0;
    u32 frame_count = 0;
    Counter* ring = nullptr;        // frame_count sets of max_counters
    // Null until the first frame_begin, and counter calls do nothing until then. It stays on the
    // finished frame's set after frame_end, which is where frame_report finds it.
    Counter* current = nullptr;     // the set of the frame being measured
    Counter* report = nullptr;      // max_counters averages
    Counter** open_stack = nullptr; // max_counters entries
    u32 open_depth = 0;
    core::Stopwatch watch;
    // Set by timestamp alone; init and shutdown leave it as it is.
    i64 start_stamp = 0;
};

ProfilerState g_profiler;

// Ticks since the frame began, as the 32-bit counters keep them.
u32 profiler_now()
{
    return u32(u64(os::perf_counter() - g_profiler.watch.start_ticks));
}

// Leaves the name alone: frame_begin clears a set through this every frame, while names are set
// once.
void profiler_reset_counter(Counter& c, i32 id)
{
    c.start = 0;
    c.time = 0;
    c.calls = 0;
    c.id = id;
    c.parent = -1;
    c.flags = 0;
}

bool profiler_check_id(u32 id)
{
    if (id < g_profiler.max_counters)
        return true;
    if (core::report_assertion("id < _MaxCounterCount", "", __FILE__, __LINE__, false))
        TARNEL_DEBUG_BREAK();
    return false;
}

void profiler_counter_begin(Counter& c)
{
    ProfilerState& p = g_profiler;
    // Only the outermost begin takes the parent and start time; a recursive begin just raises the
    // nesting and the call count.
    if (c.nesting() == 0) {
        c.parent = p.open_depth > 0 ? p.open_stack[p.open_depth - 1]->id : -1;
        // Unbalanced ends can leave stale entries; never push past the stack.
        if (p.open_depth < p.max_counters)
            p.open_stack[p.open_depth++] = &c;
        c.start = profiler_now();
    }
    // The nesting lives in bits 1 to 4, beside the used bit: the first begin turns flags 0 into 3,
    // a nested one into 5, and the two ends give 3, then 1. The used bit thus outlives the
    // section.
    const u32 nesting = (c.nesting() + 1) & 15u;
    c.flags = u8((c.flags & ~0x1Eu) | 1u | (nesting << 1));
    ++c.calls;
}

void profiler_counter_end(Counter& c)
{
    ProfilerState& p = g_profiler;
    // The top entry is popped without a look at whose it is, so sections must end in the reverse
    // order of their begins for parents to come out right.
    if (c.nesting() == 1 && p.open_depth > 0)
        --p.open_depth;
    const u32 nesting = (c.nesting() - 1) & 15u;
    c.flags = u8((c.flags & ~0x1Eu) | (nesting << 1));
    if (nesting > 0)
        return;
    // Adds up, since a section may run several times a frame. The unsigned difference survives a
    // wrap of the 32-bit ticks: from 0xFFFFFFF0 to 0x10 is 0x20.
    c.time += profiler_now() - c.start;
}

// Appends the used children of parent (in id order), each followed by its own, marking each
// counter placed so that parent links that loop cannot repeat or recurse without end.
void profiler_place_children(i32 parent, Counter* set, u32 n, u8* placed, u32* order, u32* count, u32 depth)
{
    if (depth > n)
        return;
    for (u32 i = 0; i < n; ++i) {
        if (placed[i] || !set[i].used() || set[i].parent != parent)
            continue;
        // Marked before the recursion, so each counter enters order at most once and n entries are
        // enough.
        placed[i] = 1;
        order[(*count)++] = i;
        profiler_place_children(set[i].id, set, n, placed, order, count, depth + 1);
    }
}

} // namespace

void init(u32 max_counters, u32 frames)
{
    ProfilerState& p = g_profiler;
    if (p.inited) {
        if (core::report_assertion("!_ProfilerInited", "", __FILE__, __LINE__, false))
            TARNEL_DEBUG_BREAK();
        return;
    }
    // frame_count - 1 locates the last set and frame_count divides the sums, so zero must not get
    // in.
    if (max_counters == 0 || frames == 0)
        return;
    mem::Allocator* a = mem::tmp_mem();
    const size_t ring_count = size_t(max_counters) * frames;
    p.ring = static_cast<Counter*>(a->alloc(ring_count * sizeof(Counter)));
    p.report = static_cast<Counter*>(a->alloc(size_t(max_counters) * sizeof(Counter)));
    p.open_stack = static_cast<Counter**>(a->alloc(size_t(max_counters) * sizeof(Counter*)));
    // All three blocks or none: after a failure the profiler stays uninitialized and init may be
    // tried again.
    if (p.ring == nullptr || p.report == nullptr || p.open_stack == nullptr) {
        a->free(p.ring);
        a->free(p.report);
        a->free(p.open_stack);
        p.ring = nullptr;
        p.report = nullptr;
        p.open_stack = nullptr;
        return;
    }
    for (size_t i = 0; i < ring_count; ++i) {
        new (&p.ring[i]) Counter();
        profiler_reset_counter(p.ring[i], i32(i % max_counters));
    }
    for (u32 i = 0; i < max_counters; ++i) {
        new (&p.report[i]) Counter();
        profiler_reset_counter(p.report[i], i32(i));
    }
    p.max_counters = max_counters;
    p.frame_count = frames;
    p.current = nullptr;
    p.open_depth = 0;
    p.started = false;
    p.inited = true;
}

// Unlike init, a repeated call raises no assertion; its sizes are ignored.
void init_once(u32 max_counters, u32 frames)
{
    if (!g_profiler.inited)
        init(max_counters, frames);
}

void shutdown()
{
    ProfilerState& p = g_profiler;
    if (!p.inited)
        return;
    mem::Allocator* a = mem::tmp_mem();
    a->free(p.ring);
    a->free(p.report);
    a->free(p.open_stack);
    p.ring = nullptr;
    p.report = nullptr;
    p.open_stack = nullptr;
    p.current = nullptr;
    p.max_counters = 0;
    p.frame_count = 0;
    p.open_depth = 0;
    p.started = false;
    p.inited = false;
}

bool is_initialized()
{
    return g_profiler.inited;
}

void set_counter_name(u32 id, const char* name)
{
    ProfilerState& p = g_profiler;
    if (!profiler_check_id(id))
        return;
    // Every set needs the name, because any of them can become the current one.
    for (u32 f = 0; f < p.frame_count; ++f)
        p.ring[size_t(f) * p.max_counters + id].name = name;
    p.report[id].name = name;
}

void counter_begin(u32 id)
{
    if (!profiler_check_id(id) || g_profiler.current == nullptr)
        return;
    profiler_counter_begin(g_profiler.current[id]);
}

void counter_end(u32 id)
{
    if (!profiler_check_id(id) || g_profiler.current == nullptr)
        return;
    profiler_counter_end(g_profiler.current[id]);
}

void set_counter_value(u32 id, i32 value)
{
    if (!profiler_check_id(id) || g_profiler.current == nullptr)
        return;
    // Does not set the used bit, so a counter that is never begun stays out of the report.
    g_profiler.current[id].calls = value;
}

void frame_begin()
{
    ProfilerState& p = g_profiler;
    if (p.started) {
        if (core::report_assertion("!_Started", "", __FILE__, __LINE__, false))
            TARNEL_DEBUG_BREAK();
        return;
    }
    if (!p.inited)
        return;
    // With 3 frames the sets are taken in the order 0, 1, 2, 0; a null current also starts at 0.
    Counter* last = p.ring + size_t(p.frame_count - 1) * p.max_counters;
    if (p.current == nullptr || p.current == last)
        p.current = p.ring;
    else
        p.current += p.max_counters;
    for (u32 i = 0; i < p.max_counters; ++i)
        profiler_reset_counter(p.current[i], i32(i));
    p.started = true;
    // Sections left open by the previous frame must not become parents in this one.
    p.open_depth = 0;
    p.watch.start();
}

void frame_end()
{
    ProfilerState& p = g_profiler;
    if (!p.started) {
        if (core::report_assertion("_Started", "", __FILE__, __LINE__, false))
            TARNEL_DEBUG_BREAK();
        return;
    }
    p.watch.stop();
    p.started = false;
}

bool frame_report(Array<ReportRow>* rows)
{
    ProfilerState& p = g_profiler;
    if (!p.inited || p.current == nullptr || rows == nullptr)
        return false;
    // Holds from the last set's frame_begin until the next frame_begin wraps to the first set.
    if (p.current != p.ring + size_t(p.frame_count - 1) * p.max_counters)
        return false;

    const u32 n = p.max_counters;
    Counter* first = p.ring;
    for (u32 i = 0; i < n; ++i) {
        u64 time = 0;
        i64 calls = 0;
        for (u32 f = 0; f < p.frame_count; ++f) {
            const Counter& c = p.ring[size_t(f) * n + i];
            time += c.time;
            calls += c.calls;
        }
        // Name, parent and used bit come from the ring's first frame, so a counter first used
        // later is not listed. Averages divide by all frames, idle ones included: times 100, 0, 0,
        // 100 give 50.
        Counter& r = p.report[i];
        r.name = first[i].name;
        r.id = first[i].id;
        r.parent = first[i].parent;
        r.flags = u8(first[i].flags & 1u);
        r.time = u32(time / p.frame_count);
        r.calls = i32(calls / i64(p.frame_count));
    }

    // Roots by average time, largest first; a root of equal time goes after those placed.
    Array<u32> roots(mem::tmp_mem());
    for (u32 i = 0; i < n; ++i) {
        if (!p.report[i].used() || p.report[i].parent != -1)
            continue;
        // Times 30, 50, 30 for ids 0, 1, 2 give the order 1, 0, 2.
        u32 at = 0;
        while (at < roots.count() && p.report[roots[at]].time >= p.report[i].time)
            ++at;
        roots.insert(at, 1, &i, 8);
    }

    Array<u32> order(mem::tmp_mem());
    Array<u8> placed(mem::tmp_mem());
    if (!order.resize(n) || !placed.resize(n))
        return false;
    for (u32 i = 0; i < n; ++i)
        placed[i] = 0;
    u32 count = 0;
    for (u32 r : roots) {
        placed[r] = 1;
        order[count++] = r;
        profiler_place_children(p.report[r].id, p.report, n, placed.data(), order.data(), &count, 1);
    }

    if (!rows->resize(count))
        return false;
    for (u32 k = 0; k < count; ++k) {
        const Counter& c = p.report[order[k]];
        ReportRow& row = (*rows)[k];
        row.name = c.name;
        row.time = c.time;
        row.calls = c.calls;
        row.parent_row = -1;
        // Parents are placed before their children, so searching the earlier rows is enough and
        // the parent's depth is already filled in.
        for (u32 j = 0; j < k; ++j) {
            if (p.report[order[j]].id == c.parent) {
                row.parent_row = i32(j);
                break;
            }
        }
        row.depth = row.parent_row >= 0 ? (*rows)[u32(row.parent_row)].depth + 1 : 0;
    }
    return true;
}

i64 ticks_per_second()
{
    return os::perf_frequency();
}

void timestamp()
{
    g_profiler.start_stamp = os::perf_counter();
}

i64 timestamp_ticks()
{
    return g_profiler.start_stamp;
}

// Answers null for a bad id without an assertion. The pointer leads into the ring, so its content
// is cleared when the ring comes round, and shutdown frees it.
const Counter* current_counter(u32 id)
{
    if (g_profiler.current == nullptr || id >= g_profiler.max_counters)
        return nullptr;
    return &g_profiler.current[id];
}

u32 open_depth()
{
    return g_profiler.open_depth;
}

} // namespace tarnel::profiler
