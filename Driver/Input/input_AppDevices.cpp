/*
 * Looks devices up in the input system and passes on the address of the listeners they expose, or
 * null where the system has no such device. Pad state is instead copied into the caller's reading.
 */
#include "Driver/Input/input_AppDevices.h"

#include "Driver/Input/input_Gamepad.h"
#include "Driver/Input/input_Keyboard.h"
#include "Driver/Input/input_Mouse.h"
#include "Driver/Input/input_System.h"

namespace tarnel::input {

KeyboardListeners* SystemDevices::keyboard()
{
    Keyboard* device = system().keyboard(0);
    return device != nullptr ? &device->listeners() : nullptr;
}

MouseListeners* SystemDevices::mouse(u32 index)
{
    Mouse* device = system().mouse(index);
    return device != nullptr ? &device->listeners() : nullptr;
}

u32 SystemDevices::gamepads(u32* ids, u32 capacity)
{
    return system().raw_gamepads(ids, capacity);
}

GamepadListeners* SystemDevices::gamepad(u32 device)
{
    Gamepad* pad = system().raw_gamepad(i32(device));
    return pad != nullptr ? &pad->listeners() : nullptr;
}

// A missing pad returns false before out is touched, so the caller's previous reading stays as it
// was.
bool SystemDevices::read_gamepad(u32 device, app::GamepadReading* out)
{
    Gamepad* pad = system().raw_gamepad(i32(device));
    if (pad == nullptr)
        return false;
    for (u32 vb = 0; vb < vb_Count; ++vb)
        out->buttons[vb] = pad->physical_button(vb);
    // Bit b stands for button b: buttons 0 and 3 held give 0x9.
    out->held = 0;
    for (u32 b = 0; b < Gamepad::ButtonCount; ++b)
        if (pad->button(b))
            out->held |= 1u << b;
    for (u32 s = 0; s < 2; ++s)
        for (u32 a = 0; a < 2; ++a)
            out->sticks[s][a] = pad->stick_axis(s, a);
    return true;
}

} // namespace tarnel::input
