// What the game's canvases on the 2D renderer share (the HUD's and the menus' skin): a colour
// with another alpha, and a line of text in a box.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/Color.h"
#include "Engine/Render2D/r2d_Font.h"

namespace tarnel::r2d {
class Render2D;
}

namespace tarnel::vesk {

// The colour with alpha a (not clamped).
inline Color with_alpha(const Color& c, f32 a)
{
    return Color(c.r(), c.g(), c.b(), a);
}

// The text in the box w x h at (x, y) on the layer, aligned by halign and centred vertically.
void print_in_box(r2d::Render2D& r, r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color,
                  u32 halign, const char* text);

} // namespace tarnel::vesk
