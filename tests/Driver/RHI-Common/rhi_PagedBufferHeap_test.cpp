/*
 * Exercises two allocators: a heap that only hands out addresses in a made-up range, and a paged
 * heap that cuts ranges out of device buffers on the null device. The address heap reuses freed
 * blocks in place, and a request trims free blocks off the top before it is placed. The paged heap
 * adds a page when a request fits in none, and drops a page with its last range. The last test
 * reaches the same paging through static vertex buffers, which share the global vertex buffer
 * heap.
 */
#include "Driver/RHI-Common/mem_RemoteHeap.h"
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_PagedBufferHeap.h"
#include "RhiTestSupport.h"

#include <memory>

namespace tarnel::test {
namespace {

// Not zero, so that the address of the first block differs from the 0 that alloc answers on
// refusal.
constexpr u32 Base = 0x20000;

std::unique_ptr<mem::RemoteHeap> make_heap(u32 size = 0x10000)
{
    auto heap = std::make_unique<mem::RemoteHeap>("<remote heap>");
    heap->init(Base, size);
    return heap;
}

TEST(RemoteHeap, reuses_the_free_block_of_least_waste_below_the_request)
{
    AssertRecorder asserts;
    auto heap = make_heap();
    const u32 a = heap->alloc(256, 64);
    const u32 keep = heap->alloc(64, 64); // keeps a from being trimmed
    EXPECT_EQ(a, Base);
    heap->free(a);

    // Waste 128 is not below a request of 128: placed at the top instead.
    const u32 small = heap->alloc(128, 64);
    // The 256 bytes of a and the 64 of keep put the top at Base + 320.
    EXPECT_EQ(small, Base + 320);
    // Waste 64 is below 192: the freed block comes back with its address and slack.
    EXPECT_EQ(heap->alloc(192, 64), a);
    // The block is not split: it keeps its capacity of 256 and records 256 - 192 = 64 as slack.
    EXPECT_EQ(heap->block(0).slack, 64u);
    EXPECT_EQ(heap->block(0).capacity, 256u);
    (void)keep;
    EXPECT_TRUE(asserts.expressions.empty());
}

TEST(RemoteHeap, prefers_the_earlier_block_on_equal_waste)
{
    auto heap = make_heap();
    const u32 first = heap->alloc(128, 64);
    heap->alloc(64, 64);
    const u32 second = heap->alloc(128, 64);
    // Stays in use above second; otherwise second would be free at the top and be trimmed instead
    // of reused.
    heap->alloc(64, 64);
    // Freed in reverse, so the answers below show that the place in the heap decides, not the
    // order of freeing.
    heap->free(second);
    heap->free(first);
    EXPECT_EQ(heap->alloc(100, 64), first);
    EXPECT_EQ(heap->alloc(100, 64), second);
}

TEST(RemoteHeap, trims_free_blocks_off_the_top_at_the_next_allocation)
{
    auto heap = make_heap();
    const u32 low = heap->alloc(64, 64);
    const u32 mid = heap->alloc(64, 64);
    const u32 high = heap->alloc(64, 64);
    heap->free(mid);
    heap->free(high);
    // Freeing keeps the records; the top falls only when the next request trims.
    EXPECT_EQ(heap->block_count(), 3u);
    EXPECT_EQ(heap->top(), Base + 192);
    // Trimming mid and high drops the top to Base + 64; the 128 bytes start there and bring it
    // back to Base + 192.
    EXPECT_EQ(heap->alloc(128, 64), mid);
    EXPECT_EQ(heap->block_count(), 2u);
    EXPECT_EQ(heap->top(), Base + 192);
    EXPECT_TRUE(heap->has_used_blocks());
    (void)low;
}

TEST(RemoteHeap, refuses_what_passes_the_end_and_addresses_outside_the_range)
{
    AssertRecorder asserts;
    auto heap = make_heap(256);
    EXPECT_EQ(heap->alloc(256, 64), Base); // ends exactly at the end
    EXPECT_EQ(heap->alloc(64, 64), 0u);
    // The range is half-open: Base + 256 is one past its last address.
    heap->free(Base + 256);
    EXPECT_TRUE(asserts.saw("usr_ptr >= _base && usr_ptr < _base + _total_size"));
    EXPECT_TRUE(heap->has_used_blocks());
}

// Inside these tests the bare name means this fixture, so the heap under test has to be written
// rhi::PagedBufferHeap.
class PagedBufferHeap : public RhiTest {};

TEST_F(PagedBufferHeap, sizes_pages_by_doubling_and_logs_them)
{
    rhi::PagedBufferHeap heap("VB", 0x200000, 64, d3d::BindVertexBuffer);
    rhi::BufferRange a, b, exact, big;
    ASSERT_TRUE(heap.alloc(100, 8, a));
    EXPECT_TRUE(logged('p', "\"VB\" allocated page (1 in total)\n"));
    ASSERT_TRUE(heap.alloc(100, 8, b));
    EXPECT_EQ(a.offset, 0u);
    // The 100 bytes of a are rounded up to 128, a multiple of 64, while the range itself still
    // reports 100.
    EXPECT_EQ(b.offset, 128u);
    EXPECT_EQ(b.size, 100u);
    EXPECT_EQ(a.buffer, b.buffer);

    // A whole page's worth does not fit beside a and b, so it gets a page of the base size; one
    // byte more doubles the page to 0x400000.
    ASSERT_TRUE(heap.alloc(0x200000, 8, exact));
    EXPECT_EQ(exact.offset, 0u);
    EXPECT_EQ(heap.page(1).size, 0x200000u);
    ASSERT_TRUE(heap.alloc(0x200001, 8, big));
    EXPECT_EQ(heap.page(2).size, 0x400000u);
    EXPECT_EQ(big.buffer->desc().byte_width, 0x400000u);
    EXPECT_EQ(big.buffer->desc().bind_flags, u32(d3d::BindVertexBuffer));

    // Releasing the middle page moves the later one down.
    EXPECT_TRUE(heap.free(exact));
    EXPECT_TRUE(logged('p', "\"VB\" de-allocated page (2 in total)\n"));
    EXPECT_EQ(heap.page(1).size, 0x400000u);
    EXPECT_TRUE(heap.free(big));
    EXPECT_TRUE(heap.free(a));
    // The first page stays because b still lies in it.
    EXPECT_EQ(heap.page_count(), 1u);
    EXPECT_TRUE(heap.free(b));
    EXPECT_TRUE(logged('p', "\"VB\" de-allocated page (0 in total)\n"));
    EXPECT_EQ(device.live_objects(), 0u);
}

TEST_F(PagedBufferHeap, a_released_page_starts_afresh)
{
    rhi::PagedBufferHeap heap("IB", 0x200000, 64, d3d::BindIndexBuffer);
    rhi::BufferRange a, b;
    ASSERT_TRUE(heap.alloc(300, 8, a));
    ASSERT_TRUE(heap.alloc(300, 8, b));
    EXPECT_TRUE(heap.free(b));
    EXPECT_TRUE(heap.free(a));
    EXPECT_EQ(heap.page_count(), 0u);
    ASSERT_TRUE(heap.alloc(64, 8, a));
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(a.buffer->desc().bind_flags, u32(d3d::BindIndexBuffer));
    // The same total logged twice shows that the second allocation made a new page.
    EXPECT_EQ(count_logged('p', "allocated page (1 in total)"), 2u);
    heap.free(a);
}

TEST_F(PagedBufferHeap, refuses_foreign_ranges_and_survives_a_refused_page)
{
    rhi::PagedBufferHeap heap("VB", 0x200000, 64, d3d::BindVertexBuffer);
    rhi::BufferRange r;
    device.fail(d3d::NullDevice::Op::CreateBuffer);
    EXPECT_FALSE(heap.alloc(64, 8, r));
    EXPECT_TRUE(logged('E', "FAILED to create buffer page"));
    EXPECT_EQ(heap.page_count(), 0u);
    rhi::BufferRange stranger;
    EXPECT_FALSE(heap.free(stranger));
}

TEST_F(PagedBufferHeap, static_buffers_upload_into_their_page_range)
{
    u8 data[100];
    for (u32 i = 0; i < 100; ++i)
        data[i] = u8(i);
    rhi::BufferDesc desc(100, 12);
    desc.usage = rhi::usageStatic;
    desc.initial_data = data;
    const rhi::Handle first = rhi::create_vertex_buffer(desc);
    const rhi::Handle second = rhi::create_vertex_buffer(desc);
    ASSERT_NE(second, rhi::InvalidHandle);
    const rhi::VertexBufferDX11* vb = rhi::vertex_buffer(second);
    EXPECT_EQ(vb->range.offset, 128u);
    const u8* page = d3d::NullDevice::buffer_bytes(vb->range.buffer);
    // The last byte of the second upload; the first one ends at byte 99 of the page and cannot
    // have written it.
    EXPECT_EQ(page[128 + 99], 99);

    device.clear_calls();
    rhi::dx11::bind_vertex_buffer(second, 0, 0, 12, device.immediate_context());
    ASSERT_EQ(device.count(d3d::NullDevice::Op::SetVertexBuffers), 1u);
    EXPECT_EQ(device.calls()[0].object, vb->range.buffer);
    EXPECT_EQ(device.calls()[0].c, 128u); // page offset plus the caller's 0

    rhi::destroy_vertex_buffer(first);
    rhi::destroy_vertex_buffer(second);
    EXPECT_EQ(rhi::vertex_buffer_heap().page_count(), 0u);
}

} // namespace
} // namespace tarnel::test
