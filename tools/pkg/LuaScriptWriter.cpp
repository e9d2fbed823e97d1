// Record writer of the class "LuaScript".
//
// Source: a .lua file; the record carries its text as it stands (no terminator).
#include "Core/script/script_LuaScript.h"
#include "tools/pkg/Writers.h"

#include <cstdio>

namespace tarnel::pkg {

bool build_lua_script(const std::string& source, std::vector<u8>* payload)
{
    std::string text;
    if (!read_file(source, &text)) {
        std::fprintf(stderr, "pkg: can't read \"%s\"\n", source.c_str());
        return false;
    }
    if (text.size() > 0xFFFFFFFFu) {
        std::fprintf(stderr, "pkg: \"%s\" is too large for a record\n", source.c_str());
        return false;
    }
    write_lua_script_payload(text.data(), u32(text.size()), payload);
    return true;
}

} // namespace tarnel::pkg
