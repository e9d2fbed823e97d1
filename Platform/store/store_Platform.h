// The store platform as the game sees it: start-up, the local user, achievements and leaderboards,
// with asynchronous call results.
//
// Contract: every asynchronous operation answers a call handle (0 when the call was not made) and
// its result arrives later, only inside run_callbacks, never inside the call itself: a result made
// while run_callbacks delivers waits for the next run_callbacks. A result goes to the binding that
// was set on its handle (CallResult::set) when it arrives; a result nobody is bound to is dropped.
// Each result carries its I/O-failure flag (the call could not be carried out; the result fields
// then mean nothing). Texts a platform answers stay valid until its next call. A binding and its
// platform may be destroyed in either order. Main thread only; no locks.
#pragma once
#include "Core/base/Types.h"

#include <vector>

namespace tarnel::da {
class Node;
}

namespace tarnel::store {

using CallHandle = u64;
using BoardHandle = u64;
using EntriesHandle = u64;
using UserId = u64;

enum class SortMethod : i32 { none = 0, ascending = 1, descending = 2 };
enum class DisplayType : i32 { none = 0, numeric = 1, seconds = 2, milliseconds = 3 };
enum class UploadMethod : i32 { none = 0, keep_best = 1, force_update = 2 };
// Global ranks first..last; first..last around the user's own rank (0, 0: the user's entry).
enum class DataRequest : i32 { global = 0, around_user = 1 };

// Result of find_or_create_board.
struct BoardFound {
    static constexpr u32 Kind = 1;
    BoardHandle board = 0;
    bool found = false;
};

// Result of upload_score.
struct ScoreUploaded {
    static constexpr u32 Kind = 2;
    bool success = false;
    bool changed = false; // the board took the score
    BoardHandle board = 0;
    i32 score = 0;
    i32 global_rank_new = 0;
    i32 global_rank_previous = 0;
};

// Result of download_entries: count entries, read one by one with downloaded_entry.
struct EntriesDownloaded {
    static constexpr u32 Kind = 3;
    BoardHandle board = 0;
    EntriesHandle entries = 0;
    i32 count = 0;
};

// One downloaded entry.
struct Entry {
    UserId user = 0;
    i32 global_rank = 0;
    i32 score = 0;
};

class Platform;

// Where a result goes: the typed bindings below.
class CallResultBase {
public:
    CallResultBase() = default;
    virtual ~CallResultBase();
    CallResultBase(const CallResultBase&) = delete;
    CallResultBase& operator=(const CallResultBase&) = delete;

    // Waiting for a result.
    bool is_active() const { return _platform != nullptr; }
    CallHandle handle() const { return _handle; }
    // Stops waiting; the result is dropped when it comes.
    void cancel();

protected:
    friend class Platform;
    virtual u32 kind() const = 0;
    virtual void deliver(const void* result, bool io_failure) = 0;
    void bind(Platform& platform, CallHandle handle);

private:
    Platform* _platform = nullptr;
    CallHandle _handle = 0;
};

// Calls owner->handler(result, io_failure) when the result of the bound call arrives.
template <class Result, class Owner>
class CallResult final : public CallResultBase {
public:
    using Handler = void (Owner::*)(const Result& result, bool io_failure);

    // Binds the handle (a handle of 0 binds nothing); an earlier binding is cancelled.
    void set(Platform& platform, CallHandle handle, Owner* owner, Handler handler)
    {
        cancel();
        _owner = owner;
        _handler = handler;
        if (handle != 0)
            bind(platform, handle);
    }

private:
    u32 kind() const override { return Result::Kind; }
    void deliver(const void* result, bool io_failure) override
    {
        (_owner->*_handler)(*static_cast<const Result*>(result), io_failure);
    }

    Owner* _owner = nullptr;
    Handler _handler = nullptr;
};

class Platform {
public:
    Platform() = default;
    virtual ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // Starts the platform; false when it cannot be used (nothing else is asked of it then).
    virtual bool init() = 0;
    virtual bool logged_on() = 0;
    virtual const char* persona_name() = 0;
    // The build id of the installed application.
    virtual i32 build_id() = 0;

    virtual u32 achievement_count() = 0;
    // The index-th achievement's name, "" for an index out of range.
    virtual const char* achievement_name(u32 index) = 0;
    // False for an unknown name.
    virtual bool achievement_state(const char* name, bool* unlocked) = 0;

    virtual CallHandle find_or_create_board(const char* name, SortMethod sort, DisplayType display) = 0;
    virtual CallHandle upload_score(BoardHandle board, UploadMethod method, i32 score) = 0;
    virtual CallHandle download_entries(BoardHandle board, DataRequest request, i32 first, i32 last) = 0;
    // False when the entries or the index are not there.
    virtual bool downloaded_entry(EntriesHandle entries, i32 index, Entry* out) = 0;
    // Another user's persona name, "" when the user is not known.
    virtual const char* friend_persona_name(UserId user) = 0;
    // Writes the changes a failed or put-off write left unwritten (a local store's state), as the
    // game quits; true when none is left.
    virtual bool write_unsaved() { return true; }

    // Delivers the results that had arrived when it was called.
    void run_callbacks();

protected:
    // A new call handle (never 0).
    CallHandle next_call_handle();
    // Queues the result of a call for the next run_callbacks.
    void post(CallHandle handle, const BoardFound& result, bool io_failure);
    void post(CallHandle handle, const ScoreUploaded& result, bool io_failure);
    void post(CallHandle handle, const EntriesDownloaded& result, bool io_failure);
    // Results not delivered yet.
    u32 pending_count() const { return u32(_pending.size()); }

private:
    friend class CallResultBase;
    struct Pending {
        CallHandle handle;
        u32 kind;
        bool io_failure;
        BoardFound found;
        ScoreUploaded uploaded;
        EntriesDownloaded downloaded;
    };
    void attach(CallResultBase* binding);
    void detach(CallResultBase* binding);

    std::vector<Pending> _pending;
    std::vector<Pending> _delivering;
    std::vector<CallResultBase*> _bindings;
    CallHandle _last_handle = 0;
};

// A platform whose start-up fails: the program runs without the store.
class OfflineStore final : public Platform {
public:
    bool init() override;
    bool logged_on() override { return false; }
    const char* persona_name() override { return ""; }
    i32 build_id() override { return 0; }
    u32 achievement_count() override { return 0; }
    const char* achievement_name(u32) override { return ""; }
    bool achievement_state(const char*, bool* unlocked) override;
    CallHandle find_or_create_board(const char*, SortMethod, DisplayType) override { return 0; }
    CallHandle upload_score(BoardHandle, UploadMethod, i32) override { return 0; }
    CallHandle download_entries(BoardHandle, DataRequest, i32, i32) override { return 0; }
    bool downloaded_entry(EntriesHandle, i32, Entry*) override { return false; }
    const char* friend_persona_name(UserId) override { return ""; }
};

// The platform the store configuration node asks for ("mode": "local", the default, or
// "offline"; "file": the state file's name in the user's data folder, "store.tc" by default).
// seed_path: the state a new local store starts from. A bad setting logs and is replaced by its
// default. Never null; the caller owns it.
Platform* make_platform(const da::Node* config, const char* seed_path);

} // namespace tarnel::store
