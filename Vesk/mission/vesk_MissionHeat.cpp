// The player's shots heat the weapon (the flight control's second resource), more so in quick
// succession; an overheated weapon still fires, but each shot then costs fuel, shakes the fuel
// gauge, sounds the overload and flashes "OVERLOAD".
#include "Vesk/mission/vesk_MissionAim.h"

#include "Core/base/ShortName.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/tuning/vesk_ParamDB.h"

namespace tarnel::vesk {

namespace {

// The defaults are what shot_cost gives for a mode it has no case for.
struct ShotCost {
    f32 heat = 5.0f;
    f32 fuel_cost = 10.0f;
};

// Works for any parameter type with heat and fuel_cost members, so the modes need not share one.
template <typename Mode>
ShotCost cost_of(const Mode& m)
{
    return ShotCost{m.heat, m.fuel_cost};
}

ShotCost shot_cost(quarn::WeaponPart::Mode mode)
{
    const Param::PlayerWeapon& w = ParamDB.gameplay.player_weapon;
    switch (mode) {
    case quarn::WeaponPart::Mode::Single: return cost_of(w.single);
    case quarn::WeaponPart::Mode::Burst: return cost_of(w.burst);
    case quarn::WeaponPart::Mode::Auto: return cost_of(w.full_auto);
    case quarn::WeaponPart::Mode::Blast: return cost_of(w.blast);
    default: return ShotCost{};
    }
}

// The factor grows as the time between shots shrinks, and each bound belongs to the slower side:
// 0.05 gives 4, 0.1 gives 2 and 0.5 gives 1.
f32 rapid_fire(f32 interval)
{
    return interval < 0.1f ? 4.0f : (interval < 0.5f ? 2.0f : 1.0f);
}

} // namespace

void MissionAim::on_player_shot(const Input& in, const game::Event& event)
{
    _in = in;
    (void)event;
    const ShotCost row = shot_cost(quarn::WeaponPart::mode(_in.player_weapon));
    const f32 k = rapid_fire(_shot_interval);
    const f32 heat = row.heat * k;
    // The heat is cut to a whole number, and none is added in god mode. With the default cost at
    // an interval of 0.05, 5 * 4 adds 20.
    FlyCtrlPart::add_charge(_in.player_ctrl, _in.god_mode ? 0 : i32(heat));
    // Tested after adding, so the shot that fills the weapon already pays: 10 * 4 = 40 fuel by the
    // same figures.
    if (!FlyCtrlPart::charge_full(_in.player_ctrl)) {
        _shot_interval = 0.0f;
    } else {
        FlyCtrlPart::spend_fuel(_in.player_ctrl, row.fuel_cost * k);
        _hit_shaker.set_amplitude_range(1.0f, 1.2f);
        _hit_shaker.set_duration_range(0.02f, 0.09f);
        _hit_shaker.start(5);
        _owner.play("plasma-shot-overload", 0.4f);
        _shot_interval = 0.0f;
        // MissionHud draws "OVERLOAD" while this is above zero; another overheated shot restarts
        // it.
        _overload_flash = _overload_flash_duration;
    }
    static const ShortName motion("vesk-on-dragon'shot");
    if (_aim_ops.play_motion != nullptr)
        _aim_ops.play_motion(_in.player_motion_add, motion, 0.0f);
    else if (_in.player_motion_add != game::InvalidHandle)
        game::KeyframedMotionPart::play_motion(_in.player_motion_add, motion, 0.0f);
}

} // namespace tarnel::vesk
