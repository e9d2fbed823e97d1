// The store platform's start-up, user name and board registry (the build number is
// Core/app/app_BuildNumber.h's).
//
// Contract: steam::init starts the store platform once (later calls write only a timing line);
// after a failed start the store is never used and the user name is the account's. The registry
// maps a board name to its id, core::hash_string of the name (0: no board), and keeps the first
// name registered under an id (at most 27 characters of it) for the program's life. The platform
// is the one configure chose, or one set by set_platform (tests), and stays owned by whoever made
// it: configure's own lives until the program ends. Main thread only.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::da {
class Node;
}
namespace tarnel::store {
class Platform;
}

namespace tarnel::steam {

// Makes the platform /config/store asks for (store_config may be null: the local store), with the
// new store's seed at "<app_dir>/store/seed.tc".
void configure(const da::Node* store_config, const char* app_dir);
// Uses the platform given (null: none; the start-up then fails). The caller keeps it alive.
void set_platform(store::Platform* platform);
// The platform in use, or null.
store::Platform* platform();

void init();
bool is_inited();
// Writes what the platform in use holds unwritten (the quit's last save); true with no platform.
bool write_unsaved();
// The store persona name after a successful start, else the account name (at most 58 bytes).
const char* user_name();
u32 register_board(const char* name);
// The name registered for the id; null for 0 and (with a warning) for an unknown id.
const char* board_name(u32 id);

// Forgets the start-up, the user name, the registry and the platform (tests only).
void reset_for_tests();

} // namespace tarnel::steam
