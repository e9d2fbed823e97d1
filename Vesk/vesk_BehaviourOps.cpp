/*
 * Fills the table of calls through which the behaviours reach the engine's parts and the quarn
 * layer. The one shared table starts with the engine entries; install_shared_layer_ops adds the
 * weapon, health, look-at, ground and collision entries to it in place. The helpers in ops go
 * through that table, each with a result ready in case nothing is written.
 */
#include "Vesk/vesk_BehaviourOps.h"

#include "Engine/Game/g_EntityPart_BreakableMesh.h"
#include "Engine/Game/g_EntityPart_Collider.h"
#include "Engine/Game/g_EntityPart_StaticMesh.h"
#include "Engine/Game/g_EntityPart_VisualFX.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Quarn/quarn_EntityPart_LookAt.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_Game.h"

namespace tarnel::vesk {

BehaviourOps BehaviourOps::engine()
{
    BehaviourOps t;
    t.static_set_param = &game::StaticMeshPart::set_param;
    t.build_bodies = &game::BreakableMeshPart::build_bodies;
    t.set_body_state = &game::BreakableMeshPart::set_body_state;
    t.push_fragments = &game::BreakableMeshPart::push;
    t.explode_fragments = &game::BreakableMeshPart::explode;
    t.set_collider_enabled = &game::ColliderPart::set_enabled;
    t.set_collider_local_xform = &game::ColliderPart::set_local_xform;
    t.effector = [](game::Handle part, u32 p, u32 e) { return game::VisualFXPart::effector(part, p, e); };
    return t;
}

BehaviourOps& behaviour_ops()
{
    // Built on the first call, so even a caller during static initialisation gets the engine
    // entries. Later calls return the same object, so an entry changed through the reference stays
    // changed for everyone.
    static BehaviourOps table = BehaviourOps::engine();
    return table;
}

void install_shared_layer_ops()
{
    BehaviourOps& t = behaviour_ops();
    t.find_weapon_prototype = [](u32 name_hash) { return quarn::WeaponPart::find_part_prototype(name_hash); };
    t.set_barrels = &quarn::WeaponPart::set_barrels;
    t.set_shot_event = &quarn::WeaponPart::set_shot_event;
    t.set_weapon_mode = &quarn::WeaponPart::set_mode;
    t.weapon_mode = &quarn::WeaponPart::mode;
    t.press_trigger = &quarn::WeaponPart::press_trigger;
    t.release_trigger = &quarn::WeaponPart::release_trigger;
    // The entry passes one vector but the weapon part takes three floats, so a plain function
    // pointer would not fit; look_at has the same adapter.
    t.set_target_point = [](game::Handle part, const Vector3& p) {
        quarn::WeaponPart::set_target_point(part, p.x, p.y, p.z);
    };
    t.hp = &quarn::HealthPart::hp;
    t.max_hp = &quarn::HealthPart::max_hp;
    t.set_max_hp = &quarn::HealthPart::set_max_hp;
    t.damage = &quarn::HealthPart::damage;
    t.look_at = [](game::Handle part, const Vector3& p) { quarn::LookAtPart::look_at(part, p.x, p.y, p.z); };
    // quarn::game() is evaluated at each probe, not when the table is filled.
    t.probe_ground = [](const Vector3& position, f32 raise, Vector3* out_point, Vector3* out_normal) {
        quarn::game().probe_ground(position, raise, out_point, out_normal);
    };
    // Only z counts: (5, 2, 40) and (-5, 9, 40) both ask for the height at 40.
    t.path_height_at = [](const Vector3& position) { return quarn::game().path_height_at(position.z); };
    t.submit = [](quarn::CollisionRequests::Request* r) { quarn::collision_requests().submit(r); };
    t.cancel = [](quarn::CollisionRequests::Request* r) { quarn::collision_requests().cancel(r); };
}

namespace ops {

Vector3 ground_point(const Vector3& position, f32 raise)
{
    // Both outputs are preset, so a probe that writes nothing yields the caller's own position.
    // The normal only satisfies the signature and is dropped.
    Vector3 point = position;
    Vector3 normal(0.0f, 1.0f, 0.0f);
    call(&BehaviourOps::probe_ground, position, raise, &point, &normal);
    return point;
}

f32 path_height_at(const Vector3& position) { return call_or(0.0f, &BehaviourOps::path_height_at, position); }

} // namespace ops

} // namespace tarnel::vesk
