// The guardian: a mini-boss hidden high above its spawn point. When the player comes within 1.2
// boss-fight ranges it descends into the track ("vesk.BossAppearing", then "vesk.BossAppeared"
// on arrival, both broadcast at once with its "entity") and fights in a loop of fast burst,
// lurk and rocket volley (each lurk about a centre held where the whole lurk stays within the
// mount's corridor at the player's place); each health threshold crossed starts a bombing run of timed mines
// ("Mine-2") pushed towards the player's path. It arms itself on its first update with two
// "quarn.Weapon" and two "vesk.Attack" parts.
//
// Contract: requires "vesk.Movement" ("_movement.is_valid()") and "quarn.Health"
// ("_hp.is_valid()"); without them it only stays hidden. bombing_count above 8 is clamped to 8
// with a warning. The thresholds count only once it has appeared: a hit while it hides or
// descends starts its run right after "vesk.BossAppeared", so the mission always learns of it. The arrival token is released when answered and when the behaviour is
// destroyed, so a guardian killed mid-descent leaves none. A listener that kills the guardian
// inside a broadcast ends its update there.
#pragma once
#include "Core/math/Random.h"
#include "Core/math/Vector3.h"
#include "Vesk/behaviours/vesk_BehaviourOf.h"

namespace tarnel::vesk {

class Guardian final : public BehaviourOf<Guardian> {
public:
    static constexpr const char* RegistryName = "vesk.Guardian";
    static constexpr u32 MaxBombings = 8;
    // How far to each side and up or down of its centre a lurk takes the guardian.
    static constexpr f32 LurkRange = 15.0f;
    enum class Mode : i32 { Combat = 0, Bombing = 1 };
    // The steps of each mode; the mode's own field holds its current step.
    enum class CombatStep : i32 {
        HideAbove = 0,     // placed high above its home point
        WaitForPlayer = 1, // until the player comes within 1.2 ranges, then descends
        Descending = 2,    // until it arrives ("vesk.BossAppeared")
        StartBurst = 3,    // the fast weapon's burst while following the player
        Bursting = 4,      // until the burst runs out, then lurks
        Lurking = 5,       // until the lurk runs out, then the rocket volley
        RocketVolley = 6,  // until the volley runs out, then the next burst
    };
    enum class BombingStep : i32 {
        Climb = 0,        // stops firing and climbs 250 above
        Climbing = 1,     // until it arrives
        DropMine = 2,     // one mine pushed towards the player's path
        MineInterval = 3, // until the interval runs out: the next mine, or the way down
        Return = 4,       // descends back to the player's track
        Returning = 5,    // until it arrives, then fights on with a burst
    };

    Guardian() = default;
    ~Guardian() override;

    void start(game::Handle entity) override;
    void update(f32 dt) override;

    game::Handle _entity = game::InvalidHandle;
    Vector3 _home{0.0f, 0.0f, 0.0f};
    f32 _appear_height = 200.0f;
    game::Handle _arrival = game::InvalidHandle;
    game::Handle _movement = game::InvalidHandle;
    game::Handle _strong_attack = game::InvalidHandle;
    game::Handle _fast_attack = game::InvalidHandle;
    game::Handle _health = game::InvalidHandle;
    Mode _mode = Mode::Combat;
    CombatStep _combat = CombatStep::HideAbove; // the combat mode's step
    BombingStep _bombing = BombingStep::Climb;  // the bombing run's step
    bool _appeared = false;
    f32 _timer = 0.0f;
    i32 _volleys = 0;
    bool _setup_pending = false;
    Random _random;
    f32 _rocket_volley_duration = 1.0f;
    i32 _last_health = 0;
    i32 _bombs_left = 0;
    u32 _bombing_count = 0;
    i32 _bombing_thresholds[MaxBombings] = {};
    f32 _bombing_interval = 1.0f;
    f32 _h0 = 0.0f;

private:
    void setup();
    bool arrived();
    void release_arrival();
    // Broadcasts the event with the guardian's entity; false when a listener ended the entity.
    bool announce(const char* name);
    void combat_step(f32 dt);
    void bombing_step(f32 dt);
    void drop_mine();
};

} // namespace tarnel::vesk
