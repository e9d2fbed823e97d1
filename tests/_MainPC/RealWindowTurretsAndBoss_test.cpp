// The lightning turrets' bolts, the boss and the ground and multi turrets on the held test scene in a
// real window.
#include "_MainPC/RealWindowFixture.h"

#ifdef TARNEL_HAVE_X11
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace tarnel::test::real_window;

// ---- the lightning turrets' bolts and the boss Cubex-1 spawned on the held scene

namespace {

const char kSceneLightningReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-lightning.png";
const char kSceneBossReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-boss.png";

// The sky above the two bolts, and where the boss hovers, in shares of the client area.
constexpr double kNearBoltSky[4] = {0.62, 0.02, 0.10, 0.07};
constexpr double kFarBoltSky[4] = {0.36, 0.02, 0.08, 0.10};
constexpr double kBossBox[4] = {0.05, 0.0, 0.35, 0.42};
// The scene's beacon in the sky: it turns to its next frame with the steps.
constexpr double kBeaconSky[4] = {0.68, 0.08, 0.10, 0.17};
// The share of the picture from the top that shows only the sky and what hangs in it.
constexpr double kSkyShare = 0.25;

// The bolt's column in the rectangle over the picture before it: the mean gain of red and of blue
// there, the mean of each row's largest gain of green (the red is clipped at full light at the
// band's soft edges already), and the largest fall of any channel (an additive bolt only adds
// light).
struct BoltGain {
    double red = 0.0, green = 0.0, blue = 0.0;
    int darkest = 0;
};
BoltGain bolt_gain(const Picture& seen, const Picture& plain, const double r[4])
{
    BoltGain g;
    // The column is the run of pixels whose red rose most, one per picture row.
    int rows = 0;
    for (int j = int(r[1] * seen.height); j < std::min(int((r[1] + r[3]) * seen.height), seen.height); ++j) {
        int best = -1000, at = -1, green = 0;
        for (int i = int(r[0] * seen.width); i < std::min(int((r[0] + r[2]) * seen.width), seen.width); ++i) {
            const size_t k = (size_t(j) * seen.width + i) * 3;
            for (int c = 0; c < 3; ++c)
                g.darkest = std::max(g.darkest, int(plain.rgb[k + c]) - int(seen.rgb[k + c]));
            green = std::max(green, int(seen.rgb[k + 1]) - int(plain.rgb[k + 1]));
            const int red = int(seen.rgb[k]) - int(plain.rgb[k]);
            if (red > best) {
                best = red;
                at = i;
            }
        }
        if (at < 0)
            continue;
        const size_t k = (size_t(j) * seen.width + at) * 3;
        g.red += double(seen.rgb[k]) - double(plain.rgb[k]);
        g.green += green;
        g.blue += double(seen.rgb[k + 2]) - double(plain.rgb[k + 2]);
        ++rows;
    }
    if (rows > 0) {
        g.red /= rows;
        g.green /= rows;
        g.blue /= rows;
    }
    return g;
}

} // namespace

// Two lightning turrets "LightningTurret-1" spawned from the console on the held scene, one ahead
// of the camera and one far away: each bolt rises red from its socket out of the frame, adds
// light to the sky (additive) and the far one is fainter. Then the boss "Cubex-1" with the
// stand-in player flying at 20: it hovers, rolls, turns toward the player and fires its beams.
// The turrets stand on the ground they find below them. Every spot of the scene's own ground is
// near enough for a bolt to reach the top of the picture's range over the sky (the shaded target
// holds no more than full light, whatever is added), so the far turret stands on a second,
// unseen slab 30 m down and about 140 m from the camera (opacity about 0.17): its bolt rises
// from beyond the ground's far edge. The slab is laid a fixed step before the turrets: the ground
// probe finds a body only once the physics world has stepped with it.
// The near bolt's red is clipped at full light; its green tells how much it adds. Its turret
// stands 28.4 from the camera, whose far plane is 186.8 off: the fade gives 1 - 28.4 / 166.8 =
// 0.83, and the bolt adds 0.83 x 0.212 of full light to the sky's green (0.82 of full, +14 in the
// picture). A turret whose ground probe misses falls to the probe's floor 110 down and fades by
// its distance from there (0.29 for the near one, +5), as the bolts did before the scene's slab
// joined the ground group.
TEST_F(RealWindow, lightning_bolts_and_the_boss_on_the_held_scene)
{
    Picture plain, bolts;
    const View first = scene_before("test scene before the lightning", &plain);
    // The far slab draws nothing: the sky over the scene's ground stays as it was a step before,
    // but for the beacon, whose frame moves on with the step.
    const View far_ground = {
        "unseen ground far beyond the scene",
        [&plain](int, int) {
            Picture sky = plain;
            if (sky.width > 0) {
                sky.ignore(0, int(kSkyShare * sky.height), sky.width, sky.height);
                sky.ignore(int(kBeaconSky[0] * sky.width), int(kBeaconSky[1] * sky.height),
                           int(kBeaconSky[2] * sky.width), int(kBeaconSky[3] * sky.height));
            }
            return sky;
        },
        4,
        0.001,
        nullptr,
        true,
        nullptr,
        [](Controls& game) { return game.type("g-spawn \"ground\" -82 -30.5 90") && game.type("g-steps 1"); },
        [](const std::string& log) {
            return logged_lines(log, {"spawned \"ground\" at -82 -30.5 90", "holding after 31 fixed steps"});
        }};
    const View lightning = {
        "lightning bolts",
        [](int, int) { return read_png(kSceneLightningReference); },
        24,
        0.01,
        [&plain, &bolts](const Picture& seen) -> std::string {
            if (plain.width != seen.width || plain.height != seen.height)
                return "no picture before the bolts";
            const BoltGain near = bolt_gain(seen, plain, kNearBoltSky), far = bolt_gain(seen, plain, kFarBoltSky);
            char why[200];
            std::snprintf(why, sizeof(why),
                          "near bolt red %+.1f green %+.1f blue %+.1f, far bolt red %+.1f blue %+.1f, darkest %d",
                          near.red, near.green, near.blue, far.red, far.blue, std::max(near.darkest, far.darkest));
            if (!(near.red > 15.0 && near.red > 2.0 * near.blue))
                return std::string("the near bolt is not a red column over the sky: ") + why;
            if (!(near.green > 10.0 && near.green < near.red))
                return std::string("the near bolt does not add the light its fade gives: ") + why;
            if (!(far.red > 4.0 && far.red < 0.8 * near.red))
                return std::string("the far bolt is not a fainter red column: ") + why;
            if (std::max(near.darkest, far.darkest) > 4)
                return std::string("a bolt darkens the sky (not additive): ") + why;
            bolts = seen;
            return "";
        },
        true,
        kSceneLightningReference,
        [](Controls& game) {
            return game.type("g-spawn \"LightningTurret-1\" -3 0 16") &&
                   game.type("g-spawn \"LightningTurret-1\" -82 -30 90") && game.type("g-steps 4");
        },
        [](const std::string& log) {
            return logged_lines(log, {"spawned \"LightningTurret-1\" at -3 0 16",
                                      "spawned \"LightningTurret-1\" at -82 -30 90", "holding after 35 fixed steps"});
        }};
    const View boss = {
        "boss hovering and firing",
        [](int, int) { return read_png(kSceneBossReference); },
        24,
        0.01,
        [&bolts](const Picture& seen) -> std::string {
            if (bolts.width != seen.width || bolts.height != seen.height)
                return "no picture before the boss";
            const int n = changed_pixels(seen, bolts, kBossBox, 24);
            return n >= 1500 ? "" : "no boss hovers (" + std::to_string(n) + " pixels changed)";
        },
        true,
        kSceneBossReference,
        [](Controls& game) {
            return game.type("g-spawn \"Cubex-1\" -18 5 8") && game.type("g-player-speed 20") &&
                   game.type("g-steps 90");
        },
        [](const std::string& log) {
            return logged_lines(log, {"spawned \"Cubex-1\" at -18 5 8", "holding after 125 fixed steps"});
        }};
    run_held_scene("lightning and the boss", {first, far_ground, lightning, boss});
}


// ---- the ground turret "Turret-1" and the floating "MultiTurret-1" on the held scene

namespace {

const char kSceneTurretReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-turret.png";
const char kSceneRocketsReference[] = TARNEL_SOURCE_DIR "/tests/data/e2e/scene-turret-rockets.png";

// Where the ground turret stands and where the multi-turret floats, in shares of the client area.
constexpr double kTurretBox[4] = {0.48, 0.28, 0.06, 0.09};
constexpr double kMultiTurretBox[4] = {0.25, 0.09, 0.08, 0.06};

} // namespace

// A ground turret and a multi-turret spawned from the console in open view on the held scene
// (not behind the crates or the beacon): both bodies show. Then the stand-in player flies at 20:
// the turret turns its head toward it and the multi-turret rises.
TEST_F(RealWindow, the_ground_turret_and_the_multi_turret_show_on_the_held_scene)
{
    Picture plain, standing;
    const View first = scene_before("test scene before the turrets", &plain);
    const View turrets = {
        "turrets standing",
        [](int, int) { return read_png(kSceneTurretReference); },
        24,
        0.01,
        [&plain, &standing](const Picture& seen) -> std::string {
            if (plain.width != seen.width || plain.height != seen.height)
                return "no picture before the turrets";
            const int turret = changed_pixels(seen, plain, kTurretBox, 24);
            const int multi = changed_pixels(seen, plain, kMultiTurretBox, 24);
            if (turret < 150)
                return "no ground turret stands in view (" + std::to_string(turret) + " pixels changed)";
            if (multi < 300)
                return "no multi-turret floats in view (" + std::to_string(multi) + " pixels changed)";
            standing = seen;
            return "";
        },
        true,
        kSceneTurretReference,
        [](Controls& game) {
            return game.type("g-spawn \"Turret-1\" -14 0 22") && game.type("g-spawn \"MultiTurret-1\" -28 0 20") &&
                   game.type("g-steps 4");
        },
        [](const std::string& log) {
            return logged_lines(log, {"spawned \"Turret-1\" at -14 0 22", "spawned \"MultiTurret-1\" at -28 0 20",
                                      "holding after 34 fixed steps"});
        }};
    const View rockets = {"turret firing rockets",
                          [](int, int) { return read_png(kSceneRocketsReference); },
                          24,
                          0.01,
                          [&standing](const Picture& seen) -> std::string {
                              if (standing.width != seen.width || standing.height != seen.height)
                                  return "no picture of the turrets standing";
                              const int head = changed_pixels(seen, standing, kTurretBox, 24);
                              if (head < 30)
                                  return "the turret did not turn (" + std::to_string(head) + " pixels changed)";
                              return "";
                          },
                          true,
                          kSceneRocketsReference,
                          [](Controls& game) { return game.type("g-player-speed 20") && game.type("g-steps 40"); },
                          [](const std::string& log) { return logged_lines(log, {"holding after 74 fixed steps"}); }};
    run_held_scene("ground turret and multi-turret", {first, turrets, rockets});
}

#endif // TARNEL_HAVE_X11
