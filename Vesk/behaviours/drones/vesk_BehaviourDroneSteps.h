// What the flying drones share: their default weapon, their fixed shot modes, their height window
// and their distance ahead of the player. The drones steer through the entity's "vesk.Movement"
// part and fire through its "vesk.Attack" part, arming both once on their first update.
#pragma once
#include "Core/math/Random.h"
#include "Engine/Game/g_Handle.h"

namespace tarnel::vesk {

// Applies "drone_shot_mode" with the fixed timings of the hover and lurk drones; the generator
// picks the mode when the variable is absent or empty.
void apply_fixed_shot_mode(game::Handle entity, game::Handle attack, Random& random);

namespace drone {

constexpr const char* DefaultWeapon = "r-gun--beam-p1";
// How far the drone is ahead of the player along the track.
f32 ahead_of_player(game::Handle entity);
// The drone's heights: from the level path's height there plus drone_min_y up to 150.
void set_height_window(game::Handle entity, game::Handle movement);

// What every flying drone reads at its start: its attack part, the "drone_movement_speed" and
// "drone_movement_range" variables and one range of its own (50 where the variable is absent).
// The drone arms on its first update, while setup_pending.
struct DroneTuning {
    game::Handle entity = game::InvalidHandle;
    game::Handle attack = game::InvalidHandle;
    f32 movement_range = 5.0f;
    f32 movement_speed = 5.0f;
    f32 range = 50.0f;
    bool setup_pending = false;

    void start(game::Handle drone, const char* range_variable);
};

// The course the hover and lurk drones share: the tuning with "drone_evade_range", arming with the
// fixed shot modes and the movement part's height window on the first update, then one dodge when
// the player comes within the evade range ahead, after which the drone steers no more. Each drone
// brings its own steering and dodge.
struct EvadingCourse : DroneTuning {
    game::Handle movement = game::InvalidHandle; // invalid without the part and after the dodge

    void start(game::Handle drone) { DroneTuning::start(drone, "drone_evade_range"); }
    // steer(movement) on the first update when the part is there, dodge(movement) once the player
    // is within range.
    template <typename Steer, typename Dodge>
    void update(Random& class_random, Steer&& steer, Dodge&& dodge)
    {
        if (setup_pending) {
            if (arm(class_random))
                steer(movement);
            return;
        }
        if (movement != game::InvalidHandle && ahead_of_player(entity) < range) {
            dodge(movement);
            movement = game::InvalidHandle;
        }
    }

private:
    // Arms the drone, applies its shot mode and finds the movement part with its height window;
    // false without the part.
    bool arm(Random& class_random);
};

} // namespace drone

} // namespace tarnel::vesk
