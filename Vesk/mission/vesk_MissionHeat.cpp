// The player's shots heat the weapon (the flight control's second resource), more so in quick
// succession; an overheated weapon still fires, but each shot then costs fuel, shakes the fuel
// gauge, sounds the overload and flashes "OVERLOAD".
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/base/ShortName.h"
#include "Engine/Game/g_EntityPart_KeyframedMotion.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/tuning/vesk_ParamDB.h"

namespace tarnel::vesk {

namespace {

struct ShotCost {
    f32 heat = 5.0f;
    f32 fuel_cost = 10.0f;
};

template <typename Mode>
ShotCost cost_of(const Mode& m)
{
    return ShotCost{m.heat, m.fuel_cost};
}

ShotCost shot_cost(i32 mode)
{
    const tuning::PlayerWeapon& w = ParamDB.gameplay.player_weapon;
    switch (mode) {
    case quarn::WeaponPart::ModeSingle: return cost_of(w.single);
    case quarn::WeaponPart::ModeBurst: return cost_of(w.burst);
    case quarn::WeaponPart::ModeAuto: return cost_of(w.full_auto);
    case quarn::WeaponPart::ModeBlast: return cost_of(w.blast);
    default: return ShotCost{};
    }
}

f32 rapid_fire(f32 interval) { return interval < 0.1f ? 4.0f : (interval < 0.5f ? 2.0f : 1.0f); }

} // namespace

void MissionStage::on_player_shot(const game::Event& event)
{
    (void)event;
    const ShotCost row = shot_cost(quarn::WeaponPart::mode(_player_weapon));
    const f32 k = rapid_fire(_aim.shot_interval);
    const f32 heat = row.heat * k;
    FlyCtrlPart::add_charge(_player_ctrl, _dev.god_mode ? 0 : i32(heat));
    if (!FlyCtrlPart::charge_full(_player_ctrl)) {
        _aim.shot_interval = 0.0f;
    } else {
        FlyCtrlPart::spend_fuel(_player_ctrl, row.fuel_cost * k);
        _rules.hit_shaker.set_amplitude_range(1.0f, 1.2f);
        _rules.hit_shaker.set_duration_range(0.02f, 0.09f);
        _rules.hit_shaker.start(5);
        play("plasma-shot-overload", 0.4f);
        _aim.shot_interval = 0.0f;
        _aim.overload_flash = _aim.overload_flash_duration;
    }
    static const ShortName motion("vesk-on-dragon'shot");
    if (_aim.seams.play_motion != nullptr)
        _aim.seams.play_motion(_player_motion_add, motion, 0.0f);
    else if (_player_motion_add != game::InvalidHandle)
        game::KeyframedMotionPart::play_motion(_player_motion_add, motion, 0.0f);
}

} // namespace tarnel::vesk
