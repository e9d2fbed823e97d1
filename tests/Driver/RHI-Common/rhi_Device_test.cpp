// Attaching a device brings the render interface up from one configuration, once per process.
#include "Core/base/Stats.h"
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Driver/RHI-Common/rhi_VidMem.h"
#include "Core/mem/mem_Allocator.h"
#include "RhiTestSupport.h"
#include "support/OwnProcess.h"

namespace tarnel::test {
namespace {

class DeviceAttach : public RhiTest {
protected:
    void sizes_pools_ring_and_dynamic_data();
};

// The attach of a process that has attached nothing and made no pool yet.
TEST_F(DeviceAttach, sizes_pools_ring_and_dynamic_data_from_the_configuration)
{
    run_in_own_process([this] { sizes_pools_ring_and_dynamic_data(); });
}

void DeviceAttach::sizes_pools_ring_and_dynamic_data()
{
    EXPECT_EQ(rhi::dx11::config(), nullptr);
    rhi::Config config;
    config.pool.max_index_buffer_count = 4; // dynamic data takes three of them
    config.dynamic_data.vertex_mem_size = 4096;
    ASSERT_TRUE(rhi::dx11::attach_device(&device, config));
    ASSERT_NE(rhi::dx11::config(), nullptr);
    EXPECT_EQ(*rhi::dx11::config(), config);

    // Render statistics, in table order; resource counters survive the frame reset.
    EXPECT_STREQ(stats::name(rhi::render_stat_id(rhi::statVertexBufferCount)), "rhi'rc.vertex-buffer");
    EXPECT_STREQ(stats::name(rhi::render_stat_id(rhi::statTriangles)), "rhi'triangles");
    EXPECT_EQ(rhi::render_stat_id(rhi::statTriangles), rhi::render_stat_id(rhi::statVertexBufferCount) + 11);
    EXPECT_EQ(rhi::render_stat_value(rhi::statVertexBufferCount), 3u);
    rhi::render_stat_add(rhi::statDraw);
    stats::reset_frame(-1);
    EXPECT_EQ(rhi::render_stat_value(rhi::statVertexBufferCount), 3u);
    EXPECT_EQ(rhi::render_stat_value(rhi::statDraw), 0u);

    // The ring storage is charged to "VidMem".
    EXPECT_TRUE(rhi::vid_mem_created());
    EXPECT_GE(rhi::vid_mem()->statistics().current, 0x200000);
    EXPECT_EQ(rhi::const_ring_buffer().size, 0x200000u);
    u32 listed = 0;
    for (u32 i = 0; i < mem::allocator_count(); ++i)
        listed += mem::allocator_at(i) == rhi::vid_mem() ? 1 : 0;
    EXPECT_EQ(listed, 1u);

    // Only the index-buffer pool is small.
    rhi::BufferDesc desc(64, 2);
    const rhi::Handle last = rhi::create_index_buffer(desc);
    EXPECT_NE(last, rhi::InvalidHandle);
    forget();
    EXPECT_EQ(rhi::create_index_buffer(desc), rhi::InvalidHandle);
    EXPECT_TRUE(logged('W', "can't alloc more than 4 IndexBuffers\n"));
    const rhi::Handle vb = rhi::create_vertex_buffer(desc);
    EXPECT_NE(vb, rhi::InvalidHandle);
    rhi::destroy_vertex_buffer(vb);
    rhi::destroy_index_buffer(last);

    EXPECT_EQ(rhi::vertex_buffer(rhi::dynamic_data().vertex_buffer())->size, 4096u);
    // The fixture's device goes away with the test; the process-wide ring must not outlive it.
    rhi::dynamic_data().shutdown();
    EXPECT_EQ(device.live_objects(), 0u);
}

} // namespace
} // namespace tarnel::test
