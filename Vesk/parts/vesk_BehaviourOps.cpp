/*
 * Builds and fills the one table of function pointers through which behaviours reach entity parts,
 * the game's queries and the collision queue. The table is created with the engine's entries at
 * the first behaviour_ops call, and the two install functions later write the shared layer's and
 * the game's own entries into that same object. The three groups do not overlap, so the installs
 * may run in either order or be repeated. Calls made through the ops helpers look the entry up
 * each time, so they pick up an install at once and skip what is still null.
 */
#include "Vesk/parts/vesk_BehaviourOps.h"

#include "Vesk/parts/vesk_EntityPart_Attack.h"
#include "Vesk/parts/vesk_EntityPart_Movement.h"

#include "Engine/Game/parts/g_EntityPart_BreakableMesh.h"
#include "Engine/Game/parts/g_EntityPart_Collider.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Engine/Game/parts/g_EntityPart_Projectile.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalMesh.h"
#include "Engine/Game/parts/g_EntityPart_Sound3D.h"
#include "Engine/Game/parts/g_EntityPart_StaticMesh.h"
#include "Engine/Game/parts/g_EntityPart_VisualFX.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Quarn/quarn_EntityPart_LookAt.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_Game.h"

namespace tarnel::vesk {

// Starts from a table whose entries are all null by default, so whatever is not assigned here
// stays null until an install function sets it.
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
    // A lambda without captures converts to the plain function pointer the entry needs; one with
    // captures would not compile here.
    t.effector = [](game::Handle part, u32 p, u32 e) { return game::VisualFXPart::effector(part, p, e); };
    t.deactivate_fx = &game::VisualFXPart::deactivate;
    t.socket_count = &game::SkeletalMeshPart::skeleton_lookup;
    t.socket_world_xform = &game::SkeletalMeshPart::socket_world_xform;
    t.bone_world_xform = &game::SkeletalMeshPart::bone_world_xform;
    t.set_homing_delay = &game::ProjectilePart::set_activation_delay;
    t.set_projectile_enabled = &game::ProjectilePart::set_enabled;
    t.play_clip = &game::KeyframedMotionPart::play_clip;
    t.play_sound = &game::Sound3DPart::play;
    t.stop_sound = &game::Sound3DPart::stop;
    return t;
}

// The initialiser runs only once, at the first call. Later calls return the same object, so
// entries written through the reference stay in place for the rest of the run.
BehaviourOps& behaviour_ops()
{
    static BehaviourOps table = BehaviourOps::engine();
    return table;
}

// Overwrites its entries unconditionally, so a replacement for one of them has to be put in after
// this call.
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
    // Adapts the entry's single vector to the part's three separate coordinates.
    t.set_target_point = [](game::Handle part, const Vector3& p) {
        quarn::WeaponPart::set_target_point(part, p.x, p.y, p.z);
    };
    t.hp = &quarn::HealthPart::hp;
    t.max_hp = &quarn::HealthPart::max_hp;
    t.set_max_hp = &quarn::HealthPart::set_max_hp;
    t.damage = &quarn::HealthPart::damage;
    t.look_at = [](game::Handle part, const Vector3& p) { quarn::LookAtPart::look_at(part, p.x, p.y, p.z); };
    // The game is looked up at each call, not at installation, so the table keeps no reference to
    // it.
    t.probe_ground = [](const Vector3& position, f32 raise, Vector3* out_point, Vector3* out_normal) {
        quarn::game().probe_ground(position, raise, out_point, out_normal);
    };
    // Only z decides the height: positions (0, 5, 40) and (9, 0, 40) get the same answer.
    t.path_height_at = [](const Vector3& position) { return quarn::game().path_height_at(position.z); };
    t.world_limit_at = [](const Vector3& position, f32 out_x[2]) {
        return quarn::game().world_limit_at(position, out_x, nullptr);
    };
    t.submit = [](quarn::CollisionRequests::Request* r) { quarn::collision_requests().submit(r); };
    t.cancel = [](quarn::CollisionRequests::Request* r) { quarn::collision_requests().cancel(r); };
}

// Stores function addresses only and touches no part, so it can run before any Movement or Attack
// part exists.
void install_game_part_ops()
{
    BehaviourOps& t = behaviour_ops();
    t.set_height_range = &MovementPart::set_height_range;
    t.lock_z = &MovementPart::lock_z;
    t.set_follow_player_height = &MovementPart::set_follow_player_height;
    t.set_aim_rise_limit = &MovementPart::set_aim_rise_limit;
    t.move_to = &MovementPart::move_to;
    t.stop_move_to = &MovementPart::stop_move_to;
    t.advance = &MovementPart::advance;
    t.zigzag = &MovementPart::zigzag;
    t.lurk = &MovementPart::lurk;
    t.lurk_about = &MovementPart::lurk_about;
    t.follow_player_xy = &MovementPart::follow_player_xy;
    t.follow_player_y = &MovementPart::follow_player_y;
    t.evade_player = &MovementPart::evade_player;
    t.stop = &MovementPart::stop;
    t.descend = &MovementPart::descend;
    t.ascend = &MovementPart::ascend;
    t.face_forward = &MovementPart::face_forward;
    t.face_player = &MovementPart::face_player;
    t.face_player_level = &MovementPart::face_player_level;
    t.face_movement = &MovementPart::face_movement;
    t.clear_face_target = &MovementPart::clear_face_target;
    t.fire_single = &AttackPart::fire_single;
    t.fire_burst = &AttackPart::fire_burst;
    t.fire_auto = &AttackPart::fire_auto;
    t.stop_fire = &AttackPart::stop_fire;
    t.set_weapon = &AttackPart::set_weapon;
}

namespace ops {

Vector3 ground_point(const Vector3& position, f32 raise)
{
    // Preset to the position because a null entry makes call do nothing: (2, 7, 30) then comes
    // back unchanged, without raise added. The normal is there only because the entry takes a
    // pointer for it, and it is discarded.
    Vector3 point = position;
    Vector3 normal(0.0f, 1.0f, 0.0f);
    call(&BehaviourOps::probe_ground, position, raise, &point, &normal);
    return point;
}

// The failure value must be a float literal: call_or deduces its result type from it and from the
// entry, and a plain 0 would make the two disagree. A caller cannot tell a missing query from a
// path at height 0.
f32 path_height_at(const Vector3& position) { return call_or(0.0f, &BehaviourOps::path_height_at, position); }

} // namespace ops

} // namespace tarnel::vesk
