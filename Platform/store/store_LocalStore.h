// The local store: the store platform on this machine alone, its state in one file of the user's
// data folder.
//
// Contract: init reads the state file; when there is none it starts from the seed file (the local
// user, the achievements; a seed that fails gives a store with the local user alone) and writes
// the state at once. A state file that fails the reader or cannot be read (not a regular file,
// too large, a link out of the folder) is set aside as "<file>.bad-YYYYMMDD-HHMMSS" (".1", ".2"...
// when taken; logged) and the store starts as a new one; one that cannot be set aside fails the
// start-up, so it is never overwritten unread. A temporary left by an interrupted write is removed unread. The local
// user's persona name is the account name when the state gives none. Boards are created on first
// use, sorted as asked; uploads keep the better score (or any other with force_update); ranks
// count from 1 and an equal score ranks after the earlier one. Every change is written at once
// through the atomic replacement; a failed write is logged and the state kept in memory, so the
// next change writes it again, and so does write_unsaved (the quit's). A held folder that is not
// there for a while (moved away, a disk remounted) puts the write off the same way, and a
// write_unsaved that still finds it away says in an error line what is not kept. Results come in
// the next run_callbacks. Downloads keep their entries for the last KeptDownloads downloads. Main
// thread only.
#pragma once
#include "Platform/store/store_Platform.h"
#include "Platform/store/store_State.h"

#include <string>
#include <vector>

namespace tarnel::store {

class LocalStore final : public Platform {
public:
    static constexpr u32 KeptDownloads = 16;

    // state_path: the state file; seed_path: the state a new store starts from (may be null);
    // held_folder: a folder the state file is written in only while this process holds it
    // (os::claim_folder, asked before each write; null: always written), as the save is: the
    // process's first claim decides for the run, and a lock lost later is lost for the rest of it.
    // A store that does not hold it reads the file and writes nothing, not even a file it cannot
    // read, nor the state it read once the other game has quit.
    LocalStore(const char* state_path, const char* seed_path, const char* held_folder = nullptr);

    bool init() override;
    bool logged_on() override { return _started; }
    const char* persona_name() override;
    i32 build_id() override { return _state.build_id; }
    u32 achievement_count() override { return u32(_state.achievements.size()); }
    const char* achievement_name(u32 index) override;
    bool achievement_state(const char* name, bool* unlocked) override;
    CallHandle find_or_create_board(const char* name, SortMethod sort, DisplayType display) override;
    CallHandle upload_score(BoardHandle board, UploadMethod method, i32 score) override;
    CallHandle download_entries(BoardHandle board, DataRequest request, i32 first, i32 last) override;
    bool downloaded_entry(EntriesHandle entries, i32 index, Entry* out) override;
    const char* friend_persona_name(UserId user) override;
    bool write_unsaved() override;

    const State& state() const { return _state; }
    const std::string& state_path() const { return _path; }

private:
    struct Download {
        EntriesHandle handle = 0;
        std::vector<Entry> entries;
    };
    StateBoard* board_of(BoardHandle board);
    bool save();
    void start_new();
    // Whether the state file may be written now (said once when it may not).
    bool may_write();

    std::string _path;
    std::string _seed;
    std::string _held_folder;
    bool _told_read_only = false;
    bool _told_away = false; // the held folder was not there at a write
    bool _away = false;      // and was not there at the last one
    bool _unread = false;    // ... nor at the start: the state file is never written
    bool _unsaved = false;   // the state has changes no write has reached the file with
    State _state;
    std::vector<Download> _downloads;
    EntriesHandle _last_download = 0;
    bool _started = false;
};

} // namespace tarnel::store
