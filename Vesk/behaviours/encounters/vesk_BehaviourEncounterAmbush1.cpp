/*
 * Brings in a single enemy at the encounter's x and z once the player is near enough. The base
 * class's follow passes it to release when its entrance ends; release arms it and starts its
 * movement, and returning true keeps the slot watched, so fight runs in each later update.
 */
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterAmbush1.h"

#include "Core/base/StringUtil.h"
#include "Core/math/Math.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk {

void EncounterAmbush1::read_settings(game::Handle entity)
{
    _encounter_range = var_number(entity, "encounter_range", 200.0f);
    _enemy_types.set(entity, "enemy_type", "Squid-3");
}

u32 EncounterAmbush1::spawn_row()
{
    core::TokenArray<4, 32> types(_enemy_types.text, ",;");
    const char* type = types[u32(_random.next_int(i32(types.count)))];
    const Vector3 p = Behaviours::player_position();
    // The enemy enters no lower than the encounter: player height 30 over an own height of 12
    // gives 30. The entrance lasts 1.7 plus a random part of up to 0.5.
    bring_in(_enemy[0], type, Vector3(_position.x, Mathf::max(p.y, _position.y), _position.z),
             {false, 100.0f, 1.7f, 0.5f});
    return 1;
}

bool EncounterAmbush1::release(EncounterSlot& s)
{
    Behaviours::arm_drone(s.enemy, "r-vulcan--ball-s1");
    ops::call(&BehaviourOps::zigzag, s.movement, encounter::Ahead, 20.0f + _random.next_float(10.0f),
              7.0f + _random.next_float(5.0f));
    ops::call(&BehaviourOps::set_follow_player_height, s.movement, true);
    ops::call(&BehaviourOps::face_player, s.movement, 0.37f, 0.16f);
    ops::call(&BehaviourOps::set_aim_rise_limit, s.movement, 0.7f);
    Behaviours::parse_shot_mode(s.enemy, s.attack);
    return true; // watched until it dies or vanishes
}

// Player z 100 and enemy z 104 give -4, which stops the fire; enemy z 106 gives -6 and leaves it
// alone.
void EncounterAmbush1::fight(EncounterSlot& s)
{
    // Once the enemy is less than 5 units ahead of the player, or behind, it holds its fire.
    if (Behaviours::player_position().z - entity_position(s.enemy).z > -5.0f)
        ops::call(&BehaviourOps::stop_fire, s.attack);
}

} // namespace tarnel::vesk
