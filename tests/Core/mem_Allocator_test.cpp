// Named allocators: counters, histogram, in-place operations, registry, global new.
#include "Core/mem/mem_Allocator.h"
#include "Core/mem/mem_Heap.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "Core/RecordedLog.h"
#include "Core/base/StringUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tarnel;

namespace {

// Filled by position, so the field order matters: {i32(u2), 1, 2, 1, 0} reads as u2 bytes held in
// one live block after two allocs, one free and no realloc. Peak, shrinks and the other statistics
// are checked by the tests that need them.
struct CountersAre {
    i32 current;
    u32 live, allocs, frees, reallocs;
};

// Uses EXPECT and not ASSERT, so one call reports each counter that is off. A failure names a line
// in this helper and not the caller's, which is why a test that loops over cases needs its own
// trace.
void expect_counters(const mem::Allocator& a, CountersAre want)
{
    const mem::AllocatorStats& s = a.statistics();
    EXPECT_EQ(s.current, want.current);
    EXPECT_EQ(s.live, want.live);
    EXPECT_EQ(s.allocs, want.allocs);
    EXPECT_EQ(s.frees, want.frees);
    EXPECT_EQ(s.reallocs, want.reallocs);
}

} // namespace

// Bytes are counted by usable size, not by request. The expected values are therefore built from
// u1 and u2 and hold whatever rounding the heap applies.
TEST(HeapAllocator, counts_blocks_bytes_and_peak)
{
    mem::HeapAllocator a("Counting");
    size_t u1 = 0, u2 = 0;
    void* p1 = a.alloc(100, &u1);
    void* p2 = a.alloc(3000, &u2);
    ASSERT_TRUE(p1 && p2);
    EXPECT_GE(u1, 100u);
    EXPECT_EQ(u1, a.usable_size(p1));
    EXPECT_EQ(uintptr_t(p1) % 16, 0u);
    expect_counters(a, {i32(u1 + u2), 2, 2, 0, 0});
    a.free(p1);
    a.free(nullptr); // ignored
    // free ran twice by now but counts once: freeing null leaves the counters alone.
    expect_counters(a, {i32(u2), 1, 2, 1, 0});
    EXPECT_EQ(a.statistics().peak, i32(u1 + u2));
    a.free(p2);
    expect_counters(a, {0, 0, 2, 2, 0});
}

// Such a block raises live and reallocs but not allocs, so live cannot be derived as allocs minus
// frees: after the free below, the counters stand at 0 allocs, 1 free and 1 realloc.
TEST(HeapAllocator, realloc_of_null_is_a_new_live_block_but_not_an_alloc)
{
    mem::HeapAllocator a("ReallocNull");
    size_t u = 0;
    void* p = a.realloc(nullptr, 40, &u);
    ASSERT_TRUE(p);
    expect_counters(a, {i32(u), 1, 0, 0, 1});
    // Unlike allocs, the histogram does take in a block made by realloc.
    EXPECT_EQ(a.histogram(mem::HeapAllocator::histogram_index(u)).count, 1u);
    a.free(p);
    expect_counters(a, {0, 0, 0, 1, 1});
}

TEST(HeapAllocator, realloc_keeps_contents_and_counts_the_size_change)
{
    mem::HeapAllocator a("ReallocMove");
    char* p = static_cast<char*>(a.alloc(24));
    // The text has 23 characters, so 24 bytes fill the request exactly, with the terminator.
    std::memcpy(p, "0123456789abcdefghijklm", 24);
    size_t u = 0;
    char* q = static_cast<char*>(a.realloc(p, 5000, &u));
    ASSERT_TRUE(q);
    EXPECT_EQ(std::memcmp(q, "0123456789abcdefghijklm", 24), 0);
    EXPECT_EQ(u, a.usable_size(q));
    // Only the new usable size is left in current: the old block's bytes were taken off, and live
    // stays at 1 because the block was replaced, not added.
    expect_counters(a, {i32(u), 1, 1, 0, 1});
    a.free(q);
    EXPECT_EQ(a.statistics().current, 0);
}

TEST(HeapAllocator, realloc_to_zero_keeps_the_smallest_block_live)
{
    mem::HeapAllocator a("ReallocZero");
    void* p = a.alloc(200);
    size_t u = 0;
    void* q = a.realloc(p, 0, &u);
    // ASSERT, because the rest of the test goes on to use and free q as the same block; a realloc
    // to zero that freed it would leave nothing valid to work on.
    ASSERT_EQ(q, p);
#ifndef TARNEL_SYSTEM_HEAP
    EXPECT_EQ(u, 16u);
#endif
    // The block still has to be freed, so it still counts as live.
    expect_counters(a, {i32(u), 1, 1, 0, 1});
    a.free(q);
    expect_counters(a, {0, 0, 1, 1, 1});
}

TEST(HeapAllocator, resize_shrinks_in_place_and_never_grows)
{
    mem::HeapAllocator a("Resize");
    size_t u = 0;
    void* p = a.alloc(1000, &u);
    size_t out = 0;
    // Asking for exactly the usable size changes nothing: it counts as a resize but not as a
    // shrink.
    EXPECT_EQ(a.resize(p, u, &out), p);
    EXPECT_EQ(out, u);
    EXPECT_EQ(a.statistics().shrinks, 0u);

    const i32 before = a.statistics().current;
    EXPECT_EQ(a.resize(p, 100, &out), p);
#ifndef TARNEL_SYSTEM_HEAP
    // The C runtime's blocks keep their size when made smaller in place.
    EXPECT_LT(a.statistics().current, before);
#else
    (void)before;
#endif
    EXPECT_EQ(out, a.usable_size(p));
    EXPECT_EQ(a.statistics().resizes, 2u);
    EXPECT_EQ(a.statistics().shrinks, 1u);

    // Read again because the block was just made smaller. Asking for 4096 bytes more than this is
    // a real growth, which resize must refuse while leaving the block as it is.
    size_t small = a.usable_size(p);
    EXPECT_EQ(a.resize(p, small + 4096, &out), nullptr);
    EXPECT_EQ(a.usable_size(p), small);
    // A refused growth is still counted, both as a resize and as an expand: the three calls give 3
    // resizes, 1 shrink and 1 expand.
    EXPECT_EQ(a.statistics().resizes, 3u);
    EXPECT_EQ(a.statistics().expands, 1u);
    a.free(p);
    EXPECT_EQ(a.statistics().current, 0);
}

TEST(HeapAllocator, expand_answers_the_block_only_when_it_already_fits)
{
    mem::HeapAllocator a("Expand");
    size_t u = 0;
    void* p = a.alloc(50, &u);
    // Starts at a value that no check below expects, so an expand that forgot to write its result
    // would show.
    size_t out = 99;
    EXPECT_EQ(a.expand(p, u, &out), p);
    EXPECT_EQ(out, u);
    // One byte past the usable size is already too much; the block is not moved to make room.
    EXPECT_EQ(a.expand(p, u + 1, &out), nullptr);
    EXPECT_EQ(a.expand(nullptr, 8, &out), nullptr);
    EXPECT_EQ(out, 0u);
    a.free(p);
}

TEST(HeapAllocator, histogram_labels_are_the_first_size_above_the_range)
{
    // Zero can mark the uncounted sizes because no range has 0 as its upper end.
    struct Case {
        size_t usable;
        u32 label; // 0: not counted
    };
    // The pairs sit on both sides of a boundary: 1023 still belongs to label 1024 while 1024 moves
    // on to 2048, and 65535 is the last size counted.
    const Case cases[] = {
        {16, 32},       {496, 512},     {512, 1024}, {1023, 1024}, {1024, 2048},
        {65520, 65536}, {65535, 65536}, {65536, 0},  {1 << 20, 0},
    };
    for (const Case& c : cases) {
        u32 i = mem::HeapAllocator::histogram_index(c.usable);
        if (c.label == 0) {
            EXPECT_EQ(i, mem::HeapAllocator::NoHistogramEntry) << c.usable;
        } else {
            // ASSERT keeps an index outside the table from reaching histogram_label.
            ASSERT_LT(i, mem::HeapAllocator::HistogramSize) << c.usable;
            EXPECT_EQ(mem::HeapAllocator::histogram_label(i), c.label) << c.usable;
        }
    }
}

TEST(HeapAllocator, histogram_counts_blocks_and_wasted_bytes)
{
    mem::HeapAllocator a("Histogram");
    size_t u = 0;
    void* p = a.alloc(100, &u);
    void* q = a.alloc(100);
    u32 i = mem::HeapAllocator::histogram_index(u);
    EXPECT_EQ(a.histogram(i).count, 2u);
    // Waste is usable size minus request, added up over the blocks. With 112 usable bytes for a
    // request of 100, two blocks waste 2 * 12 = 24.
    EXPECT_EQ(a.histogram(i).wasted, u32(2 * (u - 100)));
    a.free(p);
    a.free(q);
    EXPECT_EQ(a.histogram(i).count, 2u); // never decreased

    char text[4096];
    a.print_stats(sizeof(text), text);
    std::string s = text;
    EXPECT_NE(s.find("\nHistogram\n------------------------------\n"), std::string::npos);
    EXPECT_NE(s.find("block-sz"), std::string::npos);
    char line[64];
    // Built with the report's own column widths, left-aligned at 8, 10 and 10; a change to the
    // report's layout has to be made here too.
    std::snprintf(line, sizeof(line), "%-8u %-10u %-10u\n", mem::HeapAllocator::histogram_label(i), 2u,
                  u32(2 * (u - 100)));
    EXPECT_NE(s.find(line), std::string::npos);
}

// With no block made there is no total to take a percentage of, and the report must still print
// 0.0%.
TEST(HeapAllocator, empty_histogram_report_ends_with_zero_waste)
{
    mem::HeapAllocator a("Empty");
    char text[4096];
    a.print_stats(sizeof(text), text);
    std::string s = text;
    const std::string tail = "------------------------------\nwasted total = 0.0% (0 bytes)\n";
    // Without this, a report shorter than the tail would make the subtraction below wrap around
    // and substr throw.
    ASSERT_GE(s.size(), tail.size());
    EXPECT_EQ(s.substr(s.size() - tail.size()), tail);
}

TEST(HeapAllocator, report_is_cut_to_the_buffer)
{
    mem::HeapAllocator a("Cut");
    char text[20];
    // Leaves no terminator in the buffer beforehand, so a length of 19 shows that print_stats
    // wrote one into the last of the 20 bytes.
    std::memset(text, 'x', sizeof(text));
    a.print_stats(sizeof(text), text);
    EXPECT_EQ(std::strlen(text), sizeof(text) - 1);
}

TEST(Allocators, standard_six_are_listed_first_in_order)
{
    const char* names[] = {"StdMem", "TmpMem", "StrMem", "HStrMem", "RgnMem", "TestMem"};
    mem::init_allocators();
    // The loop dereferences what allocator_at answers, so the six must be known to exist first.
    ASSERT_GE(mem::allocator_count(), 6u);
    for (u32 i = 0; i < 6; ++i)
        EXPECT_STREQ(mem::allocator_at(i)->name(), names[i]);
    EXPECT_EQ(mem::std_mem(), mem::allocator_at(0));
    EXPECT_EQ(mem::tmp_mem(), mem::allocator_at(1));
    EXPECT_EQ(mem::string_mem(), mem::allocator_at(2));
    EXPECT_EQ(mem::hstr_mem(), mem::allocator_at(3));
    EXPECT_EQ(mem::rgn_mem(), mem::allocator_at(4));
}

// 70 registrations overfill the table whatever it held before. With a base of 6, slots 6 to 63
// take extra[0] to extra[57] and the other twelve are turned away.
TEST(Allocators, registry_holds_64_and_unregister_keeps_order)
{
    const u32 base = mem::allocator_count();
    static mem::HeapAllocator* extra[70];
    for (u32 i = 0; i < 70; ++i) {
        extra[i] = new mem::HeapAllocator("Extra");
        mem::register_allocator(extra[i]);
    }
    EXPECT_EQ(mem::allocator_count(), 64u);
    EXPECT_EQ(mem::allocator_at(64), nullptr);
    mem::unregister_allocator(extra[0]);
    EXPECT_EQ(mem::allocator_count(), 63u);
    // Those behind the removed one move down by a slot, so extra[1] now stands where extra[0] was.
    EXPECT_EQ(mem::allocator_at(base), extra[1]);
    // Also covers extra[0], already removed, and the ones that were never listed. Unregistering
    // those must change nothing, or the count would end below base.
    for (u32 i = 0; i < 70; ++i) {
        mem::unregister_allocator(extra[i]);
        delete extra[i];
    }
    EXPECT_EQ(mem::allocator_count(), base);
}

// The debug key's report ends with the ten allocators holding the most, most first, each with its
// kind (heap, space, region) and share: eleven heaps of 4 to 44 MB and a space of 48 MB over what
// the test program holds, so the space leads, the heaps follow by size and the smallest is left out.
TEST(Allocators, the_report_names_the_ten_biggest_holders_most_first)
{
    test::open_recorded_log();
    constexpr u32 MB = 1u << 20;
    // Held by pointer because the registry keeps the addresses: growing the vector moves the
    // pointers, not the allocators.
    std::vector<std::unique_ptr<mem::HeapAllocator>> heaps;
    std::vector<void*> blocks;
    for (u32 i = 0; i < 11; ++i) {
        heaps.push_back(std::make_unique<mem::HeapAllocator>(("Holder" + std::to_string(i + 1)).c_str()));
        mem::register_allocator(heaps.back().get());
        blocks.push_back(heaps.back()->alloc(size_t(i + 1) * MB * 4));
    }
    // 52 MB for a block of 48 MB, which leaves the space room for its own bookkeeping.
    const size_t area_size = size_t(13) * MB * 4;
    // From the C library: a block of global new would count to "TmpMem".
    std::unique_ptr<void, void (*)(void*)> area(std::malloc(area_size), std::free);
    // Declared after area and so destroyed before it, while its memory still exists.
    mem::SpaceAlloc space("SpaceHolder", area.get(), u32(area_size));
    mem::register_allocator(&space);
    void* in_space = space.alloc(size_t(12) * MB * 4);
    ASSERT_NE(in_space, nullptr);
    // Drops earlier lines so that only this report is searched.
    test::RecordingOutput::clear();
    mem::print_report();
    std::vector<std::string> top;
    bool listing = false;
    for (const test::LogLine& l : test::RecordingOutput::lines()) {
        if (l.text.rfind("top 10 holders", 0) == 0)
            listing = true;
        else if (listing && l.text.size() > 3 && l.text[2] == '.')
            top.push_back(l.text);
    }
    ASSERT_EQ(top.size(), 10u);
    EXPECT_NE(top[0].find("SpaceHolder"), std::string::npos) << top[0];
    EXPECT_NE(top[0].find(" space "), std::string::npos) << top[0];
    for (u32 k = 1; k < 10; ++k) {
        // Rank k = 1 is Holder11 with 44 MB and k = 9 is Holder3 with 12 MB. The space takes the
        // first of the ten places, so Holder2 and Holder1 do not appear.
        EXPECT_NE(top[k].find("Holder" + std::to_string(12 - k) + " "), std::string::npos) << top[k];
        EXPECT_NE(top[k].find(" heap "), std::string::npos) << top[k];
    }
    space.free(in_space);
    // Unregistered before it is destroyed, so the registry is not left with a dangling pointer;
    // the heaps below follow the same order.
    mem::unregister_allocator(&space);
    for (u32 i = 0; i < 11; ++i) {
        heaps[i]->free(blocks[i]);
        mem::unregister_allocator(heaps[i].get());
    }
}

namespace {
// An alignment beyond what plain operator new promises makes the compiler call the aligned
// overloads, so both forms of new and delete are covered.
struct alignas(64) WideBlock {
    char bytes[64];
};
void* volatile g_escape; // keeps the compiler from eliding the allocations
} // namespace

// All readings are stored in locals before the first EXPECT, because gtest's own use of global new
// would count to the same allocator and spoil the differences.
TEST(Allocators, global_new_and_delete_use_tmp_mem)
{
    mem::Allocator* tmp = mem::tmp_mem();
    const u32 allocs = tmp->statistics().allocs;
    int* one = new int(7);
    g_escape = one;
    WideBlock* wide = new WideBlock;
    g_escape = wide;
    const bool wide_aligned = uintptr_t(wide) % 64 == 0;
    int* many = new int[100];
    g_escape = many;
    const u32 allocs_after = tmp->statistics().allocs;
    const u32 frees = tmp->statistics().frees;
    delete[] many;
    delete wide;
    delete one;
    const u32 frees_after = tmp->statistics().frees;
    EXPECT_EQ(allocs_after, allocs + 3);
    EXPECT_EQ(frees_after, frees + 3);
    EXPECT_TRUE(wide_aligned);
}

TEST(Allocators, blocks_are_16_byte_aligned_and_aligned_requests_hold)
{
    mem::HeapAllocator a("Align");
    for (size_t n : {1u, 7u, 16u, 33u, 1000u}) {
        void* p = a.alloc(n);
        EXPECT_EQ(uintptr_t(p) % 16, 0u) << n;
        a.free(p);
    }
    for (size_t al : {32u, 64u, 256u, 4096u}) {
        size_t u = 0;
        void* p = a.alloc_aligned(100, al, &u);
        EXPECT_EQ(uintptr_t(p) % al, 0u) << al;
        EXPECT_GE(u, 100u);
        // The ordinary free takes aligned blocks too, and current returning to 0 shows that it
        // takes off as many bytes as were added.
        a.free(p);
    }
    EXPECT_EQ(a.statistics().current, 0);
}

namespace {

// Who gives a worker's blocks back: the worker itself, the next worker, or the main thread after
// every worker has ended.
enum class FreedBy { self, next_worker, main_after_end };

// Both size bounds are inclusive. With by_realloc, max_size must stay well below 65536, since that
// path records histogram entries without checking for NoHistogramEntry.
struct ThreadedCase {
    const char* what;
    u32 workers;
    u32 min_size, max_size;
    bool by_realloc; // blocks made by realloc of null and grown once, not by alloc
    FreedBy freed_by;
};

// What one worker's blocks should have left in the counters.
struct WorkerTally {
    std::vector<void*> blocks;
    i64 bytes = 0;
    u32 allocs = 0, reallocs = 0;
    u32 entries[mem::HeapAllocator::HistogramSize] = {};
};

void fill_blocks(mem::HeapAllocator& a, const ThreadedCase& c, u32 seed, WorkerTally& tally)
{
    std::mt19937 rng(seed);
    constexpr u32 Blocks = 3000;
    tally.blocks.reserve(Blocks);
    for (u32 i = 0; i < Blocks; ++i) {
        // The + 1 makes max_size reachable: bounds of 1 and 256 give 1 + rng() % 256.
        const size_t n = c.min_size + rng() % (c.max_size - c.min_size + 1);
        size_t u = 0;
        void* p = nullptr;
        if (c.by_realloc) {
            p = a.realloc(nullptr, n, &u);
            // Entered before the growth overwrites u: growing a block does not enter it in the
            // histogram again, while the bytes below count its final size.
            tally.entries[mem::HeapAllocator::histogram_index(u)]++;
            p = a.realloc(p, n * 2, &u);
            tally.reallocs += 2;
        } else {
            p = a.alloc(n, &u);
            tally.allocs++;
            const u32 e = mem::HeapAllocator::histogram_index(u);
            if (e != mem::HeapAllocator::NoHistogramEntry)
                tally.entries[e]++;
        }
        // Writes the whole usable size, not just the request, since all of it belongs to the
        // caller.
        std::memset(p, int(seed), u);
        tally.blocks.push_back(p);
        tally.bytes += i64(u);
    }
}

} // namespace

// Workers count into shares of their own: while they still run (and wait) the counters, the
// histogram and the report add them up exactly; blocks given back on other threads, also after
// their own thread ended, bring every total back to zero.
TEST(HeapAllocator, counters_and_reports_stay_exact_under_threads)
{
    const ThreadedCase cases[] = {
        {"small blocks, each worker frees its own", 4, 1, 256, false, FreedBy::self},
        {"mixed sizes up to 80 KB, freed by the next worker", 4, 1, 80000, false, FreedBy::next_worker},
        {"blocks made and grown by realloc, freed by the main thread after the workers ended", 3, 16, 3000, true,
         FreedBy::main_after_end},
    };
    test::open_recorded_log();
    for (const ThreadedCase& c : cases) {
        SCOPED_TRACE(c.what);
        mem::HeapAllocator a("Threaded");
        mem::register_allocator(&a);
        std::vector<WorkerTally> tallies(c.workers);
        // The two flags hold the workers between filling and freeing: filled tells this thread
        // that all blocks are made, go lets the frees start.
        std::atomic<u32> filled{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> workers;
        for (u32 t = 0; t < c.workers; ++t)
            workers.emplace_back([&, t] {
                fill_blocks(a, c, 40 + t, tallies[t]);
                filled.fetch_add(1);
                while (!go.load())
                    std::this_thread::yield();
                if (c.freed_by == FreedBy::main_after_end)
                    return;
                // Each list is freed by exactly one thread: of four workers, worker 3 frees worker
                // 0's. Reading another worker's tally is fine here because go is set only after
                // all of them are filled.
                const u32 owner = c.freed_by == FreedBy::self ? t : (t + 1) % c.workers;
                for (void* p : tallies[owner].blocks)
                    a.free(p);
            });
        while (filled.load() < c.workers)
            std::this_thread::yield();

        WorkerTally sum;
        for (const WorkerTally& w : tallies) {
            sum.bytes += w.bytes;
            sum.allocs += w.allocs;
            sum.reallocs += w.reallocs;
            for (u32 e = 0; e < mem::HeapAllocator::HistogramSize; ++e)
                sum.entries[e] += w.entries[e];
        }
        const u32 blocks = u32(tallies[0].blocks.size()) * c.workers;
        // The totals fit i32: at most 12000 blocks of about 80000 bytes, some 960 MB.
        expect_counters(a, {i32(sum.bytes), blocks, sum.allocs, 0, sum.reallocs});
        EXPECT_GE(a.statistics().peak, i32(sum.bytes));
        for (u32 e = 0; e < mem::HeapAllocator::HistogramSize; ++e)
            EXPECT_EQ(a.histogram(e).count, sum.entries[e]) << "entry " << e;

        // Only after the checks above, as frees under way would change the counters while they are
        // compared.
        go.store(true);
        for (std::thread& w : workers)
            w.join();
        if (c.freed_by == FreedBy::main_after_end)
            for (const WorkerTally& w : tallies)
                for (void* p : w.blocks)
                    a.free(p);

        // For the realloc case this means 0 allocs, 9000 frees and 18000 reallocs: three workers
        // with 3000 blocks each, two reallocs a block.
        expect_counters(a, {0, 0, sum.allocs, blocks, sum.reallocs});
        EXPECT_GE(a.statistics().peak, i32(sum.bytes));
        // The histogram counts blocks ever made: freeing leaves it as it was.
        for (u32 e = 0; e < mem::HeapAllocator::HistogramSize; ++e)
            EXPECT_EQ(a.histogram(e).count, sum.entries[e]) << "entry " << e;
        // The report's line: name, peak, current 0, allocs, frees.
        test::RecordingOutput::clear();
        mem::print_report();
        char grouped[3][64];
        // The report pads names to 16 columns; matching the padded name at the line's start keeps
        // out longer names that begin the same way.
        const std::string want = std::string("Threaded") + std::string(16 - 8, ' ');
        bool found = false;
        for (const test::LogLine& l : test::RecordingOutput::lines()) {
            if (l.text.rfind(want, 0) != 0)
                continue;
            // Without this flag the checks in the loop would pass unseen if the report had no such
            // line.
            found = true;
            char name[32], peak[64], current[64], allocs[64], frees[64];
            // Grouping with an apostrophe leaves no spaces inside a number, so each column reads
            // as one word; the widths keep each word within its buffer.
            ASSERT_EQ(std::sscanf(l.text.c_str(), "%31s %63s %63s %63s %63s", name, peak, current, allocs, frees), 5)
                << l.text;
            EXPECT_STREQ(current, "0") << l.text;
            EXPECT_STREQ(allocs, core::StringUtil::format_grouped(sum.allocs, '\'', grouped[0])) << l.text;
            EXPECT_STREQ(frees, core::StringUtil::format_grouped(blocks, '\'', grouped[1])) << l.text;
            EXPECT_STREQ(peak, core::StringUtil::format_grouped(a.statistics().peak, '\'', grouped[2])) << l.text;
        }
        EXPECT_TRUE(found);
        mem::unregister_allocator(&a);
    }
}
