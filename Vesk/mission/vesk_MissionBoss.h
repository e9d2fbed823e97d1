// vesk::MissionBossFight: the mission's boss fight. The registered bosses (entity and health part,
// for the HUD's bars), the fight's flags, the first boss's position and range, and the release
// countdown that ramps the mount back to speed once the last registered boss has died.
//
// Contract: owned by the mission stage, which hands it its record (Input) with each call that
// reads the run; reset at a run's start. add_boss starts the fight (and sets the behaviours' range)
// with the first boss; remove_boss of the last living boss ends it, restores the speed and,
// outside hardcore runs, hands back half a tank of fuel, while the death of another moves the
// hold to the first boss still alive (its place and range); update_boss_fight holds the mount
// within the range of the boss held to, or ramps it back to the difficulty's speed. Main thread
// only.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/Vector3.h"
#include "Engine/Game/g_Handle.h"
#include "Vesk/mission/vesk_FlagByte.h"

namespace tarnel::vesk {

class MissionBossFight {
public:
    // What the fight reads of the run, handed in by the stage with each call that needs it
    // (MissionStage::boss_input builds it): the player's mount and its flight control (invalid
    // handles when there is none); a hardcore run (the end of the fight gives no fuel back); the
    // difficulty's speed scale, the speed the fight holds the mount to.
    struct Input {
        game::Handle player = game::InvalidHandle;
        game::Handle player_ctrl = game::InvalidHandle;
        bool hardcore = false;
        f32 speed_scale = 1.0f;
    };
    // The fight's flags (flags()).
    enum class Flag : u8 { BossFight = 1, BossAppearing = 2, BossAppeared = 4, BossReleased = 8 };
    friend constexpr Flag operator|(Flag a, Flag b) { return Flag(u8(a) | u8(b)); }
    static constexpr u32 MaxBosses = 8;

    void add_boss(game::Handle entity);
    void remove_boss(const Input& in, game::Handle entity);
    void update_boss_fight(const Input& in, f32 dt);
    // A run's start: no bosses, no flags.
    void reset()
    {
        _flags.reset();
        _count = 0;
    }
    // The boss's appearance as the world announces it (BossAppearing, BossAppeared).
    void mark(Flag flag) { _flags.set(flag); }
    bool fighting() const { return _flags.any(Flag::BossFight); }
    const FlagByte<Flag>& state() const { return _flags; }
    f32 bossfight_range() const { return _range; }
    u32 boss_count() const { return _count; }
    const Vector3& position() const { return _pos; }
    f32 release_timer() const { return _release_timer; }
    // The boss of slot i: its entity (k 0) or health part (k 1).
    game::Handle boss(u32 i, u32 k) const { return _bosses[i][k]; }

private:
    // The hold's place and range, and the behaviours' range, from the boss's entity.
    void hold_at(game::Handle entity);

    game::Handle _bosses[MaxBosses][2] = {};
    u32 _count = 0;
    FlagByte<Flag> _flags;
    Vector3 _pos;
    f32 _range = 70.0f;
    f32 _release_timer = 0.0f;
};

} // namespace tarnel::vesk
