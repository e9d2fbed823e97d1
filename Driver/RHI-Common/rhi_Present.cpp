// Frame execution, present, screenshots and the resize served at present.
#include "Driver/RHI-Common/rhi_Present.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/ProfilerEx.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_Stats.h"

#include <cstring>

namespace tarnel::rhi {
namespace {

void pr_execute(d3d::DeviceContext* immediate, d3d::CommandList* list, bool timed)
{
    // The flag comes by value from a single check per frame in execute_frame, so a counter that
    // was begun is also ended.
    if (timed)
        profiler::counter_begin(ExecCmdListProfilerCounter);
    // By D3D11 rules, false means the immediate context is not restored: it returns to default
    // state after each list, so no binding carries over to the next.
    immediate->execute_command_list(list, false);
    if (timed)
        profiler::counter_end(ExecCmdListProfilerCounter);
}

// Copies the back buffer out and hands it to the pending callback; the request stays pending
// only when no staging copy can be made.
void pr_serve_screenshot(dx11::DeviceState& s, d3d::Device* device, d3d::DeviceContext* immediate)
{
    if (s.screenshot_callback == nullptr || s.back_buffer == nullptr)
        return;
    const d3d::Texture2DDesc bd = s.back_buffer->desc();
    // The staging texture is kept and reused. It copies the back buffer's description because
    // copy_resource needs matching size and format, and staging usage allows no bind flags.
    if (s.screenshot_staging == nullptr) {
        d3d::Texture2DDesc d = bd;
        d.usage = d3d::Usage::Staging;
        d.bind_flags = 0;
        d.cpu_access = d3d::CpuAccessRead;
        d.misc_flags = 0;
        if (d3d::failed(device->create_texture2d(d, nullptr, &s.screenshot_staging))) {
            s.screenshot_staging = nullptr;
            return;
        }
    }
    const dx11::ScreenshotCallback callback = s.screenshot_callback;
    // Clearing the slot before the call makes the request one-shot, and lets the callback request
    // another screenshot without losing it. A failed map below therefore drops the request.
    s.screenshot_callback = nullptr;
    immediate->copy_resource(s.screenshot_staging, s.back_buffer);
    d3d::MappedSubresource m;
    const d3d::Result r = immediate->map(s.screenshot_staging, 0, d3d::MapType::Read, &m);
    if (d3d::failed(r))
        return;
    if (m.data != nullptr) {
        const size_t tight = size_t(bd.width) * 4;
        // Example: 1366 pixels give a tight row of 5464 bytes. With a row pitch of 5632 the rows
        // are repacked below; with 5464, or a single row, the mapped memory is passed directly.
        if (m.row_pitch == tight || bd.height <= 1) {
            callback(bd.width, bd.height, static_cast<const u8*>(m.data));
        } else if (m.row_pitch > tight) {
            u8* rows = static_cast<u8*>(mem::tmp_mem()->alloc(tight * bd.height));
            if (rows != nullptr) {
                for (u32 y = 0; y < bd.height; ++y)
                    std::memcpy(rows + tight * y, static_cast<const u8*>(m.data) + size_t(m.row_pitch) * y, tight);
                // The pixels are valid only during the call: this copy is freed next, and mapped
                // memory goes away with unmap. A callback must copy what it keeps.
                callback(bd.width, bd.height, rows);
                mem::tmp_mem()->free(rows);
            } else {
                log::error("rhi", "no memory for a %ux%u screenshot, ignoring\n", bd.width, bd.height);
            }
        } else {
            log::error("rhi", "screenshot rows of %u bytes are shorter than %u pixels, ignoring\n", m.row_pitch,
                       bd.width);
        }
    }
    immediate->unmap(s.screenshot_staging, 0);
}

} // namespace

void present()
{
    d3d::DeviceContext* immediate = dx11::device_state().immediate;
    if (immediate == nullptr) {
        core::report_assertion("_D3D11_ImmediateContext", "", __FILE__, __LINE__, false);
        return; // no device: nothing to end
    }
    // Scenes begun from here on go to a new batch instead of joining the one about to run.
    dx11::close_open_batch();
    execute_frame();
    // The resize comes last because the executed lists were recorded against the current back
    // buffer view, and D3D11 cannot resize buffers that are still referenced.
    if (dx11::device_state().resize.pending)
        dx11::apply_swapchain_resize();
}

void execute_frame()
{
    if (dynamic_data().is_inited())
        dynamic_data().next_frame();
    advance_const_buffer_frame();
    dx11::DeviceState& s = dx11::frame_device_state();
    d3d::DeviceContext* immediate = s.immediate;
    Handle scenes[MaxBatchScenes];
    u32 count = 0;
    // The batch is copied into the local array, so the frame lock is not held while lists execute.
    // Refused scenes are released on this path too, since they hold pool entries even when nothing
    // is queued.
    if (immediate == nullptr || !dx11::oldest_batch(scenes, &count)) {
        dx11::release_refused_scenes();
        return;
    }
    // The profiler is optional (tools and tests run without it).
    const bool timed = profiler::is_initialized();
    // Every upload of the frame reaches the GPU before its first draw.
    for (u32 i = 0; i < count; ++i) {
        const RenderScene* scene = render_scene(scenes[i]);
        for (u32 j = 0; scene != nullptr && j < scene->count; ++j) {
            CommandList* cl = command_list(scene->lists[j]);
            if (cl == nullptr || cl->updater_command_list == nullptr)
                continue;
            pr_execute(immediate, cl->updater_command_list, timed);
            cl->updater_command_list->release();
            // Nulled because release_command_list in the second pass releases whatever list is
            // still set.
            cl->updater_command_list = nullptr;
        }
    }
    for (u32 i = 0; i < count; ++i) {
        const RenderScene* scene = render_scene(scenes[i]);
        for (u32 j = 0; scene != nullptr && j < scene->count; ++j) {
            CommandList* cl = command_list(scene->lists[j]);
            if (cl != nullptr && cl->command_list != nullptr)
                pr_execute(immediate, cl->command_list, timed);
            // This must precede retire_oldest_batch, which frees the scene objects and with them
            // the only record of these handles. A list that was never finished is returned
            // undrawn.
            dx11::release_command_list(scene->lists[j]);
        }
    }
    dx11::retire_oldest_batch();
    if (s.swap_chain != nullptr)
        s.swap_chain->present(0);
    pr_serve_screenshot(s, s.device, immediate);
    dx11::release_refused_scenes();
}

void request_screenshot(dx11::ScreenshotCallback callback)
{
    dx11::DeviceState& s = dx11::frame_device_state();
    TARNEL_ASSERT_MSG(s.screenshot_callback == nullptr, "!_D3D11_PendingScreenshotCallback");
    s.screenshot_callback = callback;
}

} // namespace tarnel::rhi
