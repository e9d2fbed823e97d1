/*
 * Keeps a token on show that matches the shared token mode. Each update compares that mode with
 * the one last handled, and on a change kills the old token and spawns the new kind at the
 * position remembered in start.
 */
#include "Vesk/behaviours/spawners/vesk_BehaviourTokenSpawner.h"

#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/vesk_EntityVars.h"

namespace tarnel::vesk {

void TokenSpawner::start(game::Handle entity)
{
    _entity = entity;
    _spot = entity_position(entity);
    _token = game::InvalidHandle;
    _shown_mode = Behaviours::TokenMode::None;
    _random.seed(u32(entity));
}

void TokenSpawner::update(f32 dt)
{
    (void)dt;
    // Drops a dead token's handle before the mode check, so it is not killed later. The token is
    // not replaced until the mode changes.
    if (_token != game::InvalidHandle && !game::IsEntityAlive(_token))
        _token = game::InvalidHandle;
    const Behaviours::TokenMode mode = Behaviours::token_mode();
    if (mode == _shown_mode)
        return;
    if (_token != game::InvalidHandle) {
        game::KillEntity(_token);
        _token = game::InvalidHandle;
    }
    if (mode == Behaviours::TokenMode::ToPickUp || mode == Behaviours::TokenMode::ToShoot) {
        game::Handle token = game::InvalidHandle;
        game::SpawnEntityAt(&token, ShortName(mode == Behaviours::TokenMode::ToPickUp ? "TokenPickup" : "TokenTarget"),
                            Matrix4::make_translation(_spot.x, _spot.y, _spot.z));
        const char letter = char('a' + _random.next_int(25));
        if (token != game::InvalidHandle)
            show_letter(token, letter);
        _token = token;
    }
    // Recorded even when the spawn failed, so a failure is not retried every update.
    _shown_mode = mode;
}

} // namespace tarnel::vesk
