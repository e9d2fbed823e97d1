// vesk::Behaviours: the state the mission shares with the behaviours (player, camera, key word,
// token mode, boss-fight range, default attack prototype) and the drone arming and shot modes
// several families use.
//
// Contract: one set of statics written by the mission and read by the behaviours; main thread
// only, no locks. A key word longer than MaxKeyCount - 2 letters keeps its first 14 with a
// warning on "vesk.bhv"; a boss-fight range that is not above 0 is reported ("r > 0") and the
// previous range stays. The default attack prototype is the invalid UID until it loads, and
// stays so when loading fails (with the entity system's log line).
#pragma once
#include "Core/math/Frustum.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::vesk {

class Behaviours {
public:
    static constexpr u32 MaxKeyCount = 16;
    static constexpr u32 MaxKeyLetters = MaxKeyCount - 2;

    // Loads "config/part/attack--default.tc" under folder (null or empty: the current folder) as
    // the default attack prototype; the behaviours' registration does it once.
    static void load_default_attack(const char* folder);

    // ---- What the mission writes.
    static void set_player_matrix(const Matrix4& m);
    static void set_player_state(const Matrix4& m, const Vector3& motion);
    // axes: right, up, direction (nine floats).
    static void set_camera_view(const f32 axes[9], const Frustum& frustum);
    static void set_flow_socket_matrix(const Matrix4& m);
    static void set_range(f32 r);
    static void set_active();
    static void clear_active();
    static void set_key_word(const char* word);
    // The tokens the spawners show: none, tokens to pick up, tokens to shoot.
    enum class TokenMode : i32 { None = 0, ToPickUp = 1, ToShoot = 2 };
    static void set_token_mode(TokenMode mode);
    static void set_mode_0() { set_token_mode(TokenMode::None); }
    static void set_mode_1() { set_token_mode(TokenMode::ToPickUp); }
    static void set_mode_2() { set_token_mode(TokenMode::ToShoot); }
    static void reset_keys();

    // ---- What the behaviours read.
    static Vector3 player_position();
    static Vector3 player_vector();
    static Matrix4 player_matrix();
    static const Frustum& camera_frustum();
    static const Vector3& camera_axis(u32 i); // 0 right, 1 up, 2 direction
    static const Matrix4& flow_socket_matrix();
    static bool is_active();
    static f32 range();
    static TokenMode token_mode();
    static u32 default_attack_prototype();
    static f32 distance_to_player_z(const Vector3& point);

    // ---- Keys.
    static const char* key_word();
    static u32 key_count();
    static bool pick_key(char letter);
    static u8 key_picked(u32 i);
    static bool all_keys_picked();
    static u32 keys_spawned();
    static u32 key_positions_used();
    // A key spawner gives position p to its key.
    static void mark_key_spawned(u32 p);

    // ---- Entities.
    // A valid, live handle of an entity not in its death sequence ("Vanishing").
    static bool is_entity_active(game::Handle entity);

    // ---- Drones.
    // Replaces the entity's weapon by the prototype named by its "drone_weapon" (else
    // default_weapon); the new Weapon part, or the invalid handle.
    static game::Handle arm_drone(game::Handle entity, const char* default_weapon);
    // Applies the entity's "drone_shot_mode" to the Attack part; nothing when absent or empty.
    static void parse_shot_mode(game::Handle entity, game::Handle attack);
};

} // namespace tarnel::vesk
