/*
 * Loads a script's text from a versioned record into a buffer the object owns until it is unloaded
 * or destroyed, and builds the matching payload: a four-byte size, then the text.
 */
#include "Core/script/script_LuaScript.h"

#include "Core/log/Log.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"

namespace tarnel {

LuaScript::~LuaScript()
{
    unload();
}

bool LuaScript::load(io::InputStream* in)
{
    rc::RecordHeader header;
    if (!rc::read_record_header(in, name.c_str(), FormatVersion, ClassName, &header))
        return false;
    const u32 left = in->position() < in->size() ? in->size() - in->position() : 0;
    if (left < 4) {
        log::error(ClassName, "record of \"%s\" ends before its text size, ignoring\n", name.c_str());
        return false;
    }
    const u32 size = in->read_u32();
    // left is at least 4 here, so the subtraction cannot wrap; with 10 bytes left, a size of 7 is
    // refused.
    if (size > left - 4) {
        log::error(ClassName, "text of \"%s\" (%u bytes) does not fit its record (%u bytes), ignoring\n", name.c_str(),
                   size, left - 4);
        return false;
    }
    // Failures above keep the previous text; a failed allocation or short read below leaves the
    // script empty.
    unload();
    // Empty text still gets one byte, so _text is non-null once loaded; no terminator is added.
    char* text = static_cast<char*>(mem::std_mem()->alloc(size > 0 ? size : 1));
    if (text == nullptr)
        return false;
    if (in->read(size, text) != size) {
        mem::std_mem()->free(text);
        return false;
    }
    _text = text;
    _text_size = size;
    return true;
}

bool LuaScript::unload()
{
    if (_text != nullptr)
        mem::std_mem()->free(_text);
    _text = nullptr;
    _text_size = 0;
    return true;
}

void write_lua_script_payload(const char* text, u32 size, std::vector<u8>* payload)
{
    payload->clear();
    payload->reserve(size + 4);
    // Lowest byte first: a size of 258 is stored as 2, 1, 0, 0.
    for (u32 i = 0; i < 4; ++i)
        payload->push_back(u8(size >> (8 * i)));
    payload->insert(payload->end(), text, text + size);
}

} // namespace tarnel
