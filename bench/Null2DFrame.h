// What the 2D benchmarks share: the RHI started on the null device with a main window of the
// size given and the 2D renderer ready on it, and a frame of one render scene with one packet
// list, presented when it closes.
#pragma once
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Platform/d3d11/NullDevice.h"

namespace tarnel::bench2d {

// False when the module does not start or the renderer cannot draw.
inline bool start_null_2d(u32 width, u32 height)
{
    rhi::dx11::set_main_window(nullptr, width, height, false);
    rhi::dx11::set_device_factory([](const d3d::SwapChainDesc& d, bool, d3d::Device** out, d3d::SwapChain** chain) {
        auto* device = new d3d::NullDevice;
        *out = device;
        *chain = new d3d::NullSwapChain(device, d);
        return d3d::Ok;
    });
    return rhi::Module::instance().start(nullptr) && r2d::Render2D::instance().init() &&
           r2d::Render2D::instance().can_draw();
}

struct Null2DFrame {
    rhi::Handle scene = rhi::InvalidHandle;
    rhi::Handle list = rhi::InvalidHandle;

    void open()
    {
        rhi::PacketListDesc desc;
        rhi::create_render_scene(&scene, desc, 1, &list);
        rhi::begin_render_scene(scene);
        rhi::begin_packet_list(list, nullptr);
    }
    void close()
    {
        rhi::end_packet_list(list);
        rhi::end_render_scene(scene);
        rhi::present();
    }
};

} // namespace tarnel::bench2d
