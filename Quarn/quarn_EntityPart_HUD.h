// The HUD part ("quarn.HUD", type code 203): a screen label "TEST" over its entity, drawn by
// draw_all in the stage's 2D overlay, opaque up to the desc's fade.min_distance from the shared
// view point and fading out smoothly (smooth step) toward fade.max_distance, where it goes.
//
// Contract: the part keeps its desc (read at every draw, so a reload shows at the next draw) and
// the font "ui.menu" looked up at creation (a missing font is logged by the lookup; the label is
// still handed to the renderer). The view point is one point shared by every HUD part, the
// origin until set_view_point. draw_all prints one label per live part in pool order, centred in
// a 200 x 50 box at the entity's projected position; it skips parts at or beyond max_distance and
// entities the camera cannot project (behind it). A desc whose min_distance is not below its
// max_distance gives alpha 1 at every distance below max_distance. Call draw_all between the 2D
// renderer's begin and end. Main thread only.
#pragma once
#include "Core/math/Vector3.h"
#include "Engine/Game/g_EntityImpl.h"
#include "Engine/Render2D/r2d_Font.h"
#include "Quarn/quarn_EntityPart_HUDDesc.h"

namespace tarnel::cam {
class Camera;
}
namespace tarnel::r2d {
class Render2D;
}

namespace tarnel::quarn {

struct HudPart {
    using Desc = HudDesc;
    static constexpr u32 TypeCode = 203;
    static constexpr const char* ClassName = "quarn.HUD";
    // The label's box, pixels.
    static constexpr f32 LabelWidth = 200.0f;
    static constexpr f32 LabelHeight = 50.0f;

    void init(const Desc& desc, viz3::Node3D* node, game::EntityScene* scene);
    // Nothing happens per frame; the class still walks its live parts.
    void update(f32) {}
    // Prints nothing.
    void dump(u32) {}

    static void set_view_point(f32 x, f32 y, f32 z);
    static Vector3 view_point();
    static void draw_all(cam::Camera& camera, r2d::Render2D& renderer);
    // The label's alpha at distance d under the fade range (0 at or beyond the maximum).
    static f32 alpha_at(const Desc& desc, f32 d);

    const Desc* _desc = nullptr;
    r2d::Font_ref _font;
};

class HudPartClass final : public game::EntityImpl<HudPart> {
public:
    static HudPartClass& instance();
};

} // namespace tarnel::quarn
