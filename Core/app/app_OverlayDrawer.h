// Where the application's debug overlays draw (the debug drawer installs itself; the Debug
// parts' drawer is one of these too): screen texts in the small font and filled screen
// rectangles, in window pixels from the top-left, colours packed RGBA (red in bits 0-7).
#pragma once
#include "Core/base/Types.h"

namespace tarnel::app {

class OverlayDrawer {
public:
    virtual ~OverlayDrawer() = default;
    virtual void use_small_font() = 0;
    virtual void text_2d(f32 x, f32 y, u32 colour, const char* text) = 0;
    virtual void fill_rect_2d(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour) = 0;
};

// The drawer of the overlays; null (the start) draws nothing.
void set_overlay_drawer(OverlayDrawer* drawer);
OverlayDrawer* overlay_drawer();

} // namespace tarnel::app
