// Window-message listeners: the table through which the window procedure hands raw input
// messages (mouse, keyboard, touch) to the input devices.
//
// Contract: 8 slots, filled first-free; a full table stores nothing and answers 8. Dispatch
// calls the present listeners in slot order and stops at the first that answers false. A
// listener must be removed before it is destroyed. Main thread only; nothing is locked.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::core {

class MessageListener {
public:
    virtual ~MessageListener() = default;
    // true lets the message go on to the next listener, false stops it here.
    virtual bool on_window_message(u32 message, u32 wparam, i32 lparam) = 0;
};

inline constexpr u32 MaxMessageListeners = 8;

// Stores the listener in the first free slot; the slot index, or 8 when the table is full.
// A listener already present takes a second slot.
u32 add_message_listener(MessageListener* listener);
// Empties every slot that holds the listener.
void remove_message_listener(MessageListener* listener);
// false when a listener stopped the message, true otherwise (also with no listener).
bool dispatch_window_message(u32 message, u32 wparam, i32 lparam);

// The names the input devices use for the same table.
inline u32 add_window_hook(MessageListener* hook)
{
    return add_message_listener(hook);
}
inline void remove_window_hook(MessageListener* hook)
{
    remove_message_listener(hook);
}

} // namespace tarnel::core
