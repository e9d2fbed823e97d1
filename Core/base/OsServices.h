// The few operating-system services the core needs, implemented by the platform layer.
//
// Contract: none of these allocates or logs; texts are cut to the caller's buffer and always
// terminated (a size of 0 writes nothing). Any thread may call them.
#pragma once
#include "Core/base/Types.h"

#include <cstdio>

namespace tarnel::os {

struct LocalTime {
    u32 year = 0, month = 0, day = 0;
    i32 hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The local time now, with milliseconds.
void local_time(LocalTime* out);
// The machine's name; false (and an empty text) when the system gives none.
bool computer_name(char* buffer, u32 size);
// The name of the account the program runs as, cut on a character boundary to the buffer;
// false (and an empty text) when the system gives none.
bool user_name(char* buffer, u32 size);
// The running program's path; false (and an empty text) when it cannot be read.
bool executable_path(char* buffer, u32 size);
// The user's application-data folder of the game ($XDG_DATA_HOME/hollow-skyline, by default
// ~/.local/share/hollow-skyline), not created; false when neither variable gives a home.
bool user_data_dir(char* buffer, u32 size);

// Opens a regular file as a C stream in fopen's mode (r, w or a, then an optional '+' and 'b's),
// never waiting and following no link in the path's last part: a FIFO, a device or a folder is
// refused (errno EINVAL) instead of opened. nullptr on failure, with the errno value in *error.
std::FILE* open_regular_file(const char* path, const char* mode, int* error);

enum class DirResult { created, exists, failed };
// Creates the folder and any missing parent.
DirResult make_directories(const char* path);

// The system's text for an errno value, trailing line ends removed; "" for 0.
void errno_text(int code, char* buffer, u32 size);
// The calling thread's errno.
int last_errno();

// Text for an attached debugger (sent to standard error); dropped when none is attached.
void debugger_output(const char* text);
// Whether a debugger (a tracer) was attached when first asked; the answer is kept.
bool debugger_attached();
// True when a window system is reachable (a display or a Wayland socket is named).
bool display_available();

// The system's id of the calling thread.
u32 current_thread_id();
void sleep_ms(u32 ms);
// Ends the process at once with the code, after flushing the C streams; runs no destructors.
[[noreturn]] void exit_now(int code);

} // namespace tarnel::os
