// The sound of the test scene: the package "Sound" (the sounds the scene's entities play), one
// humming machine spawned from its prototype beside the camera, and the test music streamed from
// its OGG file beside the executable; the audio listener follows the stage's camera.
//
// Contract: set_up after the game world started and the camera was placed (it puts the listener
// on the camera); without a working audio device it logs one note and the stage stays silent.
// follow after every move of the camera. tear_down kills the machine and hands the music stream (with its file) to the music
// worker, before the game world stops. Main thread only.
#pragma once
#include "Core/base/Handle.h"

namespace tarnel::cam {
class Camera;
}

namespace tarnel::io {
class InputStream;
}

namespace tarnel::audio {
class MusicStream;
}

namespace tarnel::vesk {

class StageSound {
public:
    static constexpr const char* Channel = "StageSound";
    static constexpr const char* PackageName = "Sound.tp2";
    static constexpr const char* MachineType = "hum-machine";
    static constexpr const char* MachinePrototype = "config/entity/hum-machine.tc";
    static constexpr const char* MusicFile = "music/test-loop.ogg";
    // Where the machine stands: this far along the camera's right axis.
    static constexpr float MachineOffset = 3.0f;

    // app_dir: the executable's folder, where the package, the prototype and the music lie.
    void set_up(const cam::Camera& camera, const char* app_dir);
    void follow(const cam::Camera& camera);
    void tear_down();

private:
    void start_music(const char* app_dir);

    Handle _machine = InvalidHandle;
    audio::MusicStream* _music = nullptr;
    io::InputStream* _music_in = nullptr;
};

} // namespace tarnel::vesk
