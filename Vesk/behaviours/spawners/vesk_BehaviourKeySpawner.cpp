/*
 * Spawns one key entity, gives it a random letter from the positions of the key word still free,
 * and then removes its own entity. The shared state in Behaviours records which positions are
 * taken, so several spawners in a level hand out different letters. All the work waits for the
 * first update; start only arms it and seeds the generator from the entity handle.
 */
#include "Vesk/behaviours/spawners/vesk_BehaviourKeySpawner.h"

#include "Core/base/StringUtil.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"

namespace tarnel::vesk {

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
    // Cleared first, so a further update before the entity is gone does nothing.
    _pending = false;
    const u32 count = Behaviours::key_count();
    if (Behaviours::keys_spawned() < count) {
        Matrix4 at;
        game::GetEntityXform(&at, _entity);
        game::Handle key = game::InvalidHandle;
        game::SpawnEntityAt(&key, ShortName("Key"), at);
        u32 free_positions[Behaviours::MaxKeyCount];
        u32 n = 0;
        // Collects the positions whose bit is clear: with 4 letters and used bits 0101,
        // free_positions holds 1 and 3. The array needs count to stay within MaxKeyCount.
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
            // The position is used up even when no key entity could be spawned.
            Behaviours::mark_key_spawned(p);
        }
    }
    game::KillEntity(_entity);
}

} // namespace tarnel::vesk
