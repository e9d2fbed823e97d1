// The local store's state and its file: the local user, the users' persona names, the
// achievements and the boards with their entries, as text configuration.
//
// Contract: read_state takes any bytes and either fills the state completely or refuses them
// (false, the reason logged on "store" with the document's name, the state left empty). It
// checks every count before it reserves anything (at most MaxBoards boards, MaxEntries entries a
// board, MaxUsers users, MaxAchievements achievements), every name's length, every number (ids
// of 64 bits, scores of 32), that every entry's user is known, and refuses directives and macro
// references, so that nothing outside the document is read, and wants the "complete" flag the
// writer puts last, so that a document cut short is refused. A duplicate board, user or
// achievement keeps the first; a duplicate user on a board keeps the better score. It sorts the
// entries itself: the ranks of a state are its own, never the file's. write_state writes a state
// that read_state gives back unchanged (any bytes in names). write_file_atomic replaces a file
// only through a complete, synced temporary beside it ("<path>.tmp"), renamed over it. Pure
// functions but for the files; any thread.
#pragma once
#include "Platform/store/store_Platform.h"

#include <string>
#include <vector>

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::store {

struct StateUser {
    UserId id = 0;
    std::string name; // at most MaxPersonaName bytes
};

struct StateEntry {
    UserId user = 0;
    i32 score = 0;
};

struct StateBoard {
    std::string name; // 1 to MaxBoardName bytes
    SortMethod sort = SortMethod::descending;
    DisplayType display = DisplayType::numeric;
    std::vector<StateEntry> entries; // best first; an equal score after the earlier one
};

struct StateAchievement {
    std::string name; // 1 to MaxAchievementName bytes
    bool unlocked = false;
};

struct State {
    static constexpr u32 MaxBoards = 64;
    static constexpr u32 MaxEntries = 10000;
    static constexpr u32 MaxUsers = MaxBoards * MaxEntries + 1;
    static constexpr u32 MaxAchievements = 128;
    static constexpr u32 MaxBoardName = 27;
    static constexpr u32 MaxPersonaName = 63;
    static constexpr u32 MaxAchievementName = 63;
    // Larger files are refused before they are read.
    static constexpr u32 MaxFileBytes = 96u << 20;

    i32 build_id = 0;
    UserId local_user = 0;
    std::vector<StateUser> users; // the local user among them
    std::vector<StateAchievement> achievements;
    std::vector<StateBoard> boards;

    void clear();
    // Index of the board, the user, or -1.
    i32 find_board(const char* name) const;
    i32 find_user(UserId id) const;
    // True when a is the better score on a board of that sort (equal is not better).
    static bool better(SortMethod sort, i32 a, i32 b);
    // Puts the user's score on the board under the method; changed tells whether it took it.
    // False when the board is full and the user is not on it.
    bool put_score(StateBoard& board, UserId user, i32 score, UploadMethod method, bool* changed) const;
    // The user's index on the board, or -1.
    static i32 find_entry(const StateBoard& board, UserId user);
};

bool read_state(const void* data, u32 size, const char* name, State& out);
bool write_state(const State& state, io::OutputStream* out);

// The whole file into bytes: 1 read, 0 not there, -1 unreadable or too large (logged).
int read_file(const char* path, std::string& bytes);
// False (logged, the old file untouched) when any step fails; the temporary is removed then.
bool write_file_atomic(const char* path, const void* data, u32 size);

} // namespace tarnel::store
