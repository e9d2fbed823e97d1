// Shader source: preprocessing, parsing, property packing and the rewrite into const buffers.
//
// Sections: messages and names; compile; properties; layout and blending;
// buffers and the rewrite; validation; generate.
#include "Driver/RHI-Common/rhi_ShaderSource.h"
#include "Core/log/Assert.h"
#include "Core/mem/MessageList.h"
#include "Core/base/SimpleConfig.h"
#include "Core/base/StringUtil.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Engine/ShaderLang/sl_GeneratorCG.h"
#include "Engine/ShaderLang/sl_GeneratorGLSL.h"
#include "Engine/ShaderLang/sl_GeneratorHLSL.h"
#include "Engine/ShaderLang/sl_Message.h"
#include "Engine/ShaderLang/sl_Parser.h"
#include "Engine/ShaderLang/sl_Preprocessor.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tarnel::rhi {

// Turns shader text into a syntax tree whose properties read from packed const buffers, and prints
// that tree as HLSL, Cg or GLSL. compile drives the work: it preprocesses and parses the text,
// collects properties and samplers, reads vertex layout and blending, rewrites the tree and
// validates the buffers; generate then prints the tree that compile left. collect gives each
// property a buffer, register and component, and rewrite and validate depend on these numbers.
// Errors go to one process-wide message list. An object holds one tree at a time, so reset has to
// come before another compile.
const char* scope_name(u32 scope)
{
    switch (scope) {
    case ShaderProp::scopeGlobal: return "Global";
    case ShaderProp::scopeShared: return "Shared";
    case ShaderProp::scopeUnique: return "Unique";
    default: return "<unknown>";
    }
}

// ---- messages and names --------------------------------------------------------------------------------

namespace {

// Not owned: whoever sets the list must keep it alive until it is replaced or cleared. While it is
// null, errors from this code are dropped and just the return values tell of a failure.
core::MessageList* g_rhi_source_messages = nullptr;

void rhi_source_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void rhi_source_error(const char* format, ...)
{
    if (g_rhi_source_messages == nullptr)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters. The finished text is passed on through "%s" so
    // that a percent sign in a shader name is not read as a format again.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_rhi_source_messages->add_error("%s", text);
}

// Restores the translator's and the preprocessor's process-wide state on every way out.
struct RhiSourceScope {
    // The name points into a local buffer of compile that is declared before this object, so the
    // destructor clears the name while the text still exists.
    explicit RhiSourceScope(const char* source_name) { sl::mcpp_set_source_name(source_name); }
    ~RhiSourceScope()
    {
        sl::mcpp_set_source_name(nullptr);
        // The constructor does not set this list; compile does so later, after preprocessing.
        // Clearing it here covers the returns before and after that point.
        sl::set_message_list(nullptr);
    }
};

// Null when the tree gives no node. The type is written twice because the node carries the
// literal's own type and the type of the expression.
sl::LiteralExpression* rhi_int_literal(sl::Tree* tree, const char* file, i32 line, i32 value)
{
    auto* literal = tree->add_node<sl::LiteralExpression>(file, line);
    if (literal) {
        literal->type = sl::BaseType_Int;
        literal->i_value = value;
        literal->expression_type.base_type = sl::BaseType_Int;
        literal->expression_type.flags = sl::TypeFlag_Const;
    }
    return literal;
}

// B[reg] with B a global float4 array.
sl::ArrayAccess* rhi_register_access(sl::Tree* tree, const char* file, i32 line, const char* buffer_name, u32 reg)
{
    // For buffer "VP_Buffer0" and register 3 this builds VP_Buffer0[3]. The identifier is typed as
    // an array of float4 and the access as a single float4, one array level less.
    auto* identifier = tree->add_node<sl::IdentifierExpression>(file, line);
    auto* access = tree->add_node<sl::ArrayAccess>(file, line);
    sl::LiteralExpression* index = rhi_int_literal(tree, file, line, i32(reg));
    if (!identifier || !access || !index)
        return nullptr;
    identifier->name = buffer_name;
    identifier->is_global = true;
    identifier->expression_type.base_type = sl::BaseType_Float4;
    identifier->expression_type.array = true;
    access->array = identifier;
    access->index = index;
    access->expression_type.base_type = sl::BaseType_Float4;
    return access;
}

// The codes are used in arithmetic elsewhere: for 0 to 2, code + 1 is the number of components, 3
// takes one register and 4 takes four. property_size depends on the same numbering. ~0u marks a
// type that cannot be a property.
u32 rhi_prop_type(sl::BaseType type)
{
    switch (type) {
    case sl::BaseType_Float: return 0;
    case sl::BaseType_Float2: return 1;
    case sl::BaseType_Float3: return 2;
    case sl::BaseType_Float4: return 3;
    case sl::BaseType_Float4x4: return 4;
    default: return ~0u;
    }
}

} // namespace

// ---- compile -------------------------------------------------------------------------------------------

ShaderSource::ShaderSource(const char* path)
    : _prop(mem::tmp_mem()), _samplers(mem::tmp_mem()), _buffers(mem::tmp_mem())
{
    _path = path != nullptr ? path : "";
    reset();
}

ShaderSource::~ShaderSource()
{
    reset();
}

// Frees the tree and the buffers, which this object owns through plain pointers, and returns the
// results to their empty state. The path stays. Since the pointers are cleared too, a second call
// finds nothing left to delete.
void ShaderSource::reset()
{
    _kind = 0;
    _layout.reset();
    _prop.clear();
    _samplers.clear();
    for (Buffer* b : _buffers)
        delete b;
    _buffers.clear();
    for (BlendTarget& b : _blend)
        b = BlendTarget();
    _output_count = 0;
    delete _ast;
    _ast = nullptr;
}

// The object does not matter here: the list applies to all sources until the next call, and null
// turns reporting off.
void ShaderSource::set_messages(core::MessageList* list)
{
    g_rhi_source_messages = list;
}

// Size in bytes. count matters for float4 and float4x4 alone, because add_property refuses arrays
// of the smaller types; two float4x4 give 128. An unknown type gives 0.
u32 ShaderSource::property_size(const ShaderProp& prop)
{
    switch (prop.type) {
    case 0: return 4;
    case 1: return 8;
    case 2: return 12;
    case 3: return 16 * prop.count;
    case 4: return 64 * prop.count;
    default: return 0;
    }
}

u32 ShaderSource::target_for_platform(u32 platform)
{
    // GL 4.5 on Linux is the one platform that gets GLSL; any other value, unknown ones included,
    // falls to HLSL.
    return platform == platformLinuxGl45 ? targetGLSL : targetHLSL;
}

bool ShaderSource::load(u32 kind, const ShortName* defines, u32 define_count, const char* path)
{
    io::FileSystem* fs = io::FileSystem::get(0);
    io::InputStream* file = path != nullptr ? fs->open_read(path) : nullptr;
    if (file == nullptr)
        return false;
    // Must be set before compile, which takes the include folder and the name used in messages
    // from _path. If the file does not open, the old path is kept.
    _path = path;
    const bool ok = compile(kind, defines, define_count, file);
    fs->close(file);
    return ok;
}

// On true the tree is ready for generate. Failures from parsing onward leave a tree behind, so a
// further attempt on the same object needs reset first.
bool ShaderSource::compile(u32 kind, const ShortName* defines, u32 define_count, io::InputStream* stream)
{
    core::MessageList* messages = g_rhi_source_messages;
    if (define_count % 2 != 0) {
        rhi_source_error("uneven #define count passed to ShaderSource (%u)\n", define_count);
        if (messages != nullptr) {
            messages->add_info("defines (%u) :\n", define_count);
            for (u32 i = 0; i < define_count; ++i)
                messages->add_info("  \"%s\"\n", defines[i].c_str());
        }
        return false;
    }
    // The limit counts arguments, and a pair makes one: six strings are three arguments.
    if (define_count / 2 > sl::MaxMcppArguments) {
        rhi_source_error("too many #defines passed to ShaderSource (%u)\n", define_count);
        return false;
    }
    if (stream == nullptr)
        return false;

    // The include directory is the source's own folder, made absolute.
    CharBuffer<256> include_dir;
    if (!_path.is_empty()) {
        const char* text = _path.c_str();
        const char* cut = nullptr;
        for (const char* c = text; *c; ++c)
            if (*c == '/' || *c == '\\')
                cut = c;
        if (cut != nullptr) {
            CharBuffer<512> dir;
            dir.format("%.*s", int(cut - text), text);
            // "/a.fx" leaves an empty dir and means the root. "fx/a.fx" under the working
            // directory "/work" gives "/work/fx". A path without a separator never gets here and
            // leaves include_dir empty.
            if (dir.is_empty() || core::StringUtil::is_absolute_path(dir.c_str())) {
                include_dir = dir.is_empty() ? "/" : dir.c_str();
            } else {
                char cwd[1024] = {};
                io::FileSystem::get(0)->current_dir(cwd, sizeof(cwd));
                include_dir.format("%s/%s", cwd, dir.c_str());
            }
        }
    }

    Array<CharBuffer<128>> arguments(mem::tmp_mem());
    Array<const char*> argument_texts(mem::tmp_mem());
    for (u32 i = 0; i + 1 < define_count; i += 2) {
        CharBuffer<128> argument;
        argument.format("-D %s=%s", defines[i].c_str(), defines[i + 1].c_str());
        arguments.push_back(argument);
    }
    // The pointers are taken in a second pass, once arguments has stopped growing; growth could
    // move the buffers and leave earlier pointers stale.
    for (const CharBuffer<128>& a : arguments)
        argument_texts.push_back(a.c_str());

    CharBuffer<512> source_name(_path.c_str());
    core::StringUtil::normalize_path(source_name.text(), '/', 512);
    // normalize_path edits the characters in place without the buffer object knowing, so the
    // stored length has to be brought up to date before is_empty is asked.
    source_name.update_length();
    RhiSourceScope scope(source_name.is_empty() ? nullptr : source_name.c_str());

    io::MemOutputStream preprocessed;
    const bool preprocessed_ok = sl::run_mcpp(stream, include_dir.c_str(), argument_texts.data(),
                                              argument_texts.count(), &preprocessed, messages);
    if (!preprocessed_ok) {
        rhi_source_error("failed to pre-process src-text\n");
        return false;
    }

    // Parser messages go to the same list from here on; the preprocessor got it as an argument.
    // The scope object takes it away again on return.
    sl::set_message_list(messages);
    TARNEL_ASSERT_MSG(!_ast, "!_ast");
    if (_ast != nullptr)
        return false;
    // Empty preprocessor output may have no data pointer, and the parser is then given an empty
    // text instead of null.
    const char* text = preprocessed.data() ? reinterpret_cast<const char*>(preprocessed.data()) : "";
    sl::Parser parser(source_name.is_empty() ? "<input>" : source_name.c_str(), text, preprocessed.size());
    _ast = new (std::nothrow) sl::Tree();
    if (_ast == nullptr)
        return false;
    if (!parser.parse(_ast)) {
        rhi_source_error("failed to parse HLSL src-text\n");
        return false;
    }

    // prop_decls and _prop run in parallel: index i is the same property in both. rewrite depends
    // on this, and on the two pointers that mark where the buffers are to be inserted.
    Array<sl::Declaration*> prop_decls(mem::tmp_mem());
    sl::Declaration* first_prop = nullptr;
    void* before_first = nullptr;
    if (!collect(prop_decls, first_prop, before_first))
        return false;
    // Set before the next steps because the kind selects the output struct, the prefix of the
    // buffer names and later the shader stage.
    _kind = kind;
    if (!extract_layout_and_blend())
        return false;
    // Without properties there are no buffers to declare, and first_prop is null, which rewrite
    // would dereference.
    if (_prop.count() > 0 && !rewrite(prop_decls, first_prop, before_first))
        return false;
    return validate();
}

// ---- properties ----------------------------------------------------------------------------------------

bool ShaderSource::collect(Array<sl::Declaration*>& prop_decls, sl::Declaration*& first_prop, void*& before_first)
{
    u32 sampler = 0;
    sl::Statement* previous = nullptr;
    // previous advances in the loop header so that statements skipped by continue count as well;
    // it has to be the direct neighbour of the first property for the later insertion to keep the
    // list whole.
    for (sl::Statement* s = _ast->get_root()->statement; s; previous = s, s = s->next_statement) {
        if (s->node_type != sl::node_Declaration)
            continue;
        auto* d = static_cast<sl::Declaration*>(s);
        if (d->type.flags & sl::TypeFlag_Property) {
            if (!add_property(d))
                return false;
            // before_first stays null when the property is the very first statement; rewrite then
            // changes the root's own pointer.
            if (first_prop == nullptr) {
                first_prop = d;
                before_first = previous;
            }
            prop_decls.push_back(d);
        } else if (d->type.base_type == sl::BaseType_Sampler2D || d->type.base_type == sl::BaseType_SamplerCube) {
            Sampler entry;
            entry.name = d->name;
            _samplers.push_back(entry);
            char reg[16];
            // Samplers are numbered in source order, "s0", "s1" and so on, in step with their
            // index in _samplers.
            std::snprintf(reg, sizeof(reg), "s%u", sampler++);
            d->register_name = _ast->add_string(reg);
        }
    }
    return true;
}

bool ShaderSource::add_property(sl::Declaration* d)
{
    ShaderProp prop;
    prop.name = d->name;
    const u32 type = rhi_prop_type(d->type.base_type);
    if (type == ~0u || d->type.base_type == sl::BaseType_UserDefined) {
        rhi_source_error("property \"%s\" has a type that cannot be a property\n", d->name);
        return false;
    }
    prop.type = type;
    // Macros are already replaced at this point, so a size written as a define arrives as a
    // literal. Anything but a positive integer literal leaves count at its default.
    if (d->type.array && d->type.array_size && d->type.array_size->node_type == sl::node_LiteralExpression) {
        const auto* size = static_cast<const sl::LiteralExpression*>(d->type.array_size);
        if (size->type == sl::BaseType_Int && size->i_value > 0)
            prop.count = u32(size->i_value);
    }
    // Arrays are given whole registers below, which fits just the types that fill their registers.
    if (prop.count > 1 && type != 3 && type != 4) {
        rhi_source_error("invalid array-property type in \"%s\", can be only float4 or float4x4\n", d->name);
        return false;
    }
    prop.big_array = prop.count > 1 && type == 4;

    if (d->annotation != nullptr) {
        core::SimpleConfig config;
        config.parse(d->annotation);
        prop.ui_hidden = config.get_bool("ui_hidden");
        // The has tests keep the defaults of ShaderProp for keys that the annotation does not
        // name.
        if (config.has("ui_editor"))
            prop.ui_editor = config.get_string("ui_editor");
        if (config.has("ui_slider_min"))
            prop.ui_slider_min = config.get_float("ui_slider_min");
        if (config.has("ui_slider_max"))
            prop.ui_slider_max = config.get_float("ui_slider_max");
        if (config.has("indirection"))
            prop.indirection = config.get_string("indirection");
        if (config.has("script")) {
            prop.script = config.get_string("script");
            prop.has_script = true;
        }
        if (type == 3 && prop.count > 1 && config.get_bool("big_array"))
            prop.big_array = true;
    }

    // The scope comes from the attributes; a property that names none is global.
    for (const sl::Attribute* a = d->attributes; a; a = a->next_attribute) {
        // An attribute that is none of the three scopes becomes the scope name, and the last one
        // wins. The attributes "shared" and "Lighting" give the shared scope with the scope name
        // "Lighting".
        if (sl::string_equal_no_case(a->name, "global"))
            prop.scope = ShaderProp::scopeGlobal;
        else if (sl::string_equal_no_case(a->name, "shared"))
            prop.scope = ShaderProp::scopeShared;
        else if (sl::string_equal_no_case(a->name, "unique"))
            prop.scope = ShaderProp::scopeUnique;
        else
            prop.scope_name = a->name;
    }

    if (const sl::Expression* value = d->assignment) {
        // Integers are converted to float. For anything that is not a numeric literal, out keeps
        // the value it had.
        auto literal_value = [](const sl::Expression* e, f32& out) {
            if (e->node_type != sl::node_LiteralExpression)
                return false;
            const auto* l = static_cast<const sl::LiteralExpression*>(e);
            if (l->type == sl::BaseType_Float || l->type == sl::BaseType_Half)
                out = l->f_value;
            else if (l->type == sl::BaseType_Int)
                out = f32(l->i_value);
            else
                return false;
            return true;
        };
        if (value->node_type == sl::node_ConstructorExpression) {
            u32 i = 0;
            // Sixteen values cover a float4x4. i advances for non-literal arguments too, so later
            // ones keep their place: float3(1, x, 2) sets value[0] and value[2] and leaves
            // value[1] at its default.
            for (const sl::Expression* a = static_cast<const sl::ConstructorExpression*>(value)->argument; a && i < 16;
                 a = a->next_expression, ++i)
                literal_value(a, prop.value[i]);
        } else {
            literal_value(value, prop.value[0]);
        }
    }
    if (!prop.indirection.is_empty()) {
        if (type != 0) {
            rhi_source_error("indirect property (%s) must have float1 type\n", d->name);
            return false;
        }
        // Comes after the initializer was read, so -1 replaces any default given in the source.
        prop.value[0] = -1.0f;
    }

    // Properties share a buffer when both scope and scope name match. The index found here also
    // becomes the register number b0, b1 and so on in rewrite.
    u32 index = 0;
    while (index < _buffers.count() &&
           !(_buffers[index]->scope == prop.scope && _buffers[index]->scope_name.id() == prop.scope_name.id()))
        ++index;
    if (index == _buffers.count()) {
        Buffer* b = new (std::nothrow) Buffer();
        if (b == nullptr)
            return false;
        b->scope = prop.scope;
        b->scope_name = prop.scope_name;
        _buffers.push_back(b);
    }
    Buffer& buffer = *_buffers[index];
    prop.buffer = index;

    if (type <= 2) {
        const u32 n = type + 1;
        u32 r = 0;
        // Takes the first register with enough room; a value is never split over two. float3,
        // float2, float in this order: the float3 opens register 0, the float2 does not fit (3 + 2
        // > 4) and opens register 1, and the float fills register 0 at component 3.
        while (r < buffer.used_count && buffer.used[r] + n > 4)
            ++r;
        if (r < buffer.used_count) {
            prop.reg = r;
            prop.comp = buffer.used[r];
            buffer.used[r] = u8(buffer.used[r] + n);
        } else {
            if (buffer.used_count >= Buffer::MaxRegisters) {
                rhi_source_error("cbuffer[%u] has more than %u registers (%s)\n", index, Buffer::MaxRegisters, d->name);
                return false;
            }
            prop.reg = buffer.reg_count++;
            prop.comp = 0;
            buffer.used[buffer.used_count++] = u8(n);
        }
    } else {
        // A float4x4 takes four registers, so an array of 3 takes 12.
        const u32 registers = type == 3 ? prop.count : 4 * prop.count;
        if (buffer.reg_count + registers > Buffer::MaxRegisters) {
            rhi_source_error("cbuffer[%u] has more than %u registers (%s)\n", index, Buffer::MaxRegisters, d->name);
            return false;
        }
        prop.reg = buffer.reg_count;
        // These types start at component 0, so comp is free to carry the number of registers
        // instead.
        prop.comp = registers;
        buffer.reg_count += registers;
        if (prop.count == 1) {
            // Marked as full so that no smaller property is packed into them, and so that used
            // keeps one entry per register.
            for (u32 i = 0; i < registers; ++i)
                buffer.used[buffer.used_count++] = 4;
        } else {
            // An array adds no entries to used, which then no longer matches the register numbers.
            // This rests on validate, which refuses a buffer where an array has company.
            buffer.holds_array = true;
            buffer.float4x4_array = buffer.float4x4_array || type == 4;
            prop.big_array = true;
        }
    }
    _prop.push_back(prop);
    return true;
}

// ---- layout and blending ------------------------------------------------------------------------------------

bool ShaderSource::extract_layout_and_blend()
{
    if (const sl::Struct* in = _ast->find_struct_by_kind(sl::StructKind_VertexIn)) {
        // The order carries meaning: entry p stands for semantic code p + 1, which has to agree
        // with the codes of VertexLayout. 0 is left for not found.
        static const char* const prefixes[] = {"POSITION", "NORMAL",   "COLOR",       "TEXCOORD",
                                               "TANGENT",  "BINORMAL", "BLENDWEIGHT", "BLENDINDICES"};
        _layout.reset();
        // add_stream is called just when the kind changes from one field to the next, so a layout
        // that begins with vertex data uses its first stream without a call. Vertex, instance and
        // vertex fields in turn add two streams.
        u32 stream = VertexLayout::VertexData;
        for (const sl::StructField* f = in->field; f; f = f->next_field) {
            u32 type = VertexLayout::Float;
            u32 components = 0;
            switch (f->type.base_type) {
            case sl::BaseType_Float: components = 1; break;
            case sl::BaseType_Float2: components = 2; break;
            case sl::BaseType_Float3: components = 3; break;
            case sl::BaseType_Float4: components = 4; break;
            case sl::BaseType_Int4:
            case sl::BaseType_Uint4:
                type = VertexLayout::Uint8;
                components = 4;
                break;
            default: break;
            }
            char upper[64] = {};
            // Stops at 63 characters, and the zeroed buffer keeps the text terminated. A null
            // semantic gives an empty text, which matches no prefix and ends in the error below.
            for (u32 i = 0; f->semantic && f->semantic[i] && i + 1 < sizeof(upper); ++i)
                upper[i] = char(std::toupper(u8(f->semantic[i])));
            u32 semantic = 0;
            u32 index = 0;
            for (u32 p = 0; p < 8 && semantic == 0; ++p) {
                const size_t n = std::strlen(prefixes[p]);
                if (std::strncmp(upper, prefixes[p], n) == 0) {
                    semantic = p + 1;
                    // The digits behind the prefix are the index: "texcoord3" gives semantic 4 and
                    // index 3, and "POSITION" without digits gives 0.
                    index = u32(std::strtoul(upper + n, nullptr, 10));
                }
            }
            // Overrides the declared type: a float3 or float4 colour field is read as four Uint8n
            // components.
            if (semantic == VertexLayout::Color) {
                type = VertexLayout::Uint8n;
                components = 4;
            }
            if (semantic == 0) {
                rhi_source_error("vertex input '%s' has an unknown semantic '%s'\n", f->name,
                                 f->semantic ? f->semantic : "");
                return false;
            }
            u32 kind = VertexLayout::VertexData;
            // Looks at the first attribute alone, so "instance" has to be written before any
            // other.
            if (f->attributes && sl::string_equal_no_case(f->attributes->name, "instance"))
                kind = VertexLayout::InstanceData;
            if (kind != stream) {
                _layout.add_stream(kind);
                stream = kind;
            }
            _layout.add_element(semantic, index, type, components);
        }
    }

    const sl::Struct* out =
        _ast->find_struct_by_kind(_kind == 2 ? sl::StructKind_FragmentOut : sl::StructKind_VertexOut);
    // A shader without an output struct counts as having one output.
    _output_count = 1;
    if (out) {
        _output_count = 0;
        for (const sl::StructField* f = out->field; f; f = f->next_field)
            ++_output_count;
    }

    const sl::Root* root = _ast->get_root();
    if (root->blending_preset) {
        // The preset applies to target 0; targets 1 to 3 keep their default blending. Write masks
        // are separate and can be set on each of the four.
        BlendTarget& t = _blend[0];
        switch (root->blending_preset->preset) {
        case sl::BlendingPreset_Opaque: t.set_blend_enabled(false); break;
        case sl::BlendingPreset_Alpha:
            t.set_blend_enabled(true);
            t.set_color(0, 2, 3);
            break;
        case sl::BlendingPreset_Additive:
            t.set_blend_enabled(true);
            t.set_color(0, 1, 1);
            break;
        case sl::BlendingPreset_Subtractive:
            t.set_blend_enabled(true);
            t.set_color(1, 1, 1);
            break;
        }
    }
    for (u32 i = 0; i < 4; ++i)
        if (root->write_mask[i])
            _blend[i].set_write_mask(u32(root->write_mask[i]->mask));
    return true;
}

// ---- buffers and the rewrite ------------------------------------------------------------------------------------

bool ShaderSource::rewrite(const Array<sl::Declaration*>& prop_decls, sl::Declaration* first_prop, void* before_first)
{
    TARNEL_ASSERT_MSG(_prop.count() == prop_decls.count(), "_prop.count() == prop_decl.count()");
    const char prefix = _kind == 1 ? 'V' : _kind == 2 ? 'F' : 'x';
    sl::Tree* tree = _ast;
    // Generated nodes carry the position of the first property, so messages about them point into
    // real source text.
    const char* file = first_prop->file_name;
    const i32 line = first_prop->line;
    Array<const char*> member_names(mem::tmp_mem());
    sl::Statement* chain = nullptr;
    sl::Statement* last = nullptr;
    char text[64];
    // One buffer declaration is made per entry. For a vertex program whose buffer 0 has 3
    // registers, the result is a buffer VP_Buffer0_t at register b0 with the member float4
    // VP_Buffer0[3].
    for (u32 i = 0; i < _buffers.count(); ++i) {
        const Buffer& b = *_buffers[i];
        auto* node = tree->add_node<sl::Buffer>(file, line);
        auto* member = tree->add_node<sl::Declaration>(file, line);
        if (!node || !member)
            return false;
        std::snprintf(text, sizeof(text), "%cP_Buffer%u_t", prefix, i);
        node->name = tree->add_string(text);
        std::snprintf(text, sizeof(text), "b%u", i);
        node->register_name = tree->add_string(text);
        std::snprintf(text, sizeof(text), "%cP_Buffer%u", prefix, i);
        member->name = tree->add_string(text);
        member->type.base_type = sl::BaseType_Float4;
        member->type.array = true;
        u32 length = b.reg_count;
        if (b.holds_array) {
            for (const ShaderProp& p : _prop)
                if (p.buffer == i) {
                    // The member takes over the name of the array property, so shader code that
                    // indexes the array reaches the buffer unchanged once the old declaration is
                    // hidden.
                    member->name = tree->add_string(p.name.c_str());
                    break;
                }
            if (b.float4x4_array) {
                member->type.base_type = sl::BaseType_Float4x4;
                // Counted in matrices instead of registers: 8 registers become float4x4[2].
                length = b.reg_count / 4;
            }
        }
        member->type.array_size = rhi_int_literal(tree, file, line, i32(length));
        node->field = member;
        member_names.push_back(member->name);
        if (last)
            last->next_statement = node;
        else
            chain = node;
        last = node;
    }
    if (chain) {
        sl::Root* root = tree->get_root();
        auto* previous = static_cast<sl::Statement*>(before_first);
        // The buffers go directly in front of the first property, because the initializers written
        // below refer to them and need them declared earlier.
        last->next_statement = first_prop;
        if (previous)
            previous->next_statement = chain;
        else
            root->statement = chain;
    }

    static const char swizzle[] = "xyzw";
    for (u32 i = 0; i < prop_decls.count(); ++i) {
        sl::Declaration* d = prop_decls[i];
        const ShaderProp& p = _prop[i];
        const char* buffer_name = member_names[p.buffer];
        if (p.big_array) {
            // The buffer member already bears this name, so the declaration must not appear in the
            // output a second time.
            d->hidden = true;
            continue;
        }
        // The property turns into a static global that is initialized from its register, so the
        // rest of the shader goes on using it by name.
        d->type.flags |= sl::TypeFlag_Static;
        if (p.type <= 2) {
            auto* access = tree->add_node<sl::MemberAccess>(d->file_name, d->line);
            sl::ArrayAccess* reg = rhi_register_access(tree, d->file_name, d->line, buffer_name, p.reg);
            if (!access || !reg)
                return false;
            char letters[5] = {};
            // Packing keeps comp + type + 1 at 4 or less, so the copy stays inside "xyzw", and the
            // zeroed array ends the text. A float2 at component 2 reads "zw".
            std::memcpy(letters, swizzle + p.comp, p.type + 1);
            access->object = reg;
            access->field = tree->add_string(letters);
            access->expression_type.base_type = d->type.base_type;
            d->assignment = access;
        } else if (p.type == 3) {
            d->assignment = rhi_register_access(tree, d->file_name, d->line, buffer_name, p.reg);
        } else {
            auto* matrix = tree->add_node<sl::ConstructorExpression>(d->file_name, d->line);
            if (!matrix)
                return false;
            matrix->type.base_type = sl::BaseType_Float4x4;
            matrix->expression_type.base_type = sl::BaseType_Float4x4;
            sl::Expression* previous = nullptr;
            // The four registers from p.reg on are chained as constructor arguments, giving
            // float4x4(B[r], B[r + 1], B[r + 2], B[r + 3]).
            for (u32 r = 0; r < 4; ++r) {
                sl::ArrayAccess* row = rhi_register_access(tree, d->file_name, d->line, buffer_name, p.reg + r);
                if (!row)
                    return false;
                if (previous)
                    previous->next_expression = row;
                else
                    matrix->argument = row;
                previous = row;
            }
            d->assignment = matrix;
        }
        // Catches a float4 whose register access could not be built; the other branches have
        // tested their nodes already.
        if (!d->assignment)
            return false;
    }
    return true;
}

// ---- validation -------------------------------------------------------------------------------------------------

bool ShaderSource::validate()
{
    // Does not stop at the first bad buffer: break leaves the inner loop alone, so one run can
    // report an error for several buffers.
    bool ok = true;
    for (u32 i = 0; i < _buffers.count(); ++i) {
        u32 props = 0;
        for (const ShaderProp& p : _prop)
            props += p.buffer == i;
        u32 big = 0;
        for (const ShaderProp& p : _prop) {
            if (p.buffer != i)
                continue;
            if (p.big_array && ++big > 1) {
                rhi_source_error("cbuffer[%u] has more than one bigarray-property (%s)\n", i, p.name.c_str());
                ok = false;
                break;
            }
            // rewrite declares such a buffer as one array under the property's name, which leaves
            // no place for another member. A float4[8] and a float in the same scope fail here
            // unless a different scope name gives one of them its own buffer.
            if ((p.big_array || p.count > 1) && props > 1) {
                rhi_source_error(
                    "array-property (%s) must be the only property in cbuffer[%u] (cbuffer %s.%s has %u props)\n",
                    p.name.c_str(), i, scope_name(_buffers[i]->scope), _buffers[i]->scope_name.c_str(), props);
                ok = false;
                break;
            }
        }
    }
    return ok;
}

// ---- generate ---------------------------------------------------------------------------------------------------

bool ShaderSource::generate(u32 target, Array<char>& out)
{
    TARNEL_ASSERT_MSG(_ast, "_ast");
    // Returns false without a tree, as before the first compile or after reset, where the
    // assertion does not stop the program.
    if (_ast == nullptr)
        return false;
    // Every kind other than 1 is printed as a fragment shader, so the kind given to compile
    // decides the stage here.
    const sl::Target stage = _kind != 1 ? sl::Target_FragmentShader : sl::Target_VertexShader;
    switch (target) {
    case targetHLSL:
    case targetHLSLAlt: {
        sl::GeneratorHLSL generator(&out);
        return generator.generate(_ast, stage, "main", 6);
    }
    case targetCg:
    case targetCgAlt: {
        sl::GeneratorCG generator(&out);
        return generator.generate(_ast, stage, "main", 6);
    }
    case targetGLSL: {
        sl::GeneratorGLSL generator(&out);
        return generator.generate(_ast, stage, "main", 10);
    }
    // An unknown target fails before any generator is created and leaves out as it was.
    default: return false;
    }
}

} // namespace tarnel::rhi
