/*
 * Supplies the two callbacks that EvadingCourse runs: a lurk on the arming update and one later
 * dodge, both scaled from the tuning read in start.
 */
#include "Vesk/behaviours/drones/vesk_BehaviourDroneHover.h"

#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk {

void Drone_Hover::start(game::Handle entity)
{
    _course.start(entity);
}

void Drone_Hover::update(f32 dt)
{
    (void)dt;
    const drone::EvadingCourse& c = _course;
    _course.update(
        class_random(),
        [&c](game::Handle movement) {
            ops::call(&BehaviourOps::lurk, movement, c.movement_range, c.movement_speed);
            if (class_random().chance(0.5f))
                ops::call(&BehaviourOps::set_follow_player_height, movement, true);
        },
        [&c](game::Handle movement) {
            // With the default range and speed of 5 the dodge gets 15 and 25.
            ops::call(&BehaviourOps::evade_player, movement, 3.0f * c.movement_range, 5.0f * c.movement_speed);
            ops::call(&BehaviourOps::face_player, movement, 0.1f, 0.65f);
        });
}

} // namespace tarnel::vesk
