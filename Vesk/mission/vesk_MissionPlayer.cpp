// The player's weapon: the weapon modes and their abilities, and the fire trigger.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/app/g_TimeLine.h"
#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Engine/Game/g_Entity.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"

namespace tarnel::vesk {

void MissionStage::set_weapon_mode(i32 mode)
{
    struct ModeRow {
        const char* ability;
        const char* reticle;
    };
    static const ModeRow rows[4] = {{"prim-single", "mode-single"},
                                    {"prim-burst", "mode-burst"},
                                    {"prim-auto", "mode-auto"},
                                    {"prim-blast", "mode-blast"}};
    if (mode < 1 || mode > 4)
        return;
    const ModeRow& row = rows[mode - 1];
    // A uid the profile does not know answers InvalidLevel: not owned.
    const u32 level = Common::ability_level(ShortName(row.ability));
    if (level == 0 || level == Common::InvalidLevel)
        return;
    _aim.set_reticle(row.reticle);
    if (_player_weapon != game::InvalidHandle)
        quarn::WeaponPart::set_mode(_player_weapon, quarn::WeaponPart::Mode(mode));
}

void MissionStage::fire_pressed()
{
    if (core::timeline().is_frozen()) {
        // Frozen by a test hold, not by the pause menu: kept for the moment the run goes on.
        if (_switches.holding && !_overlay.paused() && !_switches.fire_held) {
            _switches.fire_held = true;
            log::print_local("fire held for the release\n");
        }
        return;
    }
    if (_player_ctrl == game::InvalidHandle || !FlyCtrlPart::controls_enabled(_player_ctrl))
        return;
    if (_player_weapon != game::InvalidHandle)
        quarn::WeaponPart::press_trigger(_player_weapon);
}

void MissionStage::fire_released()
{
    _switches.fire_held = false;
    game::Handle weapon = game::InvalidHandle;
    if (_player != game::InvalidHandle)
        game::GetPart(&weapon, _player, ShortName("weapon"));
    if (weapon != game::InvalidHandle)
        quarn::WeaponPart::release_trigger(weapon);
}

} // namespace tarnel::vesk
