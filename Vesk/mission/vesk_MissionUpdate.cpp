// One game update of the mission: the clocks, the low-fuel and world-limit warnings, the scene's
// light, the music group, the streaming and the listener, the score, the chase camera's inputs,
// the failure checks, the end approach, the finish countdown, the deferred sweeps, the
// notifications and the targets. It changes no rule of play by itself.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/app/CommandLine.h"
#include "Core/app/g_TimeLine.h"
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Audio/audio_Sound3D.h"
#include "Engine/Audio/audio_World3D.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/parts/g_EntityPart_SkeletalMesh.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Quarn/quarn_Common.h"
#include "Quarn/quarn_EntityPart_HUD.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_Game.h"
#include "Quarn/quarn_StateRecord.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_Notifications.h"
#include "Vesk/behaviours/vesk_BehaviourState.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cmath>

namespace tarnel::vesk {

void MissionStage::flow_update()
{
    // Where the player and the camera are for the enemies' parts of this frame.
    const bool alive = _player != game::InvalidHandle && game::IsEntityAlive(_player);
    Matrix4 m;
    if (alive) {
        game::GetEntityXform(&m, _player);
        Behaviours::set_player_state(m, FlyCtrlPart::velocity(_player_ctrl));
    }
    const Vector3 r = _camera.get_right(), u = _camera.get_up(), f = _camera.get_direction();
    const f32 axes[9] = {r.x, r.y, r.z, u.x, u.y, u.z, f.x, f.y, f.z};
    Behaviours::set_camera_view(axes, _camera.get_frustum());
    // The collected flows stream into the socket on the rider's back.
    Matrix4 socket;
    if (_player_mesh != game::InvalidHandle &&
        game::SkeletalMeshPart::socket_world_xform(_player_mesh, "flow", 0, socket))
        Behaviours::set_flow_socket_matrix(socket);
    if (alive) {
        const Vector3 p = m.get_translation();
        quarn::HudPart::set_view_point(p.x, p.y, p.z);
    }
}

// The run's frame: the score, the chase camera's inputs, the death and drift-out ends, the HUD's
// sway, the end approach, the boss fight and the finish countdown.
void MissionStage::update_run(f32 dt, bool viewing, const Vector3& player)
{
    if (viewing) {
        const ScoreCalc::Input score_in = score_input();
        _score.update(score_in, dt);
        _score.distance_bonus(score_in, quarn::game().distance(), dt);
    }
    // Only with its target (no player: no target, nothing to hold).
    if (_fly_camera.target_count() == 1)
        _fly_camera.set_freeze_offset(_state.any(RunFlag::CameraFrozen));
    const f32 h = FlyCtrlPart::horz_angle_ratio(_player_ctrl);
    const f32 v = FlyCtrlPart::vert_angle_ratio(_player_ctrl);
    _fly_camera.set_input_x(h);
    _fly_camera.set_input_y(h);
    _fly_camera.set_input_z(_state.any(RunFlag::Dying | RunFlag::DriftingOut) ? 0.0f : v);
    const MissionRules::Input rules_in = rules_input();
    _rules.end_after_fall(rules_in);
    if (_player_ctrl != game::InvalidHandle)
        _hud.steer(h, v, dt);
    _rules.approach_end(rules_in, player);
    _boss_fight.update_boss_fight(boss_input(), dt);
    _rules.count_down_finish(dt);
}

void MissionStage::update(float milliseconds)
{
    const f32 dt = milliseconds * 0.001f;
    const bool running = _phase == RunPhase::Running;
    // Clocks and the low-fuel pulse.
    _mission_time += dt;
    _aim.age_heat(dt);
    const f32 fuel = std::floor(FlyCtrlPart::fuel(_player_ctrl));
    const f32 max = std::floor(FlyCtrlPart::max_fuel(_player_ctrl));
    const f32 half = 0.5f * max;
    if (half > fuel)
        _hud.fuel_warning().arm(fuel, 0.0f, half);
    else
        _hud.fuel_warning().disarm();
    if (_hud.fuel_warning().advance(dt) && running)
        play("fuel-warning", 0.05f);
    // World limits.
    if (_player != game::InvalidHandle && _player_ctrl != game::InvalidHandle) {
        Vector3 p;
        game::GetEntityPosition(&p, _player);
        quarn::game().world_limit_at(p, _world_limit_x, _world_limit_y);
        FlyCtrlPart::set_world_bounds(_player_ctrl, _world_limit_x[0], _world_limit_x[1], _world_limit_y[0],
                                      _world_limit_y[1]);
    }
    // World-limit warning (an interval of 0 or less would never end: 1 s).
    if (running && _hud.limit_warning().shown) {
        f32 interval = ParamDB.ui.hud.limit_warning_interval;
        if (!(interval > 0.0f)) {
            if (!_interval_warned)
                log::warning("vesk", "limit_warning_interval is %g, taking 1 s\n", double(interval));
            _interval_warned = true;
            interval = 1.0f;
        }
        _hud.limit_warning().countdown -= dt;
        if (_hud.limit_warning().countdown < 1e-6f) {
            play("limit-warning", 0.04f * _hud.limit_warning().level + 0.003f);
            while (_hud.limit_warning().countdown < 1e-6f)
                _hud.limit_warning().countdown += interval;
        }
    }
    // The hit shake and the scene's light.
    _hit_shaker.update(dt);
    if (fuel < half) {
        f32 r = fuel / half;
        if (_hud.fuel_warning().on())
            r *= 1.0f - 0.3f * std::sin(Mathf::Pi * _hud.fuel_warning().on_fraction());
        light_scale(0.9f * r + 0.1f);
    } else {
        light_scale(1.0f);
    }
    // Music, button glyphs, god mode.
    if (!_app.no_music() && running && _app.mode() != GameMode::Tutorial) {
        const bool boss = _boss_fight.state().any(MissionBossFight::Flag::BossFight) &&
                          _boss_fight.state().any(MissionBossFight::Flag::BossAppearing);
        music(fuel < half ? "main" : (boss ? "main-b" : "main"), false);
    }
    _app.set_button_glyphs();
    if (_dev.god_mode)
        FlyCtrlPart::add_fuel(_player_ctrl, 100000.0f);
    // Streaming and the listener.
    Vector3 player;
    if (_player != game::InvalidHandle && game::IsEntityAlive(_player))
        game::GetEntityPosition(&player, _player);
    const bool viewing = !_free_look.state_flag() && !_dashboard.is_active();
    if (viewing) {
        const f32 far = lighting_setup(_lighting_i).fog.far_plane.distance;
        quarn::game().update(_camera, Matrix4::make_translation(player.x, player.y, player.z),
                             far > 0.0f ? far : 300.0f);
        audio::ListenerView view;
        view.position = _camera.get_position();
        view.forward = _camera.get_direction();
        view.up = _camera.get_up();
        audio::World3D::instance().update_listener(&view);
        audio::Sound3D::set_gain_boost(5.0f);
    }
    if (running)
        update_run(dt, viewing, player);
    // Sweeps, notifications, targets.
    quarn::collision_requests().process(10);
    Notifications::instance().update(dt, _camera, player);
    _aim.update_targets(aim_input());
    _aim.age_targets(dt);
    _aim.update_aim(aim_input(), dt);
    // The stage's own clock, then a test hold may stop the timeline.
    _total_time += dt;
    // "--state_hashes" in a run of fixed frames: its state after each (two runs with the same
    // inputs log alike).
    static const bool hashed = core::core().command_line() != nullptr &&
                               core::core().command_line()->option_value("fixed_frame_ms") != nullptr &&
                               core::core().command_line()->has_option("state_hashes");
    const u32 step = milliseconds > 0.0f ? u32(std::lround(_mission_time * 1000.0f / milliseconds)) : 0u;
    if (hashed && running && milliseconds > 0.0f)
        quarn::log_state_hash("vesk", step, _player, _score.score());
    check_hold();
    // Last: a repeat leaves this stage and enters it anew.
    repeat_if_due(step);
}

} // namespace tarnel::vesk
