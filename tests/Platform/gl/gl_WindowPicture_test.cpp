// The splash's picture context handed to the render device of the same window: the device keeps
// it as its own through the rest of the splash.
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

} // namespace
} // namespace tarnel::test
