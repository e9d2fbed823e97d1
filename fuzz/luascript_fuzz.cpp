// Fuzz target of the "LuaScript" record reader: the input is a selector byte and the payload that
// fuzz::versioned_record puts behind a record header; the script is loaded, its text read through.
#include "Core/script/script_LuaScript.h"
#include "fuzz/FuzzSupport.h"

#include "Core/io/io_MemStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tarnel;
    fuzz::quiet();
    const std::string bytes = fuzz::versioned_record(LuaScript::ClassName, LuaScript::FormatVersion, data, size);
    io::MemInputStream in(bytes.data(), u32(bytes.size()));
    LuaScript script("fuzz");
    if (script.load(&in) && script.text_size() > 0)
        (void)script.text()[script.text_size() - 1];
    script.unload();
    return 0;
}
