// rhi::ShaderSetWriter: builds the payload of a "ShaderSet" record (data version 13, the part
// behind the 20-byte record header) from programs in the engine's shader language.
//
// Contract: add_program compiles one program twice over the same text: through the shader
// source for its tables (properties, samplers, vertex layout, blend targets, const buffers) and
// through the GL backend's compiler for its code, which the entry keeps as the shader cache
// holds it (the platform signature, then the compiler's output). Defines come as (name, value)
// pairs and are put in front of the text. add enters a ready entry as it stands. Both refuse,
// with messages (add_program) or a log line on "rhi.ShaderSet" (add), an entry whose values do
// not fit the record's fields (buffer sizes past 16 bits, property fields past their bytes, more
// than 4 blend targets, a full name table). Vertex programs carry their layout and no blend
// targets, fragment programs the four blend targets and an empty layout. write produces what
// rhi::ShaderSet::stream_in reads back. One thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/NameTable.h"
#include "Driver/RHI-Common/rhi_ShaderSet.h"

namespace tarnel::core {
class MessageList;
}
namespace tarnel::io {
class OutputStream;
}

namespace tarnel::rhi {

class ShaderSetWriter {
public:
    ShaderSetWriter();
    ShaderSetWriter(const ShaderSetWriter&) = delete;
    ShaderSetWriter& operator=(const ShaderSetWriter&) = delete;

    // The record's update_cache flag (off unless set).
    void set_update_cache(bool on) { _update_cache = on; }

    // Compiles source (a program of kind 1 or 2 named name; source_path, which may be null,
    // places its includes and names it in messages) and adds it; false when it does not compile
    // or does not fit the record.
    bool add_program(u32 kind, const char* name, const char* source, const char* source_path, const ShortName* defines,
                     u32 define_count, core::MessageList& messages);
    // Adds an entry as it stands (its name is taken from shader.name).
    bool add(const ShaderSet::Shader& shader);

    u32 count() const { return _programs.count(); }
    const ShaderSet::Shader& shader(u32 i) const { return _programs[i].shader; }

    // Writes the payload; false when the output did not take every byte.
    bool write(io::OutputStream* out) const;
    // The payload into bytes; false without memory.
    bool write(Array<u8>& out) const;

private:
    struct Program {
        ShaderSet::Shader shader; // shader.name is not used here
        u32 name = 0;
        Array<u32> prop_names; // 5 indices per property: name, scope name, script, editor, indirection
        Array<u16> sampler_names;
    };
    bool name_index(const char* text, u32& out);

    NameTable _names;
    Array<Program> _programs;
    bool _update_cache = false;
};

} // namespace tarnel::rhi
