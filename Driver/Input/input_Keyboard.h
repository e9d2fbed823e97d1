// The keyboard interface: key-state queries and the listeners that receive key-down, key-up,
// double-press and character calls.
//
// Contract: keys are Windows virtual-key codes; characters are UTF-16 units of WM_CHAR.
// Listeners are called in descending priority; a listener may stop the current call's walk
// through listeners().request_stop(). is_key_down answers from the key override table while any
// entry is in use (a key without an entry reads up), else from the device. held_share answers how
// much of a part of the frame the update runs the key was held (input_HeldTimes.h), from the key
// messages' times; while the override table is in use, 1 or 0 by it. Created by the input system,
// which owns it and closes its frames. Main thread only.
#pragma once
#include "Core/app/app_InputListeners.h"
#include "Core/base/FixedHashTab.h"
#include "Core/base/ListenerList.h"
#include "Core/base/Types.h"
#include "Driver/Input/input_HeldTimes.h"
#include "Driver/Input/input_Os.h"

namespace tarnel::input {

class Keyboard {
public:
    virtual ~Keyboard() = default;
    virtual bool init(u32 index) = 0;
    virtual bool shutdown() = 0;
    virtual void set_double_press_time(u32 milliseconds) = 0;
    // The key is down at the moment of the call.
    virtual bool device_key_down(u32 key) = 0;

    bool is_key_down(u32 key)
    {
        if (_key_override.count() > 0) {
            const u32* state = _key_override.find_override_value(key);
            return state != nullptr && *state == 1;
        }
        return device_key_down(key);
    }

    // The share of [from, to] (fractions of the frame) the key was held.
    f32 held_share(u32 key, f32 from, f32 to)
    {
        if (_key_override.count() > 0)
            return is_key_down(key) ? 1.0f : 0.0f;
        return _held.held_share(key, from, to, device_key_down(key), os().tick_count());
    }
    HeldTimes& held_times() { return _held; }

    core::ListenerList<KeyboardListener>& listeners() { return _listeners; }
    // Key code to state (1 down); while it holds an entry every query is answered from it.
    FixedHashTab<u32, 256>& key_override() { return _key_override; }

    u32 class_id = 0;

protected:
    core::ListenerList<KeyboardListener> _listeners;
    FixedHashTab<u32, 256> _key_override;
    HeldTimes _held; // the key messages' presses and releases
};

} // namespace tarnel::input
