// The Core object.
#include "Core/CoreObject.h"
#include "Core/Log.h"
#include "Core/OsServices.h"
#include "Core/mt_Thread.h"

#include <cstring>

namespace tarnel::core {

u32 Core::processor_count()
{
    return mt::processor_count();
}

void Core::set_autoreload(bool on)
{
    _autoreload = on;
    log::note("Core", "auto-reload %s\n", on ? "enabled" : "disabled");
}

const char* Core::executable_path()
{
    // An empty first character means no path is held yet, so the system is asked when one is first
    // needed and its answer is kept.
    if (_exe_path[0] == 0)
        os::executable_path(_exe_path, sizeof(_exe_path));
    return _exe_path;
}

void Core::set_executable_path(const char* path)
{
    if (!path) {
        _exe_path[0] = 0;
        return;
    }
    size_t n = std::strlen(path);
    // One byte is reserved for the NUL: a path of 1024 characters or more keeps its first 1023.
    if (n >= sizeof(_exe_path))
        n = sizeof(_exe_path) - 1;
    std::memcpy(_exe_path, path, n);
    _exe_path[n] = 0;
}

Core& core()
{
    static Core instance;
    return instance;
}

} // namespace tarnel::core
