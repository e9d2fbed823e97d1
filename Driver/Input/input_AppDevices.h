// The input system's devices as the application base reads them: keyboard 0, the mice by slot
// and the connected raw pads by device id.
//
// Contract: every call asks the input system afresh (input::system()), so a device created or
// deleted since is seen at the next call; nothing is kept. Main thread only.
#pragma once
#include "Core/app/g_Application.h"

namespace tarnel::input {

class SystemDevices final : public app::InputDevices {
public:
    KeyboardListeners* keyboard() override;
    MouseListeners* mouse(u32 index) override;
    u32 gamepads(u32* ids, u32 capacity) override;
    GamepadListeners* gamepad(u32 device) override;
    bool read_gamepad(u32 device, app::GamepadReading* out) override;
};

} // namespace tarnel::input
