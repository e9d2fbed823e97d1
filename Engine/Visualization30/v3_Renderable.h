// Renderables: geometry drawn with a material without a scene node (the pipeline's full-screen
// passes, the light and decal volumes, full-screen effects). A renderable picks one variant of a
// named material by a text of pin settings, keeps one render packet per pass of that variant and
// draws one of three geometries shared by the whole program: the full-screen rectangle with
// texture coordinates (normal or flipped v), the plain rectangle, or the unit box.
//
// Contract: the constructor, set_material, one geometry call, then states and parameters in any
// order; every call but the constructor and set_cull_mode reports "_mat_assigned" when no
// material is assigned, and packet also "_geom_set" and "_pass.count()". Pin settings are
// "name=value" entries (core::SimpleConfig); a pin keeps its default for a value that none of its
// defines matches ("invalid value" on "Renderable"), keys naming no pin are ignored, and an
// unknown material ("unknown material") or one without a variant for the settings (its package
// damaged: "has no variant") leaves the renderable as it was. Refused so while none is assigned,
// the later calls do nothing and report nothing (the refusal's line said why; packet answers an
// empty packet) until a material is assigned or the renderable is released. A renderable holds up to
// 8 pass entries, as many as a definition has passes. Assigning a material over an earlier one
// first gives back the old packets' states, texture sets and Unique buffers and keeps the chosen
// geometry; release and the destructor give back everything. Textures, sampler and depth-stencil
// states go to the first pass's packet only; parameters and the cull mode reach every pass. The
// shared geometry is made on first use and kept until the visual world stops. Main thread only.
#pragma once
#include "Core/base/CArray.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Driver/RHI-Common/rhi_Packet.h"

namespace tarnel {
class Color;
}
namespace tarnel::rhi {
struct TextureSetDesc;
struct SamplerStateDesc;
struct DepthStencilStateDesc;
} // namespace tarnel::rhi

namespace tarnel::viz3 {

class MaterialVariant;

class Renderable {
public:
    static constexpr const char* Channel = "Renderable";
    static constexpr u32 MaxPasses = 8;
    static constexpr u32 MaxTextures = 16;
    enum Geometry : u8 { geomNone, geomFullscreen, geomFullscreenFlipped, geomQuad, geomBox };

    struct PassEntry {
        ShortName name;
        rhi::Packet packet;
    };

    explicit Renderable(const char* name);
    ~Renderable();
    Renderable(const Renderable&) = delete;
    Renderable& operator=(const Renderable&) = delete;

    void set_material(const ShortName& material, const char* pin_settings);
    void release();

    void set_fullscreen_quad(bool flip_v);
    // The same shared full-screen geometry, under the name the full-screen effects call it by.
    void set_fullscreen_triangle(bool flip_v);
    void set_quad();
    void set_box();

    void set_texture(rhi::Handle texture);
    void set_textures(u32 count, const rhi::Handle* textures);
    void set_texture_set(const rhi::TextureSetDesc& desc);
    void set_sampler_state(const rhi::SamplerStateDesc& desc);
    void set_depth_stencil_state(const rhi::DepthStencilStateDesc& desc);
    // 0 no culling, 1 back faces (the default), 2 front faces; on every pass.
    void set_cull_mode(u32 mode);
    // The per-pass draw setting: written into every pass packet's word.
    void set_pass_field(u32 value);

    void set_param(const ShortName& name, const void* data);
    void set_param_color(const ShortName& name, const Color& color);
    void set_param_f(const ShortName& name, f32 value);
    // A Shared-scope parameter of the variant (every renderable of the variant sees it); true when
    // every pass has it.
    bool set_variant_param(const ShortName& name, const void* data);
    // Puts the Unique parameters of every pass back to the programs' stored values.
    void upload_params();

    // The packet of the first pass, to submit.
    rhi::Packet& packet();

    MaterialVariant* variant() const { return _variant; }
    u32 pass_count() const { return _pass.count(); }
    const PassEntry& pass(u32 i) const { return _pass[i]; }
    const char* name() const { return _name.c_str(); }
    bool material_assigned() const { return (_flags & flagMatAssigned) != 0; }
    bool geometry_set() const { return (_flags & flagGeomSet) != 0; }

    // The shared geometry's buffers (InvalidHandle until first used), for inspection.
    static rhi::Handle fullscreen_buffer(bool flip_v);
    static rhi::Handle quad_buffer();
    static rhi::Handle box_buffer();
    // Destroys the shared geometry's buffers (the visual world's stop, before the device goes);
    // the next geometry call makes them again.
    static void release_shared_geometry();

private:
    // flagMatRefused: the last set_material found no material or no variant.
    enum Flag : u8 { flagMatAssigned = 1, flagGeomSet = 2, flagMatRefused = 4 };

    bool check_material() const;
    void release_packets();
    void apply_geometry(Geometry geometry);

    MaterialVariant* _variant = nullptr;
    CArray<PassEntry, MaxPasses> _pass;
    CharBuffer<64> _name;
    u8 _flags = 0;
    Geometry _geometry = geomNone;
};

} // namespace tarnel::viz3
