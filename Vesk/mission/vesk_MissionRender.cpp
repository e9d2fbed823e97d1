// The mission's render-client hooks: the frame's constants, the forward pass of the visible
// scene (with the physics debug lines), the developer overlay (dashboard, watch overlay,
// profiler, engine and render statistics, game stats) and the HUD list (the game-UI layer, the overlay text), and the
// post effect's parameters.
#include "Vesk/mission/vesk_App_Mission.h"

#include "Core/base/CharBuffer.h"
#include "Core/base/CoreObject.h"
#include "Core/base/StringUtil.h"
#include "Core/log/Log.h"
#include "Core/math/Color.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector2.h"
#include "DebugUtility/dbg_DrawEx.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Engine/Game/parts/g_EntityPart_DrawOps.h"
#include "Engine/Game/parts/g_EntityPart_VanishFX.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Render2D/r2d_Text.h"
#include "Engine/Visualization30/drp_Lighting.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_Renderable.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"
#include "Quarn/quarn_EntityPart_HUD.h"
#include "Quarn/quarn_Game.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/app/vesk_Canvas2D.h"
#include "Vesk/app/vesk_GameMode.h"
#include "Vesk/app/vesk_PostEffect.h"
#include "Vesk/parts/vesk_EntityPart_ShellFX.h"
#include "Core/app/app_BuildNumber.h"
#include "Vesk/tuning/vesk_ParamDB.h"

namespace tarnel::vesk {

namespace {

void client_view(u32 out[4])
{
    i32 w = 0, h = 0;
    core::core().client_size(0, &w, &h);
    out[0] = 0;
    out[1] = 0;
    out[2] = u32(w > 0 ? w : 1);
    out[3] = u32(h > 0 ? h : 1);
}

// The one watch overlay, made on first use and kept for the program's life.
dbg::WatchOverlay& watch_overlay()
{
    static dbg::WatchOverlay* const overlay = new dbg::WatchOverlay();
    return *overlay;
}

} // namespace

void MissionStage::draw_developer_panels()
{
    if (_dashboard.find_entry(core::hash_string("profiler-stats")).toggle_state())
        _app.draw_profiler_text(10, 10);
    // Every statistics counter, in the 350 pixels above the bottom edge.
    if (_dashboard.find_entry(core::hash_string("engine-stats")).toggle_state())
        _app.print_counters(10, -350);
    // The render interface's counters at the top right.
    if (_dev.show_render_stats)
        _app.print_watch_vars();
}

Vector2 MissionView::blur_center(f32 hr, f32 vr)
{
    const f32 down = vr < -1.0f ? -1.0f : (vr > 0.0f ? 0.0f : vr);
    return Vector2(0.5f + 0.8f * hr + 1.3f * down, 0.5f + 0.07f - 0.9f * vr);
}

Vector2 MissionView::texcoord_scale(const Vector2i& client, const Vector2i& target)
{
    return Vector2(target.x > 0 ? f32(client.x) / f32(target.x) : 1.0f,
                   target.y > 0 ? f32(client.y) / f32(target.y) : 1.0f);
}

void MissionView::format_game_time(f32 seconds, CharBuffer<16>& out)
{
    const u32 s = seconds > 0.0f ? u32(seconds) : 0u;
    out.format("%02u:%02u", s / 60u, s % 60u);
}

Matrix4 MissionView::sky_xform(const Vector3& camera, f32 far_plane)
{
    const f32 s = 1.99f * far_plane;
    Matrix4 m;
    m.set_uniform_scale(s);
    m.set_translation(Vector3(camera.x, camera.y - 0.3f * s, camera.z));
    return m;
}

void MissionView::format_game_stats(const quarn::Game::Status& status, f32 distance, f32 mission_time,
                                    CharBuffer<320>& out)
{
    char flown[64];
    core::StringUtil::format_grouped(i64(distance > 0.0f ? distance : 0.0f), '\'', flown);
    const u32 s = mission_time > 0.0f ? u32(mission_time) : 0u;
    out.format("Game-stats:\n  tile count       : %u\n  tile-inst count  : %u\n  cur.distance     : %s\n"
               "  section          : [%u]  %u / %u\n  cur.tile         : %s\n  time             : %02u:%02u",
               status.placed_tile_count, status.tile_instance_count, flown, status.section_index,
               u32(status.placed_length > 0.0f ? status.placed_length : 0.0f),
               u32(status.section_length > 0.0f ? status.section_length : 0.0f), status.text.c_str(), s / 60u, s % 60u);
}

void MissionStage::set_render_constants()
{
    // The sky goes with the camera, its rim just inside the far plane.
    _sky.set_xform(MissionView::sky_xform(_camera.get_position(), ParamDB.base_camera.far_plane));
    f32 y = 0.0f;
    if (_player != game::InvalidHandle) {
        y = quarn::game().path_height_at(player_position().z);
        const Vector3 eye = _camera.get_direction();
        const f32 dir[3] = {eye.x, eye.y, eye.z};
        drp::part_draw_ops().set_global_param("Shield_EyeDir", dir, 3);
    }
    drp::part_draw_ops().set_global_param("Fog_YBase", &y, 1);
}

void MissionStage::render_scene(const rhi::Handle* lists, u32 count)
{
    if (count != 1)
        log::error("vesk", "assertion failed: packet_list.count() == 1\n");
    if (count == 0)
        return;
    static const ShortName pass("default");
    _opaque.resize(0);
    _blended.resize(0);
    viz3::VisualWorld3D::instance().collect(pass, _camera, &_opaque, &_blended);
    u32 view[4];
    client_view(view);
    rhi::begin_packet_list(lists[0], view);
    rhi::submit_packets(lists[0], _opaque.data(), _opaque.count());
    ShellFXPart::apply_all(lists[0]);
    rhi::submit_packets(lists[0], _blended.data(), _blended.count());
    // The dying entities' glow as they fade.
    drp::VanishFX::render(lists[0], _camera);
    // The physics world's debug lines (F3), against the scene's depth; shapes stay off.
    phys::World* physics = phys::world();
    if (physics != nullptr) {
        physics->set_debug_draw(false);
        physics->set_debug_draw_contacts(_dev.phys_contacts);
        physics->draw_debug(_camera.get_view_matrix(), _camera.get_projection_matrix(), lists[0]);
    }
    rhi::end_packet_list(lists[0]);
}

r2d::Font_ref MissionStage::hud_font()
{
    return _app.load_hud_fonts();
}

void MissionStage::render_overlay(const rhi::Handle* lists, u32 count)
{
    if (count != 2)
        log::error("vesk", "assertion failed: packet_list.count() == 2\n");
    if (count == 0)
        return;
    u32 view[4];
    client_view(view);
    // List 1: the developer overlay: the dashboard, the watch overlay (its draw leaves the small
    // font on for what follows), the panels, the game stats.
    rhi::begin_packet_list(lists[0], view);
    _dashboard.draw();
    watch_overlay().draw();
    draw_developer_panels();
    if (_dev.show_game_stats) {
        quarn::Game::Status status;
        quarn::game().get_status(&status);
        CharBuffer<320> text;
        MissionView::format_game_stats(status, quarn::game().distance(), _mission_time, text);
        const i32 w = i32(view[2]), h = i32(view[3]);
        const i32 x = w - 240, y = i32(f32(h) - 0.1f * f32(h)) - 80;
        rhi::DbgDraw::fill_rect_2d(x - 4, y - 4, w, y + 81, Color(0.2f, 0.15f, 0.0f, 0.35f).to_rgba32());
        rhi::DbgDraw::use_small_font();
        rhi::DbgDraw::text_block_2d(x, y, Color(1.0f, 0.9f, 0.7f, 1.0f).to_rgba32(), "%s", text.c_str());
        rhi::DbgDraw::use_normal_font();
    }
    rhi::DbgDraw::flush(lists[0], _camera.get_view_matrix(), _camera.get_projection_matrix());
    rhi::end_packet_list(lists[0]);
    if (count < 2)
        return;
    // List 2: the HUD parts, the game-UI layer and the overlay text.
    rhi::begin_packet_list(lists[1], view);
    r2d::Render2D& r = r2d::Render2D::instance();
    if (r.can_draw() && !r.in_frame()) {
        r.begin();
        quarn::HudPart::draw_all(_camera, r);
        if (_dev.show_hud) {
            if (_phase == RunPhase::Running && !_overlay.paused())
                _hud.draw_hud(hud_input());
            _app.draw_ui_clock(1.0f);
        }
        if (_dev.show_overlay_text) {
            const f32 w = f32(view[2]), h = f32(view[3]);
            const f32 th = 0.03f * h, m = 0.3f * th;
            // Each line lies on a backing of its own that holds it over any scene.
            const Vector2 pad(m, 0.5f * m);
            r2d::TextStyle style;
            style.font = _app.load_hud_fonts();
            style.position = Vector2(0.0f, h - m - th);
            style.box = Vector2(w - m, th);
            style.halign = r2d::alignEnd;
            style.valign = r2d::alignCenter;
            style.color = OverlayLineColors::mode_line().to_rgba32();
            const i32 mode = i32(_app.mode());
            CharBuffer<256> line;
            line.format("%s | %s | %s", mode_name(mode >= 0 && mode < 3 ? mode : 0),
                        difficulty_settings().display_name.c_str(), _hud.level_title());
            print_on_backing(r, style, line.c_str(), OverlayLineColors::backing(), pad);
            style.position = Vector2(m, h - m - th);
            style.box = Vector2(w - m, th);
            style.halign = r2d::alignStart;
            style.color = OverlayLineColors::build_line().to_rgba32();
            line.format("Hollow Skyline %s  build#%u", "Alpha", u32(app::build_number()));
            print_on_backing(r, style, line.c_str(), OverlayLineColors::backing(), pad);
        }
        r.end(lists[1], r2d::ScissorRect{});
    }
    rhi::end_packet_list(lists[1]);
}

// The player's screen-blur quality, applied to the post effect's material when it changed.
void MissionStage::update_post_effect(const Vector2i& size, viz3::Renderable& post)
{
    (void)size;
    _app.update_post_effect(post);
}

void MissionStage::set_post_effect_params(const Vector2i& size, viz3::Renderable& post)
{
    i32 cw = 0, ch = 0;
    core::core().client_size(0, &cw, &ch);
    const f32 pixel[2] = {size.x > 0 ? 1.0f / f32(size.x) : 1.0f, size.y > 0 ? 1.0f / f32(size.y) : 1.0f};
    post.set_param(ShortName("PixelSize"), pixel);
    const Vector2 ts = MissionView::texcoord_scale(Vector2i(cw, ch), size);
    const f32 scale[2] = {ts.x, ts.y};
    post.set_param(ShortName("TexcoordScale"), scale);
    const Vector2 bc = MissionView::blur_center(FlyCtrlPart::horz_angle_ratio(_player_ctrl),
                                                FlyCtrlPart::vert_angle_ratio(_player_ctrl));
    const f32 center[2] = {bc.x, bc.y};
    post.set_param(ShortName("BlurCenter"), center);
    post.set_param_f(ShortName("BlurWidth"), 5.5f);
    post.set_param_f(ShortName("BlurStrength"), FlyCtrlPart::speed_ratio_of(_player_ctrl));
    const Vector2 reticle = _hud.reticle_screen_pos();
    const f32 mask[2] = {cw > 0 ? reticle.x / f32(cw) : 0.5f, ch > 0 ? reticle.y / f32(ch) : 0.5f};
    post.set_param(ShortName("BlurmaskCenter"), mask);
    post.set_param_f(ShortName("GrainOffset"), _total_time * 1.8f);
    const drp::Lighting& lighting = _app.current_lighting();
    f32 tone[8] = {};
    drp::tonemap(lighting, tone);
    post.set_param(ShortName("TonemapParam1"), tone);
    post.set_param(ShortName("TonemapParam2"), tone + 4);
    // A float4 in the program (its fourth component unused).
    const f32 chroma[4] = {lighting.chroma_offset.red, lighting.chroma_offset.green, lighting.chroma_offset.blue, 0.0f};
    post.set_param(ShortName("ChromaOffset"), chroma);
}

// The colour table, the grain and the shaded scene, each bound when it changed.
void MissionStage::bind_post_effect_textures(rhi::Handle shaded, viz3::Renderable& post)
{
    _app.bind_post_effect_textures(shaded, post);
}

} // namespace tarnel::vesk
