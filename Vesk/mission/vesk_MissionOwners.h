// What the mission stage answers its parts and the world: one small object per part (the score
// calculator's ScoreCalc::Owner, the boss fight's MissionBossFight::Owner, aim and heat's
// MissionAim::Owner, the tutorial's MissionTutorial::Owner, the pause and results overlay's
// MissionOverlay::Owner), and one for the calls the world makes into the stage (its event
// dispatch, the flight controls' update hook, the dashboard's handler). The HUD has none: it takes
// its inputs as a record (MissionStage::hud_input), as aiming takes what it reads. Each
// forwards to the stage's own operations of the same names, so the stage implements none of these
// interfaces itself and a reader of a part sees in one place all it asks of the stage.
//
// Contract: held by the stage as one MissionOwners member, declared before the parts it is handed
// to; each object keeps the stage by reference and does nothing of its own. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/Vector2.h"
#include "Core/math/Vector3.h"
#include "DebugUtility/dbg_Dashboard.h"
#include "Engine/Game/g_World.h"
#include "Engine/Physics20/phys_World.h"
#include "Vesk/app/vesk_GameMode.h"
#include "Vesk/mission/vesk_MissionAim.h"
#include "Vesk/mission/vesk_MissionBoss.h"
#include "Vesk/mission/vesk_MissionOverlay.h"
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
    bool boss_fight() const override;
    Vector3 player_position() const override;
    const Param::DifficultyLevel& difficulty_settings() const override;
    bool ray_test(const phys::RayQuery& query, phys::RayQueryResult& result) override;
    void log_message(const char* message) override;
};

class MissionBossOwner final : public StageAnswers<MissionBossFight::Owner> {
public:
    using StageAnswers::StageAnswers;
    game::Handle player() const override;
    game::Handle player_ctrl() const override;
    bool hardcore() const override;
    f32 speed_scale() const override;
};

class MissionAimOwner final : public StageAnswers<MissionAim::Owner> {
public:
    using StageAnswers::StageAnswers;
    bool ray_test(const phys::RayQuery& query, phys::RayQueryResult& result) override;
    Shaker& hit_shaker() override;
    void play(const char* cue, f32 gain) override;
};

class MissionTutorialOwner final : public StageAnswers<MissionTutorial::Owner> {
public:
    using StageAnswers::StageAnswers;
    game::Handle player_ctrl() const override;
    bool tutorial_mode() const override;
    void pause() override;
    void resume() override;
    void set_weapon_mode(i32 mode) override;
    bool leave_tutorial() override;
    ui::GameUI::Listener* page_listener() override;
};

class MissionOverlayOwner final : public StageAnswers<MissionOverlay::Owner> {
public:
    using StageAnswers::StageAnswers;
    GameMode game_mode() const override;
    bool succeeded() const override;
    u32 default_gamepad() const override;
    void settings_sound(const char* kind) override;
    const Settings& player_settings() const override;
    void change_settings(const Settings& edited) override;
    void settings_left() override;
    void results_shown(const char* title) override;
    ui::GameUI::Listener* page_listener() override;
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
        : score(stage), boss_fight(stage), aim(stage), tutorial(stage), overlay(stage), world(stage)
    {
    }
    MissionScoreOwner score;
    MissionBossOwner boss_fight;
    MissionAimOwner aim;
    MissionTutorialOwner tutorial;
    MissionOverlayOwner overlay;
    MissionWorldHooks world;
};

} // namespace tarnel::vesk
