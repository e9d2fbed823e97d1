// Segment billboards: bands facing the eye, once or tiled.
#include "Engine/Visualization30/v3_SegmentBillboard.h"

#include "Core/log/Assert.h"
#include "Driver/RHI-Common/rhi_DynamicData.h"
#include "Engine/Visualization30/cam_Camera.h"

#include <cmath>

namespace tarnel::viz3 {

namespace {

// One slot serves every segment billboard: the last set_orientation_constants call wins, and until
// the first one the eye is the world origin.
Vector3 g_segment_eye(0.0f, 0.0f, 0.0f);

void segment_vertex(SegmentVertex& v, const Vector3& p, float u, float t, u32 color)
{
    v.position[0] = p.x;
    v.position[1] = p.y;
    v.position[2] = p.z;
    v.uv[0] = u;
    v.uv[1] = t;
    v.color = color;
}

// One quad between p and q: the side vectors use the whole segment's direction d.
void segment_quad(SegmentVertex* out, const Vector3& p, const Vector3& q, const Vector3& d, float half_width,
                  const rhi::TextureFrame& f, float u_right, u32 color)
{
    const Vector3 np = Vector3::normalized_copy(p - g_segment_eye);
    const Vector3 nq = Vector3::normalized_copy(q - g_segment_eye);
    // The cross product is perpendicular both to the eye ray and to the segment, so the band shows
    // its full width to the eye. It is normalized before scaling, so d may have any length. Each
    // end has its own ray, so the two side vectors can differ.
    const Vector3 sp = Vector3::normalized_copy(Vector3::cross(np, d)) * half_width;
    const Vector3 sq = Vector3::normalized_copy(Vector3::cross(nq, d)) * half_width;
    const Vector3 c0 = p + sp, c1 = q + sq, c2 = q - sq, c3 = p - sp;
    const float ua = f.left, va = f.top, vb = f.bottom;
    float uv[4][2];
    // In a plain frame u runs from p to q and v across the band. In a rotated frame the corners
    // are turned by one place: v runs from p to q and u across.
    if (f.rotated & 1) {
        const float r[4][2] = {{u_right, va}, {u_right, vb}, {ua, vb}, {ua, va}};
        for (int i = 0; i < 4; ++i)
            uv[i][0] = r[i][0], uv[i][1] = r[i][1];
    } else {
        const float r[4][2] = {{ua, va}, {u_right, va}, {u_right, vb}, {ua, vb}};
        for (int i = 0; i < 4; ++i)
            uv[i][0] = r[i][0], uv[i][1] = r[i][1];
    }
    segment_vertex(out[0], c0, uv[0][0], uv[0][1], color);
    segment_vertex(out[1], c1, uv[1][0], uv[1][1], color);
    segment_vertex(out[2], c2, uv[2][0], uv[2][1], color);
    // Two triangles without indices, c0 c1 c2 and c0 c2 c3. The shared corners are copied, so
    // out[0] and out[2] must be written before this.
    out[3] = out[0];
    out[4] = out[2];
    segment_vertex(out[5], c3, uv[3][0], uv[3][1], color);
}

} // namespace

BillboardMaterial& SegmentBillboard::shared_material()
{
    static BillboardMaterial material("sbillboard");
    return material;
}

SegmentBillboard::SegmentBillboard()
{
    clear_frame_animation(_animation);
}

SegmentBillboard::~SegmentBillboard() = default;

const HString& SegmentBillboard::type_name() const
{
    static const HString name("viz3.SegmentBillboard");
    return name;
}

void SegmentBillboard::bounding_sphere(core::Sphere& out)
{
    const Matrix4& m = world_matrix();
    const Vector3 a = Vector3::transformed(_start, m), b = Vector3::transformed(_end, m);
    const float len = (b - a).length();
    // Centred on the end point with the whole length as radius, so the start lies on the surface:
    // a segment from x = 0 to x = 10 gives centre 10, radius 10. The lower limit keeps the radius
    // above zero when both ends meet.
    out = core::Sphere(b, len > 0.0001f ? len : 0.0001f);
}

void SegmentBillboard::bounding_box(AABB& out)
{
    const Matrix4& m = world_matrix();
    const Vector3 a = Vector3::transformed(_start, m), b = Vector3::transformed(_end, m);
    // The world matrix can swap which end is smaller on an axis, so each component is sorted
    // separately.
    out.min_pt = Vector3(Mathf::min(a.x, b.x), Mathf::min(a.y, b.y), Mathf::min(a.z, b.z));
    out.max_pt = Vector3(Mathf::max(a.x, b.x), Mathf::max(a.y, b.y), Mathf::max(a.z, b.z));
}

bool SegmentBillboard::set_image(const char* name, float frames_per_second)
{
    _image.construct(name);
    const u32 n = _image.frame_count();
    // A still image, or a rate of about zero, leaves the animation as it was programmed before.
    if (frames_per_second > 1e-6f && n > 1) {
        program_frame_animation(_animation, core::AnimationLoop, frames_per_second, n);
        _animation.restart();
    }
    // Mode 2 is only the default: a variant already obtained through set_blending is kept.
    if (_variant == nullptr)
        set_blending(2);
    return true;
}

void SegmentBillboard::set_blending(u32 mode)
{
    // The variant can come back null. _variant_refused then tells prepare whether to stay silent
    // or to assert.
    _variant = shared_material().variant(mode, &_variant_refused);
}

void SegmentBillboard::set_color(const Color& color)
{
    _color = color;
    update_packed_color();
}

void SegmentBillboard::set_opacity(float x)
{
    // The colour is stored without the opacity and packed afresh from both, so repeated calls do
    // not compound: opacity 0.5 and then 0.25 packs a quarter, not an eighth.
    _opacity = clamp_opacity(x);
    update_packed_color();
}

void SegmentBillboard::set_segment(float sx, float sy, float sz, float ex, float ey, float ez, float width)
{
    TARNEL_ASSERT_MSG(width > Mathf::Epsilon, "width > Mathf::Epsilon");
    _start = Vector3(sx, sy, sz);
    _end = Vector3(ex, ey, ez);
    _width = width;
}

void SegmentBillboard::set_animation(i32 type, float frames_per_second)
{
    // The frame count is taken from the image at this moment, so the image has to be set first.
    program_frame_animation(_animation, type, frames_per_second, _image.frame_count());
}

void SegmentBillboard::set_orientation_constants(cam::Camera& camera, GlobalParamSetter setter)
{
    // A null setter sends the axes to the material's global parameters; otherwise the caller's
    // function receives them.
    set_billboard_axes(camera, setter != nullptr ? setter : &Material::set_global_param);
    g_segment_eye = camera.get_position();
}

Vector3 SegmentBillboard::eye_position()
{
    return g_segment_eye;
}

u32 SegmentBillboard::quad_count()
{
    const Matrix4& m = world_matrix();
    const float len = (Vector3::transformed(_end, m) - Vector3::transformed(_start, m)).length();
    // Written as a negated comparison so that a NaN length also counts as nothing to draw. The
    // tile length test below works the same way.
    if (!(len >= 1e-6f))
        return 0;
    if (!_tiled)
        return 1;
    if (!(_tile_length > 0.0f))
        return 0;
    // Length 10 with tile 4 gives floor(14 / 4) = 3 quads: 4, 4 and 2. An exact multiple gets one
    // extra quad of zero length: length 8 gives 3. The limit is compared in double, before the
    // cast, because a value too large for u32 has no defined conversion.
    const double n = std::floor(((double)len + _tile_length) / _tile_length);
    return n >= (double)MaxTiles ? MaxTiles : (u32)n;
}

void SegmentBillboard::write_vertices(SegmentVertex* out)
{
    const u32 n = quad_count();
    if (n != 0)
        write_quads(out, n, _image.frame(animation_frame(_animation)));
}

// n must be a nonzero quad_count() of the same state: the untiled branch writes a quad without
// looking at n, and the tiled one divides by the segment's length.
void SegmentBillboard::write_quads(SegmentVertex* out, u32 n, const rhi::TextureFrame& f)
{
    const Matrix4& m = world_matrix();
    const Vector3 a0 = Vector3::transformed(_start, m), b = Vector3::transformed(_end, m);
    const Vector3 d = b - a0;
    const float len = d.length();
    const float hw = _width * 0.5f;
    const u32 c = _packed_color;
    if (!_tiled) {
        segment_quad(out, a0, b, d, hw, f, f.right, c);
        return;
    }
    const float t = _tile_length;
    const Vector3 dir = d / len;
    Vector3 a = a0;
    float piece = Mathf::min(t, len);
    Vector3 e = a + dir * piece;
    float covered = piece;
    float u_right = f.right;
    for (u32 i = 0; i < n; ++i) {
        // A last piece of 2 with tile 4 ends halfway through the frame's u range, so the image is
        // cut rather than squeezed. No full piece follows a short one, so u_right is not put back.
        if (piece < t)
            u_right = f.left + (piece / t) * (f.right - f.left);
        segment_quad(out + i * QuadVertices, a, e, d, hw, f, u_right, c);
        a = a + dir * piece;
        // covered is the distance to the end of the quad just written. With length 10 and tile 4,
        // it is 4 and then 8, giving a next piece of 4 (10 > 8) and then 10 - 8 = 2.
        piece = len > covered + t ? t : len - covered;
        e = a + dir * piece;
        covered += t;
    }
}

void SegmentBillboard::prepare(const ShortName& pass, Array<rhi::Packet>* opaque, Array<rhi::Packet>* blended)
{
    (void)opaque;
    if (blended == nullptr)
        return;
    const u32 quads = quad_count();
    if (quads == 0)
        return;
    BillboardMaterial& shared = shared_material();
    if (shared.material() == nullptr) {
        TARNEL_ASSERT_MSG(shared.material() != nullptr, "_DefaultMat");
        return;
    }
    if (_variant == nullptr) {
        // A blend mode the loaded material cannot give (its package damaged, as the material
        // said) draws nothing without a report; no variant otherwise is the caller's mistake.
        if (!_variant_refused)
            TARNEL_ASSERT_MSG(_variant != nullptr, "_mat_var");
        return;
    }
    rhi::Packet* cached = _variant_packets.packet(_variant, pass);
    if (cached == nullptr)
        return;
    // The cached packet is reused between calls, so the fields that depend on this band and frame
    // are all rewritten below before it is appended.
    rhi::Packet& packet = *cached;

    rhi::DynamicData& dd = rhi::dynamic_data();
    const u32 bytes = quads * QuadVertices * (u32)sizeof(SegmentVertex);
    // The offset has to be a multiple of the 24-byte vertex, since base_vertex is the offset
    // divided by it: offset 240 is vertex 10. A negative offset means no memory was given.
    const i32 offset = dd.alloc_vertices(bytes, sizeof(SegmentVertex));
    if (offset < 0)
        return;
    u8* base = dd.vertex_base();
    if (base == nullptr)
        return;
    const rhi::TextureFrame& f = _image.frame(animation_frame(_animation));
    // Takes the count the memory was sized with, so the writing cannot run past the allocation.
    write_quads(reinterpret_cast<SegmentVertex*>(base + offset), quads, f);

    packet.stream_count = 1;
    packet.streams[0] = dd.vertex_buffer();
    packet.base_vertex = (u32)offset / sizeof(SegmentVertex);
    packet.primitive_type = 1;
    packet.primitive_count = 2 * quads;
    // Taken from the same frame as the uvs, since the frames of an animation may lie in different
    // texture sets.
    packet.texture_set = f.texture_set;
    packet.sampler_state = shared.sampler_state();
    packet.depth_stencil_state = shared.depth_stencil_state();
    packet.flags |= 1u;
    blended->push_back(packet, 1024);
}

} // namespace tarnel::viz3
