// What answers the parts for the stage, each from what it was handed: the physics world, the
// stage's seams and flags, the parts and their records.
#include "Vesk/mission/vesk_MissionOwners.h"

#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/base/ShortName.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/parts/g_EntityPart_KeyframedMotion.h"

#include <cstdio>

namespace tarnel::vesk {

namespace {

// Serves both ray_test overrides. With no world, or one not yet started, the answer is false
// before any ray is cast and result stays as the caller passed it, so read result only after a
// true.
bool world_ray_test(const phys::RayQuery& query, phys::RayQueryResult& result)
{
    phys::World* world = phys::world();
    return world != nullptr && world->is_started() && world->ray_test(query, result);
}

// The seam is read through the reference at each call, so one swapped in later is used from the
// next sound on. With a null seam the cue is dropped silently.
void play_sound(const MissionOps& ops, const char* cue, f32 gain)
{
    if (ops.start_sound != nullptr)
        ops.start_sound(cue, gain);
}

} // namespace

// ---- Score calculator

bool MissionScoreOwner::ray_test(const phys::RayQuery& query, phys::RayQueryResult& result)
{
    return world_ray_test(query, result);
}
void MissionScoreOwner::log_message(const char* message)
{
    // The message goes in as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    mission_log(_mission_time, "%s", message);
}

// ---- Aim and heat

bool MissionAimOwner::ray_test(const phys::RayQuery& query, phys::RayQueryResult& result)
{
    return world_ray_test(query, result);
}
void MissionAimOwner::play(const char* cue, f32 gain)
{
    play_sound(_ops, cue, gain);
}

// ---- Rules: the world and the run

game::Handle MissionRulesOwner::spawn_at(const char* type, const Matrix4& at)
{
    // Starts invalid so that the test below reads a defined value even when the spawn writes
    // nothing.
    game::Handle h = game::InvalidHandle;
    game::SpawnEntityAt(&h, ShortName(type), at);
    if (h == game::InvalidHandle)
        log::warning("vesk", "could not spawn \"%s\", going on\n", type);
    // The seam hears of failed spawns too: h is then InvalidHandle, and the caller gets the same
    // handle back.
    if (_ops.spawned != nullptr)
        _ops.spawned(type, at, h);
    return h;
}
bool MissionRulesOwner::dying()
{
    return _run_flags.any(MissionRunFlag::Dying);
}
bool MissionRulesOwner::drifting_out()
{
    return _run_flags.any(MissionRunFlag::DriftingOut);
}
void MissionRulesOwner::set_dying()
{
    _run_flags.set(MissionRunFlag::Dying);
}
void MissionRulesOwner::set_drifting_out()
{
    _run_flags.set(MissionRunFlag::DriftingOut);
}
bool MissionRulesOwner::ended()
{
    return _phase == MissionRunPhase::Ended;
}
void MissionRulesOwner::end_mission(MissionRules::Result result)
{
    _stage.end_mission(result);
}
void MissionRulesOwner::play(const char* cue, f32 gain)
{
    play_sound(_ops, cue, gain);
}

// ---- Rules: the chase camera

void MissionRulesCamera::camera_anim(const char* name, f32 speed, f32 amplitude)
{
    // Only speed and scale are set; the other parameters keep the defaults of AnimParams.
    FlyCamera::AnimParams params;
    params.speed = speed;
    params.scale = amplitude;
    _camera.play_animation(name, params);
    if (_ops.camera != nullptr) {
        char text[96];
        // With %g, "shake" at speed 1.0 and amplitude 0.5 reads "anim shake 1 0.5". A text over 95
        // characters is cut at its end, which loses the numbers first. The buffer lives only for
        // this call, so a seam that keeps the text must copy it.
        std::snprintf(text, sizeof(text), "anim %s %g %g", name, double(speed), double(amplitude));
        _ops.camera(text);
    }
}

// The name serves the seam's text alone; the blend itself is driven by config and seconds.
void MissionRulesCamera::camera_blend(const FlyCameraConfig& config, const char* name, f32 seconds)
{
    _camera.blend_to(config, seconds);
    if (_ops.camera != nullptr) {
        char text[96];
        std::snprintf(text, sizeof(text), "blend %s %g", name, double(seconds));
        _ops.camera(text);
    }
}

const FlyCameraConfig& MissionRulesCamera::chase_camera()
{
    return _camera.base_config();
}

void MissionRulesCamera::stop_camera()
{
    _camera.stop_animations();
    if (_ops.camera != nullptr)
        _ops.camera("stop");
}

void MissionRulesCamera::hold_camera()
{
    _camera.set_hold(true);
    if (_ops.camera != nullptr)
        _ops.camera("hold 1");
}

void MissionRulesCamera::camera_off()
{
    _camera.set_active(false);
}

// ---- Rules: the parts, each with its record of now

void MissionRulesScore::kill_bonus(game::Handle object, game::Handle by)
{
    // The record is built at the call, so the bonus is reckoned from the run as it stands at this
    // moment; keeping a record between calls would reckon from old values.
    _score.kill_bonus(_records.score_input(), object, by);
}
void MissionRulesScore::break_bonus(game::Handle object, game::Handle by)
{
    _score.break_bonus(_records.score_input(), object, by);
}
void MissionRulesScore::player_hit()
{
    _score.on_player_hit();
}

void MissionRulesBosses::add_boss(game::Handle entity)
{
    _fight.add_boss(entity);
}
void MissionRulesBosses::remove_boss(game::Handle entity)
{
    // Of the three boss calls only the removal needs the run's record; adding and marking act on
    // the fight alone.
    _fight.remove_boss(_records.boss_input(), entity);
}
void MissionRulesBosses::mark_boss(MissionBossFight::Flag flag)
{
    _fight.mark(flag);
}

void MissionRulesAim::forget_target(game::Handle entity)
{
    _aim.forget(entity);
}
void MissionRulesAim::player_shot(const game::Event& event)
{
    _aim.on_player_shot(_records.aim_input(), event);
}
void MissionRulesAim::play_clip(game::Handle motion, const char* clip)
{
    // The seam replaces the engine's call, so a clip is started through one or the other and never
    // both.
    if (_aim.aim_ops().play_clip != nullptr)
        _aim.aim_ops().play_clip(motion, clip, 0.0f);
    else
        game::KeyframedMotionPart::play_clip(motion, clip, 0.0f);
}

i32 MissionRulesTutorial::tutorial_step()
{
    return _tutorial.step();
}
void MissionRulesTutorial::tutorial_count()
{
    _tutorial.count();
}
void MissionRulesTutorial::tutorial_hint()
{
    _tutorial.show_tutorial_hint(_records.tutorial_input());
}

void MissionRulesResults::book_item(u32 type)
{
    _overlay.book_item(type);
}

} // namespace tarnel::vesk
