// The Core object: program-wide flags and counters the engine services read.
//
// Contract: created on first use (also during static initialisation) and alive until the
// process ends. Flags and the executable path are set on the main thread during start-up;
// any thread may read them.
#pragma once
#include "Core/Types.h"

namespace tarnel::core {

class Core {
public:
    Core() = default;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Set by the command-line switch "smoketest": no message boxes, the assertion dialog answers false.
    bool smoke_test_flag() const { return _smoke_test; }
    void set_smoke_test(bool on) { _smoke_test = on; }

    // Automatic re-load of bound files; set_autoreload logs the new state on channel "Core".
    bool autoreload() const { return _autoreload; }
    void set_autoreload(bool on);

    // Frames ended so far; frame_end raises it by one.
    u32 frame_count() const { return _frame_count; }
    void frame_end() { ++_frame_count; }

    // Logical processors the program may run on.
    static u32 processor_count();

    // The executable's path: the one stored at start-up, else the running program's own.
    const char* executable_path();
    void set_executable_path(const char* path);

private:
    bool _smoke_test = false;
    bool _autoreload = false;
    u32 _frame_count = 0;
    char _exe_path[1024] = {};
};

Core& core();

} // namespace tarnel::core
