// The lock-on target selection over a long frame: the camera, carried by the mount, flies sideways
// past a small target ahead, one selection a step, at 1/64 s steps and at 160 ms frames. A target
// the reticle sweeps over during a step is selected as it is at short steps, even when it stands
// beside the reticle at both ends of the step; one the reticle passes far from is selected at
// neither.
#include "Vesk/mission/vesk_MissionAimTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnel::test {
namespace {

using MissionLockOn = MissionAimTest;

TEST_F(MissionLockOn, a_target_the_reticle_sweeps_over_in_a_step_is_selected_at_short_and_long_steps)
{
    const struct {
        const char* what;
        f32 speed;  // metres a second, sideways
        f32 height; // of the target over the camera's path, 30 m ahead
        bool selected;
    } rows[] = {
        {"past at a dash", 25.0f, 0.0f, true},
        {"past at a glide", 10.0f, 0.0f, true},
        {"past at a dash, a little low", 25.0f, -0.5f, true},
        {"past far below it", 25.0f, 3.0f, false},
    };
    for (const auto& row : rows) {
        bool seen[2] = {};
        for (int k = 0; k < 2; ++k) {
            const f32 dt = k == 0 ? 1.0f / 64.0f : 0.16f;
            SCOPED_TRACE(std::string(row.what) + (k == 0 ? ", 1/64 s" : ", 160 ms"));
            kill_spawned();
            const auto fly_to = [&](f32 x) {
                parts->camera.set_axes(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f),
                                       Vector3(x, 0.0f, 0.0f));
                parts->aim.update_targets(aim_input());
            };
            // The camera where the flight starts, before the target is there.
            fly_to(-10.0f);
            parts->aim.targets().resize(0);
            const Handle target = spawn_at(proximity(true, 1.0f, 0.5f), Vector3(0.0f, row.height, 30.0f), "Enemy");
            // From 10 m to the left to 10 m to the right: at 160 ms the steps at 25 m/s stand 2 m
            // to either side of the target, beyond the reach of its lock-on radius on screen.
            for (f32 x = -10.0f; x <= 10.0f; x += row.speed * dt) {
                fly_to(x);
                for (const vesk::MissionAim::Target& t : parts->aim.targets())
                    if (t.selected() && t.kind == vesk::MissionAim::Target::Kind::Primary && t.entity == target)
                        seen[k] = true;
            }
            EXPECT_EQ(seen[k], row.selected);
        }
        EXPECT_EQ(seen[0], seen[1]) << row.what;
    }
    look_along_z();
}

} // namespace
} // namespace tarnel::test
