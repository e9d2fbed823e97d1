// The operations of the shared gameplay layer and of the game's entity parts that behaviours call
// (Movement, Attack, Weapon, Health and LookAt parts by part handle, the game's ground and path
// queries, the deferred collision queue).
//
// Contract: one process-wide table. The engine parts' entries hold the engine's operations from
// the start; every other entry is null until the area that owns it fills it in at its
// registration (each area fills only its own entries and leaves the others as they are;
// install_shared_layer_ops fills those of the shared gameplay layer). A caller treats a null
// entry as a part or service that is not there: the call is skipped and a query answers its
// failure value (the call helpers below take it). Every part entry takes a part handle of its
// own type; the part code checks the handle. Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"
#include "Quarn/quarn_Common.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/parts/vesk_EntityPart_Attack.h"

namespace tarnel::vfx {
class Effector;
}

namespace tarnel::vesk {

// When an Attack part presses and releases its weapon's trigger (the part's own timing record).
using AttackTiming = AttackPart::Timing;

struct BehaviourOps {
    using Handle = game::Handle;
    using Request = quarn::CollisionRequests::Request;

    // Movement part.
    void (*set_height_range)(Handle part, f32 min_y, f32 max_y) = nullptr;
    void (*lock_z)(Handle part, f32 z) = nullptr;
    void (*set_follow_player_height)(Handle part, bool on) = nullptr;
    void (*set_aim_rise_limit)(Handle part, f32 limit) = nullptr;
    // event: where the arrival token goes, or null for none.
    void (*move_to)(Handle part, const Vector3& point, f32 speed, Handle* event) = nullptr;
    void (*stop_move_to)(Handle part) = nullptr;
    void (*advance)(Handle part, const Vector3& direction, f32 speed) = nullptr;
    void (*zigzag)(Handle part, const Vector3& direction, f32 speed, f32 leg_length) = nullptr;
    void (*lurk)(Handle part, f32 range, f32 speed) = nullptr;
    // The same about a centre of the caller's instead of the entity's place.
    void (*lurk_about)(Handle part, const Vector3& centre, f32 range, f32 speed) = nullptr;
    void (*follow_player_xy)(Handle part, f32 speed) = nullptr;
    void (*follow_player_y)(Handle part, f32 value) = nullptr;
    void (*evade_player)(Handle part, f32 a, f32 b) = nullptr;
    void (*stop)(Handle part) = nullptr;
    void (*descend)(Handle part, const Vector3& target, f32 height, f32 duration, Handle* event) = nullptr;
    void (*ascend)(Handle part, const Vector3& target, f32 height, f32 duration, Handle* event) = nullptr;
    void (*face_forward)(Handle part, f32 blend) = nullptr;
    void (*face_player)(Handle part, f32 lead, f32 blend) = nullptr;
    void (*face_player_level)(Handle part, f32 blend) = nullptr;
    void (*face_movement)(Handle part, f32 blend) = nullptr;
    void (*clear_face_target)(Handle part) = nullptr;

    // Attack part.
    void (*fire_single)(Handle part, const AttackTiming* timing) = nullptr;
    void (*fire_burst)(Handle part, const AttackTiming* timing) = nullptr;
    void (*fire_auto)(Handle part, const AttackTiming* timing) = nullptr;
    void (*stop_fire)(Handle part) = nullptr;
    void (*set_weapon)(Handle part, Handle weapon) = nullptr;

    // Weapon part; find_weapon_prototype answers the desc UID of a weapon prototype name hash.
    i32 (*find_weapon_prototype)(u32 name_hash) = nullptr;
    void (*set_barrels)(Handle part, const char* socket, i32 mode) = nullptr;
    void (*set_shot_event)(Handle part, const ShortName& event) = nullptr;
    void (*set_weapon_mode)(Handle part, quarn::WeaponPart::Mode mode) = nullptr;
    quarn::WeaponPart::Mode (*weapon_mode)(Handle part) = nullptr;
    void (*press_trigger)(Handle part) = nullptr;
    void (*release_trigger)(Handle part) = nullptr;
    void (*set_target_point)(Handle part, const Vector3& point) = nullptr;

    // Health part.
    i32 (*hp)(Handle part) = nullptr;
    i32 (*max_hp)(Handle part) = nullptr;
    void (*set_max_hp)(Handle part, i32 value) = nullptr;
    i32 (*damage)(Handle part, i32 amount) = nullptr;

    // LookAt part.
    void (*look_at)(Handle part, const Vector3& point) = nullptr;

    // The game's queries: the ground under a point (hit point and normal), the path height.
    void (*probe_ground)(const Vector3& position, f32 raise, Vector3* out_point, Vector3* out_normal) = nullptr;
    f32 (*path_height_at)(const Vector3& position) = nullptr;
    // The corridor the mount may fly at the position: x from out_x[0] to out_x[1]; false where
    // no tile's path answers (out_x is left as it is).
    bool (*world_limit_at)(const Vector3& position, f32 out_x[2]) = nullptr;

    // The deferred collision queue.
    void (*submit)(Request* request) = nullptr;
    void (*cancel)(Request* request) = nullptr;

    // Engine parts: StaticMesh, BreakableMesh, Collider, VisualFX.
    bool (*static_set_param)(Handle part, const ShortName& name, const void* value) = nullptr;
    void (*build_bodies)(Handle part) = nullptr;
    void (*set_body_state)(Handle part, bool dynamic) = nullptr;
    // Every fragment's velocity: direction × speed.
    void (*push_fragments)(Handle part, const Vector3& direction, f32 speed) = nullptr;
    // Every fragment's velocity: away from centre × speed.
    void (*explode_fragments)(Handle part, const Vector3& centre, f32 speed) = nullptr;
    void (*set_collider_enabled)(Handle part, bool on) = nullptr;
    void (*set_collider_local_xform)(Handle part, const Matrix4& local) = nullptr;
    vfx::Effector* (*effector)(Handle visual_fx, u32 part_index, u32 effector_index) = nullptr;
    void (*deactivate_fx)(Handle visual_fx, f32 fade) = nullptr;

    // Engine parts: SkeletalMesh (sockets by name and occurrence, bones), Projectile,
    // KeyframedMotion.
    u32 (*socket_count)(Handle mesh, const char* socket) = nullptr;
    bool (*socket_world_xform)(Handle mesh, const char* socket, u32 n, Matrix4& out) = nullptr;
    bool (*bone_world_xform)(Handle mesh, const char* bone, Matrix4& out) = nullptr;
    // The projectile homes once this delay has run out.
    void (*set_homing_delay)(Handle projectile, f32 seconds) = nullptr;
    void (*set_projectile_enabled)(Handle projectile, bool on) = nullptr;
    void (*play_clip)(Handle motion, const char* clip, f32 blend) = nullptr;

    // Engine parts: Sound3D (start from the beginning; fade out over seconds, then free).
    bool (*play_sound)(Handle sound) = nullptr;
    void (*stop_sound)(Handle sound, f32 fade) = nullptr;

    // The engine's operations in the engine parts' entries, the others null.
    static BehaviourOps engine();
};

// The table, for the areas to fill in and the behaviours to read.
BehaviourOps& behaviour_ops();

// Fills the shared gameplay layer's entries (Weapon, Health, LookAt, the game's queries and the
// collision queue) with the real operations.
void install_shared_layer_ops();

// Fills the game's own part entries (Movement, Attack) with their parts' operations; the game's
// part-class registration calls it.
void install_game_part_ops();

namespace ops {

// Calls an entry when it is there; answers failure (a value-made result by default) when not.
template <class R, class... P, class... A>
R call_or(R failure, R (*BehaviourOps::*entry)(P...), A&&... args)
{
    R (*f)(P...) = behaviour_ops().*entry;
    return f != nullptr ? f(static_cast<A&&>(args)...) : failure;
}

template <class... P, class... A>
void call(void (*BehaviourOps::*entry)(P...), A&&... args)
{
    void (*f)(P...) = behaviour_ops().*entry;
    if (f != nullptr)
        f(static_cast<A&&>(args)...);
}

// The ground point under position (the position itself without the query).
Vector3 ground_point(const Vector3& position, f32 raise);
f32 path_height_at(const Vector3& position);

} // namespace ops

} // namespace tarnel::vesk
