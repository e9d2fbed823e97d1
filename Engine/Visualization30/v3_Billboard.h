// Billboards: scene nodes that draw one camera-facing textured quad, optionally animated frame
// by frame, tinted and blended, through the shared material "billboard" or a material preset.
//
// Contract: every vertex carries the node's world position and a corner offset; the material
// turns the corner into world space with the per-view vectors set_orientation_constants hands
// to the materials. A billboard adds packets to the blended list of a pass only (nothing
// without one): on the variant path one packet of the blend mode's variant pass, on the preset
// path the packet of the first preset binding of the pass's name. The preset path's texture set
// binds the frame's texture under "Albedo" and named textures (set_named_texture) under their
// sampler names; it is rebuilt when the frame's texture or a named texture it took changes.
// Without dynamic vertex memory a pass gets no packet. The packed colour is the colour with its
// alpha times the opacity. Presets are found in the preset registry by material and preset name
// (viz3::MaterialSet::find_preset); the packets a preset filled are given back to it when another
// preset is set, when a preset is cleared or not found, and with the node. Main thread.
#pragma once
#include "Core/base/DynArray.h"
#include "Core/math/Color.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Engine/Visualization30/v3_BillboardShared.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"
#include "Engine/Visualization30/v3_Node3D.h"

namespace tarnel::viz3 {

class MaterialPreset;

// One vertex of the quad.
struct BillboardVertex {
    f32 position[3];
    f32 corner[3];
    f32 uv[2];
    u32 color;
};
static_assert(sizeof(BillboardVertex) == 36);

// Aligned to a cache line, so that what prepare reads (the node's first line and the two lines of
// the billboard's fields below) is three lines wherever the record lies (pools size their entries
// by the type's alignment).
class alignas(64) Billboard : public Node3D {
public:
    static constexpr u32 VertexCount = 6;
    static constexpr u32 MaxTakenTextures = rhi::MaxTextureSetSlots;

    Billboard();
    ~Billboard() override;

    const HString& type_name() const override;
    void prepare(const ShortName& pass, Array<rhi::Packet>* opaque, Array<rhi::Packet>* blended) override;
    void bounding_sphere(core::Sphere& out) override;
    void bounding_box(AABB& out) override;

    void set_image(const char* name);
    void set_size(float width, float height)
    {
        _width = width;
        _height = height;
    }
    void set_pivot(float y) { _pivot.y = y; }
    void set_offset(float z) { _pivot.z = z; }
    void set_blending(u32 mode);
    void set_color(const Color& color);
    void set_opacity(float x);
    void set_animation(i32 type, float frames_per_second);
    void clear_animation() { clear_frame_animation(_animation); }
    void play_animation() { _animation.restart(); }
    void stop_animation() { _animation.stop(); }
    void set_preset(const char* material_set, const char* preset);
    void clear_preset();
    void set_param(const char* name, const float* values);

    static void set_named_texture(const char* name, rhi::Handle texture);
    static void set_orientation_constants(cam::Camera& camera, GlobalParamSetter setter);

    // The six vertices of the current frame (what prepare writes).
    void write_vertices(BillboardVertex* out);
    // The same from the frame already looked up.
    void write_vertices(BillboardVertex* out, const rhi::TextureFrame& f);

    float width() const { return _width; }
    float height() const { return _height; }
    float opacity() const { return _opacity; }
    u32 packed_color() const { return _packed_color; }
    rhi::TextureImage& image() { return _image; }
    core::TimedValue& animation() { return _animation; }
    MaterialVariant* material_variant() const { return _variant; }
    MaterialPreset* preset() const { return _preset; }
    rhi::Handle texture_set() const { return _texture_set; }
    u32 texture_set_builds() const { return _texture_set_builds; }
    const Array<rhi::Packet>& preset_packets() const { return _packets; }
    static BillboardMaterial& shared_material();

private:
    struct TakenTexture {
        u32 entry;
        rhi::Handle texture;
    };
    static constexpr u8 NoBinding = 0xFF;
    static_assert(MaxTakenTextures < 0x100);

    void update_packed_color()
    {
        _packed_color = Color(_color.r(), _color.g(), _color.b(), _color.a() * _opacity).to_rgba32();
    }
    // The frame the animation shows (the image's own lookup past its frames); frame 0 lies in
    // the image, in place.
    const rhi::TextureFrame& current_frame() const
    {
        const u32 i = animation_frame(_animation);
        return i < _image._frames.count() ? _image._frames.item(i) : _image.frame(i);
    }
    // The bindings that have a packet (a preset cleared since it was set has none).
    u32 preset_packet_count() const;
    // The slow ways of prepare, out of its line: the search of the preset's passes, the look at
    // the named textures the texture set took, the variant path's packet.
    const rhi::Packet* find_preset_packet(const ShortName& pass);
    void refresh_texture_set(const ShortName& pass, const rhi::TextureFrame& frame);
    rhi::Packet* variant_packet(const ShortName& pass, const rhi::TextureFrame& frame);
    void write_quad(BillboardVertex* out, const Vector3& position, const rhi::TextureFrame& f) const;
    bool texture_set_stale(const rhi::TextureFrame& frame) const;
    void rebuild_texture_set(const ShortName& pass, const rhi::TextureFrame& frame);
    void release_texture_set();
    void release_preset_packets();

    // What prepare reads lies together in two cache lines after the node's fields: the
    // animation's value (its first fields are not read) to the image's count and first frame
    // (held in the image), so that a frame of many still billboards reads three lines of each
    // and no frame block.
    core::TimedValue _animation;
    float _width = 0.0f;
    float _height = 0.0f;
    Vector3 _pivot{0.0f, 0.0f, 0.0f};
    u32 _packed_color = 0xFFFFFFFFu;
    MaterialPreset* _preset = nullptr;
    rhi::Handle _texture_set = rhi::InvalidHandle;
    rhi::Handle _bound_texture = rhi::InvalidHandle;
    u8 _taken_count = 0;
    // The preset binding of the pass last drawn (its name's id): a billboard drawn every frame
    // in the same pass finds its binding without a search. None while no preset is set, nor
    // for a binding past NoBinding. Small, so that the fields above stay in two lines.
    u8 _binding = NoBinding;
    u32 _binding_pass = 0;
    Array<rhi::Packet> _packets;
    rhi::TextureImage _image;
    MaterialVariant* _variant = nullptr;
    // The last set_blending's mode was one the loaded material could not give.
    bool _variant_refused = false;
    Color _color{1.0f, 1.0f, 1.0f, 1.0f};
    float _opacity = 1.0f;
    u32 _texture_set_builds = 0;
    // The named-texture entries the texture set took, with the texture each had.
    TakenTexture _taken[MaxTakenTextures];
    VariantPacketCache _variant_packets;
};

} // namespace tarnel::viz3
