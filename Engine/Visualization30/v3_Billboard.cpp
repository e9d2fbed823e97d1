// Billboards: vertices, the variant and preset paths, the named-texture table.
#include "Engine/Visualization30/v3_Billboard.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/v3_MaterialPreset.h"
#include "Engine/Visualization30/v3_MaterialSet.h"

#include <cstring>

namespace tarnel::viz3 {

namespace {

struct BillboardNamedTexture {
    ShortName name;
    rhi::Handle texture;
};

DynArray<BillboardNamedTexture>& billboard_named_textures()
{
    static DynArray<BillboardNamedTexture> table;
    return table;
}

void billboard_write_vertex(BillboardVertex& v, const Vector3& p, float cx, float cy, float cz, float u, float t,
                            u32 color)
{
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
    v.corner[0] = cx;
    v.corner[1] = cy;
    v.corner[2] = cz;
    v.uv[0] = u;
    v.uv[1] = t;
    v.color = color;
}

} // namespace

BillboardMaterial& Billboard::shared_material()
{
    static BillboardMaterial material("billboard");
    return material;
}

Billboard::Billboard()
{
    clear_frame_animation(_animation);
}

Billboard::~Billboard()
{
    release_preset_packets();
    release_texture_set();
}

const HString& Billboard::type_name() const
{
    static const HString name("viz3.Billboard");
    return name;
}

void Billboard::bounding_sphere(core::Sphere& out)
{
    out = core::Sphere(world_position(), 0.707f * (_width > _height ? _width : _height));
}

void Billboard::bounding_box(AABB& out)
{
    const Vector3 c = world_position();
    const Vector3 h(_width * 0.5f, _height * 0.5f, 0.1f);
    out.min_pt = c - h;
    out.max_pt = c + h;
}

void Billboard::set_image(const char* name)
{
    _image.construct(name);
    if (_variant == nullptr)
        set_blending(2);
}

void Billboard::set_blending(u32 mode)
{
    _variant = shared_material().variant(mode, &_variant_refused);
}

void Billboard::set_color(const Color& color)
{
    _color = color;
    update_packed_color();
}

void Billboard::set_opacity(float x)
{
    _opacity = clamp_opacity(x);
    update_packed_color();
}

void Billboard::set_animation(i32 type, float frames_per_second)
{
    program_frame_animation(_animation, type, frames_per_second, _image.frame_count());
}

void Billboard::set_preset(const char* material_set, const char* preset)
{
    MaterialPreset* found =
        MaterialSet::find_preset(ShortName(material_set ? material_set : ""), ShortName(preset ? preset : ""));
    if (found == nullptr) {
        // The packets keep their elements, but what the former preset's fills took goes back.
        release_preset_packets();
        _preset = nullptr;
        return;
    }
    // The former preset's packets give back what its fills took before they are refilled.
    release_preset_packets();
    _preset = found;
    _binding = NoBinding;
    const u32 n = found->binding_count();
    _packets.resize(n);
    for (u32 i = 0; i < n; ++i) {
        _packets[i].reset();
        found->apply_pass(found->pass(i).name, _packets[i]);
    }
    // The next prepare releases the old set and builds the new one.
    _bound_texture = rhi::InvalidHandle;
}

void Billboard::release_preset_packets()
{
    if (_preset == nullptr)
        return;
    for (u32 i = 0; i < _packets.count() && i < _preset->binding_count(); ++i)
        _preset->release_pass(i, _packets[i]);
    _preset = nullptr;
    _binding = NoBinding;
}

void Billboard::clear_preset()
{
    release_preset_packets();
    _preset = nullptr;
    release_texture_set();
    _bound_texture = rhi::InvalidHandle;
}

void Billboard::set_param(const char* name, const float* values)
{
    if (_preset == nullptr)
        return;
    for (u32 i = 0; i < _preset->binding_count() && i < _packets.count(); ++i)
        _preset->set_pass_param(i, name, values, _packets[i]);
}

void Billboard::set_named_texture(const char* name, rhi::Handle texture)
{
    DynArray<BillboardNamedTexture>& table = billboard_named_textures();
    const ShortName key(name);
    for (BillboardNamedTexture& e : table)
        if (e.name.id() == key.id()) {
            e.texture = texture;
            return;
        }
    table.push_back(BillboardNamedTexture{key, texture});
}

void Billboard::set_orientation_constants(cam::Camera& camera, GlobalParamSetter setter)
{
    set_billboard_axes(camera, setter != nullptr ? setter : &Material::set_global_param);
}

void Billboard::release_texture_set()
{
    if (_texture_set != rhi::InvalidHandle)
        rhi::release_texture_set(_texture_set);
    _texture_set = rhi::InvalidHandle;
    _taken_count = 0;
}

bool Billboard::texture_set_stale(const rhi::TextureFrame& frame) const
{
    if (_bound_texture != frame.texture)
        return true;
    if (_taken_count == 0)
        return false;
    const DynArray<BillboardNamedTexture>& table = billboard_named_textures();
    for (u32 i = 0; i < _taken_count; ++i)
        if (_taken[i].entry >= table.count() || table[_taken[i].entry].texture != _taken[i].texture)
            return true;
    return false;
}

void Billboard::rebuild_texture_set(const ShortName& pass, const rhi::TextureFrame& frame)
{
    release_texture_set();
    rhi::TextureSetDesc desc;
    _preset->find_texture_set_desc(pass, desc);
    const DynArray<BillboardNamedTexture>& table = billboard_named_textures();
    const u32 albedo = ShortName("Albedo").id();
    const u32 slots = desc.count < rhi::MaxTextureSetSlots ? desc.count : rhi::MaxTextureSetSlots;
    for (u32 s = 0; s < slots; ++s) {
        if (desc.name[s].id() == albedo) {
            desc.texture[s] = frame.texture;
            continue;
        }
        for (u32 e = 0; e < table.count(); ++e)
            if (table[e].name.id() == desc.name[s].id()) {
                desc.texture[s] = table[e].texture;
                if (_taken_count < MaxTakenTextures)
                    _taken[_taken_count++] = TakenTexture{e, table[e].texture};
                break;
            }
    }
    _texture_set = rhi::acquire_texture_set(desc);
    _bound_texture = frame.texture;
    ++_texture_set_builds;
}

void Billboard::write_vertices(BillboardVertex* out)
{
    write_vertices(out, current_frame());
}

void Billboard::write_vertices(BillboardVertex* out, const rhi::TextureFrame& f)
{
    write_quad(out, world_position(), f);
}

inline void Billboard::write_quad(BillboardVertex* out, const Vector3& p, const rhi::TextureFrame& f) const
{
    const float hw = _width * 0.5f, hh = _height * 0.5f;
    const float top = hh - _pivot.y, bottom = -hh - _pivot.y, z = _pivot.z;
    const float ua = f.left, va = f.top, ub = f.right, vb = f.bottom;
    // Texture coordinates of top-left, top-right, bottom-right and bottom-left.
    float uv[4][2];
    if (f.rotated & 1) {
        const float r[4][2] = {{ua, vb}, {ua, va}, {ub, va}, {ub, vb}};
        std::memcpy(uv, r, sizeof(uv));
    } else {
        const float r[4][2] = {{ua, va}, {ub, va}, {ub, vb}, {ua, vb}};
        std::memcpy(uv, r, sizeof(uv));
    }
    const u32 c = _packed_color;
    // Each vertex is written from registers: the dynamic buffer is the device's mapped memory,
    // which is not read back.
    billboard_write_vertex(out[0], p, -hw, top, z, uv[0][0], uv[0][1], c);
    billboard_write_vertex(out[1], p, hw, top, z, uv[1][0], uv[1][1], c);
    billboard_write_vertex(out[2], p, hw, bottom, z, uv[2][0], uv[2][1], c);
    billboard_write_vertex(out[3], p, -hw, top, z, uv[0][0], uv[0][1], c);
    billboard_write_vertex(out[4], p, hw, bottom, z, uv[2][0], uv[2][1], c);
    billboard_write_vertex(out[5], p, -hw, bottom, z, uv[3][0], uv[3][1], c);
}

inline u32 Billboard::preset_packet_count() const
{
    const u32 n = _preset->binding_count();
    return n < _packets.count() ? n : _packets.count();
}

const rhi::Packet* Billboard::find_preset_packet(const ShortName& pass)
{
    const u32 n = preset_packet_count();
    u32 binding = 0;
    while (binding < n && _preset->pass(binding).name.id() != pass.id())
        ++binding;
    if (binding == n)
        return nullptr;
    if (binding < NoBinding) {
        _binding = u8(binding);
        _binding_pass = pass.id();
    }
    return _packets.data() + binding;
}

void Billboard::refresh_texture_set(const ShortName& pass, const rhi::TextureFrame& frame)
{
    if (texture_set_stale(frame))
        rebuild_texture_set(pass, frame);
}

rhi::Packet* Billboard::variant_packet(const ShortName& pass, const rhi::TextureFrame& frame)
{
    BillboardMaterial& shared = shared_material();
    if (shared.material() == nullptr) {
        TARNEL_ASSERT_MSG(shared.material() != nullptr, "_DefaultMat");
        return nullptr;
    }
    if (_variant == nullptr) {
        // A blend mode the loaded material cannot give (its package damaged, as the material
        // said) draws nothing without a report; no variant otherwise is the caller's mistake.
        if (!_variant_refused)
            TARNEL_ASSERT_MSG(_variant != nullptr, "_mat_var");
        return nullptr;
    }
    // A pass the material does not have (the deferred pipeline's shadow and G-buffer passes)
    // draws nothing, as with a preset.
    u32 pass_i = 0;
    while (pass_i < _variant->pass_count() && _variant->pass(pass_i)->name.id() != pass.id())
        ++pass_i;
    if (pass_i == _variant->pass_count())
        return nullptr;
    rhi::Packet* packet = _variant_packets.packet(_variant, pass);
    if (packet == nullptr)
        return nullptr;
    packet->texture_set = frame.texture_set;
    packet->sampler_state = shared.sampler_state();
    packet->depth_stencil_state = shared.depth_stencil_state();
    return packet;
}

void Billboard::prepare(const ShortName& pass, Array<rhi::Packet>* opaque, Array<rhi::Packet>* blended)
{
    (void)opaque;
    if (blended == nullptr)
        return;
    const rhi::TextureFrame& frame = current_frame();

    const rhi::Packet* packet;
    if (_preset != nullptr) {
        // A billboard drawn every frame in the same pass finds its binding without a search.
        packet = _binding < preset_packet_count() && _binding_pass == pass.id() ? _packets.data() + _binding
                                                                                : find_preset_packet(pass);
        if (packet == nullptr)
            return;
        if (_bound_texture != frame.texture || _taken_count != 0)
            refresh_texture_set(pass, frame);
    } else {
        packet = variant_packet(pass, frame);
        if (packet == nullptr)
            return;
    }

    // The process-wide instance, looked up once.
    static rhi::DynamicData& dd = rhi::dynamic_data();
    const i32 offset = dd.alloc_vertices(VertexCount * sizeof(BillboardVertex), sizeof(BillboardVertex));
    if (offset < 0)
        return;
    // An allocation is made only in a mapped slot: the current slot holds its base and buffer.
    const rhi::DynamicData::Slot* slot = dd.vertex_slot(dd.current_vertex_slot());
    if (slot == nullptr || slot->base == nullptr)
        return;
    // A root node whose world transform is current is read in place, in the node's first line.
    write_quad(reinterpret_cast<BillboardVertex*>(slot->base + offset), world_position(), frame);

    // Appended unwritten and copied whole here (a copy of the packet's known size, not the list's
    // copy of any count of elements); the draw's own fields then go on the copy, written once.
    const i32 at = blended->append(1, nullptr, 1024);
    if (at < 0)
        return;
    rhi::Packet& drawn = blended->data()[at];
    drawn = *packet;
    drawn.stream_count = 1;
    drawn.streams[0] = slot->buffer;
    drawn.base_vertex = (u32)offset / sizeof(BillboardVertex);
    drawn.primitive_type = 1;
    drawn.primitive_count = 2;
    // From the source: the copy's field was just stored, and reading it back waits for that store.
    drawn.flags = packet->flags | 1u;
    // The packet keeps the texture set its fill took; what is drawn carries the billboard's own.
    if (_preset != nullptr)
        drawn.texture_set = _texture_set;
}

} // namespace tarnel::viz3
