/*
 * Brings the one audio device up and down and ties the resource cache to it. A package load
 * reaches the pool here, which asks the system for a fresh buffer from the device, while the
 * AudioBuffer lookups go through the cache and come back as handles. The silent flag is the state
 * they share: start sets it when the device or the capture fails to open, and both the pool and
 * the lookups test it before they make or look up a buffer.
 */
#include "Engine/Audio/audio_System.h"

#include "Core/log/Assert.h"
#include "Core/log/Log.h"
#include "Core/base/Name.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Engine/Audio/audio_Buffer.h"
#include "Engine/Audio/audio_DeviceAL.h"
#include "Engine/Audio/audio_GainRegistry.h"
#include "Engine/Audio/audio_MusicStreamOGG.h"
#include "Engine/Audio/audio_OutputCapture.h"

namespace tarnel::audio {

namespace {

// The pool of the "AudioBuffer" class: its buffers come from the audio system's device.
class BufferPool final : public rc::ResourcePool {
public:
    const ShortName& class_name() const override { return _class_name; }
    bool construct(const char* name, const char* package, io::InputStream* in) override
    {
        // A silent game passes over the sounds of its packages: none is made, none is missed.
        if (System::instance().is_silent())
            return true;
        Buffer* made = System::instance().device(name);
        // Without a device no buffer comes back, and the load answers false before enter_loaded
        // could be handed a null.
        return made != nullptr && enter_loaded(made, package, in);
    }
    void destroy_resource(const HString& name) override
    {
        // A silent run entered no buffer under this name, so there is nothing for the base pool to
        // remove.
        if (!System::instance().is_silent())
            rc::ResourcePool::destroy_resource(name);
    }

private:
    ShortName _class_name{BufferClassName};
};

} // namespace

HashTab<DeviceFactory>& device_class_registry()
{
    // Built on the first call, so a factory can be added before anything else here has run.
    static HashTab<DeviceFactory> registry(8, mem::tmp_mem());
    return registry;
}

Device* create_device(const char* class_name)
{
    const u32 hash = core::hash_string(class_name);
    const DeviceFactory* factory = device_class_registry().find_value(hash);
    // A class without an entry and an entry holding a null factory both give no device.
    Device* device = factory != nullptr && *factory != nullptr ? (*factory)() : nullptr;
    if (device != nullptr)
        device->class_hash = hash;
    return device;
}

System::System() = default;
System::~System() = default;

System& System::instance()
{
    // Allocated once and never deleted: no destructor runs at exit, so stop is what shuts the
    // device down and frees it.
    static System* system = new System();
    return *system;
}

rc::ResourcePool& System::buffer_pool()
{
    static BufferPool pool;
    return pool;
}

void System::register_device_classes()
{
    device_class_registry().insert(core::hash_string(DeviceAL::ClassName), DeviceAL::create);
}

Buffer* System::device(const char* resource_name)
{
    TARNEL_ASSERT_MSG(_device, "audiodevice");
    return _device != nullptr ? _device->create_buffer(resource_name) : nullptr;
}

bool System::start(const da::Node* node)
{
    register_device_classes();
    _device = create_device(_device_class);
    if (_device == nullptr) {
        log::error(Channel, "failed to create audio-device\n");
        return false;
    }
    log::note(Channel, "created \"%s\" AudioDevice\n", _device_class);
    const da::Node* audio = node != nullptr ? node->find_child("audio") : nullptr;
    _silent = false;
    // The class hash stands in for a run-time type check: the cast is made only on a match, and a
    // device of another class leaves al null.
    DeviceAL* al =
        _device->class_hash == core::hash_string(DeviceAL::ClassName) ? static_cast<DeviceAL*>(_device) : nullptr;
    // The loopback opener has to be in place before init, the call that brings the device up.
    if (!_capture_path.empty() && al != nullptr)
        al->set_opener(DeviceOpener{OutputCapture::open_loopback, OutputCapture::loopback_attributes()});
    bool ready = _device->init(audio);
    if (ready && !_capture_path.empty()) {
        _capture = std::make_unique<OutputCapture>();
        // The capture needs the sample rate of an initialised device, so it opens after init. A
        // capture path with a device that is not a DeviceAL ends here too, as a silent run.
        ready = al != nullptr && _capture->open(_capture_path.c_str(), _device->sample_rate());
        if (!ready) {
            _capture.reset();
            _device->shutdown();
        }
    }
    if (!ready) {
        // The game goes on without sound: said once, and its sounds are passed over quietly.
        log::note(Channel, "no sound device, the game runs silent\n");
        _silent = true;
        rc::cache().register_class(&buffer_pool());
        return true;
    }
    rc::cache().register_class(&buffer_pool());
    read_volumes(node);
    start_music_streamer();
    return true;
}

void System::update(float milliseconds)
{
    // The cast holds because start keeps a capture only when the device is a DeviceAL.
    if (_capture != nullptr && _device != nullptr)
        _capture->render(static_cast<DeviceAL*>(_device)->al_device(), milliseconds);
}

bool System::stop()
{
    // The streamer and the capture both work on the device, so they end while it still exists; the
    // buffer class then leaves the cache before the shutdown.
    stop_music_streamer();
    _capture.reset();
    if (_device == nullptr)
        return false;
    rc::cache().unregister_class(&buffer_pool());
    const bool ok = _device->shutdown();
    delete _device;
    _device = nullptr;
    _silent = false;
    return ok;
}

void read_volumes(const da::Node* node)
{
    if (node == nullptr)
        return;
    // The three reads share v, and each setter runs only when its own key was found. With only
    // "master_volume" = 0.5 present, the other two volumes stay as they were instead of taking
    // 0.5.
    float v = 0.0f;
    if (da::Utility::get_float(node, "master_volume", &v))
        set_master_volume(v);
    if (da::Utility::get_float(node, "sfx_volume", &v))
        set_sfx_volume(v);
    if (da::Utility::get_float(node, "music_volume", &v))
        set_music_volume(v);
}

namespace {

// The class is registered while the system runs. Without a device (the one line of a silent
// start) a sound's buffer is none, asked for without a line for each sound.
bool buffer_class_registered()
{
    return rc::cache().find_class(ShortName(BufferClassName).id()) != nullptr;
}

} // namespace

Handle AudioBuffer::find(const char* name)
{
    if (!buffer_class_registered() || System::instance().is_silent())
        return InvalidHandle;
    rc::Resource* r = rc::cache().find_resource(ShortName(BufferClassName), HString(name));
    // The cast relies on BufferPool::construct, which enters nothing but buffers made by the
    // device.
    return r != nullptr ? static_cast<Buffer*>(r)->handle() : InvalidHandle;
}

Handle AudioBuffer::find_by_id(u32 id)
{
    if (!buffer_class_registered() || System::instance().is_silent())
        return InvalidHandle;
    rc::Resource* r = rc::cache().find_resource_by_id(ShortName(BufferClassName), id);
    return r != nullptr ? static_cast<Buffer*>(r)->handle() : InvalidHandle;
}

} // namespace tarnel::audio
