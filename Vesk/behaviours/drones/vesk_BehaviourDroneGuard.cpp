/*
 * Runs a drone that shuttles between its home spot and a point movement_range away along +x, until
 * it is less than its tuned range ahead of the player on z. Arming takes up the first update,
 * which gives no movement orders. Each patrol leg requests an arrival token that the wait states
 * poll. After the dodge the drone ends in Passed, where update gives it no more orders.
 */
#include "Vesk/behaviours/drones/vesk_BehaviourDroneGuard.h"

#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Behaviour.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/drones/vesk_BehaviourDroneSteps.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk {

Drone_Guard::~Drone_Guard()
{
    release_arrival();
}

void Drone_Guard::release_arrival()
{
    if (_arrival != game::InvalidHandle) {
        game::ReleaseBehaviourEvent(_arrival);
        _arrival = game::InvalidHandle;
    }
}

void Drone_Guard::start(game::Handle entity)
{
    _tuning.start(entity, "drone_lookat_range");
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    _home = m.get_translation();
    _state = State::PatrolOut;
    _movement = find_part(entity, "vesk.Movement");
    if (_movement == game::InvalidHandle)
        report_requirement("_movement");
    const f32 h = ops::path_height_at(_home) + var_number(entity, "drone_min_y", 0.0f);
    ops::call(&BehaviourOps::lock_z, _movement, _home.z);
    // The home spot is raised to the path height plus drone_min_y but not lowered: path 10 and
    // minimum 5 lift a start height of 12 to 15, while 20 stays.
    if (h > _home.y) {
        _home.y = h;
        m.set_translation(_home);
        game::SetEntityXform(entity, m);
    }
}

void Drone_Guard::update(f32 dt)
{
    (void)dt;
    if (_tuning.setup_pending) {
        Behaviours::arm_drone(_tuning.entity, drone::DefaultWeapon);
        Behaviours::parse_shot_mode(_tuning.entity, _tuning.attack);
        _tuning.setup_pending = false;
        return;
    }
    // Passed is excluded because the distance is negative once the drone is behind the player,
    // which would start the dodge again. The switch below already handles Evading in this same
    // update.
    if (_state != State::Evading && _state != State::Passed && drone::ahead_of_player(_tuning.entity) < _tuning.range) {
        ops::call(&BehaviourOps::stop_move_to, _movement);
        release_arrival();
        _state = State::Evading;
        ops::call(&BehaviourOps::evade_player, _movement, 5.0f, 2.0f * _tuning.movement_speed);
        ops::call(&BehaviourOps::face_player, _movement, 0.3f, 0.12f);
    }
    switch (_state) {
    case State::PatrolOut:
    case State::PatrolBack: {
        const Vector3 target = _state == State::PatrolOut ? _home + Vector3(_tuning.movement_range, 0.0f, 0.0f) : _home;
        release_arrival();
        ops::call(&BehaviourOps::move_to, _movement, target, _tuning.movement_speed, &_arrival);
        _state = _state == State::PatrolOut ? State::WaitOut : State::WaitBack;
        break;
    }
    case State::WaitOut:
    case State::WaitBack:
        if (_arrival != game::InvalidHandle && game::ReleaseBehaviourEventRefCheck(_arrival)) {
            release_arrival();
            _state = _state == State::WaitOut ? State::PatrolBack : State::PatrolOut;
        }
        break;
    case State::Evading: {
        const Vector3 p = entity_position(_tuning.entity);
        const Vector3 q = Behaviours::player_position();
        // This distance counts all three axes, the test further down z alone: 8 to the side and
        // 7.5 ahead is about 10.97, so the drone stops facing the player but stays in Evading.
        if ((q - p).length() < 11.0f)
            ops::call(&BehaviourOps::clear_face_target, _movement);
        else
            ops::call(&BehaviourOps::face_player, _movement, 0.3f, 0.12f);
        if (p.z - q.z < 7.0f) {
            ops::call(&BehaviourOps::clear_face_target, _movement);
            _state = State::Passed;
        }
        break;
    }
    default: break;
    }
}

} // namespace tarnel::vesk
