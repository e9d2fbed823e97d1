// The interface's depth defaults: what fresh packet-list and depth-stencil descriptions take,
// and the texture-coordinate flag of the GL seam.
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_States.h"

#include <gtest/gtest.h>

namespace tarnel::test {
namespace {

TEST(DepthDefaultsTest, fresh_descriptions_take_the_defaults_in_force_when_they_are_made)
{
    const f32 clear_before = rhi::default_depth_clear_value();
    const u32 func_before = rhi::default_depth_func();
    EXPECT_EQ(clear_before, 1.0f);
    EXPECT_EQ(func_before, 3u);
    const rhi::PacketListDesc old_desc;
    // What a reversed-depth renderer sets before it starts.
    rhi::set_default_depth_clear_value(0.0f);
    rhi::set_default_depth_func(4);
    const rhi::PacketListDesc fresh;
    const rhi::DepthStencilStateDesc state;
    EXPECT_EQ(fresh.depth.clear_depth, 0.0f);
    EXPECT_EQ(fresh.depth.texture, rhi::DefaultDepthTarget);
    EXPECT_EQ(state.depth_func, 4u);
    // A description made earlier keeps what it took.
    EXPECT_EQ(old_desc.depth.clear_depth, 1.0f);
    rhi::set_default_depth_clear_value(clear_before);
    rhi::set_default_depth_func(func_before);
    EXPECT_EQ(rhi::PacketListDesc().depth.clear_depth, 1.0f);
    // The GL seam keeps Direct3D's texture origin.
    EXPECT_FALSE(rhi::texcoords_flipped());
}

} // namespace
} // namespace tarnel::test
