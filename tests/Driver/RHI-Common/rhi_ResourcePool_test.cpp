/*
 * Exercises the pool that hands out typed handles and turns them back into objects. A handle packs
 * the kind in its top byte, a 4-bit generation below that and a 20-bit index at the bottom, and a
 * look-up checks all three. Releasing an entry and allocating it again changes the generation,
 * which is how old handles are told from new ones. Refusals are seen through the recorded asserts
 * and log lines, which the tests reset between checks.
 */
#include "Driver/RHI-Common/rhi_ResourcePool.h"
#include "RhiTestSupport.h"

#include <cstring>

namespace tarnel::test {
namespace {

// The default of 7 shows that a handed-out entry holds a constructed object and not raw memory.
struct PoolObject {
    u32 value = 7;
};

using VertexPool = rhi::ResourcePool<PoolObject, rhi::kindVertexBuffer>;
using IndexPool = rhi::ResourcePool<PoolObject, rhi::kindIndexBuffer>;

class ResourcePool : public RhiTest {};

// 0x0B100000 reads as kind 0x0B, generation 1, index 0. The second handle differs only in its
// index, and reusing entry 0 raises the generation to 2, giving 0x0B200000.
TEST_F(ResourcePool, numbers_handles_by_index_generation_and_kind)
{
    VertexPool pool;
    const rhi::Handle a = pool.alloc();
    const rhi::Handle b = pool.alloc();
    EXPECT_EQ(a, 0x0B100000u);
    EXPECT_EQ(b, 0x0B100001u);
    pool.free(a);
    // A released entry is the very next one handed out, with the next generation.
    EXPECT_EQ(pool.alloc(), 0x0B200000u);
    EXPECT_EQ(pool.used_count(), 2u);
    EXPECT_EQ(pool.get(b)->value, 7u);
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(ResourcePool, full_pool_logs_and_answers_invalid_handle)
{
    IndexPool pool;
    pool.set_capacity(2);
    EXPECT_NE(pool.alloc(), rhi::InvalidHandle);
    EXPECT_NE(pool.alloc(), rhi::InvalidHandle);
    // Drops earlier log lines, because the checks below want exactly one.
    forget();
    EXPECT_EQ(pool.alloc(), rhi::InvalidHandle);
    EXPECT_EQ(pool.used_count(), 2u);
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].level, 'W');
    EXPECT_EQ(lines()[0].channel, "RHI");
    EXPECT_EQ(lines()[0].text, "can't alloc more than 2 IndexBuffers\n");
}

// The first handle has generation 1. Fifteen more rounds on the same entry run through 2 to 15 and
// then 0, so the next allocation is generation 1 again and equals the first handle. A stale handle
// is therefore recognised only within sixteen allocations of its entry.
TEST_F(ResourcePool, generation_wraps_after_sixteen_allocations)
{
    VertexPool pool;
    const rhi::Handle first = pool.alloc();
    pool.free(first);
    rhi::Handle h = rhi::InvalidHandle;
    for (int i = 0; i < 15; ++i) {
        h = pool.alloc();
        pool.free(h);
    }
    EXPECT_EQ(rhi::handle_generation(h), 0u);
    EXPECT_EQ(pool.alloc(), first);
    EXPECT_TRUE(asserts.expressions.empty());
}

// Each refusal trips a different assert, and the reset between them ties each expression to a
// single look-up.
TEST_F(ResourcePool, refuses_stale_foreign_and_freed_handles)
{
    VertexPool pool;
    const rhi::Handle old = pool.alloc();
    pool.free(old);
    const rhi::Handle now = pool.alloc();
    ASSERT_NE(old, now);

    EXPECT_EQ(pool.get(old), nullptr); // same entry, older generation
    EXPECT_TRUE(asserts.saw("e->generation() == gen"));
    asserts.reset();
    EXPECT_EQ(pool.get(0x0C100000u), nullptr); // index-buffer kind
    EXPECT_TRUE(asserts.saw("type == RT"));
    asserts.reset();
    EXPECT_EQ(pool.get(0x0B1FFFFEu), nullptr); // beyond the table
    EXPECT_TRUE(asserts.saw("index < _ObjectCount"));
    asserts.reset();

    pool.free(now);
    // The count must stay at 0 and the entry must not be listed as free twice, or two later
    // allocations could share it.
    pool.free(now); // a second release changes nothing
    EXPECT_TRUE(asserts.saw("e->allocated()"));
    EXPECT_EQ(pool.used_count(), 0u);
    EXPECT_NE(pool.alloc(), rhi::InvalidHandle);
    EXPECT_EQ(pool.used_count(), 1u);
}

// The hints' look-up answers what get answers, and refuses what get refuses without a report.
TEST_F(ResourcePool, a_hint_finds_what_get_finds_and_reports_nothing)
{
    VertexPool pool;
    EXPECT_EQ(pool.peek(0x0B000000u), nullptr); // no table yet
    pool.prefetch(0x0B000000u);
    const rhi::Handle old = pool.alloc();
    pool.free(old);
    const rhi::Handle now = pool.alloc();
    EXPECT_EQ(pool.peek(now), pool.get(now));
    ASSERT_NE(pool.peek(now), nullptr);
    // One handle for each way to be refused: invalid, older generation, other kind, index beyond
    // the table. The prefetch calls must get through all of them without a report.
    const rhi::Handle refused[] = {rhi::InvalidHandle, old, 0x0C100000u, 0x0B1FFFFEu};
    for (rhi::Handle h : refused) {
        EXPECT_EQ(pool.peek(h), nullptr) << std::hex << h;
        pool.prefetch(h);
    }
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST_F(ResourcePool, invalid_handle_looks_up_null_without_report)
{
    VertexPool pool;
    EXPECT_EQ(pool.get(rhi::InvalidHandle), nullptr);
    EXPECT_TRUE(asserts.expressions.empty());
}

// 0xFFFFF fills all 20 index bits. The compare is strict, so a capacity equal to the mask is
// already reported.
TEST_F(ResourcePool, capacity_beyond_the_index_range_is_reported)
{
    VertexPool pool;
    pool.set_capacity(0xFFFFF);
    EXPECT_TRUE(asserts.saw("max_cnt < handleIndexMask"));
}

// Validity rests on the kind byte: 0x2A000000 is valid although its index and generation are 0,
// while kind 0x01 is not a known one. Numbers inside the range can still lack a name, as 44 does.
TEST(ResourceKinds, names_and_validity_follow_the_kind_byte)
{
    EXPECT_STREQ(rhi::resource_type_name(43), "DepthStencilState");
    EXPECT_STREQ(rhi::resource_type_name(62), "TextureSet");
    EXPECT_STREQ(rhi::resource_type_name(44), "<unknown>");
    EXPECT_TRUE(rhi::IsValidHandle(0x2A000000u));
    EXPECT_FALSE(rhi::IsValidHandle(0x01000000u));
    EXPECT_FALSE(rhi::IsValidHandle(rhi::InvalidHandle));
}

// Known codes are matched by a part of their text; a code without a name is printed as eight
// upper-case hex digits.
TEST(DeviceResultText, names_known_codes_and_formats_unknown_ones)
{
    EXPECT_NE(std::strstr(rhi::dx11::error_text(0x80070057u), "invalid parameter"), nullptr);
    EXPECT_STREQ(rhi::dx11::error_text(0x887A0005u), "unknown D3D11 error (887A0005)\n");
}

} // namespace
} // namespace tarnel::test
