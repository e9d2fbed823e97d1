// The effector types: birth passes, per-step updates, keys and defaults.
#include "Engine/Visualization30/VisualFX/vfx_Effectors.h"

#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/math/Color.h"
#include "Core/math/Curve.h"
#include "Engine/Visualization30/VisualFX/vfx_Effect.h"

#include <cmath>
#include <cstdio>

namespace tarnel::vfx {

// Changes particle records at birth and on each step. An effector first registers the elements it
// needs and keeps their byte offsets, and the later passes use those offsets to reach into raw
// records. Effectors of one part share fields and run in list order, so a later one sees or
// overwrites what an earlier one wrote: one may set a velocity that another turns into movement.
// Most steering works on velocity or colour, while the attracting type places particles directly
// on a path. Positions relative to the effect come from the matrix returned here.
const Matrix4& Effector::effect_matrix() const
{
    return effect_world_matrix(effect);
}

// Values outside 0 to 1 wrap instead of being clamped: 1.0 gives 255, 0.5 gives 127, and 2.0 gives
// 510 - 256 = 254. fmod keeps the number small enough for the integer cast, and the finite test
// has to come before that cast; infinities and NaN give 0.
u8 alpha_byte(float value)
{
    const float x = std::fmod(255.0f * value, 256.0f);
    if (!std::isfinite(x))
        return 0;
    return u8(i32(x) & 0xFF);
}

namespace {

// f(record) for each of count records from first.
template <class F>
void each_record(u8* first, u32 stride, u32 count, F f)
{
    for (u32 i = 0; i < count; ++i)
        f(first + size_t(i) * stride);
}

// Uses the same semantic, type and count as EffectPart::register_own_elements, so effectors work
// on the position the emitters and renderers share.
i32 position_element(Data::Layout& l)
{
    return i32(l.element(SemPosition, 0, Float, 3));
}
i32 velocity_element(Data::Layout& l)
{
    return i32(l.element(SemVelocity, 0, Float, 3));
}
i32 age_element(Data::Layout& l)
{
    return i32(l.element(SemAge, 0, UShort, 1));
}
i32 color_element(Data::Layout& l)
{
    return i32(l.element(SemColor, 0, UByte, 4));
}

} // namespace

// ---- Kinematics

void KinematicsEffector::register_elements(Data::Layout& layout)
{
    pos_at = position_element(layout);
    vel_at = velocity_element(layout);
}

// Runs before the emitters initialise the particles, so a velocity they set survives and otherwise
// the particle starts at rest.
void KinematicsEffector::birth_first(u8* first, u32 stride, u32 count)
{
    each_record(first, stride, count, [&](u8* r) { rec_set(r, vel_at, Vector3()); });
}

// The position moves with the velocity from before this step's acceleration. With v = 2,
// acceleration -10 and dt = 0.1, the position gains 0.2 and the velocity becomes 1.
void KinematicsEffector::update(float dt, u8* r)
{
    const Vector3 v = rec_get<Vector3>(r, vel_at);
    rec_set(r, pos_at, rec_get<Vector3>(r, pos_at) + v * dt);
    rec_set(r, vel_at, v + acceleration * dt);
}

bool KinematicsEffector::load(const da::Node* node)
{
    da::Utility::get_float(node, "acceleration_x", &acceleration.x);
    da::Utility::get_float(node, "acceleration_y", &acceleration.y);
    da::Utility::get_float(node, "acceleration_z", &acceleration.z);
    return true;
}

bool KinematicsEffector::save(da::Tree* tree, u32 node_id) const
{
    return da::Utility::set_float(tree, node_id, "acceleration_x", acceleration.x) &&
           da::Utility::set_float(tree, node_id, "acceleration_y", acceleration.y) &&
           da::Utility::set_float(tree, node_id, "acceleration_z", acceleration.z);
}

// ---- Orbit

void OrbitEffector::register_elements(Data::Layout& layout)
{
    pos_at = position_element(layout);
    vel_at = velocity_element(layout);
}

// Turns the velocity onto the circle around the axis, keeping its speed and its sense of rotation;
// values other than 0 and 2 mean Y. At (1, 0, 0) the Y tangent is (0, 0, -1), so a velocity of (0,
// 3, 0) becomes (0, 0, -3), while (0, 0, 3) has a negative dot product and stays as it is. The
// position is only read, so another effector has to move the particle.
void OrbitEffector::update(float, u8* r)
{
    const Vector3 a = axis == 0 ? Vector3(1, 0, 0) : axis == 2 ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
    const Vector3 t = Vector3::cross(a, rec_get<Vector3>(r, pos_at));
    const Vector3 v = rec_get<Vector3>(r, vel_at);
    const float s = Vector3::dot(t, v) < 0.0f ? -1.0f : 1.0f;
    rec_set(r, vel_at, particle_direction(t) * (s * particle_length(v)));
}

bool OrbitEffector::load(const da::Node* node)
{
    da::Utility::get_int(node, "axis", &axis);
    return true;
}

bool OrbitEffector::save(da::Tree* tree, u32 node_id) const
{
    return da::Utility::set_int(tree, node_id, "axis", axis);
}

// ---- Attract

namespace {

// The one path all Attract effectors rebuild per particle (main thread only): a spline part
// walked by distance, as a curve of that one part would be, built again in place.
Curve::SplinePart& scratch_path()
{
    static Curve::SplinePart part;
    return part;
}

} // namespace

void AttractEffector::register_elements(Data::Layout& layout)
{
    age_at = age_element(layout);
    pos_at = position_element(layout);
    start_at = i32(layout.element(SemPosition, 1, Float, 3));
    vel_at = velocity_element(layout);
}

// Needs the position the emitters wrote, hence the second pass. Stored relative to the effect, the
// start follows it: born at x = 12 with the effect at 10, a particle keeps 2, and its path begins
// at 22 once the effect is at 20.
void AttractEffector::birth_second(u8* first, u32 stride, u32 count)
{
    const Vector3 h = effect_matrix().get_translation();
    each_record(first, stride, count, [&](u8* r) { rec_set(r, start_at, rec_get<Vector3>(r, pos_at) - h); });
}

void AttractEffector::update(float, u8* r)
{
    const float t = rec_age(r, age_at);
    const Vector3 p0 = rec_get<Vector3>(r, start_at) + effect_matrix().get_translation();
    const Vector3 e = target + particle_direction(target_normal) * target_deviation;
    const Vector3 m = has_midpoint_direction ? midpoint_direction : -target_normal;
    const Vector3 c1 = p0 + (e - p0) * midpoint_k + m * midpoint_offset;
    const Vector3 d = has_endpoint_direction ? endpoint_direction : -target_normal;
    const Vector3 c2 = e + d * endpoint_offset;
    Vector3 points[4] = {p0};
    u32 n = 1;
    // Drops a point within 0.001 of the last one kept; if they all coincide, n stays 1 and the
    // record is left untouched. A NaN point also fails this comparison and is dropped, which is
    // why c1 and c2 are tested separately below.
    for (const Vector3& q : {c1, c2, e})
        if ((q - points[n - 1]).length_sq() > 0.001f * 0.001f)
            points[n++] = q;
    // A path through points that are not finite has no length to walk.
    if (n < 2 || !is_finite(points[0]) || !is_finite(points[n - 1]) || !is_finite(c1) || !is_finite(c2))
        return;
    Curve::SplinePart& path = scratch_path();
    if (!path.set_points_for_walk(points, n))
        return;
    // The age is below 1, so the distance lies on the part (no wrap as on a whole curve).
    const float along = t * path.length();
    rec_set(r, pos_at, path.position_at(along, nullptr, nullptr));
    // The tangent replaces the old velocity, so whatever reads velocity afterwards sees the
    // direction along the path.
    rec_set(r, vel_at, path.tangent_at(along, nullptr));
}

// Leaves target and target_normal as they are; with both flags off, update bends the path along
// -target_normal.
void AttractEffector::reset()
{
    midpoint_k = 0.3f;
    midpoint_offset = 0.3f;
    endpoint_offset = 0.1f;
    target_deviation = 0.1f;
    has_midpoint_direction = false;
    has_endpoint_direction = false;
}

bool AttractEffector::load(const da::Node* node)
{
    da::Utility::get_float(node, "midpoint_k", &midpoint_k);
    da::Utility::get_float(node, "midpoint_offset", &midpoint_offset);
    da::Utility::get_float(node, "endpoint_offset", &endpoint_offset);
    da::Utility::get_float(node, "target_deviation", &target_deviation);
    // The directions are set from code and have no keys, so loading returns to the fallback of
    // -target_normal.
    has_midpoint_direction = false;
    has_endpoint_direction = false;
    return true;
}

bool AttractEffector::save(da::Tree* tree, u32 node_id) const
{
    return da::Utility::set_float(tree, node_id, "midpoint_k", midpoint_k) &&
           da::Utility::set_float(tree, node_id, "midpoint_offset", midpoint_offset) &&
           da::Utility::set_float(tree, node_id, "endpoint_offset", endpoint_offset) &&
           da::Utility::set_float(tree, node_id, "target_deviation", target_deviation);
}

// This and the setters below ignore a null effector, so the result of a failed lookup can be
// passed straight in. The new values apply from the next update.
void AttractEffector::set_target(AttractEffector* e, const Vector3& position, const Vector3& normal)
{
    if (e == nullptr)
        return;
    e->target = position;
    e->target_normal = particle_direction(normal);
}

void AttractEffector::set_midpoint_direction(AttractEffector* e, const Vector3& direction)
{
    if (e == nullptr)
        return;
    e->midpoint_direction = particle_direction(direction);
    e->has_midpoint_direction = true;
}

void AttractEffector::set_midpoint(AttractEffector* e, float k, float offset)
{
    if (e == nullptr)
        return;
    e->midpoint_k = k;
    e->midpoint_offset = offset;
}

void AttractEffector::set_endpoint_offset(AttractEffector* e, float offset)
{
    if (e != nullptr)
        e->endpoint_offset = offset;
}

void AttractEffector::set_endpoint_direction(AttractEffector* e, const Vector3& direction)
{
    if (e == nullptr)
        return;
    e->endpoint_direction = particle_direction(direction);
    e->has_endpoint_direction = true;
}

// ---- Envelope effectors

void AlphaEnvelopeEffector::register_elements(Data::Layout& layout)
{
    age_at = age_element(layout);
    // Alpha is the fourth byte of the colour element.
    alpha_at = color_element(layout) + 3;
}

void AlphaEnvelopeEffector::birth_first(u8* first, u32 stride, u32 count)
{
    each_record(first, stride, count, [&](u8* r) { r[alpha_at] = 255; });
}

// Touches the alpha byte only, so it can fade a colour chosen at birth by ColorRandomEffector.
// ColorEnvelopeEffector writes all four bytes on each step, so this effector must come after it in
// the list to have its alpha kept.
void AlphaEnvelopeEffector::update_records(float, u8* first, u32 stride, u32 count)
{
    sample_records(first, stride, count,
                   [at = alpha_at](u8* r, const Envelope::Cursor& c) { r[at] = alpha_byte(c.value); });
}

void ColorEnvelopeEffector::register_elements(Data::Layout& layout)
{
    age_at = age_element(layout);
    color_at = color_element(layout);
}

void ColorEnvelopeEffector::birth_first(u8* first, u32 stride, u32 count)
{
    each_record(first, stride, count, [&](u8* r) { rec_set<u32>(r, color_at, 0xFFFFFFFFu); });
}

void ColorEnvelopeEffector::update_records(float, u8* first, u32 stride, u32 count)
{
    sample_records(first, stride, count, [at = color_at](u8* r, const Envelope4::Cursor& c) {
        rec_set<u32>(r, at, Color(c.value[0], c.value[1], c.value[2], c.value[3]).to_rgba32());
    });
}


void AngleEnvelopeEffector::register_elements(Data::Layout& layout)
{
    age_at = age_element(layout);
    // Four halves are reserved, of which this effector writes the first.
    angle_at = i32(layout.element(SemAngle, 0, Half, 4));
}

void AngleEnvelopeEffector::birth_first(u8* first, u32 stride, u32 count)
{
    each_record(first, stride, count, [&](u8* r) { rec_set<u16>(r, angle_at, Mathf::float_to_half(0.0f)); });
}

void AngleEnvelopeEffector::update_records(float, u8* first, u32 stride, u32 count)
{
    sample_records(first, stride, count, [at = angle_at](u8* r, const Envelope::Cursor& c) {
        rec_set<u16>(r, at, Mathf::float_to_half(c.value));
    });
}

void ScaleEnvelopeEffector::register_elements(Data::Layout& layout)
{
    age_at = age_element(layout);
    scale_at = i32(layout.element(SemScale, 0, Half, 2));
}

void ScaleEnvelopeEffector::birth_first(u8* first, u32 stride, u32 count)
{
    const u16 one = Mathf::float_to_half(1.0f);
    each_record(first, stride, count, [&](u8* r) {
        rec_set<u16>(r, scale_at, one);
        // The second half lies two bytes on; both get the same value, so the scale is uniform.
        rec_set<u16>(r, scale_at + 2, one);
    });
}

void ScaleEnvelopeEffector::update_records(float, u8* first, u32 stride, u32 count)
{
    sample_records(first, stride, count, [at = scale_at](u8* r, const Envelope::Cursor& c) {
        const u16 s = Mathf::float_to_half(c.value);
        rec_set<u16>(r, at, s);
        rec_set<u16>(r, at + 2, s);
    });
}

void VelocityEnvelopeEffector::register_elements(Data::Layout& layout)
{
    age_at = age_element(layout);
    vel_at = velocity_element(layout);
}

void VelocityEnvelopeEffector::birth_first(u8* first, u32 stride, u32 count)
{
    each_record(first, stride, count, [&](u8* r) { rec_set(r, vel_at, Vector3()); });
}

// Keeps the direction and replaces the speed: (0, 3, 0) with a sampled 5 becomes (0, 5, 0). The
// direction has to come from the emitter or another effector, since birth_first sets zero.
void VelocityEnvelopeEffector::update_records(float, u8* first, u32 stride, u32 count)
{
    sample_records(first, stride, count, [at = vel_at](u8* r, const Envelope::Cursor& c) {
        rec_set(r, at, particle_direction(rec_get<Vector3>(r, at)) * c.value);
    });
}

// ---- ColorRandom

void ColorRandomEffector::register_elements(Data::Layout& layout)
{
    color_at = color_element(layout);
}

// Runs after the emitters, so it replaces a colour they wrote. Each particle blends a random entry
// with its successor, and the last entry pairs with the first: with three colours, i = 2 gives j =
// 0. Fewer than two colours need no random draw, and an empty palette gives opaque white.
void ColorRandomEffector::birth_second(u8* first, u32 stride, u32 count)
{
    auto pack = [](const float* c) { return Color(c[0], c[1], c[2], c[3]).to_rgba32(); };
    if (palette_count < 2) {
        const u32 c = palette_count == 0 ? 0xFFFFFFFFu : pack(palette[0]);
        each_record(first, stride, count, [&](u8* r) { rec_set<u32>(r, color_at, c); });
        return;
    }
    each_record(first, stride, count, [&](u8* r) {
        const u32 i = u32(random.next_int(i32(palette_count)));
        const u32 j = i + 1 < palette_count ? i + 1 : 0;
        const float t = Mathf::clamp(random.next01(), 0.0f, 1.0f);
        float c[4];
        for (int k = 0; k < 4; ++k)
            c[k] = palette[i][k] + (palette[j][k] - palette[i][k]) * t;
        rec_set<u32>(r, color_at, pack(c));
    });
}

void ColorRandomEffector::reset()
{
    palette_count = 1;
    for (float& c : palette[0])
        c = 1.0f;
}

bool ColorRandomEffector::load(const da::Node* node)
{
    u32 n = 0;
    // Without a count the palette stays as it was, which after reset is one white entry.
    if (!da::Utility::get_uint(node, "color_count", &n))
        return true;
    // Limited to MaxColors because the loops here and in birth_second index the fixed palette up
    // to this count.
    palette_count = n < MaxColors ? n : MaxColors;
    for (u32 i = 0; i < palette_count; ++i) {
        char key[24];
        // Keys count from 1, so palette[0] is read from color_1; save builds the same names.
        std::snprintf(key, sizeof(key), "color_%u", i + 1);
        Color c;
        if (da::Utility::get_color(node, key, &c)) {
            palette[i][0] = c.r();
            palette[i][1] = c.g();
            palette[i][2] = c.b();
            palette[i][3] = c.a();
        }
    }
    return true;
}

bool ColorRandomEffector::save(da::Tree* tree, u32 node_id) const
{
    bool ok = da::Utility::set_uint(tree, node_id, "color_count", palette_count);
    for (u32 i = 0; i < palette_count; ++i) {
        char key[24];
        std::snprintf(key, sizeof(key), "color_%u", i + 1);
        const float* c = palette[i];
        // Packing into 32 bits leaves eight bits per channel, so a reloaded colour can differ
        // slightly from the one in memory.
        ok = da::Utility::set_color(tree, node_id, key, Color(c[0], c[1], c[2], c[3]).to_rgba32()) && ok;
    }
    return ok;
}

} // namespace tarnel::vfx
