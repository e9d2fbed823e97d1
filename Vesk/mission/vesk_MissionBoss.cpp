// The boss fight: the list of living bosses (for the HUD's bars), the hold that brings the mount
// to a stop within the boss-fight range of the first boss, and the ramp back to speed with half a
// tank of fuel once the last registered boss has died.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/base/Name.h"
#include "Core/base/ShortName.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityVar.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/behaviours/vesk_Behaviours.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cmath>

namespace tarnel::vesk {

namespace {

constexpr f32 DefaultBossfightRange = 70.0f;
constexpr f32 ReleaseDuration = 1.5f;
constexpr u32 MaxBosses = 8;

} // namespace

void MissionStage::add_boss(game::Handle entity)
{
    if (entity == game::InvalidHandle || !game::IsEntityAlive(entity))
        return;
    if (_boss_fight.count > MaxBosses)
        _boss_fight.count = MaxBosses;
    for (u32 i = 0; i < _boss_fight.count; ++i)
        if (_boss_fight.bosses[i][0] == entity)
            return;
    // A full list reuses the entry of a dead boss; with none, this boss fights without a bar.
    u32 slot = _boss_fight.count;
    if (slot >= MaxBosses) {
        slot = MaxBosses;
        for (u32 i = 0; i < _boss_fight.count && slot == MaxBosses; ++i)
            if (_boss_fight.bosses[i][0] == game::InvalidHandle)
                slot = i;
    }
    if (slot >= MaxBosses) {
        log::warning("vesk", "the boss list holds %u living bosses: boss not registered\n", MaxBosses);
    } else {
        static const ShortName health_class("quarn.Health");
        game::Handle health = game::InvalidHandle;
        game::FindPartByClass(&health, entity, health_class);
        _boss_fight.bosses[slot][0] = entity;
        _boss_fight.bosses[slot][1] = health;
        if (slot == _boss_fight.count)
            ++_boss_fight.count;
    }
    if (_boss_fight.flags.any(BossFight))
        return;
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
    _boss_fight.range = range;
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    _boss_fight.pos = m.get_translation();
    _boss_fight.flags.set(BossFight);
    _boss_fight.flags.clear(BossAppearing | BossAppeared | BossReleased);
    _boss_fight.release_timer = 0.0f;
    Behaviours::set_range(range);
}

void MissionStage::remove_boss(game::Handle entity)
{
    if (entity == game::InvalidHandle)
        return;
    const u32 n = _boss_fight.count < MaxBosses ? _boss_fight.count : MaxBosses;
    bool found = false;
    for (u32 i = 0; i < n; ++i) {
        if (_boss_fight.bosses[i][0] == entity) {
            _boss_fight.bosses[i][0] = game::InvalidHandle;
            _boss_fight.bosses[i][1] = game::InvalidHandle;
            found = true;
        }
    }
    // A boss that was never registered ends no fight.
    if (!found)
        return;
    u32 alive = 0;
    for (u32 i = 0; i < n; ++i)
        alive += _boss_fight.bosses[i][0] != game::InvalidHandle ? 1u : 0u;
    if (alive != 0)
        return;
    FlyCtrlPart::set_speed_factors(_player_ctrl, 1.0f, 1.0f);
    _boss_fight.count = 0;
    _boss_fight.flags.clear(BossFight);
    _boss_fight.flags.set(BossReleased);
    _boss_fight.release_timer = 0.0f;
    if (_player_ctrl != game::InvalidHandle && !_rules.flags.any(Hardcore))
        FlyCtrlPart::add_fuel(_player_ctrl, 0.5f * FlyCtrlPart::max_fuel(_player_ctrl));
}

void MissionStage::update_boss_fight(f32 dt)
{
    const f32 k = difficulty_level(_app.difficulty()).speed_scale;
    if (_boss_fight.flags.any(BossFight)) {
        const f32 r = _boss_fight.range > 0.0f && std::isfinite(_boss_fight.range) ? _boss_fight.range
                                                                                  : DefaultBossfightRange;
        const f32 R = 1.5f * r;
        Vector3 p;
        if (_player != game::InvalidHandle && game::IsEntityAlive(_player))
            game::GetEntityPosition(&p, _player);
        const f32 d = Mathf::clamp(_boss_fight.pos.z - p.z, r, R);
        f32 t = (d - r) / (R - r);
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        FlyCtrlPart::set_speed_factors(_player_ctrl, k * (3.0f * t * t - 2.0f * t * t * t), 1.0f);
    } else if (_boss_fight.flags.any(BossReleased)) {
        _boss_fight.release_timer += dt;
        const f32 forward
            = _boss_fight.release_timer < ReleaseDuration ? k * _boss_fight.release_timer / ReleaseDuration : k;
        FlyCtrlPart::set_speed_factors(_player_ctrl, forward, 1.0f);
        if (_boss_fight.release_timer >= ReleaseDuration)
            _boss_fight.flags.clear(BossReleased);
    }
}

} // namespace tarnel::vesk
