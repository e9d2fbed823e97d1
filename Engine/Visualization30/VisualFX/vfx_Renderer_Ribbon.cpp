// The "Ribbon" renderer: description, the strip's points, its vertices and the packet.
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Ribbon.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/log/Assert.h"
#include "Core/math/Curve.h"
#include "Core/math/Math.h"
#include "Engine/Visualization30/cam_Camera.h"

#include <cmath>

namespace tarnel::vfx {

namespace {

// The squared length is tested against 1e-12, so a vector not longer than 1e-6 gives the zero
// vector and the division by the root never meets zero.
inline Vector3 ribbon_unit(const Vector3& v)
{
    const float l2 = v.length_sq();
    return l2 > 1e-12f ? v * (1.0f / std::sqrt(l2)) : Vector3();
}

inline void ribbon_vertex(ParticleVertex& o, const Vector3& p, float u, float v)
{
    o.x = p.x;
    o.y = p.y;
    o.z = p.z;
    o.u = u;
    o.v = v;
    o.color = 0xFFFFFFFFu;
}

} // namespace

RibbonRenderer::RibbonRenderer()
{
    frames.reset_image();
}

void RibbonRenderer::reset()
{
    binding.release();
    frames.reset_image();
    frames.image_name.assign("");
    segment_count = 4;
    ribbon_width = 0.1f;
    frames.animation = false;
    frames.ani_rate = 0.0f;
    frames.col_count = 1;
    frames.row_count = 1;
    frames.random_frame = false;
}

bool RibbonRenderer::load(const da::Node* node)
{
    // No node counts as success: the members stay as they are, and no preset is selected here.
    if (node == nullptr)
        return true;
    // Seeded with alpha instead of the current member, so the value held before the load, which
    // reset keeps, has no influence.
    i32 b = BlendAlpha;
    da::Utility::get_int(node, "blending", &b);
    set_blending(b);
    da::Utility::get_int(node, "segment_count", &segment_count);
    // vertex_count and render cast the count to u32, where a negative value would wrap to a huge
    // one.
    if (segment_count < 1)
        segment_count = 1;
    da::Utility::get_float(node, "ribbon_width", &ribbon_width);
    da::Utility::get_string(node, "image_rc_name", &frames.image_name);
    frames.load_image();
    frames.load_animation(node);
    return true;
}

bool RibbonRenderer::save(da::Tree* tree, u32 id) const
{
    // The first setter that fails ends the chain, and the keys after it are not written.
    return da::Utility::set_int(tree, id, "segment_count", segment_count) &&
           da::Utility::set_float(tree, id, "ribbon_width", ribbon_width) &&
           da::Utility::set_int(tree, id, "blending", blending) &&
           da::Utility::set_string(tree, id, "image_rc_name", frames.image_name.c_str()) &&
           frames.save_animation(tree, id);
}

void RibbonRenderer::set_blending(i32 value)
{
    blending = value;
    binding.set_preset(ribbon_material_set(), ShortName(blending_preset_name(value)));
}

void RibbonRenderer::register_elements(Data::Layout& layout)
{
    // The offsets start at -1, so this must run before render reads any record. The formats here
    // must agree with the reads below: three floats as a Vector3, the half as a u16, the seed as a
    // u32.
    age_at = i32(layout.element(SemAge, 0, UShort, 1));
    life_at = i32(layout.element(SemLifeDuration, 0, Half, 1));
    pos_at = i32(layout.element(SemPosition, 0, Float, 3));
    seed_at = i32(layout.element(SemSeed, 0, UInt, 1));
}

u32 RibbonRenderer::collect_points(const RecordRange& range, const RenderContext& ctx, Vector3* points) const
{
    static const Matrix4 identity;
    const Matrix4& w = ctx.world != nullptr ? *ctx.world : identity;
    const Vector3 origin = w.get_translation();
    u32 n = 0;
    // The origin always takes slot 0, so the result is at least 1 and the curve has a start even
    // without records.
    points[n++] = origin;
    Vector3 prev = origin;
    for (u32 i = 0; i < range.count && n < MaxPoints; ++i) {
        const u8* r = range.begin + size_t(i) * range.stride;
        Vector3 q = rec_get<Vector3>(r, pos_at);
        if (ctx.host_space)
            q += origin;
        // The first record keeps its own position. Each later one is pulled towards prev, which is
        // the already pulled point before it, so a shift carries on down the strip.
        if (i > 0) {
            const float a = rec_age(r, age_at);
            const float a2 = a * a;
            // The fifth power keeps the pull weak for most of a life: at age 0.5 the weight is
            // still 0.969, at 0.9 it is 0.41, at 1 it is 0.
            q = prev + (q - prev) * (1.0f - a2 * a2 * a);
        }
        points[n++] = q;
        prev = q;
    }
    return n;
}

void RibbonRenderer::write_vertices(const Vector3* points, u32 point_count, const RecordRange& range,
                                    const Vector3& view_dir, ParticleVertex* out) const
{
    Curve curve;
    curve.add_bezier(points, point_count);
    const u32 segments = segment_count > 0 ? u32(segment_count) : 1u;
    float u0, v0, u1, v1;
    const u8* first = range.begin;
    // render returns early on an empty range, so the fixed frame in the else branch serves direct
    // callers only.
    if (first != nullptr && range.count != 0)
        frames.frame_rect(rec_age(first, age_at), Mathf::half_to_float(rec_get<u16>(first, life_at)),
                          rec_get<u32>(first, seed_at), u0, v0, u1, v1);
    else
        frames.frame_rect(0.0f, 0.0f, 0, u0, v0, u1, v1);

    const float length = curve.length();
    const float step = length / float(segments);
    const float h = ribbon_width * 0.5f;
    // One flip-book frame covers the whole strip, v along it and u across it: v from 0 to 1 over 4
    // segments advances by 0.25.
    const float dv = (v1 - v0) / float(segments);
    float va = v0;
    Vector3 prev = curve.position_at(0.0f);
    float d = step;
    for (u32 i = 0; i < segments; ++i) {
        // Adding step repeatedly can round past the end, so the distance is capped at the curve's
        // length.
        d = d < length ? d : length;
        const Vector3 P = curve.position_at(d);
        // Perpendicular to both the segment and the view direction, half a width long. A segment
        // that points straight along the view also gives zero, and its two vertices coincide.
        const Vector3 side = ribbon_unit(Vector3::cross(P - prev, view_dir)) * h;
        // The start has no segment behind it and borrows the side of the first one. This extra
        // pair makes up the + 2 in vertex_count.
        if (i == 0) {
            ribbon_vertex(*out++, prev + side, u1, va);
            ribbon_vertex(*out++, prev - side, u0, va);
        }
        va += dv;
        ribbon_vertex(*out++, P + side, u1, va);
        ribbon_vertex(*out++, P - side, u0, va);
        prev = P;
        d += step;
    }
}

void RibbonRenderer::render(const RecordRange& range, const RenderContext& ctx)
{
    if (range.count == 0 || range.begin == nullptr)
        return;
    cam::Camera* _RenderCamera = render_camera();
    TARNEL_ASSERT(_RenderCamera);
    cam::Camera* camera = _RenderCamera;
    if (camera == nullptr)
        return;
    Vector3 points[MaxPoints];
    const u32 n = collect_points(range, ctx, points);
    const i32 pass_i = binding.find_pass(ctx.pass);
    if (pass_i < 0)
        return;
    binding.update_texture_set(ctx.pass, frames.texture);
    u32 base_vertex = 0;
    // Allocated only after the pass is found, so a pass the preset lacks takes no vertex memory.
    ParticleVertex* out = alloc_particle_vertices(vertex_count() * sizeof(ParticleVertex), &base_vertex);
    if (out == nullptr)
        return;
    write_vertices(points, n, range, camera->get_direction(), out);
    // A strip has two triangles fewer than vertices: 4 segments give 10 vertices and 8 triangles.
    append_particle_packet(binding, pass_i, base_vertex, rhi::primTriangleStrip, 2 * u32(segment_count), ctx.blended);
}

} // namespace tarnel::vfx
