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
// "/hollow-skyline" after it. A relative or empty variable falls back to its default; one whose
// folder is longer than UserFolderMax gives no folder (said once a run on standard error, with
// the kind of folder it leaves the game without): the game never moves to another folder than
// the one the player named. The limit leaves room below the system's path limit for the longest
// name the game makes in a folder of its own (UserFolderNameRoom: a dated log, a set-aside save,
// a file's temporary twin); callers take the folder into a buffer of UserFolderPathSize bytes.
enum class UserFolder { data, cache, state };
constexpr u32 UserFolderPathSize = 4096; // PATH_MAX
constexpr u32 UserFolderNameRoom = 96;
constexpr u32 UserFolderMax = UserFolderPathSize - UserFolderNameRoom;
// The folder, not created, with the links on its way followed (a folder the player moved and left
// a link in its place is the folder the game writes in): each is resolved at its first use and the
// answer kept for the run, so that a link put in its place later moves nothing. False (and an
// empty text) when neither the variable nor HOME gives it.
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
// Removes, of the regular files in the folder whose names `of_kind` answers true for (with
// `context`), all but the newest `keep`: newest by name (PruneOrder::name, for names that sort by
// a date in them) or by their last change. The one named `spare` (the run's own, whatever its date
// says; null: none) and one that a process writes (see open_own_file) are never removed and count
// among those kept; no other name is touched. By name, one that sorts after `spare` (dated after
// the run's start, by a clock that was ahead) ranks below all that do not. Answers how many were
// removed.
enum class PruneOrder { name, last_change };
u32 prune_files(const char* folder, bool (*of_kind)(const char* name, const void* context), const void* context,
                PruneOrder order, u32 keep, const char* spare);
// Opens a file for writing from its start, never through a symbolic link to outside its folder:
// a link whose target lies inside the folder is written through; any other is replaced by a
// plain file (said on standard error), its target untouched. The open never waits, and only a
// regular file is written: a FIFO, a device, a socket or a folder in its place is refused (errno
// EINVAL, said on standard error). Null with errno set on failure. With keep, the file's first
// keep bytes stay and writing goes on after them (a shorter file is written on at its end).
std::FILE* open_private_file(const char* path, u64 keep = 0);

// A file a process writes as its own while it runs (a log): opened as open_private_file opens
// one, and held under a write lock of its open file description for as long as the stream is
// open (the system drops it when the process ends, however it ends). Another open of it so (by
// another process, or another stream of this one) is refused (errno EBUSY, the writer's process
// id in *writer, 0 when unknown): no two writers share one such file, and none empties the file
// another writes. The lock is left on the byte at the writer's process id, which tells who holds
// it. On a file system without locks the file is opened as if no one else wrote it. The file's
// device and inode go to *identity.
//   create: a new file only; a name already taken (even by a link) fails with EEXIST.
//   take:   the file there, or a new one, emptied.
//   resume: the file *identity names (its first keep bytes stay, writing goes on after them), or a
//           new one when the name is free; another file in its place fails with EEXIST. An empty
//           identity takes any file no process writes.
struct FileIdentity {
    u64 device = 0;
    u64 inode = 0;
};
enum class OwnFileOpen { create, take, resume };
std::FILE* open_own_file(const char* path, OwnFileOpen how, u64 keep, FileIdentity* identity, long* writer);
// Gives the file at `from` the name `to` unless that name is taken (errno EEXIST then): what lies
// at `to` is never replaced. A link at `from` is renamed itself, not followed.
bool rename_unless_taken(const char* from, const char* to);

// The room on the file system a folder lies on, or would lie on once made (its nearest existing
// parent is asked): the bytes free for the program in *free_bytes and whether the program may
// make files there in *writable. False when no part of the path exists or the system gives no
// answer.
bool disk_room(const char* folder, u64* free_bytes, bool* writable);
// The process's claim on a folder: an exclusive lock on the file "game.lock" in it, held open for
// the rest of the process and dropped by the system when the process ends, however it ends (a
// killed game never keeps the next one out). The lock file holds the process id of its holder.
// held: this process holds the folder; busy: another process holds it (its process id in
// *holder, 0 when unknown); failed: no lock can be taken there (the file cannot be made, the file
// system has no locks, another user's file, a folder with files in it), so a second game on it
// would not be noticed. What is no plain file in the lock's place (a link, a FIFO, a socket, a
// device, an empty folder) is replaced by one, never followed, and so is another user's file
// whose lock this process takes (no game of that user holds it then). The first claim's answer
// stands for the rest of the process and is told again, with its holder and *detail, by every
// later claim on the folder, which takes no lock: a refused folder stays refused once its holder
// has gone, and a held one stays held while the file it locked is the one the name holds. Once
// that file is removed or replaced (by a sync or clean-up tool, say), the claim is lost: busy from
// then on, with detail->lost, and no lock of this process's is taken there again, since another
// game may have taken the folder and saved meanwhile. A claim on another folder gives up the first
// and is a first claim there; a forked child's claims are its own. An empty name or a folder that
// cannot be opened (not there: moved away by a sync or backup tool, a disk remounted) fails without
// an answer that stands, with detail->unopened: a held claim holds again once the folder is back
// with the file it locked, and a folder never claimed is claimed at the next ask. So does a held
// folder whose name is now a symbolic link to a folder without the file it locked, while that
// file is still there (the folder was moved and the link points elsewhere), with detail->elsewhere
// too: the link is followed once it leads back to the file, however it reaches it.
enum class FolderClaim { held, busy, failed };
struct FolderClaimDetail {
    int error = 0;          // errno of what failed
    long owner = -1;        // the user id of a lock file this process cannot open
    bool foreign = false;   // that file belongs to another user
    char kind[32] = {};     // what was in the lock's place when it was no file of the user's
    bool replaced = false;  // ... and was replaced by the process's own lock file
    bool lost = false;      // the lock this process held was removed or replaced under it
    bool unopened = false;  // the folder could not be opened: the answer does not stand
    bool elsewhere = false; // ... its name is a link to a folder without the held lock file
    bool released = false;  // this process gave the folder up (release_folder_claim)
};
FolderClaim claim_folder(const char* folder, long* holder, FolderClaimDetail* detail);
FolderClaim claim_folder(const char* folder, long* holder);
// The answer of this process's last claim in *answer, when it was on this folder; false when
// the last claim was on another folder or none was made.
bool last_folder_claim(const char* folder, FolderClaim* answer);
// For tests: what a claim calls between its open of the lock file and its lock of it, where a
// test removes or replaces the file (null, the default: nothing).
void set_claim_open_hook(void (*hook)());
// The folder this process holds, opened anew by its name (links followed) and checked to hold the
// file the claim locked: *dir is its descriptor (the caller closes it), to write relative to, so
// that nothing is resolved by the name again between the check and the write. held: opened and
// checked; busy: the claim holds folder but its name does not lead to the locked file now (the
// folder away, or another in its place; *dir -1, errno set); failed: this process does not hold
// folder (*dir -1).
FolderClaim open_held_folder(const char* folder, int* dir);
// Gives up the folder this process holds as its use of the folder ends (a quitting game, before
// its log upload): the lock is dropped, so a game started now holds the folder, and every later
// claim on it answers busy with detail->released, so that nothing more is written there.
// Nothing changes when no folder is held (false).
bool release_folder_claim();
// Gives up this process's claim and forgets its answers, as the end of the process would: the
// next claim is a first one. For the tests, which start the game many times in one process.
void forget_folder_claim();
// The calling process's id.
long process_id();

// Hang-up (the terminal closed, a logout) and quit from the keyboard are caught: the signal is
// kept for take_end_signal instead of ending the process on the spot, so that the game's own
// shutdown and its save run.
void catch_end_signals();
// The end signal caught since the last call (SIGHUP or SIGQUIT), 0 when none came.
int take_end_signal();

// Output to a pipe or a socket whose reader has gone fails with EPIPE instead of ending the
// process: the game's own shutdown still runs.
void ignore_broken_pipes();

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
