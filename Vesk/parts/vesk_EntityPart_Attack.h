// The attack part "vesk.Attack": makes an enemy shoot its weapon ("quarn.Weapon") in a repeating
// cycle of an active phase, in which the trigger is pressed and the weapon aimed 100 units straight
// ahead of the owner every frame, and a pause, in which the trigger is released. The start of the
// cycle presses at once; the start of every later active phase presses only while the owner is
// more than 10 units ahead of the player along +z.
//
// Contract: the description is empty (a "/part" node needs only its type). The operations take the
// handle of a live attack part; any other handle changes nothing (the pool reports it). The weapon
// is the one bound by set_weapon while that is alive, else the owner's first "quarn.Weapon" part
// (looked up at every use), else none, and then the cycle runs without weapon calls. A phase lasts
// the first value of its pair in the timing record; at most one phase change happens per update,
// the overshoot carrying into the next phase. Destroying the part releases the trigger of a live
// weapon, so that an automatic weapon does not keep firing. The part reaches the weapon only
// through the class's seams (the engine's by default), so tests record the calls. Main thread only.
#pragma once
#include "Core/da/da_Attribute.h"
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Game/g_Handle.h"
#include "Quarn/quarn_EntityPart_Weapon.h"

namespace tarnel::vesk {

// The weapon operations the part makes; null entries do nothing (weapon_alive: not alive).
struct AttackOps {
    bool (*weapon_alive)(game::Handle weapon);
    void (*set_mode)(game::Handle weapon, quarn::WeaponPart::Mode mode);
    void (*set_target_point)(game::Handle weapon, const Vector3& point);
    void (*press_trigger)(game::Handle weapon);
    void (*release_trigger)(game::Handle weapon);

    // The quarn weapon part's.
    static AttackOps engine();
};

struct AttackPart {
    struct Desc : da::Serializable<Desc> {
        TARNEL_REFLECT(Desc, "vesk_EntityPart_Attack", "vesk.EntityPart.Attack.Desc") { (void)t; }
        static void register_types();
    };

    // Seconds of the active phase and of the pause, each a pair whose first value is used.
    struct Timing {
        f32 active_lo = 1.0f;
        f32 active_hi = 1.3f;
        f32 pause_lo = 1.0f;
        f32 pause_hi = 1.3f;

        // Both values of the pair become value - spread.
        void set_active_spread(f32 value, f32 spread) { active_lo = active_hi = value - spread; }
        void set_pause_spread(f32 value, f32 spread) { pause_lo = pause_hi = value - spread; }
        f32 active_duration() const { return active_lo; }
        f32 pause_duration() const { return pause_lo; }
    };

    static constexpr u32 TypeCode = 213;
    static constexpr const char* ClassName = "vesk.Attack";
    static constexpr const char* WeaponClassName = "quarn.Weapon";
    static constexpr u8 FlagActive = 1u << 0;
    // Where the cycle stands: not started, the trigger pressed, or the pause between.
    enum class Phase : i32 { Idle = 0, Active = 1, Pause = 2 };
    // Distance ahead of the player beyond which a new active phase presses the trigger.
    static constexpr f32 PressDistance = 10.0f;
    static constexpr f32 AimDistance = 100.0f;

    // Part hooks.
    void init(const Desc& desc, viz3::Node3D* node, game::EntityScene* scene);
    void release(game::EntityScene* scene);
    void update(f32 dt);
    void dump(u32 indent);

    game::Handle handle() const;
    game::Handle owner() const;
    bool is_active() const { return (_flags & FlagActive) != 0; }
    // The weapon the part uses now (see the contract); InvalidHandle when none.
    game::Handle current_weapon() const;
    // Restarts the cycle at the active phase in the mode, pressing at once.
    void fire(quarn::WeaponPart::Mode mode, const Timing* timing);
    // Aims the weapon at the point 100 units along the owner's z axis.
    void aim(game::Handle weapon) const;

    // Operations of the behaviours, by handle.
    static void set_weapon(game::Handle part, game::Handle weapon);
    static game::Handle weapon(game::Handle part);
    static void fire_single(game::Handle part, const Timing* timing);
    static void fire_burst(game::Handle part, const Timing* timing);
    static void fire_auto(game::Handle part, const Timing* timing);
    static void stop_fire(game::Handle part);
    static void dump(game::Handle part, u32 indent);

    game::Handle _weapon = game::InvalidHandle;
    Timing _timing;
    u8 _flags = 0;
    Random _random;
    Phase _phase = Phase::Idle;
    f32 _timer = 0.0f;

private:
    const AttackOps& attack_ops() const;
};

class AttackPartClass final : public game::EntityImpl<AttackPart> {
public:
    static AttackPartClass& instance();

    // The seams every part of the class uses; tests replace entries and put the engine's back.
    AttackOps& attack_ops() { return _attack_ops; }
    void reset_attack_ops() { _attack_ops = AttackOps::engine(); }

private:
    AttackPartClass() : _attack_ops(AttackOps::engine()) {}

    AttackOps _attack_ops;
};

using AttackPool = AttackPartClass::Pool;

} // namespace tarnel::vesk
