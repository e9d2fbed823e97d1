/*
 * Holds the blackboard between the mission and the behaviours: setters write one static structure,
 * queries read it back, and player data is passed on to PlayerState instead. Key handling tracks
 * two separate things per letter position, whether a key was spawned for it and whether it was
 * picked up. The drone helpers at the end keep no state here; they read entity variables and hand
 * the result to the weapon and attack operations. The default attack stays invalid until
 * load_default_attack has run.
 */
#include "Vesk/behaviours/vesk_BehaviourState.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/Name.h"
#include "Core/base/ShortName.h"
#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"
#include "Vesk/world/vesk_PlayerState.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace tarnel::vesk {

namespace {

// The defaults are what behaviours see before the mission writes anything: active, range 50, no
// tokens and an empty key word.
struct SharedState {
    Vector3 camera_axes[3] = {};
    Frustum camera_frustum{};
    Matrix4 flow_socket_matrix;
    bool active = true;
    u32 default_attack = InvalidDescUid;
    f32 range = 50.0f;
    Behaviours::TokenMode token_mode = Behaviours::TokenMode::None;
    // Two bytes longer than the longest word kept, so a zero always ends the text.
    char key_word[Behaviours::MaxKeyCount] = {};
    u32 key_count = 0;
    // One flag per letter, at the same index as in key_word.
    u8 key_picked[Behaviours::MaxKeyCount] = {};
    u32 keys_spawned = 0;
    // Bit p is set once position p has been given to a key.
    u32 key_positions_used = 0;
};

// Built on first use, so it does not depend on the initialisation order of other statics.
SharedState& state()
{
    static SharedState s;
    return s;
}

} // namespace

void Behaviours::load_default_attack(const char* folder)
{
    CharBuffer<512> path;
    if (folder != nullptr && folder[0] != 0)
        path.format("%s/config/part/attack--default.tc", folder);
    else
        path.format("config/part/attack--default.tc");
    const i32 uid = game::AddPartPrototypeFromFile(path.c_str());
    // A negative result means failure and is mapped to the invalid UID; a plain cast would turn it
    // into a large number that looks like a UID.
    state().default_attack = uid < 0 ? InvalidDescUid : u32(uid);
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
    // Axis i starts at float 3 * i, so the up axis comes from floats 3, 4 and 5.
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

// Activating also forgets which keys were spawned, but leaves the word and the picked flags as
// they are.
void Behaviours::set_active()
{
    state().active = true;
    reset_keys();
}

void Behaviours::clear_active()
{
    state().active = false;
}

// Replaces the word and clears all progress on it, both picked and spawned, because flags kept by
// position would mean nothing for other letters. Null counts as an empty word.
void Behaviours::set_key_word(const char* word)
{
    SharedState& s = state();
    const u32 length = word != nullptr ? u32(std::strlen(word)) : 0u;
    u32 kept = length;
    if (kept > MaxKeyLetters) {
        kept = MaxKeyLetters;
        log::warning(BehaviourChannel, "key word \"%s\" has %u letters, keeping the first %u\n", word, length, kept);
    }
    // Clears the whole buffer first, so a shorter word keeps no tail of the previous one and is
    // terminated.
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
    // An index above 2 gives the direction axis instead of reading past the array.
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

// Compares z alone: a player at z 100 and a point at z 130 are 30 apart, however far they differ
// in x or y.
f32 Behaviours::distance_to_player_z(const Vector3& point)
{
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

// Marks every position holding the letter, and answers true if at least one was not marked before.
// With the word "noon", the first 'o' marks positions 1 and 2 and returns true; a second 'o'
// returns false.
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

// An empty key word counts as complete, since zero picked equals zero letters.
bool Behaviours::all_keys_picked()
{
    u32 picked = 0;
    for (u32 i = 0; i < state().key_count; ++i)
        picked += state().key_picked[i] != 0;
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
    // The counter rises for any p, while the bit is set only below 32, because shifting a 32-bit
    // value further is undefined.
    ++state().keys_spawned;
    if (p < 32)
        state().key_positions_used |= 1u << p;
}

// ---- Entities and drones.

bool Behaviours::is_entity_active(game::Handle entity)
{
    // The handle and liveness checks come first, so the tag is looked up on a live entity only.
    if (entity == game::InvalidHandle || !game::IsEntityAlive(entity))
        return false;
    return !game::EntityHasTag(entity, game::ParseEntityTags("Vanishing"));
}

// Removes the old weapon before looking for the new one, so a failed lookup leaves the entity
// without a weapon.
game::Handle Behaviours::arm_drone(game::Handle entity, const char* default_weapon)
{
    static const ShortName WeaponClass("quarn.Weapon");
    game::Handle old = game::InvalidHandle;
    game::FindPartByClass(&old, entity, WeaponClass);
    if (old != game::InvalidHandle)
        game::RemovePart(entity, old);
    // The entity's own variable wins over the caller's default, and a null default becomes an
    // empty name so that hashing has text to work on.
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

// Matches the mode without regard to case and chooses both the operation and the default times. An
// unknown mode is logged and leaves the attack as it was.
void Behaviours::parse_shot_mode(game::Handle entity, game::Handle attack)
{
    const char* mode = var_text(entity, "drone_shot_mode", nullptr);
    if (mode == nullptr || mode[0] == 0)
        return;
    AttackTiming timing;
    if (strcasecmp(mode, "single") == 0) {
        const f32 p = var_number(entity, "drone_shot_pause_t", 0.5f);
        // The low and high bounds are equal, which fixes the pause. It is 0.8 of the variable: the
        // default 0.5 gives 0.4.
        timing.pause_lo = timing.pause_hi = 0.8f * p;
        ops::call(&BehaviourOps::fire_single, attack, &timing);
    } else if (strcasecmp(mode, "burst") == 0) {
        const f32 p = var_number(entity, "drone_shot_pause_t", 0.7f);
        timing.pause_lo = timing.pause_hi = 0.8f * p;
        ops::call(&BehaviourOps::fire_burst, attack, &timing);
    } else if (strcasecmp(mode, "auto") == 0) {
        const f32 a = var_number(entity, "drone_shot_active_t", 1.7f);
        const f32 p = var_number(entity, "drone_shot_pause_t", 0.7f);
        // This mode also sets the active time: the defaults 1.7 and 0.7 give 1.36 active and 0.56
        // pause.
        timing.active_lo = timing.active_hi = 0.8f * a;
        timing.pause_lo = timing.pause_hi = 0.8f * p;
        ops::call(&BehaviourOps::fire_auto, attack, &timing);
    } else {
        log::error(BehaviourChannel, "invalid weapon_mode \"%s\"\n", mode);
    }
}

} // namespace tarnel::vesk
