#include "Vesk/behaviours/drones/vesk_BehaviourDroneLurk.h"

#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Quarn/quarn_ClassRandom.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneSteps.h"

namespace tarnel::vesk {

Random& Drone_Lurk::class_random()
{
    static quarn::ClassRandom r;
    return r;
}

void Drone_Lurk::start(game::Handle entity)
{
    _entity = entity;
    _attack = find_part(entity, "vesk.Attack");
    _setup_pending = true;
    _movement_speed = var_number(entity, "drone_movement_speed", 5.0f);
    _movement_range = var_number(entity, "drone_movement_range", 5.0f);
    _evade_range = var_number(entity, "drone_evade_range", 50.0f);
    _random.seed(u32(entity));
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    _forward = m.get_axis_z();
}

void Drone_Lurk::update(f32 dt)
{
    (void)dt;
    if (_setup_pending) {
        Behaviours::arm_drone(_entity, drone::DefaultWeapon);
        apply_fixed_shot_mode(_entity, _attack, class_random());
        _movement = find_part(_entity, "vesk.Movement");
        if (_movement != game::InvalidHandle) {
            Vector3 d = _forward;
            d.y += _random.range(-0.1f, 0.1f);
            drone::set_height_window(_entity, _movement);
            const f32 speed = _movement_speed - _random.range(0.0f, 0.25f * _movement_speed);
            ops::call(&BehaviourOps::advance, _movement, Vector3::normalized_copy(d), speed);
            ops::call(&BehaviourOps::face_movement, _movement, 0.3f);
        }
        _setup_pending = false;
        return;
    }
    if (_movement != game::InvalidHandle && drone::ahead_of_player(_entity) < _evade_range) {
        ops::call(&BehaviourOps::evade_player, _movement, 0.5f * _movement_range, 0.5f * _movement_speed);
        ops::call(&BehaviourOps::face_player_level, _movement, 0.65f);
        _movement = game::InvalidHandle;
    }
}

} // namespace tarnel::vesk
