/*
 * Drives three props through parts looked up on their entities at start: Flow and Explosion work
 * in update(), BreakableObstacle on events alone. Flow first trails the player and then aims its
 * effector from the new place; the obstacle builds its fragment bodies before pushing them, then
 * spawns its effects; the explosion grows its collider until its time runs out. A missing part
 * leaves an invalid handle, which the obstacle and the explosion test before each use.
 */
#include "Vesk/behaviours/vesk_BehaviourProps.h"

#include "Core/base/Name.h"
#include "Core/log/Assert.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Engine/Visualization30/VisualFX/vfx_Effectors.h"
#include "Quarn/quarn_ClassRandom.h"

#include <cmath>
#include <cstring>

namespace tarnel::vesk {

// ---- Flow.

void Flow::start(game::Handle entity)
{
    _entity = entity;
    _attractor = nullptr;
    const game::Handle vfx = find_part(entity, "VisualFX");
    if (vfx == game::InvalidHandle) {
        report_requirement("vfx.is_valid()");
    } else {
        vfx::Effector* e = ops::call_or<vfx::Effector*>(nullptr, &BehaviourOps::effector, vfx, 0u, 0u);
        // The effector arrives as its base type and may be of another kind, so its type name is
        // compared before the cast.
        if (e != nullptr && std::strcmp(e->type_name(), vfx::AttractEffector::TypeName) == 0)
            _attractor = static_cast<vfx::AttractEffector*>(e);
        else
            report_requirement("_eff_attract != vfx::InvalidHandle");
    }
    // Cleared before aim() so that the first direction is taken at once instead of being blended
    // from an old one.
    _initialised = false;
    aim();
}

void Flow::update(f32 dt)
{
    Matrix4 w;
    game::GetEntityXform(&w, _entity);
    const f32 behind = Behaviours::player_position().z - w.get_translation().z;
    // With the player at z 100 and the entity at 85, behind is 15 and the entity moves on by 7 to
    // 92; from 92 onward it stays where it is.
    if (behind > 8.0f)
        w.translate(0.0f, 0.0f, behind - 8.0f);
    game::SetEntityXform(_entity, w);
    _midpoint_direction.update(dt);
    aim();
}

void Flow::aim()
{
    Matrix4 w;
    game::GetEntityXform(&w, _entity);
    const Vector3 d = w.get_translation() - Behaviours::flow_socket_matrix().get_translation();
    const f32 length = d.length();
    Vector3 n = Vector3::normalized_copy(d);
    if (n.y < 0.0f) {
        // Below the socket: the stream rises out of the player first.
        n.y = 0.5f;
        n.x = 0.5f * f32(Mathf::sign(n.x));
        vfx::AttractEffector::set_midpoint(_attractor, 0.5f, 0.8f * length);
        vfx::AttractEffector::set_endpoint_offset(_attractor, 0.25f * length);
        vfx::AttractEffector::set_endpoint_direction(_attractor, n);
    } else {
        // Keeps the stream bent to one side when the entity is almost straight above the socket:
        // an x of 0.05 becomes 0.2, and -0.05 becomes -0.2.
        if (std::fabs(n.x) < 0.2f)
            n.x = 0.2f * f32(Mathf::sign(n.x));
        vfx::AttractEffector::set_endpoint_direction(_attractor, Vector3(0.0f, 1.0f, 0.0f));
        vfx::AttractEffector::set_endpoint_offset(_attractor, 0.25f * length);
    }
    if (_initialised) {
        _midpoint_direction.set_target(n, 0.0f);
    } else {
        _midpoint_direction.reset(n, 0.5f);
        _initialised = true;
    }
    const Matrix4 player = Behaviours::player_matrix();
    vfx::AttractEffector::set_target(_attractor, player.get_translation(), player.get_axis_y());
    vfx::AttractEffector::set_midpoint_direction(_attractor, _midpoint_direction.current);
}

// ---- BreakableObstacle.

Random& BreakableObstacle::turn_random()
{
    static quarn::ClassRandom r;
    return r;
}

Random& BreakableObstacle::lift_random()
{
    static quarn::ClassRandom r;
    return r;
}

Random& BreakableObstacle::drop_random()
{
    static quarn::ClassRandom r;
    return r;
}

void BreakableObstacle::start(game::Handle entity)
{
    _entity = entity;
    _breakable = find_part(entity, "BreakableMesh");
    _collider = find_part(entity, "Collider");
    _broken = false;
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    game::SetEntityXform(entity, Matrix4::multiplied(m, Matrix4::rotation_y(turn_random().range(0.0f, Mathf::Pi))));
    _break_fx = ShortName("BreakStone");
    var_short_name(entity, "break_fx", &_break_fx);
}

void BreakableObstacle::break_bodies()
{
    if (_breakable == game::InvalidHandle)
        return;
    // The bodies are built first, because on_event() pushes or scatters the fragments once this
    // returns.
    ops::call(&BehaviourOps::build_bodies, _breakable);
    ops::call(&BehaviourOps::set_body_state, _breakable, true);
}

void BreakableObstacle::on_event(const game::Event& event)
{
    static const ShortName TakeHit("TakeHit"), BreakApart("BreakApart");
    const bool hit = event.id == TakeHit;
    if (_broken || !(hit || event.id == BreakApart))
        return;
    // Read before anything breaks; the effects and the drops are placed from this copy.
    Matrix4 m;
    game::GetEntityXform(&m, _entity);
    const Vector3 origin = m.get_translation();
    break_bodies();
    if (hit) {
        const f32 impulse = var_number(_entity, "hit_impulse", 1.0f);
        const f32 r = lift_random().range(0.0f, 0.5f);
        if (_breakable != game::InvalidHandle)
            ops::call(&BehaviourOps::push_fragments, _breakable, Vector3::normalized_copy(Vector3(0.0f, r + 0.1f, 1.0f)),
                      impulse);
        if (_collider != game::InvalidHandle) {
            game::RemovePart(_entity, _collider);
            _collider = game::InvalidHandle;
        }
        if (!_break_fx.is_empty())
            game::SpawnEntityAt(nullptr, _break_fx, m);
        const i32 drops = 1 + drop_random().next_int(2);
        // Drops appear at height 0 whatever the obstacle's own height, and a second one at the
        // very same spot.
        for (i32 i = 0; i < drops; ++i)
            game::SpawnEntityAt(nullptr, ShortName("FuelSmall"), Matrix4::make_translation(origin.x, 0.0f, origin.z));
    } else {
        f32 impulse = 0.0f;
        // Without break_impulse, or with a NaN or infinite one, the bodies are still built but get
        // no blast.
        if (game::GetEntityVar(_entity, core::hash_string("break_impulse"), &impulse) && std::isfinite(impulse) &&
            _breakable != game::InvalidHandle) {
            const Vector3 point = origin + Vector3(0.0f, var_number(_entity, "break_offset", 0.0f), 0.0f);
            ops::call(&BehaviourOps::explode_fragments, _breakable, point, impulse);
        }
        if (_collider != game::InvalidHandle)
            ops::call(&BehaviourOps::set_collider_enabled, _collider, false);
        game::SpawnEntityAt(nullptr, ShortName("BreakStone"), m);
    }
    // Set on both paths, so a later TakeHit or BreakApart returns at the top and spawns nothing
    // more.
    _broken = true;
}

// ---- Explosion.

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
    // A duration of 0 fails this test on the first update, so t is not divided by zero and the
    // entity is killed at once.
    if (_elapsed < _duration) {
        const f32 t = _elapsed / _duration;
        // Halfway through, a range of 10 gives 0.1 + 9.9 * 0.25 = 2.575. The full range is
        // approached but not set, since the update that reaches the duration kills the entity
        // instead.
        const f32 h = Mathf::ease_in_quad(t, 0.1f, _horz_range);
        const f32 v = Mathf::ease_in_quad(t, 0.1f, _vert_range);
        if (_collider != game::InvalidHandle)
            ops::call(&BehaviourOps::set_collider_local_xform, _collider, Matrix4::scaling(h, v, h));
        return;
    }
    game::KillEntity(_entity);
}

} // namespace tarnel::vesk
