// Frame execution and present on the null device: the order lists execute in, frames without
// scenes, pools after a present, resizes served at present or between frames and screenshot
// requests.
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "FrameTestSupport.h"
#include "Platform/sdl/window_Sdl.h"
#include "support/KeepDriversMapped.h"

namespace tarnel::test {
namespace {

using Op = d3d::NullDevice::Op;

class Present : public FrameTest {
protected:
    static void shot(u32 width, u32 height, const u8* pixels)
    {
        ++shots;
        shot_width = width;
        shot_height = height;
        (void)pixels;
    }
    static inline u32 shots = 0;
    static inline u32 shot_width = 0;
    static inline u32 shot_height = 0;
};

TEST_F(Present, updater_lists_of_every_scene_run_before_any_main_list)
{
    rhi::PacketListDesc desc;
    rhi::Handle scenes[2], lists[2][2];
    for (u32 s = 0; s < 2; ++s) {
        ASSERT_NE(rhi::create_render_scene(&scenes[s], desc, 2, lists[s]), rhi::InvalidHandle);
        rhi::begin_render_scene(scenes[s]);
    }
    // Recorded in another order than the scenes began: execution follows the scenes.
    for (i32 s = 1; s >= 0; --s)
        for (u32 l = 0; l < 2; ++l) {
            rhi::begin_packet_list(lists[s][l], nullptr);
            rhi::end_packet_list(lists[s][l]);
        }
    for (rhi::Handle s : scenes)
        rhi::end_render_scene(s);
    // Each list finishes its updater list first, then its main list.
    const std::vector<d3d::NullDevice::Call> finished = calls_of(Op::FinishCommandList);
    ASSERT_EQ(finished.size(), 8u);
    const void* updater[2][2] = {{finished[4].object, finished[6].object}, {finished[0].object, finished[2].object}};
    const void* main[2][2] = {{finished[5].object, finished[7].object}, {finished[1].object, finished[3].object}};
    device->clear_calls();
    const u32 presents = swap_chain->presents;
    rhi::present();
    const std::vector<d3d::NullDevice::Call> executed = calls_of(Op::ExecuteCommandList);
    ASSERT_EQ(executed.size(), 8u);
    const void* expected[8] = {updater[0][0], updater[0][1], updater[1][0], updater[1][1],
                               main[0][0],    main[0][1],    main[1][0],    main[1][1]};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(executed[i].object, expected[i]) << i;
        EXPECT_EQ(executed[i].a, 0u); // the context state is not restored
        EXPECT_FALSE(executed[i].deferred);
    }
    EXPECT_EQ(swap_chain->presents, presents + 1);
    EXPECT_EQ(rhi::render_scene_count(), 0u);
    EXPECT_EQ(rhi::command_list_count(), 0u);
    EXPECT_EQ(rhi::packet_list_count(), 0u);
}

TEST_F(Present, a_frame_without_scenes_presents_nothing_but_moves_dynamic_data_on)
{
    rhi::DynamicData& dd = rhi::dynamic_data();
    ASSERT_TRUE(dd.is_inited());
    ASSERT_NE(dd.vertex_base(), nullptr);
    const u32 slot = dd.current_vertex_slot();
    const u32 presents = swap_chain->presents;
    rhi::present();
    EXPECT_EQ(swap_chain->presents, presents);
    EXPECT_EQ(device->count(Op::ExecuteCommandList), 0u);
    EXPECT_EQ(dd.current_vertex_slot(), (slot + 1) % dd.slot_count());
}

TEST_F(Present, without_an_immediate_context_present_is_reported_and_executes_nothing)
{
    rhi::PacketListDesc desc;
    rhi::Handle scene, list;
    ASSERT_NE(rhi::create_render_scene(&scene, desc, 1, &list), rhi::InvalidHandle);
    rhi::begin_render_scene(scene);
    rhi::begin_packet_list(list, nullptr);
    rhi::end_packet_list(list);
    rhi::dx11::DeviceState& s = rhi::dx11::frame_device_state();
    d3d::DeviceContext* immediate = s.immediate;
    const u32 presents = swap_chain->presents;
    device->clear_calls();
    s.immediate = nullptr;
    rhi::present();
    s.immediate = immediate;
    EXPECT_TRUE(asserts.saw("_D3D11_ImmediateContext"));
    EXPECT_EQ(device->count(Op::ExecuteCommandList), 0u);
    EXPECT_EQ(swap_chain->presents, presents);
    EXPECT_EQ(rhi::command_list_count(), 1u); // still queued for the next present
    rhi::present();
    EXPECT_EQ(device->count(Op::ExecuteCommandList), 2u);
    EXPECT_EQ(swap_chain->presents, presents + 1);
}

TEST_F(Present, resizes_are_served_at_present)
{
    const rhi::dx11::DeviceState& s = rhi::dx11::device_state();
    const u32 w = s.width, h = s.height;
    // The suite's swap chain counts the resizes of the cases before this one too.
    const u32 resizes = swap_chain->resizes;
    // The current size and flag: nothing changes, nothing is logged.
    rhi::request_swapchain_resize(w, h, 0);
    rhi::present();
    EXPECT_EQ(swap_chain->resizes, resizes);
    EXPECT_FALSE(s.resize.pending);
    EXPECT_TRUE(RecordingOutput::lines().empty());

    // Without a window of ours the depth buffer takes the requested size.
    rhi::request_swapchain_resize(400, 300, 0);
    rhi::present();
    EXPECT_EQ(swap_chain->resizes, resizes + 1);
    EXPECT_EQ(s.width, 400u);
    EXPECT_EQ(s.back_buffer->desc().width, 400u);
    EXPECT_EQ(s.depth_buffer->desc().width, 400u);
    EXPECT_EQ(s.depth_buffer->desc().height, 300u);
    bool noted = false;
    for (const LogLine& l : RecordingOutput::lines())
        noted = noted || l.text == "swapchain resized to 400x300\n";
    EXPECT_TRUE(noted);

    // A refused resize keeps drawable views of the old buffers.
    swap_chain->refuse = 0x887A0007u;
    rhi::request_swapchain_resize(500, 300, 0);
    rhi::present();
    EXPECT_TRUE(logged('E', "failed to resize swapchain (device reset)\n"));
    EXPECT_EQ(s.width, 400u);
    EXPECT_NE(s.back_buffer_view, nullptr);
    ASSERT_NE(s.depth_buffer, nullptr);
    EXPECT_EQ(s.depth_buffer->desc().width, 400u);
    swap_chain->refuse = d3d::Ok;

    // With a window, the depth buffer takes its client size, which may differ from the request.
    if (window::init_video()) {
        window::WindowDesc wd;
        wd.width = 1280;
        wd.height = 700;
        void* win = window::create_window(wd);
        keep_gl_drivers_mapped();
        if (win != nullptr) {
            rhi::dx11::set_main_window(win, 1280, 700, false);
            rhi::request_swapchain_resize(1280, 720, 0);
            rhi::present();
            EXPECT_EQ(s.back_buffer->desc().width, 1280u);
            EXPECT_EQ(s.back_buffer->desc().height, 720u);
            EXPECT_EQ(s.depth_buffer->desc().width, 1280u);
            EXPECT_EQ(s.depth_buffer->desc().height, 700u);
            EXPECT_EQ(s.height, 720u);
            rhi::dx11::set_main_window(nullptr, 320, 200, false);
            window::destroy_window(win);
        }
    }
    rhi::request_swapchain_resize(w, h, 0);
    rhi::present();
    EXPECT_EQ(s.width, w);
}

TEST_F(Present, a_resize_between_frames_is_served_at_once_and_one_during_a_frame_waits_for_present)
{
    const rhi::dx11::DeviceState& s = rhi::dx11::device_state();
    const u32 w = s.width, h = s.height;
    const u32 resizes = swap_chain->resizes;
    // Nothing pending: nothing to serve.
    EXPECT_TRUE(rhi::serve_swapchain_resize_between_frames());
    EXPECT_EQ(swap_chain->resizes, resizes);

    // No scene begun since the last present: the next frame is recorded at the new size.
    rhi::request_swapchain_resize(400, 300, 0);
    EXPECT_TRUE(rhi::serve_swapchain_resize_between_frames());
    EXPECT_FALSE(s.resize.pending);
    EXPECT_EQ(swap_chain->resizes, resizes + 1);
    EXPECT_EQ(s.back_buffer->desc().width, 400u);
    EXPECT_EQ(s.depth_buffer->desc().height, 300u);

    // A begun scene records against the current views: the request waits for present.
    rhi::PacketListDesc desc;
    rhi::Handle scene, list;
    ASSERT_NE(rhi::create_render_scene(&scene, desc, 1, &list), rhi::InvalidHandle);
    rhi::begin_render_scene(scene);
    rhi::request_swapchain_resize(500, 300, 0);
    EXPECT_FALSE(rhi::serve_swapchain_resize_between_frames());
    EXPECT_TRUE(s.resize.pending);
    EXPECT_EQ(s.width, 400u);
    rhi::begin_packet_list(list, nullptr);
    rhi::end_packet_list(list);
    rhi::end_render_scene(scene);
    EXPECT_FALSE(rhi::serve_swapchain_resize_between_frames());
    EXPECT_EQ(s.width, 400u);
    rhi::present();
    EXPECT_EQ(s.width, 500u);
    EXPECT_EQ(swap_chain->resizes, resizes + 2);

    // A refused resize stays on the old buffers and is reported.
    swap_chain->refuse = 0x887A0007u;
    rhi::request_swapchain_resize(600, 300, 0);
    EXPECT_FALSE(rhi::serve_swapchain_resize_between_frames());
    EXPECT_EQ(s.width, 500u);
    EXPECT_NE(s.back_buffer_view, nullptr);
    swap_chain->refuse = d3d::Ok;

    rhi::request_swapchain_resize(w, h, 0);
    EXPECT_TRUE(rhi::serve_swapchain_resize_between_frames());
    EXPECT_EQ(s.width, w);
}

TEST_F(Present, a_screenshot_is_served_after_the_presented_frame)
{
    const rhi::dx11::DeviceState& s = rhi::dx11::device_state();
    shots = 0;
    rhi::request_screenshot(&Present::shot);
    rhi::request_screenshot(&Present::shot);
    EXPECT_TRUE(asserts.saw("s.screenshot_callback == nullptr"));
    // No frame presented: still pending.
    rhi::present();
    EXPECT_NE(s.screenshot_callback, nullptr);
    // The staging copy cannot be made: still pending after a presented frame.
    rhi::PacketListDesc desc;
    rhi::Handle scene, list;
    auto frame = [&] {
        ASSERT_NE(rhi::create_render_scene(&scene, desc, 1, &list), rhi::InvalidHandle);
        rhi::begin_render_scene(scene);
        rhi::begin_packet_list(list, nullptr);
        rhi::end_packet_list(list);
        rhi::present();
    };
    device->fail(Op::CreateTexture2D);
    frame();
    EXPECT_NE(s.screenshot_callback, nullptr);
    EXPECT_EQ(s.screenshot_staging, nullptr);
    // Served (the null device maps no textures, so no pixels reach the callback).
    frame();
    EXPECT_EQ(s.screenshot_callback, nullptr);
    ASSERT_NE(s.screenshot_staging, nullptr);
    EXPECT_EQ(device->count(Op::CopyResource), 1u);
    // A resize drops the staging copy; the next screenshot makes one of the new size.
    rhi::request_swapchain_resize(s.width + 8, s.height, 0);
    rhi::present();
    EXPECT_EQ(s.screenshot_staging, nullptr);
    rhi::request_screenshot(&Present::shot);
    frame();
    ASSERT_NE(s.screenshot_staging, nullptr);
    EXPECT_EQ(s.screenshot_staging->desc().width, s.width);
    EXPECT_EQ(s.screenshot_staging->desc().usage, d3d::Usage::Staging);
    rhi::request_swapchain_resize(s.width - 8, s.height, 0);
    rhi::present();
}

} // namespace
} // namespace tarnel::test
