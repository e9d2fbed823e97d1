// The engine heap and its mspaces: block arithmetic, growth, in-place resizing and long random
// sequences checked against a shadow model.
#include "Core/mem/mem_Allocator.h"
#include "Core/mem/mem_Heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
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

#ifndef TARNEL_SYSTEM_HEAP

TEST(Heap, usable_size_is_the_request_rounded_up_to_16)
{
    struct Case {
        size_t request, usable;
    };
    const Case cases[] = {{0, 16}, {1, 16}, {16, 16}, {17, 32}, {100, 112}, {1000, 1008}, {4096, 4096}, {65535, 65536}};
    mem::AllocatorLockGuard guard;
    for (const Case& c : cases) {
        void* p = mem::heap_malloc(c.request);
        EXPECT_EQ(mem::heap_usable_size(p), c.usable) << c.request;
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
