// The OpenGL 4.5 core render device behind the device seam (Platform/d3d11/d3d_Device.h),
// made through SDL2: a window with a GL context (or, headless, SDL_VIDEODRIVER=offscreen on
// EGL), a swap chain whose back buffer is a texture drawn through framebuffer objects and
// blitted to the window at present.
//
// Contract: create_device_and_swap_chain makes both or neither. desc.window is an SDL_Window
// made with SDL_WINDOW_OPENGL after prepare_window_attributes, or null: the device then makes
// a hidden window of desc.width x desc.height of its own. It answers ErrFail (last_error says
// why) when SDL, the window, a GL 4.5 core context or an entry point is missing. Release the
// swap chain before the device; the device ends the context and its own window. One device
// at a time; main thread only. GL entry points are loaded through SDL_GL_GetProcAddress.
#pragma once
#include "Platform/d3d11/d3d_Device.h"

namespace tarnel::gl {

// Asks SDL for GL 4.5 core windows (with a debug context when debug is set), no depth buffer.
void prepare_window_attributes(bool debug);
d3d::Result create_device_and_swap_chain(const d3d::SwapChainDesc& desc, bool debug, d3d::Device** device,
                                         d3d::SwapChain** swap_chain);
// Why the last creation failed ("" after a success).
const char* last_error();

// Where the device puts a whole write of a constant buffer. Ring: a fresh slice of a per-frame
// ring (one persistently mapped buffer, fenced at each present) that no draw recorded before it
// reads, the buffer bound as that slice; InPlace: the buffer's own storage. Auto: the ring, but
// in place on a software rasterizer, where every draw reads its constants while its call runs
// and a binding changed per draw costs more than the write (see GlImmediateContext::init).
enum class ConstantWrites : u8 { Auto, Ring, InPlace };
// Taken by each device made after the call (Auto until then).
void set_constant_writes(ConstantWrites writes);

} // namespace tarnel::gl
