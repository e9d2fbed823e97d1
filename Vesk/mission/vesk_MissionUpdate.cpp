// One game update of the mission: the clocks, the low-fuel and world-limit warnings, the scene's
// light, the music group, the streaming and the listener, the score, the chase camera's inputs,
// the failure checks, the end approach, the finish countdown, the deferred sweeps, the
// notifications and the targets. It changes no rule of play by itself.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/app/g_TimeLine.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Audio/audio_Sound3D.h"
#include "Engine/Audio/audio_World3D.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPart_SkeletalMesh.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Quarn/quarn_Common.h"
#include "Quarn/quarn_EntityPart_HUD.h"
#include "Quarn/quarn_EntityPart_Weapon.h"
#include "Quarn/quarn_Game.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/behaviours/vesk_Behaviours.h"
#include "Vesk/app/vesk_Notifications.h"
#include "Vesk/tuning/vesk_ParamDB.h"

#include <cmath>

namespace tarnel::vesk {

f32 MissionStage::end_approach_factor(f32 d)
{
    const f32 c = d < 2.0f ? 2.0f : (d > 150.0f ? 150.0f : d);
    const f32 t = (c - 2.0f) / (150.0f - 2.0f);
    return 0.15f + 0.85f * (3.0f * t * t - 2.0f * t * t * t);
}

void MissionStage::begin_finish()
{
    if ((_state2 & Finishing) != 0)
        return;
    _state2 |= Finishing;
    _finish_timer = FinishDelay;
}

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
    if (_player_mesh != game::InvalidHandle && game::SkeletalMeshPart::socket_world_xform(_player_mesh, "flow", 0, socket))
        Behaviours::set_flow_socket_matrix(socket);
    if (alive) {
        const Vector3 p = m.get_translation();
        quarn::HudPart::set_view_point(p.x, p.y, p.z);
    }
}

void MissionStage::update(float milliseconds)
{
    const f32 dt = milliseconds * 0.001f;
    const bool running = (_state & Running) != 0;
    // 1.-3. Clocks and the low-fuel pulse.
    _mission_time += dt;
    _shot_interval += dt;
    const f32 fuel = std::floor(FlyCtrlPart::fuel(_player_ctrl));
    const f32 max = std::floor(FlyCtrlPart::max_fuel(_player_ctrl));
    const f32 half = 0.5f * max;
    if (half > fuel)
        _fuel_warning.arm(fuel, 0.0f, half);
    else
        _fuel_warning.disarm();
    if (_fuel_warning.advance(dt) && running)
        play("fuel-warning", 0.05f);
    // 4. World limits.
    if (_player != game::InvalidHandle && _player_ctrl != game::InvalidHandle) {
        Vector3 p;
        game::GetEntityPosition(&p, _player);
        quarn::game().world_limit_at(p, _world_limit_x, _world_limit_y);
        FlyCtrlPart::set_world_bounds(_player_ctrl, _world_limit_x[0], _world_limit_x[1], _world_limit_y[0],
                                      _world_limit_y[1]);
    }
    // 5. World-limit warning (an interval of 0 or less would never end: 1 s).
    if (running && _limit_warning.shown) {
        f32 interval = ParamDB.ui.hud.limit_warning_interval;
        if (!(interval > 0.0f)) {
            if (!_interval_warned)
                log::warning("vesk", "limit_warning_interval is %g, taking 1 s\n", double(interval));
            _interval_warned = true;
            interval = 1.0f;
        }
        _limit_warning.countdown -= dt;
        if (_limit_warning.countdown < 1e-6f) {
            play("limit-warning", 0.04f * _limit_warning.level + 0.003f);
            while (_limit_warning.countdown < 1e-6f)
                _limit_warning.countdown += interval;
        }
    }
    // 6.-7. Overload flash and the scene's light.
    _overload_flash -= dt;
    _hit_shaker.update(dt);
    if (fuel < half) {
        f32 r = fuel / half;
        if (_fuel_warning.armed() && _fuel_warning.on_length > 0.0f)
            r *= 0.85f + 0.15f * std::sin(2.0f * Mathf::Pi * _fuel_warning.on_time / _fuel_warning.on_length);
        light_scale(0.9f * r + 0.1f);
    } else {
        light_scale(1.0f);
    }
    // 9.-11. Music, button glyphs, god mode.
    if (!_app.no_music() && running && _app.mode() != 2) {
        const bool boss = (_boss_state & BossFight) != 0 && (_boss_state & BossAppearing) != 0;
        music(fuel < half ? "main" : (boss ? "main-b" : "main"), false);
    }
    _app.set_button_glyphs();
    if (_god_mode)
        FlyCtrlPart::add_fuel(_player_ctrl, 100000.0f);
    // 12. Streaming and the listener.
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
    // 13. The run.
    if (running) {
        if (viewing) {
            _score.update(dt);
            _score.distance_bonus(quarn::game().distance(), dt);
        }
        // Only with its target (no player: no target, nothing to hold).
        if (_fly_camera.target_count() == 1)
            _fly_camera.set_freeze_offset((_state & CameraFrozen) != 0);
        const f32 h = FlyCtrlPart::horz_angle_ratio(_player_ctrl);
        const f32 v = FlyCtrlPart::vert_angle_ratio(_player_ctrl);
        _fly_camera.set_input_x(h);
        _fly_camera.set_input_y(h);
        _fly_camera.set_input_z((_state & (Dying | DriftingOut)) != 0 ? 0.0f : v);
        if ((_state & Dying) != 0 && FlyCtrlPart::death_fall_finished(_player_ctrl))
            end_mission(ResultFailure);
        else if ((_state & DriftingOut) != 0 && FlyCtrlPart::out_finished(_player_ctrl))
            end_mission(ResultFailure);
        if (_player_ctrl != game::InvalidHandle) {
            _hud_sway_x.set_target(h, _hud_sway_x.duration);
            _hud_sway_y.set_target(v, _hud_sway_y.duration);
            _hud_roll.set_target(47.0f * h * Mathf::Pi / 180.0f, 0.15f);
            _hud_sway_x.update(dt);
            _hud_sway_y.update(dt);
            _hud_roll.update(dt);
        }
        if ((_state2 & EndApproach) != 0) {
            const f32 k = end_approach_factor(_end_pos.z - player.z);
            FlyCtrlPart::set_speed_factors(_player_ctrl, k, k);
        }
        update_boss_fight(dt);
        if ((_state2 & Finishing) != 0 && (_state & Running) != 0) {
            _finish_timer -= dt;
            if (_finish_timer < 0.0f)
                end_mission(ResultSuccess);
        }
    }
    // 14.-16. Sweeps, notifications, targets.
    quarn::collision_requests().process(10);
    Notifications::instance().update(dt, _camera, player);
    update_targets();
    // 17. Target upkeep.
    const f32 lockon = ParamDB.gameplay.target_selection.lockon_duration;
    for (u32 i = 0; i < _target.count();) {
        Target& t = _target[i];
        if (t.entity != game::InvalidHandle && !game::IsEntityAlive(t.entity))
            t.entity = game::InvalidHandle;
        if ((t.flags & 1) != 0) {
            t.lockon = t.lockon + dt < lockon ? t.lockon + dt : lockon;
            t.fade = t.fade + dt < 0.5f ? t.fade + dt : 0.5f;
        } else {
            t.lockon -= dt;
            t.fade -= dt;
        }
        if (t.lockon <= 0.0f) {
            for (u32 j = i + 1; j < _target.count(); ++j)
                _target[j - 1] = _target[j];
            _target.resize(_target.count() - 1);
            continue;
        }
        ++i;
    }
    // 18.-19. Aim and reticle.
    Vector3 aim;
    aim_point(&aim);
    if (_player_weapon != game::InvalidHandle)
        quarn::WeaponPart::set_target_point(_player_weapon, aim.x, aim.y, aim.z);
    Vector2 aim_pixel;
    _camera.project_to_screen(aim, aim_pixel);
    _reticle_pos[0].set_target(aim_pixel.x);
    _reticle_pos[1].set_target(aim_pixel.y);
    _reticle_pos[0].update(dt);
    _reticle_pos[1].update(dt);
    // 20.
    _total_time += dt;
    check_hold();
}

} // namespace tarnel::vesk
