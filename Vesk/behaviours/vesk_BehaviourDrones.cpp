/*
 * Steers three kinds of drone by giving orders to their movement and attack parts, which then
 * carry them out between updates. In each, start reads the entity's variables, the first update
 * arms the drone and returns, and later updates watch how far ahead of the player it is. Hover and
 * lurk drones give one evade order and are then finished; the guard runs a patrol state machine
 * and owns an arrival token that must be released before it is replaced.
 */
#include "Vesk/behaviours/vesk_BehaviourDrones.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Quarn/quarn_ClassRandom.h"

#include <cmath>
#include <strings.h>

namespace tarnel::vesk {

namespace {

constexpr const char* DefaultWeapon = "r-gun--beam-p1";
constexpr f32 MaxHeight = 150.0f;



// How far the drone is ahead of the player along the track.
f32 ahead_of_player(game::Handle entity) { return entity_position(entity).z - Behaviours::player_position().z; }

// The drone's heights: from the level path's height there plus drone_min_y up to 150.
void set_height_window(game::Handle entity, game::Handle movement)
{
    // The lower bound is relative to the path and the upper one absolute: path height 20 with
    // drone_min_y 10 gives 30 to 150.
    const f32 h0 = ops::path_height_at(entity_position(entity));
    ops::call(&BehaviourOps::set_height_range, movement, h0 + var_number(entity, "drone_min_y", 0.0f), MaxHeight);
}

} // namespace

void apply_fixed_shot_mode(game::Handle entity, game::Handle attack, Random& random)
{
    const char* mode = var_text(entity, "drone_shot_mode", "");
    AttackTiming timing;
    bool burst = false;
    // Without a mode the drone draws one: burst with a chance of 0.3, otherwise single. A named
    // mode takes nothing from the generator.
    if (mode[0] == 0) {
        burst = random.chance(0.3f);
    } else if (strcasecmp(mode, "single") == 0) {
        burst = false;
    } else if (strcasecmp(mode, "burst") == 0) {
        burst = true;
    } else if (strcasecmp(mode, "auto") == 0) {
        // Both bounds of each range get the same value, which leaves no spread. Burst and single
        // set only the pause and keep the record's default active time.
        timing.active_lo = timing.active_hi = 1.4f;
        timing.pause_lo = timing.pause_hi = 0.4f;
        ops::call(&BehaviourOps::fire_auto, attack, &timing);
        return;
    } else {
        // An unknown mode gives the attack part no fire order.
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

// ---- Drone_Hover.

Random& Drone_Hover::class_random()
{
    // Built on the first call and shared by the drones of this class, so each one continues the
    // same sequence.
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
        Behaviours::arm_drone(_entity, DefaultWeapon);
        apply_fixed_shot_mode(_entity, _attack, class_random());
        // The part is looked up only here. Until then the handle is invalid, which also keeps the
        // evade test below from passing.
        _movement = find_part(_entity, "vesk.Movement");
        if (_movement != game::InvalidHandle) {
            set_height_window(_entity, _movement);
            ops::call(&BehaviourOps::lurk, _movement, _movement_range, _movement_speed);
            if (class_random().chance(0.5f))
                ops::call(&BehaviourOps::set_follow_player_height, _movement, true);
        }
        _setup_pending = false;
        return;
    }
    // The distance turns negative once the player has passed, which counts as in range too. With
    // the defaults the evade order gets 15 and 25.
    if (_movement != game::InvalidHandle && ahead_of_player(_entity) < _evade_range) {
        ops::call(&BehaviourOps::evade_player, _movement, 3.0f * _movement_range, 5.0f * _movement_speed);
        ops::call(&BehaviourOps::face_player, _movement, 0.1f, 0.65f);
        // Forgetting the part marks the dodge as spent, so the orders are not given again.
        _movement = game::InvalidHandle;
    }
}

// ---- Drone_Lurk.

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
    // The course and speed come from this generator, seeded by the entity, while the shot mode
    // draws from the one shared by the class.
    _random.seed(u32(entity));
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    _forward = m.get_axis_z();
}

void Drone_Lurk::update(f32 dt)
{
    (void)dt;
    if (_setup_pending) {
        Behaviours::arm_drone(_entity, DefaultWeapon);
        apply_fixed_shot_mode(_entity, _attack, class_random());
        _movement = find_part(_entity, "vesk.Movement");
        if (_movement != game::InvalidHandle) {
            // The spawn direction is tilted by up to 0.1 in y and normalized again below, so the
            // tilt does not change the speed.
            Vector3 d = _forward;
            d.y += _random.range(-0.1f, 0.1f);
            set_height_window(_entity, _movement);
            // Up to a quarter is taken off: a speed of 5 becomes 3.75 to 5.
            const f32 speed = _movement_speed - _random.range(0.0f, 0.25f * _movement_speed);
            ops::call(&BehaviourOps::advance, _movement, Vector3::normalized_copy(d), speed);
            ops::call(&BehaviourOps::face_movement, _movement, 0.3f);
        }
        _setup_pending = false;
        return;
    }
    if (_movement != game::InvalidHandle && ahead_of_player(_entity) < _evade_range) {
        ops::call(&BehaviourOps::evade_player, _movement, 0.5f * _movement_range, 0.5f * _movement_speed);
        ops::call(&BehaviourOps::face_player_level, _movement, 0.65f);
        _movement = game::InvalidHandle;
    }
}

// ---- Drone_Guard.

Drone_Guard::~Drone_Guard() { release_arrival(); }

void Drone_Guard::release_arrival()
{
    // Resetting the handle makes a second call harmless, so the destructor and each state change
    // can call this without checking.
    if (_arrival != game::InvalidHandle) {
        game::ReleaseBehaviourEvent(_arrival);
        _arrival = game::InvalidHandle;
    }
}

void Drone_Guard::start(game::Handle entity)
{
    _entity = entity;
    _attack = find_part(entity, "vesk.Attack");
    _setup_pending = true;
    _movement_speed = var_number(entity, "drone_movement_speed", 5.0f);
    _movement_range = var_number(entity, "drone_movement_range", 5.0f);
    _lookat_range = var_number(entity, "drone_lookat_range", 50.0f);
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    _home = m.get_translation();
    _state = PatrolOut;
    // Unlike the other two drones, the guard needs the part at once, to lock its z before the
    // patrol begins.
    _movement = find_part(entity, "vesk.Movement");
    if (_movement == game::InvalidHandle)
        report_requirement("_movement");
    const f32 h = ops::path_height_at(_home) + var_number(entity, "drone_min_y", 0.0f);
    ops::call(&BehaviourOps::lock_z, _movement, _home.z);
    // The guard is only ever raised: a minimum of 15 lifts a home at 12 to 15 and leaves one at
    // 20. _home changes with it, so both patrol ends use the new height.
    if (h > _home.y) {
        _home.y = h;
        m.set_translation(_home);
        game::SetEntityXform(entity, m);
    }
}

void Drone_Guard::update(f32 dt)
{
    (void)dt;
    if (_setup_pending) {
        Behaviours::arm_drone(_entity, DefaultWeapon);
        Behaviours::parse_shot_mode(_entity, _attack);
        _setup_pending = false;
        return;
    }
    // Excluding the two last states makes this switch happen once. The patrol move is stopped and
    // its token released before the evade order, and the Evading case below already runs in this
    // update.
    if (_state != Evading && _state != Passed && ahead_of_player(_entity) < _lookat_range) {
        ops::call(&BehaviourOps::stop_move_to, _movement);
        release_arrival();
        _state = Evading;
        ops::call(&BehaviourOps::evade_player, _movement, 5.0f, 2.0f * _movement_speed);
        ops::call(&BehaviourOps::face_player, _movement, 0.3f, 0.12f);
    }
    switch (_state) {
    case PatrolOut:
    case PatrolBack: {
        const Vector3 target = _state == PatrolOut ? _home + Vector3(_movement_range, 0.0f, 0.0f) : _home;
        // move_to writes a new token into _arrival, so an old one has to be released first or its
        // handle would be lost.
        release_arrival();
        ops::call(&BehaviourOps::move_to, _movement, target, _movement_speed, &_arrival);
        _state = _state == PatrolOut ? WaitOut : WaitBack;
        break;
    }
    case WaitOut:
    case WaitBack:
        if (_arrival != game::InvalidHandle && game::ReleaseBehaviourEventRefCheck(_arrival)) {
            release_arrival();
            _state = _state == WaitOut ? PatrolBack : PatrolOut;
        }
        break;
    case Evading: {
        const Vector3 p = entity_position(_entity);
        const Vector3 q = Behaviours::player_position();
        // This is the full distance, while the test below uses z alone. From 11 units on the face
        // order is renewed on each update; nearer than that it is withdrawn.
        if ((q - p).length() < 11.0f)
            ops::call(&BehaviourOps::clear_face_target, _movement);
        else
            ops::call(&BehaviourOps::face_player, _movement, 0.3f, 0.12f);
        if (p.z - q.z < 7.0f) {
            ops::call(&BehaviourOps::clear_face_target, _movement);
            // Passed has no case in the switch, so the guard gets no further orders.
            _state = Passed;
        }
        break;
    }
    default: break;
    }
}

} // namespace tarnel::vesk
