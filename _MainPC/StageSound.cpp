// The test scene's sound: its package, its humming machine and the listener.
#include "_MainPC/StageSound.h"

#include "Core/base/CharBuffer.h"
#include "Core/log/Log.h"
#include "Core/math/Matrix4.h"
#include "Core/rc/rc_Cache.h"
#include "Engine/Audio/audio_Device.h"
#include "Engine/Audio/audio_System.h"
#include "Engine/Audio/audio_World3D.h"
#include "Engine/Game/g_Entity.h"
#include "Engine/Game/g_EntityPrototype.h"
#include "Engine/Visualization30/cam_Camera.h"

namespace tarnel::vesk {

namespace {

// The device, when it opened an output (a failed init keeps the object but gives no listener).
audio::Device* working_device()
{
    audio::Device* device = audio::System::instance().audio_device();
    return device != nullptr && device->listener() != nullptr ? device : nullptr;
}

} // namespace

void StageSound::set_up(const cam::Camera& camera, const char* app_dir)
{
    // Without an output this returns before the package or the prototype is loaded, and _machine
    // keeps InvalidHandle, which tear_down accepts.
    if (working_device() == nullptr) {
        log::note(Channel, "no audio device, the scene stays silent\n");
        return;
    }
    follow(camera);
    if (!rc::cache().load_package(PackageName))
        log::error(Channel, "package \"%s\" did not load, the scene's sounds are missing\n", PackageName);
    CharBuffer<1024> path;
    // The prototype file is read only while the type is unknown, so a second set_up does not load
    // it again.
    if (!game::HasPrototype(MachineType)) {
        path.format("%s/%s", app_dir, MachinePrototype);
        game::LoadEntityConfig(path.c_str());
    }
    spawn_machine(camera);
}

// The new handle is written over _machine without killing the entity it named, so the earlier
// machine has to be dead before this is called again.
void StageSound::spawn_machine(const cam::Camera& camera)
{
    if (working_device() == nullptr)
        return;
    // With the camera at (0, 2, 0) and its right axis (1, 0, 0), the offset of 3.0 puts the
    // machine at (3, 2, 0).
    const Vector3 where = camera.get_position() + camera.get_right() * MachineOffset;
    const Matrix4 at = Matrix4::make_translation(where.x, where.y, where.z);
    if (game::SpawnEntityAt(&_machine, ShortName(MachineType), at) == InvalidHandle)
        log::error(Channel, "\"%s\" did not spawn\n", MachineType);
}

void StageSound::follow(const cam::Camera& camera)
{
    audio::ListenerView view;
    view.position = camera.get_position();
    view.forward = camera.get_direction();
    view.up = camera.get_up();
    audio::World3D::instance().update_listener(&view);
}

void StageSound::tear_down()
{
    // The machine may already have died with the other entities, so the handle is tested first;
    // clearing it afterwards makes a second call do nothing.
    if (_machine != InvalidHandle && game::IsEntityAlive(_machine))
        game::KillEntity(_machine);
    _machine = InvalidHandle;
}

} // namespace tarnel::vesk
