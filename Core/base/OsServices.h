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
// The game's folders where Linux keeps them: data (the saves; $XDG_DATA_HOME, by default
// ~/.local/share), cache (what can be made again, the program cache; $XDG_CACHE_HOME, by default
// ~/.cache) and state (the dated logs; $XDG_STATE_HOME, by default ~/.local/state), each with
// "/hollow-skyline" after it. A relative, empty or over-long variable falls back to its default.
enum class UserFolder { data, cache, state };
// The folder, not created; false (and an empty text) when neither the variable nor HOME gives it.
bool user_folder(UserFolder which, char* buffer, u32 size);
// The data folder (user_folder(UserFolder::data)).
bool user_data_dir(char* buffer, u32 size);

// Opens a regular file as a C stream in fopen's mode (r, w or a, then an optional '+' and 'b's),
// never waiting and following no link in the path's last part: a FIFO, a device or a folder is
// refused (errno EINVAL) instead of opened. nullptr on failure, with the errno value in *error.
std::FILE* open_regular_file(const char* path, const char* mode, int* error);
// The same for name (parts separated by '/') inside folder, following no symbolic link below the
// folder (a linked folder on the way is refused with ELOOP), the folder itself followed. Remove and
// rename go through no such link either; false with the errno value in *error.
std::FILE* open_regular_file_below(const char* folder, const char* name, const char* mode, int* error);
bool remove_file_below(const char* folder, const char* name, int* error);
bool rename_file_below(const char* folder, const char* from, const char* to, int* error);

enum class DirResult { created, exists, failed };
// Creates the folder and any missing parent.
DirResult make_directories(const char* path);
// make_directories, true only when the folder itself is a folder and no symbolic link: files the
// game writes there stay there. A link in its place is said on standard error and refused.
bool make_own_folder(const char* path);
// Moves the regular files named <prefix>...<suffix> from the folder `from` into `to` (a file
// already there of the same name is kept and the old one left). A `from` that is a symbolic link
// or no folder is left alone, links inside it too; an emptied `from` is removed. Answers the
// number of files moved.
u32 move_old_files(const char* from, const char* to, const char* prefix, const char* suffix);
// Removes the regular files named <prefix>...<suffix> in the folder but the last `keep` of them
// in name order (dated names sort by age); answers how many were removed.
u32 prune_files(const char* folder, const char* prefix, const char* suffix, u32 keep);
// Opens a file for writing from its start, never through a symbolic link to outside its folder:
// a link whose target lies inside the folder is written through; any other is replaced by a
// plain file (said on standard error), its target untouched. Null with errno set on failure.
std::FILE* open_private_file(const char* path);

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
