// The 2D renderer's life and frame: start-up from the built-in package, the texture list and
// white texture, the drawable map and the flush into packets. The draw calls are in r2d_Draw.cpp.
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Render2D/r2d_FontRenderer.h"

#include "Core/log/Assert.h"
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Core/da/da_Enum.h"
#include "Core/io/io_MemStream.h"
#include "Core/mt/mt_StaticLockGuard.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"

#include <cstring>

namespace tarnel::embedded {
// The package is linked into the program, so start-up needs no file.
extern const unsigned char render2d_package[];
extern const unsigned int render2d_package_size;
} // namespace tarnel::embedded

namespace tarnel::r2d {
namespace {

constexpr const char* R2dChannel = "Render2D";
// The same name loads the package, updates the shader cache from it and unloads it in shutdown, so
// the three must stay equal.
constexpr const char* R2dPackage = "Render2D";

} // namespace

Render2D& Render2D::make_instance()
{
    // The guard covers both the construction on the first call and the store of s_instance, which
    // is repeated on each call.
    mt::StaticLockGuard guard;
    static Render2D renderer;
    s_instance = &renderer;
    return renderer;
}

// Construction only prepares empty containers; everything that needs the cache or the device waits
// for init.
Render2D::Render2D()
    : _texture_list(mem::tmp_mem()), _images(mem::tmp_mem()), _lines(mem::tmp_mem()), _drawables(mem::tmp_mem())
{}

Render2D::~Render2D()
{
    // The device may be gone at exit: only the drawables, which are ours alone, go here.
    if (!_render_in_progress)
        clear_cache();
}

// ---- start-up and shutdown ------------------------------------------------------------------------------

bool Render2D::init()
{
    // A repeated call changes nothing and succeeds, so callers need not track who came first.
    if (_initialized)
        return true;
    rc::Cache& cache = rc::cache();
    cache.initialize();
    io::MemInputStream in(embedded::render2d_package, embedded::render2d_package_size);
    // A failed load is logged but does not stop start-up. If the programs are then missing,
    // make_states leaves _ready false, and frames can still be opened and closed without drawing
    // anything.
    if (!cache.load_package_from_stream(&in, R2dPackage))
        log::error(R2dChannel, "the built-in package \"%s\" did not load\n", R2dPackage);
    // This has to come between the load and make_states, which looks the programs up by name.
    rhi::ShaderCache::update_from_package(R2dPackage);
    _ready = make_states();
    // Registration does not depend on _ready, so font lists have their class even when drawing is
    // off.
    register_font_list_class();

    // Shutdown leaves this enum registered, so the test keeps a later init from registering it a
    // second time.
    if (!da::Enum::is_registered("BlurType")) {
        da::Enum::register_type("BlurType");
        da::Enum::register_item("BlurType", 0, "None");
        da::Enum::register_item("BlurType", 1, "Box");
        da::Enum::register_item("BlurType", 2, "Gaussian");
    }
    _initialized = true;
    return true;
}

// True only when both vertex programs were found and every handle was made; init stores the answer
// in _ready, which gates find_image, add_line and the flush.
bool Render2D::make_states()
{
    static const char* const programs[] = {"vp--2d-ptc", "vp--2d-pc"};
    const rhi::ShaderSet::Shader* entry[2] = {};
    for (u32 i = 0; i < 2; ++i) {
        entry[i] = rhi::ShaderSet::find_shader(programs[i]);
        if (entry[i] == nullptr) {
            log::error(R2dChannel, "the 2D program \"%s\" is missing, 2D drawing is off\n", programs[i]);
            return false;
        }
    }

    // One description is changed step by step and turned into a pipeline after each change, so the
    // order of these lines matters: slot 0 is without blending, slot 1 blends by source alpha and
    // slot 2 adds. The flush picks the slot with blend_slot.
    rhi::PipelineDesc desc;
    desc.vertex_layout = entry[0]->layout;
    desc.vertex_program = "vp--2d-ptc";
    desc.fragment_program = "fp--2d-ptc";
    rhi::BlendTarget& target = desc.render_state.target[0];
    target.set_blend_enabled(false);
    _pipeline[0] = rhi::create_pipeline_state(desc);
    // Each constant buffer is made from its own pipeline, which must therefore exist first.
    _const_buffer[0] = rhi::create_vertex_const_buffer(_pipeline[0], 0);
    target.set_blend_enabled(true);
    target.set_color(0, 2, 3); // source alpha, inverse source alpha
    _pipeline[1] = rhi::create_pipeline_state(desc);
    _const_buffer[1] = rhi::create_vertex_const_buffer(_pipeline[1], 0);
    target.set_color(0, 1, 1); // one, one
    _pipeline[2] = rhi::create_pipeline_state(desc);
    _const_buffer[2] = rhi::create_vertex_const_buffer(_pipeline[2], 0);

    rhi::DepthStencilStateDesc depth;
    // With the depth test off, the order in which packets are submitted decides what lies on top.
    depth.depth_test = 0;
    depth.depth_write = 0;
    _depth_state = rhi::create_depth_stencil_state(depth);
    rhi::SamplerStateDesc sampler;
    sampler.count = 1;
    rhi::SamplerStateDesc::Slot& s = sampler.slot[0];
    s.min_filter = s.mag_filter = 1;
    s.mip_filter = 0;
    s.address_u = s.address_v = s.address_w = 1;
    _sampler_state = rhi::create_sampler_state(sampler);

    rhi::PipelineDesc lines;
    lines.vertex_layout = entry[1]->layout;
    lines.vertex_program = "vp--2d-pc";
    lines.fragment_program = "fp--2d-pc";
    lines.render_state.target[0].set_blend_enabled(false);
    rhi::DepthStencilStateDesc line_depth;
    line_depth.depth_test = 0;
    line_depth.depth_write = 0;
    _line_pipeline = rhi::create_pipeline_state(lines);
    _line_depth_state = rhi::create_depth_stencil_state(line_depth);
    _line_const_buffer = rhi::create_vertex_const_buffer(_line_pipeline, 0);

    // The handles are checked together at the end, so a new state has to be added to this list
    // too, or its failure goes unnoticed.
    const rhi::Handle made[] = {_pipeline[0],     _pipeline[1],      _pipeline[2],      _const_buffer[0],
                                _const_buffer[1], _const_buffer[2],  _depth_state,      _sampler_state,
                                _line_pipeline,   _line_depth_state, _line_const_buffer};
    for (rhi::Handle h : made) {
        if (h == rhi::InvalidHandle) {
            log::error(R2dChannel, "the 2D render states could not be made, 2D drawing is off\n");
            return false;
        }
    }
    return true;
}

bool Render2D::shutdown()
{
    if (!_initialized)
        return true;
    // Cleared before clear_cache, which asserts that no frame is open; a shutdown in the middle of
    // a frame drops what was drawn in it.
    _render_in_progress = false;
    clear_cache();
    // Only the texture sets were acquired here. The textures belong to others and stay, except the
    // white one, which this class created.
    for (const TextureEntry& e : _texture_list)
        if (e.texture_set != rhi::InvalidHandle)
            rhi::release_texture_set(e.texture_set);
    _texture_list.free_buffer();
    if (_white_tex != rhi::InvalidHandle) {
        rhi::destroy_texture(_white_tex);
        _white_tex = rhi::InvalidHandle;
    }
    _initialized = false;
    // From here on find_image and add_line answer null.
    _ready = false;
    // The font class goes before the package, the reverse of the order in init.
    unregister_font_list_class();
    return rc::cache().unload_package(R2dPackage);
}

// ---- frames ---------------------------------------------------------------------------------------------

void Render2D::begin()
{
    TARNEL_ASSERT(_initialized);
    TARNEL_ASSERT(!_render_in_progress);
    // Where an assertion does not stop the program, a nested begin is ignored and the open frame
    // goes on.
    if (_render_in_progress)
        return;
    _render_in_progress = true;
}

void Render2D::end(rhi::Handle packet_list, ScissorRect scissor)
{
    TARNEL_ASSERT(_initialized);
    TARNEL_ASSERT(_render_in_progress);
    if (!_render_in_progress)
        return;
    // Without its states the renderer still closes the frame, so begin and end stay paired for the
    // caller.
    if (_ready)
        flush(packet_list, scissor);
    _render_in_progress = false;
}

void Render2D::flush(rhi::Handle packet_list, const ScissorRect& scissor)
{
    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    Matrix4 projection;
    // The translation works on pixel coordinates before the projection: with a client area of 1280
    // x 720, pixel (0, 0) moves to (-640, 360).
    Matrix4::set_orthographic(projection, -1000.0f, 1000.0f, f32(w), f32(h));
    const Matrix4 xform = Matrix4::multiplied(projection, Matrix4::make_translation(-0.5f * f32(w), 0.5f * f32(h), 0));
    // The client size is read anew in each flush, so all the buffers get the matrix again and a
    // resized window needs no other handling.
    for (rhi::Handle cb : _const_buffer)
        rhi::update_const_buffer(cb, 0, 4, xform.m);
    rhi::update_const_buffer(_line_const_buffer, 0, 4, xform.m);

    rhi::Packet packet;
    packet.stream_count = 1;
    packet.vertex_const_buffer_count = 1;
    // A width or height of zero means no scissor at all, which is different from a rectangle that
    // ends up empty after clipping below.
    if (scissor.width != 0 && scissor.height != 0) {
        // A rectangle reaching past the top or left edge keeps its part on the screen; one with
        // nothing left on it shows nothing.
        i64 x = scissor.x, y = scissor.y, sw = scissor.width, sh = scissor.height;
        // The size must shrink before x is set to zero: x = -20 with width 100 becomes x = 0 with
        // width 80. The 64-bit values keep these sums from overflowing.
        if (x < 0) {
            sw += x;
            x = 0;
        }
        if (y < 0) {
            sh += y;
            y = 0;
        }
        if (sw <= 0 || sh <= 0) {
            // The drawables are emptied although nothing is submitted; otherwise this frame's
            // vertices would show up in the next one.
            for (const auto& e : _drawables)
                if (e.value != nullptr && e.value->in_use())
                    e.value->reset();
            return;
        }
        packet.flags = rhi::packetScissor;
        packet.scissor[0] = u32(x);
        packet.scissor[1] = u32(y);
        packet.scissor[2] = u32(sw);
        packet.scissor[3] = u32(sh);
    }

    rhi::DynamicData& dynamic = rhi::dynamic_data();
    // The walk follows the map's sorted keys, so the drawable hash fixes the drawing order, not
    // the order of the draw calls.
    for (const auto& e : _drawables) {
        Drawable2D* d = e.value;
        if (d == nullptr || !d->in_use())
            continue;
        const u32 n = d->primitive_count();
        if (n > 0) {
            const bool line = d->type() == Drawable2D::Line;
            const u32 stride = line ? sizeof(VertexPC) : sizeof(VertexPTC);
            // Computed in 64 bits so that a large count cannot wrap. Below 2^31 the size survives
            // the cast to u32; anything larger takes the same path as a failed allocation. Ten
            // image triangles need 10 * 3 vertices of VertexPTC.
            const u64 bytes = u64(n) * (line ? 2 : 3) * stride;
            const i32 offset = bytes < 0x80000000ull ? dynamic.alloc_vertices(u32(bytes), stride) : -1;
            u8* base = offset >= 0 ? dynamic.vertex_base() : nullptr;
            // Vertices that did not get dynamic memory are not drawn: the packet would read
            // whatever the buffer held.
            if (base != nullptr) {
                std::memcpy(base + offset, d->vertex_data(), size_t(bytes));
                packet.streams[0] = dynamic.vertex_buffer();
                // The packet counts in vertices, not bytes, so the offset has to be a multiple of
                // the stride, which is passed to the allocator for that.
                packet.base_vertex = u32(offset) / stride;
                packet.primitive_count = n;
                if (line) {
                    packet.primitive_type = rhi::primLineList;
                    packet.pipeline_state = _line_pipeline;
                    packet.depth_stencil_state = _line_depth_state;
                    // One packet object serves the whole loop, so each branch sets every field the
                    // other one sets. Without the two invalid handles a line would keep the
                    // sampler and texture set of the image before it.
                    packet.sampler_state = rhi::InvalidHandle;
                    packet.vertex_const_buffers[0] = _line_const_buffer;
                    packet.texture_set = rhi::InvalidHandle;
                } else {
                    const u32 slot = blend_slot(d->blend_mode());
                    packet.primitive_type = rhi::primTriangleList;
                    packet.pipeline_state = _pipeline[slot];
                    packet.depth_stencil_state = _depth_state;
                    packet.sampler_state = _sampler_state;
                    packet.vertex_const_buffers[0] = _const_buffer[slot];
                    packet.texture_set = d->texture_set();
                }
                rhi::submit_packet(packet_list, packet);
            }
        }
        // Also reached when there was no memory or nothing to draw, so vertices never carry over
        // to the next frame.
        d->reset();
    }
}

void Render2D::clear_cache()
{
    TARNEL_ASSERT(!_render_in_progress);
    // _images and _lines own the drawables; the map and the recent entries only point at them. All
    // four are emptied together, since a pointer left in either of the last two would dangle.
    for (ImageDrawable* d : _images)
        delete d;
    _images.free_buffer();
    for (LineDrawable* d : _lines)
        delete d;
    _lines.free_buffer();
    _drawables = SortedMap<Drawable2D*>(mem::tmp_mem());
    for (RecentImage& r : _recent_images)
        r = RecentImage();
}

// ---- textures -------------------------------------------------------------------------------------------

u32 Render2D::texture_index(rhi::Handle texture)
{
    // Untextured drawing takes no entry in the list; texture_set_of turns NoTexture back into an
    // invalid handle.
    if (texture == rhi::InvalidHandle)
        return NoTexture;
    const u32 n = _texture_list.count();
    for (u32 i = 0; i < n; ++i)
        if (_texture_list[i].texture == texture)
            return i;

    rhi::TextureSetDesc desc;
    desc.count = 1;
    desc.texture[0] = texture;
    // An entry whose texture was destroyed makes room for the new one.
    for (u32 i = 0; i < n; ++i) {
        // The entry is overwritten in place and never removed, because drawables carry the index
        // in their hash and a removal would shift the indices behind it.
        TextureEntry& e = _texture_list[i];
        if (rhi::texture(e.texture) != nullptr)
            continue;
        if (e.texture_set != rhi::InvalidHandle)
            rhi::release_texture_set(e.texture_set);
        e.texture = texture;
        e.texture_set = rhi::acquire_texture_set(desc);
        return i;
    }
    // Reached only when no entry holds this texture and none could be reused. RefusedTexture makes
    // find_image answer null, so the draw is dropped.
    if (n >= MaxTexture) {
        log::error(R2dChannel, "more than %u textures in use, ignoring texture %08X\n", MaxTexture, texture);
        return RefusedTexture;
    }
    const TextureEntry entry{texture, rhi::acquire_texture_set(desc)};
    if (_texture_list.push_back(entry, 16) < 0) {
        // The set was acquired before the append, so a failed append has to give it back here.
        if (entry.texture_set != rhi::InvalidHandle)
            rhi::release_texture_set(entry.texture_set);
        log::error(R2dChannel, "no memory for the texture list, ignoring texture %08X\n", texture);
        return RefusedTexture;
    }
    // n was read before the append, which makes it the index of the new entry.
    return n;
}

rhi::Handle Render2D::texture_set_of(u32 index) const
{
    if (index == NoTexture)
        return rhi::InvalidHandle;
    TARNEL_ASSERT(index < _texture_list.count());
    // The range is tested again after the assertion, so a bad index gives an invalid set and no
    // read past the list where assertions do not stop.
    return index < _texture_list.count() ? _texture_list[index].texture_set : rhi::InvalidHandle;
}

bool Render2D::ensure_white_texture()
{
    // Made on first need and kept until shutdown, which resets the handle so that a later init can
    // make it again.
    if (_white_tex != rhi::InvalidHandle)
        return true;
    rhi::TextureDesc desc;
    desc.type = rhi::texture2D;
    desc.format = rhi::fmtA8R8G8B8;
    desc.width = 4;
    desc.height = 4;
    desc.mip_count = 0;
    desc.flag2 = 1;
    desc.name = "r2d/white";
    _white_tex = rhi::create_texture(desc);
    if (_white_tex != rhi::InvalidHandle) {
        u32 size = 0;
        if (void* level = rhi::map_texture(_white_tex, 0, 1, &size)) {
            // With every byte 0xFF, each texel is white with full alpha; size comes from the
            // mapping and not from 4 x 4 texels.
            std::memset(level, 0xFF, size);
            rhi::unmap_texture(_white_tex);
        }
    }
    TARNEL_ASSERT(_white_tex != rhi::InvalidHandle);
    return _white_tex != rhi::InvalidHandle;
}

// ---- drawables ------------------------------------------------------------------------------------------

void Render2D::register_drawable(ImageDrawable* drawable)
{
    // The flush walks only the map, so a drawable has to be in it to be seen; insert answers end()
    // when it could not add the entry.
    if (drawable != nullptr && _drawables.insert(drawable->hash(), drawable) == _drawables.end())
        log::error(R2dChannel, "no memory for the drawable map\n");
}

namespace {

// Layers past the farthest are reported and drawn on the farthest.
u32 r2d_layer(u32 l)
{
    // Both bounds are asserted, but only the far one is clamped.
    TARNEL_ASSERT(l >= Node2D::layerNearest);
    TARNEL_ASSERT(l <= Node2D::layerFarthest);
    return l <= Node2D::layerFarthest ? l : Node2D::layerFarthest;
}

} // namespace

ImageDrawable* Render2D::find_image(u32 layer, rhi::Handle texture, u32 blend)
{
    if (!_ready)
        return nullptr;
    // The texture is resolved first because its index is part of the hash. Draws that agree in
    // layer, blend mode and texture thus share one drawable and go out in one packet.
    const u32 index = texture_index(texture);
    if (index == RefusedTexture)
        return nullptr;
    layer = r2d_layer(layer);
    blend = drawn_blend(blend);
    const u32 hash = drawable_hash(layer, Drawable2D::Image, blend, index);
    if (SortedMap<Drawable2D*>::Entry* e = _drawables.find(hash)) {
        TARNEL_ASSERT(e->value->type() == Drawable2D::Image);
        // The check protects the static_cast below: a hash that led to a line drawable is answered
        // with null.
        if (e->value->type() != Drawable2D::Image)
            return nullptr;
        // Remembered under the layer and blend mode as drawn (a layer past the farthest is never
        // answered from there, so each of its draws is asserted).
        RecentImage* recent = recent_set(texture, recent_key(layer, blend));
        // Each set holds two entries, the latest first. The old first entry must move down before
        // it is overwritten, so two textures drawn in turn can both stay remembered.
        recent[1] = recent[0];
        recent[0] = RecentImage{texture, recent_key(layer, blend), index, static_cast<ImageDrawable*>(e->value)};
        return recent[0].drawable;
    }
    auto* d = new (std::nothrow) ImageDrawable(this, layer, blend, index);
    if (d == nullptr || _images.push_back(d, 16) < 0) {
        // This branch serves both failures: d is null when the allocation failed, which delete
        // accepts, or a drawable that the list did not take and nobody else owns.
        delete d;
        log::error(R2dChannel, "no memory for an image drawable\n");
        return nullptr;
    }
    // In the map at once (skipped by the flush until a draw completes), so a first draw that is
    // refused does not leave a second drawable of the same hash behind.
    register_drawable(d);
    return d;
}

LineDrawable* Render2D::add_line(u32 layer, u32 blend)
{
    if (!_ready)
        return nullptr;
    layer = r2d_layer(layer);
    blend = drawn_blend(blend);
    // Lines have no texture, so a fixed 255 fills the place of the texture index, and all lines of
    // one layer and blend mode share a drawable.
    const u32 hash = drawable_hash(layer, Drawable2D::Line, blend, 255);
    if (SortedMap<Drawable2D*>::Entry* e = _drawables.find(hash)) {
        TARNEL_ASSERT(e->value->type() == Drawable2D::Line);
        return e->value->type() == Drawable2D::Line ? static_cast<LineDrawable*>(e->value) : nullptr;
    }
    auto* d = new (std::nothrow) LineDrawable(layer, blend);
    if (d == nullptr || _lines.push_back(d, 16) < 0) {
        delete d;
        log::error(R2dChannel, "no memory for a line drawable\n");
        return nullptr;
    }
    // The drawable computes its hash itself. If that differed from the key used here, the next
    // call would not find it and would make another one.
    TARNEL_ASSERT(d->hash() == hash);
    if (_drawables.insert(hash, d) == _drawables.end())
        log::error(R2dChannel, "no memory for the drawable map\n");
    return d;
}

} // namespace tarnel::r2d
