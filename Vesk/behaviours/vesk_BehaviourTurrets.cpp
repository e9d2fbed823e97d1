/*
 * Runs four kinds of firing emplacement: start() reads an entity's variables into fields, and
 * update(dt) then moves the object through its phases. Turret and MultiTurret wait until
 * time_to_reach() puts the player close enough in time, while HailStorm begins to rise at once and
 * LightningTurret shows its bolt from start() and afterwards polls a queued column test. Timed
 * fire keeps a signed remainder of time, so what one shot overshoots counts towards the next.
 * Lightning bolts share one scene through bolt_scene(), whose generation number tells whether the
 * stored pointer still belongs to the running world.
 */
#include "Vesk/behaviours/vesk_BehaviourTurrets.h"

#include "Core/base/Name.h"
#include "Core/da/da_TagSet.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_PropSet.h"
#include "Engine/Game/g_World.h"
#include "Engine/Visualization30/v3_Scene3D.h"
#include "Engine/Visualization30/v3_SegmentBillboard.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

#include <cmath>

namespace tarnel::vesk {

namespace {

constexpr u32 AllShots = 1000;
// The most shots one update fires when a long frame has let several fall due.
constexpr u32 MaxShotsPerUpdate = 16;
// The segment billboard's blend modes: 1 none, 2 alpha, 4 additive.
constexpr u32 BlendAdditive = 4;
// The bolt's crackle dies away over a quarter second once the bolt is off.
constexpr f32 CrackleFade = 0.25f;

// The time the player, flying forward, needs to reach the point's z; false while it stands still
// or flies backward.
bool time_to_reach(const Vector3& point, f32* out)
{
    const f32 v = Behaviours::player_vector().z;
    // The negated comparison refuses a NaN speed too, and the threshold keeps the division from
    // giving huge times. With the player 60 away and moving at 40 the answer is 1.5, which is
    // below the default activation time of 2.
    if (!(v > 1e-6f))
        return false;
    *out = Behaviours::distance_to_player_z(point) / v;
    return true;
}

// Places the entity on the ground under it (rotation kept); answers the point.
Vector3 place_on_ground(game::Handle entity, f32 lift)
{
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    Vector3 p = ops::ground_point(m.get_translation(), 5.0f);
    p.y += lift;
    m.set_translation(p);
    game::SetEntityXform(entity, m);
    return p;
}

// Spawns a type when it is named; answers the entity (invalid when none).
game::Handle spawn_at(const ShortName& type, const Matrix4& m)
{
    game::Handle e = game::InvalidHandle;
    if (type.c_str()[0] != 0)
        game::SpawnEntityAt(&e, type, m);
    return e;
}

} // namespace

// ---- Turret.

void Turret::start(game::Handle entity)
{
    _entity = entity;
    _mesh = find_part(entity, "SkeletalMesh");
    _look_at = find_part(entity, "quarn.LookAt");
    _activated = false;
    _random.seed(u32(entity));
    _activation_time = var_number(entity, "activation_time", 2.0f);
    // The default goes in first because var_short_name() leaves the name as it is when the entity
    // has no such variable.
    _projectile_type = ShortName("R-Rocket-E1");
    var_short_name(entity, "turret_projectile_type", &_projectile_type);
    _launch_fx_type = ShortName("");
    var_short_name(entity, "turret_launch_fx_type", &_launch_fx_type);
    _projectile_count = var_count(entity, "turret_projectile_count", 1);
    // var_count() truncates and turns negative numbers into 0, so 0.5 and -3 also end up here and
    // give 1000 shots.
    if (_projectile_count == 0)
        _projectile_count = AllShots;
    _projectile_interval = var_number(entity, "turret_projectile_interval", 0.5f);
    _projectile_delay = var_number(entity, "turret_projectile_delay", 0.15f);
    _lock_on_player = var_flag(entity, "turret_lockon_player", false);
    _position = place_on_ground(entity, 0.0f);
    _last_socket = -1;
}

// Picks a launch matrix, spawns the launch effect and the projectile, then books the shot. The
// cooldown and the count advance even when nothing could be spawned, so the loop in update() still
// gets to its end.
void Turret::fire()
{
    Matrix4 m;
    const u32 n = ops::call_or(0u, &BehaviourOps::socket_count, _mesh, "shot");
    i32 socket = -1;
    if (n > 0) {
        i32 k = i32(_random.range(0.0f, f32(n)));
        // Redraws to avoid the same socket twice running, but gives up after ten tries: with a
        // single socket the draw keeps landing on _last_socket.
        for (int tries = 0; tries < 10 && k == _last_socket; ++tries)
            k = i32(_random.range(0.0f, f32(n)));
        // A draw that returns the upper bound itself, such as 4.0 for four sockets, is pulled back
        // to the last valid index, 3.
        if (k >= i32(n))
            k = i32(n) - 1;
        ops::call_or(false, &BehaviourOps::socket_world_xform, _mesh, "shot", u32(k), m);
        _last_socket = k;
        socket = k;
    } else {
        game::GetEntityXform(&m, _entity);
        m.set_axes(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
    }

    if (_launch_fx_type.c_str()[0] != 0) {
        if (socket >= 0) {
            const game::Handle fx = spawn_at(_launch_fx_type, Matrix4());
            if (fx != game::InvalidHandle)
                game::AttachEntityToSocket(_entity, fx, "shot", u32(socket));
        } else {
            spawn_at(_launch_fx_type, m);
        }
    }

    // Aiming comes after the launch effect, so only the projectile turns to the player. The
    // position is set again because the aimed matrix is built from directions alone.
    if (_lock_on_player) {
        const Vector3 at = m.get_translation();
        Matrix4 aimed;
        Matrix4::from_forward_up(aimed, Behaviours::player_position() - at, m.get_axis_y());
        aimed.set_translation(at);
        m = aimed;
    }

    const game::Handle shot = spawn_at(_projectile_type, m);
    const game::Handle projectile = shot != game::InvalidHandle ? find_part(shot, "Projectile") : game::InvalidHandle;
    if (projectile != game::InvalidHandle)
        ops::call(&BehaviourOps::set_homing_delay, projectile,
                  _projectile_delay + _random.range(0.0f, 0.3f * _projectile_delay));
    // The interval is added, not assigned, so a negative remainder shortens the next wait. The
    // default 0.5 gives a step between 0.5 and 0.65.
    _cooldown += _projectile_interval + _random.range(0.0f, 0.3f * _projectile_interval);
    ++_shots_fired;
}

void Turret::update(f32 dt)
{
    if (!_activated) {
        f32 t = 0.0f;
        const f32 d = Behaviours::distance_to_player_z(_position);
        // The player must be more than 5 away in z and less than _activation_time from arriving.
        // This update returns without firing; the first shot comes in the next one.
        if (time_to_reach(_position, &t) && d > 5.0f && t < _activation_time) {
            _activated = true;
            _shots_fired = 0;
        }
        return;
    }
    // The part is removed in the update after the last shot, outside the firing loop, and no field
    // is used after the removal call.
    if (_shots_fired >= _projectile_count) {
        game::RemovePart(_entity, part_handle());
        return;
    }
    if (_shots_fired == 0) {
        _cooldown = 0.0f;
        fire();
    } else {
        // Every shot due in this update: the next interval runs on from when the last shot fell
        // due, so a long frame does not thin the fire.
        _cooldown -= dt;
        // Leaving out the random part, an interval of 0.5 and a cooldown of 0.1 with dt 1.2 run
        // through -1.1, -0.6, -0.1 and 0.4, so three shots go out. The cap also ends the loop for
        // an interval of 0, where firing never lifts the cooldown.
        for (u32 n = 0; _cooldown < 0.0f && _shots_fired < _projectile_count; ++n) {
            if (n == MaxShotsPerUpdate) {
                // Dropping the rest of the debt keeps one very long frame from being paid off in
                // bursts over the following updates.
                _cooldown = 0.0f;
                break;
            }
            fire();
        }
    }
    if (_look_at != game::InvalidHandle)
        ops::call(&BehaviourOps::look_at, _look_at, Behaviours::player_position());
}

// ---- MultiTurret.

void MultiTurret::start(game::Handle entity)
{
    _entity = entity;
    _state = Placing;
    _random.seed(u32(entity));
    _activation_time = var_number(entity, "activation_time", 2.0f);
    _projectile_type = ShortName("R-Ball-S1");
    var_short_name(entity, "turret_projectile_type", &_projectile_type);
    _launch_fx_type = ShortName("");
    var_short_name(entity, "turret_launch_fx_type", &_launch_fx_type);
    _projectile_interval = var_number(entity, "turret_projectile_interval", 0.5f);
}

// Builds one firing cycle: half an interval of fade-in, a hold of 0.01, then a pause of half an
// interval plus up to 30 percent of it all. For 0.5 that is 0.25, 0.01 and 0.25 to 0.40, so a
// cycle lasts 0.51 to 0.66.
void MultiTurret::set_rhythm()
{
    const f32 i = _projectile_interval;
    const f32 r = _random.range(0.0f, 0.3f * i);
    _rhythm.set(0.5f * i, 0.01f, 0.0f, 0.5f * i + r);
    _rhythm.restart();
}

void MultiTurret::fire()
{
    // The modulo folds a draw of exactly 6.0 back to index 0, inside MultiTurretBones.
    const u32 k = u32(_random.range(0.0f, 6.0f)) % 6u;
    Matrix4 m;
    if (!ops::call_or(false, &BehaviourOps::bone_world_xform, _mesh, MultiTurretBones[k], m))
        return;
    spawn_at(_projectile_type, m);
    spawn_at(_launch_fx_type, m);
}

void MultiTurret::update(f32 dt)
{
    switch (_state) {
    case Placing:
        _position = place_on_ground(_entity, 7.0f);
        _state = Waiting;
        return;
    case Waiting: {
        f32 t = 0.0f;
        if (!time_to_reach(entity_position(_entity), &t) || !(t < _activation_time))
            return;
        set_rhythm();
        _mesh = find_part(_entity, "SkeletalMesh");
        _height.init(_position.y, 0.1f);
        _height.set_target(_position.y + _random.range(0.0f, 20.0f), _random.range(0.9f, 1.6f));
        _yaw.init(0.0f, 0.1f);
        _yaw.set_target(_random.range(0.0f, Mathf::Pi), _random.range(0.9f, 1.6f));
        _state = Firing;
        return;
    }
    case Firing: {
        // Done has no way back: later updates fall to the default branch, and this class leaves
        // the entity where it last stood.
        if (!Behaviours::is_active() || Behaviours::player_position().z > _position.z) {
            _state = Done;
            return;
        }
        if (_height.update(dt))
            _height.set_target(_position.y + _random.range(0.0f, 20.0f), _random.range(0.9f, 1.3f));
        // The next angle is up to half a turn either way from the current one, while heights are
        // drawn from the fixed base in _position.y.
        if (_yaw.update(dt))
            _yaw.set_target(_yaw.current + _random.range(-Mathf::Pi, Mathf::Pi), _random.range(0.9f, 1.6f));
        Matrix4 m = Matrix4::rotation_y(_yaw.current);
        m.set_translation(Vector3(_position.x, _height.current, _position.z));
        game::SetEntityXform(_entity, m);

        // Fires in the update that passes the end of the fade-in, whether or not that update
        // lands inside the short hold. A cycle's overshoot runs on into the next one, so an
        // update that spans several fade-in ends fires for each.
        f32 left = dt;
        for (u32 n = 0; n < MaxShotsPerUpdate; ++n) {
            // Comparing the time before and after finds the crossing: a step from 0.20 to 0.30
            // over a fade-in of 0.25 fires once, although it never stops inside the hold.
            const f32 before = _rhythm.elapsed;
            _rhythm.update(left);
            if (before < _rhythm.fade_in && _rhythm.elapsed >= _rhythm.fade_in)
                fire();
            if (!_rhythm.finished())
                break;
            // Must be worked out before set_rhythm() replaces the durations and restarts the
            // clock. An elapsed time of 0.60 in a cycle of 0.56 leaves 0.04 for the next cycle.
            left = _rhythm.elapsed - (_rhythm.fade_in + _rhythm.hold + _rhythm.fade_out + _rhythm.pause);
            set_rhythm();
            if (!(left > 0.0f))
                break;
        }
        return;
    }
    default:
        return;
    }
}

// ---- HailStorm.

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
    // The launch point is 20 above the spot or 10 above the player's height at this moment,
    // whichever is higher: spot 0 and player 15 give 25.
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
            // Smootherstep easing, with no speed at either end: at s 0.25 only about 10 percent of
            // the way is done, at 0.5 exactly half.
            const f32 k = s * s * s * (s * (s * 6.0f - 15.0f) + 10.0f);
            p = _spot + (_launch_point - _spot) * k;
        } else {
            _cooldown = 0.5f * i + _random.range(0.0f, 0.3f * i);
            _firing = true;
        }
        game::SetEntityXform(_entity, Matrix4::make_translation(p.x, p.y, p.z));
        return;
    }
    // Reached in the update after the last shot, or right after the rise if the count started at 0
    // or below.
    if (_projectiles_left <= 0) {
        game::KillEntity(_entity);
        return;
    }
    // Every shot due in this update, each interval running on from when the last fell due.
    _cooldown -= dt;
    for (u32 n = 0; _cooldown < 0.0f && _projectiles_left > 0; ++n) {
        if (n == MaxShotsPerUpdate) {
            _cooldown = 0.0f;
            break;
        }
        const f32 yaw = _random.range(0.0f, 2.0f * Mathf::Pi);
        const f32 pitch = _random.range(0.0f, 0.45f * Mathf::Pi);
        Matrix4 m = Matrix4::multiplied(Matrix4::rotation_y(yaw), Matrix4::rotation_x(pitch));
        m.set_translation(_launch_point);
        spawn_at(_projectile_type, m);
        spawn_at(_shot_fx_type, m);
        --_projectiles_left;
        _cooldown += 0.5f * i + _random.range(0.0f, 0.3f * i);
    }
}

// ---- LightningTurret.

namespace {

struct SharedBoltScene {
    viz3::Scene3D* scene = nullptr;
    u32 generation = 0;
};

SharedBoltScene& bolt_scene()
{
    static SharedBoltScene s;
    return s;
}

} // namespace

// A stale pointer is overwritten, not followed. If the scene was made at stop count 2 and the
// world has stopped once since, 3 does not match and a new scene is added.
viz3::Scene3D* LightningTurret::shared_scene()
{
    viz3::VisualWorld3D& world = viz3::VisualWorld3D::instance();
    SharedBoltScene& s = bolt_scene();
    if (s.scene == nullptr || s.generation != world.stop_count()) {
        s.scene = world.add_scene(nullptr);
        s.generation = world.stop_count();
    }
    return s.scene;
}

LightningTurret::~LightningTurret()
{
    // The scene holds a pointer to the bolt, so the bolt has to leave it before its memory is
    // freed.
    hide_bolt();
    delete _bolt;
}

void LightningTurret::start(game::Handle entity)
{
    _entity = entity;
    _mesh = find_part(entity, "SkeletalMesh");
    _effect = find_part(entity, "VisualFX");
    _crackle = find_part(entity, "Sound3D");
    _random.seed(u32(entity));
    // The socket is read where the entity was spawned and follows it to the ground: the mesh's
    // world transforms catch up with a move only in the scene's next update.
    Matrix4 socket, spawned;
    const bool has_socket = ops::call_or(false, &BehaviourOps::socket_world_xform, _mesh, "lshot", 0u, socket);
    game::GetEntityXform(&spawned, entity);
    _position = place_on_ground(entity, 0.0f);

    if (has_socket) {
        // The move to the ground is added by hand: a socket at y 12 on an entity spawned at 10 and
        // grounded at 4 starts the bolt at 6.
        const Vector3 s = socket.get_translation() + (_position - spawned.get_translation());
        if (_bolt == nullptr)
            _bolt = new viz3::SegmentBillboard();
        _bolt->set_image("fx.lightning-small_*", 25.0f);
        _bolt->set_tiling(true, 8.0f, 0.0f);
        _bolt->set_blending(BlendAdditive);
        _bolt->set_color(Color(1.0f, 54.0f / 255.0f, 54.0f / 255.0f, 1.0f));
        _bolt->set_segment(s.x, s.y, s.z, s.x, s.y + 250.0f, s.z, 1.7f);
        if (viz3::Scene3D* scene = shared_scene()) {
            scene->add_renderable(_bolt);
            _bolt_shown = true;
        }
        if (_crackle != game::InvalidHandle)
            ops::call_or(false, &BehaviourOps::play_sound, _crackle);
    }

    _test_cooldown = 1.0f;
    _column.object = nullptr;
    _column.query.group_mask =
        da::TagSet::has_tag("CollisionGroup", "player") ? da::TagSet::parse("CollisionGroup", "player") : 0u;
    _column.query.from = Matrix4::scaling(5.0f, 5.0f, 5.0f);
    _column.query.to = Matrix4::scaling(5.0f, 5.0f, 5.0f);
    _test_pending = false;
}

void LightningTurret::hide_bolt()
{
    if (_bolt_shown && _bolt != nullptr) {
        SharedBoltScene& s = bolt_scene();
        // A scene of a world that has stopped since is no longer ours to touch.
        if (s.scene != nullptr && s.generation == viz3::VisualWorld3D::instance().stop_count())
            s.scene->remove_renderable(_bolt);
    }
    _bolt_shown = false;
}

void LightningTurret::cancel_test()
{
    if (_test_pending)
        ops::call(&BehaviourOps::cancel, &_column);
    _test_pending = false;
}

void LightningTurret::shutdown()
{
    cancel_test();
    hide_bolt();
}

void LightningTurret::update(f32 dt)
{
    if (_bolt != nullptr) {
        const Frustum& f = Behaviours::camera_frustum();
        const f32 d = (f.eye_position() - _position).length();
        // Opacity falls in a straight line with the eye's distance: at a far distance of 220, a
        // bolt 50 away gets 0.75.
        const f32 far = std::fabs(f.sixth_plane().d);
        // Without a far distance beyond the fade band (a frustum not set yet) the bolt stays opaque.
        const f32 opacity = far > 20.0f ? 1.0f - d / (far - 20.0f) : 1.0f;
        _bolt->set_opacity(opacity);
    }

    // One request is in flight at a time, and the cooldown stands still until it is done. A miss
    // keeps the 0.1 set at submission; a hit raises the wait to 1.0, which spaces out the events.
    if (_test_pending) {
        if (!_column.done)
            return;
        _test_pending = false;
        if (_column.hit) {
            _test_cooldown = 1.0f;
            game::Event hit("vesk.LightningHitPlayer");
            game::World::instance().listeners().notify(hit);
        }
        return;
    }
    _test_cooldown -= dt;
    if (!(_test_cooldown < 0.0f))
        return;
    _column.query.from.set_translation(_position);
    _column.query.to.set_translation(_position + Vector3(0.0f, 150.0f, 0.0f));
    // The flags are cleared before the submit, or the next update would take the previous answer
    // for the new one.
    _column.done = false;
    _column.hit = false;
    ops::call(&BehaviourOps::submit, &_column);
    _test_pending = true;
    _test_cooldown = 0.1f;
}

void LightningTurret::on_event(const game::Event& event)
{
    static const ShortName Die("die");
    if (event.id != Die)
        return;
    if (_effect != game::InvalidHandle)
        ops::call(&BehaviourOps::deactivate_fx, _effect, 0.0f);
    if (_crackle != game::InvalidHandle)
        ops::call(&BehaviourOps::stop_sound, _crackle, CrackleFade);
    // Both calls do nothing when shutdown() repeats them, because each clears the flag it tests.
    hide_bolt();
    cancel_test();
}

} // namespace tarnel::vesk
