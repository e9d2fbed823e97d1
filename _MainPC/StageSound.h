// The sound of the test scene: the package "Sound" (the sounds the scene's entities play) and one
// humming machine spawned from its prototype beside the camera; the audio listener follows the
// stage's camera. The music is the application's dynamic music player's.
//
// Contract: set_up after the game world started and the camera was placed (it puts the listener
// on the camera); without a working audio device it logs one note and the stage stays silent.
// follow after every move of the camera. tear_down kills the machine, before the game world
// stops. Main thread only.
#pragma once
#include "Core/base/Handle.h"

namespace tarnel::cam {
class Camera;
}

namespace tarnel::vesk {

class StageSound {
public:
    static constexpr const char* Channel = "StageSound";
    static constexpr const char* PackageName = "Sound.tp2";
    static constexpr const char* MachineType = "hum-machine";
    static constexpr const char* MachinePrototype = "config/entity/hum-machine.tc";
    // Where the machine stands: this far along the camera's right axis.
    static constexpr float MachineOffset = 3.0f;

    // app_dir: the executable's folder, where the package and the prototype lie.
    void set_up(const cam::Camera& camera, const char* app_dir);
    void follow(const cam::Camera& camera);
    // The machine spawned beside the camera (again, for a new run of the stage once every entity
    // was killed); nothing without a working audio device.
    void spawn_machine(const cam::Camera& camera);
    void tear_down();

private:
    Handle _machine = InvalidHandle;
};

} // namespace tarnel::vesk
