// What the game's canvases on the 2D renderer share (the HUD's and the menus' skin): a colour
// with another alpha, a line of text in a box, and a text on a backing of its own over the
// flight.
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

} // namespace tarnel::vesk
