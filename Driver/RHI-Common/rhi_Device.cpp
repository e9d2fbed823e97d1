/*
 * Keeps the attached device and a copy of the configuration behind file-level pointers, which
 * other code reads through device(), immediate_context() and config(). attach_device fills both
 * and then sizes the pools. The init functions at the end take no arguments and fetch their
 * numbers back through config(), so the copy has to be published before they run. Pool sizes are
 * tested twice: once to log and report a bad one, and again in the init functions here, which then
 * skip it.
 */
#include "Driver/RHI-Common/rhi_Device.h"

#include "Core/log/Log.h"
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Platform/d3d11/d3d_Device.h"

namespace tarnel::rhi::dx11 {
namespace {

d3d::Device* rhi_device = nullptr;
const Config* rhi_device_config = nullptr;

// The device's copy, made on the first device creation (its defaults come from the reflected
// descriptor, which is never built during static initialisation) and kept to the end.
Config& rhi_device_config_record()
{
    static Config record;
    return record;
}

// Pool sizes must leave the all-ones index free; anything larger is refused and the pool keeps
// its default.
bool rhi_check_pool_size(const char* name, u32 count)
{
    // The test is strict: 1048574 passes, while 1048575 (0xFFFFF) is logged and refused.
    if (count < handleIndexMask)
        return true;
    log::error("RHI", "pool.%s = %u exceeds %u, ignoring\n", name, count, handleIndexMask - 1);
    return false;
}

} // namespace

bool attach_device(d3d::Device* device, const Config& config)
{
    rhi_device_config_record() = config;
    rhi_device_config = &rhi_device_config_record();
    rhi_device = device;
    register_render_stats();
    bool ok = true;
    const Config::Pool& pool = config.pool;
    // Each check stands to the left of "&& ok", so it still runs after an earlier one failed and
    // every oversized pool gets its own log line.
    ok = rhi_check_pool_size("max_vertex_buffer_count", pool.max_vertex_buffer_count) && ok;
    ok = rhi_check_pool_size("max_index_buffer_count", pool.max_index_buffer_count) && ok;
    ok = rhi_check_pool_size("max_const_buffer_count", pool.max_const_buffer_count) && ok;
    ok = rhi_check_pool_size("max_texture_count", pool.max_texture_count) && ok;
    ok = rhi_check_pool_size("max_sampler_state_count", pool.max_sampler_state_count) && ok;
    ok = rhi_check_pool_size("max_draw_const_buffer_count", pool.max_draw_const_buffer_count) && ok;
    init_vertex_buffer_pool();
    init_index_buffer_pool();
    init_const_buffers();
    init_sampler_state_pool();
    init_texture_pool();
    // create_device installs its compiler after attach_device returns; one set before this call
    // would be lost here.
    ShaderCache::set_compiler(nullptr);
    // Comes after the pools, because init creates vertex and index buffers and a pool keeps its
    // capacity once its table exists. The call is on the left of "&& ok", so dynamic data is made
    // even when a pool size was refused.
    ok = dynamic_data().init(config.dynamic_data.vertex_mem_size, config.dynamic_data.index_mem_size, 3) && ok;
    return ok;
}

void set_device(d3d::Device* device)
{
    rhi_device = device;
}

d3d::Device* device()
{
    return rhi_device;
}

d3d::DeviceContext* immediate_context()
{
    return rhi_device != nullptr ? rhi_device->immediate_context() : nullptr;
}

const Config* config()
{
    return rhi_device_config;
}

} // namespace tarnel::rhi::dx11

namespace tarnel::rhi {

void init_vertex_buffer_pool()
{
    if (const Config* c = dx11::config(); c != nullptr && c->pool.max_vertex_buffer_count < handleIndexMask)
        set_vertex_buffer_capacity(c->pool.max_vertex_buffer_count);
}

void init_index_buffer_pool()
{
    if (const Config* c = dx11::config(); c != nullptr && c->pool.max_index_buffer_count < handleIndexMask)
        set_index_buffer_capacity(c->pool.max_index_buffer_count);
}

void init_const_buffers()
{
    const Config* c = dx11::config();
    if (c == nullptr)
        return;
    // The ring size is passed on as configured; only the two counts below are held against the
    // handle index range.
    reserve_const_ring(c->constbuffer_ringbuf_size);
    if (c->pool.max_const_buffer_count < handleIndexMask)
        set_const_buffer_capacity(c->pool.max_const_buffer_count);
    if (c->pool.max_draw_const_buffer_count < handleIndexMask)
        set_draw_const_buffer_capacity(c->pool.max_draw_const_buffer_count);
}

void init_sampler_state_pool()
{
    if (const Config* c = dx11::config(); c != nullptr && c->pool.max_sampler_state_count < handleIndexMask)
        set_sampler_state_capacity(c->pool.max_sampler_state_count);
}

} // namespace tarnel::rhi
