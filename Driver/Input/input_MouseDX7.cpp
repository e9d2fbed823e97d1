/*
 * Drives the system mouse through a DirectInput device held in module-wide variables. init creates
 * and configures the device, update polls it once, and shutdown gives it back. Each update reads
 * twice: the immediate state fills the button and axis fields that callers query, and the buffered
 * records become listener calls. The timestamp of the last movement or wheel record is carried
 * from one update to the next, so that each report knows how many milliseconds it covers.
 */
#include "Driver/Input/input_MouseDX7.h"

#include "Core/log/Log.h"
#include "Core/mt/mt_Event.h"
#include "Driver/Input/input_DirectInput.h"
#include "Driver/Input/input_Os.h"

#include <new>

namespace tarnel::input {

namespace {

constexpr const char* kMouseDx7Channel = "MouseDX7";

// One system mouse for the whole module.
DirectInputDevice7* g_dx7_mouse_device = nullptr;
mt::Event* g_dx7_mouse_event = nullptr;
u32 g_dx7_mouse_last_timestamp = 0;
// Already multiplied by the sensitivity in force when it was read, so a later change of
// sensitivity does not rescale it.
Vector2 g_dx7_mouse_pending(0.0f, 0.0f);

const char* dx7_mouse_subtype_name(u32 dev_type)
{
    // The subtype sits in the second byte of the device type: 0x0402 shifted and masked gives 4, a
    // touchpad.
    switch ((dev_type >> 8) & 0xFF) {
    case 2: return "traditional";
    case 3: return "finger-stick";
    case 4: return "touchpad";
    case 5: return "trackball";
    default: return "not specified";
    }
}

DiResult dx7_mouse_set_property(DirectInputDevice7* device, u32 property, u32 value)
{
    const DiResult r = device->set_property(property, DIPH_DEVICE, value);
    if (di_failed(r))
        log::error("Mouse", "FAILED to set mouse property:\n%s\n", DirectInput::error_text(r));
    return r;
}

// A device that keeps answering "input lost" must not hold the frame forever.
constexpr u32 kDx7MaxReacquire = 16;

} // namespace

MouseDX7::~MouseDX7() = default;

Vector2 MouseDX7::pending_movement()
{
    return g_dx7_mouse_pending;
}

bool MouseDX7::init(u32 index)
{
    (void)index;
    DirectInput7* di = DirectInput::object();
    if (di == nullptr) {
        log::error(kMouseDx7Channel, "FAILED to create mouse device:\n%s\n",
                   DirectInput::error_text(DIERR_NOTINITIALIZED));
        return false;
    }
    DirectInputDevice7* device = nullptr;
    DiResult r = di->create_device(GUID_SysMouse, &device);
    if (di_failed(r) || device == nullptr) {
        // A call that succeeds but yields no device has no failure code of its own, so the generic
        // error text is logged.
        log::error(kMouseDx7Channel, "FAILED to create mouse device:\n%s\n",
                   DirectInput::error_text(di_failed(r) ? r : DIERR_GENERIC));
        return false;
    }
    // A device made by an earlier init stays until shutdown; the new one takes its place.
    if (g_dx7_mouse_device != nullptr)
        g_dx7_mouse_device->release();
    // Stored before configuration starts: when a later step fails, init returns without releasing
    // the device, and shutdown or the next init does it.
    g_dx7_mouse_device = device;

    r = device->set_cooperative_level(os().main_window(), DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    if (di_failed(r)) {
        log::error(kMouseDx7Channel, "FAILED to init mouse:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    // DirectInput accepts the data format and the buffer size only while the device is not
    // acquired. init therefore never acquires; the first acquire happens in read_state.
    r = device->set_data_format(DataFormat::mouse);
    if (di_failed(r)) {
        log::error(kMouseDx7Channel, "FAILED to set mouse data-format:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    if (g_dx7_mouse_event == nullptr) {
        mt::Event* event = new (std::nothrow) mt::Event(true);
        if (event == nullptr || !event->is_valid()) {
            delete event;
            log::error(kMouseDx7Channel, "failed to create event for buffered mouse input\n");
            return false;
        }
        g_dx7_mouse_event = event;
    }
    r = device->set_event_notification(g_dx7_mouse_event);
    if (di_failed(r)) {
        log::error(kMouseDx7Channel, "FAILED to set event:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    // The same constant sizes the record array in read_buffer, so one read has room for a full
    // device buffer.
    r = dx7_mouse_set_property(device, DIPROP_BUFFERSIZE, BufferSize);
    if (di_failed(r)) {
        log::error(kMouseDx7Channel, "FAILED to set mouse data buffer size:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    DeviceInstance info{};
    r = device->get_device_info(&info);
    if (di_failed(r)) {
        log::error(kMouseDx7Channel, "FAILED to get mouse info:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    // Forces a terminator so that the %s below stops inside the array.
    info.product_name[sizeof(info.product_name) - 1] = '\0';
    log::note(kMouseDx7Channel, "mouse initialized, using %s mouse \"%s\"\n", dx7_mouse_subtype_name(info.dev_type),
              info.product_name);
    r = dx7_mouse_set_property(device, DIPROP_AXISMODE, DIPROPAXISMODE_REL);
    if (di_failed(r)) {
        log::error(kMouseDx7Channel, "FAILED to switch axis-mode:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    r = dx7_mouse_set_property(device, DIPROP_CALIBRATIONMODE, DIPROPCALIBRATIONMODE_COOKED);
    if (di_failed(r)) {
        log::error(kMouseDx7Channel, "FAILED to switch calibration-mode:\n%s\n", DirectInput::error_text(r));
        return false;
    }
    log::note(kMouseDx7Channel, "switched to relative mode, calibrated data\n");
    // The sensitivity configured before init stays in force.
    g_dx7_mouse_last_timestamp = os().tick_count();
    _mode = 0;
    return true;
}

void MouseDX7::shutdown()
{
    if (g_dx7_mouse_device != nullptr) {
        // The device goes before the event, because it was told to signal that event and must not
        // outlive it while still in use.
        g_dx7_mouse_device->unacquire();
        g_dx7_mouse_device->release();
        g_dx7_mouse_device = nullptr;
    }
    delete g_dx7_mouse_event;
    g_dx7_mouse_event = nullptr;
    log::note(kMouseDx7Channel, "uninitialized\n");
}

void MouseDX7::set_mode(i32 mode)
{
    if (mode == 1)
        log::warning(kMouseDx7Channel, "can't operate in absolute mode, ignoring set-mode\n");
    _mode = 0;
}

void MouseDX7::set_sensitivity(float sensitivity)
{
    if (sensitivity < 0.0f) {
        log::warning(kMouseDx7Channel, "attempt to set negative sensitivity, forcing to 0.1\n");
        sensitivity = 0.1f;
    }
    if (sensitivity > _max_sensitivity) {
        log::warning(kMouseDx7Channel, "attempt to set too big sensitivity (%f), forcing to %f\n", double(sensitivity),
                     double(_max_sensitivity));
        sensitivity = _max_sensitivity;
    }
    _sensitivity = sensitivity;
}

void MouseDX7::update()
{
    // The state is read first because read_state acquires the device, which the buffered read
    // needs in order to return data.
    read_state();
    read_buffer();
}

void MouseDX7::read_state()
{
    DirectInputDevice7* device = g_dx7_mouse_device;
    if (device == nullptr)
        return;
    device->acquire();
    MouseState state{};
    const DiResult r = device->get_device_state(sizeof(state), &state);
    // Acquires again for a later read and leaves the buttons and axes at their previous values for
    // this update.
    if (r == DIERR_INPUTLOST || r == DIERR_NOTACQUIRED) {
        device->acquire();
        return;
    }
    if (di_failed(r)) {
        log::error(kMouseDx7Channel, "FAILED to get device state:\n%s\n", DirectInput::error_text(r));
        return;
    }
    for (u32 b = 0; b < 3; ++b)
        _buttons[b] = (state.buttons[b] & 0x80) ? 1 : 0;
    // Relative counts, since init selects the relative axis mode. They are not scaled by the
    // sensitivity, unlike the movement sent to listeners.
    _axis[0] = state.x;
    _axis[1] = state.y;
    _axis[2] = state.z;
}

void MouseDX7::read_buffer()
{
    DirectInputDevice7* device = g_dx7_mouse_device;
    if (device == nullptr)
        return;
    DeviceObjectData records[BufferSize];
    // Goes in as the capacity of the array and comes back as the number of records read.
    u32 count = BufferSize;
    const DiResult r = device->get_device_data(records, &count);
    if (r != DI_OK) {
        // Tries to acquire at most 16 times, stopping at the first answer other than input lost.
        // No record is handled here and the last timestamp stays, so the next report covers the
        // longer time.
        for (u32 n = 0; n < kDx7MaxReacquire && device->acquire() == DIERR_INPUTLOST; ++n) {
        }
        return;
    }
    if (count > BufferSize)
        count = BufferSize;

    i32 dx = 0, dy = 0, dz = 0;
    // Only axis records move t forward. A batch of button records alone leaves it at the old
    // timestamp, and elapsed comes out 0.
    u32 t = g_dx7_mouse_last_timestamp;
    for (u32 i = 0; i < count; ++i) {
        const DeviceObjectData& rec = records[i];
        switch (rec.offset) {
        case DIMOFS_X:
            dx += i32(rec.data);
            t = rec.timestamp;
            break;
        case DIMOFS_Y:
            dy += i32(rec.data);
            t = rec.timestamp;
            break;
        case DIMOFS_Z:
            dz += i32(rec.data);
            t = rec.timestamp;
            break;
        case DIMOFS_BUTTON0:
        case DIMOFS_BUTTON1:
        case DIMOFS_BUTTON2: {
            // The button offsets are consecutive, so the difference is 0 left, 1 right or 2
            // middle. Buttons are reported inside the loop, in record order, and therefore before
            // the summed movement of the same batch.
            const i32 button = i32(rec.offset - DIMOFS_BUTTON0);
            if (rec.data & 0x80)
                notify_button_down(button);
            else
                notify_button_up(button);
            break;
        }
        default: break;
        }
    }
    // Unsigned subtraction keeps the span right when the millisecond counter wraps between two
    // updates.
    const u32 elapsed = t - g_dx7_mouse_last_timestamp;
    if (dx != 0 || dy != 0) {
        const Vector2 movement(_sensitivity * float(dx), _sensitivity * float(dy));
        // With sensitivity 2, a batch of (3, 4) covering no time leaves (6, 8) pending. If the
        // next batch moves (1, 0) over 8 ms, listeners get (2, 0) + (6, 8) = (8, 8) with elapsed
        // 8.
        if (elapsed == 0) {
            g_dx7_mouse_pending = movement;
        } else {
            notify_move(movement + g_dx7_mouse_pending, elapsed);
            g_dx7_mouse_pending = Vector2(0.0f, 0.0f);
        }
    }
    // Only the sign of the summed wheel data counts: a sum of -360 is reported as one step of -1.
    if (dz != 0 && elapsed != 0)
        notify_wheel(dz < 0 ? -1.0f : 1.0f, elapsed);
    g_dx7_mouse_last_timestamp = t;
}

} // namespace tarnel::input
