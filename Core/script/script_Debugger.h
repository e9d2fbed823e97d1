// The script debugger's state: breakpoints and the break position, shared by the line hook on
// the main thread and the request handlers on the transport's thread.
//
// Contract: the breakpoint array is read and changed only under the lock (the hook takes it too);
// the break items and flags are atomic, so the hook may test them without the lock. A break
// requested without a file (-1) stops at the break thread's next line in any file. The request
// handlers ("script-env/...") are registered by the script environment's initialise.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Core/base/Mutex.h"

#include <atomic>

namespace tarnel {

struct ScriptBreakpoint {
    i32 file_id;
    u32 line;
    u32 thread_id;
};

struct ScriptDebugger {
    mt::Mutex lock;
    Array<ScriptBreakpoint> breakpoints;
    std::atomic<u32> breakpoint_count{0};
    std::atomic<i32> break_thread{0};
    std::atomic<i32> break_file{0};
    std::atomic<u32> break_line{0};
    std::atomic<bool> break_pending{false};
    std::atomic<bool> stepping{false};
    std::atomic<bool> hold{false};
    std::atomic<bool> hook_waited{false};
};

ScriptDebugger& script_debugger();

} // namespace tarnel
