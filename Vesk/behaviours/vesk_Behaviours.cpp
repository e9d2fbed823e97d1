/*
 * Provides what the behaviours have in common. register_all() hands the class table to the game,
 * the mission's setters write one static SharedState (the player's matrix and motion go to
 * PlayerState instead), and behaviours read both back through the queries. Entity variables are
 * read through var_number() and var_text(), on which the typed readers build their ranges and
 * fallbacks. ActivationTrigger, CollisionProbe and Shaker keep their state in their own objects
 * and are driven by their owner: armed, submitted or started first, then polled.
 */
#include "Vesk/behaviours/vesk_Behaviours.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/Name.h"
#include "Core/da/da_TagSet.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Game/parts/g_EntityPart_Billboard.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneGuard.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneHover.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneLurk.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterAmbush1.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterAmbush3.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterGuardian.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlide5.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSwarm.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterTest.h"
#include "Vesk/behaviours/props/vesk_BehaviourBreakableObstacle.h"
#include "Vesk/behaviours/props/vesk_BehaviourExplosion.h"
#include "Vesk/behaviours/props/vesk_BehaviourFlow.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourKeySpawner.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourPickupSpawn.h"
#include "Vesk/behaviours/spawners/vesk_BehaviourTokenSpawner.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourHailStorm.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourLightningTurret.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourMultiTurret.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourTurret.h"
#include "Vesk/behaviours/vesk_BehaviourBoss.h"
#include "Vesk/behaviours/vesk_BehaviourGuardian.h"
#include "Vesk/behaviours/vesk_BehaviourMine.h"
#include "Vesk/world/vesk_PlayerState.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <strings.h>

namespace tarnel::vesk {

namespace {

struct ClassRow {
    const char* name;
    game::BehaviourCreateFunction create;
};

template <class T>
constexpr ClassRow row()
{
    return {T::RegistryName, &T::create};
}

// Every class in registration order; a family adds its rows at their places.
constexpr ClassRow Classes[] = {
    row<Flow>(),
    row<Mine>(),
    row<Drone_Hover>(),
    row<Drone_Lurk>(),
    row<Drone_Guard>(),
    row<Turret>(),
    row<MultiTurret>(),
    row<LightningTurret>(),
    row<Guardian>(),
    row<BreakableObstacle>(),
    row<HailStorm>(),
    row<Explosion>(),
    row<Cubex>(),
    row<PickupSpawn>(),
    row<KeySpawner>(),
    row<TokenSpawner>(),
    row<EncounterTest>(),
    row<EncounterAmbush1>(),
    row<EncounterAmbush3>(),
    row<EncounterSlide5>(),
    row<EncounterSwarm>(),
    row<EncounterGuardian>(),
};
constexpr u32 ClassCount = sizeof(Classes) / sizeof(Classes[0]);

// One instance serves the whole process, so values outlive a single mission unless a setter
// replaces them; set_active() resets only the two key spawn fields.
struct SharedState {
    Vector3 camera_axes[3] = {};
    Frustum camera_frustum{};
    Matrix4 flow_socket_matrix;
    bool active = true;
    u32 default_attack = InvalidDescUid;
    f32 range = 50.0f;
    Behaviours::TokenMode token_mode = Behaviours::TokenMode::None;
    char key_word[Behaviours::MaxKeyCount] = {};
    u32 key_count = 0;
    u8 key_picked[Behaviours::MaxKeyCount] = {};
    u32 keys_spawned = 0;
    // Bit p is set once a key has been spawned at position p, for positions 0 to 31.
    u32 key_positions_used = 0;
};

SharedState& state()
{
    static SharedState s;
    return s;
}

} // namespace

// Registered beside each class's create function, so behaviours are freed here through the base
// pointer, which relies on the base class having a virtual destructor.
void destroy_behaviour(game::Behaviour* behaviour)
{
    delete behaviour;
}

Vector3 entity_position(game::Handle entity)
{
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    return m.get_translation();
}

game::Handle find_part(game::Handle entity, const char* class_name)
{
    game::Handle part = game::InvalidHandle;
    game::FindPartByClass(&part, entity, ShortName(class_name));
    return part;
}

void report_requirement(const char* text)
{
    core::report_assertion(text, "", __FILE__, __LINE__, false);
}

void show_letter(game::Handle entity, char letter)
{
    const game::Handle bb = find_part(entity, "Billboard");
    if (bb == game::InvalidHandle) {
        report_requirement("bb.is_valid()");
        return;
    }
    char image[16];
    // The prefix, one letter and the closing zero take 12 of the 16 bytes.
    std::snprintf(image, sizeof(image), "celestial.%c", letter);
    game::BillboardPart::set_image(bb, image);
}

// ---- Entity variables.

f32 var_number(game::Handle entity, const char* name, f32 fallback)
{
    f32 value = fallback;
    // A stored NaN or infinity counts as missing. The fallback itself is not checked, and
    // var_count() and var_int() depend on that: they pass NaN and take a NaN answer to mean that
    // there is no usable number.
    if (!game::GetEntityVar(entity, core::hash_string(name), &value) || !std::isfinite(value))
        return fallback;
    return value;
}

u32 var_count(game::Handle entity, const char* name, u32 fallback)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 v = var_number(entity, name, nan);
    if (std::isnan(v))
        return fallback;
    if (v <= 0.0f)
        return 0;
    // 4294967040 is the largest f32 below 2^32. Anything from there up saturates, because
    // converting a float outside the integer's range is undefined. Smaller values are truncated,
    // so 2.9 gives 2.
    return v >= 4294967040.0f ? 0xFFFFFFFFu : u32(v);
}

i32 var_int(game::Handle entity, const char* name, i32 fallback)
{
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 v = var_number(entity, name, nan);
    if (std::isnan(v))
        return fallback;
    // Both ends saturate for the same reason as in var_count(); 2147483520 is the largest f32
    // below 2^31.
    if (v <= -2147483648.0f)
        return std::numeric_limits<i32>::min();
    if (v >= 2147483520.0f)
        return std::numeric_limits<i32>::max();
    return i32(v);
}

bool var_flag(game::Handle entity, const char* name, bool fallback)
{
    // Only the lowest bit of the truncated number counts: 1 and 1.9 are true, while 0.5 and 2 are
    // false.
    return (var_int(entity, name, fallback ? 1 : 0) & 1) != 0;
}

const char* var_text(game::Handle entity, const char* name, const char* fallback)
{
    const char* text = fallback;
    // An empty text is an answer of its own and is returned as it is; only a missing or null one
    // gives the fallback.
    if (!game::GetEntityVarText(entity, core::hash_string(name), &text) || text == nullptr)
        return fallback;
    return text;
}

void var_short_name(game::Handle entity, const char* name, ShortName* inout)
{
    const char* text = var_text(entity, name, nullptr);
    if (text == nullptr)
        return;
    if (std::strlen(text) > ShortName::capacity())
        log::warning(BehaviourChannel, "variable \"%s\" cut to %u characters\n", name, ShortName::capacity());
    *inout = ShortName(text);
}

// ---- Registration.

void register_game_entity_tags()
{
    for (const char* tag : GameEntityTags)
        game::RegisterEntityTag(tag);
}

void Behaviours::register_all(const char* folder)
{
    for (const ClassRow& r : Classes)
        game::RegisterBehaviourClass(r.name, r.create, &destroy_behaviour);
    CharBuffer<512> path;
    if (folder != nullptr && folder[0] != 0)
        path.format("%s/config/part/attack--default.tc", folder);
    else
        path.format("config/part/attack--default.tc");
    const i32 uid = game::AddPartPrototypeFromFile(path.c_str());
    // A negative uid means the prototype could not be added; it is stored as InvalidDescUid, so
    // default_attack_prototype() never hands out a wrapped negative number.
    state().default_attack = uid < 0 ? InvalidDescUid : u32(uid);
}

const char* const* Behaviours::class_names(u32* count)
{
    // The array is static, so the returned pointer stays valid and the caller must not free it.
    static const char* names[ClassCount] = {};
    for (u32 i = 0; i < ClassCount; ++i)
        names[i] = Classes[i].name;
    if (count != nullptr)
        *count = ClassCount;
    return names;
}

// ---- The mission's setters.

void Behaviours::set_player_matrix(const Matrix4& m)
{
    PlayerState::set_matrix(m);
}

void Behaviours::set_player_state(const Matrix4& m, const Vector3& motion)
{
    PlayerState::set_state(m, motion);
}

void Behaviours::set_camera_view(const f32 axes[9], const Frustum& frustum)
{
    // The nine numbers are three vectors in a row: axis 1 comes from elements 3, 4 and 5.
    for (u32 i = 0; i < 3; ++i)
        state().camera_axes[i] = Vector3(axes[3 * i], axes[3 * i + 1], axes[3 * i + 2]);
    state().camera_frustum = frustum;
}

void Behaviours::set_flow_socket_matrix(const Matrix4& m)
{
    state().flow_socket_matrix = m;
}

void Behaviours::set_range(f32 r)
{
    TARNEL_ASSERT(r > 0);
    // A range that is not above 0 would be a divisor of the boss fight: the previous one stays.
    if (r > 0)
        state().range = r;
}

// Switching on also forgets which keys were spawned, but letters already picked stay picked; only
// set_key_word() clears those.
void Behaviours::set_active()
{
    state().active = true;
    reset_keys();
}

void Behaviours::clear_active()
{
    state().active = false;
}

void Behaviours::set_key_word(const char* word)
{
    SharedState& s = state();
    const u32 length = word != nullptr ? u32(std::strlen(word)) : 0u;
    u32 kept = length;
    if (kept > MaxKeyLetters) {
        kept = MaxKeyLetters;
        log::warning(BehaviourChannel, "key word \"%s\" has %u letters, keeping the first %u\n", word, length, kept);
    }
    // Clearing the whole buffer first removes a longer previous word and leaves zeros behind the
    // new one. key_word() is therefore a terminated string as long as MaxKeyLetters stays below
    // MaxKeyCount. A null word counts as empty.
    std::memset(s.key_word, 0, sizeof(s.key_word));
    if (kept > 0)
        std::memcpy(s.key_word, word, kept);
    s.key_count = kept;
    std::memset(s.key_picked, 0, sizeof(s.key_picked));
    reset_keys();
}

void Behaviours::set_token_mode(TokenMode mode)
{
    state().token_mode = mode;
}

void Behaviours::reset_keys()
{
    state().keys_spawned = 0;
    state().key_positions_used = 0;
}

// ---- Queries.

Vector3 Behaviours::player_position()
{
    return PlayerState::position();
}
Vector3 Behaviours::player_vector()
{
    return PlayerState::vector();
}
Matrix4 Behaviours::player_matrix()
{
    return PlayerState::matrix();
}
const Frustum& Behaviours::camera_frustum()
{
    return state().camera_frustum;
}
const Vector3& Behaviours::camera_axis(u32 i)
{
    // An index above 2 answers the third axis instead of reading past the array.
    return state().camera_axes[i < 3 ? i : 2];
}
const Matrix4& Behaviours::flow_socket_matrix()
{
    return state().flow_socket_matrix;
}
bool Behaviours::is_active()
{
    return state().active;
}
f32 Behaviours::range()
{
    return state().range;
}
Behaviours::TokenMode Behaviours::token_mode()
{
    return state().token_mode;
}
u32 Behaviours::default_attack_prototype()
{
    return state().default_attack;
}

f32 Behaviours::distance_to_player_z(const Vector3& point)
{
    // Only z counts, and the sign is dropped, so a point 10 ahead and one 10 behind both give 10.
    return std::fabs(player_position().z - point.z);
}

// ---- Keys.

const char* Behaviours::key_word()
{
    return state().key_word;
}
u32 Behaviours::key_count()
{
    return state().key_count;
}

// Marks all places that hold the letter and answers whether one of them was new. In HALLO, the
// first L marks places 2 and 3 and answers true; a second L, or a letter not in the word, answers
// false.
bool Behaviours::pick_key(char letter)
{
    SharedState& s = state();
    bool fresh = false;
    for (u32 i = 0; i < s.key_count; ++i)
        if (s.key_word[i] == letter) {
            fresh |= s.key_picked[i] == 0;
            s.key_picked[i] = 1;
        }
    return fresh;
}

u8 Behaviours::key_picked(u32 i)
{
    return i < state().key_count ? state().key_picked[i] : 0;
}

bool Behaviours::all_keys_picked()
{
    u32 picked = 0;
    for (u32 i = 0; i < state().key_count; ++i)
        picked += state().key_picked[i] != 0;
    // With an empty word both sides are 0, so the answer is true.
    return picked == state().key_count;
}

u32 Behaviours::keys_spawned()
{
    return state().keys_spawned;
}
u32 Behaviours::key_positions_used()
{
    return state().key_positions_used;
}

void Behaviours::mark_key_spawned(u32 p)
{
    ++state().keys_spawned;
    // The key is counted in any case, but a position of 32 or more gets no bit, since shifting a
    // 32-bit value that far is undefined.
    if (p < 32)
        state().key_positions_used |= 1u << p;
}

// ---- Entities and drones.

bool Behaviours::is_entity_active(game::Handle entity)
{
    if (entity == game::InvalidHandle || !game::IsEntityAlive(entity))
        return false;
    return !game::EntityHasTag(entity, game::ParseEntityTags("Vanishing"));
}

game::Handle Behaviours::arm_drone(game::Handle entity, const char* default_weapon)
{
    static const ShortName WeaponClass("quarn.Weapon");
    game::Handle old = game::InvalidHandle;
    game::FindPartByClass(&old, entity, WeaponClass);
    // The old weapon goes before the new one is looked up, so an unknown weapon name leaves the
    // drone with an invalid handle and without the weapon it had.
    if (old != game::InvalidHandle)
        game::RemovePart(entity, old);
    const char* name = var_text(entity, "drone_weapon", default_weapon != nullptr ? default_weapon : "");
    const i32 uid = ops::call_or(-1, &BehaviourOps::find_weapon_prototype, core::hash_string(name));
    if (uid < 0) {
        log::error(BehaviourChannel, "no weapon prototype \"%s\", the drone stays unarmed\n", name);
        return game::InvalidHandle;
    }
    game::Handle part = game::InvalidHandle;
    game::AddPart(&part, entity, WeaponClass, u32(uid));
    return part;
}

// Turns the entity's mode text, in upper or lower case, into a firing call on the attack. Times
// are cut to 80 percent and low equals high, so there is no spread: auto with its defaults is
// active for 1.36 and pauses for 0.56. Without a mode, or with an unknown one, the attack is left
// as it was.
void Behaviours::parse_shot_mode(game::Handle entity, game::Handle attack)
{
    const char* mode = var_text(entity, "drone_shot_mode", nullptr);
    if (mode == nullptr || mode[0] == 0)
        return;
    AttackTiming timing;
    if (strcasecmp(mode, "single") == 0) {
        const f32 p = var_number(entity, "drone_shot_pause_t", 0.5f);
        timing.pause_lo = timing.pause_hi = 0.8f * p;
        ops::call(&BehaviourOps::fire_single, attack, &timing);
    } else if (strcasecmp(mode, "burst") == 0) {
        const f32 p = var_number(entity, "drone_shot_pause_t", 0.7f);
        timing.pause_lo = timing.pause_hi = 0.8f * p;
        ops::call(&BehaviourOps::fire_burst, attack, &timing);
    } else if (strcasecmp(mode, "auto") == 0) {
        const f32 a = var_number(entity, "drone_shot_active_t", 1.7f);
        const f32 p = var_number(entity, "drone_shot_pause_t", 0.7f);
        timing.active_lo = timing.active_hi = 0.8f * a;
        timing.pause_lo = timing.pause_hi = 0.8f * p;
        ops::call(&BehaviourOps::fire_auto, attack, &timing);
    } else {
        log::error(BehaviourChannel, "invalid weapon_mode \"%s\"\n", mode);
    }
}

// ---- Activation trigger.

void ActivationTrigger::arm(game::Handle entity, f32 activation_time)
{
    TARNEL_ASSERT(activation_time > Mathf::Epsilon);
    _activation_time = activation_time;
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    // The position is taken once, so a later move of the entity does not shift the trigger until
    // it is armed again.
    _position = m.get_translation();
    _fired = false;
}

bool ActivationTrigger::check()
{
    if (_fired)
        return false;
    const f32 d = Behaviours::distance_to_player_z(_position);
    const f32 v = Behaviours::player_vector().z;
    // The speed test comes first and guards the division. A player 30 away at speed 20 needs 1.5,
    // which fires a trigger armed with 2. After that check() answers false until arm() is called.
    if (v > 1e-6f && d / v < _activation_time) {
        _fired = true;
        return true;
    }
    return false;
}

// ---- Collision probe.

void CollisionProbe::submit(const Vector3& from, const Vector3& to, f32 radius)
{
    // The same request object is used again for each probe, so an earlier one has to be withdrawn
    // before its fields are overwritten.
    cancel();
    if (!_configured) {
        request.query.group_mask = da::TagSet::parse("CollisionGroup", "world");
        _configured = true;
    }
    Matrix4 start = Matrix4::scaling(radius, radius, radius);
    start.set_translation(from);
    Matrix4 end = Matrix4::scaling(radius, radius, radius);
    end.set_translation(to);
    request.query.from = start;
    request.query.to = end;
    // Cleared before the request is queued, so ready() cannot report the previous probe's result
    // as the new one.
    request.done = false;
    request.hit = false;
    ops::call(&BehaviourOps::submit, &request);
    _end = to;
    _submitted = true;
}

void CollisionProbe::cancel()
{
    if (_submitted)
        ops::call(&BehaviourOps::cancel, &request);
}

bool CollisionProbe::ready() const
{
    return _configured && _submitted && request.done;
}

Vector3 CollisionProbe::result_position() const
{
    // On a miss the answer is the end point last submitted; it means something only once ready()
    // is true.
    return request.hit ? request.result.point : _end;
}

// ---- Shaker.

Shaker::Shaker()
{
    // The random sequence is reset only here; reset() restores the settings and lets the sequence
    // run on.
    _random.reset();
    reset();
}

void Shaker::reset()
{
    _pulses_left = 0;
    _duration_min = 0.1f;
    _duration_max = 0.2f;
    _amplitude_min = 1.0f;
    _amplitude_max = 1.1f;
    value = 0.0f;
    _curve = Linear;
    _endless = false;
    _positive = true;
}

void Shaker::set_amplitude_range(f32 min, f32 max)
{
    _amplitude_min = min;
    _amplitude_max = max;
}

void Shaker::set_duration_range(f32 min, f32 max)
{
    _duration_min = min;
    _duration_max = max;
}

void Shaker::next_pulse()
{
    _pulse_duration = _random.range(_duration_min, _duration_max);
    const f32 a = _random.range(_amplitude_min, _amplitude_max);
    _pulse_amplitude = _positive ? a : -a;
}

// Starts count pulses, the first one upward. A count of -1 runs without end, because update() then
// never lowers it, and a count of 0 makes update() answer true at once. The amplitude and duration
// ranges must be set before this call to affect the first pulse.
void Shaker::start(i32 count)
{
    _pulses_left = count;
    _positive = true;
    next_pulse();
    _elapsed = 0.0f;
    value = 0.0f;
    _endless = count == -1;
}

bool Shaker::update(f32 dt)
{
    if (_pulses_left == 0)
        return true;
    _elapsed += dt;
    if (_elapsed < _pulse_duration) {
        // A pulse climbs from 0 to its amplitude in the first half and returns in the second. With
        // a duration of 0.2, amplitude 1 and the linear curve, the value is 0.5 both at 0.05 and
        // at 0.15.
        const f32 t = _elapsed / _pulse_duration;
        const bool rising = t <= 0.5f;
        const f32 s = rising ? 2.0f * t : (t - 0.5f) * 2.0f;
        const f32 a = rising ? 0.0f : _pulse_amplitude;
        const f32 b = rising ? _pulse_amplitude : 0.0f;
        switch (_curve) {
        case Smoothstep: value = Mathf::smooth_step(s, a, b); break;
        case Smootherstep: value = Mathf::smootherstep_lerp(s, a, b); break;
        default: value = Mathf::lerp(s, a, b); break;
        }
    } else {
        value = 0.0f;
        if (!_endless)
            --_pulses_left;
        if (_pulses_left != 0) {
            // The overshoot is kept, so 0.23 into a pulse of 0.20 starts the next one at 0.03.
            // This must come before next_pulse(), which replaces _pulse_duration. The sign flips
            // too, so pulses swing to alternate sides.
            _elapsed -= _pulse_duration;
            _positive = !_positive;
            next_pulse();
        }
    }
    return _pulses_left == 0;
}

} // namespace tarnel::vesk
