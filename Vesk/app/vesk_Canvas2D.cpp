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
    r.print(s, "%s", text);
}

void print_on_backing(r2d::Render2D& r, const r2d::TextStyle& style, const char* text, const Color& backing,
                      const Vector2& pad)
{
    const Vector2 size = r.text_size(style.font, text);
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

} // namespace tarnel::vesk
