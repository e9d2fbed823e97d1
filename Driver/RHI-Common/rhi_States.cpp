/*
 * Turns sampler and depth-stencil descriptors into Direct3D 11 state objects and keeps them in two
 * pools, addressed by handle. Creation takes a pool slot first, translates the engine codes
 * through the small helpers below, then asks the device for the objects; if that fails, the slot
 * goes back to the pool. Lookup, bind and release calls go through the same pools and do nothing
 * for a handle the pool answers with null. Two process-wide defaults, a depth comparison and a
 * depth clear value, are also kept here.
 */
#include "Driver/RHI-Common/rhi_States.h"

#include "Core/log/Assert.h"
#include "Core/base/Lasting.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_ResourcePool.h"
#include "Platform/d3d11/d3d_Device.h"

#include <cstring>

namespace tarnel::rhi {
namespace {

u32 rhi_default_depth_func = 3;
f32 rhi_default_depth_clear = 1.0f;

ResourcePool<SamplerStateDX11, kindSamplerState>& rhi_sampler_pool()
{
    return lasting<ResourcePool<SamplerStateDX11, kindSamplerState>>();
}

ResourcePool<DepthStencilStateDX11, kindDepthStencilState>& rhi_depth_pool()
{
    return lasting<ResourcePool<DepthStencilStateDX11, kindDepthStencilState>>();
}

d3d::AddressMode rhi_address_mode(u32 code)
{
    switch (code) {
    case 1: return d3d::AddressMode::Clamp;
    case 2: return d3d::AddressMode::Mirror;
    default: return d3d::AddressMode::Wrap;
    }
}

// The mask keeps the result within 1 to 8 for any input. The initial default 3 (less-equal)
// becomes device function 4.
d3d::Comparison rhi_comparison(u32 code)
{
    // Engine codes 0-7 are the device's comparison functions 1-8 in the same order.
    return d3d::Comparison((code & 7u) + 1);
}

// Copies the bits through memcpy because reading a u32 through a float pointer would break the
// aliasing rules.
f32 rhi_float_bits(u32 bits)
{
    f32 f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

void SamplerStateDesc::init()
{
    // Clears bit-fields and spare bits along with the rest, which byte comparison depends on. It
    // also leaves count at 0, so an untouched descriptor creates a state without samplers.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

void DepthStencilStateDesc::init()
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    // These spare fields, and spare_a below, hold fixed non-zero values. They are part of the
    // compared bytes, so a descriptor filled in any other way would not match one made by init.
    spare0 = 255;
    spare1 = 255;
    depth_test = 1;
    depth_write = 1;
    // Read when the descriptor is constructed: a later set_default_depth_func does not alter
    // descriptors that already exist.
    depth_func = rhi_default_depth_func & 7u;
    spare_a = 7;
}

void set_default_depth_func(u32 code)
{
    TARNEL_ASSERT(code < 8);
    rhi_default_depth_func = code & 7u;
}

u32 default_depth_func()
{
    return rhi_default_depth_func;
}

void set_default_depth_clear_value(f32 value)
{
    rhi_default_depth_clear = value;
}

f32 default_depth_clear_value()
{
    return rhi_default_depth_clear;
}

bool texcoords_flipped()
{
    return false;
}

Handle create_sampler_state(const SamplerStateDesc& desc)
{
    Handle h = rhi_sampler_pool().alloc();
    SamplerStateDX11* self = rhi_sampler_pool().get(h);
    if (self == nullptr)
        return InvalidHandle;
    TARNEL_ASSERT(desc.count <= MaxSamplerSlots);
    *self = SamplerStateDX11{};
    // Set before any sampler is created. The slot was just reset, so every sampler pointer is null
    // until its own creation succeeds, and the failure path below relies on that.
    self->count = desc.count <= MaxSamplerSlots ? desc.count : MaxSamplerSlots;
    d3d::Device* device = dx11::device();
    bool ok = device != nullptr;
    for (u32 i = 0; ok && i < self->count; ++i) {
        const SamplerStateDesc::Slot& s = desc.slot[i];
        d3d::SamplerDesc d;
        d.filter = d3d::Filter(dx11::filter_mode(s.min_filter, s.mag_filter, s.mip_filter));
        d.address_u = rhi_address_mode(s.address_u);
        d.address_v = rhi_address_mode(s.address_v);
        d.address_w = rhi_address_mode(s.address_w);
        d.mip_lod_bias = s.lod_bias;
        d.max_anisotropy = 0;
        // The lowest and highest finite floats, given as IEEE 754 bit patterns, so that the
        // level-of-detail range does not limit the mip choice.
        d.min_lod = rhi_float_bits(0xFF7FFFFFu);
        d.max_lod = rhi_float_bits(0x7F7FFFFFu);
        if (d3d::failed(device->create_sampler_state(d, &self->sampler[i])))
            ok = false;
    }
    // Covers a missing device as well as a refused sampler. If the third of four fails,
    // release_sampler_state gives back the first two, skips the null pointers and frees the slot.
    if (!ok) {
        release_sampler_state(h);
        return InvalidHandle;
    }
    return h;
}

void release_sampler_state(Handle h)
{
    SamplerStateDX11* self = rhi_sampler_pool().get(h);
    if (self == nullptr)
        return;
    // Walks all slots instead of count, since a partly built state has fewer samplers than count
    // says.
    for (u32 i = 0; i < MaxSamplerSlots; ++i)
        if (self->sampler[i] != nullptr)
            self->sampler[i]->release();
    *self = SamplerStateDX11{};
    rhi_sampler_pool().free(h);
}

Handle create_depth_stencil_state(const DepthStencilStateDesc& desc)
{
    Handle h = rhi_depth_pool().alloc();
    DepthStencilStateDX11* self = rhi_depth_pool().get(h);
    if (self == nullptr)
        return InvalidHandle;
    d3d::DepthStencilDesc d;
    d.depth_enable = desc.depth_test != 0;
    d.depth_write_mask = desc.depth_write ? d3d::DepthWriteMask::All : d3d::DepthWriteMask::Zero;
    d.depth_func = rhi_comparison(desc.depth_func);
    d.stencil_enable = false;
    d3d::Device* device = dx11::device();
    d3d::DepthStencilState* state = nullptr;
    // The pool slot is already taken here, so a failure must reset it and free it before
    // answering.
    if (device == nullptr || d3d::failed(device->create_depth_stencil_state(d, &state))) {
        *self = DepthStencilStateDX11{};
        rhi_depth_pool().free(h);
        return InvalidHandle;
    }
    self->state = state;
    self->stencil_ref = 0;
    return h;
}

void destroy_depth_stencil_state(Handle h)
{
    DepthStencilStateDX11* self = rhi_depth_pool().get(h);
    if (self == nullptr)
        return;
    if (self->state != nullptr)
        self->state->release();
    *self = DepthStencilStateDX11{};
    rhi_depth_pool().free(h);
}

SamplerStateDX11* sampler_state(Handle h)
{
    return rhi_sampler_pool().get(h);
}
DepthStencilStateDX11* depth_stencil_state(Handle h)
{
    return rhi_depth_pool().get(h);
}
void set_sampler_state_capacity(u32 count)
{
    rhi_sampler_pool().set_capacity(count);
}

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {

u32 filter_mode(u32 min_filter, u32 mag_filter, u32 mip_filter)
{
    // The descriptor's filter fields are two bits wide and can hold 3, which would index past the
    // table.
    if (min_filter > 1 || mag_filter > 1 || mip_filter > 2)
        return u32(d3d::Filter::MinMagMipPoint);
    static const d3d::Filter table[2][2][2] = {
        // mip None or Nearest
        {{d3d::Filter::MinMagMipPoint, d3d::Filter::MinPointMagLinearMipPoint},
         {d3d::Filter::MinLinearMagMipPoint, d3d::Filter::MinMagLinearMipPoint}},
        // mip Linear
        {{d3d::Filter::MinMagPointMipLinear, d3d::Filter::MinPointMagMipLinear},
         {d3d::Filter::MinLinearMagPointMipLinear, d3d::Filter::MinMagMipLinear}},
    };
    // Indexed by mip, then min, then mag. Codes (0, 1, 1) read table[0][0][1],
    // MinPointMagLinearMipPoint; (1, 1, 2) read table[1][1][1], MinMagMipLinear.
    return u32(table[mip_filter == 2 ? 1 : 0][min_filter][mag_filter]);
}

void bind_sampler_state(Handle h, d3d::DeviceContext* context)
{
    SamplerStateDX11* self = sampler_state(h);
    if (self == nullptr || context == nullptr)
        return;
    // Fills pixel shader slots 0 to count - 1; slots from count upward keep what they had.
    context->set_ps_samplers(0, self->count, self->sampler);
}

void bind_depth_stencil_state(Handle h, d3d::DeviceContext* context)
{
    DepthStencilStateDX11* self = depth_stencil_state(h);
    if (self == nullptr || context == nullptr)
        return;
    context->set_depth_stencil_state(self->state, 0);
}

} // namespace tarnel::rhi::dx11
