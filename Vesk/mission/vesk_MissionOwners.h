// What answers the mission's parts for the stage, where the stage itself does not. The stage
// answers the tutorial's and the overlay's Owner, the world's calls (its event listener, the
// flight controls' update hook, the dashboard's handler) and builds the parts' records
// (MissionRecords) itself, privately: those calls are its own operations. The objects here each
// hold, by reference and from the stage's construction, only what they act on:
// - MissionScoreOwner and MissionAimOwner: the physics world's ray test, the mission log (the
//   mission clock), the sounds (the stage's seams);
// - MissionRulesOwner: what the rules ask of the world and the run; it spawns (and warns when it
//   could not), reads and sets the run's two ends in flight, ends the run through the stage's
//   end_mission and plays sounds, each told to the stage's seams;
// - MissionRulesCamera, MissionRulesScore, MissionRulesBosses, MissionRulesAim,
//   MissionRulesTutorial and MissionRulesResults: the rules' view of one part each (the chase
//   camera, the score calculator, the boss fight, aiming, the tutorial, the results list), which
//   hands the part the record the stage builds for it now.
//
// Contract: held by the stage as members declared before the parts they are handed to; what each
// refers to is the stage's and lives as long. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Handle.h"
#include "Engine/Physics20/phys_World.h"
#include "Vesk/mission/vesk_FlagByte.h"
#include "Vesk/mission/vesk_FlyCamera.h"
#include "Vesk/mission/vesk_MissionAim.h"
#include "Vesk/mission/vesk_MissionBoss.h"
#include "Vesk/mission/vesk_MissionOps.h"
#include "Vesk/mission/vesk_MissionOverlay.h"
#include "Vesk/mission/vesk_MissionRules.h"
#include "Vesk/mission/vesk_MissionRun.h"
#include "Vesk/mission/vesk_MissionTutorial.h"
#include "Vesk/mission/vesk_ScoreCalc.h"

namespace tarnel::game {
class Event;
}

namespace tarnel::vesk {

class MissionStage;

// What the parts read of the run now, as the stage builds it from its fields (vesk_Mission.cpp).
class MissionRecords {
public:
    virtual ScoreCalc::Input score_input() const = 0;
    virtual MissionBossFight::Input boss_input() const = 0;
    virtual MissionAim::Input aim_input() = 0;
    virtual MissionTutorial::Input tutorial_input() = 0;

protected:
    ~MissionRecords() = default;
};

class MissionScoreOwner final : public ScoreCalc::Owner {
public:
    // mission_time: the mission clock the log's lines carry.
    explicit MissionScoreOwner(const f32& mission_time) : _mission_time(mission_time) {}
    bool ray_test(const phys::RayQuery& query, phys::RayQueryResult& result) override;
    void log_message(const char* message) override;

private:
    const f32& _mission_time;
};

class MissionAimOwner final : public MissionAim::Owner {
public:
    explicit MissionAimOwner(const MissionOps& ops) : _ops(ops) {}
    bool ray_test(const phys::RayQuery& query, phys::RayQueryResult& result) override;
    void play(const char* cue, f32 gain) override;

private:
    const MissionOps& _ops;
};

// What the rules ask of the world and the run: the spawns (told to the spawn seam), the run's two
// ends in flight (its flags), whether it has ended (its phase) and its end, the sounds.
class MissionRulesOwner final : public MissionRules::Owner {
public:
    MissionRulesOwner(MissionStage& stage, const MissionOps& ops, FlagByte<MissionRunFlag>& run_flags,
                      const MissionRunPhase& phase)
        : _stage(stage), _ops(ops), _run_flags(run_flags), _phase(phase)
    {}
    game::Handle spawn_at(const char* type, const Matrix4& at) override;
    bool dying() override;
    bool drifting_out() override;
    void set_dying() override;
    void set_drifting_out() override;
    bool ended() override;
    void end_mission(MissionRules::Result result) override;
    void play(const char* cue, f32 gain) override;

private:
    MissionStage& _stage;
    const MissionOps& _ops;
    FlagByte<MissionRunFlag>& _run_flags;
    const MissionRunPhase& _phase;
};

// The chase camera as the rules move it, each request told to the camera seam in the words the
// tests compare ("anim <name> <speed> <amplitude>", "blend <name> <seconds>", "stop", "hold 1").
class MissionRulesCamera final : public MissionRules::Camera {
public:
    MissionRulesCamera(FlyCamera& camera, const MissionOps& ops) : _camera(camera), _ops(ops) {}
    void camera_anim(const char* name, f32 speed, f32 amplitude) override;
    void camera_blend(const FlyCameraConfig& config, const char* name, f32 seconds) override;
    const FlyCameraConfig& chase_camera() override;
    void stop_camera() override;
    void hold_camera() override;
    void camera_off() override;

private:
    FlyCamera& _camera;
    const MissionOps& _ops;
};

class MissionRulesScore final : public MissionRules::Score {
public:
    MissionRulesScore(ScoreCalc& score, const MissionRecords& records) : _score(score), _records(records) {}
    void kill_bonus(game::Handle object, game::Handle by) override;
    void break_bonus(game::Handle object, game::Handle by) override;
    void player_hit() override;

private:
    ScoreCalc& _score;
    const MissionRecords& _records;
};

class MissionRulesBosses final : public MissionRules::Bosses {
public:
    MissionRulesBosses(MissionBossFight& fight, const MissionRecords& records) : _fight(fight), _records(records) {}
    void add_boss(game::Handle entity) override;
    void remove_boss(game::Handle entity) override;
    void mark_boss(MissionBossFight::Flag flag) override;

private:
    MissionBossFight& _fight;
    const MissionRecords& _records;
};

class MissionRulesAim final : public MissionRules::Aim {
public:
    MissionRulesAim(MissionAim& aim, MissionRecords& records) : _aim(aim), _records(records) {}
    void forget_target(game::Handle entity) override;
    void player_shot(const game::Event& event) override;
    void play_clip(game::Handle motion, const char* clip) override;

private:
    MissionAim& _aim;
    MissionRecords& _records;
};

class MissionRulesTutorial final : public MissionRules::Tutorial {
public:
    MissionRulesTutorial(MissionTutorial& tutorial, MissionRecords& records) : _tutorial(tutorial), _records(records) {}
    i32 tutorial_step() override;
    void tutorial_count() override;
    void tutorial_hint() override;

private:
    MissionTutorial& _tutorial;
    MissionRecords& _records;
};

class MissionRulesResults final : public MissionRules::Results {
public:
    explicit MissionRulesResults(MissionOverlay& overlay) : _overlay(overlay) {}
    void book_item(u32 type) override;

private:
    MissionOverlay& _overlay;
};

} // namespace tarnel::vesk
