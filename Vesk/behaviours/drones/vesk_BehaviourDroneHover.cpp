#include "Vesk/behaviours/drones/vesk_BehaviourDroneHover.h"

#include "Quarn/quarn_ClassRandom.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneSteps.h"

namespace tarnel::vesk {

Random& Drone_Hover::class_random()
{
    static quarn::ClassRandom r;
    return r;
}

void Drone_Hover::start(game::Handle entity)
{
    _entity = entity;
    _attack = find_part(entity, "vesk.Attack");
    _setup_pending = true;
    _movement_speed = var_number(entity, "drone_movement_speed", 5.0f);
    _movement_range = var_number(entity, "drone_movement_range", 5.0f);
    _evade_range = var_number(entity, "drone_evade_range", 50.0f);
}

void Drone_Hover::update(f32 dt)
{
    (void)dt;
    if (_setup_pending) {
        Behaviours::arm_drone(_entity, drone::DefaultWeapon);
        apply_fixed_shot_mode(_entity, _attack, class_random());
        _movement = find_part(_entity, "vesk.Movement");
        if (_movement != game::InvalidHandle) {
            drone::set_height_window(_entity, _movement);
            ops::call(&BehaviourOps::lurk, _movement, _movement_range, _movement_speed);
            if (class_random().chance(0.5f))
                ops::call(&BehaviourOps::set_follow_player_height, _movement, true);
        }
        _setup_pending = false;
        return;
    }
    if (_movement != game::InvalidHandle && drone::ahead_of_player(_entity) < _evade_range) {
        ops::call(&BehaviourOps::evade_player, _movement, 3.0f * _movement_range, 5.0f * _movement_speed);
        ops::call(&BehaviourOps::face_player, _movement, 0.1f, 0.65f);
        _movement = game::InvalidHandle;
    }
}

} // namespace tarnel::vesk
