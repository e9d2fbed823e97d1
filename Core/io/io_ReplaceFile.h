// Replacing a file as one step: the path names either the old file or the whole new one, never a
// part of either, even when the program or the machine stops in between.
//
// Contract: replace_file writes the bytes to "<path>.tmp" in the same folder, checks every write,
// syncs and closes that file, renames it over the path and then syncs the folder, so the rename
// itself is kept. On any failure the temporary file is removed, the failed call is logged with
// its errno (channel "io") and the answer is false; the old file is then untouched. The system
// calls go through a table (replace_file_calls) that tests replace to make any of them fail; the
// table belongs to the main thread and is only changed while no replace runs. Implemented by the
// platform layer (Platform/posix/io_ReplaceFile.cpp).
#pragma once
#include "Core/base/Types.h"

#include <cstddef>

namespace tarnel::io {

// False, with the reason logged, when the file could not be replaced.
bool replace_file(const char* path, const void* bytes, u32 size);

// The calls replace_file makes, with the POSIX meaning of their arguments and results (a failing
// call answers -1 and sets errno; write answers the bytes it took). open_dir opens a folder for
// its sync.
struct ReplaceFileCalls {
    int (*open)(const char* path);
    long (*write)(int fd, const void* bytes, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*open_dir)(const char* path);
};

// The table in use; assign default_replace_file_calls() to restore it.
ReplaceFileCalls& replace_file_calls();
const ReplaceFileCalls& default_replace_file_calls();

} // namespace tarnel::io
