// The GL backend's shader compiler: shader source to GLSL through the engine's translator.
#include "Driver/RHI-Common/rhi_ShaderCompilerGL.h"
#include "Core/base/CharBuffer.h"
#include "Core/mem/MessageList.h"
#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_ShaderSource.h"
#include "Engine/ShaderLang/sl_Message.h"

#include <cstring>

namespace tarnel::rhi {

namespace {
// This sizes both tables at the end of the binary: 16 bytes of slot values and 8 bytes of register
// counts, 24 bytes however few buffers a program uses. Changing it changes the binary's layout, so
// whatever reads the binary has to change with it.
constexpr u32 ShaderCompilerGLSlots = 8;
}

bool compile_shader_gl(u32 platform, u32 kind, const char* name, const char* source, const char* include_dir,
                       Array<u8>& binary, core::MessageList& messages)
{
    // Clearing comes first so that each early return leaves the caller an empty binary and not the
    // one of an earlier call.
    binary.clear();
    if (platform != platformLinuxGl45) {
        messages.add_error("the GL shader compiler builds no programs for platform %u\n", platform);
        return false;
    }
    if (kind != programVertex && kind != programFragment) {
        messages.add_error("unknown program kind %u for \"%s\"\n", kind, name != nullptr ? name : "");
        return false;
    }
    // The program's path places its includes in the include directory.
    CharBuffer<512> path;
    // With directory "inc" and name "a" the path is "inc/a". A missing name becomes "<input>", so
    // the directory part is still there to resolve includes.
    if (include_dir != nullptr && include_dir[0] != 0)
        path.format("%s/%s", include_dir, name != nullptr && name[0] != 0 ? name : "<input>");
    else
        path = name;
    ShaderSource program(path.c_str());
    // A null source is compiled as an empty text of length 0, so a failure shows up through the
    // normal message path.
    const u32 length = source != nullptr ? u32(std::strlen(source)) : 0;
    io::MemInputStream in(source != nullptr ? source : "", length);
    // The message list is set for the whole class, not for this one program. It is taken back
    // before the result is tested, so success and failure both leave no pointer to the caller's
    // list behind.
    ShaderSource::set_messages(&messages);
    bool ok = program.compile(kind, nullptr, 0, &in);
    ShaderSource::set_messages(nullptr);
    if (!ok)
        return false;
    Array<char> text(mem::tmp_mem());
    sl::set_message_list(&messages);
    ok = program.generate(ShaderSource::targetGLSL, text);
    // As with the compile step, the list is detached before the early return below can be taken.
    sl::set_message_list(nullptr);
    if (!ok) {
        messages.add_error("failed to translate \"%s\" to GLSL\n", name != nullptr ? name : "");
        return false;
    }
    // The program's const buffers: generated buffer i is bound at slot i; its register count
    // must fit the binary's byte.
    const u32 buffers = program.buffer_count();
    if (buffers > ShaderCompilerGLSlots) {
        messages.add_error("\"%s\" uses %u const buffers, at most %u fit\n", name != nullptr ? name : "", buffers,
                           ShaderCompilerGLSlots);
        return false;
    }
    u8 registers[ShaderCompilerGLSlots] = {};
    for (u32 i = 0; i < buffers; ++i) {
        const ShaderSource::Buffer* b = program.buffer(i);
        const u32 count = b != nullptr ? b->reg_count : 0;
        // The count is stored in one byte below; 256 would be cut to 0 and look like an unused
        // slot.
        if (count > 255) {
            messages.add_error("const buffer %u of \"%s\" has %u registers, at most 255 fit\n", i,
                               name != nullptr ? name : "", count);
            return false;
        }
        registers[i] = u8(count);
    }
    const u32 size = text.count() > 0 ? text.count() - 1 : 0; // without the terminator
    // The shifts fix the byte order whatever the host's is: a size of 0x1234 is written as 34 12
    // 00 00.
    const u8 size_bytes[4] = {u8(size), u8(size >> 8), u8(size >> 16), u8(size >> 24)};
    const u8 slots[ShaderCompilerGLSlots * 2] = {};
    // The full size is reserved before the first append: 100 characters of text take 4 + 100 + 16
    // + 8 = 128 bytes. If any step fails, the partly filled binary is cleared, which keeps the
    // rule that false comes with an empty one.
    if (!binary.reserve(4 + size + sizeof(slots) + sizeof(registers)) || binary.append(4, size_bytes) < 0 ||
        (size > 0 && binary.append(size, reinterpret_cast<const u8*>(text.data())) < 0) ||
        binary.append(sizeof(slots), slots) < 0 || binary.append(sizeof(registers), registers) < 0) {
        binary.clear();
        messages.add_error("no memory for the binary of \"%s\"\n", name != nullptr ? name : "");
        return false;
    }
    return true;
}

} // namespace tarnel::rhi
