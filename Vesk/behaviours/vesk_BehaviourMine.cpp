/*
 * Runs a hovering mine from spawn to detonation. start() draws height, spin, bob and blink phase
 * from a generator seeded with the entity handle; then update() advances the clock, the spin and
 * any push, places the entity through apply_xform(), feeds the blink to the mesh and last asks
 * should_explode(). The push and timer commands only set state that later updates read. _base is
 * the centre without the bob, and _clock drives the bob and, once armed, the fuse too.
 */
#include "Vesk/behaviours/vesk_BehaviourMine.h"

#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Core/math/AABB.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_World.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

#include <cmath>

namespace tarnel::vesk {

namespace {

// One calm cycle lasts 0.5 + 0.3 + 0.5 + 0.2 = 1.5, the same bound as the random advance in
// start(), so a mine can begin anywhere in it.
constexpr f32 CalmIn = 0.5f, CalmHold = 0.3f, CalmOut = 0.5f, CalmPause = 0.2f;


} // namespace

void Mine::apply_xform()
{
    Matrix4 m = Matrix4::multiplied(Matrix4::rotation_z(_roll), Matrix4::rotation_y(_yaw));
    const f32 bob = _bob_amplitude * std::sin(2.0f * Mathf::Pi * _clock / _bob_period);
    m.set_translation(Vector3(_base.x, _base.y + bob, _base.z));
    game::SetEntityXform(_entity, m);
}

void Mine::start(game::Handle entity)
{
    _entity = entity;
    game::FindPartByClass(&_mesh, entity, ShortName("StaticMesh"));
    // The first update is spent on clearing this flag, so its dt moves neither the clock nor a
    // push.
    _skip_next_update = true;
    _random.seed(u32(entity));

    const Vector3 at = entity_position(entity);
    f32 h = var_number(entity, "mine_height", 25.0f);
    _timer_armed = false;
    _detonation_range = var_number(entity, "mine_detonation_range", 50.0f);
    h += 0.2f * _random.range(-h, h);

    Vector3 ground = ops::ground_point(at, 5.0f);
    // Ground more than 10 below the spawn point is passed over: with the spawn at y 40 and ground
    // at 25, the mine hovers above 40.
    if (at.y - 10.0f > ground.y)
        ground.y = at.y;

    _yaw = _random.range(-Mathf::Pi, Mathf::Pi);
    f32 s = var_number(entity, "mine_h_speed", 50.0f);
    s += 0.3f * _random.range(-s, s);
    _yaw_speed = s * Mathf::DegToRad;
    _roll = _random.range(-Mathf::Pi, Mathf::Pi);
    s = var_number(entity, "mine_b_speed", 50.0f);
    s += 0.3f * _random.range(-s, s);
    _roll_speed = s * Mathf::DegToRad;

    _base = Vector3(ground.x, ground.y + h, ground.z);

    _bob_period = var_number(entity, "mine_dy_period", 2.0f);
    // The negated test catches NaN as well as 0 and negatives; apply_xform() divides by this
    // period.
    if (!(_bob_period > 0.0f)) {
        log::warning(BehaviourChannel, "mine_dy_period %g is not above 0, taking 2\n", double(_bob_period));
        _bob_period = 2.0f;
    }
    _clock = _random.range(0.0f, _bob_period);
    _bob_amplitude = 0.2f * _random.range(0.0f, h);
    apply_xform();

    _glow.set(CalmIn, CalmHold, CalmOut, CalmPause);
    _glow.restart();
    _glow.update(_random.range(0.0f, 1.5f));
}

void Mine::next_glow_cycle()
{
    f32 tau = 0.0f, limit = 0.0f;
    bool fast = false;
    if (_timer_armed) {
        tau = _clock;
        limit = _timer;
        fast = true;
    } else {
        // The time until the player, flying forward, reaches the mine; none while it stands
        // still or moves backward.
        const f32 v = Behaviours::player_vector().z;
        if (v > 1e-6f) {
            tau = Behaviours::distance_to_player_z(_base) / v;
            limit = 4.1f;
            fast = std::isfinite(tau);
        }
    }
    if (fast && tau < limit) {
        // The fade time shortens with the square of k: 0.15 when tau equals the limit, 0.15 - 0.12
        // * 0.25 = 0.12 at half of it, 0.03 when tau is 0.
        const f32 k = 1.0f - tau / limit;
        const f32 f = 0.15f + (0.03f - 0.15f) * k * k;
        _glow.set(f, 0.3f * f, f, 0.0f);
    } else {
        _glow.set(CalmIn, CalmHold, CalmOut, CalmPause);
    }
    _glow.restart();
}

bool Mine::should_explode() const
{
    // An armed fuse replaces the proximity test, so a player in range no longer sets the mine off
    // early.
    if (_timer_armed)
        return _clock > _timer;
    const Vector3 p = Behaviours::player_position();
    if ((p - _base).length() >= _detonation_range || !(p.y - _base.y < 5.0f))
        return false;
    return Behaviours::camera_frustum().intersects_sphere(core::Sphere(_base, 7.0f)) > 0;
}

void Mine::update(f32 dt)
{
    if (_skip_next_update) {
        _skip_next_update = false;
        return;
    }
    _clock += dt;
    _yaw += _yaw_speed * dt;
    _roll += _roll_speed * dt;
    if (_pushing) {
        _push_elapsed += dt;
        if (_push_elapsed < _push_duration) {
            // The glide starts fast and settles: halfway through, k is 0.5 and the share is
            // already 1 - 0.03125, about 0.97. A duration of 0 fails the test above, so nothing is
            // divided by it and the mine lands on its target at once.
            const f32 k = 1.0f - _push_elapsed / _push_duration;
            const f32 share = 1.0f - k * k * k * k * k;
            _base = _push_from + (_push_to - _push_from) * share;
        } else {
            _base = _push_to;
            _pushing = false;
        }
    }
    apply_xform();

    _glow.update(dt);
    // The blink is chosen anew only when a cycle ends, so a freshly armed fuse shows after the
    // running one.
    if (_glow.finished())
        next_glow_cycle();
    const f32 glow = _glow.value;
    ops::call_or(false, &BehaviourOps::static_set_param, _mesh, ShortName("GlowIntensity"),
                 static_cast<const void*>(&glow));

    if (!should_explode())
        return;
    game::Event boom("vesk.MineExplosion");
    boom.add_object_prop(core::hash_string("mine"), "mine", _entity);
    game::World::instance().listeners().notify(boom);
    // A listener may have ended the mine already.
    if (game::IsEntityAlive(_entity))
        game::KillEntity(_entity);
}

void Mine::on_event(const game::Event& event)
{
    static const ShortName Die("die"), SetTimer("set_timer"), Push("push");
    if (event.id == Die) {
        game::RemovePartsOfClass(_entity, ShortName("VisualFX"));
    } else if (event.id == SetTimer) {
        _timer_armed = true;
        _clock = 0.0f;
        _timer = var_number(_entity, "timer", 2.0f);
    } else if (event.id == Push) {
        _pushing = true;
        _push_elapsed = 0.0f;
        _push_duration = var_number(_entity, "push_duration", 1.0f);
        _push_from = entity_position(_entity);
        _push_to =
            Vector3(var_number(_entity, "push_pos_x", _push_from.x), var_number(_entity, "push_pos_y", _push_from.y),
                    var_number(_entity, "push_pos_z", _push_from.z));
    }
}

} // namespace tarnel::vesk
