// The mission's head-up display: the score panel, "OVERLOAD", the target markers, the floating
// centre that follows the aim and the steering with the fuel and heat arcs, the world-limit
// arrows, the crosshair and the boss bars; the sway and the warnings' state of a run.
#include "Vesk/mission/vesk_MissionHud.h"

#include "Core/app/g_Localization.h"
#include "Core/base/CoreObject.h"
#include "Core/base/StringUtil.h"
#include "Core/log/Log.h"
#include "Core/math/Math.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Render2D/r2d_Text.h"
#include "Quarn/quarn_EntityPart_Health.h"
#include "Vesk/mission/vesk_MissionAim.h"
#include "Vesk/mission/vesk_MissionBoss.h"
#include "Vesk/mission/vesk_MissionTutorial.h"
#include "Vesk/mission/vesk_ScoreCalc.h"
#include "Vesk/parts/vesk_EntityPart_FlyCtrl.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Vesk/app/vesk_AppUiServices.h"
#include "Vesk/app/vesk_Canvas2D.h"
#include "Vesk/save/vesk_Common.h"
#include "Vesk/tuning/vesk_ParamDB.h"
#include "Vesk/save/vesk_Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace tarnel::vesk {

namespace {

constexpr const char* HudChannel = "vesk";
constexpr u32 SpriteLayer = 10;

// The HUD images, in the order of MissionHud::_images.
enum HudImage : u32 { ImgGaugeBar, ImgCircle, ImgIconFuel, ImgIconHeat, ImgMarker, ImgTriStop, ImgStop, ImgCount };
const char* const HudImageNames[ImgCount] = {"ui.guage-bar", "ui.circle",       "ui.icon-fuel", "ui.icon-heat",
                                             "ui.hud-t1",    "ui.hud-tri-stop", "ui.hud-stop"};
static_assert(ImgCount == MissionHud::ImageCount, "one slot an image");

Color blend(const Color& a, const Color& b, f32 t)
{
    return Color(Mathf::lerp(t, a.r(), b.r()), Mathf::lerp(t, a.g(), b.g()), Mathf::lerp(t, a.b(), b.b()),
                 Mathf::lerp(t, a.a(), b.a()));
}

f32 unit(f32 v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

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

// An opaque colour of the HUD, by its 8-bit channels.
struct HudRgb {
    u8 r, g, b;
    Color color() const { return Color::from_rgb8(r, g, b); }
};

// The HUD's layout in one place: lengths are shares of the client height H (W: of its width),
// angles degrees, distances in the world metres; layers are the 2D renderer's.
struct HudLayoutTable {
    // The score panel at the top right: the score, the multiplier and its bar, the score column.
    f32 margin = 0.03f;         // H, whole pixels: the panel's margin
    f32 score_line = 0.06f;     // H, whole pixels: the score's line
    f32 line_inset = 0.15f;     // of a line: the text's top inset
    f32 line_text = 0.7f;       // of a line: the text's height
    f32 multiplier_line = 1.1f; // score lines: the multiplier's line
    f32 bar_left = 0.8f;        // W: the multiplier bar's left end
    f32 bar_top = 1.2f;         // multiplier lines below the multiplier's top
    f32 bar_height = 0.2f;      // multiplier lines
    f32 bar_back_alpha = 0.3f;
    f32 column_top = 5.0f; // margins below the score line: the score column's top
    u32 text_layer = 9, bar_back_layer = 12, bar_frame_layer = 11, bar_fill_layer = 10;
    // "OVERLOAD" in the middle of the screen.
    f32 overload_w = 0.2f, overload_h = 0.17f; // H, at scale 1
    u32 overload_layer = 5;
    // The target markers: wedges round each target, closing in as the lock-on grows.
    u32 marker_count = 6;
    f32 marker_step = 60.0f;                                         // between wedges
    f32 marker_turn = 120.0f;                                        // the ring's turn across the screen's width
    f32 marker_near = 0.5f, marker_open = 0.3f, marker_half = 0.15f; // of the lock-on radius on screen
    // The floating centre the steering's gauges and warnings hang on.
    f32 centre_ahead = 100.0f;                                               // m ahead of the camera
    f32 centre_sway_x = 0.15f;                                               // W a unit of sideways sway
    f32 centre_sway_cross = 0.01f, centre_up = 0.12f, centre_sway_y = 0.07f; // H
    f32 aim_dot_half = 0.007f;                                               // H: the aiming debug's dot
    // The fuel (right) and heat (left, mirrored) gauges: arcs of bars round the centre.
    f32 gauge_radius = 0.38f, gauge_gap = 0.02f, gauge_gap_inner = 0.005f; // H
    f32 gauge_bar_half_w = 0.01f, gauge_bar_half_h = 0.003f;               // H
    u32 gauge_bars = 50;
    f32 gauge_first_bar = 22.0f; // bars above the centre's line
    f32 gauge_bar_step = 1.1f;   // between bars
    f32 gauge_icon_angle = 33.6f;
    f32 fuel_icon_out = 0.85f, heat_icon_out = 0.25f; // gaps out from the radius
    f32 gauge_shake = 0.36f;                          // gaps at a full hit shake
    HudRgb fuel_lit{110, 188, 255}, gauge_unlit{69, 69, 69}, heat_cool{255, 209, 110}, heat_hot{255, 110, 110};
    // The world-limit warnings: an arrow and a bar beside the gauges, or above the centre.
    f32 limit_near = 30.0f;                                // m from a limit where the warning starts
    f32 limit_arrow_half_w = 0.015f, limit_half_h = 0.03f; // H
    f32 limit_tilt = 5.0f, limit_tilt_most = 12.0f;        // the side arrow's tilt, and more as it nears
    // The crosshair.
    f32 crosshair_half = 0.03f; // H
    // The boss bars, one under the other at the top.
    u32 boss_bars = 8;
    f32 boss_left = 0.25f, boss_width = 0.5f;                      // W
    f32 boss_top = 0.03f, boss_step = 0.015f, boss_height = 0.01f; // H
    f32 boss_back_alpha = 0.15f;
    u32 boss_layer = 11;
    HudRgb boss_fill{200, 41, 11};
};
constexpr HudLayoutTable HudLayout{};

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
    Vector2 fitted, offset;
    f32 k = 1.0f;
    r2d::Render2D::fit_down(Vector2(w, h), _r.text_size(font, text), halign, r2d::alignCenter, &fitted, &k, &offset);
    draw_hud_text_backing(_r, Vector2(x, y) + offset, fitted, layer, color.a());
    print_in_box(_r, font, x, y, w, h, layer, color, halign, text);
}

void HudRenderCanvas::text_fitted(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, u32 color, u32 halign,
                                  u32 valign, const char* text)
{
    draw_fitted_text_on_backing(_r, font, x, y, w, h, layer, color, halign, valign, text);
}

void HudRenderCanvas::text_scaled(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, f32 scale, u32 color,
                                  u32 halign, u32 valign, const char* text)
{
    draw_scaled_text_backing(_r, font, x, y, w, h, layer, scale, color, halign, valign, text);
    Notifications::draw_scaled_text(_r, font, x, y, w, h, layer, scale, color, halign, valign, text);
}

f32 HudRenderCanvas::line_height(r2d::Font_ref font)
{
    return Notifications::Canvas::line_height(font);
}

// ---- Sprite placement

Matrix3 MissionHud::sprite_matrix_sized(const Vector2& size, const Vector2& half)
{
    const f32 sx = size.x > 0.0f ? 2.0f * half.x / size.x : 0.0f;
    const f32 sy = size.y > 0.0f ? 2.0f * half.y / size.y : 0.0f;
    return Matrix3::multiplied(hud_scale(sx, sy), hud_translation(-0.5f * size.x, -0.5f * size.y));
}

void MissionHud::sprite_matrix(Matrix3& out, const rhi::TextureImage& image, const Vector2& half, const Vector2& at)
{
    const Vector2 size = image.frame_count() != 0 ? rhi::TextureImage::pixel_size(image.frame(0)) : Vector2();
    out = Matrix3::multiplied(Matrix3::multiplied(hud_translation(at.x, at.y), hud_rotation(0.0f)),
                              sprite_matrix_sized(size, half));
}

void MissionHud::sprite_matrix_in(Matrix3& out, const rhi::TextureImage& image, const Vector2& half,
                                  const Matrix3& parent)
{
    const Vector2 size = image.frame_count() != 0 ? rhi::TextureImage::pixel_size(image.frame(0)) : Vector2();
    out = Matrix3::multiplied(parent, sprite_matrix_sized(size, half));
}

// ---- The HUD

void MissionHud::overload_look(f32 e, f32* alpha, f32* scale)
{
    *alpha = 1.0f - e * e;
    if (e < 0.15f) {
        const f32 k = e / 0.15f;
        *scale = 1.0f + 0.2f * k * k;
    } else {
        *scale = Mathf::smooth_step((e - 0.15f) / 0.85f, 1.2f, 1.0f);
    }
}

void MissionHud::load_hud_images()
{
    if (_images_loaded)
        return;
    _images_loaded = true;
    for (u32 i = 0; i < ImgCount; ++i)
        if (_images[i].construct(HudImageNames[i]) == 0)
            log::warning(HudChannel, "HUD image \"%s\" is missing\n", HudImageNames[i]);
    for (u32 i = 0; i < 5; ++i) {
        if (_aim.reticles()[i].image == nullptr)
            continue;
        // The burst mode shares the default image: one warning for both.
        bool shared = false;
        for (u32 j = 0; j < i; ++j)
            shared = shared || (_aim.reticles()[j].image != nullptr &&
                                std::string_view(_aim.reticles()[j].image) == _aim.reticles()[i].image);
        if (_reticle_images[i].construct(_aim.reticles()[i].image) == 0 && !shared)
            log::warning(HudChannel, "HUD image \"%s\" is missing\n", _aim.reticles()[i].image);
    }
}

void MissionHud::set_level(const char* level_file, const char* file_name)
{
    if (!level_display_name(localization(), level_file, _level_title))
        _level_title.format("%.59s", file_name != nullptr ? file_name : "");
}

void MissionHud::reset()
{
    _fuel_warning.clear();
    // A period of 0 or less is refused there with a warning; its default stands in.
    const Param::HudWarning::Periods periods = ParamDB.ui.hud_warning.usable_periods();
    _fuel_warning.min_period = periods.min_period;
    _fuel_warning.max_period = periods.max_period;
    _limit_warning.shown = false;
    _limit_warning.countdown = 0.0f;
    _sway_x.init(0.0f, 0.08f);
    _sway_x.set_mode(BlendedFloat::ModeSmoothStep);
    _sway_y.init(0.0f, 0.08f);
    _sway_y.set_mode(BlendedFloat::ModeSmoothStep);
}

void MissionHud::steer(f32 h, f32 v, f32 dt)
{
    _sway_x.set_target(h, _sway_x.duration);
    _sway_y.set_target(v, _sway_y.duration);
    _roll.set_target(47.0f * h * Mathf::Pi / 180.0f, 0.15f);
    _sway_x.update(dt);
    _sway_y.update(dt);
    _roll.update(dt);
}

void MissionHud::draw_hud(const Input& in)
{
    r2d::Render2D& r = r2d::Render2D::instance();
    HudRenderCanvas canvas(r);
    draw_hud(canvas, in);
}

// ---- The HUD's steps

// What every step of one HUD frame draws with.
struct MissionHud::HudFrame {
    HudCanvas& canvas;
    const Input& in;
    f32 W, H;    // the client area, pixels
    f32 opacity; // the player's HUD opacity, 0..1
    r2d::Font_ref font;
    Color color_default, color_active; // the target colours of the tuning database
};

namespace {

// A sprite on the floating centre's frame: turned by the angle, moved out by the offset, mirrored
// left to right when asked.
void place_on_centre(HudCanvas& canvas, const rhi::TextureImage& img, const Matrix3& frame, const Vector2& half,
                     f32 angle_deg, const Vector2& offset, const Color& c, bool mirror = false)
{
    const Matrix3 parent =
        Matrix3::multiplied(Matrix3::multiplied(Matrix3::multiplied(frame, hud_rotation(angle_deg * Mathf::DegToRad)),
                                                hud_translation(offset.x, offset.y)),
                            hud_scale(mirror ? -1.0f : 1.0f, 1.0f));
    Matrix3 m;
    MissionHud::sprite_matrix_in(m, img, half, parent);
    canvas.sprite(img, m, SpriteLayer, c);
}

// The lit and unlit colours of a gauge's bars, their alpha scaled by the opacity.
void gauge_bars(HudCanvas& canvas, const rhi::TextureImage& bar, const Matrix3& frame, const Vector2& half, f32 ratio,
                f32 side, f32 radius, const Color& lit, const Color& unlit)
{
    for (u32 i = 0; i < HudLayout.gauge_bars; ++i) {
        const bool on = 1.0f - f32(i) / f32(HudLayout.gauge_bars) < ratio;
        place_on_centre(canvas, bar, frame, half,
                        side * (f32(i) - HudLayout.gauge_first_bar) * HudLayout.gauge_bar_step,
                        Vector2(side * radius, 0.0f), on ? lit : unlit, side < 0.0f);
    }
}

} // namespace

void MissionHud::draw_score_panel(const HudFrame& f)
{
    const HudLayoutTable& L = HudLayout;
    const f32 m = std::floor(L.margin * f.H), F = std::floor(L.score_line * f.H);
    char buffer[64];
    auto line = [&](f32 y, f32 h, const Color& c, const char* text) {
        f.canvas.text(f.font, 0.0f, y + L.line_inset * h, f.W - m, L.line_text * h, L.text_layer, c, r2d::alignEnd,
                      text);
    };
    line(m, F, HudTextColors::score(), core::StringUtil::format_grouped(i64(_score.score()), '\'', buffer));
    const Color orange = HudTextColors::multiplier();
    const f32 ml = L.multiplier_line * F, my = m + F;
    const i32 level = _score.multiplier_level();
    char text[72];
    std::snprintf(text, sizeof(text), "x%s", core::StringUtil::format_grouped(i64(level), '\'', buffer));
    line(my, ml, orange, text);
    const i32 max_level = ParamDB.gameplay.score_calc.multiplier.max_value;
    const f32 fraction = level >= max_level ? 1.0f : unit(_score.multiplier_fraction());
    const f32 x0 = L.bar_left * f.W, x1 = f.W - m, by = my + L.bar_top * ml, bh = L.bar_height * ml;
    f.canvas.rect(x0, by, x1, by + bh, L.bar_back_layer, Color(0.0f, 0.0f, 0.0f, L.bar_back_alpha), true);
    f.canvas.rect(x0, by, x1, by + bh, L.bar_frame_layer, orange, false);
    f.canvas.rect(x0, by, x0 + (x1 - x0) * fraction, by + bh, L.bar_fill_layer, orange, true);
    // The column's first line (two lines' room below its top) stays under a right-hand limit
    // warning, which would otherwise stand over the lines.
    const f32 below_warning = _limit_warning.right_bottom > 0.0f
                                  ? _limit_warning.right_bottom + m - Notifications::FirstLineOffset * f.H
                                  : 0.0f;
    Notifications::instance().draw(f.canvas, std::max(F + L.column_top * m, below_warning), f.opacity);
}

void MissionHud::draw_overload(const HudFrame& f)
{
    const MissionAim& aim = _aim;
    const f32 e =
        aim.overload_flash_duration() > 0.0f ? unit(1.0f - aim.overload_flash() / aim.overload_flash_duration()) : 1.0f;
    f32 alpha = 0.0f, scale = 1.0f;
    overload_look(e, &alpha, &scale);
    const f32 bw = HudLayout.overload_w * f.H * scale, bh = HudLayout.overload_h * f.H * scale;
    f.canvas.text(f.font, 0.5f * f.W - 0.5f * bw, 0.5f * f.H - 0.5f * bh, bw, bh, HudLayout.overload_layer,
                  with_alpha(HudTextColors::overload(), alpha), r2d::alignCenter, "OVERLOAD");
}

f32 MissionHud::draw_target_markers(const HudFrame& f)
{
    const HudLayoutTable& L = HudLayout;
    f32 lock = 0.0f;
    const u32 boss_tag = game::ParseEntityTags("Boss");
    const rhi::TextureImage& marker = _images[ImgMarker];
    const Vector2 marker_size = frame_size(marker);
    for (u32 i = 0; i < _aim.targets().count(); ++i) {
        const MissionAim::Target& t = _aim.targets()[i];
        if (t.kind != MissionAim::Target::Kind::Primary || t.entity == game::InvalidHandle ||
            !game::IsEntityAlive(t.entity) || (boss_tag != 0 && game::EntityHasTag(t.entity, boss_tag)))
            continue;
        Vector3 anchor = t.aim_position();
        anchor.y += t.ui_offset;
        Vector2 at, side;
        if (!f.in.camera->project_to_screen(anchor, at) || at.x < 0.0f || at.y < 0.0f || at.x > f.W || at.y > f.H)
            continue;
        f.in.camera->project_to_screen(Vector3(anchor.x + t.lockon_radius, anchor.y, anchor.z), side);
        const f32 R = side.x - at.x;
        const f32 lf = t.lockon_fraction();
        const Color c = with_alpha(t.selected() ? f.color_active : f.color_default, lf);
        const f32 dist = L.marker_near * R + L.marker_open * R * (1.0f - lf);
        const f32 hw = L.marker_half * R;
        const Vector2 half(hw, marker_size.x > 0.0f ? hw * marker_size.y / marker_size.x : hw);
        const Matrix3 base = Matrix3::multiplied(hud_translation(at.x, at.y),
                                                 hud_rotation(L.marker_turn * Mathf::DegToRad * (at.x / f.W)));
        for (u32 k = 0; k < L.marker_count; ++k) {
            const Matrix3 parent =
                Matrix3::multiplied(Matrix3::multiplied(base, hud_rotation(f32(k) * L.marker_step * Mathf::DegToRad)),
                                    hud_translation(dist, 0.0f));
            Matrix3 m;
            sprite_matrix_in(m, marker, half, parent);
            f.canvas.sprite(marker, m, SpriteLayer, c);
        }
        if (t.fade_fraction() > 0.000001f)
            lock = t.fade_fraction();
    }
    return lock;
}

Matrix3 MissionHud::hud_centre_frame(const HudFrame& f)
{
    const HudLayoutTable& L = HudLayout;
    Vector2 centre;
    const Vector3 ahead = f.in.camera->get_position() + f.in.camera->get_direction() * L.centre_ahead;
    f.in.camera->project_to_screen(ahead, centre);
    const f32 sx = _sway_x.current, sy = _sway_y.current;
    centre.x += L.centre_sway_x * f.W * sx - std::fabs(sy) * L.centre_sway_cross * f.H * sx;
    centre.y -= L.centre_up * f.H + L.centre_sway_y * f.H * sy;
    _reticle_screen_pos = centre;
    return Matrix3::multiplied(hud_translation(centre.x, centre.y), hud_rotation(_roll.current));
}

void MissionHud::draw_gauges(const HudFrame& f, const Matrix3& frame)
{
    const game::Handle ctrl = f.in.player_ctrl;
    const HudLayoutTable& L = HudLayout;
    const f32 r = L.gauge_radius * f.H, g = L.gauge_gap * f.H, g2 = L.gauge_gap_inner * f.H;
    const Vector2 bar_half(L.gauge_bar_half_w * f.H, L.gauge_bar_half_h * f.H);
    // Fuel (right).
    {
        const f32 ratio = ratio_of(FlyCtrlPart::fuel(ctrl), FlyCtrlPart::max_fuel(ctrl));
        Color lit = L.fuel_lit.color(), unlit = L.gauge_unlit.color();
        if (_fuel_warning.armed() && f.in.running) {
            // Bright while the pulse is on, dim between.
            const f32 p = _fuel_warning.on() ? 0.5f + 0.5f * Mathf::sin(Mathf::Pi * _fuel_warning.on_fraction()) : 0.3f;
            lit = Color(0.8f, 0.2f, 0.2f, p);
            unlit = Color(0.4f, 0.2f, 0.2f, p);
        }
        f32 shake = 0.0f;
        if (f.in.hit_shaker != nullptr && f.in.hit_shaker->pulses_left() != 0) {
            const f32 v = f.in.hit_shaker->value;
            shake = v * L.gauge_shake * g;
            lit = add_colors(lit, Color(0.5f + 0.1f * v, -0.1f, -0.1f, 0.0f));
        }
        lit = with_alpha(lit, lit.a() * f.opacity);
        unlit = with_alpha(unlit, unlit.a() * f.opacity);
        gauge_bars(f.canvas, _images[ImgGaugeBar], frame, bar_half, ratio, 1.0f, r + g2 + shake, lit, unlit);
        place_on_centre(f.canvas, _images[ImgIconFuel], frame, Vector2(g, g), L.gauge_icon_angle,
                        Vector2(r + L.fuel_icon_out * g + shake, 0.0f), lit);
    }
    // Heat (left, mirrored).
    {
        const f32 ratio = ratio_of(FlyCtrlPart::charge(ctrl), FlyCtrlPart::max_charge(ctrl));
        Color lit = blend(L.heat_cool.color(), L.heat_hot.color(), ratio);
        Color unlit = L.gauge_unlit.color();
        lit = with_alpha(lit, f.opacity);
        unlit = with_alpha(unlit, f.opacity);
        gauge_bars(f.canvas, _images[ImgGaugeBar], frame, bar_half, ratio, -1.0f, r + g2, lit, unlit);
        place_on_centre(f.canvas, _images[ImgIconHeat], frame, Vector2(g, g), -L.gauge_icon_angle,
                        Vector2(-r + L.heat_icon_out * g, 0.0f), ratio > 0.000001f ? lit : unlit);
    }
}

void MissionHud::draw_limit_warnings(const HudFrame& f, const Matrix3& frame)
{
    const HudLayoutTable& L = HudLayout;
    _limit_warning.shown = false;
    _limit_warning.level = 0.0f;
    _limit_warning.right_bottom = 0.0f;
    if (f.in.player == game::InvalidHandle || !game::IsEntityAlive(f.in.player))
        return;
    Vector3 p;
    game::GetEntityPosition(&p, f.in.player);
    const f32 r = L.gauge_radius * f.H, g = L.gauge_gap * f.H, g2 = L.gauge_gap_inner * f.H;
    f32 interval = ParamDB.ui.hud.limit_warning_interval;
    if (!(interval > 0.0f))
        interval = 1.0f;
    const f32 ms = f.in.mission_time * 1000.0f;
    const Vector2 arrow_half(L.limit_arrow_half_w * f.H, L.limit_half_h * f.H);
    const Vector2 stop_size = frame_size(_images[ImgStop]);
    const f32 stop_hw = stop_size.y > 0.0f ? L.limit_half_h * f.H * stop_size.x / stop_size.y : L.limit_half_h * f.H;
    const Vector2 stop_half(stop_hw, L.limit_half_h * f.H);
    auto warning_color = [&](f32 a) {
        Color c = blend(Color(1.0f, 1.0f, 1.0f, 1.0f), Color(1.0f, 0.0f, 0.0f, 1.0f), a);
        if (a > 0.99f) {
            const f32 k = 0.8f + 0.2f * Mathf::sin(2.0f * Mathf::Pi * ms / 1000.0f / interval);
            c = Color(c.r() * k, c.g() * k, c.b() * k, 1.0f);
        }
        return with_alpha(c, a * f.opacity);
    };
    // The arrow and its bar at that angle and distance out from the centre, mirrored on the left.
    auto warn = [&](f32 angle, f32 side, f32 dist, const Color& c) {
        place_on_centre(f.canvas, _images[ImgTriStop], frame, arrow_half, angle, Vector2(side * dist, 0.0f), c,
                        side < 0.0f);
        place_on_centre(f.canvas, _images[ImgStop], frame, stop_half, angle,
                        Vector2(side * (dist + arrow_half.x + stop_half.x), 0.0f), c, side < 0.0f);
        _limit_warning.shown = true;
        // How low the right-hand pair reaches: the score column starts below it.
        if (side > 0.0f) {
            const Matrix3 m = Matrix3::multiplied(frame, hud_rotation(angle * Mathf::DegToRad));
            for (const f32 x : {dist - arrow_half.x, dist + arrow_half.x + 2.0f * stop_half.x})
                for (const f32 y : {-arrow_half.y, arrow_half.y}) {
                    const f32 sy = m.m[3] * x + m.m[4] * y + m.m[5];
                    _limit_warning.right_bottom = std::max(_limit_warning.right_bottom, sy);
                }
        }
    };
    f32 level = 0.0f;
    const f32 to_left = p.x - f.in.world_limit_x[0], to_right = f.in.world_limit_x[1] - p.x;
    const f32 d_side = to_left < to_right ? to_left : to_right;
    if (d_side < L.limit_near) {
        const f32 w = unit(1.0f - d_side / L.limit_near);
        const f32 a = Mathf::smooth_step(w, 0.0f, 1.0f);
        const f32 side = to_right <= to_left ? 1.0f : -1.0f;
        warn(-side * (L.limit_tilt_most * a + L.limit_tilt), side, r + g + 2.0f * g2, warning_color(a));
        level = w;
    }
    const f32 d_top = f.in.world_limit_y[1] - p.y;
    if (d_top < L.limit_near) {
        const f32 w = unit(1.0f - d_top / L.limit_near);
        const f32 a = Mathf::smooth_step(w, 0.0f, 1.0f);
        // The arrow turned to point up: along -y of the centre's frame.
        warn(-90.0f, 1.0f, 0.5f * r + g + 2.0f * g2, warning_color(a));
        level = w > level ? w : level;
    }
    _limit_warning.level = level;
}

void MissionHud::draw_crosshair(const HudFrame& f, f32 lock)
{
    const MissionAim& aim = _aim;
    const rhi::TextureImage& img = _reticle_images[aim.reticle_index()];
    const Color c = with_alpha(blend(f.color_default, f.color_active, lock), f.opacity);
    const Matrix3 parent = Matrix3::multiplied(hud_translation(aim.reticle_pos(0).current, aim.reticle_pos(1).current),
                                               hud_rotation(_roll.current));
    Matrix3 m;
    sprite_matrix_in(m, img, Vector2(HudLayout.crosshair_half * f.H, HudLayout.crosshair_half * f.H), parent);
    f.canvas.sprite(img, m, SpriteLayer, c);
}

void MissionHud::draw_boss_bars(const HudFrame& f)
{
    const HudLayoutTable& L = HudLayout;
    const u32 n = _bosses.boss_count() < L.boss_bars ? _bosses.boss_count() : L.boss_bars;
    for (u32 i = 0; i < n; ++i) {
        const game::Handle hp = _bosses.boss(i, 1);
        const f32 ratio = hp != game::InvalidHandle
                              ? ratio_of(f32(quarn::HealthPart::hp(hp)), f32(quarn::HealthPart::max_hp(hp)))
                              : 0.0f;
        const f32 x = L.boss_left * f.W, y = L.boss_top * f.H + f32(i) * L.boss_step * f.H, w = L.boss_width * f.W,
                  h = L.boss_height * f.H;
        f.canvas.rect(x, y, x + w, y + h, L.boss_layer, Color(1.0f, 1.0f, 1.0f, L.boss_back_alpha), true);
        if (ratio > 0.0f)
            f.canvas.rect(x, y, x + w * ratio, y + h, L.boss_layer, L.boss_fill.color(), true);
    }
}

void MissionHud::draw_hud(HudCanvas& canvas, const Input& in)
{
    if (in.player_ctrl == game::InvalidHandle || in.pre_end || in.camera == nullptr)
        return;
    load_hud_images();
    i32 wi = 0, hi = 0;
    core::core().client_size(0, &wi, &hi);
    if (wi <= 0 || hi <= 0)
        return;
    const Param::Hud& hud = ParamDB.ui.hud;
    const HudFrame f{canvas,
                     in,
                     f32(wi),
                     f32(hi),
                     unit(Common::settings().video.hud_opacity),
                     in.hud_font,
                     Color(hud.target_color_default),
                     Color(hud.target_color_active)};
    if (_aim.overload_flash() > 0.000001f)
        draw_overload(f);
    const f32 lock = draw_target_markers(f);
    const Matrix3 frame = hud_centre_frame(f);
    if (in.show_aiming_debug)
        place_on_centre(canvas, _images[ImgCircle], frame,
                        Vector2(HudLayout.aim_dot_half * f.H, HudLayout.aim_dot_half * f.H), 0.0f, Vector2(0.0f, 0.0f),
                        Color(1.0f, 1.0f, 1.0f, 0.2f));
    draw_gauges(f, frame);
    draw_limit_warnings(f, frame);
    if (!in.tutorial_mode && in.show_score_panel)
        draw_score_panel(f);
    if (!(in.tutorial_mode && _tutorial.step() < 22) && _aim.current_reticle() != nullptr)
        draw_crosshair(f, lock);
    if (_bosses.state().all(MissionBossFight::Flag::BossFight | MissionBossFight::Flag::BossAppeared))
        draw_boss_bars(f);
}

} // namespace tarnel::vesk
