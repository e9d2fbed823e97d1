// Writer of ShaderSet record payloads from engine-language programs.
#include "Driver/RHI-Common/rhi_ShaderSetWriter.h"

#include "Core/base/CharBuffer.h"
#include "Core/log/Log.h"
#include "Core/mem/MessageList.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_ShaderCompilerGL.h"

#include <cstring>

namespace tarnel::rhi {
namespace {

// Collects compiled shader programs and serializes them as the payload of a shader set.
// add_program compiles one source text twice, fills a ShaderSet::Shader from both results and
// passes it to add, which checks the field ranges, enters the strings in a shared name table and
// keeps a copy of the entry. write puts out the name table first and then the programs, which
// refer to their strings by index. Those indices have a meaning just together with the table of
// the same writer.
constexpr const char* ssw_channel = "rhi.ShaderSet";

// The stream form of a vertex layout: u32 stream count, {first, count, kind, 0} per stream,
// u32 element count, {semantic, index, type, components} per element.
void ssw_write_layout(io::OutputStream& out, const VertexLayout& layout)
{
    // A stream is stored as a run, first element and count, so its elements must be adjacent. With
    // three elements on streams 0, 0, 1 the records start with {0, 2} and {2, 1}.
    const u32 streams = layout.stream_count();
    out.write_u32(streams);
    for (u32 s = 0; s < streams; ++s) {
        // Starts one past the last element so that the first match lowers it; a stream without
        // elements is set back to 0 after the loop.
        u32 first = layout.element_count();
        u32 count = 0;
        for (u32 e = 0; e < layout.element_count(); ++e) {
            if (layout.stream_of_element(e) != s)
                continue;
            if (e < first)
                first = e;
            ++count;
        }
        if (count == 0)
            first = 0;
        const u8 record[4] = {u8(first), u8(count), u8(layout.stream_kind(s)), 0};
        out.write(record, 4);
    }
    out.write_u32(layout.element_count());
    for (u32 e = 0; e < layout.element_count(); ++e) {
        const u8 record[4] = {u8(layout.element_semantic(e)), u8(layout.element_semantic_index(e)),
                              u8(layout.element_type(e)), u8(layout.element_components(e))};
        out.write(record, 4);
    }
}

// The file part of a path and its folder ("" when it has none).
void ssw_split_path(const char* path, CharBuffer<512>& folder, CharBuffer<512>& file)
{
    // Cuts at the last separator of either kind: "fx/post/blur.fx" gives the folder "fx/post" and
    // the file "blur.fx".
    const char* cut = nullptr;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\')
            cut = c;
    if (cut == nullptr) {
        folder = "";
        file = path;
        return;
    }
    folder.format("%.*s", int(cut - path), path);
    // A path such as "/blur.fx" has nothing in front of the cut. An empty folder already stands
    // for a path without one, so the root is named outright.
    if (folder.is_empty())
        folder = "/";
    file = cut + 1;
}

} // namespace

ShaderSetWriter::ShaderSetWriter() : _names(mem::std_mem()), _programs(mem::std_mem()) {}

// A null text is entered as the empty string. On failure out holds NameTable::Full, which is no
// index, so callers must stop at false.
bool ShaderSetWriter::name_index(const char* text, u32& out)
{
    out = _names.add(text != nullptr ? text : "");
    if (out != NameTable::Full)
        return true;
    log::error(ssw_channel, "the name table of the set is full, \"%s\" does not fit\n", text != nullptr ? text : "");
    return false;
}

bool ShaderSetWriter::add(const ShaderSet::Shader& shader)
{
    // The range checks all run before the name table or the program list is touched, so an entry
    // refused by them leaves the writer as it was.
    const char* name = shader.name != nullptr ? shader.name : "";
    if (shader.blend_count > ShaderSet::MaxBlendTargets) {
        log::error(ssw_channel, "\"%s\" has %u blend targets (at most %u)\n", name, shader.blend_count,
                   ShaderSet::MaxBlendTargets);
        return false;
    }
    for (u32 b = 0; b < shader.buffers.count(); ++b) {
        const ShaderSet::Buffer& buffer = shader.buffers[b];
        // write stores reg_count << 4 in 16 bits: 4095 registers give 65520 and fit, 4096 would
        // give 65536 and wrap to 0.
        if (buffer.reg_count > 0xFFFFu / 16 || buffer.id > 0xFFFFu || buffer.scope > 0xFFFFu) {
            log::error(ssw_channel, "buffer %u of \"%s\" (%u registers, id %u, scope %u) does not fit the record\n", b,
                       name, buffer.reg_count, buffer.id, buffer.scope);
            return false;
        }
    }
    for (const ShaderProp& p : shader.props) {
        // These limits mirror the u8 and u16 casts in write, which would cut larger values
        // silently. ShaderSource keeps the register count of float4 and float4x4 properties in
        // comp, so an array of 63 matrices (252) passes and one of 64 (256) is refused.
        if (p.type > 0xFF || p.scope > 0xFF || p.count > 0xFFFF || p.buffer > 0xFF || p.reg > 0xFF || p.comp > 0xFF) {
            log::error(ssw_channel,
                       "property \"%s\" of \"%s\" (type %u, scope %u, count %u, buffer %u, register %u, "
                       "component %u) does not fit the record\n",
                       p.name.c_str(), name, p.type, p.scope, p.count, p.buffer, p.reg, p.comp);
            return false;
        }
    }
    for (const ShaderSet::Sampler& s : shader.samplers) {
        if (s.slot > 0xFFFF) {
            log::error(ssw_channel, "sampler \"%s\" of \"%s\" has slot %u\n", s.name.c_str(), name, s.slot);
            return false;
        }
    }
    Program program;
    program.shader = shader;
    // The pointer belongs to the caller and may not outlive this call; the name is kept as an
    // index into _names instead.
    program.shader.name = nullptr;
    if (!name_index(name, program.name))
        return false;
    for (const ShaderProp& p : shader.props) {
        // Five indices are pushed per property in this order, and write looks for those of
        // property i from 5 * i on. An index left out would shift the names of all later
        // properties.
        const char* texts[5] = {p.name.c_str(), p.scope_name.c_str(), p.script.c_str(), p.ui_editor.c_str(),
                                p.indirection.c_str()};
        for (const char* text : texts) {
            u32 index = 0;
            if (!name_index(text, index) || program.prop_names.push_back(index) < 0)
                return false;
        }
    }
    for (const ShaderSet::Sampler& s : shader.samplers) {
        u32 index = 0;
        if (!name_index(s.name.c_str(), index) || program.sampler_names.push_back(u16(index)) < 0)
            return false;
    }
    if (shader.code_size > 0 && program.shader.code == nullptr)
        return false; // the copy found no memory (logged)
    return _programs.push_back(program) >= 0;
}

bool ShaderSetWriter::add_program(u32 kind, const char* name, const char* source, const char* source_path,
                                  const ShortName* defines, u32 define_count, core::MessageList& messages)
{
    if (name == nullptr || name[0] == 0) {
        messages.add_error("a program without a name cannot enter a shader set\n");
        return false;
    }
    if (kind != programVertex && kind != programFragment) {
        messages.add_error("\"%s\": unknown program kind %u\n", name, kind);
        return false;
    }
    if (define_count % 2 != 0) {
        messages.add_error("\"%s\": uneven #define count (%u)\n", name, define_count);
        return false;
    }
    // Defines go in front of the text; the line directive keeps the text's own line numbers.
    Array<char> text(mem::tmp_mem());
    for (u32 i = 0; i + 1 < define_count; i += 2) {
        CharBuffer<128> line;
        // The pair ("N", "4") becomes "#define N 4"; an empty value gives a define without
        // replacement text.
        line.format("#define %s %s\n", defines[i].c_str(), defines[i + 1].c_str());
        text.append_text(line.c_str());
    }
    if (define_count > 0)
        text.append_text("#line 1\n");
    text.append_text(source != nullptr ? source : "");

    // Without a source path the program name takes its place, so a folder part in the name decides
    // where includes are looked up.
    CharBuffer<512> path(source_path != nullptr && source_path[0] != 0 ? source_path : name);
    CharBuffer<512> folder;
    CharBuffer<512> file;
    ssw_split_path(path.c_str(), folder, file);

    ShaderSource program(path.c_str());
    io::MemInputStream in(text.c_str(), text.length());
    // The list is a process-wide pointer in ShaderSource. It is set just around compile and
    // cleared before the result is tested, so no return path leaves it pointing at the caller's
    // list.
    ShaderSource::set_messages(&messages);
    // No defines are passed because they already stand in the text; this way both compilers read
    // the same input.
    const bool compiled = program.compile(kind, nullptr, 0, &in);
    ShaderSource::set_messages(nullptr);
    if (!compiled) {
        messages.add_error("\"%s\": FAILED to compile %s\n", name, path.c_str());
        return false;
    }
    Array<u8> binary(mem::tmp_mem());
    if (!compile_shader_gl(platform_code(), kind, file.c_str(), text.c_str(), folder.c_str(), binary, messages)) {
        messages.add_error("\"%s\": FAILED to build the GL program of %s\n", name, path.c_str());
        return false;
    }

    ShaderSet::Shader entry;
    entry.name = name;
    entry.kind = kind;
    // With a null source the call serves to make room that is filled below: 4 signature bytes,
    // then the binary. An output of 100 bytes needs 104.
    if (!entry.set_code(nullptr, 4 + binary.count()))
        return false;
    std::memcpy(entry.code, platform_signature(), 4);
    // An empty array may have no data pointer, and memcpy must not be given a null one even for
    // zero bytes.
    if (binary.count() > 0)
        std::memcpy(entry.code + 4, binary.data(), binary.count());
    if (!entry.buffers.resize(program.buffer_count()))
        return false;
    for (u32 b = 0; b < program.buffer_count(); ++b) {
        entry.buffers[b].reg_count = program.buffer(b)->reg_count;
        entry.buffers[b].id = 0;
        entry.buffers[b].scope = program.buffer(b)->scope;
    }
    // count is refilled by props and again by samplers, so each test belongs to the call right
    // before it.
    u32 count = 0;
    const ShaderProp* props = program.props(count);
    if (count > 0 && entry.props.append(count, props) < 0)
        return false;
    const ShaderSource::Sampler* samplers = program.samplers(count);
    if (count > 0 && entry.samplers.append(count, samplers) < 0)
        return false;
    // ShaderSource::collect hands out s0, s1 and so on in the order in which it stores the
    // samplers, so the index in the array is the register number.
    for (u32 s = 0; s < entry.samplers.count(); ++s)
        entry.samplers[s].slot = s; // sampler register s
    if (kind == programVertex) {
        entry.layout = program.layout();
        entry.blend_count = 0;
    } else {
        entry.layout.reset();
        entry.blend_count = ShaderSet::MaxBlendTargets;
        const BlendTarget* blend = program.blend_state();
        for (u32 t = 0; t < ShaderSet::MaxBlendTargets; ++t)
            entry.blend[t] = blend[t];
    }
    if (!add(entry)) {
        messages.add_error("\"%s\" does not fit a shader set record\n", name);
        return false;
    }
    return true;
}

bool ShaderSetWriter::write(Array<u8>& out) const
{
    io::MemOutputStream mem;
    if (!write(&mem))
        return false;
    // Cleared after the payload is complete, so a failure while building it leaves the old
    // contents of out in place.
    out.clear();
    return mem.size() == 0 || out.append(mem.size(), mem.data()) >= 0;
}

bool ShaderSetWriter::write(io::OutputStream* out) const
{
    if (out == nullptr)
        return false;
    // The payload is gathered in memory and handed to out in one call, so a short write shows in a
    // single comparison of byte counts.
    io::MemOutputStream s;
    _names.write(&s);
    s.write_u32(_update_cache ? 1u : 0u);
    s.write_u32(_programs.count());
    for (const Program& program : _programs) {
        const ShaderSet::Shader& sh = program.shader;
        // The fields follow one another without tags, so their order and widths are the format
        // itself. A change here needs the same change in the reader.
        s.write_u32(sh.kind);
        s.write_u32(program.name);
        s.write_u32(sh.code_size);
        if (sh.code_size > 0)
            s.write(sh.code, sh.code_size);
        s.write_u32(sh.buffers.count());
        for (const ShaderSet::Buffer& b : sh.buffers) {
            // The size goes out in bytes, 16 per register: 3 registers are stored as 48.
            s.write_u16(u16(b.reg_count << 4));
            s.write_u16(u16(b.id));
            s.write_u16(u16(b.scope));
            s.write_u16(0);
        }
        s.write_u32(sh.props.count());
        for (u32 i = 0; i < sh.props.count(); ++i) {
            const ShaderProp& p = sh.props[i];
            const u32* names = program.prop_names.data() + 5 * i;
            s.write_u32(0);
            s.write_u32(names[0]);
            s.write_u8(u8(p.type));
            s.write_u8(u8(p.scope));
            s.write_u16(u16(p.count));
            s.write_u32(0);
            s.write_u32(names[1]);
            s.write_u8(u8(p.buffer));
            s.write_u8(u8(p.reg));
            s.write_u8(u8(p.comp));
            s.write_u8(p.big_array ? 1 : 0);
            for (f32 v : p.value)
                s.write_f32(v);
            s.write_u32(0);
            s.write_u32(names[2]);
            s.write_u32(p.ui_hidden ? 1u : 0u);
            s.write_u32(0);
            s.write_u32(names[3]);
            s.write_f32(p.ui_slider_min);
            s.write_f32(p.ui_slider_max);
            s.write_u32(0);
            s.write_u32(names[4]);
        }
        s.write_u32(sh.samplers.count());
        for (u32 i = 0; i < sh.samplers.count(); ++i) {
            s.write_u32(0);
            s.write_u16(program.sampler_names[i]);
            s.write_u16(u16(sh.samplers[i].slot));
        }
        ssw_write_layout(s, sh.layout);
        s.write_u32(sh.blend_count);
        // add has checked blend_count against MaxBlendTargets, which keeps this loop inside the
        // blend array. With a count of 0 no target records follow.
        for (u32 t = 0; t < sh.blend_count; ++t) {
            const BlendTarget& b = sh.blend[t];
            const u8 record[8] = {u8(b.write_mask()), u8(b.blend_enabled() ? 1 : 0),
                                  u8(b.color_op()),   u8(b.color_src()),
                                  u8(b.color_dst()),  u8(b.alpha_src()),
                                  u8(b.alpha_dst()),  u8((b.flags & 0x10) ? 1 : 0)};
            s.write(record, 8);
        }
    }
    if (s.size() == 0)
        return true;
    return out->write(s.data(), s.size()) == s.size();
}

} // namespace tarnel::rhi
