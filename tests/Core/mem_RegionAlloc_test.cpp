// Region allocator and string pool.
#include "Core/mem/StringPool.h"
#include "Core/mem/mem_RegionAlloc.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace tarnel;

// Checks the region allocator's chunk arithmetic and then the string pool that copies texts into
// such a region. A region takes chunks from a parent, mem::rgn_mem(), hands out blocks by moving a
// cursor through the current chunk, and gives memory back only when it is reset. The parent's
// counters outlive a single test, so the tests that use them compare against a value read
// beforehand instead of a fixed number.
TEST(RegionAlloc, grows_in_chunks_and_sizes_a_large_request_for_itself)
{
    mem::RegionAlloc* r = mem::RegionAlloc::create(1024, 0);
    EXPECT_EQ(r->chunk_count(), 0u);
    void* a = r->alloc(100);
    ASSERT_TRUE(a);
    EXPECT_EQ(r->chunk_count(), 1u);
    EXPECT_EQ(r->current_chunk_capacity(), 1024u + 16u);
    void* b = r->alloc(3000);
    ASSERT_TRUE(b);
    EXPECT_EQ(r->chunk_count(), 2u);
    EXPECT_EQ(r->current_chunk_capacity(), 3000u + 8u + 16u); // round16(3000 + 16)
    // The 3000 bytes round up to 3008 and the header adds 16, which uses up all 3024 bytes. Even
    // the 10-byte request that follows must therefore open a third chunk, and that one is back at
    // the normal size.
    EXPECT_EQ(r->current_chunk_remaining(), 0u);
    r->alloc(10);
    EXPECT_EQ(r->chunk_count(), 3u);
    EXPECT_EQ(r->current_chunk_capacity(), 1024u + 16u);
    delete r;
}

TEST(RegionAlloc, block_has_a_heap_shaped_header_and_rounded_size)
{
    mem::RegionAlloc r(1024, 1024);
    size_t u = 0;
    void* a = r.alloc(13, &u);
    ASSERT_TRUE(a);
    EXPECT_EQ(u, 16u);
    EXPECT_EQ(r.usable_size(a), 16u);
    EXPECT_EQ(uintptr_t(a) % 16, 0u);
    const u32 remaining = r.current_chunk_remaining();
    void* b = r.alloc(13);
    // 13 bytes round up to 16 and the next block's 16-byte header follows, so neighbouring blocks
    // start 32 bytes apart.
    EXPECT_EQ(static_cast<u8*>(b) - static_cast<u8*>(a), 32);
    EXPECT_EQ(remaining - r.current_chunk_remaining(), 32u);
}

TEST(RegionAlloc, realloc_keeps_a_fitting_block_and_copies_into_a_new_one)
{
    mem::RegionAlloc r(1024, 0);
    char* a = static_cast<char*>(r.alloc(16));
    std::memcpy(a, "abcdefghijklmnop", 16);
    EXPECT_EQ(r.realloc(a, 12), a);
    size_t u = 0;
    char* b = static_cast<char*>(r.realloc(a, 40, &u));
    ASSERT_TRUE(b);
    EXPECT_NE(b, a);
    EXPECT_EQ(u, 48u);
    EXPECT_EQ(std::memcmp(b, "abcdefghijklmnop", 16), 0);
    EXPECT_EQ(std::memcmp(a, "abcdefghijklmnop", 16), 0); // the old block stays in its chunk
}

TEST(RegionAlloc, free_does_nothing_and_reset_returns_every_chunk)
{
    mem::Allocator* rgn = mem::rgn_mem();
    const u32 live = rgn->statistics().live;
    mem::RegionAlloc r(256, 0);
    void* a = r.alloc(100);
    r.alloc(1000);
    r.alloc(1000);
    // The 100-byte block takes 112 + 16 = 128 of the first chunk's 272 bytes. The 144 left cannot
    // hold 1000, so both large requests bring a chunk of their own and the parent counts three
    // more live blocks.
    EXPECT_EQ(rgn->statistics().live, live + 3);
    const u32 remaining = r.current_chunk_remaining();
    r.free(a);
    EXPECT_EQ(r.current_chunk_remaining(), remaining);
    r.reset();
    EXPECT_EQ(r.chunk_count(), 0u);
    EXPECT_EQ(rgn->statistics().live, live);
    r.alloc(10);
    EXPECT_EQ(r.chunk_count(), 1u);
    EXPECT_EQ(r.current_chunk_capacity(), 256u + 16u);
}

TEST(RegionAlloc, aligned_block_is_aligned_with_a_usable_size_of_its_own)
{
    mem::RegionAlloc r(1024, 0);
    r.alloc(8); // move the cursor off any large alignment
    for (size_t al : {64u, 128u, 256u}) {
        size_t u = 0;
        void* p = r.alloc_aligned(10, al, &u);
        ASSERT_TRUE(p);
        EXPECT_EQ(uintptr_t(p) % al, 0u);
        EXPECT_GE(u, 10u);
        EXPECT_EQ(r.usable_size(p), u);
        // Asking for exactly the reported usable size must not move the block, which shows that
        // realloc reads the same size for aligned blocks as usable_size does.
        EXPECT_EQ(r.realloc(p, u), p);
    }
}

TEST(RegionAlloc, left_behind_chunk_is_trimmed_on_the_parent)
{
    mem::Allocator* rgn = mem::rgn_mem();
    mem::RegionAlloc r(4096, 0);
    r.alloc(100);
    const u32 shrinks = rgn->statistics().shrinks;
    // 5000 bytes do not fit behind the small block, so the region moves to a new chunk and shrinks
    // the old one on the parent, which counts one shrink.
    r.alloc(5000);
    EXPECT_EQ(rgn->statistics().shrinks, shrinks + 1);
}

TEST(StringPool, creates_its_region_on_the_first_copy)
{
    core::StringPool unused(1024);
    EXPECT_EQ(unused.region(), nullptr);

    core::StringPool pool(1024);
    const char* a = pool.add("hello");
    ASSERT_TRUE(a);
    EXPECT_STREQ(a, "hello");
    EXPECT_NE(pool.region(), nullptr);
}

TEST(StringPool, copies_every_text_including_the_empty_one)
{
    core::StringPool pool(1024);
    const char* e = pool.add("");
    ASSERT_TRUE(e);
    EXPECT_EQ(e[0], 0);
    // The terminator alone is one byte, which rounds up to a full 16-byte block.
    EXPECT_EQ(pool.region()->usable_size(e), 16u);
    const char* a = pool.add("same");
    const char* b = pool.add("same");
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, b);
}

TEST(StringPool, release_region_starts_a_new_first_chunk)
{
    core::StringPool pool(1024);
    // A text is 21 characters plus terminator, so it takes 32 bytes and a 16-byte header. 200
    // copies need 9600 bytes, which forces further chunks.
    for (int i = 0; i < 200; ++i)
        pool.add("a text of some length");
    EXPECT_GT(pool.region()->chunk_count(), 1u);
    pool.release_region();
    // The region object survives the release and only its chunks are gone, so region() can still
    // be called here.
    EXPECT_EQ(pool.region()->chunk_count(), 0u);
    EXPECT_STREQ(pool.add("again"), "again");
    EXPECT_EQ(pool.region()->chunk_count(), 1u);
}
