// The "Billboard" renderer: description, preset, vertices and the packet.
#include "Engine/Visualization30/VisualFX/vfx_Renderer_Billboard.h"

#include "Core/da/da_Config.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/log/Assert.h"
#include "Core/math/Color.h"
#include "Core/math/Math.h"
#include "Engine/Visualization30/cam_Camera.h"

#include <cmath>

namespace tarnel::vfx {

namespace {

// v / |v| for |v|^2 above 1e-6, else zero (never a NaN for a vector that is zero).
inline Vector3 bbr_unit(const Vector3& v)
{
    const float l2 = v.length_sq();
    // A length that is not a number fails the comparison too and gives zero.
    return l2 > 1e-6f ? v * (1.0f / std::sqrt(l2)) : Vector3();
}

// For directions such as velocities; positions go through Vector3::transformed instead.
inline Vector3 bbr_rotate(const Matrix4& m, const Vector3& v)
{
    return m.rotate_vector3(v);
}

inline ParticleVertex bbr_vertex(const Vector3& p, float u, float v, u32 color)
{
    return ParticleVertex{p.x, p.y, p.z, u, v, color};
}

// The six vertices of a quad, each formed from registers: a shared corner copied from the
// vertex just written (or from a temporary) would be read back through memory while its
// field-by-field stores are still in flight, and wait on store forwarding.
inline void bbr_quad(ParticleVertex* out, const Vector3 (&c)[4], float u0, float v0, float u1, float v1, u32 color)
{
    // Two triangles, 0-1-2 and 0-2-3, share the diagonal from corner 0 to corner 2. Corners must
    // therefore arrive in order around the quad.
    out[0] = bbr_vertex(c[0], u0, v0, color);
    out[1] = bbr_vertex(c[1], u1, v0, color);
    out[2] = bbr_vertex(c[2], u1, v1, color);
    out[3] = bbr_vertex(c[0], u0, v0, color);
    out[4] = bbr_vertex(c[2], u1, v1, color);
    out[5] = bbr_vertex(c[3], u0, v1, color);
}

// The packed colour of a particle under the context alpha f. Without additive blending every
// byte's result depends on that byte alone, so one table per call gives it, computed as the
// per-particle expressions compute it.
struct BbrColorTable {
    // Entries are stored already shifted to their channel's place, so a lookup only has to combine
    // four values with OR.
    u32 red[256], green[256], blue[256], alpha[256];
};

void bbr_fill_colors(float f, BbrColorTable& t)
{
    for (u32 c = 0; c < 256; ++c) {
        // Example: f = 0.5 and c = 255 give 0.5, which packs as 127 because packing truncates.
        const u32 byte = pack_particle_byte(f * float(c) * (1.0f / 255.0f));
        t.red[c] = byte;
        t.green[c] = byte << 8;
        t.blue[c] = byte << 16;
        // The grouping differs from the colour line on purpose of matching bbr_direct_color, which
        // forms the alpha fraction first. Float products round by order, so regrouping could make
        // the two paths differ by one step.
        t.alpha[c] = pack_particle_byte(f * (float(c) * (1.0f / 255.0f))) << 24;
    }
}

inline u32 bbr_table_color(const BbrColorTable& t, u32 rgba)
{
    return t.red[rgba & 0xFF] | t.green[(rgba >> 8) & 0xFF] | t.blue[(rgba >> 16) & 0xFF] | t.alpha[rgba >> 24];
}

// Below this many particles a table costs more than it saves.
constexpr u32 BbrColorTableMinCount = 128;

// Additive blending multiplies the colour by the particle's alpha as well. Each result then
// depends on two bytes, which the per-byte table cannot express.
inline u32 bbr_direct_color(float f, bool additive, u32 rgba)
{
    const float pa = float(rgba >> 24) * (1.0f / 255.0f);
    // Taken before f is changed below; otherwise additive particles would have their alpha applied
    // twice.
    const float A = f * pa;
    if (additive)
        f *= pa;
    return pack_particle_color(f * float(rgba & 0xFF) * (1.0f / 255.0f),
                               f * float((rgba >> 8) & 0xFF) * (1.0f / 255.0f),
                               f * float((rgba >> 16) & 0xFF) * (1.0f / 255.0f), A);
}

// Quads of one size and turn on fixed axes (no velocity, angle, scale or flip-book): the
// corners' offsets from the particle are the same for every particle.
struct BbrFixedQuads {
    const u8* begin;
    u32 stride;
    u32 count;
    i32 pos_at, color_at;
    // Offsets from the particle's position, without the shift, which is kept apart so the
    // additions happen in the same order as in the general loop.
    Vector3 corner[4];
    Vector3 shift;
    float u0, v0, u1, v1;
    const Matrix4* world; // the position's transform (host space, camera-facing), else null
};

// The template flags settle the colour path and the transform at compile time, outside the
// particle loop. With Direct the table is never read and may be unfilled; without it the table
// must be filled and additive is ignored. Moved requires a non-null world.
template <bool Direct, bool Moved>
void bbr_write_fixed(const BbrFixedQuads& q, const BbrColorTable& colors, float f, bool additive, ParticleVertex* out)
{
    const u8* r = q.begin;
    for (u32 i = 0; i < q.count; ++i, r += q.stride, out += 6) {
        Vector3 p = rec_get<Vector3>(r, q.pos_at);
        if (Moved)
            p = Vector3::transformed(p, *q.world);
        const u32 rgba = rec_get<u32>(r, q.color_at);
        const u32 color = Direct ? bbr_direct_color(f, additive, rgba) : bbr_table_color(colors, rgba);
        Vector3 c[4];
        for (int k = 0; k < 4; ++k) {
            // Position first, shift second, as in write_vertices, so both paths round alike.
            c[k] = q.corner[k] + p;
            c[k] += q.shift;
        }
        bbr_quad(out, c, q.u0, q.v0, q.u1, q.v1, color);
    }
}

} // namespace

// Sets only the image; a preset is bound through set_blending, which reset and load call.
BillboardRenderer::BillboardRenderer()
{
    frames.reset_image();
}

void BillboardRenderer::reset()
{
    // Releasing first makes the set_blending call at the end bind afresh. If the preset were still
    // held, set_preset would find it unchanged and skip writing the default depth range and colour
    // into the packets.
    binding.release();
    frames.reset_image();
    particle_width = 0.1f;
    particle_height = 0.1f;
    particle_offset = 0.0f;
    depth_range = 2.5f;
    color0[0] = color0[1] = color0[2] = 0.0f;
    color0[3] = 1.0f;
    orientation = OrientCamera;
    frames.animation = false;
    frames.random_frame = false;
    frames.col_count = 1;
    frames.row_count = 1;
    frames.ani_rate = 0.0f;
    random_angle = false;
    random_scale = false;
    random_scale_variation = 0.0f;
    // Last, because binding the preset copies depth_range and color0 into its packets.
    set_blending(BlendAlpha);
}

// A null node is accepted and changes nothing.
bool BillboardRenderer::load(const da::Node* node)
{
    if (node == nullptr)
        return true;
    blending = BlendAlpha;
    da::Utility::get_int(node, "blending", &blending);
    // The depth range and the colour are read before set_blending, which passes them to the
    // packets when it binds a different preset.
    da::Utility::get_float(node, "depth_range", &depth_range);
    Color c;
    if (da::Utility::get_color(node, "color0", &c)) {
        color0[0] = c.r();
        color0[1] = c.g();
        color0[2] = c.b();
        color0[3] = c.a();
    }
    set_blending(blending);
    orientation = OrientCamera;
    da::Utility::get_int(node, "orientation", &orientation);
    da::Utility::get_float(node, "particle_width", &particle_width);
    da::Utility::get_float(node, "particle_height", &particle_height);
    da::Utility::get_float(node, "particle_offset", &particle_offset);
    da::Utility::get_string(node, "image_rc_name", &frames.image_name);
    // Needs the name read on the line above.
    frames.load_image();
    da::Utility::get_bool(node, "img_animation", &frames.animation);
    da::Utility::get_bool(node, "img_random_frame", &frames.random_frame);
    da::Utility::get_bool(node, "random_angle", &random_angle);
    da::Utility::get_int(node, "img_col_count", &frames.col_count);
    da::Utility::get_int(node, "img_row_count", &frames.row_count);
    da::Utility::get_float(node, "img_ani_rate", &frames.ani_rate);
    da::Utility::get_bool(node, "random_scale", &random_scale);
    da::Utility::get_float(node, "random_scale_variation", &random_scale_variation);
    // Placed after the last frame key, so no count below 1 from the node reaches the drawing code.
    frames.sanitize();
    return true;
}

// Writes the keys that load reads. The first failure ends the chain and leaves the earlier keys in
// the tree.
bool BillboardRenderer::save(da::Tree* tree, u32 id) const
{
    // The colour is saved through a packed 32-bit value, so components are rounded to byte
    // precision on the way.
    const Color c(color0[0], color0[1], color0[2], color0[3]);
    return da::Utility::set_int(tree, id, "blending", blending) &&
           da::Utility::set_int(tree, id, "orientation", orientation) &&
           da::Utility::set_float(tree, id, "particle_width", particle_width) &&
           da::Utility::set_float(tree, id, "particle_height", particle_height) &&
           da::Utility::set_float(tree, id, "particle_offset", particle_offset) &&
           da::Utility::set_float(tree, id, "depth_range", depth_range) &&
           da::Utility::set_color(tree, id, "color0", c.to_rgba32()) &&
           da::Utility::set_string(tree, id, "image_rc_name", frames.image_name.c_str()) &&
           da::Utility::set_bool(tree, id, "img_animation", frames.animation) &&
           da::Utility::set_bool(tree, id, "img_random_frame", frames.random_frame) &&
           da::Utility::set_bool(tree, id, "random_angle", random_angle) &&
           da::Utility::set_int(tree, id, "img_col_count", frames.col_count) &&
           da::Utility::set_int(tree, id, "img_row_count", frames.row_count) &&
           da::Utility::set_float(tree, id, "img_ani_rate", frames.ani_rate) &&
           da::Utility::set_bool(tree, id, "random_scale", random_scale) &&
           da::Utility::set_float(tree, id, "random_scale_variation", random_scale_variation);
}

void BillboardRenderer::set_blending(i32 value)
{
    blending = value;
    // The set name is looked up at this moment, so a later set_material_set shows only after the
    // blending is set again.
    set_preset(material_set(), ShortName(blending_preset_name(value)));
}

void BillboardRenderer::set_preset(const ShortName& set, const ShortName& name)
{
    // An unchanged preset keeps packets that already carry parameters, and a missing one has no
    // packets to write to.
    if (!binding.set_preset(set, name) || binding.preset == nullptr)
        return;
    // Only the first component carries the depth range; the parameter is passed as four floats.
    const float range[4] = {depth_range, 0.0f, 0.0f, 0.0f};
    binding.set_param("DepthRange", range);
    binding.set_param("Color0", color0);
}

// Carries an edited color0 into the packets that are already bound, which set_preset skips for an
// unchanged preset.
void BillboardRenderer::apply_color0()
{
    binding.set_param("Color0", color0);
}

// Declares the elements drawing reads for itself. Angle and scale are only looked up, since they
// are optional: write_vertices treats a negative offset as absent.
void BillboardRenderer::register_elements(Data::Layout& layout)
{
    age_at = i32(layout.element(SemAge, 0, UShort, 1));
    life_at = i32(layout.element(SemLifeDuration, 0, Half, 1));
    pos_at = i32(layout.element(SemPosition, 0, Float, 3));
    color_at = i32(layout.element(SemColor, 0, UByte, 4));
    seed_at = i32(layout.element(SemSeed, 0, UInt, 1));
    velocity_at = i32(layout.element(SemVelocity, 0, Float, 3));
    layout.find_element(SemAngle, 0, &angle_at);
    layout.find_element(SemScale, 0, &scale_at);
}

// Repeats the optional lookups against the layout given here, so angle or scale elements added
// after register_elements are found.
void BillboardRenderer::activate(const Data::Layout& layout)
{
    layout.find_element(SemAngle, 0, &angle_at);
    layout.find_element(SemScale, 0, &scale_at);
}

// Writes six vertices per particle, so out must have room for range.count times six. Colour takes
// one of two paths, and geometry either the fixed-quad shortcut or the general loop.
void BillboardRenderer::write_vertices(const RecordRange& range, const RenderContext& ctx, const cam::Camera& camera,
                                       ParticleVertex* out) const
{
    static const Matrix4 identity;
    const Matrix4& w = ctx.world != nullptr ? *ctx.world : identity;
    const bool host = ctx.host_space;
    const Vector3 cam_pos = camera.get_position();
    const Vector3 cam_dir = camera.get_direction();
    const Vector3 cam_up = camera.get_up();
    // These axes serve the fixed and camera-facing orientations; the two velocity orientations
    // derive their own for each particle.
    Vector3 R, U;
    switch (orientation) {
    case OrientHorizontal:
        U = Vector3(0, 0, 1);
        R = Vector3(1, 0, 0);
        break;
    case OrientVertical:
        U = Vector3(0, 1, 0);
        R = Vector3(1, 0, 0);
        break;
    default:
        R = camera.get_right();
        U = cam_up;
        break;
    }
    // A positive offset moves the quad against the camera's view direction.
    const Vector3 shift = cam_dir * -particle_offset;
    const Vector3 effect_z = bbr_unit(w.get_axis_z());
    const bool additive = blending == BlendAdditive;
    const bool turn = angle_at >= 0 || random_angle;
    const float hw = particle_width, hh = particle_height;
    // Defined by exclusion, so an orientation value outside the known ones is drawn facing the
    // camera, matching the default case above.
    const bool camera_facing =
        orientation != OrientHorizontal && orientation != OrientVertical && orientation != OrientVelocityPerp;
    const bool uses_velocity = orientation == OrientVelocity || orientation == OrientVelocityPerp;
    BbrColorTable colors;
    // When direct is true the table stays uninitialised and must not be read.
    const bool direct = additive || range.count < BbrColorTableMinCount;
    if (!direct)
        bbr_fill_colors(ctx.alpha, colors);

    // The shortcut needs corner offsets that are equal for all particles. Host space is allowed
    // only when facing the camera, because then the matrix moves just the centre; with fixed axes
    // it has to act on whole corners.
    if (!uses_velocity && !turn && scale_at < 0 && !random_scale && !frames.animation && (camera_facing || !host)) {
        // The corner offsets as the general loop below forms them with sx = sy = 1.
        BbrFixedQuads q;
        q.begin = range.begin;
        q.stride = range.stride;
        q.count = range.count;
        q.pos_at = pos_at;
        q.color_at = color_at;
        const float xy[4][2] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
        // Example: width and height 0.1 make corner 0 equal R * 0.1 - U * 0.1. The two values are
        // half extents here, so this quad is 0.2 on each side.
        for (int k = 0; k < 4; ++k)
            q.corner[k] = R * -xy[k][0] - U * xy[k][1];
        q.shift = shift;
        q.u0 = frames.u0;
        q.v0 = frames.v0;
        q.u1 = frames.u1;
        q.v1 = frames.v1;
        q.world = host ? &w : nullptr;
        const float f = ctx.alpha;
        if (direct)
            host ? bbr_write_fixed<true, true>(q, colors, f, additive, out)
                 : bbr_write_fixed<true, false>(q, colors, f, additive, out);
        else
            host ? bbr_write_fixed<false, true>(q, colors, f, additive, out)
                 : bbr_write_fixed<false, false>(q, colors, f, additive, out);
        return;
    }

    for (u32 i = 0; i < range.count; ++i, out += VerticesPerParticle) {
        const u8* r = range.begin + size_t(i) * range.stride;
        Vector3 p = rec_get<Vector3>(r, pos_at);
        Vector3 v;
        if (uses_velocity) {
            v = rec_get<Vector3>(r, velocity_at);
            // Host-space velocities are turned into world space, where the camera vectors they are
            // combined with live.
            if (host)
                v = bbr_rotate(w, v);
        }
        const u32 rgba = rec_get<u32>(r, color_at);
        const u32 seed = rec_get<u32>(r, seed_at);

        const u32 color = direct ? bbr_direct_color(ctx.alpha, additive, rgba) : bbr_table_color(colors, rgba);

        // Scale.
        const float extra = random_scale ? random_scale_variation * float(seed & 0xFFFFu) * (1.0f / 65535.0f) : 0.0f;
        // The random part comes from the seed's low 16 bits and is added, not multiplied. With a
        // variation of 0.5 and low bits 0xFFFF, extra is 0.5: a plain particle is scaled by 1.5,
        // one with a scale element of 2 by 2.5. A particle keeps its size because its seed does
        // not change here.
        float sx = extra + 1.0f, sy = extra + 1.0f;
        if (scale_at >= 0) {
            sx = extra + Mathf::half_to_float(rec_get<u16>(r, scale_at));
            // The scale element holds two half floats, x first, so y sits two bytes further on.
            sy = extra + Mathf::half_to_float(rec_get<u16>(r, scale_at + 2));
        }

        Vector3 c[4];
        if (orientation == OrientVelocity) {
            if (host)
                p = Vector3::transformed(p, w);
            const Vector3 vh = bbr_unit(v);
            // K and L are the ends of a streak centred on the particle. Here particle_height is
            // the full length: 0.4 at scale 1 puts each end 0.2 away. A velocity near zero makes
            // both ends meet, and the quad has no area.
            const Vector3 K = p - vh * (hh * sy * 0.5f);
            const Vector3 L = p + vh * (hh * sy * 0.5f);
            const Vector3 along = L - K;
            const float half_w = hw * sx * 0.5f;
            // The cross product is perpendicular to both the streak and the line of sight, which
            // turns the quad about its velocity to face the camera. It is formed at each end
            // separately, since the line of sight differs between them.
            const Vector3 side_k = bbr_unit(Vector3::cross(bbr_unit(K - cam_pos), along)) * half_w;
            const Vector3 side_l = bbr_unit(Vector3::cross(bbr_unit(L - cam_pos), along)) * half_w;
            c[0] = K - side_k;
            c[1] = K + side_k;
            c[2] = L + side_l;
            c[3] = L - side_l;
        } else {
            Vector3 r_axis = R, u_axis = U;
            if (orientation == OrientVelocityPerp) {
                // A particle that hardly moves has no usable direction, so the effect's z axis
                // stands in.
                const Vector3 D = v.length_sq() > 1e-6f ? bbr_unit(v) : effect_z;
                u_axis = cam_up;
                // Two cross products give axes perpendicular to D and to each other, with u_axis
                // as close to the camera's up as that allows. If up is parallel to D, both come
                // out zero and the quad shrinks to a point.
                r_axis = Vector3::cross(u_axis, D);
                u_axis = Vector3::cross(D, r_axis);
                r_axis = bbr_unit(r_axis);
                u_axis = bbr_unit(u_axis);
            }
            float xy[4][2] = {{-hw * sx, hh * sy}, {hw * sx, hh * sy}, {hw * sx, -hh * sy}, {-hw * sx, -hh * sy}};
            if (turn) {
                float theta = angle_at >= 0 ? Mathf::deg_to_rad(Mathf::half_to_float(rec_get<u16>(r, angle_at))) : 0.0f;
                // The random turn is a whole number of degrees from 0 to 359, added to any angle
                // element: seed 725 adds 5 degrees.
                if (random_angle)
                    theta += Mathf::deg_to_rad(float(seed % 360u));
                const float cs = std::cos(theta), sn = std::sin(theta);
                for (auto& k : xy) {
                    // Both values are copied first, because the second line still needs the old x
                    // after k[0] is overwritten.
                    const float x = k[0], y = k[1];
                    k[0] = cs * x - sn * y;
                    k[1] = sn * x + cs * y;
                }
            }
            // Only the centre is transformed. The corner offsets use camera axes that are already
            // in world space, so the effect's rotation and scale do not alter the quad.
            if (camera_facing && host)
                p = Vector3::transformed(p, w);
            for (int k = 0; k < 4; ++k) {
                c[k] = r_axis * -xy[k][0] - u_axis * xy[k][1] + p;
                if (!camera_facing && host)
                    c[k] = Vector3::transformed(c[k], w);
            }
        }
        // Added after any world transform, so the offset runs along the camera direction in world
        // units for each orientation.
        for (Vector3& k : c)
            k += shift;

        // Fresh copies per particle, since frame_rect writes its result into them.
        float u0 = frames.u0, v0 = frames.v0, u1 = frames.u1, v1 = frames.v1;
        if (frames.animation)
            frames.frame_rect(rec_age(r, age_at), Mathf::half_to_float(rec_get<u16>(r, life_at)), seed, u0, v0, u1, v1);
        bbr_quad(out, c, u0, v0, u1, v1, color);
    }
}

// Checks that there is something to draw, refreshes the texture set, writes the vertices and
// queues one packet. Each early return leaves the blended list unchanged.
void BillboardRenderer::render(const RecordRange& range, const RenderContext& ctx)
{
    cam::Camera* _RenderCamera = render_camera();
    TARNEL_ASSERT(_RenderCamera);
    cam::Camera* camera = _RenderCamera;
    // The camera is tested again so that a null one ends the draw even if execution continues past
    // the assertion.
    if (camera == nullptr || range.count == 0 || range.begin == nullptr)
        return;
    // A preset without a pass of this name does not take part in that pass.
    const i32 pass_i = binding.find_pass(ctx.pass);
    if (pass_i < 0)
        return;
    // Must come before append_particle_packet, which copies the binding's texture set into the
    // packet.
    binding.update_texture_set(ctx.pass, frames.texture);
    u32 base_vertex = 0;
    ParticleVertex* out = alloc_particle_vertices(range.count * BytesPerParticle, &base_vertex);
    if (out == nullptr)
        return;
    write_vertices(range, ctx, *camera, out);
    // Two triangles per particle: 100 particles are 600 vertices and 200 primitives.
    append_particle_packet(binding, pass_i, base_vertex, rhi::primTriangleList, 2 * range.count, ctx.blended);
}

} // namespace tarnel::vfx
