// The files a program keeps in its data folder: read whole without ever blocking, replaced as one
// step so that the path names either the old file or the whole new one, never a part of either,
// even when the program or the machine stops in between.
//
// Contract: read_data_file opens without blocking and without following a symbolic link out of
// the file's own folder, and reads only a regular file of at most max_size bytes: a folder, a
// FIFO, a device, a socket, a larger file and a link whose target lies outside the folder (or
// nowhere) are refused with a log line naming the file (channel "io"), and nothing is read.
// replace_file writes the bytes to "<path>.tmp" in the same folder, checks every write, syncs and
// closes that file, renames it over the path and then syncs the folder, so the rename itself is
// kept. The temporary is always a new file: one left by an earlier run (a file, or a link to
// anything) is removed first, never followed, and it is created exclusively without following a
// link, so no write lands outside the folder through it. A path that is a symbolic link is
// written through (the link stays) when its target lies inside the path's folder; a link to
// anywhere else is not followed: a warning names it and a plain file takes the link's place, its
// target untouched. On any failure the temporary file is removed, the failed call is logged with
// its errno (channel "io") and the answer is false; the old file is then untouched. Every call
// of a replace is made relative to the file's folder as one open descriptor, so nothing of the
// folder's path is looked up again on the way. A folder that is a symbolic link is not written
// through (an error names the file), except the folder this process holds (os::claim_folder):
// that one is opened by its name, links and all, checked to hold the lock file the claim locked,
// and written relative to that descriptor, so a link left in its place that leads to the folder
// (one moved to another disk) is written through, and the replace is refused with an error when
// the name does not lead to the folder with that lock (it is away, or another is in its place).
// The system calls go through a table (replace_file_calls) that tests replace to make any of them
// fail; the table belongs to the main thread and is only changed while no replace runs.
// Implemented by the platform layer (Platform/posix/io_ReplaceFile.cpp).
#pragma once
#include "Core/base/Types.h"

#include <cstddef>
#include <string>

namespace tarnel::io {

// 1: the whole file is in bytes; 0: there is no file (nothing logged); -1: refused or unreadable
// (logged). bytes is empty unless the answer is 1.
int read_data_file(const char* path, u32 max_size, std::string& bytes);

// Renames a file that cannot be used out of the way, to "<path>.bad-YYYYMMDD-HHMMSS" (local
// time), or with ".1", ".2"... after it when that name is taken: a name nothing has, so no earlier
// copy is ever replaced. A link is moved as the link. False (nothing renamed, aside empty) when
// no free name is found or the rename fails; the caller logs.
bool set_aside_file(const char* path, std::string& aside);

// False, with the reason logged, when the file could not be replaced.
bool replace_file(const char* path, const void* bytes, u32 size);

// The calls replace_file makes, with the POSIX meaning of their arguments and results (a failing
// call answers -1 and sets errno; write answers the bytes it took). The names are relative to
// the folder's descriptor dir, as openat, renameat and unlinkat take them: open creates the
// temporary exclusively, without following a link; open_dir opens the folder of a file outside
// the held folder (its last name not followed); fsync and close take the folder's descriptor too.
struct ReplaceFileOps {
    int (*open)(int dir, const char* name);
    long (*write)(int fd, const void* bytes, size_t size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(int dir, const char* from, const char* to);
    int (*unlink)(int dir, const char* name);
    int (*open_dir)(const char* path);
};

// The table in use; assign default_replace_file_calls() to restore it.
ReplaceFileOps& replace_file_calls();
const ReplaceFileOps& default_replace_file_calls();

} // namespace tarnel::io
