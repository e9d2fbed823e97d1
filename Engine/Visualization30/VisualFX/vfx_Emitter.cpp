// The emitter head shared by every type (defaults, keys, elements, the emission step and the
// bursts) and the six emitter types.
#include "Engine/Visualization30/VisualFX/vfx_Emitters.h"

#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Engine/Visualization30/VisualFX/vfx_Effect.h"

#include <cmath>

namespace tarnel::vfx {

namespace {

// Times the birth of particles and gives each newborn its first values, in two stages. The
// emission step turns elapsed time into bursts and spreads their origins along the effect's
// movement since the last step; each burst fills age, life, colour, optional seed and origin. A
// shaped type's init_particles then reads that Position back, shifts it and adds a Velocity, so it
// has to run on records a burst has already filled. The record offsets used throughout come from
// registration against the layout, which must come first. Loading and saving are split the same
// way, into a common half and a half per type.
constexpr const char* EmitterLog = "vfx";
// The largest finite half float: a longer life would be stored as infinite and never end.
constexpr float MaxLifeDuration = 65504.0f;

// Infinity, NaN, zero and negative values all fail. load_common asks this before it overwrites a
// life bound, so a bound taken from a description does not overflow the half float that burst
// stores.
bool valid_life(float v)
{
    return std::isfinite(v) && v > 0.0f && v <= MaxLifeDuration;
}

// One number key of a component: its name and the member it sets.
template <class T>
struct FloatKey {
    const char* name;
    float T::*member;
};

// N is deduced from the table, so a new row is enough to have a member loaded. The result of
// get_float is ignored: a missing key is not a load failure.
template <class T, size_t N>
void load_floats(const da::Node* node, T* obj, const FloatKey<T> (&keys)[N])
{
    for (const FloatKey<T>& k : keys)
        da::Utility::get_float(node, k.name, &(obj->*k.member));
}

template <class T, size_t N>
bool save_floats(da::Tree* tree, u32 node_id, const T* obj, const FloatKey<T> (&keys)[N])
{
    bool ok = true;
    // set_float stands to the left of ok, so the remaining keys are still written after one has
    // failed; swapped, the && would skip them.
    for (const FloatKey<T>& k : keys)
        ok = da::Utility::set_float(tree, node_id, k.name, obj->*k.member) && ok;
    return ok;
}

} // namespace

// ---- Head

const Matrix4& Emitter::effect_matrix() const
{
    return effect_world_matrix(effect);
}

// In host space the axes are the fixed unit axes, so the effect's rotation does not enter the
// particles at birth. Otherwise they are the axes of the effect's world matrix at the moment of
// the call.
void Emitter::frame(Vector3& x, Vector3& y, Vector3& z) const
{
    if (host_space()) {
        x = Vector3(1, 0, 0);
        y = Vector3(0, 1, 0);
        z = Vector3(0, 0, 1);
        return;
    }
    const Matrix4& m = effect_matrix();
    x = m.get_axis_x();
    y = m.get_axis_y();
    z = m.get_axis_z();
}

void Emitter::reset_common()
{
    rate = 1.0f;
    burst_count = 1;
    min_life_duration = 1.0f;
    max_life_duration = 1.5f;
    single_shot = false;
    for (float& c : initial_color)
        c = 1.0f;
    // The period is derived from the rate and has to be recomputed wherever the rate changes, as
    // load_common and rearm do.
    period = 1.0f / rate;
    accumulator = 0.0f;
    reset();
}

// A rejected value is logged and the previous one kept, while the remaining keys still load. The
// result is then false although the emitter holds usable values.
bool Emitter::load_common(const da::Node* node)
{
    bool ok = true;
    float new_rate = rate;
    if (da::Utility::get_float(node, "rate", &new_rate)) {
        // A rate of 0 or less emits nothing; one that is not a number cannot time anything.
        if (std::isfinite(new_rate)) {
            rate = new_rate;
        } else {
            log::error(EmitterLog, "%s emitter: rate %g is not a number of particles a second, keeping %g\n",
                       type_name(), double(new_rate), double(rate));
            ok = false;
        }
    }
    da::Utility::get_uint(node, "burst_count", &burst_count);
    const char* const life_keys[2] = {"min_life_duration", "max_life_duration"};
    float* const life[2] = {&min_life_duration, &max_life_duration};
    // Each bound is checked on its own and read into a copy first, so a bad maximum leaves an
    // accepted minimum in place.
    for (int i = 0; i < 2; ++i) {
        float v = *life[i];
        if (!da::Utility::get_float(node, life_keys[i], &v))
            continue;
        if (!valid_life(v)) {
            log::error(EmitterLog, "%s emitter: %s %g is not a life duration, keeping %g\n", type_name(), life_keys[i],
                       double(v), double(*life[i]));
            ok = false;
            continue;
        }
        *life[i] = v;
    }
    da::Utility::get_bool(node, "single_shot", &single_shot);
    Color c;
    if (da::Utility::get_color(node, "initial_color", &c)) {
        initial_color[0] = c.r();
        initial_color[1] = c.g();
        initial_color[2] = c.b();
        initial_color[3] = c.a();
    }
    // A rate of 0 makes the period infinite and a negative rate makes it negative; emit tests the
    // rate before it divides by the period.
    period = 1.0f / rate;
    accumulator = 0.0f;
    // load comes first in the expression so that the type's own keys are read even when a common
    // key was rejected.
    return load(node) && ok;
}

bool Emitter::save_common(da::Tree* tree, u32 node_id) const
{
    // The colour is saved in packed form, so float components come back rounded to what the packed
    // colour can hold.
    const Color c(initial_color[0], initial_color[1], initial_color[2], initial_color[3]);
    bool ok = da::Utility::set_float(tree, node_id, "rate", rate) &&
              da::Utility::set_uint(tree, node_id, "burst_count", burst_count) &&
              da::Utility::set_float(tree, node_id, "min_life_duration", min_life_duration) &&
              da::Utility::set_float(tree, node_id, "max_life_duration", max_life_duration) &&
              da::Utility::set_bool(tree, node_id, "single_shot", single_shot) &&
              da::Utility::set_color(tree, node_id, "initial_color", c.to_rgba32());
    // The common keys stop at the first failure, but the type's own keys are still attempted
    // because save is called before ok is tested.
    return save(tree, node_id) && ok;
}

void Emitter::register_common(Data::Layout& layout)
{
    position_offset = i32(layout.element(SemPosition, 0, Float, 3));
    color_offset = i32(layout.element(SemColor, 0, UByte, 4));
    // Seed is only looked up, not requested: an emitter fills it when another component has put it
    // in the layout, and a negative offset means there is none.
    layout.find_element(SemSeed, 0, &seed_offset);
    register_elements(layout);
}

// Prepares the emitter for a fresh run without touching its loaded settings. The flags are rebuilt
// whole, so the host space choice of an earlier run does not linger.
void Emitter::rearm(const Data::Layout& layout, bool host)
{
    // Second chance for Seed, which a component registered after this emitter may have added to
    // the layout.
    if (seed_offset < 0)
        layout.find_element(SemSeed, 0, &seed_offset);
    flags = u8(FirstStepBit | (host ? HostSpaceBit : 0));
    period = 1.0f / rate;
    accumulator = 0.0f;
}

// Makes up to burst_count particles at origin and returns how many found room; a smaller number
// tells emit that the block is full. The random draws come from the part's generator, not from the
// one a shaped emitter owns.
u32 Emitter::burst(EffectPart& part, const Vector3& origin)
{
    Data& d = part.particles;
    const u32 packed = Color(initial_color[0], initial_color[1], initial_color[2], initial_color[3]).to_rgba32();
    u32 made = 0;
    for (; made < burst_count; ++made) {
        u8* r = d.push();
        if (r == nullptr)
            break;
        // Every element starts at zero, so that elements no component of the part writes at
        // birth (a Point emitter's Velocity) read as nothing rather than as an older particle.
        std::memset(r, 0, d.stride);
        // The bits of a half float zero are all zero, so the integer 0 is age 0.
        rec_set<u16>(r, part.age_offset, 0);
        const float life = part.random.range(min_life_duration, max_life_duration);
        rec_set<u16>(r, part.life_offset, Mathf::float_to_half(life));
        rec_set<u32>(r, color_offset, packed);
        // The seed is drawn only when the element exists, so adding a component that needs Seed
        // shifts the later draws of the part's generator.
        if (seed_offset >= 0)
            rec_set<u32>(r, seed_offset, u32(part.random.next_int(65535)));
        rec_set<Vector3>(r, position_offset, origin);
    }
    return made;
}

// Returns the number of particles made in this step. The accumulator holds time owed as a negative
// value: dt is subtracted, and each burst pays back one period.
u32 Emitter::emit(float dt, EffectPart& part)
{
    const Vector3 now = effect_matrix().get_translation();
    // Taking the current place as the previous one keeps the first step from drawing a trail from
    // wherever the emitter was last used. A single shot emitter gets past this test only on that
    // step.
    if (flags & FirstStepBit) {
        prev_pos = now;
        flags &= u8(~FirstStepBit);
    } else if (single_shot) {
        return 0;
    }
    // A dt or period that is not finite would otherwise stay in the accumulator for good.
    accumulator -= dt;
    if (!std::isfinite(accumulator))
        accumulator = 0.0f;
    // Host space particles are born at the local origin, and their step below is zero, because the
    // host's own movement carries them.
    Vector3 origin = host_space() ? Vector3() : prev_pos;
    u32 made = 0;
    if (single_shot) {
        made = burst(part, origin);
    } else if (rate > 0.0f && burst_count > 0 && accumulator < -1e-6f) {
        // The loop runs at most k times, so a period too small to move the accumulator ends too;
        // it stops early when the block is full.
        const double bursts = std::floor(std::fabs(double(accumulator) / double(period))) + 1.0;
        // With period 0.1 and 0.25 s owed, bursts is floor(2.5) + 1 = 3. They go off at -0.25,
        // -0.15 and -0.05, leaving +0.05, so the next one is due 0.05 s later. The cap keeps the
        // conversion to an integer defined for huge quotients.
        const u64 k = bursts < 4294967295.0 ? u64(bursts) : 4294967295ull;
        // Dividing the movement by k spaces the bursts evenly, the first at the previous position
        // and the last one step short of the current one.
        const Vector3 step = host_space() ? Vector3() : (now - prev_pos) / float(k);
        for (u64 i = 0; i < k && accumulator < -1e-6f; ++i) {
            const u32 n = burst(part, origin);
            made += n;
            accumulator += period;
            origin += step;
            // The period of the cut burst is already paid. If the first of three is cut at -0.25
            // with period 0.1, -0.15 remains and the fmod below reduces it to -0.05.
            if (n < burst_count)
                break;
        }
        // What a full block could not take is dropped, not owed to later steps.
        if (accumulator < -1e-6f)
            accumulator = std::fmod(accumulator, period);
    } else if (rate <= 0.0f || !std::isfinite(rate)) {
        // Without this, time spent at rate 0 would pile up as debt and come out as one flood when
        // the rate is raised.
        accumulator = 0.0f;
    }
    // Stored even when nothing was born, so that the next bursts spread over the latest movement
    // only.
    prev_pos = now;
    return made;
}

// ---- Shaped types

void ShapedEmitter::register_elements(Data::Layout& layout)
{
    pos_at = i32(layout.element(SemPosition, 0, Float, 3));
    // Velocity is requested here and not in the common head, so a Point emitter alone does not add
    // it to the record.
    vel_at = i32(layout.element(SemVelocity, 0, Float, 3));
}

// x is the heading, y the pitch and z the bank. Matrix products do not commute, so changing the
// order of the factors turns the same angles into another direction.
Matrix4 local_rotation_hpb(const Vector3& hpb)
{
    const Matrix4 h = Matrix4::rotation_y(Mathf::deg_to_rad(hpb.x));
    const Matrix4 p = Matrix4::rotation_x(Mathf::deg_to_rad(hpb.y));
    const Matrix4 b = Matrix4::rotation_z(Mathf::deg_to_rad(hpb.z));
    return Matrix4::multiplied(b, Matrix4::multiplied(p, h));
}

namespace {

// Ray and Line: speed and direction along the rotated forward axis.
// Line draws a distance along the direction (in [along_min, along_min + along_len)); Ray does not.
template <class E>
void shoot(E& e, u8* first, u32 stride, u32 count, float along_min, float along_len, bool draw_along)
{
    Vector3 x, y, z;
    e.frame(x, y, z);
    // The rotation is applied to the axis that frame has already produced, so the angles turn
    // about the outer axes and not about the effect's own.
    const Vector3 d = e.local_rotation.rotate_vector3(z);
    for (u32 i = 0; i < count; ++i) {
        u8* r = first + size_t(i) * stride;
        // The floor also catches zero and negative draws, so a velocity along d is left in every
        // record. With the default range of 0 to 0.01, speeds run from 0.001 up.
        const float speed = Mathf::max(e.random.range(e.min_velocity, e.max_velocity), 0.001f);
        rec_set<Vector3>(r, e.vel_at, d * speed);
        const float s = draw_along ? e.random.next_float(along_len) : 0.0f;
        // Adds to the origin that burst stored. A Line with offset 2 and a draw of 1 is born 3
        // along d; a Ray makes no second draw and is born exactly at its offset.
        rec_set<Vector3>(r, e.pos_at, rec_get<Vector3>(r, e.pos_at) + d * (along_min + s));
    }
}

} // namespace

// One table serves both load and save, so the key names cannot drift apart. Members that are not
// plain floats are handled beside it.
const FloatKey<RayEmitter> RayKeys[] = {{"min_velocity", &RayEmitter::min_velocity},
                                        {"max_velocity", &RayEmitter::max_velocity}};

void RayEmitter::init_particles(u8* first, u32 stride, u32 count)
{
    shoot(*this, first, stride, count, offset, 0.0f, false);
}

void RayEmitter::reset()
{
    offset = 0.0f;
    hpb = Vector3();
    min_velocity = 0.0f;
    max_velocity = 0.01f;
    local_rotation = local_rotation_hpb(hpb);
}

bool RayEmitter::load(const da::Node* node)
{
    da::Utility::get_float(node, "offset", &offset);
    da::Utility::get_vector3(node, "local_xform_hpb", &hpb);
    load_floats(node, this, RayKeys);
    // local_rotation is a cached result of hpb and is what shoot reads; changing hpb alone has no
    // effect until it is rebuilt.
    local_rotation = local_rotation_hpb(hpb);
    return true;
}

bool RayEmitter::save(da::Tree* tree, u32 node_id) const
{
    return da::Utility::set_float(tree, node_id, "offset", offset) &&
           da::Utility::set_vector3(tree, node_id, "local_xform_hpb", hpb) && save_floats(tree, node_id, this, RayKeys);
}

const FloatKey<LineEmitter> LineKeys[] = {{"min_velocity", &LineEmitter::min_velocity},
                                          {"max_velocity", &LineEmitter::max_velocity}};

void LineEmitter::init_particles(u8* first, u32 stride, u32 count)
{
    shoot(*this, first, stride, count, local_offset, length, true);
}

void LineEmitter::reset()
{
    length = 1.0f;
    hpb = Vector3();
    local_offset = 0.0f;
    min_velocity = 0.0f;
    max_velocity = 0.01f;
    local_rotation = local_rotation_hpb(hpb);
}

bool LineEmitter::load(const da::Node* node)
{
    da::Utility::get_float(node, "length", &length);
    da::Utility::get_vector3(node, "local_xform_hpb", &hpb);
    da::Utility::get_float(node, "local_xform_offset", &local_offset);
    load_floats(node, this, LineKeys);
    local_rotation = local_rotation_hpb(hpb);
    return true;
}

bool LineEmitter::save(da::Tree* tree, u32 node_id) const
{
    return da::Utility::set_float(tree, node_id, "length", length) &&
           da::Utility::set_vector3(tree, node_id, "local_xform_hpb", hpb) &&
           da::Utility::set_float(tree, node_id, "local_xform_offset", local_offset) &&
           save_floats(tree, node_id, this, LineKeys);
}

const FloatKey<OmniEmitter> OmniKeys[] = {{"min_velocity", &OmniEmitter::min_velocity},
                                          {"max_velocity", &OmniEmitter::max_velocity},
                                          {"offset", &OmniEmitter::offset}};

void OmniEmitter::init_particles(u8* first, u32 stride, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        u8* r = first + size_t(i) * stride;
        // Three separate statements fix the order of the draws. As arguments of one call their
        // order would be up to the compiler, and the same seed could give other particles.
        const float x = random.range(-1.0f, 1.0f);
        const float y = random.range(-1.0f, 1.0f);
        const float z = random.range(-1.0f, 1.0f);
        const Vector3 n = particle_direction(Vector3(x, y, z));
        const float speed = random.range(min_velocity, max_velocity);
        rec_set<Vector3>(r, vel_at, n * speed);
        // The birth point moves along the direction of flight, so a positive offset starts the
        // particles away from the centre.
        rec_set<Vector3>(r, pos_at, rec_get<Vector3>(r, pos_at) + n * offset);
    }
}

void OmniEmitter::reset()
{
    min_velocity = 1.0f;
    max_velocity = 1.5f;
    offset = 0.0f;
}

bool OmniEmitter::load(const da::Node* node)
{
    load_floats(node, this, OmniKeys);
    return true;
}

bool OmniEmitter::save(da::Tree* tree, u32 node_id) const
{
    return save_floats(tree, node_id, this, OmniKeys);
}

const FloatKey<CylinderEmitter> CylinderKeys[] = {{"min_velocity", &CylinderEmitter::min_velocity},
                                                  {"max_velocity", &CylinderEmitter::max_velocity},
                                                  {"radius", &CylinderEmitter::radius},
                                                  {"length", &CylinderEmitter::length},
                                                  {"thickness", &CylinderEmitter::thickness}};

void CylinderEmitter::init_particles(u8* first, u32 stride, u32 count)
{
    Vector3 x, y, z, a, b;
    frame(x, y, z);
    // a is the cylinder's axis and b a direction across it, which is turned about a to reach any
    // side of the wall.
    switch (axis) {
    case 0: a = x, b = y; break;
    case 1: a = y, b = z; break;
    case 2: a = z, b = y; break;
    default: break;
    }
    // A rotation about an axis of no length is undefined. In that case dir is zero, and the
    // particles get no velocity.
    const bool turns = a.length_sq() > Mathf::Epsilon * Mathf::Epsilon;
    for (u32 i = 0; i < count; ++i) {
        u8* r = first + size_t(i) * stride;
        const float angle = random.range(-3.1415925f, 3.1415925f);
        const Vector3 dir = turns ? Matrix4::rotation_axis(a, angle).rotate_vector3(b) : Vector3();
        // With radius 2, thickness 0.5 and length 4, particles are born 2 to 2.5 from the axis and
        // up to 2 either way along it. The velocity has no part along the axis.
        const float rho = radius + random.next_float(thickness);
        const float h = random.range(-0.5f * length, 0.5f * length);
        rec_set<Vector3>(r, pos_at, rec_get<Vector3>(r, pos_at) + dir * rho + a * h);
        const float speed = random.range(min_velocity, max_velocity);
        rec_set<Vector3>(r, vel_at, dir * speed);
    }
}

void CylinderEmitter::reset()
{
    min_velocity = 1.0f;
    max_velocity = 1.5f;
    radius = 1.0f;
    length = 1.0f;
    thickness = 0.0f;
    axis = 2;
}

bool CylinderEmitter::load(const da::Node* node)
{
    load_floats(node, this, CylinderKeys);
    da::Utility::get_int(node, "axis", &axis);
    return true;
}

bool CylinderEmitter::save(da::Tree* tree, u32 node_id) const
{
    return save_floats(tree, node_id, this, CylinderKeys) && da::Utility::set_int(tree, node_id, "axis", axis);
}

const FloatKey<ConeEmitter> ConeKeys[] = {{"angle", &ConeEmitter::angle},
                                          {"min_velocity", &ConeEmitter::min_velocity},
                                          {"max_velocity", &ConeEmitter::max_velocity},
                                          {"offset", &ConeEmitter::offset}};

void ConeEmitter::init_particles(u8* first, u32 stride, u32 count)
{
    Vector3 x, y, z;
    frame(x, y, z);
    // angle is measured from the z axis to the side of the cone, so k is the radius gained per
    // unit of height. At 45 degrees and offset 2, k is 1 and the disc of birth has radius 2.
    const float k = Mathf::tan(Mathf::deg_to_rad(angle));
    // The height must not be 0: born would then equal p, and the difference that gives the
    // direction of flight would vanish.
    const float h = Mathf::max(offset, 0.001f);
    for (u32 i = 0; i < count; ++i) {
        u8* r = first + size_t(i) * stride;
        const float u = random.range(-1.0f, 1.0f);
        const float v = random.range(-1.0f, 1.0f);
        const float w = random.next_float(1.0f);
        const float rho = w * h * k;
        const Vector3 q = particle_direction(x * u + y * v);
        const Vector3 p = rec_get<Vector3>(r, pos_at);
        const Vector3 born = p + z * h + q * rho;
        const float speed = random.range(min_velocity, max_velocity);
        // Flight follows the line from the apex through the birth point, so particles born near
        // the rim leave at a wider angle.
        rec_set<Vector3>(r, vel_at, particle_direction(born - p) * speed);
        rec_set<Vector3>(r, pos_at, born);
    }
}

void ConeEmitter::reset()
{
    angle = 30.0f;
    min_velocity = 1.0f;
    max_velocity = 1.5f;
    offset = 0.0f;
}

bool ConeEmitter::load(const da::Node* node)
{
    load_floats(node, this, ConeKeys);
    return true;
}

bool ConeEmitter::save(da::Tree* tree, u32 node_id) const
{
    return save_floats(tree, node_id, this, ConeKeys);
}

} // namespace tarnel::vfx
