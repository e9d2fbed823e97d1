// What the billboard and the segment billboard share: the blend-mode variant of their own
// shared material with its sampler and depth-stencil states, the frame animation's programming
// and the per-view orientation vectors.
//
// Contract: a BillboardMaterial looks its material up by name on the first variant request
// that finds it missing, and creates its two states once (one wrap/linear/no-mip sampler slot;
// depth test on, depth write off); the states then live for the process, but a process that
// changes its device (tests) gets new ones on the new device, and the material is looked up again
// after the material table was emptied. Blend modes 1, 2 and 4 select the pin values
// "BLEND_NONE", "BLEND_ALPHA" and "BLEND_ADDITIVE"; any other mode the empty signature. A frame
// animation runs over the frames only for more than one frame and a rate above 1e-6; otherwise
// it is the still range 0..1 (frame 0). Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/da/TimedValue.h"
#include "Core/math/Color.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"

namespace tarnel::cam {
class Camera;
}

namespace tarnel::d3d {
class Device;
}

namespace tarnel::viz3 {

class Material;
class MaterialVariant;

// Hands a Global material parameter to the materials (Material::set_global_param's shape).
using GlobalParamSetter = bool (*)(const char* name, const void* value);

class BillboardMaterial {
public:
    explicit BillboardMaterial(const char* name) : _name(name) {}

    // The variant of the blend mode, or null when the material is not loaded or cannot give it.
    // refused, when given, says whether the loaded material could not give one of the three
    // modes (its package damaged, which the material has told), not a mode outside them.
    MaterialVariant* variant(u32 blend_mode, bool* refused = nullptr);
    Material* material() const { return _material; }
    rhi::Handle sampler_state() const { return _sampler; }
    rhi::Handle depth_stencil_state() const { return _depth_stencil; }

private:
    ShortName _name;
    Material* _material = nullptr;
    u32 _generation = 0;                  // the material table's, when _material was found
    const d3d::Device* _device = nullptr; // the device the states were made on
    rhi::Handle _sampler = rhi::InvalidHandle;
    rhi::Handle _depth_stencil = rhi::InvalidHandle;
};

// The packet a variant pass fills, kept per pass so that a node does not fill (and allocate the
// Unique buffers of) a new packet every frame. A request for another variant releases the
// packets of the former one first.
class VariantPacketCache {
public:
    VariantPacketCache() = default;
    ~VariantPacketCache() { release(); }
    VariantPacketCache(const VariantPacketCache&) = delete;
    VariantPacketCache& operator=(const VariantPacketCache&) = delete;

    // The packet of the variant's pass of that name, or null when it has none.
    rhi::Packet* packet(MaterialVariant* variant, const ShortName& pass);
    void release();

private:
    struct Entry {
        MaterialVariant::Pass* pass;
        rhi::Packet packet;
    };
    MaterialVariant* _variant = nullptr;
    Array<Entry> _entries;
};

// Programs the animation over frame_count frames at that rate (see the contract).
void program_frame_animation(core::TimedValue& animation, i32 type, float frames_per_second, u32 frame_count);
// The still range 0..1 of type None and duration 0.
void clear_frame_animation(core::TimedValue& animation);
// The frame the animation shows: its value truncated (a negative or non-finite value is 0).
inline u32 animation_frame(const core::TimedValue& animation)
{
    const float v = animation.current;
    if (!(v >= 0.0f))
        return 0;
    return v >= 4294967295.0f ? 4294967295u : (u32)v;
}
// x clamped to 0..1 (a NaN counts as 0).
float clamp_opacity(float x);
// "BillboardNormal", "BillboardUp" and "BillboardRight" from the camera's axes, w = 0.
void set_billboard_axes(cam::Camera& camera, GlobalParamSetter setter);

} // namespace tarnel::viz3
