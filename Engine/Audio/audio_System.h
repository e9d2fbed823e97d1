// The audio system: the engine module "AudioSystem", owner of the one audio device.
//
// Contract: start creates the device by its class name ("AudioDeviceAL") from the device class
// registry, initialises it from the "audio" child of the module's node, registers the
// "AudioBuffer" class with the resource cache, reads the three volumes from the module's node
// and starts the music streamer; stop undoes this in reverse (the streamer first) and answers
// the device's shutdown, false without a device. A failed device init makes the system silent:
// start logs the one note "no sound device, the game runs silent" and answers true (the module
// runs); the "AudioBuffer" class is registered and passes over the packages' sounds without a
// line, no volume is read, no music streamer runs, and the device stays, without a listener,
// until stop. With a capture file set before start, the device opens on the loopback output
// and each update renders the frame's time of sound into that file (audio_OutputCapture.h); a
// capture that cannot open leaves the game silent. Main thread.
#pragma once
#include "Core/base/Handle.h"
#include "Core/base/HashTab.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/app/g_Module.h"

#include <memory>
#include <string>

namespace tarnel::audio {

class Buffer;
class Device;
class OutputCapture;

using DeviceFactory = Device* (*)();

// Device factories by the hash of their class name.
HashTab<DeviceFactory>& device_class_registry();
// A new device of the class, keeping the class hash; null without a factory.
Device* create_device(const char* class_name);

class System final : public Module {
public:
    static constexpr const char* Channel = "AudioSystem";

    static System& instance();

    const char* name() const override { return Channel; }
    bool initialize(const da::Node* node) override { return start(node); }
    bool uninitialize() override { return stop(); }
    void update(float milliseconds) override;

    bool start(const da::Node* node);
    bool stop();
    static void register_device_classes();
    // The wave file the sound is rendered into instead of an output device (null or "": none).
    void set_capture_file(const char* path) { _capture_path = path != nullptr ? path : ""; }

    // A new empty buffer of the device (the "AudioBuffer" pool makes its resources with it).
    Buffer* device(const char* resource_name);
    Device* audio_device() const { return _device; }
    // True after a start whose device found no working output.
    bool is_silent() const { return _silent; }
    rc::ResourcePool& buffer_pool();

private:
    System();
    ~System() override;

    const char* _device_class = "AudioDeviceAL";
    Device* _device = nullptr;
    bool _silent = false;
    std::string _capture_path;
    std::unique_ptr<OutputCapture> _capture;
};

// Reads "master_volume", "sfx_volume" and "music_volume" of node, each one present in turn.
void read_volumes(const da::Node* node);

// References to "AudioBuffer" resources through the cache; an empty reference when missing.
struct AudioBuffer {
    static Handle find(const char* name);
    static Handle find_by_id(u32 id);
};

} // namespace tarnel::audio
