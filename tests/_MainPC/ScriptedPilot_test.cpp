// The sighted pilot's senses, apart from a run: what a view shows it, which moment it acts on,
// and where it expects its mount to be after the keys it held.
#include "_MainPC/ScriptedPilot.h"

#include "Core/math/Frustum.h"
#include "Core/math/Math.h"
#include "Core/math/Vector3.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tarnel::Frustum;
using tarnel::Vector3;
using tarnel::vesk::ScriptedPilot;

// A chase view as the mission's: from 2 above and 7 behind the origin, looking along +z, 75 by
// 50 degrees, its far plane far beyond the fog.
struct ChaseView {
    Frustum frustum;
    Vector3 forward{0.0f, 0.0f, 1.0f};
    ChaseView()
    {
        Frustum::BuildDesc d;
        d.position = Vector3(0.0f, 2.0f, -7.0f);
        d.up = Vector3(0.0f, 1.0f, 0.0f);
        d.right = Vector3(1.0f, 0.0f, 0.0f);
        d.forward = forward;
        d.near_dist = 1.0f;
        d.far_dist = 5000.0f;
        d.h_fov = 75.0f * tarnel::Mathf::Pi / 180.0f;
        d.v_fov = 50.0f * tarnel::Mathf::Pi / 180.0f;
        frustum.build_planes(d);
    }
};

} // namespace

// A thing shows once it is inside the view and its near side is nearer than the fog's far plane
// (90 here); behind the camera, off to a side, far above the view or in the fog it does not.
TEST(PilotSight, a_thing_shows_inside_the_view_and_nearer_than_the_fog)
{
    const ChaseView v;
    struct Case {
        Vector3 at;
        bool shows;
    };
    const Case cases[] = {
        {{0.0f, 1.0f, 40.0f}, true},   // ahead on the track
        {{0.0f, 1.0f, 83.0f}, true},   // its near side short of the fog's end (centre 90 from the eye)
        {{0.0f, 1.0f, 90.0f}, false},  // wholly in the fog
        {{0.0f, 1.0f, -12.0f}, false}, // behind the camera
        {{60.0f, 1.0f, 20.0f}, false}, // beside the view
        {{0.0f, 60.0f, 30.0f}, false}, // high above the view (a boss fighting far above the mount)
        {{-4.0f, 2.5f, 10.0f}, true},  // near, a little aside
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptedPilot::in_sight(v.frustum, v.forward, 90.0f, c.at, 1.5f), c.shows)
            << c.at.x << ", " << c.at.y << ", " << c.at.z;
}

// The pilot acts on the newest moment that is a quarter of a second old: at 33 ms frames the one
// eight frames back, at 160 ms two frames back; until a moment is that old, the oldest it has
// (which the pilot does not act on); across the ring's wrap the same.
TEST(PilotSight, the_moment_acted_on_is_the_newest_a_quarter_of_a_second_old)
{
    struct Case {
        float step;
        unsigned frames;
        float seen; // the game time of the moment picked
    };
    const Case cases[] = {
        {0.033f, 20, 0.033f * 12}, {0.160f, 10, 0.160f * 8}, {0.033f, 3, 0.033f}, {0.016f, 100, 0.016f * 84}};
    for (const Case& c : cases) {
        std::vector<ScriptedPilot::Sight> ring(ScriptedPilot::SightRing);
        unsigned newest = 0, count = 0;
        float now = 0.0f;
        for (unsigned i = 1; i <= c.frames; ++i) {
            now = c.step * float(i);
            newest = count == 0 ? 0 : (newest + 1) % ring.size();
            count = count < ring.size() ? count + 1 : unsigned(ring.size());
            ring[newest].time = now;
        }
        const ScriptedPilot::Sight* s =
            ScriptedPilot::delayed(ring.data(), unsigned(ring.size()), count, newest, now, ScriptedPilot::Latency);
        ASSERT_NE(s, nullptr);
        EXPECT_NEAR(s->time, c.seen, 1e-4f) << c.step << " s frames, " << c.frames << " of them";
    }
    EXPECT_EQ(ScriptedPilot::delayed(nullptr, ScriptedPilot::SightRing, 0, 0, 1.0f, ScriptedPilot::Latency), nullptr);
}

// Under a held key the mount's speed across grows at MountPull up to MountSlide and without it
// falls back to none; the place it comes to after a key held 0.32 s and let go for 0.32 s is the
// same whether the time goes by in 32 or in 160 ms steps.
TEST(PilotSight, the_mount_carried_on_under_the_keys_does_not_depend_on_the_step)
{
    auto carried = [](int steps) {
        const float step = 0.32f / float(steps);
        float x = 0.0f, v = 0.0f;
        for (int i = 0; i < steps; ++i)
            ScriptedPilot::carry(x, v, 1, step);
        const float held = v;
        for (int i = 0; i < steps; ++i)
            ScriptedPilot::carry(x, v, 0, step);
        return std::vector<float>{x, held, v};
    };
    const std::vector<float> fine = carried(10), coarse = carried(2);
    EXPECT_NEAR(fine[1], ScriptedPilot::MountPull * 0.32f, 1e-3f);
    EXPECT_NEAR(coarse[1], fine[1], 1e-3f);
    EXPECT_NEAR(fine[2], 0.0f, 1e-4f);
    EXPECT_NEAR(coarse[2], 0.0f, 1e-4f);
    EXPECT_NEAR(coarse[0], fine[0], 1e-3f);
    EXPECT_GT(fine[0], 1.0f);
    // A long hold stops at the most it slides.
    float x = 0.0f, v = 0.0f;
    ScriptedPilot::carry(x, v, -1, 2.0f);
    EXPECT_EQ(v, -ScriptedPilot::MountSlide);
}
