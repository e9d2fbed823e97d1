/*
 * Stages a row of enemies that share one randomly picked type and one height. The settings fix the
 * bounds of the row's size, spawn_row draws the size within them, and release picks weapon,
 * movement and fire mode by _enemy_count. Since release returns false, follow clears each slot as
 * soon as its enemy has its orders.
 */
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterAmbush3.h"

#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk {

void EncounterAmbush3::read_settings(game::Handle entity)
{
    _encounter_range = var_number(entity, "encounter_range", 200.0f);
    _min_count = 1;
    _max_count = SlotCount;
    // This value stands for a missing variable, so a given enemy_count overrides the separate
    // minimum and maximum.
    const u32 absent = 0xFFFFFFFFu;
    const u32 fixed = var_count(entity, "enemy_count", absent);
    if (fixed != absent) {
        _min_count = _max_count = fixed;
    } else {
        _min_count = var_count(entity, "encounter_min_count", 1);
        _max_count = var_count(entity, "encounter_max_count", SlotCount);
        if (_max_count < _min_count) {
            report_requirement("_max_count >= _min_count");
            _max_count = _min_count;
        }
    }
    // Runs after the maximum is known to be at least the minimum, and caps both: 2 to 9 becomes 2
    // to 5, and 7 to 9 becomes 5 to 5. The unsigned subtraction in spawn_row needs that order to
    // hold.
    if (_max_count > SlotCount) {
        log::warning(BehaviourChannel, "encounter enemy count %u is above %u, it takes %u\n", _max_count, SlotCount,
                     SlotCount);
        _max_count = SlotCount;
        if (_min_count > SlotCount)
            _min_count = SlotCount;
    }
}

u32 EncounterAmbush3::spawn_row()
{
    const f32 interval = var_number(_entity, "enemy_interval", 7.0f);
    EncounterText candidates[3];
    candidates[0].set(_entity, "enemy_type_1", "Squid-1");
    candidates[1].set(_entity, "enemy_type_2", "Squid-1");
    candidates[2].set(_entity, "enemy_type_3", "Squid-1");
    const char* type = candidates[_random.next_int(3)].text;
    // The added 1 makes the maximum reachable: bounds 2 and 5 draw 0 to 3, giving 2 to 5 enemies.
    const u32 count = _min_count + u32(_random.next_int(i32(_max_count - _min_count + 1)));
    const f32 y = Mathf::max(Behaviours::player_position().y, _position.y);
    for (u32 i = 0; i < count; ++i) {
        const f32 j = _random.range(-0.2f, 0.2f);
        // With 3 enemies, interval 7 and x 100 the base spots are 89.5, 96.5 and 103.5. Each
        // shifts by up to 1.4, so neighbours stay at least 4.2 apart.
        const f32 x = _position.x - 0.5f * f32(count) * interval + f32(i) * interval + j * interval;
        bring_in(_enemy[i], type, Vector3(x, y, _position.z), {false, 200.0f, 1.7f, 0.5f});
    }
    return count;
}

bool EncounterAmbush3::release(EncounterSlot& s)
{
    // The weapon the enemy came with goes first, so that it does not remain beside the one added
    // below.
    const game::Handle old = find_part(s.enemy, "quarn.Weapon");
    if (old != game::InvalidHandle)
        game::RemovePart(s.enemy, old);
    if (_enemy_count == 1) {
        encounter::add_weapon(s.enemy, "r-vulcan--ball-s1");
        ops::call(&BehaviourOps::follow_player_xy, s.movement, 10.0f + _random.next_float(10.0f));
        encounter::fire_auto(s.attack, 9.0f, 0.4f);
        return false;
    }
    encounter::add_weapon(s.enemy, "r-gun--beam-p1");
    ops::call(&BehaviourOps::advance, s.movement, encounter::Ahead, 10.0f + _random.next_float(10.0f));
    ops::call(&BehaviourOps::set_follow_player_height, s.movement, true);
    if (_enemy_count == 2)
        encounter::fire_burst(s.attack, 0.6f);
    else
        encounter::fire_single(s.attack, 0.0f, 0.4f);
    return false;
}

} // namespace tarnel::vesk
