/*
 * Raises the entity to a launch point in 0.75 seconds, then fires projectiles from there at random
 * intervals and angles until its count is spent. start reads the settings and fixes the launch
 * point; update runs the rise, the firing and the final kill in turn. All shots leave from the
 * launch point, whatever the entity's transform is by then.
 */
#include "Vesk/behaviours/turrets/vesk_BehaviourHailStorm.h"

#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/turrets/vesk_BehaviourTurretSteps.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"

namespace tarnel::vesk {

void HailStorm::start(game::Handle entity)
{
    _entity = entity;
    _random.seed(u32(entity));
    _projectile_type = ShortName("R-Ball-S1");
    var_short_name(entity, "hs_projectile_type", &_projectile_type);
    _shot_fx_type = ShortName("");
    var_short_name(entity, "hs_shot_fx", &_shot_fx_type);
    _projectiles_left = var_int(entity, "hs_projectile_count", 10);
    _projectile_interval = var_number(entity, "hs_projectile_interval", 0.5f);
    _spot = entity_position(entity);
    _launch_point = _spot + Vector3(0.0f, 20.0f, 0.0f);
    // The launch point is 20 above the spot or 10 above the player, whichever is higher: spot y 0
    // and player y 15 give 25.
    const f32 above_player = Behaviours::player_position().y + 10.0f;
    if (above_player > _launch_point.y)
        _launch_point.y = above_player;
    _firing = false;
    _rise_time = 0.0f;
}

void HailStorm::update(f32 dt)
{
    const f32 i = _projectile_interval;
    if (!_firing) {
        _rise_time += dt;
        Vector3 p = _launch_point;
        if (_rise_time < 0.75f) {
            const f32 s = Mathf::clamp(_rise_time / 0.75f, 0.0f, 1.0f);
            // Smootherstep, which starts and ends the rise at zero speed; s 0.5 gives k 0.5, s
            // 0.25 about 0.10.
            const f32 k = s * s * s * (s * (s * 6.0f - 15.0f) + 10.0f);
            p = _spot + (_launch_point - _spot) * k;
        } else {
            // An interval of 0.5 gives waits of 0.25 to 0.4 seconds. The update that ends the rise
            // fires nothing itself.
            _cooldown = 0.5f * i + _random.range(0.0f, 0.3f * i);
            _firing = true;
        }
        game::SetEntityXform(_entity, Matrix4::make_translation(p.x, p.y, p.z));
        return;
    }
    if (_projectiles_left <= 0) {
        game::KillEntity(_entity);
        return;
    }
    // Every shot due in this update, each interval running on from when the last fell due.
    _cooldown -= dt;
    for (u32 n = 0; _cooldown < 0.0f && _projectiles_left > 0; ++n) {
        // Without this limit, an interval of 0 would never lift the cooldown and would spend the
        // whole count at once. The time still owed is dropped.
        if (n == turret::MaxShotsPerUpdate) {
            _cooldown = 0.0f;
            break;
        }
        const f32 yaw = _random.range(0.0f, 2.0f * Mathf::Pi);
        const f32 pitch = _random.range(0.0f, 0.45f * Mathf::Pi);
        Matrix4 m = Matrix4::multiplied(Matrix4::rotation_y(yaw), Matrix4::rotation_x(pitch));
        m.set_translation(_launch_point);
        turret::spawn_at(_projectile_type, m);
        turret::spawn_at(_shot_fx_type, m);
        --_projectiles_left;
        _cooldown += 0.5f * i + _random.range(0.0f, 0.3f * i);
    }
}

} // namespace tarnel::vesk
