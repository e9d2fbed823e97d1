// The Core object: flags, windows, the frame bracket and the engine-wide enumerations. The
// operations that reach the command line and the modules are in Core/shell/g_CoreShell.cpp.
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Core/base/OsServices.h"
#include "Core/base/Stats.h"
#include "Core/base/Stopwatch.h"
#include "Core/da/TimedValue.h"
#include "Core/da/da_Enum.h"
#include "Core/da/da_TagSet.h"
#include "Core/mt/mt_Thread.h"
#include "Core/mt/mt_ThreadOs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tarnel::core {

namespace {

// Holds the engine object's basic state and serves it through core(), a single instance built on
// first use. Each frame is bracketed by frame_begin() and frame_end(), which share this one
// stopwatch, so the two calls must come in pairs and in that order for the timing to mean
// anything. Window work goes through the _window_ops hooks and falls back or does nothing when a
// hook or a window is unset. The rest registers the named enumerations and caches process facts
// such as the executable path.
Stopwatch& core_frame_stopwatch()
{
    static Stopwatch watch;
    return watch;
}

} // namespace

u32 Core::processor_count()
{
    return mt::processor_count();
}

void Core::set_autoreload(bool on)
{
    _autoreload = on;
    log::note("Core", "auto-reload %s\n", on ? "enabled" : "disabled");
}

void Core::set_window(void* handle, u32 index)
{
    // Only slots 0 and 1 exist; a handle for a higher index is dropped silently.
    if (index < 2)
        _windows[index] = handle;
}

void Core::client_size(u32 index, i32* width, i32* height) const
{
    i32 w = 640;
    i32 h = 480;
    void* win = window(index);
    if (win != nullptr && _window_ops.client_size != nullptr) {
        // The hook writes into separate locals, so a failed query leaves 640 x 480 intact instead
        // of a half-written size.
        i32 rw = 0;
        i32 rh = 0;
        if (_window_ops.client_size(win, &rw, &rh)) {
            w = rw;
            h = rh;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

void Core::set_window_title(const char* fmt, ...)
{
    char text[257];
    va_list args;
    va_start(args, fmt);
    // vsnprintf cuts longer text at 256 characters and still terminates it.
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    if (_windows[0] != nullptr && _window_ops.set_title != nullptr)
        _window_ops.set_title(_windows[0], text);
}

void Core::frame_begin()
{
    core_frame_stopwatch().start();
    stats::reset_frame(-1);
}

// An undrawn frame still counts in _frame_count but keeps the previous time and rate. A drawn
// frame of 20 ms gives 1000 / 20 = 50 fps; one measured as 0 ms gives 0 rather than a division by
// zero.
void Core::frame_end(bool drawn)
{
    Stopwatch& watch = core_frame_stopwatch();
    watch.stop();
    if (drawn) {
        _last_frame_ms = float(watch.elapsed_ms());
        _fps = _last_frame_ms > 0.0f ? 1000.0f / _last_frame_ms : 0.0f;
    }
    ++_frame_count;
}

// Each block is guarded by its own registration check, so a repeated call adds nothing twice. The
// item numbers are explicit and independent of the order of registration.
void Core::register_enums()
{
    if (!da::Enum::is_registered("Platform")) {
        da::Enum::register_type("Platform");
        da::Enum::register_item("Platform", 1, "Win32");
        da::Enum::register_item("Platform", 4, "PS3");
        da::Enum::register_item("Platform", 5, "PSP");
        da::Enum::register_item("Platform", 6, "PSP2");
        da::Enum::register_item("Platform", 3, "X360");
        da::Enum::register_item("Platform", 777, "Any");
    }
    if (!da::TagSet::is_registered("Semantics")) {
        da::TagSet::register_type("Semantics");
        static const char* const tags[] = {"File",    "Folder", "Resource", "Custom", "Content",
                                           "DynList", "Hidden", "Binary",   "Image"};
        for (const char* tag : tags)
            da::TagSet::register_tag("Semantics", tag);
    }
    if (!da::Enum::is_registered("Axis")) {
        da::Enum::register_type("Axis");
        da::Enum::register_item("Axis", 0, "X");
        da::Enum::register_item("Axis", 1, "Y");
        da::Enum::register_item("Axis", 2, "Z");
        da::Enum::register_item("Axis", 4, "none");
    }
    if (!da::Enum::is_registered("Interpolation")) {
        da::Enum::register_type("Interpolation");
        da::Enum::register_item("Interpolation", 1, "Linear");
        da::Enum::register_item("Interpolation", 2, "Square");
        da::Enum::register_item("Interpolation", 3, "Bicubic");
    }
    register_animation_type_enum();
}

// With a single processor this succeeds without touching _process_affinity. Otherwise the mask is
// only read and stored, and a failed query leaves the stored one unchanged.
bool Core::set_affinity()
{
    if (processor_count() < 2)
        return true;
    u64 mask = 0;
    if (!os::process_affinity(&mask)) {
        log::error("Core", "GetProcessAffinityMask failed: 0x%08X\n", u32(os::last_errno()));
        return false;
    }
    // The main thread is left to the scheduler: binding it to the processor it happens to run
    // on gains nothing on Linux and keeps it off idle cores.
    _process_affinity = mask;
    return true;
}

const char* Core::executable_path()
{
    // An empty first character marks the path as not yet known, so the OS is asked once and later
    // calls return the cached buffer.
    if (_exe_path[0] == 0)
        os::executable_path(_exe_path, sizeof(_exe_path));
    return _exe_path;
}

void Core::set_executable_path(const char* path)
{
    // Null clears the cache, which makes the next executable_path() ask the OS again.
    if (!path) {
        _exe_path[0] = 0;
        return;
    }
    size_t n = std::strlen(path);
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
