// vesk::MissionHud: the mission's head-up display (the score panel, "OVERLOAD", the target
// markers, the floating centre that follows the aim and the steering with the fuel and heat arcs,
// the world-limit arrows, the crosshair and the boss bars), its sway and roll, the warnings it
// shows and its images; and what it draws with (vesk::HudCanvas): sprites through a 2D transform,
// rectangles and fitted texts, plus the notifications' canvas. The engine form forwards to the 2D
// renderer; tests record the calls. Positions and sizes are pixels, x right and y down from the
// top-left corner.
//
// Contract: owned by the mission stage, which hands it its record (Input) each frame it draws;
// built with the parts it shows (const references that outlive it); reset at a run's start, steered
// each running update. draw_hud draws nothing without a player's flight control or once the
// run's end is near; it writes back the floating centre (reticle_screen_pos) and the limit
// warning's shown bit and level. Main thread only.
#pragma once
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"
#include "Core/da/da_TagSet.h"
#include "Core/math/Blended.h"
#include "Core/math/Color.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix3.h"
#include "Core/math/Vector2.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Engine/Game/g_Handle.h"
#include "Engine/Render2D/r2d_Font.h"
#include "Vesk/app/vesk_Notifications.h"
#include "Vesk/behaviours/vesk_Shaker.h"
#include "Vesk/mission/vesk_WarningPulse.h"

#include <cstring>

namespace tarnel::r2d {
class Render2D;
}
namespace tarnel::cam {
class Camera;
}

namespace tarnel::vesk {

// 2D transforms in the renderer's convention (x' = m0 x + m1 y + m2, y' = m3 x + m4 y + m5).
inline Matrix3 hud_translation(f32 x, f32 y)
{
    Matrix3 m;
    m.m[2] = x;
    m.m[5] = y;
    return m;
}
inline Matrix3 hud_scale(f32 sx, f32 sy)
{
    Matrix3 m;
    m.m[0] = sx;
    m.m[4] = sy;
    return m;
}
// Turns x toward y (clockwise on the screen, whose y grows downward).
inline Matrix3 hud_rotation(f32 radians)
{
    const f32 c = Mathf::cos(radians), s = Mathf::sin(radians);
    Matrix3 m;
    m.m[0] = c;
    m.m[1] = -s;
    m.m[3] = s;
    m.m[4] = c;
    return m;
}
inline Vector2 hud_apply(const Matrix3& m, const Vector2& p)
{
    return Vector2(m.m[0] * p.x + m.m[1] * p.y + m.m[2], m.m[3] * p.x + m.m[4] * p.y + m.m[5]);
}

// The bits of the registered names of a comma-separated tag list of a tag set (names that are not
// registered give no bit and no log line).
inline u32 registered_tags(const char* set, const char* list)
{
    u32 mask = 0;
    char name[32];
    for (const char* p = list; *p != 0;) {
        u32 n = 0;
        while (p[n] != 0 && p[n] != ',')
            ++n;
        if (n < sizeof(name)) {
            std::memcpy(name, p, n);
            name[n] = 0;
            if (da::TagSet::has_tag(set, name))
                mask |= da::TagSet::parse(set, name);
        }
        p += p[n] == ',' ? n + 1 : n;
    }
    return mask;
}
inline u32 mission_entity_tag(const char* name)
{
    return registered_tags("game.Entity.Tags", name);
}

// Colour sum, channel by channel, unclamped (a negative channel darkens what it is added to; the
// packing for the renderer clamps).
inline Color add_colors(const Color& a, const Color& b)
{
    return Color(a.r() + b.r(), a.g() + b.g(), a.b() + b.b(), a.a() + b.a());
}

class HudCanvas : public Notifications::Canvas {
public:
    // The image's first frame through the transform (see MissionHud::sprite_matrix), alpha-blended.
    virtual void sprite(const rhi::TextureImage& image, const Matrix3& m, u32 layer, const Color& color) = 0;
    // The rectangle from (x0, y0) to (x1, y1), filled or outlined.
    virtual void rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, const Color& color, bool filled) = 0;
    // The text fitted into the box (never enlarged), aligned in it and centred vertically.
    virtual void text(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color, u32 halign,
                      const char* text) = 0;
};

// The 2D renderer's canvas (the frame must be open): each text on the HUD's backing (see
// HudTextColors).
class HudRenderCanvas final : public HudCanvas {
public:
    explicit HudRenderCanvas(r2d::Render2D& renderer) : _r(renderer) {}
    void sprite(const rhi::TextureImage& image, const Matrix3& m, u32 layer, const Color& color) override;
    void rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, const Color& color, bool filled) override;
    void text(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color, u32 halign,
              const char* text) override;
    void text_fitted(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, u32 color, u32 halign, u32 valign,
                     const char* text) override;
    void text_scaled(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, f32 scale, u32 color, u32 halign,
                     u32 valign, const char* text) override;
    f32 line_height(r2d::Font_ref font) override;

private:
    r2d::Render2D& _r;
};

class MissionAim;
class MissionBossFight;
class MissionTutorial;
class ScoreCalc;
class Shaker;

class MissionHud {
public:
    // What the HUD needs of the mission.
    // What the HUD reads of the run, handed in by the stage each frame it draws
    // (MissionStage::hud_input builds it): the camera the markers and the centre are projected
    // with; the player's mount (the world limits) and flight control (fuel and heat), invalid when
    // there is none; whether the run goes on (the fuel warning pulses only then) and its end is near
    // (no HUD then); the run's time; the world's limits at the player (x and y, two values each);
    // the hit shake, which shakes the fuel gauge (none: still); a Tutorial run (no score panel, no
    // crosshair before its shooting step); the developer's score panel and aiming view; the font.
    struct Input {
        cam::Camera* camera = nullptr;
        game::Handle player = game::InvalidHandle;
        game::Handle player_ctrl = game::InvalidHandle;
        bool running = false;
        bool pre_end = false;
        f32 mission_time = 0.0f;
        f32 world_limit_x[2] = {0.0f, 0.0f};
        f32 world_limit_y[2] = {0.0f, 0.0f};
        const Shaker* hit_shaker = nullptr;
        bool tutorial_mode = false;
        bool show_score_panel = false;
        bool show_aiming_debug = false;
        r2d::Font_ref hud_font;
    };
    struct LimitWarning {
        f32 countdown = 0.0f;
        bool shown = false;
        f32 level = 0.0f;
        f32 right_bottom = 0.0f; // screen y below the right-hand arrow and bar, 0 without them
    };

    // Built with the parts whose state it shows: the score, aiming (targets, reticles, the
    // overload flash), the boss fight (its bars) and the tutorial (its step).
    MissionHud(const ScoreCalc& score, const MissionAim& aim, const MissionBossFight& bosses,
               const MissionTutorial& tutorial)
        : _score(score), _aim(aim), _bosses(bosses), _tutorial(tutorial)
    {
        init_roll();
    }

    void init_roll()
    {
        _roll.init(0.0f, 0.15f);
        _roll.set_mode(1);
    }
    // A run's start: no warnings, the sway at rest.
    void reset();
    // The sway toward the steering ratios and the roll with the horizontal one, over the step.
    void steer(f32 h, f32 v, f32 dt);
    void draw_hud(const Input& in);
    void draw_hud(HudCanvas& canvas, const Input& in);
    // The transform of an image's first frame onto the quad of that half size (pixels) centred on
    // the position, or placed by a parent transform; sprite_matrix_sized takes the frame's size.
    static void sprite_matrix(Matrix3& out, const rhi::TextureImage& image, const Vector2& half, const Vector2& at);
    static void sprite_matrix_in(Matrix3& out, const rhi::TextureImage& image, const Vector2& half,
                                 const Matrix3& parent);
    static Matrix3 sprite_matrix_sized(const Vector2& size, const Vector2& half);
    // The "OVERLOAD" text's alpha and scale at e (0 as the flash starts, 1 at its end).
    static void overload_look(f32 e, f32* alpha, f32* scale);

    // The level's name on the overlay line: the display name the text table gives the level file,
    // else the file's own name (the stage's level name).
    void set_level(const char* level_file, const char* file_name);
    const char* level_title() const { return _level_title.c_str(); }

    const Vector2& reticle_screen_pos() const { return _reticle_screen_pos; }
    // The images the HUD draws (ImageCount, loaded at the first draw: the gauge bar, circle, fuel
    // and heat icons, target marker, limit arrow and stop bar) and the reticles' (one for each of
    // aiming's reticles), which a recording canvas tells apart.
    static constexpr u32 ImageCount = 7;
    const rhi::TextureImage* images() const { return _images; }
    const rhi::TextureImage* reticle_images() const { return _reticle_images; }
    WarningPulse& fuel_warning() { return _fuel_warning; }
    const WarningPulse& fuel_warning() const { return _fuel_warning; }
    LimitWarning& limit_warning() { return _limit_warning; }

private:
    void load_hud_images();
    // The HUD's steps, in the order draw_hud takes them: each on one frame's canvas, size,
    // opacity, font and target colours.
    struct HudFrame;
    void draw_score_panel(const HudFrame& f);
    void draw_overload(const HudFrame& f);
    f32 draw_target_markers(const HudFrame& f);  // the lock-on's fade, for the crosshair's colour
    Matrix3 hud_centre_frame(const HudFrame& f); // the floating centre's transform, written back
    void draw_gauges(const HudFrame& f, const Matrix3& centre);
    void draw_limit_warnings(const HudFrame& f, const Matrix3& centre);
    void draw_crosshair(const HudFrame& f, f32 lock);
    void draw_boss_bars(const HudFrame& f);

    const ScoreCalc& _score;
    const MissionAim& _aim;
    const MissionBossFight& _bosses;
    const MissionTutorial& _tutorial;
    BlendedFloat _sway_x;
    BlendedFloat _sway_y;
    Vector2 _reticle_screen_pos;
    BlendedFloat _roll;
    LimitWarning _limit_warning;
    WarningPulse _fuel_warning;
    rhi::TextureImage _images[ImageCount];
    rhi::TextureImage _reticle_images[5];
    bool _images_loaded = false;
    CharBuffer<64> _level_title;
};

} // namespace tarnel::vesk
