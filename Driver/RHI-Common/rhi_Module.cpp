/*
 * Creates, resizes and tears down the device with its swap chain, and registers the resource
 * classes that depend on it. All of it works on one process-wide state record: set_main_window and
 * set_device_factory store the inputs, Module::start reads the configuration and calls
 * create_device, and Module::stop undoes this in the opposite direction. A resize is split in two:
 * a request only notes the wanted size, and the swap chain is changed later, when no scene is
 * being recorded. The views of the back buffer and the depth buffer are the part that is dropped
 * and rebuilt on the way.
 */
#include "Driver/RHI-Common/rhi_Module.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_ShaderCompilerGL.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Driver/RHI-Common/rhi_ResourcePool.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_IndirectionSource.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureAtlas.h"
#include "Platform/gl/gl_Device.h"
#include "Platform/sdl/window_Sdl.h"

#include <cstring>

namespace tarnel::rhi::dx11 {
namespace {

// Shared by the functions of this file. device_state() gives it out read-only and
// frame_device_state() gives out the same record for writing.
DeviceState rhi_mod_state;
DeviceFactory rhi_mod_factory = nullptr;
void* rhi_mod_window = nullptr;
u32 rhi_mod_client_width = 640;
u32 rhi_mod_client_height = 480;
bool rhi_mod_fullscreen = false;

d3d::Result rhi_mod_gl_factory(const d3d::SwapChainDesc& desc, bool debug, d3d::Device** device,
                               d3d::SwapChain** swap_chain)
{
    // The backend's own message is logged here, because create_device adds only the text of the
    // result code.
    const d3d::Result r = gl::create_device_and_swap_chain(desc, debug, device, swap_chain);
    if (d3d::failed(r))
        log::error("rhi.DX11", "%s\n", gl::last_error());
    return r;
}

// Asserts and nothing more: the code after it still has to cope with a failed result, which is why
// the view creation below tests its textures for null.
#define TARNEL_RHI_CHECK_HR(hr) TARNEL_ASSERT_MSG(!d3d::failed(hr), "(((HRESULT)(hr)) >= 0)")

// The back-buffer view and a D16 depth buffer of width x height with its view.
void rhi_mod_make_views(u32 width, u32 height)
{
    DeviceState& s = rhi_mod_state;
    d3d::Result hr = s.swap_chain->get_buffer(&s.back_buffer);
    TARNEL_RHI_CHECK_HR(hr);
    if (d3d::failed(hr))
        s.back_buffer = nullptr;
    // Without a texture the view call is skipped and the step counts as failed, so the check below
    // still reports it.
    hr = s.back_buffer != nullptr ? s.device->create_render_target_view(s.back_buffer, nullptr, &s.back_buffer_view)
                                  : d3d::ErrFail;
    TARNEL_RHI_CHECK_HR(hr);
    d3d::Texture2DDesc d;
    d.width = width;
    d.height = height;
    d.format = d3d::Format::D16_UNorm;
    d.bind_flags = d3d::BindDepthStencil;
    hr = s.device->create_texture2d(d, nullptr, &s.depth_buffer);
    TARNEL_RHI_CHECK_HR(hr);
    hr = s.depth_buffer != nullptr ? s.device->create_depth_stencil_view(s.depth_buffer, nullptr, &s.depth_view)
                                   : d3d::ErrFail;
    TARNEL_RHI_CHECK_HR(hr);
}

// Releases each view before the texture it looks at. The null tests and the resets allow a second
// call, or one after only part of the views was made.
void rhi_mod_drop_views()
{
    DeviceState& s = rhi_mod_state;
    if (s.depth_view != nullptr)
        s.depth_view->release();
    if (s.depth_buffer != nullptr)
        s.depth_buffer->release();
    if (s.screenshot_staging != nullptr)
        s.screenshot_staging->release();
    if (s.back_buffer_view != nullptr)
        s.back_buffer_view->release();
    s.depth_view = nullptr;
    s.depth_buffer = nullptr;
    s.screenshot_staging = nullptr;
    s.back_buffer_view = nullptr;
    s.back_buffer = nullptr; // the swap chain's own
}

const char* rhi_mod_level_text(d3d::FeatureLevel level)
{
    switch (level) {
    case d3d::FeatureLevel::L11_0: return "feature-level : 11.0\n";
    case d3d::FeatureLevel::L9_3: return "feature-level : 9.3\n";
    case d3d::FeatureLevel::L9_2: return "feature-level : 9.2\n";
    case d3d::FeatureLevel::L9_1: return "feature-level : 9.1\n";
    }
    // A level outside the list gives null, and create_device then logs no level line.
    return nullptr;
}

void rhi_mod_log_device(d3d::Device* device)
{
    d3d::ThreadingSupport threading;
    if (!d3d::failed(device->check_threading(&threading)))
        log::print_local("  concurrent-create : %s\n  command-lists     : %s\n",
                         threading.concurrent_creates ? "yes" : "no", threading.command_lists ? "yes" : "no");
    bool tiled = false;
    if (!d3d::failed(device->check_tile_based(&tiled)))
        log::print_local("  TBDR              : %s\n", tiled ? "yes" : "no");
    d3d::AdapterInfo info;
    if (d3d::failed(device->adapter_info(&info)))
        return;
    // Both texts are printed with %s, so an end is forced into each array first.
    info.description[126] = 0;
    info.version[sizeof(info.version) - 1] = 0;
    // An amount of exactly 0xFFFFFFFF is logged as 0.
    const u64 shared = info.shared_system_memory == 0xFFFFFFFFu ? 0 : info.shared_system_memory;
    char local[64], system[64], shared_text[64];
    core::StringUtil::format_grouped(i64(info.dedicated_video_memory), '\'', local);
    core::StringUtil::format_grouped(i64(info.dedicated_system_memory), '\'', system);
    core::StringUtil::format_grouped(i64(shared), '\'', shared_text);
    log::print_local("  device info\n    description   : %s\n    version       : %s\n    local memory  : %s\n"
                     "    system memory : %s\n    shared memory : %s\n",
                     info.description, info.version, local, system, shared_text);
}

} // namespace

const DeviceState& device_state()
{
    return rhi_mod_state;
}

bool is_software_renderer(const char* description)
{
    return d3d::is_software_adapter(description);
}

DeviceState& frame_device_state()
{
    return rhi_mod_state;
}

// Read once, inside create_device, so it takes effect only when set before the device is made;
// null goes back to the GL factory.
void set_device_factory(DeviceFactory factory)
{
    rhi_mod_factory = factory;
}

// Size and fullscreen choice are used only when create_device runs and have no effect on an
// existing swap chain. The window is also asked for its client size on each resize. A zero width
// or height falls back to 640 or 480 by itself: 0 x 900 becomes 640 x 900.
void set_main_window(void* window, u32 width, u32 height, bool exclusive_fullscreen)
{
    rhi_mod_window = window;
    rhi_mod_client_width = width > 0 ? width : 640;
    rhi_mod_client_height = height > 0 ? height : 480;
    rhi_mod_fullscreen = exclusive_fullscreen;
}

bool create_device(const Config& config)
{
    DeviceState& s = rhi_mod_state;
    // A second call answers true but leaves its config unread; the settings of the first creation
    // stay in force.
    if (s.device != nullptr) {
        log::warning("rhi.DX11", "device exists already, ignoring\n");
        return true;
    }
    d3d::SwapChainDesc desc;
    desc.width = rhi_mod_client_width;
    desc.height = rhi_mod_client_height;
    desc.format = d3d::Format::B8G8R8A8_UNorm;
    desc.buffer_count = 2;
    desc.window = rhi_mod_window;
    desc.windowed = !rhi_mod_fullscreen;
    if (config.debug_runtime)
        log::note("rhi.DX11", "using debug runtime\n");
    d3d::Device* device = nullptr;
    d3d::SwapChain* swap_chain = nullptr;
    const DeviceFactory factory = rhi_mod_factory != nullptr ? rhi_mod_factory : rhi_mod_gl_factory;
    const d3d::Result r = factory(desc, config.debug_runtime, &device, &swap_chain);
    // A factory that reports success but leaves a pointer null counts as failed too. Its result
    // would read as success in the log, so ErrFail is put in its place.
    if (d3d::failed(r) || device == nullptr || swap_chain == nullptr) {
        log::error("rhi.DX11", "FAILED to create device/swap-chain:\n%s\n",
                   error_text(d3d::failed(r) ? r : d3d::ErrFail));
        // Either object may exist alone after a failure. The swap chain goes before the device, as
        // it does in shutdown.
        if (swap_chain != nullptr)
            swap_chain->release();
        if (device != nullptr)
            device->release();
        return false;
    }
    log::note("rhi.DX11", "created device & swap-chain\n");
    if (const char* level = rhi_mod_level_text(device->feature_level()))
        log::note("rhi.DX11", "%s", level);
    rhi_mod_log_device(device);
    d3d::AdapterInfo adapter;
    if (!d3d::failed(device->adapter_info(&adapter)))
        std::memcpy(s.adapter, adapter.description, sizeof(s.adapter) - 1);
    s.software = is_software_renderer(s.adapter);
    d3d::Texture2D* back = nullptr;
    if (const d3d::Result b = swap_chain->get_buffer(&back); d3d::failed(b) || back == nullptr) {
        log::error("rhi.DX11", "FAILED to get back-buffer:\n%s\n", error_text(d3d::failed(b) ? b : d3d::ErrFail));
        // Without a back buffer nothing can be drawn: no device is kept.
        swap_chain->release();
        device->release();
        return false;
    }
    // The device enters the state only after the last early return, so a failed attempt leaves
    // s.device null and create_device can be called again.
    s.device = device;
    s.immediate = device->immediate_context();
    s.swap_chain = swap_chain;
    s.feature_level = device->feature_level();
    // The size and mode the swap chain reports are used from here on, not the ones asked for, as
    // the two may differ.
    const d3d::SwapChainDesc& made = swap_chain->desc();
    rhi_mod_make_views(made.width, made.height);
    // Has to come before the compiler is set, since attach_device resets it to null. Its answer is
    // not passed on: a refused pool size or missing dynamic data is logged, and the device is
    // kept.
    attach_device(device, config);
    // Our backend builds programs from engine-language source at run time.
    ShaderCache::set_compiler(compile_shader_gl);
    s.width = made.width;
    s.height = made.height;
    // Bit 0 means fullscreen; a resize request is compared on the same bit.
    s.flags = made.windowed ? 0 : 1;
    return true;
}

void shutdown()
{
    // What the render interface made for itself goes first, then the views, the swap chain and
    // the device. The package classes are unregistered before this, so no resource of a package
    // still holds a device object.
    DeviceState& s = rhi_mod_state;
    // These steps run before the test for a device, so they also happen when creation failed or
    // shutdown is called twice.
    release_frame_objects();
    release_shared_draw_buffers();
    dynamic_data().shutdown();
    release_pipeline_states();
    ShaderCache::set_compiler(nullptr);
    if (s.device == nullptr)
        return;
    // Drops what the context still has bound before the views themselves are released.
    if (s.immediate != nullptr)
        s.immediate->clear_state();
    rhi_mod_drop_views();
    if (s.swap_chain != nullptr)
        s.swap_chain->release();
    s.device->release();
    s.device = nullptr;
    s.immediate = nullptr;
    s.swap_chain = nullptr;
    s.software = false;
    s.adapter[0] = 0;
    // From here device() and immediate_context() answer null, while config() keeps the last
    // configuration.
    set_device(nullptr);
}

bool apply_swapchain_resize()
{
    DeviceState& s = rhi_mod_state;
    if (!s.resize.pending)
        return true;
    // Cleared before any work, so each request gets a single attempt; after a failure a new
    // request is needed.
    s.resize.pending = false;
    if (s.swap_chain == nullptr)
        return false;
    const DeviceState::Resize req = s.resize;
    // Only bit 0 of the flags takes part: the same size with the same bit 0 ends here, without
    // touching the views.
    if (req.width == s.width && req.height == s.height && (req.flags & 1) == (s.flags & 1))
        return true;
    // A DXGI swap chain refuses to resize while its back buffers are still referenced, so targets
    // are unbound, views released and the context cleared before resize_buffers.
    d3d::RenderTargetView* none = nullptr;
    s.immediate->set_render_targets(1, &none, nullptr);
    rhi_mod_drop_views();
    s.immediate->clear_state();
    const d3d::Result r = s.swap_chain->resize_buffers(req.width, req.height);
    if (d3d::failed(r)) {
        // Both codes are logged as a device reset; other failures get the text of their result
        // code. The handling after the log is the same.
        if (r == 0x887A0005u || r == 0x887A0007u)
            log::error("rhi", "failed to resize swapchain (device reset)\n");
        else
            log::error("rhi", "failed to resize swapchain\n%s", error_text(r));
        // The old buffers are still there: their views come back, so drawing goes on at the
        // old size and a later request tries again.
        rhi_mod_make_views(s.width, s.height);
        return false;
    }
    // The depth buffer takes the window's client size, which may lag behind the request.
    u32 depth_width = req.width;
    u32 depth_height = req.height;
    // The requested size stands when there is no window, the query fails or either client
    // dimension is not positive.
    i32 cw = 0, ch = 0;
    if (rhi_mod_window != nullptr && window::client_size(rhi_mod_window, &cw, &ch) && cw > 0 && ch > 0) {
        depth_width = u32(cw);
        depth_height = u32(ch);
    }
    rhi_mod_make_views(depth_width, depth_height);
    log::note_verbose("rhi", "swapchain resized to %ux%u\n", req.width, req.height);
    s.width = req.width;
    s.height = req.height;
    s.flags = req.flags;
    return true;
}

} // namespace tarnel::rhi::dx11

namespace tarnel::rhi {

Module& Module::instance()
{
    static Module module;
    return module;
}

bool Module::start(const da::Node* node)
{
    // Done before the node is read into a Config, and needed even when node is null and the
    // defaults are used.
    register_config_types();
    Config config;
    if (node != nullptr)
        config.read_from_node(node);
    // The local Config may go out of scope afterwards, because attach_device copies it.
    const bool ok = dx11::create_device(config);
    register_enums();
    // The package classes of the render interface; their records make device objects.
    if (ok) {
        register_shader_set_class();
        register_indirection_types();
        register_texture3_class();
        register_atlas_class();
    }
    return ok;
}

bool Module::stop()
{
    // Runs in the reverse order of registration and ahead of dx11::shutdown, so that resources let
    // go of their device objects while the device still exists.
    unregister_atlas_class();
    unregister_texture3_class();
    unregister_shader_set_class();
    dx11::shutdown();
    return true;
}

// Only records the wish. A second request before the first is served replaces it, so the last size
// wins.
void request_swapchain_resize(u32 width, u32 height, u8 flags)
{
    dx11::DeviceState& s = dx11::rhi_mod_state;
    s.resize.width = width;
    s.resize.height = height;
    s.resize.flags = flags;
    s.resize.pending = true;
}

// False has two meanings: a scene is under way and the request stays pending for a later call, or
// the resize was tried and failed, in which case the request is used up.
bool serve_swapchain_resize_between_frames()
{
    const dx11::DeviceState& s = dx11::rhi_mod_state;
    if (!s.resize.pending)
        return true;
    // A begun scene records against the back buffer's views, which a resize makes anew.
    if (dx11::frame_under_way())
        return false;
    return dx11::apply_swapchain_resize();
}

} // namespace tarnel::rhi

#undef TARNEL_RHI_CHECK_HR
