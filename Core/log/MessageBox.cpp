// The message-box hook of the window layer.
#include "Core/log/MessageBox.h"
#include "Core/base/CoreObject.h"
#include "Core/base/OsServices.h"

#include <atomic>

namespace tarnel::core {

namespace {
// Atomic, as a failing thread may read it while another stores a hook.
std::atomic<MessageBoxHook> g_message_box_hook{nullptr};
}

void set_message_box_hook(MessageBoxHook hook)
{
    g_message_box_hook.store(hook);
}

BoxAnswer show_message_box(const char* title, const char* text, BoxKind kind)
{
    // Loaded once, so the hook tested for null is the one called, even if replaced meanwhile.
    MessageBoxHook hook = g_message_box_hook.load();
    if (!hook || core().smoke_test_flag() || !os::display_available())
        return BoxAnswer::none;
    // A null title or text reaches the hook as an empty string.
    return hook(title ? title : "", text ? text : "", kind);
}

} // namespace tarnel::core
