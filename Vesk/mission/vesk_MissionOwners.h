// What the mission's parts do to the stage and the world's calls into it: one small object per part
// that acts on the stage (the score calculator's ScoreCalc::Owner, aim and heat's
// MissionAim::Owner, the tutorial's MissionTutorial::Owner, the pause and results overlay's
// MissionOverlay::Owner, the rules' MissionRules::Owner), and one for the calls the world makes (its event dispatch, the flight
// controls' update hook, the dashboard's handler). What a part reads of the run comes as its
// record, built by the stage (score_input, hud_input, aim_input, boss_input, tutorial_input,
// overlay_input, rules_input); the HUD and the boss fight only read, and have no owner. Most calls
// forward to the stage's operation or part of the same name, so the stage implements none of these
// interfaces itself. The rules' owner does a little of its own: its spawn_at spawns the entity,
// warns when it could not and tells the stage's spawn seam; its camera calls tell the camera seam
// what they asked, in the words the tests compare; play_clip plays through aim's seam when one is
// set.
//
// Contract: held by the stage as one MissionOwners member, declared before the parts it is handed
// to; each object keeps the stage by reference. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "DebugUtility/dbg_Dashboard.h"
#include "Engine/Game/g_World.h"
#include "Engine/Physics20/phys_World.h"
#include "Vesk/mission/vesk_MissionAim.h"
#include "Vesk/mission/vesk_MissionOverlay.h"
#include "Vesk/mission/vesk_MissionRules.h"
#include "Vesk/mission/vesk_MissionTutorial.h"
#include "Vesk/mission/vesk_ScoreCalc.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"

namespace tarnel::vesk {

class MissionStage;

// An interface answered from the stage.
template <class Interface>
class StageAnswers : public Interface {
public:
    explicit StageAnswers(MissionStage& stage) : _stage(stage) {}

protected:
    MissionStage& _stage;
};

class MissionScoreOwner final : public StageAnswers<ScoreCalc::Owner> {
public:
    using StageAnswers::StageAnswers;
    bool ray_test(const phys::RayQuery& query, phys::RayQueryResult& result) override;
    void log_message(const char* message) override;
};

class MissionAimOwner final : public StageAnswers<MissionAim::Owner> {
public:
    using StageAnswers::StageAnswers;
    bool ray_test(const phys::RayQuery& query, phys::RayQueryResult& result) override;
    void play(const char* cue, f32 gain) override;
};

class MissionTutorialOwner final : public StageAnswers<MissionTutorial::Owner> {
public:
    using StageAnswers::StageAnswers;
    void pause() override;
    void resume() override;
    void set_weapon_mode(i32 mode) override;
    bool leave_tutorial() override;
};

class MissionOverlayOwner final : public StageAnswers<MissionOverlay::Owner> {
public:
    using StageAnswers::StageAnswers;
    void settings_sound(const char* kind) override;
    void change_settings(const Settings& edited) override;
    void settings_left() override;
    void results_shown(const char* title) override;
};

// What the rules do to the run: the spawns and camera requests (recorded by the stage's seams),
// the run's end flags and its end, and the parts.
class MissionRulesOwner final : public StageAnswers<MissionRules::Owner> {
public:
    using StageAnswers::StageAnswers;
    game::Handle spawn_at(const char* type, const Matrix4& at) override;
    void camera_anim(const char* name, f32 speed, f32 amplitude) override;
    void camera_blend(const FlyCameraConfig& config, const char* name, f32 seconds) override;
    const FlyCameraConfig& chase_camera() override;
    void stop_camera() override;
    void hold_camera() override;
    void camera_off() override;
    bool dying() override;
    bool drifting_out() override;
    void set_dying() override;
    void set_drifting_out() override;
    bool ended() override;
    void end_mission(MissionRules::Result result) override;
    void kill_bonus(game::Handle object, game::Handle by) override;
    void break_bonus(game::Handle object, game::Handle by) override;
    void player_hit() override;
    void add_boss(game::Handle entity) override;
    void remove_boss(game::Handle entity) override;
    void mark_boss(MissionBossFight::Flag flag) override;
    void forget_target(game::Handle entity) override;
    void player_shot(const game::Event& event) override;
    void play_clip(game::Handle motion, const char* clip) override;
    i32 tutorial_step() override;
    void tutorial_count() override;
    void tutorial_hint() override;
    void book_item(u32 type) override;
    void play(const char* cue, f32 gain) override;
};

// The world's calls into the stage: its queued events, the hook before the flight controls
// update, the dashboard's commands and view toggles.
class MissionWorldHooks final : public game::EventListener,
                                public FlyCtrlPart::UpdateHook,
                                public dbg::Dashboard::Handler {
public:
    explicit MissionWorldHooks(MissionStage& stage) : _stage(stage) {}
    void on_event(const game::Event& event) override;
    void before() override;
    void on_action(u32 dashboard_id, u32 entry_id) override;
    void on_toggle(u32 dashboard_id, u32 entry_id, bool on) override;

private:
    MissionStage& _stage;
};

struct MissionOwners {
    explicit MissionOwners(MissionStage& stage)
        : score(stage), aim(stage), tutorial(stage), overlay(stage), rules(stage), world(stage)
    {}
    MissionScoreOwner score;
    MissionAimOwner aim;
    MissionTutorialOwner tutorial;
    MissionOverlayOwner overlay;
    MissionRulesOwner rules;
    MissionWorldHooks world;
};

} // namespace tarnel::vesk
