// Space allocators: budget, refused operations, reset of a space that still holds blocks.
#include "Core/mem/mem_Heap.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "LogRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarnel;

namespace {

// Runs a space allocator over one 1 MiB block taken from the standard heap and checks that its
// counters, its free space and its refusals agree. The fixture builds a new space for every test
// that uses it, so those tests start from the same bookkeeping cost. The last test builds its own
// spaces instead, because it needs to reset them and read the log.
class SpaceAllocTest : public ::testing::Test {
protected:
    static constexpr u32 Size = 1 << 20;
    void SetUp() override
    {
        block = mem::std_mem()->alloc(Size);
        space = new mem::SpaceAlloc("SpaceTest", block, Size, 8);
    }
    void TearDown() override
    {
        // The space works inside the block, so it has to go before the block is freed.
        delete space;
        mem::std_mem()->free(block);
    }
    void* block = nullptr;
    mem::SpaceAlloc* space = nullptr;
};

} // namespace

TEST_F(SpaceAllocTest, starts_with_its_bookkeeping_and_refuses_past_the_budget)
{
    const i32 bookkeeping = space->statistics().current;
    EXPECT_GT(bookkeeping, 0);
    EXPECT_EQ(size_t(bookkeeping), Size - space->free_space());

    // current + size + 16 must stay below the capacity.
    const size_t most = Size - size_t(bookkeeping) - 16 - 1;
    // With most + 1 the sum of current, size and 16 equals the capacity exactly, which is already
    // refused. One byte less gives Size - 1 and passes.
    EXPECT_EQ(space->alloc(most + 1), nullptr);
    EXPECT_EQ(space->statistics().allocs, 0u);
    size_t u = 0;
    void* p = space->alloc(most, &u);
    ASSERT_TRUE(p);
    EXPECT_EQ(space->statistics().current, bookkeeping + i32(u + 16));
    EXPECT_EQ(space->alloc(1), nullptr);
    space->free(p);
    EXPECT_EQ(space->statistics().current, bookkeeping);
    EXPECT_EQ(space->free_space(), space->initial_free_space());
}

TEST_F(SpaceAllocTest, counts_usable_size_plus_chunk_overhead)
{
    const i32 base = space->statistics().current;
    size_t u1 = 0, u2 = 0;
    void* a = space->alloc(100, &u1);
    // A realloc of null acts as an alloc and counts as a live block.
    void* b = space->realloc(nullptr, 300, &u2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(space->statistics().current, base + i32(u1 + 16 + u2 + 16));
    EXPECT_EQ(space->statistics().live, 2u);
    EXPECT_EQ(size_t(space->statistics().current), Size - space->free_space());
    void* c = space->alloc_aligned(10, 4); // below the default alignment
    EXPECT_EQ(uintptr_t(c) % 16, 0u);
    space->free(a);
    space->free(b);
    space->free(c);
    EXPECT_EQ(space->statistics().current, base);
    EXPECT_EQ(space->statistics().live, 0u);
}

TEST_F(SpaceAllocTest, refused_realloc_leaves_block_and_counters_unchanged)
{
    char* p = static_cast<char*>(space->alloc(64));
    std::memcpy(p, "keep me", 8);
    const mem::AllocatorStats before = space->statistics();
    // A request for the whole capacity can never fit beside the bookkeeping, so this realloc is
    // certain to fail, and the caller still owns p afterwards.
    EXPECT_EQ(space->realloc(p, Size), nullptr);
    EXPECT_STREQ(p, "keep me");
    const mem::AllocatorStats after = space->statistics();
    EXPECT_EQ(after.current, before.current);
    EXPECT_EQ(after.reallocs, before.reallocs);
    EXPECT_EQ(after.live, before.live);
    EXPECT_EQ(space->usable_size(p), 64u);
    space->free(p);
    EXPECT_EQ(space->free_space(), space->initial_free_space());
}

TEST_F(SpaceAllocTest, space_stays_consistent_when_filled_to_the_brim)
{
    void* blocks[200];
    u32 n = 0;
    // The bound is tested before the slot is written, so blocks[200] is never touched. 200 blocks
    // of 10000 bytes would need about 2 MB, so the 1 MiB space returns null first, and n then
    // counts only the blocks that were served.
    while (n < 200 && (blocks[n] = space->alloc(10000)) != nullptr)
        ++n;
    EXPECT_LT(n, 200u);
    EXPECT_EQ(size_t(space->statistics().current), Size - space->free_space());
    for (u32 i = 0; i < n; ++i)
        space->free(blocks[i]);
    EXPECT_EQ(space->free_space(), space->initial_free_space());
    // Half the space is far larger than a single freed block, so this succeeds only if the freed
    // neighbours were merged again. The block stays live and goes away with the space in TearDown.
    EXPECT_TRUE(space->alloc(Size / 2));
}

TEST(SpaceAlloc, reset_of_a_space_with_live_blocks_reports_it)
{
    log::session_open();
    test::RecordingOutput::install();
    void* block = mem::std_mem()->alloc(1 << 16);
    {
        mem::SpaceAlloc space("Busy", block, 1 << 16);
        void* p = space.alloc(100);
        ASSERT_TRUE(p);
        EXPECT_GT(space.reset(), 0u);
        EXPECT_EQ(space.alloc(10), nullptr); // nothing is served after reset
    }
    bool reported = false;
    // The match is on the start of the text only, so whatever the message adds after the
    // allocator's name does not matter.
    for (const test::LogLine& l : test::RecordingOutput::of_level('E'))
        if (l.channel == "SpaceAlloc" && l.text.find("attempt to reset non-empty allocator Busy") == 0)
            reported = true;
    EXPECT_TRUE(reported);

    // The error from the busy space must be dropped first, or the check for an empty error list
    // below would find it.
    test::RecordingOutput::clear();
    {
        mem::SpaceAlloc space("Idle", block, 1 << 16);
        // The block is returned before the reset, so the space is back to its bookkeeping alone
        // and reset has nothing to report.
        space.free(space.alloc(100));
        EXPECT_EQ(space.reset(), 0u);
    }
    EXPECT_TRUE(test::RecordingOutput::of_level('E').empty());
    mem::std_mem()->free(block);
    log::session_close();
}
