// The boss fight: the list of living bosses (for the HUD's bars), the hold that brings the mount
// to a stop within the boss-fight range of the first boss, and the ramp back to speed with half a
// tank of fuel once the last registered boss has died.
#include "Vesk/mission/vesk_MissionBoss.h"

#include "Core/base/Name.h"
#include "Core/base/ShortName.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"

#include <cmath>

namespace tarnel::vesk {

namespace {

constexpr f32 DefaultBossfightRange = 70.0f;
constexpr f32 ReleaseDuration = 1.5f;

} // namespace

void MissionBossFight::add_boss(game::Handle entity)
{
    if (entity == game::InvalidHandle || !game::IsEntityAlive(entity))
        return;
    if (_count > MaxBosses)
        _count = MaxBosses;
    for (u32 i = 0; i < _count; ++i)
        if (_bosses[i][0] == entity)
            return;
    // A full list reuses the entry of a dead boss; with none, this boss fights without a bar.
    u32 slot = _count;
    if (slot >= MaxBosses) {
        slot = MaxBosses;
        for (u32 i = 0; i < _count && slot == MaxBosses; ++i)
            if (_bosses[i][0] == game::InvalidHandle)
                slot = i;
    }
    if (slot >= MaxBosses) {
        log::warning("vesk", "the boss list holds %u living bosses: boss not registered\n", MaxBosses);
    } else {
        static const ShortName health_class("quarn.Health");
        game::Handle health = game::InvalidHandle;
        game::FindPartByClass(&health, entity, health_class);
        _bosses[slot][0] = entity;
        _bosses[slot][1] = health;
        if (slot == _count)
            ++_count;
    }
    if (_flags.any(Flag::BossFight))
        return;
    hold_at(entity);
    _flags.set(Flag::BossFight);
    _flags.clear(Flag::BossAppearing | Flag::BossAppeared | Flag::BossReleased);
    _release_timer = 0.0f;
}

void MissionBossFight::hold_at(game::Handle entity)
{
    f32 range = DefaultBossfightRange;
    static const u32 range_var = core::hash_string("bossfight_range");
    f32 value = 0.0f;
    // A range that is not a number above 0 would divide by zero or turn the slowdown around.
    if (game::GetEntityVar(entity, range_var, &value)) {
        if (std::isfinite(value) && value > 0.0f)
            range = value;
        else
            log::warning("vesk", "bossfight_range %g is not above 0, taking %g\n", double(value),
                         double(DefaultBossfightRange));
    }
    _range = range;
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    _pos = m.get_translation();
    Behaviours::set_range(range);
}

void MissionBossFight::remove_boss(const Input& in, game::Handle entity)
{
    if (entity == game::InvalidHandle)
        return;
    const u32 n = _count < MaxBosses ? _count : MaxBosses;
    bool found = false;
    for (u32 i = 0; i < n; ++i) {
        if (_bosses[i][0] == entity) {
            _bosses[i][0] = game::InvalidHandle;
            _bosses[i][1] = game::InvalidHandle;
            found = true;
        }
    }
    // A boss that was never registered ends no fight.
    if (!found)
        return;
    // The fight goes on while a boss lives. The hold follows the first boss still alive: held in
    // front of a dead boss's place, the mount would never come within reach of one waiting
    // further on, and the fight would never end.
    u32 alive = 0;
    bool held = false;
    for (u32 i = 0; i < n; ++i) {
        const game::Handle boss = _bosses[i][0];
        if (boss == game::InvalidHandle)
            continue;
        ++alive;
        if (!held && game::IsEntityAlive(boss)) {
            hold_at(boss);
            held = true;
        }
    }
    if (alive != 0)
        return;
    FlyCtrlPart::set_speed_factors(in.player_ctrl, 1.0f, 1.0f);
    _count = 0;
    _flags.clear(Flag::BossFight);
    _flags.set(Flag::BossReleased);
    _release_timer = 0.0f;
    if (in.player_ctrl != game::InvalidHandle && !in.hardcore)
        FlyCtrlPart::add_fuel(in.player_ctrl, 0.5f * FlyCtrlPart::max_fuel(in.player_ctrl));
}

void MissionBossFight::update_boss_fight(const Input& in, f32 dt)
{
    const f32 k = in.speed_scale;
    if (_flags.any(Flag::BossFight)) {
        const f32 r = _range > 0.0f && std::isfinite(_range) ? _range : DefaultBossfightRange;
        const f32 R = 1.5f * r;
        Vector3 p;
        if (in.player != game::InvalidHandle && game::IsEntityAlive(in.player))
            game::GetEntityPosition(&p, in.player);
        const f32 d = Mathf::clamp(_pos.z - p.z, r, R);
        f32 t = (d - r) / (R - r);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        FlyCtrlPart::set_speed_factors(in.player_ctrl, k * (3.0f * t * t - 2.0f * t * t * t), 1.0f);
    } else if (_flags.any(Flag::BossReleased)) {
        _release_timer += dt;
        const f32 forward = _release_timer < ReleaseDuration ? k * _release_timer / ReleaseDuration : k;
        FlyCtrlPart::set_speed_factors(in.player_ctrl, forward, 1.0f);
        if (_release_timer >= ReleaseDuration)
            _flags.clear(Flag::BossReleased);
    }
}

} // namespace tarnel::vesk
