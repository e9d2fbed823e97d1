// The debug-drawing seam of the effects: world-space lines and wire spheres queued for the frame.
//
// Contract: the debug tools install one sink (set_debug_draw); without one, drawing is dropped.
// The sink is not owned. Colours are packed (red in bits 0-7, alpha in 24-31). Main thread only.
#pragma once
#include "Core/math/Matrix4.h"

namespace tarnel::vfx {

class DebugDraw {
public:
    virtual ~DebugDraw() = default;
    virtual void line_3d(const Vector3& from, const Vector3& to, u32 color) = 0;
    virtual void sphere_3d(const Matrix4& world, float radius, u32 color) = 0;
};

// The installed sink, or null; set_debug_draw answers the previous one.
DebugDraw* debug_draw();
DebugDraw* set_debug_draw(DebugDraw* sink);

} // namespace tarnel::vfx
