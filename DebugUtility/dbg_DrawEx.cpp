// The debug drawer: its batches and their buffers, the render resources of the built-in package
// "DD", the per-frame flush, the growth of full batches and the set-up of callers' packets. The
// queueing operations are in dbg_DrawExOps.cpp, the engine's seams in dbg_DrawExSeams.cpp.
#include "DebugUtility/dbg_DrawEx.h"
#include "DebugUtility/dbg_DrawExPrivate.h"

#include "Core/base/CoreObject.h"
#include "Core/io/io_MemStream.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/rc/rc_Cache.h"
#include "Driver/RHI-Common/rhi_Buffer.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Packet.h"
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"
#include "Driver/RHI-Common/rhi_States.h"
#include "Driver/RHI-Common/rhi_Texture3.h"
#include "Driver/RHI-Common/rhi_TextureSet.h"

#include <cstdio>

namespace tarnel::embedded {
// Holds the buffers and render states behind the debug drawing and turns a frame's queued vertices
// into packets. Queueing reserves room through Batch::alloc or take_mapped, which add to count;
// flush then unmaps the current buffer, submits its vertices, lets grow_vb act and switches to the
// other buffer. All of it works on the single dd::Drawer from drawer(), so init has to come before
// queueing, and shutdown leaves that object ready for another init. The three packet helpers stand
// apart from the batches: they lend the drawer's pipelines to geometry the caller holds.
extern const unsigned char dd_package[];
extern const unsigned int dd_package_size;
} // namespace tarnel::embedded

namespace tarnel::rhi {

namespace dd {

Drawer g_drawer;

bool check_inited()
{
    if (drawer().inited)
        return true;
    core::report_assertion("dd->_inited", "", __FILE__, __LINE__, false);
    return false;
}

// Writes value with an apostrophe between groups of three digits, so 1234567 becomes 1'234'567.
// size must be at least 1, because the terminating zero is written in every case. A figure too
// long for out is cut short.
void group_digits(u64 value, char* out, u32 size)
{
    char digits[32];
    const int n = std::snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(value));
    u32 o = 0;
    for (int i = 0; i < n && o + 1 < size; ++i) {
        // A separator goes in where the digits still to come are a multiple of three: with n = 7,
        // before i = 1 and i = 4. The o + 2 test keeps room for the digit after it and the zero.
        if (i > 0 && (n - i) % 3 == 0 && o + 2 < size)
            out[o++] = '\'';
        out[o++] = digits[i];
    }
    out[o] = 0;
}

} // namespace dd

namespace {

using dd::drawer;

Handle make_pipeline(const char* vp, const char* fp, bool blended)
{
    const ShaderSet::Shader* shader = ShaderSet::find_shader(vp);
    if (shader == nullptr) {
        log::error(DbgDraw::Channel, "the program \"%s\" is missing, its debug drawing is off\n", vp);
        return InvalidHandle;
    }
    PipelineDesc desc;
    desc.vertex_layout = shader->layout;
    desc.vertex_program = vp;
    desc.fragment_program = fp;
    BlendTarget& target = desc.render_state.target[0];
    target.set_blend_enabled(blended);
    if (blended)
        target.set_color(0, 2, 3); // add, source alpha, inverse source alpha
    return create_pipeline_state(desc);
}

// A pipeline of an earlier start is still live (the render interface keeps them): taken again.
Handle reuse_or_make(Handle kept, const char* vp, const char* fp, bool blended)
{
    if (kept != InvalidHandle && pipeline_state(kept) != nullptr)
        return kept;
    return make_pipeline(vp, fp, blended);
}

Handle font_set(const char* name)
{
    const Texture3* texture = Texture_ref::by_name(name).resolve();
    if (texture == nullptr || texture->handle() == InvalidHandle)
        return InvalidHandle;
    TextureSetDesc desc;
    desc.count = 1;
    desc.texture[0] = texture->handle();
    return acquire_texture_set(desc);
}

Handle dynamic_vb(u32 size, u32 stride)
{
    BufferDesc desc(size, stride);
    desc.usage = usageDynamic;
    return create_vertex_buffer(desc);
}

void release_handle(Handle& h, void (*release)(Handle))
{
    if (h != InvalidHandle)
        release(h);
    h = InvalidHandle;
}

// b.count is in vertices, so it is divided by 2 for lines and by 3 for triangles: one sphere of
// 1800 vertices makes 900 lines, a three-character text of 18 vertices makes 6 triangles. The
// buffer must be unmapped by now; flush sees to that.
void submit_batch(const DbgDraw::Batch& b, u32 index, Handle list)
{
    dd::Drawer& d = drawer();
    Packet packet;
    packet.stream_count = 1;
    packet.streams[0] = b.buffers[b.current];
    packet.vertex_const_buffer_count = 1;
    if (index == DbgDraw::Lines3D) {
        packet.pipeline_state = d.res[DbgDraw::ColorPipeline];
        packet.depth_stencil_state = d.res[DbgDraw::Depth3D];
        packet.vertex_const_buffers[0] = d.res[DbgDraw::Const3D];
        packet.primitive_type = primLineList;
        packet.primitive_count = b.count / 2;
    } else if (index == DbgDraw::Tris2D || index == DbgDraw::Lines2D) {
        packet.pipeline_state = d.res[DbgDraw::ColorPipeline];
        packet.depth_stencil_state = d.res[DbgDraw::Depth2D];
        packet.vertex_const_buffers[0] = d.res[DbgDraw::Const2D];
        packet.primitive_type = index == DbgDraw::Tris2D ? primTriangleList : primLineList;
        packet.primitive_count = index == DbgDraw::Tris2D ? b.count / 3 : b.count / 2;
    } else {
        packet.pipeline_state = d.res[DbgDraw::TextPipeline];
        packet.depth_stencil_state = d.res[DbgDraw::Depth2D];
        packet.sampler_state = d.res[DbgDraw::TextSampler];
        packet.vertex_const_buffers[0] = d.res[DbgDraw::TextConst];
        // The font comes from the batch and not from the drawer's current choice, which may have
        // changed since the text was queued.
        packet.texture_set = d.res[b.small_font ? DbgDraw::FontSmallSet : DbgDraw::FontNormalSet];
        packet.primitive_type = primTriangleList;
        packet.primitive_count = b.count / 3;
    }
    // A pipeline whose programs were missing was reported at init; its batch draws nothing.
    if (packet.pipeline_state != InvalidHandle)
        submit_packet(list, packet);
}

} // namespace

// ---- batches ----------------------------------------------------------------------------------------

void* DbgDraw::Batch::alloc(u32 n)
{
    const Handle h = buffers[current];
    // While growth is pending, even a small request that would still fit is refused, so neither
    // buffer is written before grow_vb replaces both.
    if (h == InvalidHandle || grow_pending)
        return nullptr;
    // The buffer is mapped at the first request after a flush, so an idle batch costs no mapping.
    // A failed map asks for no growth; the next request tries again.
    if (cursor == nullptr) {
        u8* base = static_cast<u8*>(map_vertex_buffer(h, 0));
        if (base == nullptr)
            return nullptr;
        cursor = base;
        end = base + capacity;
        mapped[current] = true;
    }
    // take_mapped wants the bytes to stay below the room left: with 64 bytes and a stride of 16,
    // three vertices fit and four are refused.
    if (void* out = take_mapped(n))
        return out;
    // One doubling may still be too small for a very large request; it is then refused again and
    // starts another growth. Vertices accepted earlier in this frame stay in count and are drawn.
    grow_pending = true;
    countdown = 2;
    return nullptr;
}

void DbgDraw::Batch::grow_vb()
{
    if (!grow_pending)
        return;
    // The flush that ends the full frame takes countdown from 2 to 1, the next one to 0. No
    // vertices are accepted meanwhile, so the old buffers were last submitted two flushes before
    // they are destroyed.
    if (countdown > 0) {
        --countdown;
        return;
    }
    if (cursor != nullptr)
        core::report_assertion("!_cur_v", "", __FILE__, __LINE__, false);
    // Computed in 64 bits so the doubling cannot wrap: 1 GiB may grow to 2 GiB, but 2 GiB would
    // need 4 GiB, which no longer fits the u32 capacity.
    const u64 size = u64(capacity) * 2;
    Handle made[2] = {InvalidHandle, InvalidHandle};
    if (size <= 0x80000000ull) {
        for (Handle& h : made) {
            h = dynamic_vb(u32(size), stride);
            if (h == InvalidHandle)
                break;
        }
    }
    char figure[40];
    dd::group_digits(size, figure, sizeof(figure));
    // Both new buffers must exist before either old one goes, so a failure leaves the batch
    // working at its old capacity.
    if (made[0] != InvalidHandle && made[1] != InvalidHandle) {
        for (u32 i = 0; i < 2; ++i) {
            destroy_vertex_buffer(buffers[i]);
            buffers[i] = made[i];
            mapped[i] = false;
        }
        capacity = u32(size);
        log::note(Channel, "\"%s\" VB grown to %s\n", name, figure);
    } else {
        for (Handle h : made)
            if (h != InvalidHandle)
                destroy_vertex_buffer(h);
        log::note(Channel, "FAILED to grow \"%s\" VB to %s\n", name, figure);
    }
    // Cleared on failure too, so requests are accepted again and the next one that does not fit
    // starts a new attempt.
    grow_pending = false;
}

DbgDraw::Batch& DbgDraw::batch(u32 index)
{
    return drawer().batches[index < BatchCount ? index : 0];
}

Handle DbgDraw::resource(Resource r)
{
    return r < ResourceCount ? drawer().res[r] : InvalidHandle;
}

// ---- start-up and shutdown ----------------------------------------------------------------------------

bool DbgDraw::is_inited()
{
    return drawer().inited;
}

// The order matters: the package feeds the shader cache and the fonts, the shaders feed the
// pipelines, and the const buffers are made for a pipeline. A package or program that is missing
// is logged, and the rest of the set-up still runs.
void DbgDraw::init()
{
    dd::Drawer& d = drawer();
    if (d.inited)
        return;
    rc::Cache& cache = rc::cache();
    cache.initialize();
    io::MemInputStream in(embedded::dd_package, embedded::dd_package_size);
    if (!cache.load_package_from_stream(&in, PackageName))
        log::error(Channel, "the built-in package \"%s\" did not load\n", PackageName);
    ShaderCache::update_from_package(PackageName);

    DepthStencilStateDesc depth2d;
    depth2d.depth_test = 0;
    depth2d.depth_write = 0;
    d.res[Depth2D] = create_depth_stencil_state(depth2d);

    d.res[TextPipeline] = reuse_or_make(d.res[TextPipeline], "vp-dbg-ptc", "fp-dbg-ptc", true);
    SamplerStateDesc sampler;
    sampler.count = 1;
    SamplerStateDesc::Slot& s = sampler.slot[0];
    s.address_u = s.address_v = s.address_w = 1;
    s.min_filter = s.mag_filter = 0;
    s.mip_filter = 0;
    d.res[TextSampler] = create_sampler_state(sampler);
    if (d.res[TextPipeline] != InvalidHandle)
        d.res[TextConst] = create_vertex_const_buffer(d.res[TextPipeline], 0);

    d.res[ShadedPipeline] = reuse_or_make(d.res[ShadedPipeline], "vp-dbg-pnc", "fp-dbg-pnc", false);

    d.res[ColorPipeline] = reuse_or_make(d.res[ColorPipeline], "vp-dbg-pc", "fp-dbg-pc", true);
    const DepthStencilStateDesc depth3d; // test and write on, the default comparison
    d.res[Depth3D] = create_depth_stencil_state(depth3d);
    // 2D and 3D share the pipeline but need a buffer each, as flush sets both matrices before it
    // records its first packet.
    if (d.res[ColorPipeline] != InvalidHandle) {
        d.res[Const2D] = create_vertex_const_buffer(d.res[ColorPipeline], 0);
        d.res[Const3D] = create_vertex_const_buffer(d.res[ColorPipeline], 0);
    }

    d.res[FlatPipeline] = reuse_or_make(d.res[FlatPipeline], "vp-dbg-p", "fp-dbg-p", true);

    d.res[FontSmallSet] = font_set("dbg'font-small");
    d.res[FontNormalSet] = font_set("dbg'font-normal");

    // Capacity goes back to start_capacity, so growth from before a shutdown is not kept. A buffer
    // that cannot be made stays InvalidHandle: while it is the current one, alloc refuses and
    // flush passes over the batch.
    for (Batch& b : d.batches) {
        b.capacity = b.start_capacity;
        b.current = 0;
        b.cursor = b.end = nullptr;
        b.count = 0;
        b.grow_pending = false;
        b.countdown = 0;
        for (u32 i = 0; i < 2; ++i) {
            b.buffers[i] = dynamic_vb(b.capacity, b.stride);
            b.mapped[i] = false;
        }
    }
    d.inited = true;
    dd::install_seams();
}

void DbgDraw::shutdown()
{
    dd::Drawer& d = drawer();
    if (!d.inited)
        return;
    // The seams go first, so nothing queues through them into buffers that are being destroyed.
    dd::remove_seams();
    for (Batch& b : d.batches) {
        for (u32 i = 0; i < 2; ++i) {
            if (b.buffers[i] == InvalidHandle)
                continue;
            // Vertices queued since the last flush leave the buffer mapped; it is unmapped before
            // it is destroyed, and those vertices are not drawn.
            if (b.mapped[i])
                unmap_vertex_buffer(b.buffers[i]);
            destroy_vertex_buffer(b.buffers[i]);
            b.buffers[i] = InvalidHandle;
            b.mapped[i] = false;
        }
        b.capacity = 0;
        b.cursor = b.end = nullptr;
        b.count = 0;
        b.current = 0;
        b.grow_pending = false;
        b.countdown = 0;
    }
    // Everything but the pipeline states, which the render interface never destroys (a later
    // init takes them again).
    release_handle(d.res[Depth2D], destroy_depth_stencil_state);
    release_handle(d.res[Depth3D], destroy_depth_stencil_state);
    release_handle(d.res[TextSampler], release_sampler_state);
    release_handle(d.res[TextConst], destroy_const_buffer);
    release_handle(d.res[Const2D], destroy_const_buffer);
    release_handle(d.res[Const3D], destroy_const_buffer);
    release_handle(d.res[FontNormalSet], release_texture_set);
    release_handle(d.res[FontSmallSet], release_texture_set);
    release_handle(d.hook_packet.vertex_const_buffers[0], destroy_const_buffer);
    d.hook_packet = Packet();
    rc::cache().unload_package(PackageName);
    d.inited = false;
}

// ---- the frame --------------------------------------------------------------------------------------

Matrix4 DbgDraw::screen_matrix(i32 width, i32 height)
{
    // A client area without width or height counts as 1 pixel there, so the divisions below stay
    // defined.
    const f32 w = width > 0 ? f32(width) : 1.0f, h = height > 0 ? f32(height) : 1.0f;
    // O looks down -z: depth 0..1 in front of the eye comes from z 0..-1, which Z turns back, so
    // a vertex's z is its clip depth (0 for lines and text, 0.5 for the filled rectangles).
    Matrix4 o;
    o.clear();
    o.m[0] = 2.0f / w;
    o.m[5] = 2.0f / h;
    o.m[10] = -1.0f; // 1 / (near - far) with near 0, far 1
    o.m[15] = 1.0f;
    // With 800 by 600, pixel (200, 150) enters as (200, -150), moves to (-200, 150) and scales to
    // (-0.5, 0.5). The right-hand factor acts first: t, then o, then z.
    const Matrix4 t = Matrix4::make_translation(-0.5f * w, 0.5f * h, 0.0f);
    const Matrix4 z = Matrix4::scaling(1.0f, 1.0f, -1.0f);
    return Matrix4::multiplied(z, Matrix4::multiplied(o, t));
}

void DbgDraw::flush(Handle list, const Matrix4& view, const Matrix4& projection)
{
    init();
    dd::Drawer& d = drawer();
    const Matrix4 m3 = Matrix4::multiplied(projection, view);
    update_const_buffer(d.res[Const3D], 0, 4, m3.m);
    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    const Matrix4 m2 = screen_matrix(w, h);
    update_const_buffer(d.res[Const2D], 0, 4, m2.m);
    update_const_buffer(d.res[TextConst], 0, 4, m2.m);
    for (u32 i = 0; i < BatchCount; ++i) {
        Batch& b = d.batches[i];
        if (b.buffers[b.current] == InvalidHandle)
            continue;
        // Writing ends before the packet that reads the buffer is recorded. The null cursor makes
        // the next request map again.
        if (b.cursor != nullptr) {
            unmap_vertex_buffer(b.buffers[b.current]);
            b.mapped[b.current] = false;
            b.cursor = b.end = nullptr;
        }
        if (b.count > 0)
            submit_batch(b, i, list);
        b.count = 0;
        // Growth comes after the submission and before the switch. In the flush that replaces the
        // buffers count was already 0, since the pending growth refused every request, so no
        // packet just recorded refers to them.
        b.grow_vb();
        b.current = 1 - b.current;
    }
}

void DbgDraw::use_small_font()
{
    drawer().small_font = true;
}
void DbgDraw::use_normal_font()
{
    drawer().small_font = false;
}
bool DbgDraw::small_font()
{
    return drawer().small_font;
}

void DbgDraw::clear_custom()
{
    // Nothing adds to the overlay lines: the list stays empty.
    dd::check_inited();
}

// ---- callers' packets -----------------------------------------------------------------------------

void DbgDraw::setup_user_vb(Packet& packet, const Matrix4& xform)
{
    // Needs init to have run. Streams, primitive type and primitive count stay the caller's to
    // fill in.
    dd::Drawer& d = drawer();
    packet.pipeline_state = d.res[ColorPipeline];
    packet.vertex_const_buffer_count = 1;
    packet.texture_set = InvalidHandle;
    // The buffer is made once and kept in the packet; the drawer holds no record of it, so
    // releasing it falls to the packet's owner. Use a packet with one of these three helpers only,
    // as the kept buffer was made for that helper's pipeline.
    if (packet.vertex_const_buffers[0] == InvalidHandle)
        packet.vertex_const_buffers[0] = create_vertex_const_buffer(d.res[ColorPipeline], 0);
    update_const_buffer(packet.vertex_const_buffers[0], 0, 4, xform.m);
}

void DbgDraw::trimesh_wire_vb(Packet& packet, const Matrix4& xform, u32 color)
{
    dd::Drawer& d = drawer();
    packet.pipeline_state = d.res[FlatPipeline];
    packet.vertex_const_buffer_count = 1;
    packet.fragment_const_buffer_count = 1;
    packet.texture_set = InvalidHandle;
    if (packet.vertex_const_buffers[0] == InvalidHandle)
        packet.vertex_const_buffers[0] = create_vertex_const_buffer(d.res[FlatPipeline], 0);
    if (packet.fragment_const_buffers[0] == InvalidHandle)
        packet.fragment_const_buffers[0] = create_fragment_const_buffer(d.res[FlatPipeline], 0);
    update_const_buffer(packet.vertex_const_buffers[0], 0, 4, xform.m);
    // Red is the lowest byte: 0x800000FF becomes (1, 0, 0, 0.502).
    const f32 rgba[4] = {f32(color & 0xFF) / 255.0f, f32((color >> 8) & 0xFF) / 255.0f,
                         f32((color >> 16) & 0xFF) / 255.0f, f32(color >> 24) / 255.0f};
    update_const_buffer(packet.fragment_const_buffers[0], 0, 1, rgba);
}

void DbgDraw::trimesh_solid_vb(Packet& packet, const Matrix4& world, const Matrix4& view_projection, f32 x, f32 y,
                               f32 z)
{
    dd::Drawer& d = drawer();
    packet.pipeline_state = d.res[ShadedPipeline];
    packet.vertex_const_buffer_count = 1;
    packet.texture_set = InvalidHandle;
    if (packet.vertex_const_buffers[0] == InvalidHandle)
        packet.vertex_const_buffers[0] = create_vertex_const_buffer(d.res[ShadedPipeline], 0);
    // Offsets and counts are in units of four floats: 0 to 3 hold the view-projection, 4 to 7 the
    // world matrix, 8 the light. The vertex program has to read the same layout.
    update_const_buffer(packet.vertex_const_buffers[0], 0, 4, view_projection.m);
    update_const_buffer(packet.vertex_const_buffers[0], 4, 4, world.m);
    const f32 light[4] = {x, y, z, 0.0f};
    update_const_buffer(packet.vertex_const_buffers[0], 8, 1, light);
}

} // namespace tarnel::rhi
