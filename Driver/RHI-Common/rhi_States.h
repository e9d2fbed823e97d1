// Sampler states (kind SamplerState 42) and depth-stencil states (kind DepthStencilState 43)
// made from small packed descriptors that the shared caches (rhi_TextureSet.h) compare byte for
// byte.
//
// Contract: init() gives the documented defaults and clears every spare bit, so equal settings
// are equal bytes. Creation answers InvalidHandle without a message when the device refuses a
// state (nothing of it remains) and with the pool's message when the pool is full. A descriptor
// count above 16 is reported and taken as 16. Binds go into the context given. Main thread only.
#pragma once
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::d3d {
class DeviceContext;
class SamplerState;
class DepthStencilState;
} // namespace tarnel::d3d

namespace tarnel::rhi {

inline constexpr u32 MaxSamplerSlots = 16;

struct SamplerStateDesc {
    struct Slot {
        u32 address_u : 2; // 0 Wrap, 1 Clamp, 2 Mirror (3 samples as Wrap)
        u32 address_v : 2;
        u32 address_w : 2;
        u32 min_filter : 2; // 0 Nearest, 1 Linear
        u32 mag_filter : 2;
        u32 mip_filter : 2; // 0 None, 1 Nearest, 2 Linear
        u32 spare : 20;
        f32 lod_bias;
    };
    Slot slot[MaxSamplerSlots];
    u32 count;

    SamplerStateDesc() { init(); }
    void init();
};
static_assert(sizeof(SamplerStateDesc::Slot) == 8 && sizeof(SamplerStateDesc) == 132);

struct DepthStencilStateDesc {
    u8 spare0;
    u8 spare1;
    u8 spare2;
    u8 spare3;
    u32 depth_test : 1;
    u32 depth_write : 1;
    u32 depth_func : 3; // 0 never, 1 less, 2 equal, 3 less-equal, 4 greater, 5 not-equal, 6 greater-equal, 7 always
    u32 spare_a : 3;
    u32 spare_b : 3;
    u32 spare_c : 3;
    u32 spare_d : 3;
    u32 spare_e : 15;

    DepthStencilStateDesc() { init(); }
    void init();
};
static_assert(sizeof(DepthStencilStateDesc) == 8);

struct SamplerStateDX11 {
    u32 count = 0;
    d3d::SamplerState* sampler[MaxSamplerSlots] = {};
};

struct DepthStencilStateDX11 {
    d3d::DepthStencilState* state = nullptr;
    u32 stencil_ref = 0;
};

// The comparison code new depth-stencil descriptors take (3 until changed; codes 0-7).
void set_default_depth_func(u32 code);
u32 default_depth_func();
// The depth clear value fresh packet-list descriptions take (1 until changed; a reversed-depth
// renderer sets 0 together with the comparison 4).
void set_default_depth_clear_value(f32 value);
f32 default_depth_clear_value();
// Whether full-screen texture coordinates must run upward on this platform: false, since the GL
// seam keeps Direct3D's top-left texture origin.
bool texcoords_flipped();

Handle create_sampler_state(const SamplerStateDesc& desc);
void release_sampler_state(Handle h);
Handle create_depth_stencil_state(const DepthStencilStateDesc& desc);
void destroy_depth_stencil_state(Handle h);

SamplerStateDX11* sampler_state(Handle h);
DepthStencilStateDX11* depth_stencil_state(Handle h);
void set_sampler_state_capacity(u32 count);

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {
// Device filter code of (min, mag, mip) filter codes; any unknown combination is point sampling.
u32 filter_mode(u32 min_filter, u32 mag_filter, u32 mip_filter);
void bind_sampler_state(Handle h, d3d::DeviceContext* context);
void bind_depth_stencil_state(Handle h, d3d::DeviceContext* context);
} // namespace tarnel::rhi::dx11
