/*
 * Drives the boss as a state machine stepped once per update. The switch sets only states, timers
 * and the targets of the facing and roll blends; the code after it advances those blends and
 * rebuilds the entity's transform from them. Shots go out along the blended facing, so the aim
 * trails the player by the blend. A broadcast can destroy the boss, and update must then return
 * before it reaches the transform.
 */
#include "Vesk/behaviours/vesk_BehaviourBoss.h"

#include "Core/base/Name.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk {

f32 Cubex::burst_roll_target(f32 dx, f32 fire_rate)
{
    // The sign of dx picks the roll direction and the fire rate its strength: the rates of 3 to 5
    // drawn in Pause give ratios of 0.6 to 1.
    return f32(Mathf::sign(dx)) * Mathf::ease_in_quad(fire_rate / 5.0f, 120.0f, 180.0f);
}

void Cubex::start(game::Handle entity)
{
    _entity = entity;
    _motion = find_part(entity, "KeyframedMotion");
    if (_motion == game::InvalidHandle)
        report_requirement("_motion.is_valid()");
    _mesh = find_part(entity, "SkeletalMesh");
    if (_mesh == game::InvalidHandle)
        report_requirement("_mesh.is_valid()");
    _play_idle = true;
    _state = State::SetUp;
    _random.seed(u32(entity));
    _base = entity_position(entity);
    _range = var_number(entity, "bossfight_range", Behaviours::range());
}

Vector3 Cubex::toward_player() const
{
    const Vector3 d = Behaviours::player_position() - _base;
    // A player practically on the base gives no usable direction, so the tiny difference is
    // returned as it is and not divided by its length.
    return d.length() < 1e-6f ? d : Vector3::normalized_copy(d);
}

bool Cubex::announce(const char* name)
{
    game::Event e(name);
    e.add_object_prop(core::hash_string("entity"), "entity", _entity);
    game::World::instance().listeners().notify(e);
    // Listeners run inside notify and may kill the boss, so the caller has to stop when this
    // answers false.
    return game::IsEntityAlive(_entity);
}

void Cubex::fire()
{
    Matrix4 socket;
    if (_mesh == game::InvalidHandle ||
        !ops::call_or(false, &BehaviourOps::socket_world_xform, _mesh, "shot", 0u, socket))
        return;
    game::SpawnRequest request;
    request.type = ShortName("R-Beam-S4");
    // Only the position comes from the socket; the direction is the blended facing, so a beam
    // leaves along the line the boss is turned to at that moment.
    Matrix4::from_forward(request.transform, _facing.current);
    request.transform.set_translation(socket.get_translation());
    game::Handle beam = game::InvalidHandle;
    game::SpawnEntity(&beam, request);
    const game::Handle prj = beam != game::InvalidHandle ? find_part(beam, "Projectile") : game::InvalidHandle;
    if (prj == game::InvalidHandle) {
        report_requirement("prj.is_valid()");
        // A beam that cannot fly would hang in the air.
        if (beam != game::InvalidHandle)
            game::KillEntity(beam);
    } else {
        ops::call(&BehaviourOps::set_projectile_enabled, prj, true);
    }
    game::Handle muzzle = game::InvalidHandle;
    game::SpawnEntityAt(&muzzle, ShortName("Shot-R-S4"), socket);
}

void Cubex::update(f32 dt)
{
    if (_play_idle) {
        if (_motion != game::InvalidHandle)
            ops::call(&BehaviourOps::play_clip, _motion, "Cubex-0'idle", 0.0f);
        _play_idle = false;
        _state = State::SetUp;
        _roll_angle = 0.0f;
    }
    if (!Behaviours::is_active()) {
        // The part is being removed here, so the update ends without touching the state or the
        // transform again.
        game::RemovePart(_entity, part_handle());
        return;
    }
    const Vector3 p = Behaviours::player_position();
    switch (_state) {
    case State::SetUp:
        _roll_angle = 0.0f;
        _roll_speed.set_all(20.0f);
        _facing.set_all(0.0f, 1.0f, 0.0f);
        _shaker.reset();
        _shaker.set_amplitude_range(-5.0f, 5.0f);
        _shaker.set_duration_range(2.5f, 3.5f);
        _shaker.set_curve(Shaker::Smoothstep);
        _shaker.start_endless();
        _state = State::Waiting;
        break;
    case State::Waiting:
        // The distance is signed and along z only: with a range of 50 the boss wakes at less than
        // 75 units, and also when the player is already past it.
        if (entity_position(_entity).z - p.z < 1.5f * _range) {
            _state = State::Appearing;
            _timer = 1.8f;
            _facing.set_target(toward_player(), 0.7f * _timer);
            if (!announce("vesk.BossAppearing"))
                return;
        }
        break;
    case State::Appearing:
        _facing.set_target(toward_player(), 0.0f);
        _timer -= dt;
        // The timer is left below zero, so the first Pause update goes straight on to Burst; only
        // later pauses last their drawn 0.5 to 1.5 s.
        if (_timer < 0.0f) {
            _state = State::Pause;
            if (!announce("vesk.BossAppeared"))
                return;
        }
        break;
    case State::Pause:
        _timer -= dt;
        if (_timer < 0.0f) {
            _timer = _random.range(0.5f, 2.5f);
            // Starting from zero makes the first Burst update with a positive dt fire at once.
            _fire_timer = 0.0f;
            _fire_rate = _random.range(3.0f, 5.0f);
            _state = State::Burst;
        } else {
            _facing.set_target(toward_player(), 0.6f);
            // The target is linear in the x offset: dx 10 gives 40 * (0.2 + 0.3) = 20, and dx -15
            // gives 0.
            _roll_speed.set_target(pause_roll_target(p.x - _base.x), 0.35f);
        }
        break;
    case State::Burst:
        _timer -= dt;
        if (_timer < 0.0f) {
            _timer = _random.range(0.5f, 1.5f);
            _state = State::Pause;
        } else {
            _fire_timer -= dt;
            if (_fire_timer < 0.0f) {
                fire();
                // The wait restarts from the full interval, 0.25 s at a rate of 4, so an update
                // fires at most one beam.
                _fire_timer = 1.0f / _fire_rate;
            }
            _facing.set_target(toward_player(), 0.4f);
            _roll_speed.set_target(burst_roll_target(p.x - _base.x, _fire_rate), 0.15f);
        }
        break;
    default: break;
    }

    _shaker.update(dt);
    _roll_speed.update(dt);
    _facing.update(dt);
    _roll_angle += _roll_speed.current * dt;
    Matrix4 basis;
    Matrix4::look_at_basis(Vector3(-1.0f, 0.0f, 0.0f), _facing.current, basis);
    Matrix4 m = Matrix4::multiplied(basis, Matrix4::rotation_z(Mathf::deg_to_rad(_roll_angle)));
    // The hover is added to the fixed base and not to the last position, so it cannot drift.
    m.set_translation(_base + Vector3(0.0f, _shaker.value, 0.0f));
    game::SetEntityXform(_entity, m);
}

} // namespace tarnel::vesk
