// What a test stage gives the behaviours in place of the mission: a stand-in player that starts
// at the camera and flies along +z at a speed the console sets, the camera's view every update,
// and the console commands "g-player-speed <units/s>", "g-key-word \"<word>\"",
// "g-token-mode <0|1|2>" and "g-bhv \"<type>\" \"<command>\"" (the command goes to the Behaviour
// part of every live entity of that type).
//
// Contract: one stand-in at a time (the commands reach the last one set up; none after its
// tear-down). Bad command words log their usage on "vesk.bhv" and change nothing; a speed that is
// not finite is refused the same way. Main thread only.
#pragma once
#include "Core/math/Frustum.h"
#include "Core/math/Vector3.h"

namespace tarnel::cam {
class Camera;
}

namespace tarnel::vesk {

class BehaviourStandIn {
public:
    // The player at start (the camera's position), the mission's start state.
    void set_up(const Vector3& start);
    // Moves the player by speed × dt along +z, then shares the player and the view.
    void update(f32 dt, const Vector3 axes[3], const Frustum& frustum);
    void update(f32 dt, cam::Camera& camera);
    void tear_down();

    f32 speed = 0.0f;
    Vector3 player{0.0f, 0.0f, 0.0f};

    // The console commands; false when the script environment is not up.
    static bool register_commands();
    // Sends the command to every live entity of the type; answers how many got it.
    static u32 send_to_type(const char* type, const char* command);
};

} // namespace tarnel::vesk
