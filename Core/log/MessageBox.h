// Modal message boxes for fatal errors and failed assertions.
//
// Contract: the window layer installs the function that shows a box (SDL_ShowMessageBox);
// without it, in a smoke test or without a display, no box is shown and the answer is
// BoxAnswer::none. Called on the thread that failed; the box blocks it until answered.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::core {

enum class BoxKind { error_ok, abort_retry_ignore };
enum class BoxAnswer { none, ok, abort, retry, ignore };

using MessageBoxHook = BoxAnswer (*)(const char* title, const char* text, BoxKind kind);

void set_message_box_hook(MessageBoxHook hook);
// Shows the box through the hook, or nothing (BoxAnswer::none) when boxes are suppressed.
BoxAnswer show_message_box(const char* title, const char* text, BoxKind kind);

} // namespace tarnel::core
