// The debug views over the test scene in a real window: the collision shapes, the sound spheres and
// the developer dashboard.
#include "_MainPC/RealWindowFixture.h"

#ifdef TARNEL_HAVE_X11
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <X11/keysym.h>

using namespace tarnel::test::real_window;

namespace {

// ---- the debug views over the test scene

const char kDebugViewsReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/debug-views.png";

// The top front edge of the crate right of the ball, beside the range sphere's line that crosses
// it, in shares of the client area: its collision box's wire lies on it.
constexpr double kCrateTopEdge[4] = {0.690, 0.783, 0.035, 0.010};

// Pixels of the playing sound's range sphere, drawn cyan over everything (no scene colour is
// that green and blue with so little red).
int range_sphere_pixels(const Picture& p)
{
    int n = 0;
    for (size_t i = 0; i < size_t(p.width) * p.height; ++i)
        n += p.rgb[i * 3] < 100 && p.rgb[i * 3 + 1] > 180 && p.rgb[i * 3 + 2] > 180;
    return n;
}

// The crate's top edge pixels off the plain scene's colour by more than the reference's tolerance.
int crate_edge_changed(const Picture& seen)
{
    const Picture plain = read_png(kSceneReference);
    if (plain.width != seen.width || plain.height != seen.height)
        return -1;
    return changed_pixels(seen, plain, kCrateTopEdge, 24);
}

// The crate's top edge shows the wire of its shape (a line of some 40 pixels at 1280 x 720).
std::string crate_edge_wired(const Picture& seen)
{
    const int n = crate_edge_changed(seen);
    return n >= 20 ? "" : "the crate's top edge shows no wire (" + std::to_string(n) + " pixels changed)";
}

// The crate's top edge as in the plain scene, no sphere.
std::string crate_edge_plain(const Picture& seen)
{
    const int n = crate_edge_changed(seen), spheres = range_sphere_pixels(seen);
    if (n < 0 || n > 2)
        return "the crate's top edge is not as in the plain scene (" + std::to_string(n) + " pixels changed)";
    return spheres == 0 ? "" : "a range sphere is drawn (" + std::to_string(spheres) + " pixels)";
}

// The shapes' wire on the crate's edge and the humming machine's range sphere (its lines cross
// the view: some 4,900 pixels at 1280 x 720, too few for the reference's share alone).
std::string shapes_and_spheres(const Picture& seen)
{
    const std::string why = crate_edge_wired(seen);
    if (!why.empty())
        return why;
    const int n = range_sphere_pixels(seen);
    return n >= 1000 ? "" : "no range sphere drawn (" + std::to_string(n) + " pixels)";
}

// The shapes' wire on the crate's edge, no sphere.
std::string shapes_only(const Picture& seen)
{
    const std::string why = crate_edge_wired(seen);
    if (!why.empty())
        return why;
    const int n = range_sphere_pixels(seen);
    return n == 0 ? "" : "a range sphere is drawn (" + std::to_string(n) + " pixels)";
}

// The plain scene, its crate's edge probed too.
View plain_scene_view()
{
    View v = kSceneView;
    v.check = [](const Picture& seen) {
        const std::string why = scene_check(seen);
        return why.empty() ? crate_edge_plain(seen) : why;
    };
    return v;
}

// The physics shapes and the sound's range spheres switched on from the console.
const View kDebugViewsOn = {
    "debug views",
    [](int, int) { return read_png(kDebugViewsReference); },
    24,
    0.01,
    shapes_and_spheres,
    true,
    kDebugViewsReference,
    [](Controls& game) {
        return game.type("g-debug-view \"phys-shapes\" 1") && game.type("g-debug-view \"sound-spheres\" 1");
    },
    [](const std::string& log) {
        return logged_lines(log, {"debug view \"phys-shapes\" on", "debug view \"sound-spheres\" on"});
    }};
// Off again: the scene as without them.
const View kDebugViewsOff = {
    "debug views off",
    [](int, int) { return read_png(kSceneReference); },
    24,
    0.01,
    crate_edge_plain,
    true,
    nullptr,
    [](Controls& game) {
        return game.type("g-debug-view \"phys-shapes\" 0") && game.type("g-debug-view \"sound-spheres\" 0");
    },
    [](const std::string& log) {
        return logged_lines(log, {"debug view \"phys-shapes\" off", "debug view \"sound-spheres\" off"});
    }};

} // namespace

TEST_F(RealWindow, the_debug_views_draw_the_collision_shapes_and_sound_spheres_over_the_scene)
{
    const Scenario views = {
        "debug views", nullptr, nullptr, {plain_scene_view(), kDebugViewsOn, kDebugViewsOff}, {kSceneSteps}};
    run_scenario(d, server.display, views);
}

namespace {

// ---- the developer dashboard

const char kDashboardReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/dashboard.png";
const char kDashboardShapesReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/dashboard-shapes.png";
const char kDashboardRowReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/dashboard-row2.png";
const char kDashboardClosedReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/dashboard-closed.png";

// The dashboard's root panel at the top-left, in pixels at any window size: rows 18 pixels apart
// from y 9, the selected one outlined in the selection colour, whose left side is the column x 8.
constexpr uint32_t kOutline = 0x8E6C19;
constexpr int kPanelRows = 4;

// The row outlined; -1 when none is, -2 when more than one.
int outlined_row(const Picture& p)
{
    int row = -1;
    for (int k = 0; k < kPanelRows; ++k)
        if (p.count(8, 9 + 18 * k + 1, 1, 15, kOutline, 12) == 15)
            row = row == -1 ? k : -2;
    return row;
}

// The panel shows with that row outlined.
std::function<std::string(const Picture&)> panel_with_row(int row)
{
    return [row](const Picture& seen) {
        const int outlined = outlined_row(seen);
        if (outlined == row)
            return std::string();
        return "row " + std::to_string(row) + " is not the one outlined (" + std::to_string(outlined) + ")";
    };
}

// No panel: the top-left corner as in the plain scene.
std::string no_panel(const Picture& seen)
{
    const Picture plain = read_png(kSceneReference);
    const double corner[4] = {0.0, 0.0, 170.0 / seen.width, 100.0 / seen.height};
    if (plain.width != seen.width || plain.height != seen.height || changed_pixels(seen, plain, corner, 24) > 0)
        return "the top-left corner is not as in the plain scene";
    return "";
}

// A view after keys tapped through the X server, against its reference.
View dashboard_view(const char* name, const char* reference, std::initializer_list<KeySym> keys,
                    std::function<std::string(const Picture&)> check,
                    std::function<std::string(const std::string&)> logged = nullptr)
{
    const std::vector<KeySym> in_order(keys);
    return {name,
            [reference](int, int) { return read_png(reference); },
            24,
            0.01,
            std::move(check),
            true,
            reference,
            [in_order](Controls& game) { return game.tap(in_order); },
            std::move(logged)};
}

} // namespace

TEST_F(RealWindow, the_dashboard_opens_on_back_quote_through_the_x_server)
{
    if (!XKeys(d).available())
        GTEST_SKIP() << kNoXTest;
    const Scenario dashboard = {
        "dashboard",
        nullptr,
        nullptr,
        {plain_scene_view(), dashboard_view("dashboard", kDashboardReference, {XK_grave}, panel_with_row(0)),
         dashboard_view(
             "dashboard phys-shapes on", kDashboardShapesReference, {XK_Return},
             [](const Picture& seen) {
                 const std::string why = panel_with_row(0)(seen);
                 return why.empty() ? shapes_only(seen) : why;
             },
             [](const std::string& log) { return logged_lines(log, {"debug view \"phys-shapes\" on"}); }),
         dashboard_view("dashboard second row", kDashboardRowReference, {XK_KP_2}, panel_with_row(1)),
         // The shapes stay on with the dashboard closed.
         dashboard_view("dashboard closed", kDashboardClosedReference, {XK_Escape},
                        [](const Picture& seen) {
                            const std::string why = no_panel(seen);
                            return why.empty() ? shapes_only(seen) : why;
                        })},
        {kSceneSteps}};
    run_scenario(d, server.display, dashboard);
}

#endif // TARNEL_HAVE_X11
