// quarn::EngineAdapters: the engine's side of the player controls' seams, shared by the shared
// layer's player control and the game's flight control (their seam tables point here; tests put
// their own functions in instead).
//
// Contract: the input devices of the input system (null when it has none of that kind or index),
// a convex sweep of a collision object through the physics world (false without a world, an object
// or a hit), and a world event posted (delivered after the part updates) or sent to the listeners
// at once. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/Vector3.h"

namespace tarnel::game {
class Event;
}
namespace tarnel::input {
class Gamepad;
class Keyboard;
class Mouse;
} // namespace tarnel::input
namespace tarnel::phys {
class CollisionObject;
}

namespace tarnel::quarn {

// Where a sweep stopped: the object hit, the point and the surface normal there (the one record of
// the engine's sweep, the player control's and the flight control's seams).
struct SweepHit {
    phys::CollisionObject* object = nullptr;
    Vector3 point;
    Vector3 normal;
};

class EngineAdapters {
public:
    static bool key_down(u32 key);
    // The share of [from, to] of the frame (fractions) the key was held (input::Keyboard::held_share).
    static f32 key_held(u32 key, f32 from, f32 to);
    static input::Keyboard* keyboard();
    static input::Gamepad* gamepad(i32 id);
    static input::Mouse* mouse(u32 index);

    static bool sweep(phys::CollisionObject* object, const Vector3& from, const Vector3& to, u32 mask, SweepHit* out);

    static void post_event(const game::Event& e);
    static void notify_event(const game::Event& e);
};

} // namespace tarnel::quarn
