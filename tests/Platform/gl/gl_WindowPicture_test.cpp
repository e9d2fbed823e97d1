// The splash's picture context handed to the render device of the same window: the device keeps
// it as its own through the rest of the splash. The flipped draw that shows a picture of the
// window's size gives the pixels of the flipping blit whatever state the context was left in.
#include "Platform/gl/gl_WindowPicture.h"

#include "GlTestSupport.h"

#include <SDL.h>

#include <vector>

namespace tarnel::test {
namespace {

// A texture of the device made from known texels reads back the same.
void expect_texels_round_trip(d3d::Device* device)
{
    std::vector<u8> texels(4 * 4 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = u8(i * 7 + 3);
    d3d::Texture2DDesc d;
    d.width = d.height = 4;
    d.format = d3d::Format::B8G8R8A8_UNorm;
    d.bind_flags = d3d::BindShaderResource;
    const d3d::SubresourceData init{texels.data(), 16, 0};
    d3d::Texture2D* t = nullptr;
    ASSERT_FALSE(d3d::failed(device->create_texture2d(d, &init, &t)));
    EXPECT_EQ(read_back(device, t), texels);
    t->release();
}

// The device made on a window that showed a picture takes the picture's context (nothing is left
// to take); it draws and reads back before and after the shell lets the splash's context go and
// after a picture shown once it runs, which makes a context of its own and puts the device's back.
TEST(GlWindowPicture, the_device_keeps_the_context_it_takes_from_the_splash)
{
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    gl::prepare_window_attributes(false);
    SDL_Window* window = SDL_CreateWindow("picture", 0, 0, 32, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    std::vector<u8> red(32 * 16 * 4, 0);
    for (size_t i = 0; i < red.size(); i += 4) {
        red[i] = 255;
        red[i + 3] = 255;
    }
    if (!gl::present_picture(window, red.data(), 32, 16, 32 * 4)) {
        SDL_DestroyWindow(window);
        GTEST_SKIP() << "no GL context for a picture";
    }
    EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr) << "the picture puts back the context current before it";

    d3d::SwapChainDesc desc;
    desc.width = 32;
    desc.height = 16;
    desc.window = window;
    d3d::Device* device = nullptr;
    d3d::SwapChain* chain = nullptr;
    ASSERT_FALSE(d3d::failed(gl::create_device_and_swap_chain(desc, false, &device, &chain))) << gl::last_error();
    keep_gl_drivers_mapped();
    const SDL_GLContext device_context = SDL_GL_GetCurrentContext();
    ASSERT_NE(device_context, nullptr);
    EXPECT_EQ(gl::take_picture_context(window), nullptr) << "the device left the picture's context behind";
    expect_texels_round_trip(device);

    gl::release_picture_context(); // as the shell does when its main loop starts
    EXPECT_EQ(SDL_GL_GetCurrentContext(), device_context);
    expect_texels_round_trip(device);

    EXPECT_TRUE(gl::present_picture(window, red.data(), 32, 16, 32 * 4));
    EXPECT_EQ(SDL_GL_GetCurrentContext(), device_context);
    expect_texels_round_trip(device);
    EXPECT_FALSE(d3d::failed(chain->present(0)));

    gl::release_picture_context();
    EXPECT_EQ(SDL_GL_GetCurrentContext(), device_context);
    expect_texels_round_trip(device);
    chain->release();
    device->release();
    SDL_DestroyWindow(window);
}

// The window's back buffer, bottom row first.
std::vector<u8> read_window(u32 w, u32 h)
{
    using ReadPixels = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    auto read = reinterpret_cast<ReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    std::vector<u8> out(size_t(w) * h * 4, 0);
    if (read != nullptr) {
        gl::api.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        read(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    }
    return out;
}

TEST(GlWindowPicture, the_flipped_draw_shows_the_texels_the_flipping_blit_shows)
{
    constexpr u32 W = 32, H = 16;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    gl::prepare_window_attributes(false);
    SDL_Window* window = SDL_CreateWindow("flip", 0, 0, int(W), int(H), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr || !gl::api.load()) {
        SDL_DestroyWindow(window);
        GTEST_SKIP() << "no GL context";
    }
    // The driver stays mapped once the context goes, so that a leak report names its library.
    keep_gl_drivers_mapped();
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    ASSERT_EQ(u32(dw), W);
    ASSERT_EQ(u32(dh), H);
    // Every texel its own: column, row and a mix of both.
    std::vector<u8> texels(W * H * 4);
    for (u32 y = 0; y < H; ++y)
        for (u32 x = 0; x < W; ++x) {
            u8* t = &texels[(y * W + x) * 4];
            t[0] = u8(x * 8);
            t[1] = u8(y * 16);
            t[2] = u8(x * 5 + y * 11);
            t[3] = 255; // the window may keep no alpha
        }
    GLuint texture = 0, framebuffer = 0;
    gl::api.CreateTextures(GL_TEXTURE_2D, 1, &texture);
    gl::api.TextureStorage2D(texture, 1, GL_RGBA8, GLsizei(W), GLsizei(H));
    gl::api.TextureSubImage2D(texture, 0, 0, 0, GLsizei(W), GLsizei(H), GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl::api.CreateFramebuffers(1, &framebuffer);
    gl::api.NamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
    gl::api.BlitNamedFramebuffer(framebuffer, 0, 0, 0, GLint(W), GLint(H), 0, GLint(H), GLint(W), 0,
                                 GL_COLOR_BUFFER_BIT, GL_NEAREST);
    const std::vector<u8> blitted = read_window(W, H);
    // The blit put row 0 of the texture on top: the window's last row.
    ASSERT_EQ(std::vector<u8>(blitted.end() - W * 4, blitted.end()),
              std::vector<u8>(texels.begin(), texels.begin() + W * 4));

    // State a renderer leaves behind: a small scissor and viewport, blending, a colour mask,
    // culling of the triangle's side, depth and stencil tests, sRGB writes.
    using BlendFunc = void(APIENTRY*)(GLenum, GLenum);
    using CullFace = void(APIENTRY*)(GLenum);
    auto blend_func = reinterpret_cast<BlendFunc>(SDL_GL_GetProcAddress("glBlendFunc"));
    auto cull_face = reinterpret_cast<CullFace>(SDL_GL_GetProcAddress("glCullFace"));
    ASSERT_NE(blend_func, nullptr);
    ASSERT_NE(cull_face, nullptr);
    using ClearColor = void(APIENTRY*)(GLfloat, GLfloat, GLfloat, GLfloat);
    using Clear = void(APIENTRY*)(GLbitfield);
    auto clear_color = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
    ASSERT_NE(clear_color, nullptr);
    ASSERT_NE(clear, nullptr);
    clear_color(0.5f, 0.5f, 0.5f, 0.5f);
    clear(GL_COLOR_BUFFER_BIT);
    ASSERT_NE(read_window(W, H), blitted) << "the window is cleared before the draw";
    gl::api.Enable(GL_SCISSOR_TEST);
    gl::api.ScissorIndexed(0, 2, 2, 4, 4);
    gl::api.ViewportIndexedf(0, 0.0f, 0.0f, 8.0f, 8.0f);
    gl::api.Enablei(GL_BLEND, 0);
    blend_func(GL_ONE, GL_ONE);
    gl::api.ColorMaski(0, GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE);
    gl::api.Enable(GL_CULL_FACE);
    cull_face(GL_FRONT_AND_BACK);
    gl::api.Enable(GL_DEPTH_TEST);
    gl::api.Enable(GL_STENCIL_TEST);
    gl::api.Enable(GL_FRAMEBUFFER_SRGB);
    gl::FlipDraw flip;
    ASSERT_TRUE(gl::draw_flipped(&flip, texture, W, H));
    EXPECT_EQ(read_window(W, H), blitted);
    // The program stays for the next picture of the context.
    const GLuint pipeline = flip.pipeline;
    ASSERT_TRUE(gl::draw_flipped(&flip, texture, W, H));
    EXPECT_EQ(flip.pipeline, pipeline);
    EXPECT_EQ(read_window(W, H), blitted);

    gl::forget_flip_draw(&flip);
    EXPECT_EQ(flip.pipeline, 0u);
    gl::api.DeleteFramebuffers(1, &framebuffer);
    gl::api.DeleteTextures(1, &texture);
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
}

} // namespace
} // namespace tarnel::test
