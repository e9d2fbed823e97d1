// The engine's test scene in a real window: the splash while the modules start (the loading text and
// progress bar, or a configured logo), then the lit scene against its reference and probes (the sky
// the far fog colour of config/param.tc after the tonemap, also when a scenario's param.tc makes it
// red; a lit face outshines the shadowed ground; the billboard stands out against the sky; the
// skinned tube's tip where its pose puts it); its crates and sparks over fixed steps.
#include "_MainPC/RealWindowFixture.h"

#ifdef TARNEL_HAVE_X11
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace tarnel::test::real_window;

namespace {

// The game's param.tc with the far-plane colour of set-up 0 a saturated red; empty when the
// file does not hold that line.
std::string red_sky_param()
{
    std::string text = read_text(kParamFile);
    const size_t visual = text.find("\n    visual\n");
    const size_t far = visual == std::string::npos ? visual : text.find("far_plane", visual);
    const size_t colour = far == std::string::npos ? far : text.find("color:c = #", far);
    if (colour == std::string::npos)
        return "";
    text.replace(colour + 11, 8, "FF0000FF");
    return text;
}

// Probes only, for windows of another size than the reference's.
const View kSceneProbeView = {"test scene probes",
                              [](int w, int h) {
                                  Picture p(w, h, 0);
                                  p.ignore(0, 0, w, h);
                                  return p;
                              },
                              0,
                              0.0,
                              scene_check,
                              true};

// The sky of a scenario whose param.tc makes set-up 0's far plane red (the other probes expect the
// blue-grey fog).
const View kRedSkyView = {"red sky",
                          [](int w, int h) {
                              Picture p(w, h, 0);
                              p.ignore(0, 0, w, h);
                              return p;
                          },
                          0,
                          0.0,
                          [](const Picture& seen) { return sky_check(seen, sky_colour(red_sky_param())); },
                          true};

// The logo of the logo scenario: red with a yellow square, 400 x 300.
constexpr int kLogoWidth = 400, kLogoHeight = 300;
constexpr uint32_t kLogoRed = 0xFF0000, kLogoYellow = 0xFFFF00;
constexpr int kLogoSquare[4] = {50, 50, 100, 100}; // x, y, width, height

// The logo at the client height, centred, black beside it.
Picture logo_reference(int w, int h)
{
    Picture p(w, h, 0x000000);
    const int dw = int(int64_t(h) * kLogoWidth / kLogoHeight), left = (w - dw) / 2;
    const double scale = double(h) / kLogoHeight;
    p.fill(left, 0, dw, h, kLogoRed);
    p.fill(left + int(kLogoSquare[0] * scale), int(kLogoSquare[1] * scale), int(kLogoSquare[2] * scale),
           int(kLogoSquare[3] * scale), kLogoYellow);
    return p;
}

// Writes the logo as a BMP file with SDL's writer, the format the shell loads logos from.
bool write_logo(const std::filesystem::path& path)
{
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kLogoWidth, kLogoHeight, 24, SDL_PIXELFORMAT_RGB24);
    if (s == nullptr)
        return false;
    const SDL_Rect square{kLogoSquare[0], kLogoSquare[1], kLogoSquare[2], kLogoSquare[3]};
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0xFF, 0, 0));
    SDL_FillRect(s, &square, SDL_MapRGB(s->format, 0xFF, 0xFF, 0));
    const bool ok = SDL_SaveBMP(s, path.c_str()) == 0;
    SDL_FreeSurface(s);
    return ok;
}

// The scenario with the splash of the last progress report held for the grab (a logo's too).
Scenario with_splash_held(Scenario scenario)
{
    scenario.splash_held = true;
    return scenario;
}

const Scenario kScenarios[] = {
    with_splash_held({"loading text",
                      nullptr,
                      nullptr,
                      {{"splash", splash_reference, 8, 0.001, splash_check}, kSceneView},
                      {kSceneSteps}}),
    // The logo stays on screen through the splash's hold.
    with_splash_held(
        {"logo",
         "config { application { visualization_fps_limit = 60 logo { image = \"logo.bmp\" duration = 10 } }\n"
         "         video { window { width = 640 height = 400 } } }\n",
         [](const std::filesystem::path& dir) { return write_logo(dir / "logo.bmp"); },
         {{"logo", logo_reference, 8, 0.01, nullptr}, kSceneProbeView},
         {kSceneSteps}}),
    {"red sky from param.tc",
     "config { application { visualization_fps_limit = 60 }\n"
     "         video { window { width = 640 height = 400 } } }\n",
     [](const std::filesystem::path& dir) {
         const std::string text = red_sky_param();
         // Red after the tonemap too: no green, no blue.
         const uint32_t sky = sky_colour(text);
         if (text.empty() || (sky & 0xFFFFu) != 0 || (sky >> 16) == 0) {
             std::fprintf(stderr, "the red set-up gives the sky #%06X\n", unsigned(sky));
             return false;
         }
         std::ofstream(dir / "config/param.tc", std::ios::binary | std::ios::trunc) << text;
         return true;
     },
     {kRedSkyView},
     {kSceneSteps}},
};

// The mean row of the falling crates' yellow pixels (red and green alike, blue low) in the part of
// the picture they fall through (the right half below the glow's orange); -1 when none shows.
double crate_row(const Picture& p)
{
    double sum = 0;
    int n = 0;
    for (int j = p.height * 16 / 100; j < p.height; ++j)
        for (int i = p.width / 2; i < p.width; ++i) {
            const uint8_t* px = &p.rgb[(size_t(j) * p.width + i) * 3];
            const int r = px[0], g = px[1], b = px[2];
            if (b < 40 && r - b > 40 && g - b > 32 && g * 100 >= r * 65 && g <= r + 10) {
                sum += j;
                ++n;
            }
        }
    return n > 20 ? sum / n : -1.0;
}

} // namespace


TEST_F(RealWindow, the_crates_fall_and_rest_and_the_sparks_keep_moving)
{
    const int steps[] = {2, 18, 40, 44};
    Picture at[4];
    for (int k = 0; k < 4; ++k) {
        at[k] = held_scene(d, server.display, steps[k]);
        ASSERT_GT(at[k].width, 0) << "no still picture after " << steps[k] << " fixed steps";
    }
    const double row[4] = {crate_row(at[0]), crate_row(at[1]), crate_row(at[2]), crate_row(at[3])};
    for (int k = 0; k < 4; ++k)
        EXPECT_GE(row[k], 0.0) << "no crate seen after " << steps[k] << " steps";
    EXPECT_GT(row[1], row[0] + 5.0) << "the crates are not lower on screen after 18 steps than after 2";
    EXPECT_NEAR(row[3], row[2], 0.5) << "the crates still move after 40 steps";
    // The emitter's sparks change between two pictures of the resting scene.
    const double sparks[4] = {0.22, 0.66, 0.22, 0.3};
    EXPECT_GT(changed_pixels(at[2], at[3], sparks, 24), 30) << "the particle area did not change";
}

TEST_F(RealWindow, shows_the_splash_then_the_stage_on_an_x_server)
{
    for (const Scenario& scenario : kScenarios)
        run_scenario(d, server.display, scenario);
}

#else

TEST(RealWindow, shows_the_splash_then_the_stage_on_an_x_server)
{
    GTEST_SKIP() << "built without the X11 client library (Debian's libx11-dev), so no window can be grabbed";
}

#endif
