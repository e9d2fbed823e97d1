// Disk paths on Linux: '\' and '/' both separate, and a name that is missing with its exact
// letter case is looked up again ignoring case, component by component, so that data written
// for a case-insensitive file system still opens. Any thread; no allocation.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::io::disk {

constexpr u32 MaxPath = 4096;

// Copies path into out with every '\' turned into '/' and runs of separators folded; false when
// path is null or does not fit.
bool native_path(const char* path, char* out, u32 capacity);
// native_path, then, when nothing of that exact name exists, the first case-insensitive match of
// every missing component. Answers true when out names an existing entry; out always holds the
// best path found (the native form when nothing matched).
bool resolve_path(const char* path, char* out, u32 capacity);
// The wildcard matcher of listings: '*' any run, '?' one character, letter case ignored.
bool wildcard_matches(const char* pattern, const char* name);

} // namespace tarnel::io::disk
