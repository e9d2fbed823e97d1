/*
 * Tests the ring that supplies per-frame vertex and index memory. Initialisation creates a number
 * of slots, each with its own buffers; an allocation maps the current slot's buffer and returns a
 * byte offset into it, or -1 on failure. Ending a frame unmaps what was used and moves to the next
 * slot, but only if something was allocated. The ring must be shut down while its device still
 * exists.
 */
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "RhiTestSupport.h"

namespace tarnel::test {
namespace {

class DynamicData : public RhiTest {
protected:
    void TearDown() override
    {
        // The ring's buffers belong to the fixture's device, so they go first; otherwise the count
        // below would find them and the base teardown would run with them alive.
        ring.shutdown();
        EXPECT_EQ(device.live_objects(), 0u);
        RhiTest::TearDown();
    }
    rhi::DynamicData ring;
};

TEST_F(DynamicData, rounds_offsets_up_to_the_stride)
{
    ASSERT_TRUE(ring.init(1024, 256, 3));
    EXPECT_EQ(ring.alloc_vertices(10, 1), 0);
    // 10 bytes are in use, and rounding up to the stride of 16 gives 16; the slot is then filled
    // to 16 + 32 = 48.
    EXPECT_EQ(ring.alloc_vertices(32, 16), 16);
    EXPECT_EQ(ring.vertex_slot(0)->used, 48u);
    EXPECT_EQ(ring.alloc_vertices(16, 16), 48);
    // The base is the mapped buffer itself, so writes land where the draw reads.
    u8* base = ring.vertex_base();
    ASSERT_NE(base, nullptr);
    const rhi::VertexBufferDX11* vb = rhi::vertex_buffer(ring.vertex_buffer());
    EXPECT_EQ(base, d3d::NullDevice::buffer_bytes(vb->buffer));
    EXPECT_TRUE(vb->is_mapped);
}

TEST_F(DynamicData, an_allocation_must_end_below_the_slot_size)
{
    ASSERT_TRUE(ring.init(256, 64, 2));
    // The end has to be strictly below the size, so even an empty slot of 256 bytes can't provide
    // 256.
    EXPECT_EQ(ring.alloc_vertices(256, 4), -1);
    EXPECT_TRUE(logged('W', "failed to alloc 256 bytes, consider increasing vertex_mem_size\n"));
    EXPECT_EQ(ring.alloc_vertices(255, 1), 0);
    EXPECT_EQ(ring.alloc_vertices(2, 1), -1);
    // The refused request, which would have ended at 257, hasn't moved the fill mark.
    EXPECT_EQ(ring.vertex_slot(0)->used, 255u);
    forget();
    EXPECT_EQ(ring.alloc_vertices(2000000, 4), -1);
    EXPECT_TRUE(logged('W', "failed to alloc 2'000'000 bytes"));
}

TEST_F(DynamicData, rotates_only_in_frames_that_mapped)
{
    ASSERT_TRUE(ring.init(1024, 256, 3));
    EXPECT_TRUE(logged('i', "inited with 3-buffering:\n  vertex-mem : 1'024\n  index-mem  : 256\n"));
    std::vector<rhi::Handle> buffers;
    for (u32 i = 0; i < 3; ++i)
        buffers.push_back(ring.vertex_slot(i)->buffer);

    const rhi::Handle first = ring.vertex_buffer();
    EXPECT_EQ(first, buffers[0]); // named before anything was mapped
    ring.next_frame();            // nothing allocated: stays
    EXPECT_EQ(ring.vertex_buffer(), first);

    std::vector<rhi::Handle> used;
    // Four frames over three slots, so the last one comes back to the first buffer.
    for (u32 frame = 0; frame < 4; ++frame) {
        ASSERT_GE(ring.alloc_vertices(64, 16), 0);
        used.push_back(ring.vertex_buffer());
        ring.next_frame();
        EXPECT_FALSE(rhi::vertex_buffer(used.back())->is_mapped);
    }
    EXPECT_EQ(used, (std::vector<rhi::Handle>{buffers[0], buffers[1], buffers[2], buffers[0]}));
    // The index slot moves along with the vertex slot, although no indices were allocated.
    EXPECT_EQ(ring.current_index_slot(), ring.current_vertex_slot());
    // This slot held 64 bytes in the second frame; the offset 0 shows that its fill mark was
    // reset.
    EXPECT_EQ(ring.alloc_vertices(16, 16), 0); // a new frame starts empty
}

TEST_F(DynamicData, a_refused_buffer_fails_init_and_allocations)
{
    device.fail(d3d::NullDevice::Op::CreateBuffer, 1);
    EXPECT_FALSE(ring.init(1024, 256, 3));
    // A failed init still counts as inited, so callers have to go by the result of init or by the
    // -1 of each allocation.
    EXPECT_TRUE(ring.is_inited());
    EXPECT_TRUE(logged('E', "FAILED to create vertex-buffer:\n"));
    EXPECT_EQ(ring.alloc_vertices(16, 16), -1);
    EXPECT_EQ(ring.vertex_base(), nullptr);
}

TEST_F(DynamicData, is_initialised_once)
{
    ASSERT_TRUE(ring.init(1024, 256, 3));
    EXPECT_FALSE(ring.init(1024, 256, 3));
    EXPECT_TRUE(asserts.saw("!_DynDataInited"));
}

} // namespace
} // namespace tarnel::test
