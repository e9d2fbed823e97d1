// What the parts do to the stage and the world's calls into it, each forwarded to the stage's
// operation of the same name.
#include "Vesk/mission/vesk_MissionOwners.h"

#include "Vesk/mission/vesk_App_Mission.h"

#include <utility>

namespace tarnel::vesk {

// ---- Score calculator

bool MissionScoreOwner::ray_test(const phys::RayQuery& query, phys::RayQueryResult& result)
{
    return _stage.ray_test(query, result);
}
void MissionScoreOwner::log_message(const char* message) { _stage.log_message(message); }

// ---- Aim and heat

bool MissionAimOwner::ray_test(const phys::RayQuery& query, phys::RayQueryResult& result)
{
    return _stage.ray_test(query, result);
}
Shaker& MissionAimOwner::hit_shaker() { return _stage._rules.hit_shaker; }
void MissionAimOwner::play(const char* cue, f32 gain) { _stage.play(cue, gain); }

// ---- Tutorial

void MissionTutorialOwner::pause() { _stage.pause(); }
void MissionTutorialOwner::resume() { _stage.resume(); }
void MissionTutorialOwner::set_weapon_mode(i32 mode) { _stage.set_weapon_mode(mode); }
bool MissionTutorialOwner::leave_tutorial() { return _stage.leave_tutorial(); }

// ---- Pause menu, settings page and results

void MissionOverlayOwner::settings_sound(const char* kind) { _stage.settings_sound(kind); }
void MissionOverlayOwner::change_settings(const Settings& edited) { _stage.change_settings(edited); }
void MissionOverlayOwner::settings_left() { _stage.settings_left(); }
void MissionOverlayOwner::results_shown(const char* title) { _stage.results_shown(title); }

// ---- The world's calls

void MissionWorldHooks::on_event(const game::Event& event) { _stage.on_event(event); }
void MissionWorldHooks::before() { _stage.flow_update(); }
void MissionWorldHooks::on_action(u32 dashboard_id, u32 entry_id) { _stage.run_command(dashboard_id, entry_id); }
void MissionWorldHooks::on_toggle(u32 dashboard_id, u32 entry_id, bool on)
{
    _stage.toggle_view(dashboard_id, entry_id, on);
}

} // namespace tarnel::vesk
