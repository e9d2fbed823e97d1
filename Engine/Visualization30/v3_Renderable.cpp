/*
 * Turns a material variant into one render packet per pass and lets callers fill those packets
 * with geometry, textures, states and parameters. A material has to be assigned first, because
 * set_material creates the pass entries the other setters write into. Geometry, cull mode, pass
 * field and parameters go to every pass, while textures, sampler state and depth-stencil state go
 * to pass 0 only. Vertex buffers and layout ids are shared by all renderables and are made when a
 * geometry is first applied. Releasing a material hands back what the packets hold and forgets the
 * geometry too.
 */
#include "Engine/Visualization30/v3_Renderable.h"

#include "Core/base/SimpleConfig.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"
#include "Driver/RHI-Common/rhi_VertexLayout.h"
#include "Engine/Visualization30/v3_Material.h"
#include "Engine/Visualization30/v3_MaterialVariant.h"

namespace tarnel::viz3 {
namespace {

// The program's shared geometry: made on first use, kept until the program ends.
struct RenderableGeometry {
    rhi::Handle fullscreen_vb[2] = {rhi::InvalidHandle, rhi::InvalidHandle}; // normal, flipped v
    // Zero means not interned yet; renderable_layout tests for it and fills the id in place.
    u32 fullscreen_layout = 0;
    rhi::Handle quad_vb = rhi::InvalidHandle;
    u32 quad_layout = 0;
    rhi::Handle box_vb = rhi::InvalidHandle;
    u32 box_layout = 0;
};

RenderableGeometry& renderable_geometry()
{
    static RenderableGeometry g;
    return g;
}

// The two triangles of the rectangle.
constexpr f32 renderable_rect[6][3] = {{-1, 1, 0}, {1, 1, 0}, {1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}};

// The twelve triangles of the cube from -0.5 to 0.5, as signs per vertex.
constexpr i8 renderable_box_signs[36][3] = {
    {-1, -1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},   {1, -1, -1}, // z = -0.5
    {1, -1, -1},  {1, 1, -1},  {1, -1, 1},  {1, 1, -1},  {1, 1, 1},    {1, -1, 1},  // x = +0.5
    {1, -1, 1},   {1, 1, 1},   {-1, -1, 1}, {1, 1, 1},   {-1, 1, 1},   {-1, -1, 1}, // z = +0.5
    {-1, -1, 1},  {-1, 1, 1},  {-1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, // x = -0.5
    {-1, 1, -1},  {-1, 1, 1},  {1, 1, -1},  {-1, 1, 1},  {1, 1, 1},    {1, 1, -1},  // y = +0.5
    {-1, -1, -1}, {1, -1, -1}, {-1, -1, 1}, {1, -1, -1}, {1, -1, 1},   {-1, -1, 1}, // y = -0.5
};

// A vertex buffer that could not be made (its pool is full or the device refused it) is said
// once per geometry; the packets then draw nothing.
void renderable_check_vb(rhi::Handle vb, const char* geometry)
{
    // One bit per geometry, chosen by the first letter of its name: "full-screen" gives 1, "quad"
    // gives 2, anything else 4. Both full-screen buffers share a bit, so only the first failure of
    // the two is logged. A new geometry needs a first letter and a bit of its own, or its message
    // is swallowed once the box has failed.
    static u32 said = 0;
    const u32 bit = 1u << (geometry[0] == 'f' ? 0 : geometry[0] == 'q' ? 1 : 2);
    if (vb == rhi::InvalidHandle && (said & bit) == 0) {
        said |= bit;
        log::error(Renderable::Channel, "no vertex buffer for the %s geometry (pool full?), drawing nothing with it\n",
                   geometry);
    }
}

rhi::Handle renderable_fullscreen_vb(bool flip_v)
{
    rhi::Handle& vb = renderable_geometry().fullscreen_vb[flip_v ? 1 : 0];
    // A failed creation leaves the handle invalid, so the next request tries again; only the log
    // message is limited to once.
    if (vb == rhi::InvalidHandle) {
        // a is the v coordinate of the upper edge (y = 1) and b that of the lower edge. Unflipped,
        // the corner (-1, 1) gets uv (0, 0) and (1, -1) gets (1, 1); flipped, they get (0, 1) and
        // (1, 0).
        const f32 a = flip_v ? 1.0f : 0.0f, b = flip_v ? 0.0f : 1.0f;
        const f32 uv[6][2] = {{0, a}, {1, a}, {1, b}, {0, a}, {1, b}, {0, b}};
        f32 data[6][5];
        for (u32 v = 0; v < 6; ++v) {
            for (u32 k = 0; k < 3; ++k)
                data[v][k] = renderable_rect[v][k];
            data[v][3] = uv[v][0];
            data[v][4] = uv[v][1];
        }
        // 20 bytes per vertex: three position floats and two texture coordinates, in the order
        // renderable_layout adds them. Six vertices make 120 bytes.
        vb = rhi::create_vertex_buffer(rhi::BufferDesc(sizeof(data), 20));
        if (vb != rhi::InvalidHandle)
            rhi::write_vertex_buffer(vb, data, 0, sizeof(data));
    }
    renderable_check_vb(vb, "full-screen");
    return vb;
}

rhi::Handle renderable_quad_vb()
{
    rhi::Handle& vb = renderable_geometry().quad_vb;
    if (vb == rhi::InvalidHandle) {
        // Positions alone, three floats or 12 bytes per vertex, so this buffer must go with the
        // layout made without texture coordinates.
        vb = rhi::create_vertex_buffer(rhi::BufferDesc(sizeof(renderable_rect), 12));
        if (vb != rhi::InvalidHandle)
            rhi::write_vertex_buffer(vb, renderable_rect, 0, sizeof(renderable_rect));
    }
    renderable_check_vb(vb, "quad");
    return vb;
}

rhi::Handle renderable_box_vb()
{
    rhi::Handle& vb = renderable_geometry().box_vb;
    if (vb == rhi::InvalidHandle) {
        f32 data[36][3];
        // Scales signs to corners: {-1, 1, -1} becomes (-0.5, 0.5, -0.5).
        for (u32 v = 0; v < 36; ++v)
            for (u32 k = 0; k < 3; ++k)
                data[v][k] = 0.5f * renderable_box_signs[v][k];
        rhi::BufferDesc desc(sizeof(data), 12);
        desc.initial_data = data;
        vb = rhi::create_vertex_buffer(desc);
    }
    renderable_check_vb(vb, "box");
    return vb;
}

// The interned layout of positions, with texture coordinates when asked.
u32 renderable_layout(u32& id, bool texcoords)
{
    // The id is a reference into the shared geometry record, so the layout is built once per
    // geometry and later calls return the stored number.
    if (id == 0) {
        rhi::VertexLayout layout;
        layout.add_stream(rhi::VertexLayout::VertexData);
        layout.add_element(rhi::VertexLayout::Position, 0, rhi::VertexLayout::Float, 3);
        if (texcoords)
            layout.add_element(rhi::VertexLayout::TexCoord, 0, rhi::VertexLayout::Float, 2);
        id = rhi::VertexLayout::intern(layout);
    }
    return id;
}

} // namespace

Renderable::Renderable(const char* name) : _name(name) {}

Renderable::~Renderable()
{
    // Without this test, destroying a renderable that never got a material would raise the
    // assertion in release.
    if (material_assigned())
        release();
}

bool Renderable::check_material() const
{
    if (material_assigned())
        return true;
    // A refused material was already logged by set_material, so the calls that follow fail
    // quietly. The assertion is kept for callers that never assigned one.
    if ((_flags & flagMatRefused) == 0)
        core::report_assertion("_mat_assigned", "", __FILE__, __LINE__, false);
    return false;
}

// Chooses a variant by a signature holding one value hash per pin, then rebuilds the pass entries
// from it. Both failure paths return before anything is released, so a material assigned earlier
// stays in use with its packets intact; only the refused flag is added.
void Renderable::set_material(const ShortName& material_name, const char* pin_settings)
{
    Material* material = Material::find(material_name);
    if (material == nullptr) {
        log::error(Channel, "unknown material \"%s\"\n", material_name.c_str());
        _flags |= flagMatRefused;
        return;
    }
    const MaterialDef& def = material->definition();
    u32 signature[MaterialVariant::MaxSignature];
    const u32 pins = def.pin.count() < MaterialVariant::MaxSignature ? def.pin.count() : MaterialVariant::MaxSignature;
    // Every pin starts at its default value, so pins that pin_settings omits, or gives an invalid
    // value for, still have a defined entry in the signature.
    for (u32 p = 0; p < pins; ++p)
        signature[p] = def.pin[p].def_value.id();
    if (pin_settings != nullptr && pin_settings[0] != 0) {
        core::SimpleConfig settings;
        settings.parse(pin_settings);
        for (u32 p = 0; p < pins; ++p) {
            const MaterialDef::Pin& pin = def.pin[p];
            const core::SimpleConfig::Entry* entry = settings.find(pin.uid.c_str());
            if (entry == nullptr)
                continue;
            // Settings are compared by hash with the values the pin declares. An undeclared value
            // is logged and the default stays, so one bad setting does not refuse the whole
            // material.
            const u32 hash = core::hash_string(entry->value.c_str());
            bool matched = false;
            for (const MaterialDef::Value& v : pin.value)
                matched = matched || v.define.id() == hash;
            if (matched)
                signature[p] = hash;
            else
                log::error(Channel, "invalid value \"%s\" for pin \"%s\"\n", entry->value.c_str(), pin.uid.c_str());
        }
    }
    // No variant: the material's package does not hold what it names (a damaged package, told
    // by the material), not a mistake of the caller's. The renderable stays as it was.
    MaterialVariant* variant = material->get_variant(signature, pins);
    if (variant == nullptr) {
        log::error(Channel, "material \"%s\" has no variant for \"%s\"; it is not assigned\n", material_name.c_str(),
                   _name.c_str());
        _flags |= flagMatRefused;
        return;
    }
    // A material assigned over another gives the old packets' states and buffers back first.
    if (material_assigned())
        release_packets();
    // Replaced only after release_packets, which needs the old variant to give back what that
    // variant put into the packets.
    _variant = variant;
    const u32 count = variant->pass_count();
    TARNEL_ASSERT(count <= MaxPasses);
    // Passes beyond MaxPasses get no entry. The kept ones retain their index, which
    // release_packets, set_param and upload_params rely on to pair entry i with pass i.
    _pass.set_count(count <= MaxPasses ? count : MaxPasses);
    for (u32 i = 0; i < _pass.count(); ++i) {
        const MaterialVariant::Pass* pass = variant->pass(i);
        PassEntry& entry = _pass[i];
        entry.name = pass->name;
        entry.packet.reset();
        variant->fill_packet(*pass, entry.packet);
        entry.packet.marker = _name.c_str();
    }
    _flags = u8((_flags | flagMatAssigned) & ~flagMatRefused);
    // The new packets start without geometry, so the remembered one is stamped on again. Nothing
    // else is carried over: textures, states, cull mode, pass field and parameters set on the old
    // packets must be set again.
    if (geometry_set())
        apply_geometry(_geometry);
}

void Renderable::release_packets()
{
    for (u32 i = 0; i < _pass.count(); ++i) {
        rhi::Packet& p = _pass[i].packet;
        if (p.sampler_state != rhi::InvalidHandle)
            rhi::release_sampler_state(p.sampler_state);
        if (p.depth_stencil_state != rhi::InvalidHandle)
            rhi::release_depth_stencil_state(p.depth_stencil_state);
        if (p.texture_set != rhi::InvalidHandle)
            rhi::release_texture_set(p.texture_set);
        // Cleared before the variant sees the packet, so its release_packet cannot find the three
        // handles just released and release them twice.
        p.sampler_state = p.depth_stencil_state = p.texture_set = rhi::InvalidHandle;
        // Entries follow the variant's passes in order, so entry i is pass i.
        if (const MaterialVariant::Pass* pass = _variant != nullptr ? _variant->pass(i) : nullptr)
            _variant->release_packet(*pass, p);
        p.reset();
    }
    _pass.clear();
}

// After a refusal with no material assigned, this only clears the refused flag and returns without
// an assertion. If an older material survived the refusal, that one is released as usual. Calling
// it with neither raises the assertion in check_material.
void Renderable::release()
{
    const bool refused = (_flags & flagMatRefused) != 0;
    _flags &= u8(~flagMatRefused);
    if (refused && !material_assigned())
        return;
    if (!check_material())
        return;
    release_packets();
    _flags &= u8(~(flagMatAssigned | flagGeomSet));
    _geometry = geomNone;
    _variant = nullptr;
}

// Stamps the shared buffer, layout and primitive count on every pass packet. Callers make sure a
// material is assigned; with no pass entries the geometry would be recorded but reach no packet.
void Renderable::apply_geometry(Geometry geometry)
{
    RenderableGeometry& g = renderable_geometry();
    rhi::Handle vb = rhi::InvalidHandle;
    // Two triangles suit both rectangles; the box overrides this with 12, its 36 vertices divided
    // by three.
    u32 layout = 0, primitives = 2;
    switch (geometry) {
    case geomFullscreen:
    case geomFullscreenFlipped:
        vb = renderable_fullscreen_vb(geometry == geomFullscreenFlipped);
        layout = renderable_layout(g.fullscreen_layout, true);
        break;
    case geomQuad:
        vb = renderable_quad_vb();
        layout = renderable_layout(g.quad_layout, false);
        break;
    case geomBox:
        vb = renderable_box_vb();
        layout = renderable_layout(g.box_layout, false);
        primitives = 12;
        break;
    case geomNone: return;
    }
    // Without its vertex buffer the geometry draws nothing rather than an unbound stream.
    if (vb == rhi::InvalidHandle)
        primitives = 0;
    for (PassEntry& entry : _pass) {
        entry.packet.stream_count = vb != rhi::InvalidHandle ? 1 : 0;
        entry.packet.streams[0] = vb;
        entry.packet.layout_override = layout;
        entry.packet.primitive_type = rhi::primTriangleList;
        entry.packet.primitive_count = primitives;
    }
    // Recorded even when the buffer could not be made, so the next set_material applies this
    // geometry again and thereby retries the creation.
    _geometry = geometry;
    _flags |= flagGeomSet;
}

void Renderable::set_fullscreen_quad(bool flip_v)
{
    if (check_material())
        apply_geometry(flip_v ? geomFullscreenFlipped : geomFullscreen);
}

void Renderable::set_fullscreen_triangle(bool flip_v)
{
    // Uses the same six-vertex rectangle as the quad; no separate triangle buffer exists.
    set_fullscreen_quad(flip_v);
}

void Renderable::set_quad()
{
    if (check_material())
        apply_geometry(geomQuad);
}

void Renderable::set_box()
{
    if (check_material())
        apply_geometry(geomBox);
}

void Renderable::set_texture(rhi::Handle texture)
{
    set_textures(1, &texture);
}

// Replaces the whole texture set of pass 0 rather than merging with it, so textures bound earlier
// have to be passed again. A count above MaxTextures is cut to that limit, and a null array leaves
// the slots as the descriptor initialises them.
void Renderable::set_textures(u32 count, const rhi::Handle* textures)
{
    if (!check_material())
        return;
    TARNEL_ASSERT(count <= MaxTextures);
    rhi::TextureSetDesc desc;
    desc.count = count <= MaxTextures ? count : MaxTextures;
    for (u32 i = 0; i < desc.count && textures != nullptr; ++i)
        desc.texture[i] = textures[i];
    set_texture_set(desc);
}

void Renderable::set_texture_set(const rhi::TextureSetDesc& desc)
{
    if (!check_material() || _pass.count() == 0)
        return;
    // Passes after the first keep the texture set they already have.
    rhi::Packet& p = _pass[0].packet;
    if (p.texture_set != rhi::InvalidHandle)
        rhi::release_texture_set(p.texture_set);
    p.texture_set = rhi::acquire_texture_set(desc);
}

void Renderable::set_sampler_state(const rhi::SamplerStateDesc& desc)
{
    if (!check_material() || _pass.count() == 0)
        return;
    rhi::Packet* packet = &_pass[0].packet;
    // The packet owns its state handle, so the old one is given back before the field is
    // overwritten and the handle lost.
    if (packet->sampler_state != rhi::InvalidHandle)
        rhi::release_sampler_state(packet->sampler_state);
    packet->sampler_state = rhi::create_sampler_state(desc);
    TARNEL_ASSERT(packet->sampler_state != rhi::InvalidHandle);
}

void Renderable::set_depth_stencil_state(const rhi::DepthStencilStateDesc& desc)
{
    if (!check_material() || _pass.count() == 0)
        return;
    rhi::Packet* packet = &_pass[0].packet;
    if (packet->depth_stencil_state != rhi::InvalidHandle)
        rhi::release_depth_stencil_state(packet->depth_stencil_state);
    packet->depth_stencil_state = rhi::acquire_depth_stencil_state(desc);
    TARNEL_ASSERT(packet->depth_stencil_state != rhi::InvalidHandle);
}

// Does not check for a material: with no pass entries the loop does nothing, and the mode is not
// remembered for a material assigned later.
void Renderable::set_cull_mode(u32 mode)
{
    for (PassEntry& entry : _pass)
        entry.packet.cull_mode = mode;
}

void Renderable::set_pass_field(u32 value)
{
    if (!check_material())
        return;
    for (PassEntry& entry : _pass)
        entry.packet.word = value;
}

// Offers the value to every pass through the variant. No size travels with data, so it must cover
// the full width of the parameter as the material declares it.
void Renderable::set_param(const ShortName& name, const void* data)
{
    if (!check_material())
        return;
    for (u32 i = 0; i < _pass.count(); ++i)
        if (const MaterialVariant::Pass* pass = _variant->pass(i))
            _variant->set_param(*pass, name.c_str(), data, _pass[i].packet);
}

void Renderable::set_param_color(const ShortName& name, const Color& color)
{
    const f32 rgba[4] = {color.r(), color.g(), color.b(), color.a()};
    set_param(name, rgba);
}

void Renderable::set_param_f(const ShortName& name, f32 value)
{
    // A whole register, so that a wider parameter of that name reads zeros, not the stack.
    const f32 reg[4] = {value, 0, 0, 0};
    set_param(name, reg);
}

// Goes to the variant itself and touches no packet of this renderable. False also when no material
// is assigned.
bool Renderable::set_variant_param(const ShortName& name, const void* data)
{
    return check_material() && _variant->set_variant_param(name.c_str(), data);
}

// The parameter setters do not call this, so the caller does once the values are set.
void Renderable::upload_params()
{
    if (!check_material())
        return;
    for (u32 i = 0; i < _pass.count(); ++i)
        if (const MaterialVariant::Pass* pass = _variant->pass(i))
            _variant->upload(*pass, _pass[i].packet);
}

// Gives the packet of pass 0 only. A missing material or geometry is reported but does not stop
// the call; after a refusal with no material, nothing is reported and the empty packet is
// returned.
rhi::Packet& Renderable::packet()
{
    const bool refused = !material_assigned() && (_flags & flagMatRefused) != 0;
    if (!refused) {
        check_material();
        if (!geometry_set())
            core::report_assertion("_geom_set", "", __FILE__, __LINE__, false);
    }
    if (_pass.count() == 0) {
        if (!refused)
            core::report_assertion("_pass.count()", "", __FILE__, __LINE__, false);
        // Nothing to draw: an empty packet that records nothing.
        static rhi::Packet none;
        // The empty packet is shared by all renderables, so it is reset on each call to drop
        // whatever an earlier caller wrote into it.
        none.reset();
        return none;
    }
    return _pass[0].packet;
}

// Only looks the handle up: it is invalid until a full-screen geometry of that orientation has
// been applied, and again after release_shared_geometry.
rhi::Handle Renderable::fullscreen_buffer(bool flip_v)
{
    return renderable_geometry().fullscreen_vb[flip_v ? 1 : 0];
}

rhi::Handle Renderable::quad_buffer()
{
    return renderable_geometry().quad_vb;
}

rhi::Handle Renderable::box_buffer()
{
    return renderable_geometry().box_vb;
}

} // namespace tarnel::viz3

namespace tarnel::viz3 {

// Packets stamped earlier still hold the old handle values, so a renderable used afterwards needs
// its geometry set again, which makes new buffers. Layout ids are kept, and a second call finds
// only invalid handles and does nothing.
void Renderable::release_shared_geometry()
{
    RenderableGeometry& g = renderable_geometry();
    for (rhi::Handle* vb : {&g.fullscreen_vb[0], &g.fullscreen_vb[1], &g.quad_vb, &g.box_vb}) {
        if (*vb != rhi::InvalidHandle)
            rhi::destroy_vertex_buffer(*vb);
        *vb = rhi::InvalidHandle;
    }
}

} // namespace tarnel::viz3
