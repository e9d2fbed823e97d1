// The behaviours in the held test scene in a real window: rocks spawned and broken, key letters, a
// mine, a rising pickup, a swarm and an ambush.
#include "_MainPC/RealWindowFixture.h"

#ifdef TARNEL_HAVE_X11
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace tarnel::test::real_window;

// ---- the behaviours in the test scene: a rock spawned and held with further fixed steps

namespace {

const char kSceneRockReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-rock.png";

// Where the rock stands on the floor right of the blue box, in shares of the client area.
constexpr double kRockBox[4] = {0.70, 0.25, 0.30, 0.45};

} // namespace

// The breakable rock "rock-1" spawned from the console on the held scene, then 8 more fixed steps
// ("g-steps"): its six pieces stand together right of the blue box.
TEST_F(RealWindow, a_rock_spawned_on_the_held_scene_stands_after_further_steps)
{
    Picture plain;
    const View first = scene_before("test scene before the rock", &plain);
    const View rock = {"rock standing",
                       [](int, int) { return read_png(kSceneRockReference); },
                       24,
                       0.01,
                       [&plain](const Picture& seen) -> std::string {
                           if (plain.width != seen.width || plain.height != seen.height)
                               return "no picture before the rock";
                           const int n = changed_pixels(seen, plain, kRockBox, 24);
                           return n >= 800 ? "" : "no rock stands (" + std::to_string(n) + " pixels changed)";
                       },
                       true,
                       kSceneRockReference,
                       [](Controls& game) { return game.type("g-spawn \"rock-1\" 5 0 4") && game.type("g-steps 8"); },
                       [](const std::string& log) {
                           return logged_lines(log, {"spawned \"rock-1\" at 5 0 4", "running 8 more fixed steps",
                                                     "holding after 38 fixed steps"});
                       }};
    run_held_scene("a rock in the scene", {first, rock});
}


// ---- the behaviours' pictures in the test scene: a rock broken apart, key letters, a mine, a risen
// pickup, a swarm and an ambush

namespace {

const char kBhvRockBroken[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-rock-broken.png";
const char kBhvKeys[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-keys.png";
const char kBhvMineA[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-mine-a.png";
const char kBhvMineB[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-mine-b.png";
const char kBhvMineC[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-mine-c.png";
const char kBhvMineGone[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-mine-gone.png";
const char kBhvPickup[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-pickup.png";

// Boxes in shares of the client area: the top of the rock's standing stack, the ground the broken
// pieces scatter over, the three letters' band, the mine hovering right of the blue box, what
// stays still meanwhile (the ball and the blue box, the ground right of the mine) and the risen
// pickup's glow.
constexpr double kBhvStackTop[4] = {0.78, 0.44, 0.06, 0.06};
constexpr double kBhvDebrisGround[4] = {0.55, 0.45, 0.45, 0.45};
constexpr double kBhvLetters[4] = {0.35, 0.25, 0.45, 0.35};
constexpr double kBhvMine[4] = {0.66, 0.30, 0.18, 0.28};
constexpr double kBhvStill[2][4] = {{0.40, 0.35, 0.22, 0.25}, {0.85, 0.30, 0.15, 0.35}};
constexpr double kBhvPickupBox[4] = {0.45, 0.10, 0.30, 0.35};

// The mean row of the pixels that differ from the plain scene inside the box; -1 without any.
double bhv_changed_row(const Picture& seen, const Picture& plain, const double r[4])
{
    double rows = 0.0;
    int n = 0;
    for (int j = int(r[1] * seen.height); j < std::min(int((r[1] + r[3]) * seen.height), seen.height); ++j)
        for (int i = int(r[0] * seen.width); i < std::min(int((r[0] + r[2]) * seen.width), seen.width); ++i)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(seen.rgb[(size_t(j) * seen.width + i) * 3 + c]) -
                             int(plain.rgb[(size_t(j) * plain.width + i) * 3 + c])) > 24) {
                    rows += j;
                    ++n;
                    break;
                }
    return n > 0 ? rows / n : -1.0;
}

// The topmost row holding a pixel that differs from the plain scene inside the box; -1 without
// any. A shape that tumbles as it bobs (a spiked mine) moves its mean row less than its edge.
int bhv_top_changed_row(const Picture& seen, const Picture& plain, const double r[4])
{
    for (int j = int(r[1] * seen.height); j < std::min(int((r[1] + r[3]) * seen.height), seen.height); ++j)
        for (int i = int(r[0] * seen.width); i < std::min(int((r[0] + r[2]) * seen.width), seen.width); ++i)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(seen.rgb[(size_t(j) * seen.width + i) * 3 + c]) -
                             int(plain.rgb[(size_t(j) * plain.width + i) * 3 + c])) > 24)
                    return j;
    return -1;
}

// A held view of the behaviours' scene against its committed reference: the console lines, what
// the log must hold and the probes on the grab.
View bhv_view(const char* name, const char* reference, std::vector<std::string> lines, std::vector<std::string> logged,
              std::function<std::string(const Picture&)> check)
{
    return {name,
            [reference](int, int) { return read_png(reference); },
            24,
            0.01,
            std::move(check),
            true,
            reference,
            [lines](Controls& game) {
                for (const std::string& l : lines)
                    if (!game.type(l))
                        return false;
                return true;
            },
            [logged](const std::string& log) {
                for (const std::string& l : logged)
                    if (log.find(l) == std::string::npos)
                        return "no \"" + l + "\" in the log";
                return std::string();
            }};
}


std::string bhv_same_size(const Picture& a, const Picture& b)
{
    return a.width == b.width && a.height == b.height && a.width > 0 ? "" : "no picture before this one";
}


} // namespace

// The rock spawned on the held scene, then broken apart from the console: 40 steps later its
// pieces lie scattered on the ground (the slab's group is the one the debris meets) and its stack
// stands no more.
TEST_F(RealWindow, a_rock_broken_apart_from_the_console_lies_in_pieces_on_the_ground)
{
    Picture plain, standing;
    View rock = bhv_view("rock before it breaks", kSceneRockReference, {"g-spawn \"rock-1\" 5 0 4", "g-steps 8"},
                         {"holding after 38 fixed steps"}, [&](const Picture& seen) -> std::string {
                             if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                                 return why;
                             if (changed_pixels(seen, plain, kBhvStackTop, 24) < 200)
                                 return "no rock stands";
                             standing = seen;
                             return "";
                         });
    // The standing rock's picture is the other block's reference: it is compared, never written.
    rock.reference_file = nullptr;
    const View broken =
        bhv_view("rock broken apart", kBhvRockBroken, {"g-bhv \"rock-1\" \"BreakApart\"", "g-steps 40"},
                 {"\"BreakApart\" sent to 1 entities of type \"rock-1\"", "holding after 78 fixed steps"},
                 [&](const Picture& seen) -> std::string {
                     if (const std::string why = bhv_same_size(seen, standing); !why.empty())
                         return why;
                     const int top = changed_pixels(seen, plain, kBhvStackTop, 24);
                     if (top > 100)
                         return "the rock's stack still stands (" + std::to_string(top) + " pixels of it)";
                     const int pieces = changed_pixels(seen, plain, kBhvDebrisGround, 24);
                     const int moved = changed_pixels(seen, standing, kBhvDebrisGround, 24);
                     if (pieces < 3000 || moved < 3000)
                         return "no pieces scattered on the ground (" + std::to_string(pieces) +
                                " pixels off the plain scene, " + std::to_string(moved) + " off the standing rock)";
                     return "";
                 });
    run_held_scene("a rock broken apart", {scene_before("test scene before the behaviours", &plain), rock, broken});
}

// The key word "SKY" and three key spawners: each places one letter as a Key pickup, drawn as a
// light letter on its see-through ground (no dark boxes over the scene).
TEST_F(RealWindow, three_key_spawners_show_the_letters_of_the_key_word)
{
    Picture plain;
    const View keys = bhv_view(
        "key letters", kBhvKeys,
        {"g-key-word \"SKY\"", "g-spawn \"key-spawner\" -3 3 2", "g-spawn \"key-spawner\" 0 3 2",
         "g-spawn \"key-spawner\" 3 3 2", "g-steps 4"},
        {"key word \"SKY\"", "holding after 34 fixed steps"}, [&](const Picture& seen) -> std::string {
            if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                return why;
            const double(&r)[4] = kBhvLetters;
            int light = 0, dark = 0, dark_before = 0;
            for (int j = int(r[1] * seen.height); j < int((r[1] + r[3]) * seen.height); ++j)
                for (int i = int(r[0] * seen.width); i < int((r[0] + r[2]) * seen.width); ++i) {
                    const uint8_t* p = &seen.rgb[(size_t(j) * seen.width + i) * 3];
                    const uint8_t* q = &plain.rgb[(size_t(j) * plain.width + i) * 3];
                    // The letters' pale yellow: red over blue, brighter than the ground beneath.
                    light += p[0] > p[2] + 25 && p[0] + p[1] + p[2] > q[0] + q[1] + q[2] + 60;
                    dark += p[0] + p[1] + p[2] < 30;
                    dark_before += q[0] + q[1] + q[2] < 30;
                }
            if (light < 3000)
                return "no letters show (" + std::to_string(light) + " letter pixels)";
            if (dark > dark_before + 200)
                return "the letters draw dark boxes (" + std::to_string(dark - dark_before) + " more black pixels)";
            return "";
        });
    run_held_scene("key letters", {scene_before("test scene before the behaviours", &plain), keys});
}

// A mine 2 m over the ground, out of its 10 m reach of the stand-in player at the camera: it
// hovers in view, and 5 and 10 steps later only it (and the scene's own animations) has changed,
// having bobbed and blinked; then the player flies along +z at 20 units/s, comes within its reach
// below it, and the mine bursts and is gone.
TEST_F(RealWindow, a_mine_hovers_in_view_and_bursts_when_the_player_flies_close)
{
    Picture plain;
    // The hovering views' pictures in order: each view's check compares with the one before and
    // keeps its own (a check runs again on every grab until its view shows).
    Picture hovering[3];
    auto hovers = [&](int at) {
        return [&, at](const Picture& seen) -> std::string {
            if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                return why;
            if (changed_pixels(seen, plain, kBhvMine, 24) < 5000)
                return "no mine hovers right of the blue box";
            if (at > 0) {
                const Picture& last = hovering[at - 1];
                if (const std::string why = bhv_same_size(seen, last); !why.empty())
                    return why;
                if (changed_pixels(seen, last, kBhvMine, 24) < 500)
                    return "the mine neither bobbed nor blinked";
                for (const auto& still : kBhvStill)
                    if (const int n = changed_pixels(seen, last, still, 24); n > 50)
                        return "more than the mine changed (" + std::to_string(n) + " pixels)";
            }
            if (at == 2) {
                // Over a quarter and a half of its period the bob moves it whatever its phase: its
                // top edge (the glow's, above the tumbling spikes) by a few rows.
                const int r0 = bhv_top_changed_row(hovering[0], plain, kBhvMine),
                          r1 = bhv_top_changed_row(hovering[1], plain, kBhvMine),
                          r2 = bhv_top_changed_row(seen, plain, kBhvMine);
                const int most = std::max({std::abs(r1 - r0), std::abs(r2 - r0), std::abs(r2 - r1)});
                if (r0 < 0 || r1 < 0 || r2 < 0 || most < 2)
                    return "the mine did not bob (rows " + std::to_string(r0) + ", " + std::to_string(r1) + ", " +
                           std::to_string(r2) + ")";
            }
            hovering[at] = seen;
            return "";
        };
    };
    const View a = bhv_view("mine hovering", kBhvMineA, {"g-spawn \"test-mine\" 3 0 6", "g-steps 8"},
                            {"spawned \"test-mine\" at 3 0 6", "holding after 38 fixed steps"}, hovers(0));
    const View b = bhv_view("mine bobbing", kBhvMineB, {"g-steps 5"}, {"holding after 43 fixed steps"}, hovers(1));
    const View c = bhv_view("mine bobbing on", kBhvMineC, {"g-steps 5"}, {"holding after 48 fixed steps"}, hovers(2));
    const View gone =
        bhv_view("mine burst", kBhvMineGone, {"g-player-speed 20", "g-steps 10"},
                 {"player speed 20", "holding after 58 fixed steps"}, [&](const Picture& seen) -> std::string {
                     if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                         return why;
                     const int n = changed_pixels(seen, plain, kBhvMine, 24);
                     return n < 100 ? "" : "the mine is still there (" + std::to_string(n) + " pixels)";
                 });
    run_held_scene("a mine", {scene_before("test scene before the behaviours", &plain), a, b, c, gone});
}

// A dropped pickup spawned 9 m under the ground rises 12 to 15 m out of its spawn point: ten steps
// later its glow stands above the ground over its spot.
TEST_F(RealWindow, a_dropped_pickup_rises_out_of_its_spawn_point)
{
    Picture plain;
    const View risen = bhv_view("pickup risen", kBhvPickup, {"g-spawn \"test-pickup\" -1 -9 6", "g-steps 10"},
                                {"spawned \"test-pickup\" at -1 -9 6", "holding after 40 fixed steps"},
                                [&](const Picture& seen) -> std::string {
                                    if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                                        return why;
                                    const int n = changed_pixels(seen, plain, kBhvPickupBox, 24);
                                    return n >= 800 ? "" : "no pickup rose (" + std::to_string(n) + " pixels)";
                                });
    run_held_scene("a risen pickup", {scene_before("test scene before the behaviours", &plain), risen});
}

// The encounters ahead of the stand-in player flying along +z at 30 units/s, their draws seeded
// by their handles (so each run repeats them). The swarm's twenty squids (their paths starting 100
// to 160 m above its point) stream down through it toward the camera: two grabs 10 steps apart
// differ along their paths. The ambush's row of
// four drops from the top of the frame: 4 steps later it hangs lower.
namespace {

const char kBhvSwarmA[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-swarm-a.png";
const char kBhvSwarmB[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-swarm-b.png";
const char kBhvAmbushA[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-ambush-a.png";
const char kBhvAmbushB[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-ambush-b.png";

// Where only the encounters' enemies change the scene (the animated sign, the figure and the
// emitter's smoke left out), and the sky band the ambush drops through.
constexpr double kBhvOpenView[2][4] = {{0.0, 0.0, 0.68, 0.40}, {0.78, 0.0, 0.22, 0.70}};
constexpr double kBhvAmbushBand[4] = {0.10, 0.0, 0.55, 0.26};

int bhv_changed_open(const Picture& a, const Picture& b)
{
    return changed_pixels(a, b, kBhvOpenView[0], 24) + changed_pixels(a, b, kBhvOpenView[1], 24);
}

} // namespace

TEST_F(RealWindow, a_swarm_streams_its_enemies_down_past_the_camera)
{
    Picture plain, first;
    const View a = bhv_view(
        "swarm streaming", kBhvSwarmA, {"g-spawn \"test-swarm\" -12 2 22 146", "g-player-speed 30", "g-steps 60"},
        {"spawned \"test-swarm\" at -12 2 22 turned 146", "player speed 30", "holding after 90 fixed steps"},
        [&](const Picture& seen) -> std::string {
            if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                return why;
            const int n = bhv_changed_open(seen, plain);
            if (n < 800)
                return "no swarm in view (" + std::to_string(n) + " pixels)";
            first = seen;
            return "";
        });
    const View b = bhv_view("swarm streaming on", kBhvSwarmB, {"g-steps 10"}, {"holding after 100 fixed steps"},
                            [&](const Picture& seen) -> std::string {
                                if (const std::string why = bhv_same_size(seen, first); !why.empty())
                                    return why;
                                const int n = bhv_changed_open(seen, first);
                                return n >= 2000 ? "" : "the swarm did not move on (" + std::to_string(n) + " pixels)";
                            });
    run_held_scene("a swarm", {scene_before("test scene before the behaviours", &plain), a, b});
}

TEST_F(RealWindow, an_ambush_row_drops_from_the_top_of_the_frame)
{
    Picture plain;
    double dropping_row = -1.0;
    const View a = bhv_view("ambush dropping", kBhvAmbushA,
                            {"g-spawn \"test-ambush3\" -8 0 12", "g-player-speed 30", "g-steps 21"},
                            {"spawned \"test-ambush3\" at -8 0 12", "holding after 51 fixed steps"},
                            [&](const Picture& seen) -> std::string {
                                if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                                    return why;
                                const int n = changed_pixels(seen, plain, kBhvAmbushBand, 24);
                                if (n < 800)
                                    return "no ambush at the top of the frame (" + std::to_string(n) + " pixels)";
                                dropping_row = bhv_changed_row(seen, plain, kBhvAmbushBand);
                                return "";
                            });
    const View b = bhv_view("ambush row", kBhvAmbushB, {"g-steps 4"}, {"holding after 55 fixed steps"},
                            [&](const Picture& seen) -> std::string {
                                if (const std::string why = bhv_same_size(seen, plain); !why.empty())
                                    return why;
                                const double row = bhv_changed_row(seen, plain, kBhvAmbushBand);
                                if (!(dropping_row >= 0.0 && row >= dropping_row + 5.0))
                                    return "the row did not drop (rows " + std::to_string(dropping_row) + " then " +
                                           std::to_string(row) + ")";
                                return "";
                            });
    run_held_scene("an ambush", {scene_before("test scene before the behaviours", &plain), a, b});
}

#endif // TARNEL_HAVE_X11
