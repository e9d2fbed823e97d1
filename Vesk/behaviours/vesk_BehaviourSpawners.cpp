/*
 * Runs three small behaviours that the engine drives through start, then update each frame. The
 * pickup interpolates its own position over time and removes itself when done. The key and token
 * spawners instead read shared state from Behaviours: the first claims a free position of the key
 * word and reports it back, the second compares the shared mode with the one it last acted on.
 * Both use the same helper to put a letter on the spawned entity's billboard.
 */
#include "Vesk/behaviours/vesk_BehaviourSpawners.h"

#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPart_Billboard.h"
#include "Engine/Game/g_EntityPart_XformAnimation.h"
#include "Engine/Game/g_EntityVar.h"
#include "Quarn/quarn_ClassRandom.h"

#include <cstdio>

namespace tarnel::vesk {

namespace {

// Reads the current matrix first and replaces just its translation, so the rest of the transform
// survives the move.
void set_entity_position(game::Handle entity, const Vector3& p)
{
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    m.set_translation(p);
    game::SetEntityXform(entity, m);
}


// Shows "celestial.<letter>" on the entity's Billboard part.
void show_letter(game::Handle entity, char letter)
{
    const game::Handle bb = find_part(entity, "Billboard");
    if (bb == game::InvalidHandle) {
        report_requirement("bb.is_valid()");
        return;
    }
    // The text needs 12 bytes: ten for "celestial.", one for the letter and one for the
    // terminator.
    char image[16];
    std::snprintf(image, sizeof(image), "celestial.%c", letter);
    game::BillboardPart::set_image(bb, image);
}

u32 invincible_tag() { return game::ParseEntityTags("Invincible"); }

} // namespace

// ---- PickupSpawn.

Random& PickupSpawn::start_random()
{
    static quarn::ClassRandom r;
    return r;
}

// Kept apart from start_random so that "set_offset" events do not shift the sequence that start
// draws from.
Random& PickupSpawn::offset_random()
{
    static quarn::ClassRandom r;
    return r;
}

// Records the path of the rise and picks its height and duration; update does the moving. The
// animation is stopped here and resumes once the rise ends.
void PickupSpawn::start(game::Handle entity)
{
    _entity = entity;
    _xform_animation = find_part(entity, "XformAnimation");
    if (_xform_animation != game::InvalidHandle)
        game::XformAnimationPart::stop(_xform_animation);
    _rise_start = _rise_target = entity_position(entity);
    _rise_target.y += start_random().range(12.0f, 15.0f);
    _rise_duration = start_random().range(0.7f, 0.85f);
    _elapsed = 0.0f;
    game::AddEntityTags(entity, invincible_tag());
}

void PickupSpawn::update(f32 dt)
{
    _elapsed += dt;
    if (_elapsed < _rise_duration) {
        // Here t stays below 1. With a duration of 0.8 and 0.4 elapsed, t is 0.5, which
        // smootherstep maps to half the height.
        const f32 t = _elapsed / _rise_duration;
        set_entity_position(_entity, Vector3(Mathf::smootherstep_lerp(t, _rise_start.x, _rise_target.x),
                                            Mathf::smootherstep_lerp(t, _rise_start.y, _rise_target.y),
                                            Mathf::smootherstep_lerp(t, _rise_start.z, _rise_target.z)));
        return;
    }
    // Sets the exact target, because the last interpolated frame stops short of it.
    set_entity_position(_entity, _rise_target);
    if (_xform_animation != game::InvalidHandle) {
        game::XformAnimationPart::restart(_xform_animation);
        game::XformAnimationPart::play(_xform_animation);
    }
    game::RemoveEntityTags(_entity, invincible_tag());
    // Comes last because it removes the part this code belongs to; the tag and animation must be
    // settled before it.
    game::RemovePart(_entity, part_handle());
}

void PickupSpawn::on_event(const game::Event& event)
{
    static const ShortName SetOffset("set_offset");
    if (!(event.id == SetOffset))
        return;
    // Measured from the start height, so it replaces the height chosen in start instead of adding
    // to it. An offset of 20 gives a rise between 20 and 25; without the variable the target falls
    // back to the start height.
    const f32 o = var_number(_entity, "offset", 0.0f);
    _rise_target.y = _rise_start.y + offset_random().range(o, 1.25f * o);
}

// ---- KeySpawner.

void KeySpawner::start(game::Handle entity)
{
    _entity = entity;
    _pending = true;
    _random.seed(u32(entity));
}

void KeySpawner::update(f32 dt)
{
    (void)dt;
    if (!_pending)
        return;
    // Cleared before the work, so a further update does nothing even if the entity has not gone
    // yet.
    _pending = false;
    const u32 count = Behaviours::key_count();
    if (Behaviours::keys_spawned() < count) {
        Matrix4 at;
        game::GetEntityXform(&at, _entity);
        game::Handle key = game::InvalidHandle;
        game::SpawnEntityAt(&key, ShortName("Key"), at);
        // Collects the positions whose bit is clear. With four letters and used bits 0101,
        // positions 1 and 3 are free and n is 2. The count never exceeds the array, as
        // set_key_word caps it.
        u32 free_positions[Behaviours::MaxKeyCount];
        u32 n = 0;
        for (u32 p = 0; p < count; ++p)
            if ((Behaviours::key_positions_used() & (1u << p)) == 0)
                free_positions[n++] = p;
        if (n == 0)
            report_requirement("ki_cnt");
        if (n > 0) {
            const u32 p = free_positions[_random.next_int(i32(n))];
            const char letter = Behaviours::key_word()[p];
            if (key != game::InvalidHandle) {
                const char text[2] = {letter, 0};
                game::SetEntityVarString(key, core::hash_string("key"), text);
                show_letter(key, letter);
            }
            Behaviours::mark_key_spawned(p);
        }
    }
    game::KillEntity(_entity);
}

// ---- TokenSpawner.

void TokenSpawner::start(game::Handle entity)
{
    _entity = entity;
    // The spot is read once, so later tokens appear there even if the spawner moves.
    _spot = entity_position(entity);
    _token = game::InvalidHandle;
    _shown_mode = 0;
    _random.seed(u32(entity));
}

void TokenSpawner::update(f32 dt)
{
    (void)dt;
    // Runs before the mode check, so a token that died by itself is forgotten and not killed again
    // below. It is not replaced until the mode changes.
    if (_token != game::InvalidHandle && !game::IsEntityAlive(_token))
        _token = game::InvalidHandle;
    const i32 mode = Behaviours::token_mode();
    if (mode == _shown_mode)
        return;
    if (_token != game::InvalidHandle) {
        game::KillEntity(_token);
        _token = game::InvalidHandle;
    }
    if (mode == Behaviours::TokensToPickUp || mode == Behaviours::TokensToShoot) {
        game::Handle token = game::InvalidHandle;
        game::SpawnEntityAt(&token, ShortName(mode == Behaviours::TokensToPickUp ? "TokenPickup" : "TokenTarget"),
                            Matrix4::make_translation(_spot.x, _spot.y, _spot.z));
        const char letter = char('a' + _random.next_int(25));
        if (token != game::InvalidHandle)
            show_letter(token, letter);
        _token = token;
    }
    // Stored even when no token could be spawned, so a failed spawn is not retried every frame.
    _shown_mode = mode;
}

} // namespace tarnel::vesk
