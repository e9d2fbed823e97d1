// DirectInput 7 on SDL: the system mouse is SDL's mouse, buffered from the motion, button and
// wheel events the event layer feeds it; acquired exclusively it holds the pointer (SDL's
// relative mode) only while the host's hold_pointer asks for it.
#include "Core/mt/mt_Event.h"
#include "Driver/Input/input_DirectInput.h"
#include "Platform/sdl/input_SdlState.h"

#include <SDL.h>

#include <cstring>
#include <new>

namespace tarnel::input {

namespace {

// Upper bound for the DIPROP_BUFFERSIZE value. A larger request is clamped and still succeeds, so
// asking for 5000 records gives a buffer of 1024.
constexpr u32 kSdlSysMouseMaxBuffer = 1024;
constexpr DiResult kSdlDiOtherAppHasPrio = i32(0x80070005u);

// The host configures and reads the device through DirectInputDevice7, while the event functions
// push records, motion and buttons in through SysMouseSink. Buffered records live in a ring and
// the immediate state in _state; reading one leaves the other as it was. Nothing here locks, so
// both sides must run on the same thread.
class SdlSysMouse final : public DirectInputDevice7, public sdl::SysMouseSink {
public:
    // The shared state holds one device pointer, so the newest device takes over the fed events
    // from an earlier one.
    SdlSysMouse() { sdl::sdl_input_state().sys_mouse = this; }
    ~SdlSysMouse() override
    {
        set_relative(false);
        delete[] _records;
        // A newer device may have registered itself since; the comparison keeps an older one from
        // clearing that registration.
        if (sdl::sdl_input_state().sys_mouse == this)
            sdl::sdl_input_state().sys_mouse = nullptr;
    }

    // DirectInputDevice7
    DiResult set_cooperative_level(void* window, u32 flags) override
    {
        // One flag of each pair is required. New flags do not change the pointer hold by
        // themselves; that waits for the next acquire or update_hold.
        if ((flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE)) == 0 ||
            (flags & (DISCL_FOREGROUND | DISCL_BACKGROUND)) == 0)
            return DIERR_INVALIDPARAM;
        _window = static_cast<SDL_Window*>(window);
        _flags = flags;
        return DI_OK;
    }
    DiResult set_data_format(DataFormat format) override
    {
        if (format != DataFormat::mouse)
            return DIERR_INVALIDPARAM;
        _format_set = true;
        return DI_OK;
    }
    DiResult set_event_notification(mt::Event* event) override
    {
        _event = event;
        return DI_OK;
    }
    DiResult set_property(u32 property, u32 how, u32 value) override
    {
        if (how != DIPH_DEVICE)
            return DIERR_INVALIDPARAM;
        switch (property) {
        case DIPROP_BUFFERSIZE: {
            if (value > kSdlSysMouseMaxBuffer)
                value = kSdlSysMouseMaxBuffer;
            // Allocating before freeing keeps the old buffer and its records when memory runs out.
            // Size 0 leaves no buffer, and get_device_data then answers DIERR_NOTBUFFERED. The
            // indexes restart at 0 because the old ones could lie outside a smaller ring.
            DeviceObjectData* records = value ? new (std::nothrow) DeviceObjectData[value] : nullptr;
            if (value && records == nullptr)
                return DIERR_OUTOFMEMORY;
            delete[] _records;
            _records = records;
            _capacity = value;
            _head = _used = 0;
            return DI_OK;
        }
        case DIPROP_AXISMODE:
            if (value != DIPROPAXISMODE_REL && value != DIPROPAXISMODE_ABS)
                return DIERR_INVALIDPARAM;
            _relative_axes = value == DIPROPAXISMODE_REL;
            return DI_OK;
        case DIPROP_CALIBRATIONMODE: return DI_OK;
        default: return DIERR_INVALIDPARAM;
        }
    }
    DiResult get_device_info(DeviceInstance* out) override
    {
        if (out == nullptr)
            return DIERR_INVALIDPARAM;
        std::memset(out, 0, sizeof(*out));
        out->dev_type = DIDEVTYPE_MOUSE | (DIDEVTYPEMOUSE_TRADITIONAL << 8);
        // The copy stops one byte short of the field, so the zero written by memset stays as the
        // terminator.
        std::strncpy(out->product_name, "SDL mouse", sizeof(out->product_name) - 1);
        return DI_OK;
    }
    DiResult acquire() override
    {
        if (!_format_set)
            return DIERR_INVALIDPARAM;
        // A foreground device needs its window to have the keyboard focus; without SDL video or a
        // window the test is skipped. It comes before the already-acquired test, so a repeated
        // acquire also fails while the focus is elsewhere.
        if ((_flags & DISCL_FOREGROUND) && SDL_WasInit(SDL_INIT_VIDEO) && _window != nullptr &&
            SDL_GetKeyboardFocus() != _window)
            return kSdlDiOtherAppHasPrio;
        if (_acquired)
            return 1; // S_FALSE: already acquired
        _acquired = true;
        _lost = false;
        update_hold();
        return DI_OK;
    }
    DiResult unacquire() override
    {
        if (!_acquired)
            return 1;
        _acquired = false;
        set_relative(false);
        return DI_OK;
    }
    DiResult get_device_state(u32 size, void* out) override
    {
        if (!_acquired)
            return _lost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
        if (out == nullptr || size < sizeof(MouseState))
            return DIERR_INVALIDPARAM;
        std::memcpy(out, &_state, sizeof(MouseState));
        // Relative axes report the movement since the previous read, so they restart at 0 here,
        // while absolute axes keep their running sums. Buttons are held state and are not cleared.
        if (_relative_axes)
            _state.x = _state.y = _state.z = 0;
        return DI_OK;
    }
    DiResult get_device_data(DeviceObjectData* out, u32* count) override
    {
        if (count == nullptr)
            return DIERR_INVALIDPARAM;
        if (!_acquired) {
            *count = 0;
            return _lost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
        }
        if (_capacity == 0) {
            *count = 0;
            return DIERR_NOTBUFFERED;
        }
        u32 n = *count < _used ? *count : _used;
        if (out == nullptr)
            n = 0;
        for (u32 i = 0; i < n; ++i) {
            out[i] = _records[_head];
            _head = (_head + 1) % _capacity;
        }
        _used -= n;
        *count = n;
        // The overflow mark is reported by one call and then cleared; the records that did fit are
        // still delivered by that call.
        const bool overflow = _overflow;
        _overflow = false;
        return overflow ? DI_BUFFEROVERFLOW : DI_OK;
    }
    void release() override { delete this; }

    // sdl::SysMouseSink
    bool is_acquired() const override { return _acquired; }
    bool is_exclusive() const override { return (_flags & DISCL_EXCLUSIVE) != 0; }
    void add_record(u32 offset, u32 data, u32 timestamp) override
    {
        if (!_acquired || _capacity == 0)
            return;
        // A full ring keeps its oldest records and drops the new one, without using up a sequence
        // number or signalling the event.
        if (_used == _capacity) {
            _overflow = true;
            return;
        }
        // The write position follows from head and count: with capacity 4, head 3 and 2 records in
        // use, the next one goes to slot (3 + 2) % 4 = 1.
        _records[(_head + _used) % _capacity] = DeviceObjectData{offset, data, timestamp, _sequence++};
        ++_used;
        if (_event != nullptr)
            _event->signal();
    }
    void add_motion(i32 dx, i32 dy, i32 dz) override
    {
        _state.x += dx;
        _state.y += dy;
        _state.z += dz;
    }
    void set_button(u32 button, bool down) override
    {
        if (button < 4)
            _state.buttons[button] = down ? 0x80 : 0;
    }
    void update_hold() override { set_relative(_acquired && is_exclusive() && sdl::sdl_input_state().pointer_hold); }
    // Unlike unacquire, this marks the input as lost, so reads answer DIERR_INPUTLOST until
    // acquire succeeds again, and it discards unread records.
    void lose() override
    {
        if (!_acquired)
            return;
        _acquired = false;
        _lost = true;
        _head = _used = 0;
        set_relative(false);
    }

private:
    void set_relative(bool on)
    {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || _relative == on)
            return;
        // SDL returns 0 on success. A failed switch to relative mode leaves _relative false, so a
        // later update_hold tries again; switching off is recorded whatever SDL answers.
        if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0 || !on)
            _relative = on;
    }

    SDL_Window* _window = nullptr;
    u32 _flags = 0;
    bool _format_set = false;
    bool _acquired = false;
    bool _lost = false;
    bool _relative = false;
    bool _relative_axes = true;
    bool _overflow = false;
    mt::Event* _event = nullptr;
    DeviceObjectData* _records = nullptr;
    u32 _capacity = 0;
    u32 _head = 0;
    u32 _used = 0;
    u32 _sequence = 0;
    MouseState _state{};
};

class SdlDirectInput7 final : public DirectInput7 {
public:
    DiResult create_device(const Guid& guid, DirectInputDevice7** out) override
    {
        if (out == nullptr)
            return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (!guid_equal(guid, GUID_SysMouse))
            return DIERR_DEVICENOTREG;
        SdlSysMouse* mouse = new (std::nothrow) SdlSysMouse;
        if (mouse == nullptr)
            return DIERR_OUTOFMEMORY;
        *out = mouse;
        return DI_OK;
    }
    // There is no reference count: one release destroys the object, which must therefore come from
    // new.
    void release() override { delete this; }
};

} // namespace

DiResult platform_direct_input_create(u32 version, DirectInput7** out)
{
    if (out == nullptr)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    // Older versions are accepted and get the same object; a newer one fails with *out already
    // null.
    if (version > DIRECTINPUT_VERSION)
        return i32(0x8007047Eu); // a newer version than this layer offers
    SdlDirectInput7* di = new (std::nothrow) SdlDirectInput7;
    if (di == nullptr)
        return DIERR_OUTOFMEMORY;
    *out = di;
    return DI_OK;
}

} // namespace tarnel::input
