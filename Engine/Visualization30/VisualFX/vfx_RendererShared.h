// What the drawing renderers ("Billboard", "Ribbon") share: the 24-byte particle vertex, the
// process-wide material-set name and render camera, the material preset of a blending mode with
// one packet per pass, the texture set built from the image and the named textures, the image
// with its flip-book frames, and the dynamic vertex memory they write into.
//
// Contract: a PresetBinding holds at most one preset; changing it gives the old preset's packets
// back and marks the texture set for rebuilding; release gives back everything (the renderer's
// reset and destructor). The texture set is rebuilt only when the image texture differs from the
// one it was built for, a named texture it took was published again (its old texture may be
// gone), or after a preset change; the slot named "Albedo" takes the image
// texture, every other slot a named texture of that name (rhi::set_named_texture) when there is
// one, else the preset's own. An ImageFrames keeps the image name (up to 27 characters) and the
// rectangle of the image's first frame; its frame layout is never below 1 x 1 (values below 1 that
// a file or a caller gives are raised to 1). Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/ShortName.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"

namespace tarnel::cam {
class Camera;
}
namespace tarnel::da {
class Node;
class Tree;
} // namespace tarnel::da
namespace tarnel::viz3 {
class MaterialPreset;
}

namespace tarnel::vfx {

struct ParticleVertex {
    f32 x, y, z;
    f32 u, v;
    u32 color; // R in bits 0-7 .. A in bits 24-31
};
static_assert(sizeof(ParticleVertex) == 24);

enum Blending : i32 { BlendOpaque = 0, BlendAlpha = 1, BlendAdditive = 2 };

// The billboard renderer's material set ("vfx" until replaced; the game sets "soft-particle").
void set_material_set(const ShortName& name);
const ShortName& material_set();
// The ribbon's own material set: always "vfx".
const ShortName& ribbon_material_set();

// The camera the renderers orient against (the mission stage sets its own).
void set_render_camera(cam::Camera* camera);
cam::Camera* render_camera();

// "opaque", "alpha", "additive"; any other value asserts "preset" and answers "".
const char* blending_preset_name(i32 blending);

struct PresetBinding {
    Array<rhi::Packet> packets;
    viz3::MaterialPreset* preset = nullptr;
    rhi::Handle built_for = rhi::InvalidHandle;
    rhi::Handle texture_set = rhi::InvalidHandle;
    u32 texture_set_builds = 0;
    // The named textures (rhi::named_textures) the set took, by name: one published again (the
    // depth target made anew) makes the set stale.
    struct TakenTexture {
        u32 name_id = 0;
        rhi::Handle texture = rhi::InvalidHandle;
    };
    TakenTexture taken[rhi::MaxTextureSetSlots];
    u32 taken_count = 0;

    PresetBinding() = default;
    PresetBinding(const PresetBinding&) = delete;
    PresetBinding& operator=(const PresetBinding&) = delete;
    ~PresetBinding() { release(); }

    // False when the preset is the current one (nothing changes); else the old packets go back,
    // and a found preset gets one reset packet per pass, filled from that pass.
    bool set_preset(const ShortName& set, const ShortName& name);
    // The preset's packets give back their fills, the texture set is released.
    void release();
    void release_texture_set();
    // The pass of that name, or -1 (no preset, no such pass).
    i32 find_pass(const ShortName& pass) const;
    // Rebuilds the texture set when it is stale for image_texture or a named texture it took was
    // published again (see the contract).
    void update_texture_set(const ShortName& pass, rhi::Handle image_texture);
    bool named_textures_changed() const;
    // A pass parameter on every pass's packet.
    void set_param(const char* name, const void* value);
};

struct ImageFrames {
    CharBuffer<32> image_name;
    bool animation = false;
    bool random_frame = false;
    i32 col_count = 1;
    i32 row_count = 1;
    float ani_rate = 0.0f;
    rhi::Handle texture = rhi::InvalidHandle;
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;

    // The "null" texture with the rectangle (0, 0)-(1, 1).
    void reset_image();
    // The image of image_name (empty: "null"); a name whose first frame has no texture keeps the
    // current texture and rectangle.
    void load_image();
    // "img_animation", "img_random_frame", "img_col_count", "img_row_count", "img_ani_rate".
    void load_animation(const da::Node* node);
    bool save_animation(da::Tree* tree, u32 node_id) const;
    // Frame layout raised to at least 1 x 1 and a rate to at least 0.
    void sanitize();
    // The rectangle drawn for a particle of that age fraction, life duration and seed: the whole
    // image without animation, else the flip-book frame with v0 and v1 exchanged.
    void frame_rect(float age, float life, u32 seed, float& ou0, float& ov0, float& ou1, float& ov1) const;
};

// The texture of the loaded "Texture3" of that name, else InvalidHandle.
rhi::Handle texture_by_name(const char* name);

// bytes of dynamic vertex memory at stride 24: the mapped address and the first vertex index, or
// null after logging "failed to alloc %s bytes for particles\n" on "vfx".
ParticleVertex* alloc_particle_vertices(u32 bytes, u32* base_vertex);

// Fills the pass's packet for vertex_count vertices at base_vertex of the dynamic buffer and
// appends it to the blended list (growth step 1024).
void append_particle_packet(PresetBinding& binding, i32 pass_i, u32 base_vertex, u32 primitive_type,
                            u32 primitive_count, Array<rhi::Packet>* blended);

// The colour packed as the vertex carries it, each component clamped to 0..1 and truncated (as
// Color packs); a value that is not a number packs as 0.
inline u32 pack_particle_byte(float v)
{
    if (!(v > 0.0f))
        return 0u;
    return v >= 1.0f ? 255u : u32(v * 255.0f);
}
inline u32 pack_particle_color(float r, float g, float b, float a)
{
    return pack_particle_byte(r) | pack_particle_byte(g) << 8 | pack_particle_byte(b) << 16 |
           pack_particle_byte(a) << 24;
}

} // namespace tarnel::vfx
