// Start-up of the "rhi" module when no device can be made: the start reports failure and
// nothing later reaches for the missing device.
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "RhiTestSupport.h"
#include "support/OwnProcess.h"

namespace tarnel::test {
namespace {

d3d::Result refuse_device(const d3d::SwapChainDesc& desc, bool debug, d3d::Device** device, d3d::SwapChain** chain)
{
    (void)desc;
    (void)debug;
    *device = nullptr;
    *chain = nullptr;
    return d3d::ErrFail;
}

class RhiModule : public RhiTest {
protected:
    void SetUp() override
    {
        RhiTest::SetUp();
        rhi::dx11::set_device(nullptr); // as before any start
    }
    void TearDown() override
    {
        rhi::dx11::set_device_factory(nullptr);
        RhiTest::TearDown();
    }
};

// A start in a process that has started no device: an earlier start leaves its configuration
// record and the device state it reached.
TEST_F(RhiModule, start_without_a_device_fails_and_leaves_nothing_to_dereference)
{
    run_in_own_process([&] {
        rhi::dx11::set_device_factory(refuse_device);
        rhi::Module& module = rhi::Module::instance();
        EXPECT_STREQ(module.name(), "rhi");
        EXPECT_FALSE(module.initialize(nullptr));
        EXPECT_TRUE(logged('E', "FAILED to create device/swap-chain:\n"));
        EXPECT_FALSE(logged('i', "created device & swap-chain"));
        const rhi::dx11::DeviceState& s = rhi::dx11::device_state();
        EXPECT_EQ(s.device, nullptr);
        EXPECT_EQ(s.swap_chain, nullptr);
        EXPECT_EQ(s.feature_level, d3d::FeatureLevel::L9_1);
        EXPECT_EQ(rhi::dx11::device(), nullptr);
        EXPECT_EQ(rhi::dx11::config(), nullptr);

        // Every later call finds no device and does nothing.
        rhi::TextureDesc td;
        td.format = rhi::fmtA8R8G8B8;
        td.width = td.height = 4;
        EXPECT_EQ(rhi::create_texture(td), rhi::InvalidHandle);
        rhi::BufferDesc bd(64, 16);
        bd.usage = rhi::usageDynamic;
        EXPECT_EQ(rhi::create_vertex_buffer(bd), rhi::InvalidHandle);
        EXPECT_EQ(rhi::create_const_buffer(rhi::stageVertex, 0, 4), rhi::InvalidHandle);
        rhi::SamplerStateDesc sd;
        sd.count = 1;
        EXPECT_EQ(rhi::create_sampler_state(sd), rhi::InvalidHandle);
        EXPECT_EQ(rhi::create_depth_stencil_state(rhi::DepthStencilStateDesc()), rhi::InvalidHandle);
        rhi::request_swapchain_resize(800, 600, 0);
        EXPECT_FALSE(rhi::dx11::apply_swapchain_resize());
        EXPECT_TRUE(module.uninitialize());
        EXPECT_TRUE(module.uninitialize()); // a second stop does nothing more
    });
}

TEST_F(RhiModule, a_device_without_back_buffer_is_not_kept)
{
    // A null device offers no swap chain: the factory hands one that has no buffer.
    class NoBuffer final : public d3d::SwapChain {
    public:
        const d3d::SwapChainDesc& desc() const override { return _desc; }
        d3d::Result get_buffer(d3d::Texture2D** out) override
        {
            *out = nullptr;
            return d3d::ErrFail;
        }
        d3d::Result present(u32) override { return d3d::Ok; }
        d3d::Result resize_buffers(u32, u32) override { return d3d::ErrFail; }
        d3d::SwapChainDesc _desc;
    };
    rhi::dx11::set_device_factory([](const d3d::SwapChainDesc&, bool, d3d::Device** device, d3d::SwapChain** chain) {
        *device = new d3d::NullDevice;
        *chain = new NoBuffer;
        return d3d::Ok;
    });
    EXPECT_FALSE(rhi::Module::instance().start(nullptr));
    EXPECT_TRUE(logged('E', "FAILED to get back-buffer:\n"));
    EXPECT_EQ(rhi::dx11::device_state().device, nullptr);
    EXPECT_EQ(rhi::dx11::device(), nullptr);
}

} // namespace
} // namespace tarnel::test
