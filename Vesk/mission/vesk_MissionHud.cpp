// The mission's head-up display: the score panel, "OVERLOAD", the target markers, the floating
// centre that follows the aim and the steering with the fuel and heat arcs, the world-limit
// arrows, the crosshair and the boss bars. It keeps no state beyond what it writes back: the
// centre (_hud.reticle_screen_pos) and the limit warning's shown bit and level.
#include "Vesk/mission/vesk_MissionHud.h"

#include "Core/base/CoreObject.h"
#include "Core/base/StringUtil.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Render2D/r2d_Text.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Vesk/app/vesk_App.h"
#include "Vesk/mission/vesk_App_Mission.h"
#include "Vesk/app/vesk_Canvas2D.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"
#include "Vesk/save/vesk_Settings.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace tarnel::vesk {

namespace {

constexpr const char* HudChannel = "vesk";
constexpr u32 SpriteLayer = 10;

// The HUD images, in the order of _hud.images.
enum HudImage : u32 { ImgGaugeBar, ImgCircle, ImgIconFuel, ImgIconHeat, ImgMarker, ImgTriStop, ImgStop, ImgCount };
const char* const HudImageNames[ImgCount] = {"ui.guage-bar",  "ui.circle",       "ui.icon-fuel", "ui.icon-heat",
                                             "ui.hud-t1",     "ui.hud-tri-stop", "ui.hud-stop"};

Color blend(const Color& a, const Color& b, f32 t)
{
    return Color(Mathf::lerp(t, a.r(), b.r()), Mathf::lerp(t, a.g(), b.g()), Mathf::lerp(t, a.b(), b.b()),
                 Mathf::lerp(t, a.a(), b.a()));
}

f32 unit(f32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// value / maximum in 0..1; a maximum that is not above 0 gives 0.
f32 ratio_of(f32 value, f32 maximum)
{
    if (!(maximum > 0.0f) || !std::isfinite(value))
        return 0.0f;
    return unit(value / maximum);
}

Vector2 frame_size(const rhi::TextureImage& image)
{
    return image.frame_count() != 0 ? rhi::TextureImage::pixel_size(image.frame(0)) : Vector2(0.0f, 0.0f);
}

} // namespace

// ---- The 2D renderer's canvas

void HudRenderCanvas::sprite(const rhi::TextureImage& image, const Matrix3& m, u32 layer, const Color& color)
{
    if (image.frame_count() != 0)
        _r.draw_image_transformed(image.frame(0), m, layer, color.to_rgba32(), r2d::blendAlpha);
}

void HudRenderCanvas::rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, const Color& color, bool filled)
{
    _r.draw_rect(x0, y0, x1, y1, layer, color.to_rgba32(), filled, r2d::blendAlpha);
}

void HudRenderCanvas::text(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color, u32 halign,
                           const char* text)
{
    print_in_box(_r, font, x, y, w, h, layer, color, halign, text);
}

void HudRenderCanvas::text_fitted(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, u32 color, u32 halign,
                                  u32 valign, const char* text)
{
    _r.draw_text_format(font, x, y, layer, w, h, color, halign, valign, "%s", text);
}

void HudRenderCanvas::text_scaled(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, f32 scale, u32 color,
                                  u32 halign, u32 valign, const char* text)
{
    Notifications::draw_scaled_text(_r, font, x, y, w, h, layer, scale, color, halign, valign, text);
}

f32 HudRenderCanvas::line_height(r2d::Font_ref font) { return Notifications::Canvas::line_height(font); }

// ---- The HUD

void MissionStage::overload_look(f32 e, f32* alpha, f32* scale)
{
    *alpha = 1.0f - e * e;
    if (e < 0.15f) {
        const f32 k = e / 0.15f;
        *scale = 1.0f + 0.2f * k * k;
    } else {
        *scale = Mathf::smooth_step((e - 0.15f) / 0.85f, 1.2f, 1.0f);
    }
}

void MissionStage::load_hud_images()
{
    if (_hud.images_loaded)
        return;
    _hud.images_loaded = true;
    for (u32 i = 0; i < ImgCount; ++i)
        if (_hud.images[i].construct(HudImageNames[i]) == 0)
            log::warning(HudChannel, "HUD image \"%s\" is missing\n", HudImageNames[i]);
    for (u32 i = 0; i < 5; ++i) {
        if (_aim.reticles[i].image == nullptr)
            continue;
        // The burst mode shares the default image: one warning for both.
        bool shared = false;
        for (u32 j = 0; j < i; ++j)
            shared = shared
                || (_aim.reticles[j].image != nullptr
                    && std::string_view(_aim.reticles[j].image) == _aim.reticles[i].image);
        if (_hud.reticle_images[i].construct(_aim.reticles[i].image) == 0 && !shared)
            log::warning(HudChannel, "HUD image \"%s\" is missing\n", _aim.reticles[i].image);
    }
}

void MissionStage::draw_hud()
{
    r2d::Render2D& r = r2d::Render2D::instance();
    HudRenderCanvas canvas(r);
    draw_hud(canvas);
}

void MissionStage::draw_hud(HudCanvas& canvas)
{
    if (_player_ctrl == game::InvalidHandle || _rules.flags.any(PreEnd))
        return;
    load_hud_images();
    i32 wi = 0, hi = 0;
    core::core().client_size(0, &wi, &hi);
    if (wi <= 0 || hi <= 0)
        return;
    const f32 W = f32(wi), H = f32(hi);
    const f32 opacity = unit(Common::settings().video.hud_opacity);
    const tuning::Hud& hud = ParamDB.ui.hud;
    const Color color_default(hud.target_color_default);
    const Color color_active(hud.target_color_active);
    r2d::Font_ref font = _app.load_hud_fonts();

    // Score panel.
    if (_app.mode() != 2 && _dev.show_score_panel) {
        const f32 m = std::floor(0.03f * H), F = std::floor(0.06f * H);
        char buffer[64];
        auto line = [&](f32 y, f32 h, const Color& c, const char* text) {
            canvas.text(font, 0.0f, y + 0.15f * h, W - m, 0.7f * h, 9, c, r2d::alignEnd, text);
        };
        line(m, F, Color(1.0f, 1.0f, 1.0f, 1.0f), core::StringUtil::format_grouped(i64(_score.score()), '\'', buffer));
        const Color orange = Color::from_rgb8(255, 120, 20);
        const f32 ml = 1.1f * F, my = m + F;
        const i32 level = _score.multiplier_level();
        char text[72];
        std::snprintf(text, sizeof(text), "x%s", core::StringUtil::format_grouped(i64(level), '\'', buffer));
        line(my, ml, orange, text);
        const i32 max_level = ParamDB.gameplay.score_calc.multiplier.max_value;
        const f32 fraction = level >= max_level ? 1.0f : unit(_score.multiplier_fraction());
        const f32 x0 = 0.8f * W, x1 = W - m, by = my + 1.2f * ml, bh = 0.2f * ml;
        canvas.rect(x0, by, x1, by + bh, 12, Color(0.0f, 0.0f, 0.0f, 0.3f), true);
        canvas.rect(x0, by, x1, by + bh, 11, orange, false);
        canvas.rect(x0, by, x0 + (x1 - x0) * fraction, by + bh, 10, orange, true);
        Notifications::instance().draw(canvas, F + 5.0f * m, opacity);
    }

    // "OVERLOAD".
    if (_aim.overload_flash > 0.000001f) {
        const f32 e = _aim.overload_flash_duration > 0.0f
            ? unit(1.0f - _aim.overload_flash / _aim.overload_flash_duration)
            : 1.0f;
        f32 alpha = 0.0f, scale = 1.0f;
        overload_look(e, &alpha, &scale);
        const f32 bw = 0.2f * H * scale, bh = 0.17f * H * scale;
        canvas.text(font, 0.5f * W - 0.5f * bw, 0.5f * H - 0.5f * bh, bw, bh, 5, Color(1.0f, 0.0f, 0.0f, alpha),
                    r2d::alignCenter, "OVERLOAD");
    }

    // Target markers.
    f32 lock = 0.0f;
    const u32 boss_tag = game::ParseEntityTags("Boss");
    const rhi::TextureImage& marker = _hud.images[ImgMarker];
    const Vector2 marker_size = frame_size(marker);
    for (u32 i = 0; i < _aim.targets.count(); ++i) {
        const Target& t = _aim.targets[i];
        if (t.kind != 2 || t.entity == game::InvalidHandle || !game::IsEntityAlive(t.entity) ||
            (boss_tag != 0 && game::EntityHasTag(t.entity, boss_tag)))
            continue;
        Vector3 anchor = t.aim_position();
        anchor.y += t.ui_offset;
        Vector2 at, side;
        if (!_camera.project_to_screen(anchor, at) || at.x < 0.0f || at.y < 0.0f || at.x > W || at.y > H)
            continue;
        _camera.project_to_screen(Vector3(anchor.x + t.lockon_radius, anchor.y, anchor.z), side);
        const f32 R = side.x - at.x;
        const f32 f = t.lockon_fraction();
        const Color c = with_alpha((t.flags & 1) != 0 ? color_active : color_default, f);
        const f32 dist = 0.5f * R + 0.3f * R * (1.0f - f);
        const f32 hw = 0.15f * R;
        const Vector2 half(hw, marker_size.x > 0.0f ? hw * marker_size.y / marker_size.x : hw);
        const Matrix3 base = Matrix3::multiplied(hud_translation(at.x, at.y),
                                                 hud_rotation(120.0f * Mathf::DegToRad * (at.x / W)));
        for (u32 k = 0; k < 6; ++k) {
            const Matrix3 parent = Matrix3::multiplied(
                Matrix3::multiplied(base, hud_rotation(f32(k) * 60.0f * Mathf::DegToRad)), hud_translation(dist, 0.0f));
            Matrix3 m;
            sprite_matrix_in(m, marker, half, parent);
            canvas.sprite(marker, m, SpriteLayer, c);
        }
        if (t.fade_fraction() > 0.000001f)
            lock = t.fade_fraction();
    }

    // The centre.
    Vector2 centre;
    const Vector3 ahead = _camera.get_position() + _camera.get_direction() * 100.0f;
    _camera.project_to_screen(ahead, centre);
    const f32 sx = _hud.sway_x.current, sy = _hud.sway_y.current;
    centre.x += 0.15f * W * sx - std::fabs(sy) * 0.01f * H * sx;
    centre.y -= 0.12f * H + 0.07f * H * sy;
    _hud.reticle_screen_pos = centre;
    const Matrix3 frame = Matrix3::multiplied(hud_translation(centre.x, centre.y), hud_rotation(_hud.roll.current));
    auto place = [&](u32 image, const Vector2& half, f32 angle_deg, const Vector2& offset, const Color& c,
                     bool mirror = false) {
        const rhi::TextureImage& img = _hud.images[image];
        const Matrix3 parent = Matrix3::multiplied(
            Matrix3::multiplied(Matrix3::multiplied(frame, hud_rotation(angle_deg * Mathf::DegToRad)),
                                hud_translation(offset.x, offset.y)),
            hud_scale(mirror ? -1.0f : 1.0f, 1.0f));
        Matrix3 m;
        sprite_matrix_in(m, img, half, parent);
        canvas.sprite(img, m, SpriteLayer, c);
    };

    // Aiming debug.
    if (_dev.show_aiming_debug)
        place(ImgCircle, Vector2(0.007f * H, 0.007f * H), 0.0f, Vector2(0.0f, 0.0f), Color(1.0f, 1.0f, 1.0f, 0.2f));

    // Fuel gauge (right).
    const f32 r = 0.38f * H, g = 0.02f * H, g2 = 0.005f * H;
    const Vector2 bar_half(0.01f * H, 0.003f * H);
    {
        const f32 ratio = ratio_of(FlyCtrlPart::fuel(_player_ctrl), FlyCtrlPart::max_fuel(_player_ctrl));
        Color lit = Color::from_rgb8(110, 188, 255), unlit = Color::from_rgb8(69, 69, 69);
        if (_hud.fuel_warning.armed() && _state.any(Running)) {
            const f32 p = _hud.fuel_warning.on_length > 0.0f
                ? 0.5f + 0.5f * Mathf::sin(2.0f * Mathf::Pi * _hud.fuel_warning.on_time / _hud.fuel_warning.on_length)
                : 0.5f;
            lit = Color(0.8f, 0.2f, 0.2f, p);
            unlit = Color(0.4f, 0.2f, 0.2f, p);
        }
        f32 shake = 0.0f;
        if (_rules.hit_shaker.pulses_left() != 0) {
            const f32 v = _rules.hit_shaker.value;
            shake = v * 0.36f * g;
            lit = add_colors(lit, Color(0.5f + 0.1f * v, -0.1f, -0.1f, 0.0f));
        }
        lit = with_alpha(lit, lit.a() * opacity);
        unlit = with_alpha(unlit, unlit.a() * opacity);
        for (u32 i = 0; i < 50; ++i) {
            const bool on = 1.0f - f32(i) / 50.0f < ratio;
            place(ImgGaugeBar, bar_half, (f32(i) - 22.0f) * 1.1f, Vector2(r + g2 + shake, 0.0f), on ? lit : unlit);
        }
        place(ImgIconFuel, Vector2(g, g), 33.6f, Vector2(r + 0.85f * g + shake, 0.0f), lit);
    }

    // Heat gauge (left, mirrored).
    {
        const f32 ratio = ratio_of(FlyCtrlPart::charge(_player_ctrl), FlyCtrlPart::max_charge(_player_ctrl));
        Color lit = blend(Color::from_rgb8(255, 209, 110), Color::from_rgb8(255, 110, 110), ratio);
        Color unlit = Color::from_rgb8(69, 69, 69);
        lit = with_alpha(lit, opacity);
        unlit = with_alpha(unlit, opacity);
        for (u32 i = 0; i < 50; ++i) {
            const bool on = 1.0f - f32(i) / 50.0f < ratio;
            place(ImgGaugeBar, bar_half, -(f32(i) - 22.0f) * 1.1f, Vector2(-(r + g2), 0.0f), on ? lit : unlit, true);
        }
        place(ImgIconHeat, Vector2(g, g), -33.6f, Vector2(-r + 0.25f * g, 0.0f), ratio > 0.000001f ? lit : unlit);
    }

    // World-limit warnings.
    _hud.limit_warning.shown = false;
    _hud.limit_warning.level = 0.0f;
    if (_player != game::InvalidHandle && game::IsEntityAlive(_player)) {
        Vector3 p;
        game::GetEntityPosition(&p, _player);
        constexpr f32 Near = 30.0f;
        f32 interval = hud.limit_warning_interval;
        if (!(interval > 0.0f))
            interval = 1.0f;
        const f32 ms = _mission_time * 1000.0f;
        const Vector2 arrow_half(0.015f * H, 0.03f * H);
        const Vector2 stop_size = frame_size(_hud.images[ImgStop]);
        const f32 stop_hw = stop_size.y > 0.0f ? 0.03f * H * stop_size.x / stop_size.y : 0.03f * H;
        const Vector2 stop_half(stop_hw, 0.03f * H);
        auto warning_color = [&](f32 a) {
            Color c = blend(Color(1.0f, 1.0f, 1.0f, 1.0f), Color(1.0f, 0.0f, 0.0f, 1.0f), a);
            if (a > 0.99f) {
                const f32 k = 0.8f + 0.2f * Mathf::sin(2.0f * Mathf::Pi * ms / 1000.0f / interval);
                c = Color(c.r() * k, c.g() * k, c.b() * k, 1.0f);
            }
            return with_alpha(c, a * opacity);
        };
        f32 level = 0.0f;
        const f32 to_left = p.x - _world_limit_x[0], to_right = _world_limit_x[1] - p.x;
        const f32 d_side = to_left < to_right ? to_left : to_right;
        if (d_side < Near) {
            const f32 w = unit(1.0f - d_side / Near);
            const f32 a = Mathf::smooth_step(w, 0.0f, 1.0f);
            const Color c = warning_color(a);
            const f32 side = to_right <= to_left ? 1.0f : -1.0f;
            const f32 angle = -side * (12.0f * a + 5.0f);
            const f32 dist = r + g + 2.0f * g2;
            place(ImgTriStop, arrow_half, angle, Vector2(side * dist, 0.0f), c, side < 0.0f);
            place(ImgStop, stop_half, angle, Vector2(side * (dist + arrow_half.x + stop_half.x), 0.0f), c, side < 0.0f);
            _hud.limit_warning.shown = true;
            level = w;
        }
        const f32 d_top = _world_limit_y[1] - p.y;
        if (d_top < Near) {
            const f32 w = unit(1.0f - d_top / Near);
            const f32 a = Mathf::smooth_step(w, 0.0f, 1.0f);
            const Color c = warning_color(a);
            const f32 dist = 0.5f * r + g + 2.0f * g2;
            // The arrow turned to point up: along -y of the centre's frame.
            place(ImgTriStop, arrow_half, -90.0f, Vector2(dist, 0.0f), c);
            place(ImgStop, stop_half, -90.0f, Vector2(dist + arrow_half.x + stop_half.x, 0.0f), c);
            _hud.limit_warning.shown = true;
            level = w > level ? w : level;
        }
        _hud.limit_warning.level = level;
    }

    // Crosshair.
    if (!(_app.mode() == 2 && _tutorial.step < 22) && _aim.current_reticle != nullptr) {
        const rhi::TextureImage& img = _hud.reticle_images[_aim.current_reticle - _aim.reticles];
        const Color c = with_alpha(blend(color_default, color_active, lock), opacity);
        const Matrix3 parent = Matrix3::multiplied(
            hud_translation(_aim.reticle_pos[0].current, _aim.reticle_pos[1].current), hud_rotation(_hud.roll.current));
        Matrix3 m;
        sprite_matrix_in(m, img, Vector2(0.03f * H, 0.03f * H), parent);
        canvas.sprite(img, m, SpriteLayer, c);
    }

    // Boss bars.
    if (_boss_fight.flags.all(BossFight | BossAppeared)) {
        const u32 n = _boss_fight.count < 8 ? _boss_fight.count : 8;
        for (u32 i = 0; i < n; ++i) {
            const game::Handle hp = _boss_fight.bosses[i][1];
            const f32 ratio = hp != game::InvalidHandle
                ? ratio_of(f32(quarn::HealthPart::hp(hp)), f32(quarn::HealthPart::max_hp(hp)))
                : 0.0f;
            const f32 x = 0.25f * W, y = 0.03f * H + f32(i) * 0.015f * H, w = 0.5f * W, h = 0.01f * H;
            canvas.rect(x, y, x + w, y + h, 11, Color(1.0f, 1.0f, 1.0f, 0.15f), true);
            if (ratio > 0.0f)
                canvas.rect(x, y, x + w * ratio, y + h, 11, Color::from_rgb8(200, 41, 11), true);
        }
    }
}

} // namespace tarnel::vesk
