// Source lines of code addresses from a module's DWARF line table (versions 2 to 5).
//
// Contract: the sections are the module's mapped file bytes and stay valid while it is loaded;
// every read is checked against their sizes, and a malformed unit is skipped. The caller
// serialises the calls (the unit index is built on first use, outside the engine heaps).
#pragma once
#include "Core/base/Types.h"

namespace tarnel::os {

struct CrashLineUnit {
    size_t offset; // of the unit in the line section
    uintptr_t low, high;
};

struct CrashLineSections {
    const u8* line = nullptr;
    size_t line_size = 0;
    const char* line_str = nullptr;
    size_t line_str_size = 0;
    const char* str = nullptr;
    size_t str_size = 0;
    CrashLineUnit* units = nullptr;
    u32 unit_count = 0;
    bool indexed = false;
};

// File and line of a link-time code address; false (file empty, line 0) when none is known.
bool crash_line_for(CrashLineSections& sections, uintptr_t address, char* file, size_t file_size, u32* line);

} // namespace tarnel::os
