// Pictures drawn on the CPU (the start-up splash) shown on a GL window through a GL context of
// their own until the window's render device takes it, so that they and the render device's
// frames reach the same window: a window either has SDL's window surface or GL contexts, never
// both.
//
// Contract: present_picture uploads the picture (4 bytes a pixel, red, green, blue, alpha in
// memory, top row first, pitch bytes a row) and shows it stretched over the window's drawable,
// then swaps. The first call makes the context (with the GL attributes in effect, those of
// prepare_window_attributes); every call restores the context and window that were current
// before it, so a render device running on the same window keeps its own. False (logged once on
// "WinMain") when the window has no GL or the context cannot be made; the caller then uses
// another way. release_picture_context ends the context and its objects; the next
// present_picture makes a new one. take_picture_context hands the context of the window's
// pictures to the render device of that window, so that the window has one GL context and the
// driver compiles its presenting blit once: the picture's objects are deleted, the context is
// left current and belongs to the caller from then on (release_picture_context ends nothing of
// it, a later present_picture makes a context of its own); null, changing nothing, when no
// picture context is on that window or it is not GL 4.5 core without debug output. One window
// at a time; main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Platform/gl/gl_Api.h"

namespace tarnel::gl {

bool present_picture(void* window, const void* pixels, u32 width, u32 height, u32 pitch);
void release_picture_context();
void* take_picture_context(void* window);

// Shows level 0 of a 2D texture of width x height texels, row 0 on top, on the default
// framebuffer of the current context, of the same size: each pixel the texel of its place, as a
// flipping blit of equal sizes copies it (no conversion, whatever the framebuffer's sRGB state).
// It draws one triangle with a program of its own, which the driver compiles like the program of
// any draw (a software rasterizer's disk cache keeps it across runs, where it compiles the blit
// anew in every run). It leaves the default framebuffer bound for drawing, texture unit 0 holding
// the texture, its own program pipeline and vertex array bound, and scissor, culling, depth, stencil,
// blending, alpha to coverage and sRGB writes off, the colour mask all on, polygons filled and
// viewport 0 over the picture: a caller with state of its own applies it again. The program is
// made at the first use in a context and kept in programs (one per context; it goes with the
// context); false, logged once, when it cannot be built (the caller blits then).
struct FlipDraw {
    GLuint vs = 0, fs = 0, pipeline = 0, vao = 0;
    bool refused = false;
};
bool draw_flipped(FlipDraw* programs, GLuint texture, u32 width, u32 height);

// The vertex stage of the draws that cover the whole viewport (the flipped picture above, the
// render device's fill of wide targets): one triangle from vertex ids 0..2, no vertex data.
extern const char kFullViewTriangleProgram[];
// A separable program of one stage from its text; 0 (nothing left behind) when it does not build.
GLuint build_stage_program(GLenum stage, const char* text);
// Deletes the objects of programs in the current context (their context's), keeping a refusal.
void forget_flip_draw(FlipDraw* programs);

} // namespace tarnel::gl
