// Small forms of the trigger, key-pickup and win/lose rules that the input handlers and the
// dashboard call. The rules' own source replaces this file when it lands.
#include "Vesk/vesk_App_Mission.h"

#include "Core/app/g_TimeLine.h"
#include "Engine/Game/g_Entity.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/vesk_Behaviours.h"

namespace tarnel::vesk {

void MissionStage::fire_pressed()
{
    if (core::timeline().is_frozen() || _player_ctrl == game::InvalidHandle || !FlyCtrlPart::controls_enabled(_player_ctrl))
        return;
    if (_player_weapon != game::InvalidHandle)
        quarn::WeaponPart::press_trigger(_player_weapon);
}

void MissionStage::fire_released()
{
    game::Handle weapon = game::InvalidHandle;
    if (_player != game::InvalidHandle)
        game::GetPart(&weapon, _player, ShortName("weapon"));
    if (weapon != game::InvalidHandle)
        quarn::WeaponPart::release_trigger(weapon);
}

void MissionStage::on_key_pickup(char letter)
{
    const bool complete_before = Behaviours::all_keys_picked();
    const bool useful = Behaviours::pick_key(letter);
    play(useful ? "key-unlock" : "key-pickup", 0.15f);
    mission_log(_mission_time, "got \"%c\" key (%s)", letter, useful ? "unlock" : "unused");
    if (Behaviours::all_keys_picked() && !complete_before) {
        play("key-unlock-portal", 0.15f);
        mission_log(_mission_time, "keyword unlocked");
    }
}

void MissionStage::cmd_win_mission() { end_mission(ResultSuccess); }

void MissionStage::cmd_lose_mission()
{
    resume();
    FlyCtrlPart::spend_fuel(_player_ctrl, 10000.0f);
}

} // namespace tarnel::vesk
