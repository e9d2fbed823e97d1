// Billboards' shared materials, states, frame animations and orientation vectors.
#include "Engine/Visualization30/v3_BillboardShared.h"

#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"

#include <cmath>

namespace tarnel::viz3 {

// Resolves a blend mode to a variant of the shared material, caches the packets filled from that
// variant, and sets up the frame animation, opacity and camera axes billboards draw with. A
// billboard takes its variant when its blending is set; each prepare on the variant path then gets
// the pass's packet from the cache and puts the frame's texture set and the two states made here
// on it.
MaterialVariant* BillboardMaterial::variant(u32 blend_mode, bool* refused)
{
    if (refused != nullptr)
        *refused = false;
    u32 pin = 0;
    switch (blend_mode) {
    case 1: pin = ShortName("BLEND_NONE").id(); break;
    case 2: pin = ShortName("BLEND_ALPHA").id(); break;
    case 4: pin = ShortName("BLEND_ADDITIVE").id(); break;
    default: break;
    }
    // The pointer is good only for the generation it was found in; a different one forces a new
    // lookup below.
    if (_material != nullptr && _generation != Material::generation())
        _material = nullptr;
    if (_device != rhi::dx11::device()) {
        // States of another device are not this one's objects.
        _device = rhi::dx11::device();
        _sampler = rhi::InvalidHandle;
        _depth_stencil = rhi::InvalidHandle;
        _material = nullptr;
    }
    if (_material == nullptr) {
        _material = Material::find(_name);
        _generation = Material::generation();
        // The states are made once, whether or not the material is there yet.
        if (_sampler == rhi::InvalidHandle) {
            rhi::SamplerStateDesc s;
            s.count = 1;
            s.slot[0].address_u = 0;
            s.slot[0].address_v = 0;
            s.slot[0].min_filter = 1;
            s.slot[0].mag_filter = 1;
            s.slot[0].mip_filter = 0;
            _sampler = rhi::acquire_sampler_state(s);
        }
        if (_depth_stencil == rhi::InvalidHandle) {
            rhi::DepthStencilStateDesc d;
            d.depth_test = 1;
            // Blended quads are tested against depth but leave it unwritten, so they do not hide
            // what is drawn behind them later.
            d.depth_write = 0;
            _depth_stencil = rhi::acquire_depth_stencil_state(d);
        }
    }
    if (_material == nullptr)
        return nullptr;
    MaterialVariant* v = _material->get_variant(pin != 0 ? &pin : nullptr, pin != 0 ? 1u : 0u);
    // Set only when a pinned mode gave no variant; a material not found returns earlier with
    // false.
    if (refused != nullptr)
        *refused = v == nullptr && pin != 0;
    return v;
}

rhi::Packet* VariantPacketCache::packet(MaterialVariant* variant, const ShortName& pass)
{
    // Release comes before the assignment because it hands the packets back through the old
    // _variant.
    if (variant != _variant) {
        release();
        _variant = variant;
    }
    if (variant == nullptr)
        return nullptr;
    MaterialVariant::Pass* vpass = variant->find_pass(pass);
    if (vpass == nullptr)
        return nullptr;
    for (Entry& e : _entries)
        if (e.pass == vpass)
            return &e.packet;
    Entry e{vpass, rhi::Packet()};
    variant->fill_packet(*vpass, e.packet);
    _entries.push_back(e, 2);
    return &_entries[_entries.count() - 1].packet;
}

void VariantPacketCache::release()
{
    // The variant that filled the packets takes them back, so it must still exist here.
    if (_variant != nullptr)
        for (Entry& e : _entries)
            _variant->release_packet(*e.pass, e.packet);
    _entries.clear();
    _variant = nullptr;
}

void program_frame_animation(core::TimedValue& animation, i32 type, float frames_per_second, u32 frame_count)
{
    if (frames_per_second > 1e-6f && frame_count > 1) {
        // One pass over the frames: 8 frames at 4 per second give 2000 ms for values 0 to 7. The
        // cap avoids an out-of-range conversion to u32.
        const double ms = 1000.0 * frame_count / frames_per_second;
        const u32 duration = ms >= 4294967295.0 ? 4294967295u : (u32)ms;
        animation.setup(0.0f, (float)(frame_count - 1), type, duration, 0);
        return;
    }
    clear_frame_animation(animation);
}

void clear_frame_animation(core::TimedValue& animation)
{
    animation.setup(0.0f, 1.0f, core::AnimationNone, 0, 0);
}

float clamp_opacity(float x)
{
    // Negated so that NaN also gives 0.
    if (!(x > 0.0f))
        return 0.0f;
    return x > 1.0f ? 1.0f : x;
}

// The setter is called unchecked; Billboard::set_orientation_constants replaces a null one
// beforehand.
void set_billboard_axes(cam::Camera& camera, GlobalParamSetter setter)
{
    const Vector3 f = camera.get_direction(), u = camera.get_up(), r = camera.get_right();
    const float normal[4] = {f.x, f.y, f.z, 0.0f};
    const float up[4] = {u.x, u.y, u.z, 0.0f};
    const float right[4] = {r.x, r.y, r.z, 0.0f};
    setter("BillboardNormal", normal);
    setter("BillboardUp", up);
    setter("BillboardRight", right);
}

} // namespace tarnel::viz3
