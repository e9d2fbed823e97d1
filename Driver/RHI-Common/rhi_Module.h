// The "rhi" engine module and the device-wide state it creates: device, immediate context,
// swap chain on the main window, back-buffer view and default depth buffer.
//
// Contract: start (the module's initialize) reads rhi::Config from its node (missing keys keep
// their defaults), creates the device and swap chain through the device factory (the OpenGL
// device unless a test installs another), logs what the device offers, makes the back-buffer
// view and a D16 depth buffer of the swap chain's size, attaches the device (rhi_Device.h) and
// registers the texture enums. It answers false when no device could be made (logged "FAILED
// to create device/swap-chain" on "rhi.DX11"); nothing is attached then, every render call
// finds no device and does nothing. A resize request is stored and served by
// apply_swapchain_resize at present, or at once between frames when the application asks
// through serve_swapchain_resize_between_frames: a request equal to the current size and
// fullscreen flag changes nothing; otherwise the swap chain takes the requested size and the
// depth buffer the main window's client size (the requested size when there is no window of
// ours, since the device's own hidden window follows its swap chain). When the swap chain
// refuses, the views of the old buffers are made again and the current size stays, so drawing
// goes on and the next request is tried afresh. stop releases no device object. Main thread only; nothing is locked.
#pragma once
#include "Core/app/g_Module.h"
#include "Driver/RHI-Common/rhi_Config.h"
#include "Platform/d3d11/d3d_Device.h"

namespace tarnel::da {
class Node;
}

namespace tarnel::rhi {

class Module final : public tarnel::Module {
public:
    static Module& instance();

    const char* name() const override { return "rhi"; }
    bool active_by_default() const override { return true; }
    bool initialize(const da::Node* node) override { return start(node); }
    void configure(const da::Node* node) override { (void)node; }
    bool uninitialize() override { return stop(); }
    void update(float milliseconds) override { (void)milliseconds; }

    bool start(const da::Node* node);
    bool stop();
};

// Stores the request (flags bit 0: fullscreen) and marks it pending.
void request_swapchain_resize(u32 width, u32 height, u8 flags);
// Serves a pending request at once when no scene has begun since the last present, so that
// the next frame is drawn at the new size rather than stretched from the old buffer; with a
// frame under way the request waits for present. False when a request is still pending
// (waiting, or refused by the swap chain, logged).
bool serve_swapchain_resize_between_frames();

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {

// Receives a screenshot: width x 4 bytes a row, top row first, blue, green, red, alpha; the
// pixels are valid only during the call.
using ScreenshotCallback = void (*)(u32 width, u32 height, const u8* pixels);

struct DeviceState {
    struct Resize {
        u32 width = 0;
        u32 height = 0;
        u8 flags = 0;
        bool pending = false;
    };
    d3d::Device* device = nullptr;
    d3d::DeviceContext* immediate = nullptr;
    d3d::SwapChain* swap_chain = nullptr;
    d3d::FeatureLevel feature_level = d3d::FeatureLevel::L9_1;
    d3d::Texture2D* back_buffer = nullptr; // owned by the swap chain
    d3d::RenderTargetView* back_buffer_view = nullptr;
    d3d::Texture2D* depth_buffer = nullptr;
    d3d::DepthStencilView* depth_view = nullptr;
    d3d::Texture2D* screenshot_staging = nullptr;
    ScreenshotCallback screenshot_callback = nullptr; // pending one-shot request
    u32 width = 0;
    u32 height = 0;
    u8 flags = 0;
    bool software = false;  // the adapter is a software rasterizer
    char adapter[128] = {}; // the adapter's description, empty when it gives none
    Resize resize;
};

using DeviceFactory = d3d::Result (*)(const d3d::SwapChainDesc& desc, bool debug, d3d::Device** device,
                                      d3d::SwapChain** swap_chain);

const DeviceState& device_state();
// Whether an adapter's description names a software rasterizer (Mesa's llvmpipe, softpipe or swrast).
bool is_software_renderer(const char* description);
// The same record for frame execution (screenshot staging and request).
DeviceState& frame_device_state();
// The maker of device and swap chain; null restores the OpenGL device.
void set_device_factory(DeviceFactory factory);
// The window the swap chain presents into (an SDL window, or null for a hidden one of the
// device's own), its client size and whether it runs in exclusive fullscreen. Without a call:
// no window, 640 x 480, windowed.
void set_main_window(void* window, u32 width, u32 height, bool exclusive_fullscreen);
// Device creation of the module's start; false when no device came up.
bool create_device(const Config& config);
void shutdown();
// Serves a pending resize request; false when the swap chain refused it (logged).
bool apply_swapchain_resize();

} // namespace tarnel::rhi::dx11
