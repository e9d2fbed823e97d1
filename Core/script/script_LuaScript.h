// The "LuaScript" resource: Lua source text carried by a package record, and its record writer.
//
// Contract: a record is the 20-byte header (data version 9), the text size n (u32, little-endian)
// and n bytes of text without a terminator. load refuses another version, and a size that the
// record does not hold, before allocating anything. The text is kept on "StdMem" until unload.
// Logs on "LuaScript". Main thread only.
#pragma once
#include "Core/base/Handle.h"
#include "Core/rc/rc_Resource.h"
#include "Core/rc/rc_ResourcePool.h"

#include <vector>

namespace tarnel {

class LuaScript : public rc::Resource, public HandleObject {
public:
    static constexpr const char* ClassName = "LuaScript";
    static constexpr u8 FormatVersion = 9;

    explicit LuaScript(const char* name) : rc::Resource(name) {}
    ~LuaScript() override;

    bool load(io::InputStream* in) override;
    bool unload() override;

    const char* text() const { return _text; }
    u32 text_size() const { return _text_size; }

private:
    char* _text = nullptr;
    u32 _text_size = 0;
};

// The payload of a "LuaScript" record (what follows the header) for a text of size bytes.
void write_lua_script_payload(const char* text, u32 size, std::vector<u8>* payload);

} // namespace tarnel
