// What the game's canvases on the 2D renderer share (the HUD's and the menus' skin): a colour
// with another alpha, a line of text in a box, and a text on a backing of its own over the
// flight, with the colours of the texts the HUD draws on theirs.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/Color.h"
#include "Core/math/Vector2.h"
#include "Engine/Render2D/r2d_Font.h"

namespace tarnel::r2d {
class Render2D;
struct TextStyle;
} // namespace tarnel::r2d

namespace tarnel::vesk {

// The colour with alpha a (not clamped).
inline Color with_alpha(const Color& c, f32 a)
{
    return Color(c.r(), c.g(), c.b(), a);
}

// The text in the box w x h at (x, y) on the layer, aligned by halign and centred vertically.
void print_in_box(r2d::Render2D& r, r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color,
                  u32 halign, const char* text);

// The lines the mission prints straight over the flight: the mode line at the bottom right
// ("Campaign | Pilot | <level>") and the build line at the bottom left, each on a backing of its
// own text's extent. The backing holds both at 4.5:1 and more over any scene, black to white; over
// the bare scene the mode line read 2.7:1 on the grey floor, the build line (then at alpha 0.3)
// 1.7-2.9:1.
struct OverlayLineColors {
    static Color mode_line() { return Color(0.8f, 0.8f, 1.0f, 0.6f); }
    static Color build_line() { return Color(0.8f, 0.8f, 1.0f, 0.6f); }
    static Color backing() { return Color(0.0f, 0.0f, 0.0f, 0.88f); }
};

// The text printed in the style's box (as the renderer fits it), over a rectangle of the backing
// colour that spans the printed text grown by pad on each side, one layer farther.
void print_on_backing(r2d::Render2D& r, const r2d::TextStyle& style, const char* text, const Color& backing,
                      const Vector2& pad);

// The HUD's texts over the flight: the score panel's score and multiplier, "OVERLOAD" and the
// notifications (the score column, the notice, the pickups' texts; their colours are the tuning
// database's). Each lies on a backing of its own extent whose alpha is the backing's times the
// text's, so that it fades with the text and the HUD's opacity. On it these colours read 4.5:1 and
// more over any scene, black to white; over the bare scene the multiplier's orange read 2.2:1 on
// the arena's fog, the notice's yellow 4.48:1 there, the white score 1:1 on a white sky. The pure
// red (255, 0, 0) of "OVERLOAD" read 4.1:1 on the backing over white.
struct HudTextColors {
    static Color score() { return Color::from_rgb8(255, 255, 255); }
    static Color multiplier() { return Color::from_rgb8(255, 120, 20); }
    static Color overload() { return Color::from_rgb8(255, 64, 64); }
    static Color backing() { return Color(0.0f, 0.0f, 0.0f, 0.88f); }
};

// The HUD's backing under a text of the alpha drawn at `at` over size (screen pixels), grown by a
// fifth of the text's height at its ends and a twentieth above and below, one layer farther.
void draw_hud_text_backing(r2d::Render2D& r, const Vector2& at, const Vector2& size, u32 layer, f32 text_alpha);

// The text fitted into the box (never enlarged) and aligned in it, on the HUD's backing.
void draw_fitted_text_on_backing(r2d::Render2D& r, r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, u32 color,
                                 u32 halign, u32 valign, const char* text);

// The HUD's backing under the text drawn at a scale, aligned in the box (screen pixels).
void draw_scaled_text_backing(r2d::Render2D& r, r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, f32 scale,
                              u32 color, u32 halign, u32 valign, const char* text);

} // namespace tarnel::vesk
