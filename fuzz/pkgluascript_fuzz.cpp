// Fuzz target: scripts of the "LuaScript" writer (tools/pkg/), as the package builder reads them.
#include "fuzz/PkgWriterFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarnel::fuzz::run_writer(&tarnel::pkg::build_lua_script, data, size, "script.lua");
}
