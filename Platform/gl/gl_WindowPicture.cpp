/*
 * Shows CPU pictures on an SDL window through a GL context held in one static PictureState.
 * present_picture makes that context current, uploads the pixels to a texture, draws or blits them
 * upside down to the window, swaps, and puts the earlier context back. The context then ends in
 * one of two ways: release_picture_context deletes it, or take_picture_context empties the state
 * and passes it on. The flip draw and the stage program builder work on whatever context is
 * current and keep their objects in the caller's FlipDraw, so other GL code can use them too.
 */
#include "Platform/gl/gl_WindowPicture.h"

#include "Core/log/Log.h"
#include "Platform/gl/gl_Api.h"

#include <SDL.h>

namespace tarnel::gl {

namespace {

// The GL names here belong to context and mean nothing in another, so they are reset together with
// it. width and height are the size of texture.
struct PictureState {
    SDL_Window* window = nullptr;
    FlipDraw flip;
    SDL_GLContext context = nullptr;
    GLuint texture = 0;
    GLuint framebuffer = 0;
    u32 width = 0;
    u32 height = 0;
    bool refused = false; // the failure was logged; later calls answer false quietly
};

PictureState& picture_state()
{
    static PictureState state;
    return state;
}

// Makes the picture context current on the window (creating it on first use).
bool picture_make_current(PictureState& s, SDL_Window* window)
{
    // The release resets the same static state that s refers to, so s.context is null afterwards
    // and the creation below runs for the new window.
    if (s.context != nullptr && s.window != window)
        release_picture_context();
    if (s.context == nullptr) {
        // A window without the GL flag does not set refused, so a later call with a GL window can
        // still succeed.
        if (s.refused || (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0)
            return false;
        // SDL makes the new context current as well, which api.load and the calls after it need.
        s.context = SDL_GL_CreateContext(window);
        if (s.context == nullptr || !api.load()) {
            log::warning("WinMain", "no GL context for the splash: %s\n", SDL_GetError());
            if (s.context != nullptr)
                SDL_GL_DeleteContext(s.context);
            s.context = nullptr;
            s.refused = true;
            return false;
        }
        s.window = window;
        // The splash never waits for the display's refresh.
        SDL_GL_SetSwapInterval(0);
        // Made once per context and still empty: picture_texture attaches each new texture to it.
        api.CreateFramebuffers(1, &s.framebuffer);
        return true;
    }
    return SDL_GL_MakeCurrent(window, s.context) == 0;
}

void picture_texture(PictureState& s, u32 width, u32 height)
{
    // TextureStorage2D gives storage of a fixed size, so a picture of another size needs a new
    // texture, while one of the same size reuses the old.
    if (s.texture != 0 && s.width == width && s.height == height)
        return;
    if (s.texture != 0)
        api.DeleteTextures(1, &s.texture);
    api.CreateTextures(GL_TEXTURE_2D, 1, &s.texture);
    api.TextureStorage2D(s.texture, 1, GL_RGBA8, GLsizei(width), GLsizei(height));
    api.NamedFramebufferTexture(s.framebuffer, GL_COLOR_ATTACHMENT0, s.texture, 0);
    s.width = width;
    s.height = height;
}

// Row 0 of the texture at the top: the pixel at GL row y (from the bottom) shows texel row
// height - 1 - y.
const char kFlipFragmentProgram[] = R"(#version 450
layout(binding = 0) uniform sampler2D picture;
layout(location = 0) out vec4 colour;
void main()
{
    const ivec2 size = textureSize(picture, 0);
    colour = texelFetch(picture, ivec2(int(gl_FragCoord.x), size.y - 1 - int(gl_FragCoord.y)), 0);
}
)";

bool flip_program(FlipDraw* f)
{
    if (f->pipeline != 0)
        return true;
    if (f->refused)
        return false;
    // Both stages are tried before either is judged. If one fails, the pipeline stays 0 and the
    // branch below deletes whatever was made.
    f->vs = build_stage_program(GL_VERTEX_SHADER, kFullViewTriangleProgram);
    f->fs = build_stage_program(GL_FRAGMENT_SHADER, kFlipFragmentProgram);
    if (f->vs != 0 && f->fs != 0) {
        api.CreateVertexArrays(1, &f->vao);
        api.CreateProgramPipelines(1, &f->pipeline);
    }
    if (f->pipeline == 0 || f->vao == 0) {
        forget_flip_draw(f);
        // Remembered so that later calls do not compile and log again; forget_flip_draw carries
        // the flag over.
        f->refused = true;
        log::warning("rhi.GL", "the picture program does not build: pictures are blitted to the window\n");
        return false;
    }
    api.UseProgramStages(f->pipeline, GL_VERTEX_SHADER_BIT, f->vs);
    api.UseProgramStages(f->pipeline, GL_FRAGMENT_SHADER_BIT, f->fs);
    return true;
}

} // namespace

// Ids 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3). That triangle covers the whole
// square from -1 to 1, and the parts outside are clipped.
const char kFullViewTriangleProgram[] = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
void main()
{
    gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0, 0.0, 1.0);
}
)";

GLuint build_stage_program(GLenum stage, const char* text)
{
    // Compiles and links in one call. Text that does not compile still yields a program, but with
    // its link status at 0, so the status decides and the failed program is deleted.
    const GLuint program = api.CreateShaderProgramv(stage, 1, &text);
    GLint linked = 0;
    if (program != 0)
        api.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 0)
        return program;
    if (program != 0)
        api.DeleteProgram(program);
    return 0;
}

// Takes a half-built set too, as names still 0 are skipped. The context that owns the objects must
// be current.
void forget_flip_draw(FlipDraw* f)
{
    if (f == nullptr)
        return;
    if (f->pipeline != 0)
        api.DeleteProgramPipelines(1, &f->pipeline);
    if (f->vs != 0)
        api.DeleteProgram(f->vs);
    if (f->fs != 0)
        api.DeleteProgram(f->fs);
    if (f->vao != 0)
        api.DeleteVertexArrays(1, &f->vao);
    const bool refused = f->refused;
    *f = FlipDraw{};
    f->refused = refused;
}

bool draw_flipped(FlipDraw* f, GLuint texture, u32 width, u32 height)
{
    // flip_program comes last, so nothing is compiled for arguments that are refused anyway.
    if (f == nullptr || texture == 0 || width == 0 || height == 0 || !flip_program(f))
        return false;
    api.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    api.BindProgramPipeline(f->pipeline);
    // The vertex array holds no attributes, but a core profile draws nothing without one bound.
    api.BindVertexArray(f->vao);
    api.BindTextureUnit(0, texture);
    api.Disable(GL_SCISSOR_TEST);
    api.Disable(GL_CULL_FACE);
    api.Disable(GL_DEPTH_TEST);
    api.Disable(GL_STENCIL_TEST);
    api.Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    api.Disable(GL_FRAMEBUFFER_SRGB);
    api.Disablei(GL_BLEND, 0);
    api.ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    api.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    api.ViewportIndexedf(0, 0.0f, 0.0f, f32(width), f32(height));
    api.DrawArrays(GL_TRIANGLES, 0, 3);
    return true;
}

bool present_picture(void* window, const void* pixels, u32 width, u32 height, u32 pitch)
{
    // pitch must be a multiple of 4 because GL takes the row length in pixels: a pitch of 2624
    // bytes is 656 pixels, of which a picture 640 wide uses the first 640.
    if (window == nullptr || pixels == nullptr || width == 0 || height == 0 || pitch < width * 4 || pitch % 4 != 0)
        return false;
    PictureState& s = picture_state();
    SDL_Window* w = static_cast<SDL_Window*>(window);
    // Read before picture_make_current, which changes what is current.
    SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    if (!picture_make_current(s, w))
        return false;

    picture_texture(s, width, height);
    api.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    api.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(pitch / 4));
    api.TextureSubImage2D(s.texture, 0, 0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // Back to the default, so that a later upload in this context does not take over this
    // picture's pitch.
    api.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    int dw = 0, dh = 0;
    // The draw copies texel to pixel and so needs equal sizes. For other sizes, or when the draw
    // is refused, the blit scales, and its target rows running from dh to 0 turn the picture over.
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    if (dw <= 0 || dh <= 0) {
        dw = int(width);
        dh = int(height);
    }
    // The picture's top row is its first; GL's first row is the bottom one.
    if (u32(dw) != width || u32(dh) != height || !draw_flipped(&s.flip, s.texture, width, height))
        api.BlitNamedFramebuffer(s.framebuffer, 0, 0, 0, GLint(width), GLint(height), 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                                 GL_NEAREST);
    SDL_GL_SwapWindow(w);

    // With no context current before, none is left current now.
    if (previous != nullptr)
        SDL_GL_MakeCurrent(previous_window, previous);
    else
        SDL_GL_MakeCurrent(w, nullptr);
    return true;
}

void* take_picture_context(void* window)
{
    PictureState& s = picture_state();
    if (s.context == nullptr || s.window != window)
        return nullptr;
    SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    // The queries and deletions below act on the current context, so it has to be this one.
    if (SDL_GL_MakeCurrent(s.window, s.context) != 0)
        return nullptr;
    // Only a context such as the device makes for itself is handed over: GL 4.5 core, no debug
    // output (a debug device makes its own).
    GLint major = 0, minor = 0, profile = 0, flags = 0;
    api.GetIntegerv(GL_MAJOR_VERSION, &major);
    api.GetIntegerv(GL_MINOR_VERSION, &minor);
    api.GetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    api.GetIntegerv(GL_CONTEXT_FLAGS, &flags);
    // Version 4.6 gives 46 and passes; 4.4 gives 44 and does not.
    if (major * 10 + minor < 45 || (profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0 ||
        (flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0) {
        SDL_GL_MakeCurrent(previous != nullptr ? previous_window : s.window, previous);
        return nullptr;
    }
    if (s.texture != 0)
        api.DeleteTextures(1, &s.texture);
    api.DeleteFramebuffers(1, &s.framebuffer);
    forget_flip_draw(&s.flip);
    void* context = s.context;
    const bool refused = s.refused;
    // Drops the handle without deleting the context, so a later release finds nothing to end. The
    // refusal outlives the reset here, as it does in release_picture_context.
    s = PictureState{};
    s.refused = refused;
    return context;
}

void release_picture_context()
{
    PictureState& s = picture_state();
    if (s.context != nullptr)
        SDL_GL_DeleteContext(s.context); // its texture and framebuffer go with it
    const bool refused = s.refused;
    s = PictureState{};
    s.refused = refused;
}

} // namespace tarnel::gl
