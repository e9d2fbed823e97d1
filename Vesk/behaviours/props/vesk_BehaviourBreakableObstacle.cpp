/*
 * Breaks an obstacle once, in one of two ways chosen by the event. start looks up the parts and
 * turns the obstacle at random; on_event then prepares the fragment bodies through break_bodies,
 * sets them moving, takes the collider out of play and spawns the effects. The entity itself is
 * not killed here.
 */
#include "Vesk/behaviours/props/vesk_BehaviourBreakableObstacle.h"

#include "Core/base/StringUtil.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

#include <cmath>

namespace tarnel::vesk {

void BreakableObstacle::start(game::Handle entity)
{
    _entity = entity;
    _breakable = find_part(entity, "BreakableMesh");
    _collider = find_part(entity, "Collider");
    _broken = false;
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    game::SetEntityXform(entity, Matrix4::multiplied(m, Matrix4::rotation_y(turn_random().range(0.0f, Mathf::Pi))));
    // The default is in place before the variable is read; if the name ends up empty, a hit spawns
    // no effect.
    _break_fx = ShortName("BreakStone");
    var_short_name(entity, "break_fx", &_break_fx);
}

void BreakableObstacle::break_bodies()
{
    if (_breakable == game::InvalidHandle)
        return;
    ops::call(&BehaviourOps::build_bodies, _breakable);
    ops::call(&BehaviourOps::set_body_state, _breakable, true);
}

void BreakableObstacle::on_event(const game::Event& event)
{
    static const ShortName TakeHit("TakeHit"), BreakApart("BreakApart");
    const bool hit = event.id == TakeHit;
    // _broken makes later events of either kind do nothing, so a second hit cannot spawn more
    // drops.
    if (_broken || !(hit || event.id == BreakApart))
        return;
    Matrix4 m;
    game::GetEntityXform(&m, _entity);
    const Vector3 origin = m.get_translation();
    // The bodies are built and switched before either branch pushes or scatters the fragments.
    break_bodies();
    if (hit) {
        const f32 impulse = var_number(_entity, "hit_impulse", 1.0f);
        // The lift of 0.1 to 0.6 against 1 along z throws the fragments about 6 to 31 degrees
        // upward; normalizing leaves the strength to hit_impulse alone.
        const f32 r = lift_random().range(0.0f, 0.5f);
        if (_breakable != game::InvalidHandle)
            ops::call(&BehaviourOps::push_fragments, _breakable,
                      Vector3::normalized_copy(Vector3(0.0f, r + 0.1f, 1.0f)), impulse);
        if (_collider != game::InvalidHandle) {
            game::RemovePart(_entity, _collider);
            _collider = game::InvalidHandle;
        }
        if (!_break_fx.is_empty())
            game::SpawnEntityAt(nullptr, _break_fx, m);
        const i32 drops = 1 + drop_random().next_int(2);
        // Drops use the obstacle's x and z but height 0, whatever its own height.
        for (i32 i = 0; i < drops; ++i)
            game::SpawnEntityAt(nullptr, ShortName("FuelSmall"), Matrix4::make_translation(origin.x, 0.0f, origin.z));
    } else {
        f32 impulse = 0.0f;
        // break_impulse has no default: when it is unset or not finite the fragments are not
        // scattered, but the rest of the break goes on.
        if (game::GetEntityVar(_entity, core::hash_string("break_impulse"), &impulse) && std::isfinite(impulse) &&
            _breakable != game::InvalidHandle) {
            const Vector3 point = origin + Vector3(0.0f, var_number(_entity, "break_offset", 0.0f), 0.0f);
            ops::call(&BehaviourOps::explode_fragments, _breakable, point, impulse);
        }
        if (_collider != game::InvalidHandle)
            ops::call(&BehaviourOps::set_collider_enabled, _collider, false);
        game::SpawnEntityAt(nullptr, ShortName("BreakStone"), m);
    }
    _broken = true;
}

} // namespace tarnel::vesk
