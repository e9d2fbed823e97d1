/*
 * Runs a floating turret through placing, waiting, firing and done. It is placed in its first
 * update, waits until the player is close enough in time, then drifts in height and yaw while a
 * fade envelope serves as its firing clock. Each cycle of that clock gives one shot from a random
 * bone, and its lengths are drawn anew for every cycle. Done is final: the entity stays but no
 * longer moves or fires.
 */
#include "Vesk/behaviours/turrets/vesk_BehaviourMultiTurret.h"

#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourTurretSteps.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk {

void MultiTurret::start(game::Handle entity)
{
    _entity = entity;
    _state = State::Placing;
    _random.seed(u32(entity));
    _activation_time = var_number(entity, "activation_time", 2.0f);
    _projectile_type = ShortName("R-Ball-S1");
    var_short_name(entity, "turret_projectile_type", &_projectile_type);
    _launch_fx_type = ShortName("");
    var_short_name(entity, "turret_launch_fx_type", &_launch_fx_type);
    _projectile_interval = var_number(entity, "turret_projectile_interval", 0.5f);
}

void MultiTurret::set_rhythm()
{
    const f32 i = _projectile_interval;
    const f32 r = _random.range(0.0f, 0.3f * i);
    // With an interval of 0.5 the shot falls due after 0.25 seconds, the hold lasts 0.01 and the
    // pause 0.25 to 0.4, so a cycle takes 0.51 to 0.66.
    _rhythm.set(0.5f * i, 0.01f, 0.0f, 0.5f * i + r);
    _rhythm.restart();
}

void MultiTurret::fire()
{
    // The modulo turns a draw of exactly 6 into bone 0, keeping the index inside the table.
    const u32 k = u32(_random.range(0.0f, 6.0f)) % 6u;
    Matrix4 m;
    // A missing bone skips this shot; the rhythm runs on regardless.
    if (!ops::call_or(false, &BehaviourOps::bone_world_xform, _mesh, MultiTurretBones[k], m))
        return;
    turret::spawn_at(_projectile_type, m);
    turret::spawn_at(_launch_fx_type, m);
}

void MultiTurret::update(f32 dt)
{
    switch (_state) {
    case State::Placing:
        _position = turret::place_on_ground(_entity, 7.0f);
        _state = State::Waiting;
        return;
    case State::Waiting: {
        f32 t = 0.0f;
        // Negated so that a time that is not a number also keeps the turret waiting.
        if (!turret::time_to_reach(entity_position(_entity), &t) || !(t < _activation_time))
            return;
        set_rhythm();
        _mesh = find_part(_entity, "SkeletalMesh");
        _height.init(_position.y, 0.1f);
        _height.set_target(_position.y + _random.range(0.0f, 20.0f), _random.range(0.9f, 1.6f));
        _yaw.init(0.0f, 0.1f);
        _yaw.set_target(_random.range(0.0f, Mathf::Pi), _random.range(0.9f, 1.6f));
        _state = State::Firing;
        return;
    }
    case State::Firing: {
        if (!Behaviours::is_active() || Behaviours::player_position().z > _position.z) {
            _state = State::Done;
            return;
        }
        // Heights are always drawn from the placed position, so the bobbing stays within 20 above
        // it. Yaw targets below build on the current yaw and may wander without limit.
        if (_height.update(dt))
            _height.set_target(_position.y + _random.range(0.0f, 20.0f), _random.range(0.9f, 1.3f));
        if (_yaw.update(dt))
            _yaw.set_target(_yaw.current + _random.range(-Mathf::Pi, Mathf::Pi), _random.range(0.9f, 1.6f));
        Matrix4 m = Matrix4::rotation_y(_yaw.current);
        m.set_translation(Vector3(_position.x, _height.current, _position.z));
        game::SetEntityXform(_entity, m);

        // Fires in the update that passes the end of the fade-in, whether or not that update
        // lands inside the short hold. A cycle's overshoot runs on into the next one, so an
        // update that spans several fade-in ends fires for each.
        f32 left = dt;
        // Example with a 0.25 fade-in and a 0.51 cycle: elapsed 0.2 and dt 0.6 reach 0.8, which
        // fires and leaves 0.29. The new cycle takes that 0.29, passes its own fade-in and fires
        // again.
        for (u32 n = 0; n < turret::MaxShotsPerUpdate; ++n) {
            const f32 before = _rhythm.elapsed;
            _rhythm.update(left);
            if (before < _rhythm.fade_in && _rhythm.elapsed >= _rhythm.fade_in)
                fire();
            if (!_rhythm.finished())
                break;
            // Taken before set_rhythm, which overwrites these lengths and restarts the clock.
            left = _rhythm.elapsed - (_rhythm.fade_in + _rhythm.hold + _rhythm.fade_out + _rhythm.pause);
            set_rhythm();
            if (!(left > 0.0f))
                break;
        }
        return;
    }
    default: return;
    }
}

} // namespace tarnel::vesk
