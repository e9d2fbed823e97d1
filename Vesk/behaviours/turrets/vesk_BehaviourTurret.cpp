/*
 * Fires a set number of projectiles at the player's approach, then removes its own behaviour part
 * and leaves the entity standing. start reads the settings and grounds the turret; update waits
 * for activation, then calls fire for the first shot and for each one the cooldown says is due.
 * fire picks the muzzle, spawns effect and projectile, and itself advances the cooldown and shot
 * count that update's loop depends on.
 */
#include "Vesk/behaviours/turrets/vesk_BehaviourTurret.h"

#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourTurretSteps.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk {

namespace {

// Stands in for a configured count of 0, so such a turret fires up to 1000 shots rather than none.
constexpr u32 AllShots = 1000;

} // namespace

void Turret::start(game::Handle entity)
{
    _entity = entity;
    _mesh = find_part(entity, "SkeletalMesh");
    _look_at = find_part(entity, "quarn.LookAt");
    _activated = false;
    _random.seed(u32(entity));
    _activation_time = var_number(entity, "activation_time", 2.0f);
    _projectile_type = ShortName("R-Rocket-E1");
    var_short_name(entity, "turret_projectile_type", &_projectile_type);
    _launch_fx_type = ShortName("");
    var_short_name(entity, "turret_launch_fx_type", &_launch_fx_type);
    _projectile_count = var_count(entity, "turret_projectile_count", 1);
    if (_projectile_count == 0)
        _projectile_count = AllShots;
    _projectile_interval = var_number(entity, "turret_projectile_interval", 0.5f);
    _projectile_delay = var_number(entity, "turret_projectile_delay", 0.15f);
    _lock_on_player = var_flag(entity, "turret_lockon_player", false);
    _position = turret::place_on_ground(entity, 0.0f);
    _last_socket = -1;
}

void Turret::fire()
{
    Matrix4 m;
    const u32 n = ops::call_or(0u, &BehaviourOps::socket_count, _mesh, "shot");
    i32 socket = -1;
    if (n > 0) {
        i32 k = i32(_random.range(0.0f, f32(n)));
        // Redraws to avoid using the same socket twice running. The limit of 10 tries is needed
        // with a single socket, where each draw repeats the last one.
        for (int tries = 0; tries < 10 && k == _last_socket; ++tries)
            k = i32(_random.range(0.0f, f32(n)));
        // Catches a draw equal to n, which would index one past the last socket.
        if (k >= i32(n))
            k = i32(n) - 1;
        ops::call_or(false, &BehaviourOps::socket_world_xform, _mesh, "shot", u32(k), m);
        _last_socket = k;
        socket = k;
    } else {
        game::GetEntityXform(&m, _entity);
        // With no socket the shot leaves from the entity's position with fixed axes, the third
        // pointing straight up.
        m.set_axes(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
    }

    if (_launch_fx_type.c_str()[0] != 0) {
        if (socket >= 0) {
            // Spawned at the identity because the attachment to the socket places it, and the
            // effect then follows the turret.
            const game::Handle fx = turret::spawn_at(_launch_fx_type, Matrix4());
            if (fx != game::InvalidHandle)
                game::AttachEntityToSocket(_entity, fx, "shot", u32(socket));
        } else {
            turret::spawn_at(_launch_fx_type, m);
        }
    }

    if (_lock_on_player) {
        const Vector3 at = m.get_translation();
        Matrix4 aimed;
        // Turns the shot toward the player but keeps the muzzle position. This comes after the
        // launch effect, which therefore keeps the muzzle's own orientation.
        Matrix4::from_forward_up(aimed, Behaviours::player_position() - at, m.get_axis_y());
        aimed.set_translation(at);
        m = aimed;
    }

    const game::Handle shot = turret::spawn_at(_projectile_type, m);
    const game::Handle projectile = shot != game::InvalidHandle ? find_part(shot, "Projectile") : game::InvalidHandle;
    if (projectile != game::InvalidHandle)
        ops::call(&BehaviourOps::set_homing_delay, projectile,
                  _projectile_delay + _random.range(0.0f, 0.3f * _projectile_delay));
    // Added rather than assigned, so overshoot carries over: an interval of 0.5 adds 0.5 to 0.65.
    // The shot is counted even if nothing spawned, so a bad projectile type cannot keep the turret
    // running forever.
    _cooldown += _projectile_interval + _random.range(0.0f, 0.3f * _projectile_interval);
    ++_shots_fired;
}

void Turret::update(f32 dt)
{
    if (!_activated) {
        f32 t = 0.0f;
        const f32 d = Behaviours::distance_to_player_z(_position);
        // Activates only while the player is more than 5 away along z and due within the
        // activation time. The first shot follows in the next update.
        if (turret::time_to_reach(_position, &t) && d > 5.0f && t < _activation_time) {
            _activated = true;
            _shots_fired = 0;
        }
        return;
    }
    if (_shots_fired >= _projectile_count) {
        // Returns at once, as this removes the part the behaviour belongs to.
        game::RemovePart(_entity, part_handle());
        return;
    }
    if (_shots_fired == 0) {
        // Zeroed because fire adds to it; the first shot has no earlier due time to run on from.
        _cooldown = 0.0f;
        fire();
    } else {
        // Every shot due in this update: the next interval runs on from when the last shot fell
        // due, so a long frame does not thin the fire.
        _cooldown -= dt;
        // A cooldown of 0.1 and dt 0.7 give -0.6; with 0.5 added per shot, two shots fire and 0.4
        // remains. The limit ends the loop when the interval is 0.
        for (u32 n = 0; _cooldown < 0.0f && _shots_fired < _projectile_count; ++n) {
            if (n == turret::MaxShotsPerUpdate) {
                _cooldown = 0.0f;
                break;
            }
            fire();
        }
    }
    if (_look_at != game::InvalidHandle)
        ops::call(&BehaviourOps::look_at, _look_at, Behaviours::player_position());
}

} // namespace tarnel::vesk
