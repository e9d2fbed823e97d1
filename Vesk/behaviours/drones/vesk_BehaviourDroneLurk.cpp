/*
 * Sends a drone off once along the z axis it had at its start, slightly tilted and slowed at
 * random, and leaves arming and the timing of the dodge to EvadingCourse.
 */
#include "Vesk/behaviours/drones/vesk_BehaviourDroneLurk.h"

#include "Core/math/Matrix4.h"
#include "Engine/Game/g_Entity.h"
#include "Vesk/parts/vesk_BehaviourOps.h"

namespace tarnel::vesk {

void Drone_Lurk::start(game::Handle entity)
{
    _course.start(entity);
    // Seeded from the handle, so one handle value repeats its tilt and speed; the class generator
    // serves the shot mode.
    _random.seed(u32(entity));
    Matrix4 m;
    game::GetEntityXform(&m, entity);
    _forward = m.get_axis_z();
}

void Drone_Lurk::update(f32 dt)
{
    (void)dt;
    const drone::EvadingCourse& c = _course;
    _course.update(
        class_random(),
        [this, &c](game::Handle movement) {
            Vector3 d = _forward;
            d.y += _random.range(-0.1f, 0.1f);
            // Takes off up to a quarter: a speed of 5 becomes 3.75 to 5.
            const f32 speed = c.movement_speed - _random.range(0.0f, 0.25f * c.movement_speed);
            ops::call(&BehaviourOps::advance, movement, Vector3::normalized_copy(d), speed);
            ops::call(&BehaviourOps::face_movement, movement, 0.3f);
        },
        [&c](game::Handle movement) {
            ops::call(&BehaviourOps::evade_player, movement, 0.5f * c.movement_range, 0.5f * c.movement_speed);
            ops::call(&BehaviourOps::face_player_level, movement, 0.65f);
        });
}

} // namespace tarnel::vesk
