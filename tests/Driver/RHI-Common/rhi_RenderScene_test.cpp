// Render scenes and their lists on the null device: targets, clears and viewports at the
// start of each list, deferred contexts kept per pool entry, and the limits of scenes and
// frame batches.
#include "Driver/RHI-Common/rhi_Texture.h"
#include "FrameTestSupport.h"

namespace tarnel::test {
namespace {

using Op = d3d::NullDevice::Op;

class RenderScene : public FrameTest {};

// Three lists share one scene and its default targets. Only the first may clear them: a clear at
// the start of the second or third list would wipe what the lists before it had drawn.
TEST_F(RenderScene, default_targets_are_the_back_buffer_and_depth_buffer_cleared_once_per_scene)
{
    rhi::PacketListDesc desc;
    rhi::Handle lists[3];
    rhi::Handle scene = rhi::InvalidHandle;
    ASSERT_NE(rhi::create_render_scene(&scene, desc, 3, lists), rhi::InvalidHandle);
    // The counting context has to be in place before begin_packet_list, because that is where the
    // viewport is set. Only the first list is wrapped, so the viewport count below speaks for that
    // list alone.
    CountingContext counting(rhi::command_list(rhi::packet_list(lists[0])->command_list)->context);
    rhi::command_list(rhi::packet_list(lists[0])->command_list)->context = &counting;
    rhi::begin_render_scene(scene);
    for (rhi::Handle l : lists) {
        rhi::begin_packet_list(l, nullptr);
        rhi::end_packet_list(l);
    }
    rhi::end_render_scene(scene);
    const rhi::dx11::DeviceState& s = rhi::dx11::device_state();
    // Unlike the viewports, the clears are read from the device, which sees all three lists; a
    // clear repeated by a later list would push the count above 2.
    const std::vector<d3d::NullDevice::Call> clears = calls_of(Op::Clear);
    ASSERT_EQ(clears.size(), 2u); // colour and depth, in the first list only
    EXPECT_EQ(clears[0].object, s.back_buffer_view);
    EXPECT_EQ(clears[1].object, s.depth_view);
    EXPECT_EQ(clears[1].a, u32(d3d::ClearFlag::Depth));
    ASSERT_EQ(counting.viewports.size(), 1u);
    EXPECT_EQ(counting.viewports[0].width, f32(s.width));
    EXPECT_EQ(counting.viewports[0].height, f32(s.height));
    EXPECT_EQ(counting.viewports[0].max_depth, 1.0f);
}

// A rectangle sets the viewport directly, while an all-zero one means the whole colour target,
// here 64 by 32. In both cases the command list also keeps the full-target viewport, so after {10,
// 20, 100, 50} the stored size is still 320 by 200.
TEST_F(RenderScene, viewports_follow_the_rectangle_or_the_colour_target)
{
    rhi::TextureDesc td;
    td.format = rhi::fmtA8R8G8B8;
    td.width = 64;
    td.height = 32;
    td.render_target = true;
    const rhi::Handle target = rhi::create_texture(td);
    ASSERT_NE(target, rhi::InvalidHandle);
    struct Case {
        rhi::Handle texture;
        u32 rect[4];
        d3d::Viewport set;
        f32 full_width, full_height;
    } cases[] = {
        {rhi::InvalidHandle, {10, 20, 100, 50}, {10, 20, 100, 50, 0, 1}, 320, 200},
        {target, {0, 0, 0, 0}, {0, 0, 64, 32, 0, 1}, 64, 32},
    };
    for (const Case& c : cases) {
        rhi::PacketListDesc desc;
        // An invalid colour handle still gives one clear and a 320 by 200 viewport, so it selects
        // a default target. The same value for the depth texture means no depth target at all.
        desc.targets[0].texture = c.texture;
        desc.depth.texture = rhi::InvalidHandle;
        rhi::Handle list;
        rhi::Handle scene;
        ASSERT_NE(rhi::create_render_scene(&scene, desc, 1, &list), rhi::InvalidHandle);
        rhi::CommandList* cl = rhi::command_list(rhi::packet_list(list)->command_list);
        CountingContext counting(cl->context);
        cl->context = &counting;
        // Emptied after the scene is created, so the count of 1 below covers only this case's own
        // list.
        device->clear_calls();
        rhi::begin_render_scene(scene);
        rhi::begin_packet_list(list, c.rect);
        ASSERT_EQ(counting.viewports.size(), 1u);
        const d3d::Viewport& v = counting.viewports[0];
        EXPECT_EQ(v.x, c.set.x);
        EXPECT_EQ(v.y, c.set.y);
        EXPECT_EQ(v.width, c.set.width);
        EXPECT_EQ(v.height, c.set.height);
        EXPECT_EQ(cl->viewport.width, c.full_width); // the stored full-target viewport
        EXPECT_EQ(cl->viewport.height, c.full_height);
        // No depth target: only the colour target is cleared.
        EXPECT_EQ(device->count(Op::Clear), 1u);
        rhi::end_packet_list(list);
        rhi::end_render_scene(scene);
        // Ends the frame inside the loop, so each case runs as a frame of its own.
        rhi::present();
    }
    rhi::destroy_texture(target);
}

// One scene with one list is alive at a time, so after present the second frame gets the same pool
// entry back. The first round records both context pointers and the second must find them
// unchanged: contexts belong to the entry and outlive the scene.
TEST_F(RenderScene, a_reused_pool_entry_keeps_its_deferred_contexts)
{
    rhi::PacketListDesc desc;
    d3d::DeviceContext* first[2] = {};
    u32 live = 0;
    for (u32 frame = 0; frame < 2; ++frame) {
        rhi::Handle list, scene;
        ASSERT_NE(rhi::create_render_scene(&scene, desc, 1, &list), rhi::InvalidHandle);
        const rhi::CommandList* cl = rhi::command_list(rhi::packet_list(list)->command_list);
        ASSERT_NE(cl->context, nullptr);
        ASSERT_NE(cl->updater_context, nullptr);
        EXPECT_NE(cl->context, cl->updater_context);
        if (frame == 0) {
            first[0] = cl->context;
            first[1] = cl->updater_context;
        } else {
            EXPECT_EQ(cl->context, first[0]);
            EXPECT_EQ(cl->updater_context, first[1]);
        }
        rhi::begin_render_scene(scene);
        rhi::begin_packet_list(list, nullptr);
        rhi::end_packet_list(list);
        rhi::end_render_scene(scene);
        rhi::present();
        // The baseline is taken after the first present, when the contexts already exist. An equal
        // number after the second frame shows that it neither made new contexts nor left recorded
        // command lists behind.
        if (frame == 0)
            live = device->live_objects();
        else
            EXPECT_EQ(device->live_objects(), live);
    }
}

// The refused counts are 0, just above the limit (32) and well above it (40). The array holds 40
// handles, so even the largest request stays within it.
TEST_F(RenderScene, list_counts_outside_one_to_thirty_one_are_refused_without_allocating)
{
    rhi::PacketListDesc desc;
    rhi::Handle lists[40];
    for (u32 count : {0u, 32u, 40u}) {
        asserts.reset();
        // A value that is neither invalid nor real, to prove that a refused call writes
        // InvalidHandle to the output instead of leaving it alone.
        rhi::Handle scene = 123;
        EXPECT_EQ(rhi::create_render_scene(&scene, desc, count, lists), rhi::InvalidHandle) << count;
        EXPECT_EQ(scene, rhi::InvalidHandle);
        EXPECT_FALSE(asserts.expressions.empty()) << count;
        // All three pools must still be empty: the count is checked before anything is taken, so a
        // refusal has nothing to give back.
        EXPECT_EQ(rhi::render_scene_count(), 0u);
        EXPECT_EQ(rhi::command_list_count(), 0u);
        EXPECT_EQ(rhi::packet_list_count(), 0u);
    }
    asserts.reset();
    rhi::Handle scene;
    // 31 is the largest accepted count; every one of its lists must have a valid handle and go
    // through begin and end.
    ASSERT_NE(rhi::create_render_scene(&scene, desc, 31, lists), rhi::InvalidHandle);
    EXPECT_TRUE(asserts.expressions.empty());
    EXPECT_EQ(rhi::command_list_count(), 31u);
    rhi::begin_render_scene(scene);
    for (u32 i = 0; i < 31; ++i) {
        EXPECT_NE(lists[i], rhi::InvalidHandle);
        rhi::begin_packet_list(lists[i], nullptr);
        rhi::end_packet_list(lists[i]);
    }
    rhi::end_render_scene(scene);
}

// Creating 33 scenes succeeds, since the limit of 32 lies in the frame's batch and not in the
// scene pool. The last scene is left out of the batch with an assert and an error, yet present
// returns its scene and command list too, so both counts drop to 0.
TEST_F(RenderScene, a_thirty_third_scene_of_a_frame_is_refused_and_returned_at_present)
{
    rhi::PacketListDesc desc;
    rhi::Handle scenes[33], lists[33];
    for (u32 i = 0; i < 33; ++i) {
        ASSERT_NE(rhi::create_render_scene(&scenes[i], desc, 1, &lists[i]), rhi::InvalidHandle);
        rhi::begin_render_scene(scenes[i]);
        rhi::begin_packet_list(lists[i], nullptr);
        rhi::end_packet_list(lists[i]);
        rhi::end_render_scene(scenes[i]);
    }
    EXPECT_TRUE(asserts.saw("_size < MaxSize"));
    EXPECT_TRUE(logged('E', "more than 32 render scenes in one frame"));
    device->clear_calls();
    rhi::present();
    // Two lists (updater and main) for each of the 32 queued scenes, none of the refused one.
    EXPECT_EQ(device->count(Op::ExecuteCommandList), 64u);
    EXPECT_EQ(rhi::render_scene_count(), 0u);
    EXPECT_EQ(rhi::command_list_count(), 0u);
    // The next frame queues again.
    asserts.reset();
    rhi::Handle scene, list;
    ASSERT_NE(rhi::create_render_scene(&scene, desc, 1, &list), rhi::InvalidHandle);
    // There is no end_render_scene here, and present still executes both lists, so beginning a
    // scene is what puts it in the batch.
    rhi::begin_render_scene(scene);
    rhi::begin_packet_list(list, nullptr);
    rhi::end_packet_list(list);
    device->clear_calls();
    rhi::present();
    EXPECT_EQ(device->count(Op::ExecuteCommandList), 2u);
    EXPECT_TRUE(asserts.expressions.empty()) << (asserts.expressions.empty() ? "" : asserts.expressions[0]);
}

// The second begin only logs a warning. Had it queued the scene again, present would execute four
// command lists instead of the updater and main list once.
TEST_F(RenderScene, a_scene_begun_twice_is_queued_once)
{
    rhi::PacketListDesc desc;
    rhi::Handle scene, list;
    ASSERT_NE(rhi::create_render_scene(&scene, desc, 1, &list), rhi::InvalidHandle);
    rhi::begin_render_scene(scene);
    rhi::begin_render_scene(scene);
    EXPECT_TRUE(logged('W', "begun twice"));
    rhi::begin_packet_list(list, nullptr);
    rhi::end_packet_list(list);
    device->clear_calls();
    rhi::present();
    EXPECT_EQ(device->count(Op::ExecuteCommandList), 2u);
}

// The descriptor is filled step by step: defaults, then a depth texture, then a second colour
// target as well. The answer stays false throughout, and no texture is created for the handle
// used.
TEST_F(RenderScene, texture_targets_are_not_flipped_on_this_platform)
{
    rhi::PacketListDesc desc;
    EXPECT_FALSE(rhi::is_flipped_target(desc));
    desc.depth.texture = 0x1F000001u;
    EXPECT_FALSE(rhi::is_flipped_target(desc));
    desc.targets[1].texture = 0x1F000001u;
    EXPECT_FALSE(rhi::is_flipped_target(desc));
}

} // namespace
} // namespace tarnel::test
