// What the mission HUD draws with: sprites through a 2D transform, rectangles and fitted texts, plus
// the notifications' canvas. The engine form forwards to the 2D renderer; tests record the calls.
// Positions and sizes are pixels, x right and y down from the top-left corner. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/da/da_TagSet.h"
#include "Core/math/Color.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix3.h"
#include "Core/math/Vector2.h"
#include "Driver/RHI-Common/rhi_TextureImage.h"
#include "Engine/Render2D/r2d_Font.h"
#include "Vesk/app/vesk_Notifications.h"

#include <cstring>

namespace tarnel::r2d {
class Render2D;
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
inline u32 mission_entity_tag(const char* name) { return registered_tags("game.Entity.Tags", name); }

class HudCanvas : public Notifications::Canvas {
public:
    // The image's first frame through the transform (see MissionStage::sprite_matrix), alpha-blended.
    virtual void sprite(const rhi::TextureImage& image, const Matrix3& m, u32 layer, const Color& color) = 0;
    // The rectangle from (x0, y0) to (x1, y1), filled or outlined.
    virtual void rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, const Color& color, bool filled) = 0;
    // The text fitted into the box (never enlarged), aligned in it and centred vertically.
    virtual void text(r2d::Font_ref font, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color& color, u32 halign,
                      const char* text) = 0;
};

// The 2D renderer's canvas (the frame must be open).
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

} // namespace tarnel::vesk
