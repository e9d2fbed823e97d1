/*
 * Sets up and moves the one listener and drives the sound layers each frame. The listener is
 * fetched anew through the audio system at every use, so that system has to be started first;
 * while there is no valid listener, the setters do nothing and still answer true. Camera updates
 * enter through update_listener, which derives the velocity from the position of the call before.
 * The frame update reads the position back from the listener and hands it to the 3D sounds and
 * then to the 2D ones.
 */
#include "Engine/Audio/audio_World3D.h"

#include "Core/base/CoreObject.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/math/Math.h"
#include "Engine/Audio/audio_BufferSet.h"
#include "Engine/Audio/audio_Device.h"
#include "Engine/Audio/audio_Listener.h"
#include "Engine/Audio/audio_Scene.h"
#include "Engine/Audio/audio_Sound.h"
#include "Engine/Audio/audio_Sound3D.h"
#include "Engine/Audio/audio_System.h"

namespace tarnel::audio {

namespace {

void register_volume_enums()
{
    struct Item {
        const char* type;
        u32 value;
        const char* name;
    };
    static const Item items[] = {
        {"audio.AmbientSound3D.VolumeType", 1, "Sphere"}, {"audio.AmbientSound3D.VolumeType", 2, "Box"},
        {"audio.AmbientMusic3D.VolumeType", 0, "None"},   {"audio.AmbientMusic3D.VolumeType", 1, "Sphere"},
        {"audio.AmbientMusic3D.VolumeType", 2, "Box"},
    };
    // The table repeats the type name in each row, so the type is registered at its first row and
    // skipped after that: the three AmbientMusic3D rows give one type with three items. A later
    // start registers the items again.
    for (const Item& i : items) {
        if (!da::Enum::is_registered(i.type))
            da::Enum::register_type(i.type);
        da::Enum::register_item(i.type, i.value, i.name);
    }
}

} // namespace

World3D& World3D::instance()
{
    static World3D* world = new World3D();
    return *world;
}

Listener* World3D::listener() const
{
    Device* device = System::instance().audio_device();
    Listener* l = device != nullptr ? device->listener() : nullptr;
    // A listener that exists but is not valid counts as none, so callers need only the null test.
    return l != nullptr && l->is_valid() ? l : nullptr;
}

bool World3D::start(const da::Node* node)
{
    AudioScene::register_class();
    // Called for its effect: the first call makes the manager, and the result is not needed.
    SourceManager::instance();
    Listener* l = listener();
    _tracked = false;
    _last_position = Vector3();
    float gain = 1.0f;
    // Puts the default back after a failed read, whatever that read left in gain.
    if (node == nullptr || !da::Utility::get_float(node, "master_gain", &gain))
        gain = 1.0f;
    // Stored before the listener test, so master_gain() answers the configured value in a silent
    // run too. A configured 1.5 is kept as 1.0.
    _master_gain = Mathf::clamp(gain, 0.0f, 1.0f);
    // A silent game (said once by the audio system) has no listener to set up: the world runs
    // without one and plays nothing.
    if (l == nullptr)
        return System::instance().is_silent();
    set_master_gain(gain);
    set_listener_position(Vector3());
    set_listener_velocity(Vector3());
    // Until the first camera update the listener faces +z with +y up (a zero forward vector
    // gives the library no orientation at all).
    set_listener_orientation(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f));
    // Not null here, because the listener found above came from this same device.
    Device* device = System::instance().audio_device();
    device->set_doppler_factor(1.0f);
    device->set_doppler_velocity(1.0f);
    device->set_speed_of_sound(343.3f);
    device->set_distance_model(DistanceInverseClamped);
    device->enable_distance_model(true);
    register_volume_enums();
    AudioBufferSet::register_class();
    return true;
}

bool World3D::stop()
{
    AudioScene::unregister_class();
    _tracked = false;
    AudioBufferSet::unregister_class();
    // The pooled sounds go before the manager releases the sources; the answer of that release
    // becomes the answer of stop.
    SoundPool::destroy_all();
    return SourceManager::instance().release();
}

void World3D::update(float milliseconds)
{
    Listener* l = listener();
    if (l == nullptr)
        return;
    Vector3 at;
    l->position(&at);
    // The 3D sounds take their step in seconds, so a 16 ms frame arrives as 0.016.
    update_sounds_3d(0.001f * milliseconds, at);
    update_sounds(at);
}

bool World3D::update_listener(const ListenerView* camera)
{
    return update_listener(camera, float(core::core().game_time()) * 0.001f);
}

bool World3D::update_listener(const ListenerView* camera, float now)
{
    if (listener() == nullptr || camera == nullptr)
        return true;
    // On the first call after a start, dt comes out as 0 and the velocity with it. Otherwise the
    // jump from the origin to the camera's first position would count as movement and be heard as
    // a doppler shift.
    if (!_tracked) {
        _tracked = true;
        _last_position = Vector3();
        _last_time = now;
    }
    const float dt = now - _last_time;
    // A clock that stands still or runs backwards gives factor 0, which means a still listener
    // instead of a division by zero. A move of 0.5 units in 0.02 s gives factor 50 and a speed of
    // 25 units a second.
    const float factor = dt > 0.000001f ? 1.0f / dt : 0.0f;
    set_listener_position(camera->position);
    set_listener_orientation(camera->forward, camera->up);
    set_listener_velocity((camera->position - _last_position) * factor);
    _last_position = camera->position;
    _last_time = now;
    return true;
}

bool World3D::set_master_gain(float gain)
{
    // The clamped value is kept even when there is no listener to send it to.
    _master_gain = Mathf::clamp(gain, 0.0f, 1.0f);
    if (Listener* l = listener())
        l->set_gain(_master_gain);
    return true;
}

bool World3D::set_listener_position(const Vector3& position)
{
    if (Listener* l = listener())
        l->set_position(position);
    return true;
}

bool World3D::set_listener_velocity(const Vector3& velocity)
{
    if (Listener* l = listener())
        l->set_velocity(velocity);
    return true;
}

bool World3D::set_listener_orientation(const Vector3& forward, const Vector3& up)
{
    if (Listener* l = listener())
        l->set_orientation(forward, up);
    return true;
}

} // namespace tarnel::audio
