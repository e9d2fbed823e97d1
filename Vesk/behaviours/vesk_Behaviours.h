// The game's behaviours: the state the mission shares with them (player, camera, key word, token
// mode, boss-fight range, default attack prototype), the helpers several behaviour families use
// (entity variables, the activation trigger, deferred collision probes, drone arming and shot
// modes, the shaker), the per-class template and the registration of every behaviour class.
//
// Contract: vesk::Behaviours is one set of statics written by the mission and read by the
// behaviours; main thread only, no locks. Entity variables read by behaviours keep their default
// when absent or, for numbers, not finite; a text cut by the variable table keeps its first 27
// characters. A key word longer than MaxKeyCount - 2 letters keeps its first 14 with a warning
// on "vesk.bhv"; a boss-fight range that is not above 0 is reported ("r > 0") and the previous
// range stays. register_all registers the classes in one fixed order, then loads the default
// attack prototype (the invalid UID when that fails, with the entity system's log line).
#pragma once
#include "Core/base/ShortName.h"
#include "Core/math/Frustum.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Behaviour.h"
#include "Quarn/quarn_Common.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

#include <cstring>
#include <new>

namespace tarnel::vesk {

inline constexpr const char* BehaviourChannel = "vesk.bhv";
inline constexpr u32 InvalidDescUid = 0xFFFFFFFFu;

// The part of every game behaviour class that its class supplies: the registry name, the three
// (always empty) static lists, the zero-filling factory. A class derives from
// BehaviourOf<Itself> and declares `static constexpr const char* RegistryName`.
template <class T>
class BehaviourOf : public game::Behaviour {
public:
    const char* class_name() const override { return T::RegistryName; }
    ListView extra_list_1() override { return {&_lists[0], 0}; }
    ListView extra_list_2() override { return {&_lists[1], 0}; }
    ListView extra_list_3() override { return {&_lists[2], 0}; }

    // A zero-filled object, then its constructor.
    static game::Behaviour* create()
    {
        void* memory = ::operator new(sizeof(T));
        std::memset(memory, 0, sizeof(T));
        return ::new (memory) T();
    }

private:
    static inline game::Handle _lists[3] = {};
};

// Shared by every class: deletes through the destructor; nothing for null.
void destroy_behaviour(game::Behaviour* behaviour);

// The translation of the entity's world transform.
Vector3 entity_position(game::Handle entity);
// The entity's first part of that class, or the invalid handle.
game::Handle find_part(game::Handle entity, const char* class_name);
// Reports a failed requirement by its text.
void report_requirement(const char* text);
// Shows "celestial.<letter>" on the entity's Billboard part (the key and token spawners).
void show_letter(game::Handle entity, char letter);

// Entity variables by name. A number that is absent or not finite leaves the default.
f32 var_number(game::Handle entity, const char* name, f32 fallback);
// A count converted to unsigned (negative counts 0); absent or not finite: the default.
u32 var_count(game::Handle entity, const char* name, u32 fallback);
// A count converted by truncation.
i32 var_int(game::Handle entity, const char* name, i32 fallback);
// The lowest bit of the truncated number.
bool var_flag(game::Handle entity, const char* name, bool fallback);
// The stored text (valid until the variable is set again), or the default.
const char* var_text(game::Handle entity, const char* name, const char* fallback);
// Copies the text into a short name (27 characters; a longer one is cut with a warning).
void var_short_name(game::Handle entity, const char* name, ShortName* inout);

// The game's entity tags, registered in their fixed order (the application's start, before the
// entity prototypes load).
void register_game_entity_tags();
inline constexpr const char* GameEntityTags[] = {"Human",
                                                 "HumanControlled",
                                                 "Enemy",
                                                 "Target",
                                                 "Trash",
                                                 "Obstacle",
                                                 "Breakable",
                                                 "Hazard",
                                                 "Explosion",
                                                 "Mine",
                                                 "Drone",
                                                 "Turret",
                                                 "PlayerProjectile",
                                                 "Immovable",
                                                 "Destructible",
                                                 "Invincible",
                                                 "Dying",
                                                 "Vanishing",
                                                 "Fuel",
                                                 "Boss",
                                                 "Rocket"};

class Behaviours {
public:
    static constexpr u32 MaxKeyCount = 16;
    static constexpr u32 MaxKeyLetters = MaxKeyCount - 2;

    // ---- Registration (once, at the application's start, after the part classes and before
    // the entity prototypes load). folder: where "config/" lies (null: the current folder).
    static void register_all(const char* folder = nullptr);
    // Registry names of the classes register_all registers, in its order; count receives their
    // number.
    static const char* const* class_names(u32* count);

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

// Wakes once when the player, at its forward speed, would reach the armed position's z within
// the activation time.
class ActivationTrigger {
public:
    ActivationTrigger() = default;
    ~ActivationTrigger() = default;

    void arm(game::Handle entity, f32 activation_time);
    bool check();
    bool fired() const { return _fired; }

private:
    Vector3 _position;
    f32 _activation_time = 1.5f;
    bool _fired = false;
};

// One sweep of the deferred collision queue, reused: submitting again drops the queued one.
class CollisionProbe {
public:
    CollisionProbe() = default;
    ~CollisionProbe() { cancel(); }
    CollisionProbe(const CollisionProbe&) = delete;
    CollisionProbe& operator=(const CollisionProbe&) = delete;

    void submit(const Vector3& from, const Vector3& to, f32 radius);
    void cancel();
    bool ready() const;
    Vector3 result_position() const;

    quarn::CollisionRequests::Request request;

private:
    Vector3 _end;
    bool _configured = false;
    bool _submitted = false;
};

// A random pulse generator: count pulses of alternating sign (the first positive), or endless.
class Shaker {
public:
    enum Curve : u8 { Linear = 0, Smoothstep = 1, Smootherstep = 2 };

    Shaker();
    void reset();
    void set_amplitude_range(f32 min, f32 max);
    void set_duration_range(f32 min, f32 max);
    void set_curve(Curve curve) { _curve = curve; }
    void start(i32 count);
    void start_endless() { start(-1); }
    // Advances at most one pulse; true once no pulse is left.
    bool update(f32 dt);

    i32 pulses_left() const { return _pulses_left; }
    f32 pulse_duration() const { return _pulse_duration; }
    f32 pulse_amplitude() const { return _pulse_amplitude; }
    f32 elapsed() const { return _elapsed; }

    f32 value = 0.0f;

private:
    void next_pulse();

    i32 _pulses_left = 0;
    Random _random;
    f32 _duration_min = 0.1f;
    f32 _duration_max = 0.2f;
    f32 _amplitude_min = 1.0f;
    f32 _amplitude_max = 1.1f;
    f32 _elapsed = 0.0f;
    f32 _pulse_duration = 0.0f;
    f32 _pulse_amplitude = 0.0f;
    Curve _curve = Linear;
    bool _endless = false;
    bool _positive = true;
};

} // namespace tarnel::vesk
