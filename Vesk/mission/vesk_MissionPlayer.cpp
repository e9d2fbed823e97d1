// The player-facing rules of a run: a letter of the level's key word picked up, the weapon modes
// and their abilities, the fire trigger, the finish countdown and the loss of power (out of fuel,
// or killed by a hit), after which the mount falls or drifts out under its own camera and the
// update ends the run once that has played.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/app/g_TimeLine.h"
#include "Core/base/Name.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/behaviours/vesk_Behaviours.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Vesk/tuning/vesk_ParamDB.h"
#include "Vesk/mission/vesk_ScoreCalc.h"

namespace tarnel::vesk {

void MissionStage::on_key_pickup(char letter)
{
    if (letter == 0)
        return;
    const bool complete_before = Behaviours::all_keys_picked();
    const bool useful = Behaviours::pick_key(letter);
    play(useful ? "key-unlock" : "key-pickup", 0.15f);
    mission_log(_mission_time, "got \"%c\" key (%s)", letter, useful ? "unlock" : "unused");
    if (Behaviours::all_keys_picked() && !complete_before) {
        play("key-unlock-portal", 0.15f);
        mission_log(_mission_time, "keyword unlocked");
    }
}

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

void MissionStage::finish()
{
    _rules.flags.set(RulesFlag::Finishing);
    _rules.finish_timer = FinishDelay;
}

void MissionStage::on_no_power(bool hit)
{
    if (_app.mode() == GameMode::Tutorial) {
        _tutorial.show_tutorial_hint(tutorial_input());
        return;
    }
    // One loss of power: a second call (the fuel broadcast, then the rule's own check) changes
    // nothing, and the first call's choice of fall stands.
    if (_state.any(RunFlag::Dying | RunFlag::DriftingOut) || _phase == RunPhase::Ended)
        return;
    // The out state and the death fall replace the motion themselves; the flight control's motion
    // reset detaches it from its mount, after which neither would ever play to its end.
    FlyCtrlPart::set_controls_enabled(_player_ctrl, false);
    FlyCtrlPart::start_out(_player_ctrl);
    FlyCtrlPart::set_controls_enabled(_player_ctrl, false);
    _fly_camera.stop_animations();
    if (_mission_ops.camera != nullptr)
        _mission_ops.camera("stop");
    if (hit) {
        FlyCtrlPart::request_death_fall(_player_ctrl);
        set_dying();
        camera_blend(ParamDB.hitfall_camera, "hitfall_camera", 1.5f);
    } else {
        FlyCtrlPart::start_out(_player_ctrl);
        _state.set(RunFlag::DriftingOut);
        camera_blend(ParamDB.deathfall_camera, "deathfall_camera", 1.5f);
    }
    _fly_camera.set_hold(true);
    if (_mission_ops.camera != nullptr)
        _mission_ops.camera("hold 1");
    if (_player != game::InvalidHandle) {
        Matrix4 m;
        game::GetEntityXform(&m, _player);
        const game::Handle fx = spawn_at("NoPower", m);
        if (fx != game::InvalidHandle)
            game::AttachEntity(_player, fx);
    }
    // The run ends in the update once the fall or the drift has played (result 2).
}

} // namespace tarnel::vesk
