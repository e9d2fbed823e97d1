// A pad played through the SDL layer: an SDL virtual game controller whose buttons the test sets,
// its events handed to the window hooks as the window layer hands them, so that the raw-pad
// decoder and whatever reads the pads see the reports a real controller makes. The input host in
// place (input::os()) answers the raw-input calls with the SDL layer's pads.
#pragma once
#include "Driver/Input/input_GamepadRaw.h"
#include "Driver/Input/input_Os.h"
#include "Platform/sdl/input_SdlEvents.h"
#include "Platform/sdl/input_SdlGamepads.h"

#include <SDL.h>

namespace tarnel::test {

// The SDL button of each direction (0 up, 1 right, 2 down, 3 left) and its virtual button.
struct SdlPadDirection {
    SDL_GameControllerButton button;
    u32 vb;
    u32 direction;
    const char* name;
};
inline constexpr SdlPadDirection kSdlPadDirections[4] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, input::vb_Up, 0, "up"},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, input::vb_Right, 1, "right"},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, input::vb_Down, 2, "down"},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, input::vb_Left, 3, "left"},
};

class SdlVirtualPad {
public:
    SdlVirtualPad() = default;
    SdlVirtualPad(const SdlVirtualPad&) = delete;
    SdlVirtualPad& operator=(const SdlVirtualPad&) = delete;
    ~SdlVirtualPad()
    {
        input::sdl::close_pads();
        if (_joystick != nullptr)
            SDL_JoystickClose(_joystick);
        if (_index >= 0)
            SDL_JoystickDetachVirtual(_index);
        if (_started)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    // Starts SDL's controllers, registers the pads with the host and attaches a controller of
    // the vendor and product; false (SDL_GetError says why) when SDL cannot.
    bool attach(u16 vendor = 0x045E, u16 product = 0x028E)
    {
        if (!_started) {
            if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
                return false;
            _started = true;
        }
        const input::RawInputDevice rid[2] = {{1, 5, 0, nullptr}, {1, 4, 0, nullptr}};
        input::os().register_raw_input_devices(rid, 2);
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = "virtual pad";
        _index = SDL_JoystickAttachVirtualEx(&desc);
        if (_index < 0)
            return false;
        _joystick = SDL_JoystickOpen(_index);
        return _joystick != nullptr;
    }
    // Sets the button and hands the events it makes to the hooks.
    void set(SDL_GameControllerButton button, bool down)
    {
        SDL_JoystickSetVirtualButton(_joystick, button, down ? 1 : 0);
        pump();
    }
    // SDL's pending events to the window hooks (the pads' reports as WM_INPUT).
    static void pump()
    {
        SDL_JoystickUpdate();
        SDL_GameControllerUpdate();
        SDL_Event e;
        while (SDL_PollEvent(&e))
            input::sdl::handle_event(e, &input::sdl::dispatch_to_hooks, nullptr);
    }

private:
    bool _started = false;
    int _index = -1;
    SDL_Joystick* _joystick = nullptr;
};

} // namespace tarnel::test
