/*
 * Prints a fading label over the owner of each live HUD part. A part only stores its desc and font
 * at creation; draw_all then walks the pool, measures each owner's distance to the shared view
 * point, projects its position and takes the opacity from alpha_at. The fade is measured from that
 * point and not from the camera, so set_view_point must run before draw_all whenever the viewer
 * has moved.
 */
#include "Quarn/quarn_EntityPart_HUD.h"

#include "Core/math/Color.h"
#include "Core/math/Math.h"
#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Render2D/r2d_Render2D.h"
#include "Engine/Render2D/r2d_Text.h"
#include "Engine/Visualization30/cam_Camera.h"

namespace tarnel::quarn {

namespace {

Vector3 g_view_point(0.0f, 0.0f, 0.0f);

} // namespace

HudPartClass& HudPartClass::instance()
{
    static HudPartClass the_class;
    return the_class;
}

void HudPart::init(const Desc& desc, viz3::Node3D*, game::EntityScene*)
{
    _desc = &desc;
    _font = r2d::FontList::find_font("ui.menu");
}

void HudPart::set_view_point(f32 x, f32 y, f32 z)
{
    g_view_point = Vector3(x, y, z);
}

Vector3 HudPart::view_point()
{
    return g_view_point;
}

f32 HudPart::alpha_at(const Desc& desc, f32 d)
{
    const f32 lo = desc.fade.min_distance;
    const f32 hi = desc.fade.max_distance;
    // Written as a negated comparison so that a distance that is not a number also gives 0.
    if (!(d < hi))
        return 0.0f;
    // An empty or reversed range (or one that is not a number) has nothing to fade across.
    if (!(lo < hi))
        return 1.0f;
    // With a fade of 10 to 100, a distance of 55 gives t = 45 / 90 = 0.5 and so alpha 0.5.
    const f32 t = (Mathf::clamp(d, lo, hi) - lo) / (hi - lo);
    return Mathf::smooth_step(t, 1.0f, 0.0f);
}

void HudPart::draw_all(cam::Camera& camera, r2d::Render2D& renderer)
{
    for (HudPart& part : HudPartClass::Pool::active()) {
        const game::Handle self = HudPartClass::Pool::handle_of(&part);
        Matrix4 world;
        game::GetEntityXform(&world, game::GetPartOwnerV(self));
        const Vector3 p = world.get_translation();
        const f32 d = (p - g_view_point).length();
        // The distance test first: far entities cost no projection.
        if (!(d < part._desc->fade.max_distance))
            continue;
        Vector2 s(0.0f, 0.0f);
        if (!camera.project_to_screen(p, s))
            continue;
        Color c = Color::from_floats(1.0f, 1.0f, 1.0f, 1.0f);
        c.set_alpha(alpha_at(*part._desc, d));
        r2d::TextStyle style;
        style.position = s;
        style.box = Vector2(LabelWidth, LabelHeight);
        style.font = part._font;
        style.color = c.to_rgba32();
        renderer.print(style, "TEST");
    }
}

} // namespace tarnel::quarn
