// The engine heap and its mspaces: block arithmetic, growth, in-place resizing, long random
// sequences checked against a shadow model, and blocks handed between threads.
#include "Core/mem/mem_Allocator.h"
#include "Core/mem/mem_Heap.h"
#include "Core/mem/mem_System.h"
#include "support/OwnProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace tarnel;

namespace {

// A block of the shadow model: where it is, how much was asked and the byte it was filled with.
struct ShadowBlock {
    u8* ptr;
    size_t size;
    u8 fill;
};

bool holds_fill(const ShadowBlock& b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (b.ptr[i] != b.fill)
            return false;
    return true;
}

size_t random_size(std::mt19937& rng)
{
    // Mostly small blocks, some medium, a few large.
    u32 kind = rng() % 16;
    if (kind < 10)
        return rng() % 256;
    if (kind < 15)
        return 256 + rng() % 4096;
    return 4096 + rng() % 65536;
}

// Runs a random alloc / free / realloc sequence; check() runs after every step.
template <class Alloc, class Realloc, class Free, class Check>
void run_shadow_model(u32 seed, u32 steps, Alloc alloc, Realloc realloc, Free free, Check check)
{
    std::mt19937 rng(seed);
    std::vector<ShadowBlock> live;
    for (u32 step = 0; step < steps; ++step) {
        u32 op = rng() % 10;
        if (op < 5 || live.empty()) {
            size_t n = random_size(rng);
            u8* p = static_cast<u8*>(alloc(n));
            if (p) {
                ASSERT_EQ(uintptr_t(p) % 16, 0u);
                ASSERT_GE(mem::heap_usable_size(p), n);
                u8 fill = u8(rng());
                std::memset(p, fill, n);
                live.push_back({p, n, fill});
            }
        } else if (op < 8) {
            size_t i = rng() % live.size();
            ASSERT_TRUE(holds_fill(live[i], live[i].size)) << "step " << step;
            free(live[i].ptr);
            live[i] = live.back();
            live.pop_back();
        } else {
            size_t i = rng() % live.size();
            ShadowBlock& b = live[i];
            ASSERT_TRUE(holds_fill(b, b.size)) << "step " << step;
            size_t n = random_size(rng);
            u8* q = static_cast<u8*>(realloc(b.ptr, n));
            if (!q) {
                // Refused: the old block is untouched.
                ASSERT_TRUE(holds_fill(b, b.size));
            } else {
                ASSERT_TRUE(holds_fill({q, b.size, b.fill}, n < b.size ? n : b.size)) << "step " << step;
                if (n < b.size) {
                    ASSERT_EQ(q, b.ptr) << "a block made smaller moved";
                }
                b.ptr = q;
                b.size = n;
                b.fill = u8(rng());
                std::memset(q, b.fill, n);
            }
        }
        ASSERT_TRUE(check()) << "step " << step;
    }
    for (const ShadowBlock& b : live) {
        ASSERT_TRUE(holds_fill(b, b.size));
        free(b.ptr);
    }
    ASSERT_TRUE(check());
}

} // namespace


namespace heap_threads {

// A block passed between threads: its size and the byte it was filled with.
struct Passed {
    u8* ptr;
    size_t size;
    u8 fill;
};

bool intact(const Passed& b)
{
    for (size_t i = 0; i < b.size; ++i)
        if (b.ptr[i] != b.fill)
            return false;
    return true;
}

// Quick-list sizes, binned sizes, a few large ones and aligned blocks.
void* passed_alloc(std::mt19937& rng, size_t& n)
{
    u32 kind = rng() % 16;
    n = kind < 10 ? rng() % 500 : kind < 15 ? 512 + rng() % 8192 : 8192 + rng() % 40000;
    mem::AllocatorLockGuard g;
    return rng() % 6 == 0 ? mem::heap_memalign(size_t(64) << (rng() % 4), n) : mem::heap_malloc(n);
}

// Each worker allocates blocks into a shared pool and takes random blocks out of it, most of them
// made by other threads: it checks them, then frees or reallocates them.
std::string pass_blocks(u32 seed, std::mutex& pool_lock, std::vector<Passed>& pool)
{
    std::mt19937 rng(seed);
    for (u32 step = 0; step < 6000; ++step) {
        Passed b;
        b.ptr = static_cast<u8*>(passed_alloc(rng, b.size));
        if (!b.ptr)
            return "allocation refused at step " + std::to_string(step);
        b.fill = u8(rng() | 1);
        std::memset(b.ptr, b.fill, b.size);
        Passed taken{nullptr, 0, 0};
        {
            std::lock_guard<std::mutex> hold(pool_lock);
            pool.push_back(b);
            if (pool.size() > 64) {
                size_t i = rng() % pool.size();
                taken = pool[i];
                pool[i] = pool.back();
                pool.pop_back();
            }
        }
        if (!taken.ptr)
            continue;
        if (!intact(taken))
            return "a passed block changed at step " + std::to_string(step);
        if (rng() % 2) {
            mem::AllocatorLockGuard g;
            mem::heap_free(taken.ptr);
            continue;
        }
        // Grows or shrinks in place (or moves), then goes back to the pool.
        size_t n = rng() % 2 ? taken.size / 2 : taken.size + 16 + rng() % 4096;
        u8* q;
        {
            mem::AllocatorLockGuard g;
            q = static_cast<u8*>(mem::heap_realloc(taken.ptr, n));
        }
        if (!q)
            return "realloc refused at step " + std::to_string(step);
        if (n < taken.size && q != taken.ptr)
            return "a block made smaller moved at step " + std::to_string(step);
        taken.ptr = q;
        taken.size = n < taken.size ? n : taken.size;
        if (!intact(taken))
            return "realloc lost contents at step " + std::to_string(step);
        std::lock_guard<std::mutex> hold(pool_lock);
        pool.push_back(taken);
    }
    return "";
}

} // namespace heap_threads

// Blocks freed and resized by threads other than the one that made them, while all the threads
// allocate: the heap stays consistent and gets back every byte.
TEST(Heap, blocks_freed_and_grown_by_other_threads_keep_the_heap_consistent)
{
    using namespace heap_threads;
    constexpr u32 Workers = 11;
    std::mutex pool_lock;
    std::vector<Passed> pool;
    std::string faults[Workers];
    for (u32 round = 0; round < 2; ++round) {
        std::vector<std::thread> threads;
        for (u32 t = 0; t < Workers; ++t)
            threads.emplace_back([&, t] { faults[t] = pass_blocks(round * 100 + t, pool_lock, pool); });
        for (std::thread& t : threads)
            t.join();
        for (u32 t = 0; t < Workers; ++t)
            ASSERT_EQ(faults[t], "") << "round " << round << ", worker " << t;
        mem::AllocatorLockGuard g;
        ASSERT_TRUE(mem::heap_check()) << "round " << round;
    }
    // What is left was made by threads that are gone; this thread gives it back.
    const size_t free_before = [] {
        mem::AllocatorLockGuard g;
        return mem::heap_free_bytes();
    }();
    size_t released = 0;
    for (const Passed& b : pool) {
        ASSERT_TRUE(intact(b));
        mem::AllocatorLockGuard g;
        released += mem::heap_usable_size(b.ptr) + mem::HeapChunkOverhead;
        mem::heap_free(b.ptr);
    }
    mem::AllocatorLockGuard g;
    EXPECT_TRUE(mem::heap_check());
#ifndef TARNEL_SYSTEM_HEAP
    // Every byte freed here is free again, whichever thread made the block.
    EXPECT_EQ(mem::heap_free_bytes(), free_before + released);
#else
    (void)free_before;
    (void)released;
#endif
}

// The start-up's warming: a thread writes once to each page of the blocks it is given, and the
// caller has them back once it is joined; the C runtime heap's share comes in pieces of the
// heap itself, as many as the bytes need (none under a sanitizer, whose allocator serves).
TEST(Heap, the_page_toucher_writes_each_page_of_its_blocks_once_and_the_c_heap_gives_pieces)
{
    const size_t page = mem::sys_page_size();
    const size_t sizes[] = {size_t(1) << 20, 3 * page + 1, 1};
    mem::WarmBlock blocks[3];
    for (u32 i = 0; i < 3; ++i) {
        blocks[i] = mem::WarmBlock{mem::sys_malloc(sizes[i]), sizes[i]};
        std::memset(blocks[i].base, 0xAB, sizes[i]);
    }
    mem::PageToucher* toucher = mem::sys_touch_pages(blocks, 3);
    ASSERT_NE(toucher, nullptr);
    mem::sys_join_touch(toucher);
    for (u32 i = 0; i < 3; ++i) {
        const u8* p = static_cast<const u8*>(blocks[i].base);
        for (size_t at = 0; at < sizes[i]; ++at)
            ASSERT_EQ(p[at], at % page == 0 ? 0 : 0xAB) << "block " << i << " byte " << at;
        mem::sys_free(blocks[i].base);
    }
    EXPECT_EQ(mem::sys_touch_pages(nullptr, 0), nullptr);
    mem::sys_join_touch(nullptr);

    // Stopped where it stands: the pages it wrote come first, the others are as they were.
    const size_t big = size_t(32) << 20;
    mem::WarmBlock stopped{mem::sys_malloc(big), big};
    ASSERT_NE(stopped.base, nullptr);
    std::memset(stopped.base, 0xAB, big);
    mem::sys_stop_touch(mem::sys_touch_pages(&stopped, 1));
    const u8* q = static_cast<const u8*>(stopped.base);
    size_t written = 0;
    while (written < big && q[written] == 0)
        written += page;
    for (size_t at = written; at < big; at += page)
        ASSERT_EQ(q[at], 0xAB) << "page " << at / page << " written past the first unwritten one";
    mem::sys_free(stopped.base);
    mem::sys_stop_touch(nullptr);

    mem::WarmBlock taken[4];
    const u32 count = mem::sys_take_c_heap(size_t(40) << 20, taken, 4);
    EXPECT_TRUE(count == 0 || count == 3) << count;
    for (u32 i = 0; i < count; ++i) {
        EXPECT_GE(mem::sys_usable_size(taken[i].base), taken[i].size);
        mem::sys_free(taken[i].base);
    }
    // No more blocks than there is room for.
    const u32 capped = mem::sys_take_c_heap(size_t(1) << 30, taken, 2);
    EXPECT_EQ(capped, count == 0 ? 0u : 2u);
    for (u32 i = 0; i < capped; ++i)
        mem::sys_free(taken[i].base);
}

#ifndef TARNEL_SYSTEM_HEAP

// Small blocks a thread frees stay in its cache, counted as free bytes as the heap's own free
// chunks are; when the thread ends they go back to its arena.
TEST(Heap, a_threads_cached_blocks_count_as_free_and_go_back_when_it_ends)
{
    constexpr u32 Blocks = 200;
    constexpr size_t Chunk = 64; // what a request of 48 bytes takes
    size_t before = 0, held = 0, freed = 0, taken = 0;
    bool sizes_fit = true;
    std::thread t([&] {
        mem::heap_free(mem::heap_malloc(48)); // the thread's arena and cache exist from here on
        before = mem::heap_free_bytes();
        void* blocks[Blocks];
        for (void*& b : blocks) {
            b = mem::heap_malloc(48);
            // The thread may take over the arena of one that ended, with the free chunks an
            // earlier case left there: one too little larger to split is handed out whole.
            const size_t chunk = mem::heap_usable_size(b) + mem::HeapChunkOverhead;
            sizes_fit = sizes_fit && (chunk == Chunk || chunk == Chunk + 16);
            taken += chunk;
        }
        held = mem::heap_free_bytes();
        for (void* b : blocks)
            mem::heap_free(b);
        freed = mem::heap_free_bytes();
    });
    t.join();
    EXPECT_TRUE(sizes_fit);
    EXPECT_EQ(held, before - taken);
    EXPECT_EQ(freed, before);
    EXPECT_TRUE(mem::heap_check());
}

// Bursts of small blocks past what a thread's cache holds, of one size and of many, freed in an
// order unlike their making: the blocks pass between the cache and its arena in runs. No two
// live blocks overlap, each keeps its bytes, and once a burst is freed every byte is free again.
TEST(Heap, bursts_past_a_threads_cache_keep_blocks_apart_and_give_every_byte_back)
{
    struct Burst {
        const char* name;
        u32 blocks;
        size_t smallest, largest;
    };
    const Burst bursts[] = {
        {"one size, past a list's depth", 700, 48, 48},
        {"the largest cached size", 600, 496, 496},
        {"many sizes, past the cache's bytes", 3000, 0, 496},
    };
    std::string fault;
    std::thread t([&] {
        for (const Burst& b : bursts) {
            size_t free_after_first = 0;
            for (u32 round = 0; round < 3 && fault.empty(); ++round) {
                std::mt19937 rng(7); // the same blocks each round: the first one grows the heap
                std::vector<ShadowBlock> live(b.blocks);
                for (ShadowBlock& s : live) {
                    s.size = b.smallest + rng() % (b.largest - b.smallest + 1);
                    s.ptr = static_cast<u8*>(mem::heap_malloc(s.size));
                    s.fill = u8(rng());
                    std::memset(s.ptr, s.fill, s.size);
                }
                std::vector<ShadowBlock> sorted = live;
                std::sort(sorted.begin(), sorted.end(),
                          [](const ShadowBlock& x, const ShadowBlock& y) { return x.ptr < y.ptr; });
                for (size_t i = 1; i < sorted.size(); ++i)
                    if (sorted[i - 1].ptr + mem::heap_usable_size(sorted[i - 1].ptr) > sorted[i].ptr)
                        fault = std::string(b.name) + ": two live blocks overlap";
                // The odd ones oldest first, then the even ones newest first.
                for (size_t i = 1; i < live.size(); i += 2) {
                    if (!holds_fill(live[i], live[i].size))
                        fault = std::string(b.name) + ": a block lost its bytes";
                    mem::heap_free(live[i].ptr);
                }
                for (size_t i = (live.size() - 1) & ~size_t(1);; i -= 2) {
                    if (!holds_fill(live[i], live[i].size))
                        fault = std::string(b.name) + ": a block lost its bytes";
                    mem::heap_free(live[i].ptr);
                    if (i < 2)
                        break;
                }
                if (!mem::heap_check())
                    fault = std::string(b.name) + ": heap check failed";
                const size_t free_bytes = mem::heap_free_bytes();
                if (round == 0)
                    free_after_first = free_bytes;
                else if (free_bytes != free_after_first)
                    fault = std::string(b.name) + ": free bytes " + std::to_string(free_bytes) +
                            ", after the first round " + std::to_string(free_after_first);
            }
        }
    });
    t.join();
    EXPECT_EQ(fault, "");
}

TEST(Heap, usable_size_is_the_request_rounded_up_to_16)
{
    struct Case {
        size_t request, usable;
    };
    const Case cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {100, 112}, {1000, 1008}, {4096, 4096}, {65535, 65536}};
    mem::AllocatorLockGuard guard;
    for (const Case& c : cases) {
        void* p = mem::heap_malloc(c.request);
        // A free chunk too little larger to split (by 16 bytes) is handed out whole, so what
        // earlier tests left in this thread's arena may add 16.
        const size_t u = mem::heap_usable_size(p);
        EXPECT_TRUE(u == c.usable || u == c.usable + 16) << c.request << ": " << u;
        mem::heap_free(p);
    }
    EXPECT_EQ(mem::heap_usable_size(nullptr), 0u);
}

TEST(Heap, realloc_to_zero_leaves_the_smallest_block)
{
    mem::AllocatorLockGuard guard;
    void* p = mem::heap_malloc(500);
    EXPECT_EQ(mem::heap_realloc(p, 0), p);
    EXPECT_EQ(mem::heap_usable_size(p), 16u);
    mem::heap_free(p);
    EXPECT_TRUE(mem::heap_check());
}

TEST(Heap, shrinks_in_place_and_grows_into_a_free_neighbour)
{
    mem::AllocatorLockGuard guard;
    // Two neighbours: what earlier tests left in the heap decides where blocks land, so pairs
    // are taken until the second lies right after the first.
    std::vector<void*> others;
    void* a = mem::heap_malloc(1000);
    void* b = mem::heap_malloc(1000);
    while (static_cast<u8*>(b) != static_cast<u8*>(a) + mem::heap_usable_size(a) + mem::HeapChunkOverhead) {
        others.push_back(a);
        a = b;
        b = mem::heap_malloc(1000);
        ASSERT_LT(others.size(), 10000u);
    }
    void* fence = mem::heap_malloc(16);
    ASSERT_EQ(mem::heap_realloc(a, 100), a);
    EXPECT_EQ(mem::heap_usable_size(a), 112u);
    mem::heap_free(b);
    // a's tail and b merged; a can grow over them without moving.
    EXPECT_EQ(mem::heap_realloc(a, 1900), a);
    EXPECT_GE(mem::heap_usable_size(a), 1900u);
    EXPECT_TRUE(mem::heap_check());
    mem::heap_free(a);
    mem::heap_free(fence);
    for (void* p : others)
        mem::heap_free(p);
    EXPECT_TRUE(mem::heap_check());
}

TEST(Heap, memalign_serves_large_alignments)
{
    mem::AllocatorLockGuard guard;
    for (size_t al : {32u, 64u, 128u, 4096u, 65536u}) {
        void* p = mem::heap_memalign(al, 200);
        EXPECT_EQ(uintptr_t(p) % al, 0u) << al;
        EXPECT_GE(mem::heap_usable_size(p), 200u);
        EXPECT_TRUE(mem::heap_check()) << al;
        mem::heap_free(p);
    }
    EXPECT_TRUE(mem::heap_check());
}

// The global heap's share of the warming: taken at once (a second warming before the settle
// takes nothing more), it comes back as free bytes of the caller's arena at the settle, and the
// next blocks come from it without the heap growing.
// The caller's arena is as a process starts it: no earlier case left free room in it that the
// warming could take its block from.
TEST(Heap, warming_the_heaps_gives_the_block_back_to_the_callers_arena_at_the_settle)
{
    test::run_in_own_process([] {
        constexpr size_t Warmed = size_t(8) << 20;
        const size_t before = mem::heap_free_bytes();
        const size_t committed = mem::morecore_total();
        mem::warm_heaps(0, Warmed);
        mem::warm_heaps(0, Warmed);
        EXPECT_LE(mem::morecore_total(), committed + Warmed + (size_t(1) << 20));
        mem::settle_warm_heaps();
        EXPECT_GE(mem::heap_free_bytes(), before + Warmed);
        const size_t settled = mem::morecore_total();
        void* next = mem::heap_malloc(Warmed / 2);
        EXPECT_EQ(mem::morecore_total(), settled);
        mem::heap_free(next);
        mem::settle_warm_heaps(); // nothing left to give back
        mem::AllocatorLockGuard g;
        EXPECT_TRUE(mem::heap_check());
    });
}

TEST(Heap, morecore_commits_64k_units)
{
    mem::AllocatorLockGuard guard;
    const size_t total = mem::morecore_total();
    u8* base = static_cast<u8*>(mem::morecore(1));
    ASSERT_TRUE(base);
    EXPECT_EQ(mem::morecore_total(), total + 65536);
    base[65535] = 1; // committed
    EXPECT_EQ(mem::morecore(0), base + 1);
    u8* more = static_cast<u8*>(mem::morecore(65537));
    EXPECT_EQ(mem::morecore_total(), total + 65536 + 131072);
    EXPECT_EQ(mem::morecore(0), more + 65537);
    EXPECT_EQ(mem::morecore(-4096), nullptr);
}

TEST(Heap, random_sequences_keep_the_global_heap_consistent)
{
    run_shadow_model(
        1234, 4000,
        [](size_t n) {
            mem::AllocatorLockGuard g;
            return mem::heap_malloc(n);
        },
        [](void* p, size_t n) {
            mem::AllocatorLockGuard g;
            return mem::heap_realloc(p, n);
        },
        [](void* p) {
            mem::AllocatorLockGuard g;
            mem::heap_free(p);
        },
        [] {
            mem::AllocatorLockGuard g;
            return mem::heap_check();
        });
}

TEST(HeapDeathTest, double_free_and_foreign_blocks_end_the_program)
{
    EXPECT_DEATH(
        {
            void* p = mem::heap_malloc(64);
            mem::heap_free(p);
            mem::heap_free(p);
        },
        "not in use");
    EXPECT_DEATH(
        {
            u8* p = static_cast<u8*>(mem::heap_malloc(64));
            std::memset(p, 0x5A, 80); // runs over the footer
            mem::heap_free(p);
        },
        "bad footer");
    EXPECT_DEATH(
        {
            alignas(16) static u8 block[8192];
            mem::MSpace* space = mem::mspace_create(block, sizeof(block));
            mem::heap_free(mem::mspace_memalign(space, 16, 64));
        },
        "bad footer");
}

#endif // TARNEL_SYSTEM_HEAP

namespace {

class MSpaceTest : public ::testing::Test {
protected:
    static constexpr size_t Size = 1 << 20;
    void SetUp() override
    {
        block = mem::std_mem()->alloc(Size);
        space = mem::mspace_create(block, Size);
        ASSERT_TRUE(space);
        initial = mem::mspace_free_bytes(space);
    }
    void TearDown() override
    {
        mem::mspace_destroy(space);
        mem::std_mem()->free(block);
    }
    void* block = nullptr;
    mem::MSpace* space = nullptr;
    size_t initial = 0;
};

} // namespace

TEST_F(MSpaceTest, random_sequences_stay_consistent_and_give_everything_back)
{
    mem::MSpace* s = space;
    run_shadow_model(
        99, 20000, [s](size_t n) { return mem::mspace_memalign(s, 16, n); },
        [s](void* p, size_t n) { return mem::mspace_realloc(s, p, n); }, [s](void* p) { mem::mspace_free(s, p); },
        [s] { return mem::mspace_check(s); });
    EXPECT_EQ(mem::mspace_free_bytes(space), initial);
}

TEST_F(MSpaceTest, full_space_refuses_and_stays_usable)
{
    std::vector<void*> blocks;
    while (void* p = mem::mspace_memalign(space, 16, 10000))
        blocks.push_back(p);
    EXPECT_GT(blocks.size(), 90u);
    EXPECT_TRUE(mem::mspace_check(space));
    void* last = blocks.back();
    std::memset(last, 7, 10000);
    EXPECT_EQ(mem::mspace_realloc(space, last, 200000), nullptr);
    EXPECT_EQ(static_cast<u8*>(last)[9999], 7); // refused realloc: block untouched
    for (void* p : blocks)
        mem::mspace_free(space, p);
    EXPECT_TRUE(mem::mspace_check(space));
    EXPECT_EQ(mem::mspace_free_bytes(space), initial);
    EXPECT_TRUE(mem::mspace_memalign(space, 16, Size / 2));
}

TEST_F(MSpaceTest, aligned_blocks_keep_the_space_consistent)
{
    std::vector<void*> blocks;
    for (size_t al : {16u, 32u, 64u, 256u, 1024u, 8192u}) {
        void* p = mem::mspace_memalign(space, al, 333);
        ASSERT_TRUE(p);
        EXPECT_EQ(uintptr_t(p) % al, 0u);
        blocks.push_back(p);
    }
    EXPECT_TRUE(mem::mspace_check(space));
    for (void* p : blocks)
        mem::mspace_free(space, p);
    EXPECT_EQ(mem::mspace_free_bytes(space), initial);
}

TEST(MSpace, block_too_small_for_a_space_gives_none)
{
    alignas(16) static u8 tiny[256];
    EXPECT_EQ(mem::mspace_create(tiny, sizeof(tiny)), nullptr);
    EXPECT_EQ(mem::mspace_create(nullptr, 1 << 20), nullptr);
}
