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

} // namespace tarnel::vesk
