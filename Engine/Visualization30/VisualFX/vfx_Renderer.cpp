// The debug-drawing seam and the "Debug" renderer.
#include "Engine/Visualization30/VisualFX/vfx_DebugDraw.h"
#include "Engine/Visualization30/VisualFX/vfx_Renderers.h"

namespace tarnel::vfx {

namespace {
// Returns the function-local static by reference, so set_debug_draw can assign through the call.
DebugDraw*& sink()
{
    static DebugDraw* s = nullptr;
    return s;
}
} // namespace

DebugDraw* debug_draw()
{
    return sink();
}

// Hands back the previous sink so a caller can put it back afterwards; nothing is deleted here.
// Null switches the debug drawing off.
DebugDraw* set_debug_draw(DebugDraw* s)
{
    DebugDraw* old = sink();
    sink() = s;
    return old;
}

void DebugRenderer::register_elements(Data::Layout& layout)
{
    age_at = i32(layout.element(SemAge, 0, UShort, 1));
    pos_at = i32(layout.element(SemPosition, 0, Float, 3));
}

void DebugRenderer::render(const RecordRange& range, const RenderContext& ctx)
{
    DebugDraw* d = debug_draw();
    if (d == nullptr || range.begin == nullptr)
        return;
    static const Matrix4 identity;
    const Matrix4& w = ctx.world != nullptr ? *ctx.world : identity;
    // The axes come from the world matrix even when positions are not in host space.
    const Vector3 axes[3] = {w.get_axis_x() * 0.3f, w.get_axis_y() * 0.3f, w.get_axis_z() * 0.3f};
    const u32 colors[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    for (const u8* r = range.begin; r < range.end; r += range.stride) {
        Vector3 p = rec_get<Vector3>(r, pos_at);
        // Host-space records hold positions relative to the effect, so they need the world matrix
        // before drawing.
        if (ctx.host_space)
            p = Vector3::transformed(p, w);
        for (int i = 0; i < 3; ++i)
            d->line_3d(p, p + axes[i], colors[i]);
    }
}

} // namespace tarnel::vfx
