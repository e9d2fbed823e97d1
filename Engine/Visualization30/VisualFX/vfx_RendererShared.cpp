// The drawing renderers' shared pieces: settings, presets and packets, texture sets, images,
// dynamic vertex memory.
#include "Engine/Visualization30/VisualFX/vfx_RendererShared.h"

#include "Core/base/StringUtil.h"
#include "Core/da/da_Config.h"
#include "Core/da/da_Utility.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_MaterialSet.h"

namespace tarnel::vfx {

namespace {

// Billboards and ribbons have separate set names, so set_material_set cannot affect ribbons.
struct RendererSettings {
    ShortName material_set{"vfx"};
    ShortName ribbon_set{"vfx"};
    cam::Camera* camera = nullptr;
};

RendererSettings& renderer_settings()
{
    static RendererSettings s;
    return s;
}

} // namespace

// Only stores the name. A binding that already holds a preset keeps it until its set_preset runs
// again.
void set_material_set(const ShortName& name)
{
    renderer_settings().material_set = name;
}
const ShortName& material_set()
{
    return renderer_settings().material_set;
}
const ShortName& ribbon_material_set()
{
    return renderer_settings().ribbon_set;
}
void set_render_camera(cam::Camera* camera)
{
    renderer_settings().camera = camera;
}
cam::Camera* render_camera()
{
    return renderer_settings().camera;
}

const char* blending_preset_name(i32 blending)
{
    switch (blending) {
    case BlendOpaque: return "opaque";
    case BlendAlpha: return "alpha";
    case BlendAdditive: return "additive";
    default: break;
    }
    // This local exists only to make the assertion fail under the name "preset".
    const char* preset = nullptr;
    TARNEL_ASSERT(preset);
    return "";
}

// ---- PresetBinding

bool PresetBinding::set_preset(const ShortName& set, const ShortName& name)
{
    viz3::MaterialPreset* found = viz3::MaterialSet::find_preset(set, name);
    // The null test matters: a preset that is not found must go on to release the old one, even
    // though null equals an empty binding's preset.
    if (found == preset && found != nullptr)
        return false;
    // Must run before preset is overwritten, because the old packets can only be given back
    // through the old preset.
    release();
    if (found == nullptr)
        return true;
    preset = found;
    const u32 n = found->pass_count();
    if (!packets.resize(n)) {
        // Without packets the binding counts as empty. The answer is still true, since the old
        // preset is already gone.
        preset = nullptr;
        return true;
    }
    for (u32 i = 0; i < n; ++i) {
        packets[i].reset();
        found->apply_pass(found->pass(i).name, packets[i]);
        // The fill's own texture set goes back at once: the packet carries the set built here.
        if (packets[i].texture_set != rhi::InvalidHandle) {
            rhi::release_texture_set(packets[i].texture_set);
            packets[i].texture_set = rhi::InvalidHandle;
        }
    }
    return true;
}

void PresetBinding::release()
{
    if (preset != nullptr) {
        // Both counts bound the loop, so neither the packets nor the passes are indexed past their
        // end.
        for (u32 i = 0; i < packets.count() && i < preset->pass_count(); ++i) {
            packets[i].texture_set = rhi::InvalidHandle; // held by this binding, not the fill
            preset->release_pass(i, packets[i]);
        }
    }
    preset = nullptr;
    // Cleared only after release_pass has seen each packet.
    packets.clear();
    release_texture_set();
}

// The handle, the image it was built for and the list of taken textures describe one set and are
// reset together; the next update_texture_set then has to build.
void PresetBinding::release_texture_set()
{
    if (texture_set != rhi::InvalidHandle)
        rhi::release_texture_set(texture_set);
    texture_set = rhi::InvalidHandle;
    built_for = rhi::InvalidHandle;
    taken_count = 0;
}

i32 PresetBinding::find_pass(const ShortName& pass) const
{
    if (preset == nullptr)
        return -1;
    // The index returned is used on packets as well as passes, so the smaller count limits the
    // search.
    const u32 n = preset->pass_count() < packets.count() ? preset->pass_count() : packets.count();
    for (u32 i = 0; i < n; ++i)
        if (preset->pass(i).name.id() == pass.id())
            return i32(i);
    return -1;
}

bool PresetBinding::named_textures_changed() const
{
    // Compares the handles remembered at build time with the current list, matching by name id.
    // Only slots filled from a named texture are in taken; the image is tracked by built_for
    // instead.
    u32 named_count = 0;
    const rhi::NamedTexture* named = rhi::named_textures(&named_count);
    for (u32 t = 0; t < taken_count; ++t)
        for (u32 e = 0; e < named_count; ++e)
            if (named[e].name.id() == taken[t].name_id && named[e].texture != taken[t].texture)
                return true;
    return false;
}

// Does nothing while the set is still valid, so it can be called on each draw. The pass supplies
// the slot names and the default textures when a build is needed.
void PresetBinding::update_texture_set(const ShortName& pass, rhi::Handle image_texture)
{
    if (preset == nullptr ||
        (texture_set != rhi::InvalidHandle && built_for == image_texture && !named_textures_changed()))
        return;
    release_texture_set();
    rhi::TextureSetDesc desc;
    preset->find_texture_set_desc(pass, desc);
    u32 named_count = 0;
    const rhi::NamedTexture* named = rhi::named_textures(&named_count);
    taken_count = 0;
    static const ShortName albedo("Albedo");
    // The clamp also protects taken, which has MaxTextureSetSlots entries: each slot adds at most
    // one, because the inner loop stops at its first match.
    const u32 slots = desc.count < rhi::MaxTextureSetSlots ? desc.count : rhi::MaxTextureSetSlots;
    for (u32 s = 0; s < slots; ++s) {
        if (desc.name[s].id() == albedo.id()) {
            desc.texture[s] = image_texture;
            continue;
        }
        // A slot without a match keeps the texture that the preset's description gave it.
        for (u32 e = 0; e < named_count; ++e)
            if (named[e].name.id() == desc.name[s].id()) {
                desc.texture[s] = named[e].texture;
                taken[taken_count++] = {named[e].name.id(), named[e].texture};
                break;
            }
    }
    // The packets are not touched here; append_particle_packet copies the new handle into the
    // packet it sends.
    texture_set = rhi::acquire_texture_set(desc);
    built_for = image_texture;
    ++texture_set_builds;
}

void PresetBinding::set_param(const char* name, const void* value)
{
    if (preset == nullptr)
        return;
    // The value goes into the packets, so it is lost when a preset change rebuilds them and must
    // then be set again.
    for (u32 i = 0; i < packets.count() && i < preset->pass_count(); ++i)
        preset->set_pass_param(i, name, value, packets[i]);
}

// ---- ImageFrames

rhi::Handle texture_by_name(const char* name)
{
    const rhi::Texture3* t = rhi::Texture_ref::by_name(name).resolve();
    return t != nullptr ? t->handle() : rhi::InvalidHandle;
}

void ImageFrames::reset_image()
{
    texture = texture_by_name("null");
    u0 = 0.0f;
    v0 = 0.0f;
    u1 = 1.0f;
    v1 = 1.0f;
}

void ImageFrames::load_image()
{
    if (image_name.length() == 0) {
        reset_image();
        return;
    }
    rhi::TextureImage image;
    // Both early returns come before any assignment, so the texture and its rectangle change
    // together or not at all.
    if (image.construct(image_name.c_str()) == 0)
        return;
    const rhi::TextureFrame& f = image.frame(0);
    if (f.texture == rhi::InvalidHandle)
        return;
    texture = f.texture;
    u0 = f.left;
    v0 = f.top;
    u1 = f.right;
    v1 = f.bottom;
}

// The counts are used as divisors in frame_rect, hence the minimum of 1.
void ImageFrames::sanitize()
{
    if (col_count < 1)
        col_count = 1;
    if (row_count < 1)
        row_count = 1;
    // Written as a negated comparison so that a rate that is not a number also becomes 0.
    if (!(ani_rate >= 0.0f))
        ani_rate = 0.0f;
}

void ImageFrames::load_animation(const da::Node* node)
{
    da::Utility::get_bool(node, "img_animation", &animation);
    da::Utility::get_bool(node, "img_random_frame", &random_frame);
    da::Utility::get_int(node, "img_col_count", &col_count);
    da::Utility::get_int(node, "img_row_count", &row_count);
    da::Utility::get_float(node, "img_ani_rate", &ani_rate);
    // Runs after all reads, so values from the node are corrected before frame_rect uses them.
    sanitize();
}

// The chain stops at the first failed write; keys written before it stay in the tree.
bool ImageFrames::save_animation(da::Tree* tree, u32 node_id) const
{
    return da::Utility::set_bool(tree, node_id, "img_animation", animation) &&
           da::Utility::set_bool(tree, node_id, "img_random_frame", random_frame) &&
           da::Utility::set_int(tree, node_id, "img_col_count", col_count) &&
           da::Utility::set_int(tree, node_id, "img_row_count", row_count) &&
           da::Utility::set_float(tree, node_id, "img_ani_rate", ani_rate);
}

// Frames run left to right, then row by row, and wrap. Example: 4 columns, 2 rows, rate 10, life
// 2, age 0.5 and no random start give step 10, and 10 % 8 is frame 2. On a whole image that is u
// 0.5 to 0.75 in row 0, with v returned as 0.5 and 0.
void ImageFrames::frame_rect(float age, float life, u32 seed, float& ou0, float& ov0, float& ou1, float& ov1) const
{
    ou0 = u0;
    ov0 = v0;
    ou1 = u1;
    ov1 = v1;
    if (!animation)
        return;
    // The fields are public and may be set without sanitize, so the division is guarded again.
    const u32 cols = col_count > 0 ? u32(col_count) : 1u;
    const u32 rows = row_count > 0 ? u32(row_count) : 1u;
    const u32 frames = cols * rows;
    const float du = (u1 - u0) / float(cols);
    const float dv = (v1 - v0) / float(rows);
    // Age is a fraction of the life, so age times life is the time lived and the rate counts
    // frames per unit of it.
    const float lived = age * life * ani_rate;
    // Negative or not-a-number lives show the first frame; huge ones stay within the counter.
    const u32 step = lived > 0.0f ? (lived < 4294967040.0f ? u32(lived) : 0xFFFFFF00u) : 0u;
    const u32 first = random_frame ? seed % frames : 0u;
    // Added in 64 bits, because a step near the 32-bit limit plus the starting frame could wrap.
    const u32 frame = u32((u64(step) + first) % frames);
    ou0 = u0 + float(frame % cols) * du;
    ov0 = v0 + float(frame / cols) * dv;
    ou1 = ou0 + du;
    ov1 = ov0 + dv;
    // The exchange applies to animated images only; the early return above leaves v as loaded.
    const float t = ov0;
    ov0 = ov1;
    ov1 = t;
}

// ---- Vertex memory and packets

ParticleVertex* alloc_particle_vertices(u32 bytes, u32* base_vertex)
{
    rhi::DynamicData& dd = rhi::dynamic_data();
    // An uninitialised buffer is treated like a failed allocation, so both end in the one error
    // path.
    const i32 offset = dd.is_inited() ? dd.alloc_vertices(bytes, sizeof(ParticleVertex)) : -1;
    u8* base = offset >= 0 ? dd.vertex_base() : nullptr;
    if (base == nullptr) {
        char grouped[64];
        log::error("vfx", "failed to alloc %s bytes for particles\n",
                   core::StringUtil::format_grouped(i64(bytes), '\'', grouped));
        return nullptr;
    }
    *base_vertex = u32(offset) / sizeof(ParticleVertex);
    // base_vertex is written only on success. The division is exact when the offset is aligned to
    // the vertex stride requested above.
    return reinterpret_cast<ParticleVertex*>(base + offset);
}

void append_particle_packet(PresetBinding& binding, i32 pass_i, u32 base_vertex, u32 primitive_type,
                            u32 primitive_count, Array<rhi::Packet>* blended)
{
    // The pass's packet is reused by each draw: the fields below are overwritten while the
    // material state from set_preset stays.
    rhi::Packet& p = binding.packets[u32(pass_i)];
    p.stream_count = 1;
    p.streams[0] = rhi::dynamic_data().vertex_buffer();
    p.base_vertex = base_vertex;
    p.primitive_type = primitive_type;
    p.primitive_count = primitive_count;
    p.cull_mode = 0;
    p.texture_set = binding.texture_set;
    // The list gets a copy, so the next draw may refill the packet. Without a list the packet is
    // filled but not queued.
    if (blended != nullptr)
        blended->push_back(p, 1024);
}

} // namespace tarnel::vfx
