// Call stacks and the assertion handler of the crash handler.
//
// Contract: the stack functions work on the calling thread's stack and never allocate; where
// no stack walker is available they report no frames (print nothing, write an empty text,
// store no address, resolve nothing). The assertion handler is installed once at start-up,
// before other threads run; until then run_assert_handler answers false.
#pragma once
#include "Core/Types.h"

namespace tarnel::crash {

// One resolved stack address.
struct AddressInfo {
    uintptr_t address = 0;      // input
    uintptr_t displacement = 0; // from the start of the symbol
    char symbol[128] = {};      // undecorated name, at most 127 characters
    char file[128] = {};        // source path, at most 127 characters
    u32 line = 0;
};

// Prints at most frame_count frames of the current stack through log::print after skipping
// skip frames; returns the number printed.
u32 print_call_stack(u32 frame_count, u32 skip);
// Writes the current stack as text into buffer (size bytes, cut to fit, always terminated).
void walk_stack(char* buffer, u32 size, u32 skip);
// Stores at most count return addresses after dropping skip + 1 frames; returns the number stored.
u32 capture_stack(uintptr_t* addresses, u32 count, u32 skip);
// Fills the names and line of info->address; 1 when a symbol was found, else 0. flag is unused.
int resolve_address(AddressInfo* info, int flag);

// expression, message, file, line, silent, user data -> true to break into the debugger.
using AssertHandler = bool (*)(const char*, const char*, const char*, int, bool, void*);

// Installs the assertion handler (null removes it).
void set_assert_handler(AssertHandler handler, void* user_data);
// Asks the installed handler; false when none is installed.
bool run_assert_handler(const char* expression, const char* message, const char* file, int line, bool silent);

} // namespace tarnel::crash
