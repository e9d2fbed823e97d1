// Shader sets: the version-13 record reader, the listing, look-ups across loaded sets and the
// copy of binaries into the shader cache.
#include "Driver/RHI-Common/rhi_ShaderSet.h"

#include "Core/base/HString.h"
#include "Core/base/Lasting.h"
#include "Core/log/Log.h"
#include "Core/base/NameTable.h"
#include "Core/base/ShortName.h"
#include "Core/base/Stream.h"
#include "Core/mem/mem_Allocator.h"
#include "Core/rc/rc_Cache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace tarnel::rhi {
namespace {

constexpr const char* sset_channel = "rhi.ShaderSet";
constexpr const char* sset_cache_channel = "rhi.Shadercache";

// Fixed record sizes: a property, a buffer, a sampler, a blend target, and the least a shader
// entry takes (kind, name, code size, three counts, an empty layout, the blend count).
constexpr u32 SsetPropertyBytes = 124;
// Four u16 values: size, id, scope and two bytes that are skipped.
constexpr u32 SsetBufferBytes = 8;
// Four skipped bytes, then a u16 name index and a u16 slot.
constexpr u32 SsetSamplerBytes = 8;
constexpr u32 SsetBlendBytes = 8;
// The sum is 12 bytes for kind, name and code size, 12 for the three counts, 8 for an empty layout
// and 4 for the blend count.
constexpr u32 SsetMinShaderBytes = 36;

// Bytes between the read position and the end of the record. A position at or past the end gives
// 0; a plain subtraction would wrap to a huge number and let every size check pass.
u32 sset_left(io::InputStream* in)
{
    const u32 size = in->size();
    const u32 at = in->position();
    return at < size ? size - at : 0;
}

// "1'234'567": the value with its thousands separated by "'".
void sset_group_digits(u32 value, char (&out)[16])
{
    // A u32 has at most 10 digits, which fit here with the terminator; with three separators the
    // result takes 14 of the 16 characters of out.
    char digits[12];
    const int n = std::snprintf(digits, sizeof(digits), "%u", value);
    u32 at = 0;
    for (int i = 0; i < n; ++i) {
        // A separator goes in front of a digit when the digits still to come, this one included,
        // are a multiple of three. For 1234567, n is 7, so that holds at i = 1 and i = 4 and gives
        // 1'234'567; i = 0 is left out so that 123456 does not start with a separator.
        if (i > 0 && (n - i) % 3 == 0)
            out[at++] = '\'';
        out[at++] = digits[i];
    }
    out[at] = 0;
}

// Reads one record into fresh tables; every count, size and index is checked against the
// record before it is used.
struct SsetReader {
    // The reader owns none of these three pointers; stream_in keeps them alive while it runs.
    io::InputStream* in;
    const NameTable* names;
    const char* set_name;

    u32 get_u32() { return in->StreamBase::read_u32(); }
    u16 get_u16() { return in->StreamBase::read_u16(); }
    f32 get_f32() { return in->StreamBase::read_f32(); }

    // Tests a claimed element count before a table is sized by it, so a bad count cannot ask for
    // more elements than the record has bytes for. The product is taken in 64 bits: 0x20000000
    // buffers of 8 bytes would wrap to 0 in 32 bits and pass.
    bool fits(u32 count, u32 each, const char* what, u32 shader)
    {
        const u32 left = sset_left(in);
        if (u64(count) * each <= left)
            return true;
        log::error(sset_channel, "\"%s\": shader %u claims %u %s, more than the %u bytes left, ignoring the set\n",
                   set_name, shader, count, what, left);
        return false;
    }

    // The next bytes of a fixed-size field group are in the record.
    bool need(u32 bytes, const char* what, u32 shader)
    {
        const u32 left = sset_left(in);
        if (bytes <= left)
            return true;
        log::error(sset_channel, "\"%s\": record ends inside %s of shader %u (%u of %u bytes), ignoring the set\n",
                   set_name, what, shader, left, bytes);
        return false;
    }

    // Turns a name index into text that lives in the record's name table. It logs a bad index
    // itself, so callers just return false on null. A shader's name keeps this very pointer, which
    // ties the entry's lifetime to the table.
    const char* name_at(u32 index, const char* what, u32 shader)
    {
        const char* text = names->get(index);
        if (text == nullptr)
            log::error(sset_channel,
                       "\"%s\": %s of shader %u has name index %u outside the name table (%u names), "
                       "ignoring the set\n",
                       set_name, what, shader, index, names->count());
        return text;
    }

    bool read_buffers(ShaderSet::Shader& s, u32 shader)
    {
        if (!need(4, "the buffer count", shader))
            return false;
        const u32 count = get_u32();
        if (!fits(count, SsetBufferBytes, "buffers", shader) || !s.buffers.resize(count))
            return false;
        for (ShaderSet::Buffer& b : s.buffers) {
            // The record gives the size in bytes, and the shift turns it into 16-byte registers:
            // 80 bytes are 5 registers.
            b.reg_count = u32(get_u16()) >> 4;
            b.id = get_u16();
            b.scope = get_u16();
            in->skip(2);
        }
        return true;
    }

    // One call to fits covers all entries, so the fields below are read without further size
    // checks. That holds only while the reads and skips of one pass add up to SsetPropertyBytes:
    // everything except the value floats takes 60 of the 124 bytes, which leaves 64 for 16 floats.
    bool read_props(ShaderSet::Shader& s, u32 shader)
    {
        if (!need(4, "the property count", shader))
            return false;
        const u32 count = get_u32();
        if (!fits(count, SsetPropertyBytes, "properties", shader) || !s.props.resize(count))
            return false;
        for (ShaderProp& p : s.props) {
            // Resetting first gives defaults to fields that the record does not carry.
            p = ShaderProp();
            in->skip(4);
            const char* name = name_at(get_u32(), "a property name", shader);
            if (name == nullptr)
                return false;
            p.name.assign(name);
            p.type = in->read_u8();
            p.scope = in->read_u8();
            p.count = get_u16();
            in->skip(4);
            const char* scope_name = name_at(get_u32(), "a property scope name", shader);
            if (scope_name == nullptr)
                return false;
            p.scope_name.assign(scope_name);
            p.buffer = in->read_u8();
            p.reg = in->read_u8();
            p.comp = in->read_u8();
            p.big_array = in->read_u8() != 0;
            for (f32& v : p.value)
                v = get_f32();
            in->skip(4);
            const char* script = name_at(get_u32(), "a property script", shader);
            if (script == nullptr)
                return false;
            p.script.assign(script);
            // Just the lowest bit counts; the other 31 bits of the word are ignored.
            p.ui_hidden = (get_u32() & 1) != 0;
            p.has_script = false;
            in->skip(4);
            const char* editor = name_at(get_u32(), "a property editor", shader);
            if (editor == nullptr)
                return false;
            p.ui_editor.assign(editor);
            p.ui_slider_min = get_f32();
            p.ui_slider_max = get_f32();
            in->skip(4);
            const char* indirection = name_at(get_u32(), "a property indirection", shader);
            if (indirection == nullptr)
                return false;
            p.indirection.assign(indirection);
        }
        return true;
    }

    bool read_samplers(ShaderSet::Shader& s, u32 shader)
    {
        if (!need(4, "the sampler count", shader))
            return false;
        const u32 count = get_u32();
        if (!fits(count, SsetSamplerBytes, "samplers", shader) || !s.samplers.resize(count))
            return false;
        for (ShaderSet::Sampler& sampler : s.samplers) {
            in->skip(4);
            // The name index is 16 bits wide here, unlike the 32-bit ones of shaders and
            // properties.
            const char* name = name_at(get_u16(), "a sampler name", shader);
            if (name == nullptr)
                return false;
            sampler.name.assign(name);
            sampler.slot = get_u16();
        }
        return true;
    }

    bool read_blend(ShaderSet::Shader& s, u32 shader)
    {
        if (!need(4, "the blend-target count", shader))
            return false;
        const u32 count = get_u32();
        // The targets go into a fixed array of four, so the limit is tested on its own: five
        // targets could well fit the bytes left and would still write past the array.
        if (count > ShaderSet::MaxBlendTargets) {
            log::error(sset_channel, "\"%s\": shader %u lists %u blend targets (at most %u), ignoring the set\n",
                       set_name, shader, count, ShaderSet::MaxBlendTargets);
            return false;
        }
        if (!fits(count, SsetBlendBytes, "blend targets", shader))
            return false;
        s.blend_count = count;
        for (u32 i = 0; i < count; ++i) {
            u8 bytes[SsetBlendBytes];
            // The eight bytes are taken as one block and picked apart by index. Byte 2 goes to
            // both set_color and set_alpha, so colour and alpha share it, while bytes 3 and 4 are
            // for colour and bytes 5 and 6 for alpha.
            in->read(SsetBlendBytes, bytes);
            BlendTarget& t = s.blend[i];
            t = BlendTarget();
            t.set_write_mask(bytes[0]);
            t.set_blend_enabled((bytes[1] & 1) != 0);
            t.set_color(bytes[2], bytes[3], bytes[4]);
            t.set_alpha(bytes[2], bytes[5], bytes[6]);
            // Bit 0 of the last byte sets or clears flag 0x10 alone; the other flags stay as the
            // setters above left them.
            t.flags = u8((bytes[7] & 1) ? t.flags | 0x10 : t.flags & ~0x10);
        }
        return true;
    }

    // Reads one entry in the order of the record: header, code, buffers, properties, samplers,
    // vertex layout, blend targets. Nothing in the record says where the next entry starts, so
    // each part must consume exactly its own bytes, and the first failure ends the reading of the
    // whole set.
    bool read_shader(ShaderSet::Shader& s, u32 shader)
    {
        if (!need(12, "the header", shader))
            return false;
        s.kind = get_u32();
        s.name = name_at(get_u32(), "the name", shader);
        if (s.name == nullptr)
            return false;
        const u32 code_size = get_u32();
        const u32 left = sset_left(in);
        // This is checked before set_code, which would otherwise allocate whatever size the record
        // claims.
        if (code_size > left) {
            log::error(sset_channel, "\"%s\": code of shader %u (\"%s\") claims %u bytes, %u left, ignoring the set\n",
                       set_name, shader, s.name, code_size, left);
            return false;
        }
        if (code_size > 0) {
            // When the stream can hand out a pointer to the bytes, they are copied straight from
            // there and then stepped over. Otherwise set_code gets null, which only allocates, and
            // the stream reads into the new buffer.
            if (const u8* direct = in->direct_pointer(code_size)) {
                if (!s.set_code(direct, code_size))
                    return false;
                in->skip(code_size);
            } else {
                if (!s.set_code(nullptr, code_size))
                    return false;
                in->read(code_size, s.code);
            }
        }
        if (!read_buffers(s, shader) || !read_props(s, shader) || !read_samplers(s, shader))
            return false;
        // Eight bytes are the least a layout takes, the same figure that SsetMinShaderBytes
        // counts. Anything beyond them is up to the layout's own stream_in.
        if (!need(8, "the vertex layout", shader))
            return false;
        if (!s.layout.stream_in(*in)) {
            log::error(sset_channel, "\"%s\": vertex layout of shader %u (\"%s\") is unsound, ignoring the set\n",
                       set_name, shader, s.name);
            return false;
        }
        return read_blend(s, shader);
    }
};

// The dump asks for comp + 1 and comp + 2 too, so values past 3 do occur: a two-component property
// starting at 3 prints as "w?".
char sset_component(u32 comp)
{
    return comp < 4 ? "xyzw"[comp] : '?';
}

// Any value other than the global and shared codes is shown as "unique", unknown ones included.
const char* sset_scope_text(u32 scope)
{
    return scope == ShaderProp::scopeGlobal ? "global" : scope == ShaderProp::scopeShared ? "shared" : "unique";
}

} // namespace

// ---------------------------------------------------------------------------- Shader

ShaderSet::Shader::Shader() : buffers(mem::std_mem()), props(mem::std_mem()), samplers(mem::std_mem()) {}

// The code must go back to the allocator that set_code took it from. The name is not freed, as it
// belongs to the name table.
ShaderSet::Shader::~Shader()
{
    if (code != nullptr)
        mem::std_mem()->free(code);
}

// Delegating to the default constructor gives the arrays their allocator and the code pointer its
// null before the assignment frees or fills anything.
ShaderSet::Shader::Shader(const Shader& other) : Shader()
{
    *this = other;
}

// The code is copied deeply, but the name is only shared, so a copy must not outlive the name
// table of the set it came from. If there is no memory for the code, the copy ends up with a null
// code and size 0 while the other fields are still taken over.
ShaderSet::Shader& ShaderSet::Shader::operator=(const Shader& other)
{
    // Without this test, set_code would free the code first and then copy from the freed block.
    if (this == &other)
        return *this;
    name = other.name;
    kind = other.kind;
    set_code(other.code, other.code_size);
    buffers = other.buffers;
    props = other.props;
    samplers = other.samplers;
    layout = other.layout;
    blend_count = other.blend_count;
    for (u32 i = 0; i < MaxBlendTargets; ++i)
        blend[i] = other.blend[i];
    return *this;
}

// Drops the old code before anything else, so data must not point into it. Size 0 succeeds and
// leaves a null code. Null data with a size allocates an unfilled buffer for the caller to write,
// as read_shader does. The size is set last, so a failed allocation leaves 0 there and not a size
// without a buffer.
bool ShaderSet::Shader::set_code(const void* data, u32 size)
{
    if (code != nullptr)
        mem::std_mem()->free(code);
    code = nullptr;
    code_size = 0;
    if (size == 0)
        return true;
    code = static_cast<u8*>(mem::std_mem()->alloc(size));
    if (code == nullptr) {
        log::error(sset_channel, "no memory for %u bytes of code of \"%s\"\n", size, name != nullptr ? name : "");
        return false;
    }
    if (data != nullptr)
        std::memcpy(code, data, size);
    code_size = size;
    return true;
}

// ---------------------------------------------------------------------------- ShaderSet

ShaderSet::ShaderSet(const char* name_text) : rc::Resource(name_text), _shaders(mem::std_mem()) {}

// Entries go before the name table their names point into, for the current content and then for
// each set of entries that a re-load put aside.
ShaderSet::~ShaderSet()
{
    _shaders.clear();
    delete _names;
    while (_replaced != nullptr) {
        Replaced* r = _replaced;
        _replaced = r->next;
        r->shaders.clear();
        delete r->names;
        delete r;
    }
}

// Works in two phases: everything is read into local tables, and the members are touched only once
// the last shader was read without error. Up to that point a failure just frees the locals. The
// name table comes first because the entries refer to it by index.
bool ShaderSet::stream_in(io::InputStream* in)
{
    const char* set_name = name.c_str();
    if (!rc::read_record_header(in, set_name, DataVersion, sset_channel))
        return false;
    NameTable* names = new (std::nothrow) NameTable(mem::std_mem());
    if (names == nullptr) {
        log::error(sset_channel, "no memory for the name table of \"%s\"\n", set_name);
        return false;
    }
    if (!names->read(in)) {
        log::error(sset_channel, "\"%s\": unreadable name table, ignoring the set\n", set_name);
        delete names;
        return false;
    }
    Array<Shader> shaders(mem::std_mem());
    SsetReader reader{in, names, set_name};
    // Eight bytes hold the cache flag and the shader count. When they are missing, both are taken
    // as 0 and the steps below do nothing, so all failures from here on end in the one clean-up
    // block.
    bool ok = sset_left(in) >= 8;
    if (!ok)
        log::error(sset_channel, "\"%s\": record ends before its shader count, ignoring the set\n", set_name);
    const u32 update_cache = ok ? reader.get_u32() : 0;
    const u32 count = ok ? reader.get_u32() : 0;
    // With 100 bytes left, 2 shaders (72 bytes) pass and 3 (108 bytes) are refused. This bounds
    // the table before it is allocated; the exact checks follow for each shader.
    if (ok && u64(count) * SsetMinShaderBytes > sset_left(in)) {
        log::error(sset_channel, "\"%s\": %u shaders cannot fit into the %u bytes left, ignoring the set\n", set_name,
                   count, sset_left(in));
        ok = false;
    }
    if (ok && !shaders.resize(count)) {
        log::error(sset_channel, "no memory for %u shaders of \"%s\"\n", count, set_name);
        ok = false;
    }
    for (u32 i = 0; ok && i < count; ++i)
        ok = reader.read_shader(shaders[i], i);
    if (!ok) {
        // The entries are dropped before the names they point to.
        shaders.clear();
        delete names;
        return false;
    }
    // The record was sound: it replaces what the set held. Held entries are kept (see Replaced);
    // without memory for that the new record is refused rather than freeing them.
    if (_names != nullptr || _shaders.count() > 0) {
        Replaced* r = new (std::nothrow) Replaced{};
        if (r == nullptr) {
            log::error(sset_channel, "no memory to re-load \"%s\", keeping the loaded set\n", set_name);
            shaders.clear();
            delete names;
            return false;
        }
        r->names = _names;
        // The entries are moved and not copied, since copies would live at other addresses than
        // the ones material variants hold. The name table goes along because the entries' names
        // point into it.
        r->shaders = std::move(_shaders);
        r->next = _replaced;
        // The newest replaced content goes to the head of the list; the destructor walks it and
        // frees each node.
        _replaced = r;
    }
    _shaders = std::move(shaders);
    _names = names;
    // This comes last because copy_to_cache reads the members just set. Its count is not looked
    // at: a binary that the cache refuses does not make the load fail.
    if (update_cache != 0)
        copy_to_cache();
    return true;
}

// Stores each binary and builds a listing with one line per shader. Refused binaries are listed as
// well but not counted, so the result can be smaller than the number of lines.
u32 ShaderSet::copy_to_cache(const char* package) const
{
    char origin[96];
    if (package != nullptr)
        std::snprintf(origin, sizeof(origin), "package \"%s\", record \"%s\"", package, name.c_str());
    else
        std::snprintf(origin, sizeof(origin), "record \"%s\"", name.c_str());
    constexpr u32 ListingSize = 4096;
    constexpr u32 LineSize = 256;
    log::note_verbose(sset_cache_channel, "updating %u shader-binaries :\n", _shaders.count());
    char listing[ListingSize];
    u32 used = 0;
    listing[0] = 0;
    u32 copied = 0;
    for (const Shader& s : _shaders) {
        // The cache makes its own copy of the code, so its entry does not depend on this set
        // staying loaded.
        if (ShaderCache::store(s.kind, s.name, s.code, s.code_size, origin))
            ++copied;
        char size_text[16];
        sset_group_digits(s.code_size, size_text);
        char line[LineSize];
        const int n = std::snprintf(line, sizeof(line), "  %6s \"%s\"\n", size_text, s.name);
        // snprintf returns the length the whole line would have had, so a long name can give more
        // than the buffer holds. The length is cut to the 255 characters really written, and an
        // error (negative) counts as 0.
        const u32 length = n < 0 ? 0 : u32(n) < LineSize ? u32(n) : LineSize - 1;
        std::memcpy(listing + used, line, length);
        used += length;
        listing[used] = 0;
        // Before each line at least 256 bytes are free, enough for 255 characters and the
        // terminator. At used = 3841 only 255 are left, so the text is printed and the buffer
        // starts over; without this, the next copy could run past the end.
        if (ListingSize - used < LineSize) {
            log::print("%s", listing);
            used = 0;
            listing[0] = 0;
        }
    }
    // Prints what has gathered since the last full buffer.
    if (used > 0)
        log::print("%s", listing);
    return copied;
}

// The resource interface passes a level, but a set has just one form of listing.
void ShaderSet::dump(u32 level)
{
    (void)level;
    dump();
}

void ShaderSet::dump()
{
    log::print("  %s\n", name.c_str());
    log::print("    shaders (%u) :\n", _shaders.count());
    for (u32 i = 0; i < _shaders.count(); ++i) {
        const Shader& s = _shaders[i];
        char size_text[16];
        sset_group_digits(s.code_size, size_text);
        log::print("      [%02u] \"%s\"  code-size = %s\n", i, s.name, size_text);
        log::print("        properties (%u) :\n", s.props.count());
        for (const ShaderProp& p : s.props) {
            const char* scope = sset_scope_text(p.scope);
            const char* indirect = p.indirection.is_empty() ? "" : "<indirect>";
            // Types 0, 1 and 2 print one, two or three component letters from comp onwards: type 1
            // at register 5 with comp 2 reads "5.zw". For the other types comp is not a start
            // component but the number of float4 rows, so it is printed as a count.
            switch (p.type) {
            case 0:
                log::print("          %-20s    buf#%u  -  %u.%c  (%s, %s) %s\n", p.name.c_str(), p.buffer, p.reg,
                           sset_component(p.comp), scope, p.scope_name.c_str(), indirect);
                break;
            case 1:
                log::print("          %-20s    buf#%u  -  %u.%c%c  (%s, %s) %s\n", p.name.c_str(), p.buffer, p.reg,
                           sset_component(p.comp), sset_component(p.comp + 1), scope, p.scope_name.c_str(), indirect);
                break;
            case 2:
                log::print("          %-20s    buf#%u  -  %u.%c%c%c  (%s, %s) %s\n", p.name.c_str(), p.buffer, p.reg,
                           sset_component(p.comp), sset_component(p.comp + 1), sset_component(p.comp + 2), scope,
                           p.scope_name.c_str(), indirect);
                break;
            default:
                log::print("          %-20s    buf#%u  -  %u, %u x float4  (%s, %s) %s\n", p.name.c_str(), p.buffer,
                           p.reg, p.comp, scope, p.scope_name.c_str(), indirect);
                break;
            }
        }
        log::print("        buffers (%u) :\n", s.buffers.count());
        for (u32 b = 0; b < s.buffers.count(); ++b)
            log::print("          buf#%u  reg.count = %u\n", b, s.buffers[b].reg_count);
        // Layout, samplers and blending are printed just for the kind of program that uses them,
        // although read_shader reads all of them for both kinds.
        if (s.kind == programVertex) {
            log::print("        vertex-layout:\n");
            s.layout.dump(10);
        }
        if (s.kind == programFragment) {
            log::print("        samplers (%u) :\n", s.samplers.count());
            for (u32 k = 0; k < s.samplers.count(); ++k)
                log::print("          [%u] \"%s\"\n", k, s.samplers[k].name.c_str());
            log::print("        blending :\n");
            for (u32 t = 0; t < s.blend_count; ++t) {
                const BlendTarget& b = s.blend[t];
                // The factors mean something only with blending on; a target without it is shown
                // as opaque whatever factors the record gave it.
                if (b.blend_enabled())
                    log::print("          [%u] dst x %s  %s  src x %s\n", t, blend_factor_name(b.color_dst()),
                               b.color_op() == 1 ? "-" : "+", blend_factor_name(b.color_src()));
                else
                    log::print("          [%u] none (opaque)\n", t);
            }
        }
    }
}

// Searches the current content only, not what a re-load replaced. Kind is compared too, as a
// vertex and a fragment program may share a name. The entry found stays readable until the set is
// destroyed, even across a re-load.
const ShaderSet::Shader* ShaderSet::find_in_set(u32 kind, const char* shader_name) const
{
    if (shader_name == nullptr)
        return nullptr;
    for (const Shader& s : _shaders)
        if (s.kind == kind && std::strcmp(s.name, shader_name) == 0)
            return &s;
    return nullptr;
}

// Since the kind is not compared, a name shared by a vertex and a fragment program answers
// whichever comes first in its set. Callers that need a certain kind use find_in_set.
const ShaderSet::Shader* ShaderSet::find_shader(const char* shader_name)
{
    if (shader_name == nullptr)
        return nullptr;
    // Reused between look-ups (main thread only), so that a search allocates nothing.
    static Array<rc::Resource*> sets(mem::tmp_mem());
    rc::cache().list_class_resources(ShortName(ClassName), &sets);
    for (rc::Resource* r : sets) {
        const ShaderSet* set = static_cast<const ShaderSet*>(r);
        for (const Shader& s : set->_shaders)
            if (std::strcmp(s.name, shader_name) == 0)
                return &s;
    }
    return nullptr;
}

Handle ShaderSet::find_by_name(const char* set_name)
{
    if (set_name == nullptr)
        return InvalidHandle;
    HString key;
    key.refer(set_name);
    rc::Resource* r = rc::cache().find_resource(shader_set_pool().class_name(), key);
    // ShaderSet has two bases and Resource is the second, so the static cast is needed to adjust
    // the pointer before the handle is asked for.
    return r != nullptr ? static_cast<ShaderSet*>(r)->handle() : InvalidHandle;
}

// The outcome of loading is not tested here; the sum simply covers the sets that the cache then
// lists for the package. A set whose record asks for the cache copy has already stored its
// binaries while loading, and storing them again replaces them under the same names, so they are
// counted here as well.
u32 ShaderSet::update_cache_from_package(const char* package)
{
    rc::Cache& cache = rc::cache();
    if (!cache.is_package_loaded(package))
        cache.load_package(package);
    Array<rc::Resource*> sets(mem::tmp_mem());
    cache.enumerate_package_resources(package, ShortName(ClassName), &sets);
    u32 total = 0;
    for (rc::Resource* r : sets)
        if (r != nullptr)
            total += static_cast<const ShaderSet*>(r)->copy_to_cache(package);
    log::note_verbose("rhi", "updated %u shader-binaries\n", total);
    return total;
}

// ---------------------------------------------------------------------------- class

rc::ResourcePool& shader_set_pool()
{
    return lasting<rc::ResourcePoolOf<ShaderSet>>();
}

// Calling this again is harmless: the class id already leads to this very pool, and it answers
// true without registering twice. The test compares the pool's address, so another pool under the
// same id still goes to register_class, whose answer is passed on.
bool register_shader_set_class()
{
    rc::ResourcePool& pool = shader_set_pool();
    rc::Cache& cache = rc::cache();
    if (cache.find_class(pool.class_name().id()) == &pool)
        return true;
    return cache.register_class(&pool);
}

// Removes the class only while its id leads to this pool, so a call without a registration, or a
// second call, does nothing.
void unregister_shader_set_class()
{
    rc::ResourcePool& pool = shader_set_pool();
    rc::Cache& cache = rc::cache();
    if (cache.find_class(pool.class_name().id()) == &pool)
        cache.unregister_class(&pool);
}

const char* blend_factor_name(u32 factor)
{
    static const char* const names[] = {"Zero", "One", "SrcAlpha", "InvSrcAlpha", "SrcColor", "DstColor"};
    // The bound comes from the table itself, so a name added at the end is covered. Factors 0 to 5
    // have names; larger ones give an empty string and not null, which lets the dump print the
    // result directly.
    return factor < sizeof(names) / sizeof(names[0]) ? names[factor] : "";
}

} // namespace tarnel::rhi
