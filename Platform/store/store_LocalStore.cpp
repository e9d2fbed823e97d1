// The local store: state file handling, boards, uploads and downloads.
#include "Platform/store/store_LocalStore.h"

#include "Core/base/OsServices.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_ReplaceFile.h"
#include "Core/log/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnel::store {

// Only stores the paths, with null taken as empty; no file is touched before init(). An empty held
// folder turns the folder checks off, and an empty seed means that a new store starts with the
// local user alone.
LocalStore::LocalStore(const char* state_path, const char* seed_path, const char* held_folder)
    : _path(state_path ? state_path : ""), _seed(seed_path ? seed_path : ""),
      _held_folder(held_folder ? held_folder : "")
{}

// Asked before every write, and the folder is claimed anew each time because it can vanish or
// return while the game runs. A folder that cannot be opened is a passing state, noted in _away;
// one that opens but is not held makes the store read-only for as long as that lasts. Each warning
// is given once and not at every save.
bool LocalStore::may_write()
{
    if (_held_folder.empty())
        return true;
    // Set by init() and not cleared afterwards: state that was not loaded at the start must not be
    // overwritten later in the run.
    if (_unread)
        return false;
    os::FolderClaimDetail why;
    _away = false;
    if (os::claim_folder(_held_folder.c_str(), nullptr, &why) == os::FolderClaim::held)
        return true;
    if (why.unopened) {
        _away = true;
        // Not there for now (moved away, a disk remounted): written once it is back.
        if (!_told_away)
            log::warning(
                "store", "the data folder \"%s\" is %s, \"%s\" is written once it is back\n", _held_folder.c_str(),
                why.elsewhere ? "a symbolic link to a folder without this game's lock" : "not there", _path.c_str());
        _told_away = true;
        return false;
    }
    if (!_told_read_only)
        log::warning("store", "the data folder \"%s\" is not this game's, \"%s\" is read and not written\n",
                     _held_folder.c_str(), _path.c_str());
    _told_read_only = true;
    return false;
}

// Loads the state, or starts a new one, and may be called again once it has succeeded. False means
// that start-up has to stop: there is no path, no folder, or a damaged file that could not be
// moved away. A failed first save is not such a case; it stays pending for write_unsaved().
bool LocalStore::init()
{
    if (_started)
        return true;
    if (_path.empty()) {
        log::error("store", "no state file, aborting start-up\n");
        return false;
    }
    // "data/state.txt" creates "data". A path without a slash, or with its only slash at the
    // front, has no folder to create.
    const size_t slash = _path.rfind('/');
    if (slash != std::string::npos && slash > 0 &&
        os::make_directories(_path.substr(0, slash).c_str()) == os::DirResult::failed) {
        log::error("store", "cannot create the folder of \"%s\", aborting start-up\n", _path.c_str());
        return false;
    }
    // A write that never reached its rename: the state file is still the last good one. Removed as
    // what it is (a link is not followed).
    // Not opened at the start though just made (no read permission, or gone again at once): the
    // state it may hold is not read, and a new one written there later would replace it.
    os::FolderClaimDetail why;
    if (!_held_folder.empty() && os::claim_folder(_held_folder.c_str(), nullptr, &why) != os::FolderClaim::held &&
        why.unopened) {
        log::warning("store", "the data folder \"%s\" is not there, \"%s\" is not read nor written this run\n",
                     _held_folder.c_str(), _path.c_str());
        _unread = true;
    }
    // Decided once here, since both the removal of the leftover and the setting aside change the
    // folder and are allowed only where this store may write.
    const bool writes = may_write();
    const std::string temp = _path + ".tmp";
    struct stat st {};
    if (writes && ::lstat(temp.c_str(), &st) == 0) {
        ::unlink(temp.c_str());
        log::note("store", "removed the unfinished write \"%s\"\n", temp.c_str());
    }

    std::string bytes;
    const int got = read_file(_path.c_str(), bytes);
    bool write = false;
    // Zero is taken as no state yet, and a new store is started; a negative result is handled like
    // a file whose contents are refused.
    if (got == 0) {
        start_new();
        write = true;
    } else if (got < 0 || !read_state(bytes.data(), u32(bytes.size()), _path.c_str(), _state)) {
        // Kept under a name no earlier copy has; a file that cannot be set aside is never replaced.
        // Another game's file is left as it is.
        std::string bad;
        if (!writes) {
            // The run goes on with a new state in memory, and the file on disk stays untouched.
            start_new();
            _started = true;
            return true;
        }
        if (!io::set_aside_file(_path.c_str(), bad)) {
            log::error("store", "cannot set \"%s\" aside, aborting start-up\n", _path.c_str());
            return false;
        }
        log::warning("store", "\"%s\" set aside as \"%s\", starting a new store\n", _path.c_str(), bad.c_str());
        start_new();
        write = true;
    }
    // A local user without a name, as start_new() creates it, takes the name of the system
    // account. If that cannot be had, the name stays empty and is tried again at the next start.
    const i32 me = _state.find_user(_state.local_user);
    if (me >= 0 && _state.users[size_t(me)].name.empty()) {
        char account[State::MaxPersonaName + 1];
        if (os::user_name(account, sizeof(account))) {
            _state.users[size_t(me)].name = account;
            write = true;
        }
    }
    _started = true;
    if (write)
        save();
    return true;
}

// Prefers the seed file and otherwise makes a store holding only user 1. It changes memory alone;
// init() does the saving.
void LocalStore::start_new()
{
    _state.clear();
    if (!_seed.empty()) {
        std::string bytes;
        if (read_file(_seed.c_str(), bytes) > 0 && read_state(bytes.data(), u32(bytes.size()), _seed.c_str(), _state))
            return;
        log::warning("store", "no usable seed \"%s\", starting with the local user alone\n", _seed.c_str());
    }
    // Cleared a second time so that nothing from a refused seed stays beside the local user.
    _state.clear();
    _state.local_user = 1;
    _state.users.push_back(StateUser{1, ""});
}

bool LocalStore::save()
{
    // Marked before anything can fail and cleared only after the write, so every early return
    // leaves the change pending for a later save() or for write_unsaved().
    _unsaved = true;
    if (!may_write())
        return false;
    io::MemOutputStream text;
    write_state(_state, &text);
    if (!write_file_atomic(_path.c_str(), text.data(), text.size()))
        return false;
    if (_told_away)
        log::note("store", "the data folder \"%s\" is back, \"%s\" is written\n", _held_folder.c_str(), _path.c_str());
    // Resetting this lets a second disappearance of the folder be reported again.
    _told_away = false;
    _unsaved = false;
    return true;
}

// One more attempt at a write that did not go through. True also covers having nothing to write:
// save() runs only when the store has started and a change is pending.
bool LocalStore::write_unsaved()
{
    if (!_started || !_unsaved || save())
        return true;
    // The quit's write is the last: what the folder away kept from being written is lost with it.
    if (_away)
        log::error("store",
                   "\"%s\" is not written: the data folder \"%s\" is still away, so the achievements "
                   "and scores since its last write are not kept\n",
                   _path.c_str(), _held_folder.c_str());
    return false;
}

// The text belongs to the stored user, so the pointer is good only until that user's entry
// changes. Without a local user it is empty, not null.
const char* LocalStore::persona_name()
{
    const i32 me = _state.find_user(_state.local_user);
    return me >= 0 ? _state.users[size_t(me)].name.c_str() : "";
}

const char* LocalStore::achievement_name(u32 index)
{
    return index < _state.achievements.size() ? _state.achievements[index].name.c_str() : "";
}

// The return value tells whether the achievement exists, not whether it is unlocked; that goes to
// *unlocked, which is false on every failure. Passing null for unlocked just tests the name.
bool LocalStore::achievement_state(const char* name, bool* unlocked)
{
    if (unlocked != nullptr)
        *unlocked = false;
    if (name == nullptr)
        return false;
    for (const StateAchievement& a : _state.achievements) {
        if (a.name == name) {
            if (unlocked != nullptr)
                *unlocked = a.unlocked;
            return true;
        }
    }
    return false;
}

// A handle is the board's position plus one, so handle 3 is boards[2] and 0 names no board. The
// pointer must not be kept across the creation of a board, which can move the list.
StateBoard* LocalStore::board_of(BoardHandle board)
{
    return board >= 1 && board <= _state.boards.size() ? &_state.boards[size_t(board - 1)] : nullptr;
}

// Returns 0 only before init(). After that every call gets a handle and a posted result, and a
// refusal shows as found being false.
CallHandle LocalStore::find_or_create_board(const char* name, SortMethod sort, DisplayType display)
{
    if (!_started)
        return 0;
    const CallHandle call = next_call_handle();
    BoardFound result;
    const size_t length = name ? std::strlen(name) : 0;
    if (length == 0 || length > State::MaxBoardName) {
        log::error("store", "board name of %u bytes, ignoring the search\n", u32(length));
        post(call, result, false);
        return call;
    }
    // An existing board is returned with its own sort and display; the arguments count only when a
    // board is created.
    i32 at = _state.find_board(name);
    if (at < 0) {
        if (_state.boards.size() >= State::MaxBoards ||
            (sort != SortMethod::ascending && sort != SortMethod::descending) || i32(display) < 1 || i32(display) > 3) {
            log::error("store", "cannot create board \"%s\" (full, or a bad sort or display), ignoring\n", name);
            post(call, result, false);
            return call;
        }
        StateBoard b;
        b.name = name;
        b.sort = sort;
        b.display = display;
        _state.boards.push_back(std::move(b));
        at = i32(_state.boards.size() - 1);
        save();
    }
    result.board = BoardHandle(at + 1);
    result.found = true;
    post(call, result, false);
    return call;
}

CallHandle LocalStore::upload_score(BoardHandle board, UploadMethod method, i32 score)
{
    if (!_started)
        return 0;
    const CallHandle call = next_call_handle();
    ScoreUploaded result;
    result.board = board;
    result.score = score;
    StateBoard* b = board_of(board);
    if (b == nullptr || (method != UploadMethod::keep_best && method != UploadMethod::force_update)) {
        post(call, result, false);
        return call;
    }
    // Read before put_score(), which can add or move the entry. Ranks are index plus one, so 0 is
    // free to mean that the user had no score.
    const i32 before = State::find_entry(*b, _state.local_user);
    result.global_rank_previous = before >= 0 ? before + 1 : 0;
    bool changed = false;
    if (!_state.put_score(*b, _state.local_user, score, method, &changed)) {
        log::error("store", "board \"%s\" is full, ignoring the score\n", b->name.c_str());
        post(call, result, false);
        return call;
    }
    if (changed)
        save();
    // Success means that the score was handled, even if the kept best was better; changed tells
    // the two apart, and only a change is saved.
    result.success = true;
    result.changed = changed;
    result.global_rank_new = State::find_entry(*b, _state.local_user) + 1;
    post(call, result, false);
    return call;
}

CallHandle LocalStore::download_entries(BoardHandle board, DataRequest request, i32 first, i32 last)
{
    if (!_started)
        return 0;
    const CallHandle call = next_call_handle();
    EntriesDownloaded result;
    result.board = board;
    const StateBoard* b = board_of(board);
    if (b == nullptr || (request != DataRequest::global && request != DataRequest::around_user)) {
        post(call, result, true);
        return call;
    }
    // The span as entry indices, clipped to the board.
    const i64 n = i64(b->entries.size());
    // An empty span, which stays in force when the user has no entry on the board.
    i64 lo = 0, hi = -1;
    if (request == DataRequest::global) {
        // Ranks count from 1, indices from 0. Asking for 0 to 10 on a board of 4 gives indices 0
        // to 3.
        lo = std::max<i64>(first, 1) - 1;
        hi = std::min<i64>(last, n) - 1;
    } else {
        const i32 me = State::find_entry(*b, _state.local_user);
        if (me >= 0) {
            // Here first and last are distances from the user's own entry. At index 5 of 7
            // entries, -2 to 2 gives indices 3 to 6, ranks 4 to 7. The 64-bit sum keeps extreme
            // distances from overflowing.
            lo = std::max<i64>(i64(me) + first, 0);
            hi = std::min<i64>(i64(me) + last, n - 1);
        }
    }
    Download d;
    // An empty result gets a handle as well. The entries are copies, so scores uploaded later do
    // not alter a download.
    d.handle = ++_last_download;
    if (lo <= hi) {
        d.entries.reserve(size_t(hi - lo + 1));
        for (i64 i = lo; i <= hi; ++i) {
            const StateEntry& e = b->entries[size_t(i)];
            d.entries.push_back(Entry{e.user, i32(i + 1), e.score});
        }
    }
    result.entries = d.handle;
    result.count = i32(d.entries.size());
    // Makes room by dropping the oldest download, whose handle downloaded_entry() then no longer
    // finds.
    if (_downloads.size() >= KeptDownloads)
        _downloads.erase(_downloads.begin());
    _downloads.push_back(std::move(d));
    post(call, result, false);
    return call;
}

// False covers an unknown or dropped handle, an index outside the download and a null out; *out is
// written only on success.
bool LocalStore::downloaded_entry(EntriesHandle entries, i32 index, Entry* out)
{
    for (const Download& d : _downloads) {
        if (d.handle != entries)
            continue;
        if (index < 0 || size_t(index) >= d.entries.size() || out == nullptr)
            return false;
        *out = d.entries[size_t(index)];
        return true;
    }
    return false;
}

const char* LocalStore::friend_persona_name(UserId user)
{
    const i32 at = _state.find_user(user);
    return at >= 0 ? _state.users[size_t(at)].name.c_str() : "";
}

} // namespace tarnel::store
