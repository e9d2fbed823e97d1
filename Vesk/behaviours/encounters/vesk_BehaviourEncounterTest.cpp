/*
 * Supplies the row stages with a single enemy: spawn_row reports one slot used even if bring_in
 * failed, leaving it to the base's watch to end the encounter.
 */
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterTest.h"

#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk {

u32 EncounterTest::spawn_row()
{
    bring_in(_enemy[0], "Squid-1", _position + Vector3(-2.0f, 0.0f, 0.0f), {true, 50.0f, 1.8f, 0.5f});
    return 1;
}

bool EncounterTest::release(EncounterSlot& s)
{
    ops::call(&BehaviourOps::follow_player_xy, s.movement, 10.0f + _random.next_float(10.0f));
    encounter::fire_auto(s.attack, 9.0f, 0.4f);
    return false;
}

} // namespace tarnel::vesk
