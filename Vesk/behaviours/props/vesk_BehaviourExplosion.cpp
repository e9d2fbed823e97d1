/*
 * Grows a collider from a small size towards its ranges over the duration, then kills the entity.
 * Without a collider it is reported in start, and the timer still runs to the kill.
 */
#include "Vesk/behaviours/props/vesk_BehaviourExplosion.h"

#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk {

void Explosion::start(game::Handle entity)
{
    _entity = entity;
    _horz_range = var_number(entity, "explosion_horz_range", 10.0f);
    _vert_range = var_number(entity, "explosion_vert_range", 10.0f);
    _duration = var_number(entity, "explosion_duration", 0.5f);
    _collider = find_part(entity, "Collider");
    if (_collider == game::InvalidHandle)
        report_requirement("_collider.is_valid()");
    _elapsed = 0.0f;
}

void Explosion::update(f32 dt)
{
    _elapsed += dt;
    // This test also guards the division: a duration of 0 goes straight to the kill. With 0.5 s
    // and steps of 0.2, two updates resize and the third kills.
    if (_elapsed < _duration) {
        const f32 t = _elapsed / _duration;
        const f32 h = Mathf::ease_in_quad(t, 0.1f, _horz_range);
        const f32 v = Mathf::ease_in_quad(t, 0.1f, _vert_range);
        if (_collider != game::InvalidHandle)
            ops::call(&BehaviourOps::set_collider_local_xform, _collider, Matrix4::scaling(h, v, h));
        return;
    }
    game::KillEntity(_entity);
}

} // namespace tarnel::vesk
