// Allocation tracker records and the memory snapshot file.
#include "Core/base/NameTable.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Tracker.h"
#include "mem_TestStream.h"

#include <gtest/gtest.h>

using namespace tarnel;

namespace {

// Tracking for one test; the allocator under test keeps its table until it is destroyed.
struct TrackingOn {
    // The switch is global, so the destructor turns it off even when a failed ASSERT returns from
    // the test early.
    TrackingOn() { mem::set_tracking(true); }
    ~TrackingOn() { mem::set_tracking(false); }
};

void* fake_block(uintptr_t n)
{
    // Gives distinct addresses in steps of 16, such as 16000 for n = 1000. They serve only as keys
    // for the tracker: no memory lies behind them, so they must not be read, written or freed.
    return reinterpret_cast<void*>(n * 16);
}

} // namespace

// First in the file: no table may exist yet.
TEST(Snapshot, without_tracking_holds_only_the_two_names)
{
    test::VectorOutputStream out;
    mem::save_snapshot(&out, 42);
    // The parts add up as 4 bytes for the caller's number, 65536 for the name block, 255 * 2 = 510
    // for the u16 table and 4 for the record count: 66054, with no records after them.
    ASSERT_EQ(out.bytes.size(), 66054u);
    EXPECT_EQ(out.u32_at(0), 42u);
    EXPECT_EQ(out.u32_at(4), 16u); // "" and "<unknown>"
    EXPECT_EQ(out.u32_at(8), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&out.bytes[12]), "");
    EXPECT_STREQ(reinterpret_cast<const char*>(&out.bytes[16]), "<unknown>");
    // Strings are padded to 4 bytes: "" takes 4 and "<unknown>" with its terminator 12, which
    // gives the 16 above. The filler runs from byte 32 to 65539, so its length is 65540 - 32 =
    // 65508.
    EXPECT_EQ(out.u32_at(28), 65532u - 24u);
    EXPECT_EQ(out.bytes[32], 0xAA);
    EXPECT_EQ(out.bytes[65539], 0xAA);
    for (u32 i = 0; i < 255; ++i)
        ASSERT_EQ(out.u16_at(65540 + 2 * i), 0u);
    EXPECT_EQ(out.u32_at(66050), 0u);
}

TEST(Tracker, records_frees_and_restarts_a_reused_address)
{
    mem::HeapAllocator a("Tracked");
    // Declared after the allocator, so tracking goes off before the allocator is destroyed.
    TrackingOn on;
    void* p = fake_block(1000);
    mem::Tracker::record(&a, p, 48);
    const mem::AllocRecord* r = mem::Tracker::find(&a, p);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size, 48u);
    EXPECT_EQ(r->flags, mem::AllocRecord::Allocated);

    mem::Tracker::forget(&a, p);
    mem::Tracker::forget(&a, p); // freed twice: still one record
    r = mem::Tracker::find(&a, p);
    EXPECT_EQ(r->flags, mem::AllocRecord::Allocated | mem::AllocRecord::Freed);

    mem::Tracker::record(&a, p, 96); // the address handed out again
    // The record is reused where it lies, so the pointer from the earlier find still shows the new
    // size and flags.
    EXPECT_EQ(mem::Tracker::find(&a, p), r);
    EXPECT_EQ(r->flags, mem::AllocRecord::Allocated);
    EXPECT_EQ(r->size, 96u);
}

TEST(Tracker, free_of_an_unknown_block_makes_a_freed_only_record)
{
    mem::HeapAllocator a("Tracked");
    TrackingOn on;
    mem::Tracker::record(&a, fake_block(1), 8); // creates the table
    mem::Tracker::forget(&a, fake_block(2));
    const mem::AllocRecord* r = mem::Tracker::find(&a, fake_block(2));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size, 0u);
    EXPECT_EQ(r->flags, mem::AllocRecord::Freed);
    // No allocation was seen for this block, so there is no call stack to keep.
    for (uintptr_t s : r->alloc_stack)
        EXPECT_EQ(s, 0u);
}

TEST(Tracker, entry_points_record_and_an_in_place_realloc_keeps_the_record)
{
    mem::HeapAllocator a("Tracked");
    TrackingOn on;
    void* p = a.alloc(500);
    void* blocker = a.alloc(16); // keeps p from growing in place
    void* q = a.realloc(p, 100); // made smaller: stays in place
    ASSERT_EQ(q, p);
    const mem::AllocRecord* r = mem::Tracker::find(&a, p);
    ASSERT_TRUE(r);
    // A realloc that stays in place records nothing: the size is still the 500 first asked for,
    // not 100.
    EXPECT_EQ(r->size, 500u);
    void* moved = a.realloc(p, 100000);
    ASSERT_NE(moved, p);
    // A realloc that moves counts as a free of the old address and an allocation at the new one.
    EXPECT_EQ(mem::Tracker::find(&a, p)->flags, mem::AllocRecord::Allocated | mem::AllocRecord::Freed);
    EXPECT_EQ(mem::Tracker::find(&a, moved)->size, 100000u);
    a.free(moved);
    a.free(blocker);
    EXPECT_TRUE(mem::Tracker::find(&a, moved)->flags & mem::AllocRecord::Freed);
}

TEST(Snapshot, records_carry_size_allocator_name_and_live_bit)
{
    mem::HeapAllocator* a = new mem::HeapAllocator("SnapTest");
    mem::register_allocator(a);
    // Lives outside the tracking scope because the block must still be allocated when the snapshot
    // is written.
    void* kept;
    {
        TrackingOn on;
        kept = a->alloc(200);
        a->free(a->alloc(300));
    }
    test::VectorOutputStream out;
    mem::save_snapshot(&out, 7);
    const u32 n = out.u32_at(66050);
    // A record takes 72 bytes: size, flags and 8 stack entries of 8 bytes each.
    ASSERT_EQ(out.bytes.size(), 66054u + 72u * n);

    NameTable names(mem::string_mem());
    io::MemInputStream in(out.bytes.data() + 4, 65536);
    ASSERT_TRUE(names.read(&in));
    const i32 own = names.find("SnapTest");
    ASSERT_GE(own, 0);
    u32 live = 0, freed = 0;
    for (u32 i = 0; i < n; ++i) {
        const size_t at = 66054 + 72 * size_t(i);
        const u32 flags = out.u32_at(at + 4);
        // The low 16 bits of the flags index the name table, and records under other names are
        // skipped. The top bit marks a live block.
        if ((flags & 0xFFFF) != u32(own))
            continue;
        EXPECT_EQ(flags & 0x7FFF0000u, 0u);
        if (flags & 0x80000000u) {
            EXPECT_EQ(out.u32_at(at), 200u);
            ++live;
        } else {
            EXPECT_EQ(out.u32_at(at), 300u);
            ++freed;
        }
        for (u32 k = 0; k < 8; ++k) {
            EXPECT_LT(out.u16_at(at + 8 + 8 * k), names.count());
            EXPECT_LT(out.u16_at(at + 10 + 8 * k), names.count());
            EXPECT_EQ(out.u16_at(at + 14 + 8 * k), 0u);
        }
    }
    EXPECT_EQ(live, 1u);
    EXPECT_EQ(freed, 1u);
    a->free(kept);
    mem::unregister_allocator(a);
    delete a;
}
