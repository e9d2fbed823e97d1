/*
 * Reads a drone's variables at its start and defers arming to the first update through
 * setup_pending. For the drones on EvadingCourse, arm then gives the weapon and the fire orders
 * before it looks for the movement part, so a drone without that part still fires. The height
 * window and the steering depend on the part being found.
 */
#include "Vesk/behaviours/drones/vesk_BehaviourDroneSteps.h"

#include "Core/log/Log.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

#include <strings.h>

namespace tarnel::vesk {

namespace {

constexpr f32 MaxHeight = 150.0f;

} // namespace

namespace drone {

f32 ahead_of_player(game::Handle entity)
{
    // Compares z alone and turns negative once the player has passed, so a test for less than a
    // range also holds for a drone behind the player.
    return entity_position(entity).z - Behaviours::player_position().z;
}

void set_height_window(game::Handle entity, game::Handle movement)
{
    const f32 h0 = ops::path_height_at(entity_position(entity));
    ops::call(&BehaviourOps::set_height_range, movement, h0 + var_number(entity, "drone_min_y", 0.0f), MaxHeight);
}

void DroneTuning::start(game::Handle drone, const char* range_variable)
{
    entity = drone;
    attack = find_part(drone, "vesk.Attack");
    setup_pending = true;
    movement_speed = var_number(drone, "drone_movement_speed", 5.0f);
    movement_range = var_number(drone, "drone_movement_range", 5.0f);
    range = var_number(drone, range_variable, 50.0f);
}

bool EvadingCourse::arm(Random& class_random)
{
    // Cleared before anything can fail, so a drone without a movement part is not armed again on
    // the next update.
    setup_pending = false;
    Behaviours::arm_drone(entity, DefaultWeapon);
    apply_fixed_shot_mode(entity, attack, class_random);
    movement = find_part(entity, "vesk.Movement");
    if (movement == game::InvalidHandle)
        return false;
    set_height_window(entity, movement);
    return true;
}

} // namespace drone

void apply_fixed_shot_mode(game::Handle entity, game::Handle attack, Random& random)
{
    const char* mode = var_text(entity, "drone_shot_mode", "");
    AttackTiming timing;
    bool burst = false;
    // An empty mode draws burst in about 3 of 10 cases and single otherwise; a named mode leaves
    // the generator untouched.
    if (mode[0] == 0) {
        burst = random.chance(0.3f);
    } else if (strcasecmp(mode, "single") == 0) {
        burst = false;
    } else if (strcasecmp(mode, "burst") == 0) {
        burst = true;
    } else if (strcasecmp(mode, "auto") == 0) {
        // Equal low and high bounds pin the timing to one value.
        timing.active_lo = timing.active_hi = 1.4f;
        timing.pause_lo = timing.pause_hi = 0.4f;
        ops::call(&BehaviourOps::fire_auto, attack, &timing);
        return;
    } else {
        log::error(BehaviourChannel, "invalid weapon_mode \"%s\"\n", mode);
        return;
    }
    if (burst) {
        timing.pause_lo = timing.pause_hi = 0.6f;
        ops::call(&BehaviourOps::fire_burst, attack, &timing);
    } else {
        timing.pause_lo = timing.pause_hi = 0.4f;
        ops::call(&BehaviourOps::fire_single, attack, &timing);
    }
}

} // namespace tarnel::vesk
