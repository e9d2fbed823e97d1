// Pictures drawn on the CPU (the start-up splash) shown on a GL window through a GL context of
// their own, so that they and the render device's frames reach the same window: a window either
// has SDL's window surface or GL contexts, never both.
//
// Contract: present_picture uploads the picture (4 bytes a pixel, red, green, blue, alpha in
// memory, top row first, pitch bytes a row) and shows it stretched over the window's drawable,
// then swaps. The first call makes the context (with the GL attributes in effect, those of
// prepare_window_attributes); every call restores the context and window that were current
// before it, so a render device running on the same window keeps its own. False (logged once on
// "WinMain") when the window has no GL or the context cannot be made; the caller then uses
// another way. release_picture_context ends the context and its objects; the next
// present_picture makes a new one. One window at a time; main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::gl {

bool present_picture(void* window, const void* pixels, u32 width, u32 height, u32 pitch);
void release_picture_context();

} // namespace tarnel::gl
