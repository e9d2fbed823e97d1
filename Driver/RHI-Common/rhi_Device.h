// The device-wide state the render hardware interface works on: the device of the seam
// (Platform/d3d11/d3d_Device.h), its immediate context and the device's copy of rhi::Config.
//
// Contract: attach_device is the backend-independent tail of device creation: it copies the
// configuration into the one device record (published through config(), null before), adopts
// the device, and then brings up, in this order, the render statistics, the vertex-buffer,
// index-buffer, const-buffer (ring storage first), sampler-state and texture pools, the shader cache
// without a compiler, and dynamic data with the configured sizes and 3 buffers. It is meant to
// run once per process; a pool whose table already exists keeps its capacity (reported). The
// device belongs to its creator and outlives every render object. Main thread only.
#pragma once
#include "Driver/RHI-Common/rhi_Config.h"

namespace tarnel::d3d {
class Device;
class DeviceContext;
} // namespace tarnel::d3d

namespace tarnel::rhi::dx11 {

// False when a pool size passes the handle's index range or dynamic data could not be made
// (both logged); the device stays attached either way.
bool attach_device(d3d::Device* device, const Config& config);
// Replaces the device without touching anything else (null detaches); for tools and tests that
// drive single parts.
void set_device(d3d::Device* device);
d3d::Device* device();
// The attached device's immediate context, or null without a device.
d3d::DeviceContext* immediate_context();
// The device's copy of the configuration; null until attach_device ran.
const Config* config();

} // namespace tarnel::rhi::dx11

namespace tarnel::rhi {

// Pool sizing from the device's configuration record; each does nothing while there is none.
void init_vertex_buffer_pool();
void init_index_buffer_pool();
void init_const_buffers();
void init_sampler_state_pool();

} // namespace tarnel::rhi
