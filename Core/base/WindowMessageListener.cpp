/*
 * Keeps borrowed listener pointers in one table shared by the three functions: adding takes the
 * first empty slot, removing empties slots without shifting the rest, and dispatching walks them
 * from slot 0.
 */
#include "Core/base/WindowMessageListener.h"

namespace tarnel::core {

namespace {
MessageListener* g_message_listeners[MaxMessageListeners] = {};
} // namespace

u32 add_message_listener(MessageListener* listener)
{
    if (listener == nullptr)
        return MaxMessageListeners;
    for (u32 i = 0; i < MaxMessageListeners; ++i) {
        // Freed slots are reused, so call order is not order of arrival: a newcomer that gets slot
        // 0 runs before an older listener in slot 1.
        if (g_message_listeners[i] == nullptr) {
            g_message_listeners[i] = listener;
            return i;
        }
    }
    return MaxMessageListeners;
}

void remove_message_listener(MessageListener* listener)
{
    for (MessageListener*& slot : g_message_listeners)
        if (slot == listener)
            slot = nullptr;
}

bool dispatch_window_message(u32 message, u32 wparam, i32 lparam)
{
    // Each slot is read when its turn comes, so a listener may remove itself or others.
    for (u32 i = 0; i < MaxMessageListeners; ++i) {
        MessageListener* l = g_message_listeners[i];
        if (l != nullptr && !l->on_window_message(message, wparam, lparam))
            return false;
    }
    return true;
}

} // namespace tarnel::core
