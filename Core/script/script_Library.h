// Helpers of the script base library that its tests reach directly.
#pragma once
#include "Core/base/Types.h"

struct lua_State;

namespace tarnel {

// Formats the Log arguments from stack index first on (the format, then its values) into out
// (1024 bytes). A piece takes its value only for a listed conversion (X, x, i, u, f, s) of a
// matching type; a piece with anything else, or a value of another type, prints nothing.
void script_format(lua_State* L, int first, char* out);
// Uniform in [0, 1] from the runtime library's generator.
f64 script_rand01();

} // namespace tarnel
