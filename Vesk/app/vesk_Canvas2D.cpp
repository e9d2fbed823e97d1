/*
 * Draws text into boxes on the 2D renderer and lays dark or tinted rectangles behind it for
 * legibility. The backings are sized from the measured text, not from the box, so each helper
 * first works out where the text will land. The HUD variants share one routine for padding, colour
 * and fading, and differ in whether the text is shrunk to its box or scaled by the caller.
 */
#include "Vesk/app/vesk_Canvas2D.h"

#include "Core/math/Vector2.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Render2D/r2d_Text.h"

namespace tarnel::vesk {

void print_in_box(r2d::Render2D& r, r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color,
                  u32 halign, const char* text)
{
    r2d::TextStyle s;
    s.font = font;
    s.position = Vector2(x, y);
    s.box = Vector2(w, h);
    s.layer = layer;
    s.color = color.to_rgba32();
    s.halign = halign;
    s.valign = r2d::alignCenter;
    // The text goes in as an argument, not as the format, so a percent sign in it prints as it is.
    r.print(s, "%s", text);
}

void print_on_backing(r2d::Render2D& r, const r2d::TextStyle& style, const char* text, const Color& backing,
                      const Vector2& pad)
{
    const Vector2 size = r.text_size(style.font, text);
    // A text without extent gets no backing, which would otherwise show as a bare rectangle of
    // padding.
    if (size.x > 0.0f && size.y > 0.0f) {
        Vector2 fitted, offset;
        f32 k = 1.0f;
        r2d::Render2D::fit_down(style.box, size, style.halign, style.valign, &fitted, &k, &offset);
        const Vector2 at = style.position + offset;
        r.draw_rect(at.x - pad.x, at.y - pad.y, at.x + fitted.x + pad.x, at.y + fitted.y + pad.y, style.layer + 1,
                    backing.to_rgba32(), true, r2d::blendAlpha);
    }
    r.print(style, "%s", text);
}

void draw_hud_text_backing(r2d::Render2D& r, const Vector2& at, const Vector2& size, u32 layer, f32 text_alpha)
{
    // Written as a negated test so that a NaN size or alpha also returns here.
    if (!(size.x > 0.0f && size.y > 0.0f && text_alpha > 0.0f))
        return;
    const Color b = HudTextColors::backing();
    // Padding follows the text height: 20 high gives 4 at each side and 1 above and below.
    const f32 px = 0.2f * size.y, py = 0.05f * size.y;
    r.draw_rect(at.x - px, at.y - py, at.x + size.x + px, at.y + size.y + py, layer + 1,
                with_alpha(b, b.a() * text_alpha).to_rgba32(), true, r2d::blendAlpha);
}

void draw_fitted_text_on_backing(r2d::Render2D& r, r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, u32 color,
                                 u32 halign, u32 valign, const char* text)
{
    Vector2 fitted, offset;
    f32 k = 1.0f;
    r2d::Render2D::fit_down(Vector2(w, h), r.text_size(font, text), halign, valign, &fitted, &k, &offset);
    draw_hud_text_backing(r, Vector2(x, y) + offset, fitted, layer, Color(color).a());
    r.draw_text_format(font, x, y, layer, w, h, color, halign, valign, "%s", text);
}

// Draws the backing alone; the caller prints the text with the same box, scale and alignment.
void draw_scaled_text_backing(r2d::Render2D& r, r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, f32 scale,
                              u32 color, u32 halign, u32 valign, const char* text)
{
    const Vector2 size = r.text_size(font, text) * (scale > 0.0f ? scale : 1.0f);
    // With start 100, room 200 and extent 50 the text begins at 250 for end, 175 for centre and
    // 100 otherwise. An extent of 300 centred begins at 50, overhanging both sides equally, as
    // nothing is shrunk here.
    auto place = [](f32 start, f32 room, f32 extent, u32 align) {
        return align == r2d::alignEnd ? start + room - extent
                                      : (align == r2d::alignCenter ? start + 0.5f * (room - extent) : start);
    };
    draw_hud_text_backing(r, Vector2(place(x, w, size.x, halign), place(y, h, size.y, valign)), size, layer,
                          Color(color).a());
}

} // namespace tarnel::vesk
