// Vertex and index buffers on the null device: heap ranges and the offsets binds pass, index
// formats, dynamic writes and maps.
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "RhiTestSupport.h"

#include <vector>

namespace tarnel::test {
namespace {

class Buffers : public RhiTest {};

TEST_F(Buffers, static_buffers_bind_their_page_with_the_range_offset)
{
    const rhi::BufferDesc d(100, 16);
    const rhi::Handle a = rhi::create_vertex_buffer(d);
    const rhi::Handle b = rhi::create_vertex_buffer(d);
    ASSERT_NE(b, rhi::InvalidHandle);
    const rhi::VertexBufferDX11* vb = rhi::vertex_buffer(b);
    EXPECT_EQ(rhi::vertex_buffer(a)->range.offset, 0u);
    // The first range needs two granules for its 100 bytes, so the second one starts at 128, not
    // at 100.
    EXPECT_EQ(vb->range.offset, 128u); // 64-byte granules
    // Both ranges share one page buffer, so only the offset tells them apart when they are bound.
    EXPECT_EQ(vb->range.buffer, rhi::vertex_buffer(a)->range.buffer);
    // Drops the calls recorded during creation, so that calls()[0] and calls()[1] are the two
    // binds below.
    device.clear_calls();
    rhi::dx11::bind_vertex_buffer(b, 2, 0, 16, device.immediate_context());
    rhi::dx11::bind_vertex_buffer(b, 0, 12, 16, device.immediate_context());
    ASSERT_EQ(device.count(d3d::NullDevice::Op::SetVertexBuffers), 2u);
    const d3d::NullDevice::Call& first = device.calls()[0];
    EXPECT_EQ(first.object, vb->range.buffer);
    EXPECT_EQ(first.a, 2u);   // slot
    EXPECT_EQ(first.b, 16u);  // stride
    EXPECT_EQ(first.c, 128u); // offset in the page
    // The offset given to the bind is added to that of the range: 128 + 12 = 140.
    EXPECT_EQ(device.calls()[1].c, 140u);
    rhi::destroy_vertex_buffer(a);
    rhi::destroy_vertex_buffer(b);
    // With both ranges given back the page goes too, so a freed heap keeps no empty page.
    EXPECT_EQ(rhi::vertex_buffer_heap().page_count(), 0u);
}

TEST_F(Buffers, index_format_follows_the_stride)
{
    struct Case {
        u32 usage, stride;
        d3d::Format format;
    };
    // Of the strides tried, 4 selects 32-bit indices, while 2 and the odd 3 both fall to 16-bit.
    // The usage has no influence on the format.
    const Case cases[] = {{rhi::usageStatic, 4, d3d::Format::R32_UInt},
                          {rhi::usageStatic, 2, d3d::Format::R16_UInt},
                          {rhi::usageDynamic, 4, d3d::Format::R32_UInt},
                          {rhi::usageDynamic, 3, d3d::Format::R16_UInt}};
    for (const Case& c : cases) {
        rhi::BufferDesc d(256, c.stride);
        d.usage = c.usage;
        const rhi::Handle h = rhi::create_index_buffer(d);
        ASSERT_NE(h, rhi::InvalidHandle);
        device.clear_calls();
        rhi::dx11::bind_index_buffer(h, 6, device.immediate_context());
        const rhi::IndexBufferDX11* ib = rhi::index_buffer(h);
        EXPECT_EQ(device.calls()[0].a, u32(c.format));
        // An index buffer either owns a device buffer and starts at 0, or lies in a heap page and
        // starts at its range offset. The 6 passed to the bind is added in both cases.
        EXPECT_EQ(device.calls()[0].b, (ib->buffer != nullptr ? 0u : ib->range.offset) + 6u);
        rhi::destroy_index_buffer(h);
    }
}

TEST_F(Buffers, dynamic_writes_stay_inside_and_maps_add_the_offset)
{
    rhi::BufferDesc d(256, 16);
    d.usage = rhi::usageDynamic;
    const rhi::Handle vb = rhi::create_vertex_buffer(d);
    const std::vector<u8> src(100, 7);
    device.clear_calls();
    // 200 + 100 = 300 exceeds the 256 bytes, and the write is refused before the buffer is mapped,
    // not cut short.
    rhi::write_vertex_buffer(vb, src.data(), 200, 100); // passes the end
    EXPECT_EQ(device.count(d3d::NullDevice::Op::Map), 0u);
    // 156 + 100 = 256 ends exactly at the end and is accepted, so the last byte, 255, receives the
    // 7 from the source.
    rhi::write_vertex_buffer(vb, src.data(), 156, 100);
    EXPECT_EQ(d3d::NullDevice::buffer_bytes(rhi::vertex_buffer(vb)->buffer)[255], 7);

    const rhi::Handle ib = rhi::create_index_buffer(d);
    u8* base = d3d::NullDevice::buffer_bytes(rhi::index_buffer(ib)->buffer);
    EXPECT_EQ(rhi::map_index_buffer(ib, 12), base + 12);
    EXPECT_TRUE(rhi::index_buffer(ib)->is_mapped);
    rhi::unmap_index_buffer(ib);
    EXPECT_FALSE(rhi::index_buffer(ib)->is_mapped);

    // A default buffer is rewritten whole; a static one is reported.
    rhi::BufferDesc s(64, 16);
    s.usage = rhi::usageStatic;
    const rhi::Handle st = rhi::create_vertex_buffer(s);
    // The assertion is recorded by the fixture and the test runs on, so the buffer still has to be
    // destroyed below.
    rhi::write_vertex_buffer(st, src.data(), 0, 64);
    EXPECT_TRUE(asserts.saw("self->usage != usageStatic"));
    rhi::destroy_vertex_buffer(st);
    rhi::destroy_vertex_buffer(vb);
    rhi::destroy_index_buffer(ib);
    // Destroying the invalid handle has to be harmless, as a failed creation hands that value to
    // its caller.
    rhi::destroy_vertex_buffer(rhi::InvalidHandle);
    EXPECT_EQ(device.live_objects(), 0u);
}

} // namespace
} // namespace tarnel::test
