/*
 * Flies a swarm by setting each enemy's transform itself instead of giving orders to a Movement
 * part. start reads and clamps the settings and arms the wake-up; the update that wakes builds the
 * whole swarm and already moves it. build_swarm gives each enemy its own random curve, and later
 * updates advance them all at one shared speed until none is active.
 */
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSwarm.h"

#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalMesh.h"
#include "Vesk/behaviours/encounters/vesk_BehaviourEncounterSlot.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/behaviours/vesk_EntityVars.h"

namespace tarnel::vesk {

void EncounterSwarm::start(game::Handle entity)
{
    begin(entity);
    arm_by_time(entity);
    _enemy_type.set(entity, "enemy_type", "Squid-2");
    _enemy_count = var_count(entity, "enemy_count", 1);
    // The count is brought into range before anything indexes _enemy with it: 0 becomes 1, and 128
    // or more becomes 127.
    if (_enemy_count == 0) {
        report_requirement("_enemy_count > 0");
        log::warning(BehaviourChannel, "swarm enemy_count 0 takes 1\n");
        _enemy_count = 1;
    } else if (_enemy_count >= SlotCount) {
        report_requirement("_enemy_count < (sizeof(_enemy)/sizeof(_enemy[0]))");
        log::warning(BehaviourChannel, "swarm enemy_count %u takes %u\n", _enemy_count, SlotCount - 1);
        _enemy_count = SlotCount - 1;
    }
    const f32 speed = var_number(entity, "enemy_speed", 20.0f);
    // Two separate draws of up to a quarter each are added, so 20 gives 20 to 30 with values near
    // 25 the likeliest.
    _enemy_speed = speed + 0.25f * _random.next_float(speed);
    _enemy_speed += 0.25f * _random.next_float(speed);
    _swarm_radius = var_number(entity, "swarm_radius", 15.0f);
    _swarm_length = var_number(entity, "swarm_length", 100.0f);
    for (u32 i = 0; i < _enemy_count; ++i)
        _enemy[i].enemy = game::InvalidHandle;
}

void EncounterSwarm::build_swarm()
{
    // The control points are laid out in the entity's own axes, so turning the entity turns the
    // whole swarm's course, from 100 behind it along az to 300 ahead.
    const Vector3 p0 = _position;
    Matrix4 m;
    game::GetEntityXform(&m, _entity);
    Vector3 ax, ay, az;
    m.get_axes(ax, ay, az);
    const f32 R = _swarm_radius, L = _swarm_length;
    for (u32 i = 0; i < _enemy_count; ++i) {
        Enemy& e = _enemy[i];
        const f32 a = _random.next_float(R);
        const f32 b = _random.next_float(R);
        const f32 u = _random.next_float(L);
        Vector3 c[5];
        c[0] = p0 + ax * b + ay * (100.0f + a * u) - az * 100.0f;
        c[1] = p0 + ax * b + ay * 20.0f - az * 50.0f;
        // The middle points swing up to R to either side, with a height of a plus or minus a
        // quarter of R: for R = 15, at most 3.75 from a.
        const f32 r2 = _random.range(-R, R);
        const f32 j2 = _random.range(-0.25f * R, 0.25f * R);
        c[2] = p0 + ax * r2 + ay * (a + j2);
        const f32 r3 = _random.range(-R, R);
        const f32 j3 = _random.range(-0.25f * R, 0.25f * R);
        c[3] = p0 + ax * r3 + ay * (a + j3) + az * 100.0f;
        const f32 s = _random.range(1.0f, 1.5f);
        const f32 j4 = _random.range(-0.25f * R, 0.25f * R);
        c[4] = p0 + ax * (b * s) + ay * (a + j4) + az * 300.0f;
        e.path.clear();
        e.path.add_bezier(c, 5);
        e.distance = 0.0f;
        // update adds steps to this position, so it must begin where the curve begins.
        e.position = c[0];
        game::SpawnEntityAt(&e.enemy, ShortName(_enemy_type.text), Matrix4::make_translation(c[0].x, c[0].y, c[0].z));
        // The roll and size are drawn before the mesh is looked up, so an enemy without one uses
        // as many draws as the others.
        const f32 theta = _random.next_float(6.2831855f);
        const f32 k = _random.range(0.55f, 1.15f);
        const game::Handle sm =
            e.enemy != game::InvalidHandle ? find_part(e.enemy, "SkeletalMesh") : game::InvalidHandle;
        if (sm == game::InvalidHandle) {
            report_requirement("sm");
        } else {
            // Roll and scale go into the mesh's local transform because update rewrites the
            // entity's transform on each move and would wipe them there.
            Matrix4 local, scale;
            game::SkeletalMeshPart::get_local_xform(local, sm);
            scale.set_uniform_scale(k);
            game::SkeletalMeshPart::set_local_xform(
                sm, Matrix4::multiplied(local, Matrix4::multiplied(Matrix4::rotation_z(theta), scale)));
        }
        // This does not depend on the mesh: an enemy without one is reported but still flown, and
        // its own behaviour must not compete for the transform.
        if (e.enemy != game::InvalidHandle)
            encounter_take_over(e.enemy);
    }
}

void EncounterSwarm::update(f32 dt)
{
    if (asleep()) {
        if (!wakes_now())
            return;
        build_swarm();
    }
    u32 alive = 0;
    const f32 step = _enemy_speed * dt;
    for (u32 i = 0; i < _enemy_count; ++i) {
        Enemy& e = _enemy[i];
        // Enemies that failed to spawn or are no longer active are skipped and not counted;
        // reaching the end of the path is not tested.
        if (!Behaviours::is_entity_active(e.enemy))
            continue;
        e.distance += step;
        const Vector3 t = e.path.tangent_at(e.distance);
        // The position is stepped along the tangent, not read from the curve, so it follows the
        // path approximately, and more loosely with longer frames.
        e.position = e.position + t * step;
        Matrix4 m;
        Matrix4::from_forward_up(m, t, encounter::Up);
        m.set_translation(e.position);
        game::SetEntityXform(e.enemy, m);
        ++alive;
    }
    if (alive == 0)
        end();
}

} // namespace tarnel::vesk
