// GLSL generator.
//
// Sections: type names, names and semantics; support functions; generation and the stage
// interface; statements and declarations; const buffers; expressions.
#include "Engine/ShaderLang/sl_GeneratorGLSL.h"
#include "Engine/ShaderLang/sl_GeneratorHLSL.h"
#include "Core/log/Assert.h"
#include "Core/mem/mem_Allocator.h"
#include "Engine/ShaderLang/sl_Intrinsic.h"
#include "Engine/ShaderLang/sl_Message.h"
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace tarnel::sl {

namespace {

// ---- type names, names and semantics -----------------------------------------------------------

// Names the shader language allows that GLSL reserves or uses for a built-in function.
const char* const sl_glsl_reserved[] = {
    "input",       "output",     "texture",  "sample",     "smooth",      "flat",       "common",      "partition",
    "active",      "filter",     "buffer",   "shared",     "coherent",    "volatile",   "restrict",    "readonly",
    "writeonly",   "resource",   "patch",    "subroutine", "precise",     "invariant",  "attribute",   "varying",
    "layout",      "lowp",       "mediump",  "highp",      "precision",   "superp",     "union",       "enum",
    "typedef",     "template",   "this",     "goto",       "inline",      "noinline",   "public",      "extern",
    "external",    "interface",  "long",     "short",      "double",      "fixed",      "unsigned",    "mix",
    "fract",       "mod",        "dFdx",     "dFdy",       "inversesqrt", "textureLod", "textureProj", "textureGrad",
    "textureSize", "texelFetch", "vec2",     "vec3",       "vec4",        "mat2",       "mat3",        "mat4",
    "ivec2",       "ivec3",      "ivec4",    "uvec2",      "uvec3",       "uvec4",      "bvec2",       "bvec3",
    "bvec4",       "trunc",      "lessThan", "notEqual",   "gl_Position", "SV_TARGET0", "SV_TARGET1",  "SV_TARGET2",
    "SV_TARGET3",
};

// name, or name with a trailing '_' when GLSL reserves it; the text lives in buffer.
const char* sl_glsl_safe_name(const char* name, char* buffer, u32 size)
{
    // A null name gives the empty string, which needs no buffer, so callers can print the result
    // without a check.
    if (name == nullptr)
        return "";
    // The match is exact and minds case: "texture" becomes "texture_", while "Texture" passes
    // through. The result points either into buffer or at name itself, so it must be used before
    // the same buffer serves another name. Declarations and uses both have to come through here,
    // or the two spellings part.
    for (const char* reserved : sl_glsl_reserved) {
        if (std::strcmp(reserved, name) == 0) {
            std::snprintf(buffer, size, "%s_", name);
            return buffer;
        }
    }
    return name;
}

// Splits a semantic into its upper-case name and its index (0 without digits).
void sl_glsl_split_semantic(const char* semantic, char* name, u32 size, i32& index)
{
    // "TEXCOORD3" gives "TEXCOORD" and 3, and "sv_target" gives "SV_TARGET" and 0. A null semantic
    // gives an empty name, which matches no table entry, so callers need no null check of their
    // own.
    u32 n = 0;
    index = 0;
    if (semantic == nullptr) {
        name[0] = 0;
        return;
    }
    const char* c = semantic;
    // The bound n + 1 < size keeps one byte for the terminator. The casts to u8 are needed because
    // the cctype functions are undefined for negative char values.
    while (*c && !std::isdigit(u8(*c)) && n + 1 < size)
        name[n++] = char(std::toupper(u8(*c++)));
    name[n] = 0;
    if (std::isdigit(u8(*c)))
        index = i32(std::strtol(c, nullptr, 10));
}

// Compares the whole text without regard to case, index digits included, so "VPOS" and "vpos"
// match but "VPOS1" does not. A null semantic matches nothing.
bool sl_glsl_semantic_is(const char* semantic, const char* name)
{
    return semantic != nullptr && string_equal_no_case(semantic, name);
}

// Text shorter than the prefix stops the loop at its own terminator, which differs from the prefix
// character there, so nothing past its end is read. Text must not be null; the caller tests that
// first.
bool string_equal_no_case_prefix(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (std::toupper(u8(*text)) != std::toupper(u8(*prefix)))
            return false;
    return true;
}

// The callers use this both to leave the position out of the declared varyings and to send reads
// and writes of it to a GL built-in. Both sides must agree, or a field would be used without being
// declared.
bool sl_glsl_is_position(const char* semantic)
{
    return sl_glsl_semantic_is(semantic, "SV_POSITION") || sl_glsl_semantic_is(semantic, "POSITION") ||
           sl_glsl_semantic_is(semantic, "POSITION0");
}

// The colour output of a semantic (SV_TARGET, SV_TARGETn, COLOR, COLORn), or -1.
i32 sl_glsl_target_index(const char* semantic)
{
    char name[32];
    i32 index;
    // "COLOR" gives 0 and "SV_TARGET2" gives 2, while "SV_TARGET4" gives -1 because only four
    // targets are accepted. A null semantic splits to an empty name and also gives -1.
    sl_glsl_split_semantic(semantic, name, sizeof(name), index);
    if (std::strcmp(name, "SV_TARGET") == 0 || std::strcmp(name, "COLOR") == 0)
        return index >= 0 && index <= 3 ? index : -1;
    return -1;
}

// Attribute location of a vertex input: the GL device's fixed table by semantic.
i32 sl_glsl_attribute_location(const char* semantic)
{
    // One run of consecutive locations: count is how many semantic indices the name may take,
    // starting at base.
    struct Entry {
        const char* name;
        i32 base;
        i32 count;
    };
    // The runs fill locations 0 to 15 without overlap. TEXCOORD3 gives 4 + 3 = 7 and COLOR1 gives
    // 2 + 1 = 3; TEXCOORD8 is past its count of 8 and gives -1. Widening one run means moving the
    // ones after it, together with the device's table.
    static const Entry table[] = {
        {"POSITION", 0, 1}, {"NORMAL", 1, 1},    {"COLOR", 2, 2},        {"TEXCOORD", 4, 8},
        {"TANGENT", 12, 1}, {"BINORMAL", 13, 1}, {"BLENDWEIGHT", 14, 1}, {"BLENDINDICES", 15, 1},
    };
    char name[32];
    i32 index;
    sl_glsl_split_semantic(semantic, name, sizeof(name), index);
    for (const Entry& e : table)
        if (std::strcmp(e.name, name) == 0)
            return index < e.count ? e.base + index : -1;
    return -1;
}

// Location of a varying by semantic, so the stages meet by semantic; -1 meets by name.
i32 sl_glsl_varying_location(const char* semantic)
{
    char name[32];
    i32 index;
    // The ranges must stay apart, since two varyings of a stage may not share a location:
    // TEXCOORD0 to 15 take 0 to 15, COLOR0 to 3 take 16 to 19, and the three single semantics take
    // 20 to 22. COLOR1 is thus 17. Both stages call this same function, which is what makes their
    // numbers agree.
    sl_glsl_split_semantic(semantic, name, sizeof(name), index);
    if (std::strcmp(name, "TEXCOORD") == 0 && index < 16)
        return index;
    if (std::strcmp(name, "COLOR") == 0 && index < 4)
        return 16 + index;
    // These three have one slot each, so NORMAL1 falls through to -1 and is matched by its
    // variable name.
    if (index == 0) {
        if (std::strcmp(name, "NORMAL") == 0)
            return 20;
        if (std::strcmp(name, "TANGENT") == 0)
            return 21;
        if (std::strcmp(name, "BINORMAL") == 0)
            return 22;
    }
    return -1;
}

bool sl_glsl_is_half(BaseType t)
{
    return t == BaseType_Half || t == BaseType_Half2 || t == BaseType_Half3 || t == BaseType_Half4 ||
           t == BaseType_Half3x3 || t == BaseType_Half4x4;
}

// Relies on the signed and unsigned integer types standing together in BaseType, from Int to
// Uint4. A type inserted between them would be taken for an integer here and written as flat.
bool sl_glsl_is_integer(BaseType t)
{
    return t >= BaseType_Int && t <= BaseType_Uint4;
}

// Relies on the float matrices and the half matrices each forming an unbroken run in BaseType.
bool sl_glsl_is_matrix(BaseType t)
{
    return (t >= BaseType_Float2x2 && t <= BaseType_Float4x4) || (t >= BaseType_Half2x2 && t <= BaseType_Half4x4);
}

// ---- support functions -----------------------------------------------------------------------------

enum SlGlslSupport : u32 {
    sl_glsl_clip,
    sl_glsl_sincos,
    sl_glsl_texcube_bias,
    // The three swizzle entries must stay consecutive and in this order: write_member_access()
    // picks one by adding the swizzle length minus 2 to the first.
    sl_glsl_swizzle2,
    sl_glsl_swizzle3,
    sl_glsl_swizzle4,
    sl_glsl_tex2d_lod,
    sl_glsl_tex2d_bias,
    sl_glsl_tex2d_cmp,
    sl_glsl_tex2d_size,
    sl_glsl_tex2d_ms_size,
    sl_glsl_tex3d_lod,
    sl_glsl_tex3d_bias,
    sl_glsl_tex3d_size,
    sl_glsl_texcube_size,
    sl_glsl_fmod,
    sl_glsl_rcp,
    sl_glsl_any,
    // Must stay last, since it sizes the table of base names and bounds the loops over the support
    // names.
    sl_glsl_support_count
};

// Indexed by SlGlslSupport, so the order must match the enum. An enum entry added without its
// string would leave a null here, which generate() would then use as the base of a name.
const char* const sl_glsl_support_bases[sl_glsl_support_count] = {
    "clip",
    "sincos",
    "texCUBEbias",
    "m_scalar_swizzle2",
    "m_scalar_swizzle3",
    "m_scalar_swizzle4",
    "tex2Dlod",
    "tex2Dbias",
    "tex2Dcmp",
    "tex2Dsize",
    "tex2DMSsize",
    "tex3Dlod",
    "tex3Dbias",
    "tex3Dsize",
    "texCUBEsize",
    "fmod",
    "rcp",
    "any",
};

// Intrinsics written under another name: a GLSL built-in or a support function.
struct SlGlslMapping {
    // The name as the shader language spells it, compared with case.
    const char* name;
    const char* glsl; // null: the support function
    // Index of the support function when glsl is null. -1 goes with entries that have a GLSL name,
    // and -2 marks the gather call, whose name write_call() picks from the number of arguments.
    i32 support;
};

// Built-ins that only differ in spelling map straight to a GLSL name. Those whose arguments are
// packed differently, or whose result differs, go to a support function written by
// write_preamble().
const SlGlslMapping sl_glsl_mappings[] = {
    {"tex2D", "texture", -1},
    {"tex2Dproj", "textureProj", -1},
    {"tex2Dlod", nullptr, sl_glsl_tex2d_lod},
    {"tex2Dbias", nullptr, sl_glsl_tex2d_bias},
    {"tex2Dgrad", "textureGrad", -1},
    {"tex2Dgather", nullptr, -2},
    {"tex2Dsize", nullptr, sl_glsl_tex2d_size},
    {"tex2Dcmp", nullptr, sl_glsl_tex2d_cmp},
    {"tex2DMSfetch", "texelFetch", -1},
    {"tex2DMSsize", nullptr, sl_glsl_tex2d_ms_size},
    {"tex3D", "texture", -1},
    {"tex3Dlod", nullptr, sl_glsl_tex3d_lod},
    {"tex3Dbias", nullptr, sl_glsl_tex3d_bias},
    {"tex3Dsize", nullptr, sl_glsl_tex3d_size},
    {"texCUBE", "texture", -1},
    {"texCUBElod", "textureLod", -1},
    {"texCUBEbias", nullptr, sl_glsl_texcube_bias},
    {"texCUBEsize", nullptr, sl_glsl_texcube_size},
    {"clip", nullptr, sl_glsl_clip},
    {"sincos", nullptr, sl_glsl_sincos},
    {"atan2", "atan", -1},
    {"fmod", nullptr, sl_glsl_fmod},
    {"lerp", "mix", -1},
    {"frac", "fract", -1},
    {"rsqrt", "inversesqrt", -1},
    {"rcp", nullptr, sl_glsl_rcp},
    {"ddx", "dFdx", -1},
    {"ddy", "dFdy", -1},
    {"any", nullptr, sl_glsl_any},
};

// Returns null for an intrinsic that is not in the table, and write_call() then writes its name
// unchanged.
const SlGlslMapping* sl_glsl_find_mapping(const char* name)
{
    for (const SlGlslMapping& m : sl_glsl_mappings)
        if (std::strcmp(m.name, name) == 0)
            return &m;
    return nullptr;
}

// Index i holds the type with i + 1 components; the preamble loops over it to write one overload
// for each size.
const char* const sl_glsl_vec_types[] = {"float", "vec2", "vec3", "vec4"};

} // namespace

const LanguageForms glsl_forms = {"GLSL", get_glsl_type_name, true, "", " ("};

// Half types fold into their float counterparts, so half precision survives only as the qualifier
// that write_varying() adds. A user type gives its own name as it stands, and a type with no GLSL
// spelling gives null, which the sampler declaration turns into a failure.
const char* get_glsl_type_name(const Type& type)
{
    switch (type.base_type) {
    case BaseType_Void: return "void";
    case BaseType_Float:
    case BaseType_Half: return "float";
    case BaseType_Float2:
    case BaseType_Half2: return "vec2";
    case BaseType_Float3:
    case BaseType_Half3: return "vec3";
    case BaseType_Float4:
    case BaseType_Half4: return "vec4";
    case BaseType_Float2x2:
    case BaseType_Half2x2: return "mat2";
    case BaseType_Float3x3:
    case BaseType_Half3x3: return "mat3";
    case BaseType_Float4x4:
    case BaseType_Half4x4: return "mat4";
    case BaseType_Bool: return "bool";
    case BaseType_Bool2: return "bvec2";
    case BaseType_Bool3: return "bvec3";
    case BaseType_Bool4: return "bvec4";
    case BaseType_Int: return "int";
    case BaseType_Int2: return "ivec2";
    case BaseType_Int3: return "ivec3";
    case BaseType_Int4: return "ivec4";
    case BaseType_Uint: return "uint";
    case BaseType_Uint2: return "uvec2";
    case BaseType_Uint3: return "uvec3";
    case BaseType_Uint4: return "uvec4";
    case BaseType_Sampler2D: return "sampler2D";
    case BaseType_Sampler3D: return "sampler3D";
    case BaseType_SamplerCube: return "samplerCube";
    case BaseType_Sampler2DShadow: return "sampler2DShadow";
    case BaseType_Sampler2DMS: return "sampler2DMS";
    case BaseType_UserDefined: return type.type_name;
    default: return nullptr;
    }
}

// Appends 0, 1, 2 and so on until the tree holds no such string: "clip" becomes "clip0", or
// "clip1" if the shader already uses "clip0". Without a tree the first candidate is taken. After
// 1024 taken names it gives up and leaves out empty.
bool GeneratorGLSL::choose_unique_name(const char* base, char* out, u32 size) const
{
    for (u32 i = 0; i < 1024; ++i) {
        std::snprintf(out, size, "%s%u", base, i);
        if (!_tree || !_tree->contains_string(out))
            return true;
    }
    out[0] = 0;
    return false;
}

// Translates a base name such as "fmod" to the name chosen for this generation, and hands back any
// other text unchanged. The result points into the generator's own table, which the next
// generate() rewrites.
const char* GeneratorGLSL::support_name(const char* base) const
{
    for (u32 i = 0; i < sl_glsl_support_count; ++i)
        if (std::strcmp(sl_glsl_support_bases[i], base) == 0)
            return _support_names[i];
    return base;
}

// ---- generation and the stage interface --------------------------------------------------------------

bool GeneratorGLSL::generate(Tree* tree, Target target, const char* entry_name, u32 options)
{
    // From here on each way out has to call end_generation(). The fields below are reset because
    // one generator can run several times, and a structure or a render target flag left from an
    // earlier shader would change the names written for this one.
    begin_generation(tree, entry_name, target, options);
    _multiple_render_targets = false;
    _core_profile = (options & GeneratorOption_CoreProfile) != 0;
    _entry = nullptr;
    _input_struct = nullptr;
    _output_struct = nullptr;
    if (!tree) {
        end_generation();
        return false;
    }
    // The names have to be settled before any text is written, because the preamble defines the
    // functions under them and later calls refer to them. The suffix also keeps the helpers apart
    // from GLSL built-ins such as any and from names in the shader.
    for (u32 i = 0; i < sl_glsl_support_count; ++i) {
        if (!choose_unique_name(sl_glsl_support_bases[i], _support_names[i], SupportNameSize)) {
            print_message("no free name for the support function '%s'\n", sl_glsl_support_bases[i]);
            end_generation();
            return false;
        }
    }
    const Function* entry = tree->find_function(entry_name);
    if (!entry) {
        print_message("entry-point '%s' doesn't exist\n", entry_name ? entry_name : "");
        end_generation();
        return false;
    }
    // Runs before the first line is written, so a refused entry point produces no partial program.
    if (!check_entry(entry)) {
        end_generation();
        return false;
    }
    // Set before the root statements are written, because output_statement() compares against it
    // to leave the entry function out. The two structures stay null when the entry takes no input
    // or returns nothing.
    _entry = entry;
    if (entry->argument && entry->argument->type.base_type == BaseType_UserDefined)
        _input_struct = tree->find_struct(entry->argument->type.type_name);
    if (entry->return_type.base_type == BaseType_UserDefined)
        _output_struct = tree->find_struct(entry->return_type.type_name);

    // The order matters: the helpers and interface variables must be declared before the functions
    // that use them. write_stage_interface() also decides whether there are several render
    // targets, which the later member accesses read to form their names.
    write_preamble();
    write_stage_interface(entry);
    output_statements(tree->get_root()->statement, 0, nullptr);

    // The entry function comes last and under the name main, with its parameter and return type
    // dropped: its body reaches inputs and outputs through global variables. _in_entry is set only
    // around this body, so that its returns are treated differently from those of helper
    // functions.
    _writer.write_line_at(0, entry->file_name, entry->line, "void");
    _writer.write_line(0, "main()");
    _writer.write_line(0, "{");
    _writer.write_line(0, "%s", "");
    _in_entry = true;
    output_statements(entry->statement, 1, &entry->return_type);
    _in_entry = false;
    _writer.write_line(0, "}");

    // Failures met while writing only set _failed and do not stop the output, so the outcome is
    // known here, after the last statement. It is read before end_generation() ends the run.
    const bool ok = !_failed;
    _entry = nullptr;
    end_generation();
    return ok;
}

// The GLSL program reads its stage inputs from one stage structure and writes its outputs from
// the stage structure it returns; any other form of the entry point is refused here, naming
// what has no form, rather than written as a program that does not compile.
bool GeneratorGLSL::check_entry(const Function* entry)
{
    const char* entry_name = entry->name ? entry->name : "";
    // The loop goes on after a failure, so one run reports each parameter that has no form. An out
    // parameter is tested first to get the more exact message; after that only a first parameter
    // of stage structure type passes.
    for (const Argument* a = entry->argument; a; a = a->next_argument) {
        const char* name = a->name ? a->name : "";
        if (a->modifier == ArgumentModifier_Out || a->modifier == ArgumentModifier_Inout) {
            fail("entry-point '%s': parameter '%s' is an '%s' parameter, which has no GLSL form (the outputs "
                 "come from the returned stage structure)\n",
                 entry_name, name, a->modifier == ArgumentModifier_Out ? "out" : "inout");
        } else if (a != entry->argument || !is_stage_value(a->type)) {
            fail("entry-point '%s': parameter '%s' has no GLSL form (the inputs come in one stage structure, "
                 "the only parameter)\n",
                 entry_name, name);
        }
    }
    if (entry->return_type.base_type != BaseType_Void && !is_stage_value(entry->return_type))
        fail("entry-point '%s': its return type has no GLSL form (it returns a stage structure or nothing)\n",
             entry_name);
    // Stage fields are single values: an array has no varying or attribute form here.
    const Type* stage_types[2] = {entry->argument ? &entry->argument->type : nullptr, &entry->return_type};
    // Looks up both structures through the same test, and a missing parameter, a void return or a
    // type refused above simply has no fields to visit.
    for (const Type* type : stage_types) {
        const Struct* s = type && is_stage_value(*type) ? _tree->find_struct(type->type_name) : nullptr;
        for (const StructField* field = s ? s->field : nullptr; field; field = field->next_field)
            if (field->type.array)
                fail("stage field '%s' of '%s' is an array, which has no GLSL form in the stage interface\n",
                     field->name ? field->name : "", s->name ? s->name : "");
    }
    return !_failed;
}

void GeneratorGLSL::write_preamble()
{
    const bool fragment = _target == Target_FragmentShader;
    auto name = [this](u32 support) { return _support_names[support]; };
    // The compatibility profile is needed for the attribute and varying keywords that the
    // interface uses there; the core profile has dropped them and gets in and out with locations
    // instead.
    if (_core_profile)
        _writer.write_line(0, "#version 450 core");
    else
        _writer.write_line(0, "#version 450 compatibility");
    // Redeclaring the built-in block with this one member leaves gl_Position as the only built-in
    // output of the block that the program can write.
    if (!fragment)
        _writer.write_line(0, "out gl_PerVertex { vec4 gl_Position; };");
    // These stand in for swizzles of a single number such as x.xxx. They take a float, so an int
    // or uint argument is converted and the result is a float vector.
    _writer.write_line(0, "vec2 %s( float x ) { return vec2(x,x); }", name(sl_glsl_swizzle2));
    _writer.write_line(0, "vec3 %s( float x ) { return vec3(x,x,x); }", name(sl_glsl_swizzle3));
    _writer.write_line(0, "vec4 %s( float x ) { return vec4(x,x,x,x); }", name(sl_glsl_swizzle4));
    // GLSL's lessThan takes vectors only, so the scalar overload uses the plain operator and one
    // name serves all three sizes.
    _writer.write_line(0, "bvec3 less_than( vec3 x, vec3 y ) { return lessThan( x, y ); } ");
    _writer.write_line(0, "bvec2 less_than( vec2 x, vec2 y ) { return lessThan( x, y ); } ");
    _writer.write_line(0, "bool less_than( float x, float y ) { return x < y; } ");
    // Writes the float, vec2, vec3 and vec4 overloads of each helper. Discard is legal in the
    // fragment stage only, so elsewhere clip gets an empty body and shared code that calls it
    // still compiles.
    for (u32 i = 0; i < 4; ++i) {
        const char* t = sl_glsl_vec_types[i];
        if (fragment && i == 0)
            _writer.write_line(0, "void %s( float x ) { if( x < 0.0 ) discard; }", name(sl_glsl_clip));
        else if (fragment)
            _writer.write_line(0, "void %s( %s x ) { if( any( lessThan( x, %s(0.0) ) ) ) discard; }",
                               name(sl_glsl_clip), t, t);
        else
            _writer.write_line(0, "void %s( %s x ) { }", name(sl_glsl_clip), t);
        _writer.write_line(0, "void %s( %s x, out %s s, out %s c ) { s = sin( x ); c = cos( x ); }",
                           name(sl_glsl_sincos), t, t, t);
        // Truncation keeps the sign of x, as fmod requires: for -5.5 and 2.0, trunc( -2.75 ) is -2
        // and the result is -1.5. GLSL's own mod rounds down instead and would give 0.5.
        _writer.write_line(0, "%s %s( %s x, %s y ) { return x - y * trunc( x / y ); }", t, name(sl_glsl_fmod), t, t);
        _writer.write_line(0, "%s %s( %s x ) { return 1.0 / x; }", t, name(sl_glsl_rcp), t);
        // GLSL's any and notEqual take no scalars, so the float form compares directly. The inner
        // any of the vector forms reaches the built-in because the helper itself carries a number
        // after its name.
        if (i == 0)
            _writer.write_line(0, "bool %s( float x ) { return x != 0.0; }", name(sl_glsl_any));
        else
            _writer.write_line(0, "bool %s( %s x ) { return any( notEqual( x, %s(0.0) ) ); }", name(sl_glsl_any), t, t);
    }
    _writer.write_line(0, "bool %s( bool x ) { return x; }", name(sl_glsl_any));
    _writer.write_line(0, "bool %s( int x ) { return x != 0; }", name(sl_glsl_any));
    _writer.write_line(0, "bool %s( uint x ) { return x != 0u; }", name(sl_glsl_any));
    // Completes the overload set for bool, int and uint vectors. The built-in any accepts only
    // bool vectors, so the integer forms first compare with zero; the uint zero needs its u suffix
    // to match the type.
    for (u32 i = 2; i <= 4; ++i) {
        _writer.write_line(0, "bool %s( bvec%u x ) { return any( x ); }", name(sl_glsl_any), i);
        _writer.write_line(0, "bool %s( ivec%u x ) { return any( notEqual( x, ivec%u(0) ) ); }", name(sl_glsl_any), i,
                           i);
        _writer.write_line(0, "bool %s( uvec%u x ) { return any( notEqual( x, uvec%u(0u) ) ); }", name(sl_glsl_any), i,
                           i);
    }
    // The bias forms exist in the fragment stage only; elsewhere the bias is dropped.
    const char* bias2 = fragment ? "texture( s, t.xy, t.w )" : "texture( s, t.xy )";
    const char* bias3 = fragment ? "texture( s, t.xyz, t.w )" : "texture( s, t.xyz )";
    // The 2D form takes the level as a separate argument and accepts either a vec4, of which only
    // xy is used, or a plain vec2. The 3D form below differs: its level travels in t.w.
    _writer.write_line(0, "vec4 %s( sampler2D s, vec4 t, float lod ) { return textureLod( s, t.xy, lod ); }",
                       name(sl_glsl_tex2d_lod));
    _writer.write_line(0, "vec4 %s( sampler2D s, vec2 t, float lod ) { return textureLod( s, t, lod ); }",
                       name(sl_glsl_tex2d_lod));
    _writer.write_line(0, "vec4 %s( sampler2D s, vec4 t ) { return %s; }", name(sl_glsl_tex2d_bias), bias2);
    // A shadow lookup takes the coordinates in xy and the value to compare in z, and returns one
    // float, which is spread over four components so that callers can swizzle it like another
    // texture result.
    _writer.write_line(0, "vec4 %s( sampler2DShadow s, vec4 t ) { return vec4( texture( s, t.xyz ) ); }",
                       name(sl_glsl_tex2d_cmp));
    _writer.write_line(0, "ivec2 %s( sampler2D s ) { return textureSize( s, 0 ); }", name(sl_glsl_tex2d_size));
    // The third component carries the sample count. textureSamples is part of GLSL from version
    // 4.50, so lowering the version line would break this helper.
    _writer.write_line(0, "ivec3 %s( sampler2DMS s ) { return ivec3( textureSize( s ), textureSamples( s ) ); }",
                       name(sl_glsl_tex2d_ms_size));
    _writer.write_line(0, "vec4 %s( sampler3D s, vec4 t ) { return textureLod( s, t.xyz, t.w ); }",
                       name(sl_glsl_tex3d_lod));
    _writer.write_line(0, "vec4 %s( sampler3D s, vec4 t ) { return %s; }", name(sl_glsl_tex3d_bias), bias3);
    _writer.write_line(0, "ivec3 %s( sampler3D s ) { return textureSize( s, 0 ); }", name(sl_glsl_tex3d_size));
    _writer.write_line(0, "vec4 %s( samplerCube s, vec4 t ) { return %s; }", name(sl_glsl_texcube_bias), bias3);
    // Cube faces are square, so one side is the whole answer.
    _writer.write_line(0, "int %s( samplerCube s ) { return textureSize( s, 0 ).x; }", name(sl_glsl_texcube_size));
}

void GeneratorGLSL::write_varying(const StructField* field, bool output)
{
    const char* precision = "";
    const BaseType base = field->type.base_type;
    // An attribute on the field replaces the default precision: "lowp" is written out, and another
    // name leaves the field with no qualifier even when its type is half. Only the first attribute
    // is looked at.
    if (field->attributes) {
        if (string_equal_no_case(field->attributes->name, "lowp"))
            precision = "lowp ";
    } else if (sl_glsl_is_half(base) && !(output && sl_glsl_is_matrix(base))) {
        precision = "mediump ";
    }
    const char* type = type_name(field->type);
    _writer.begin_line(0, field->file_name, field->line);
    // The core form gives direction, location and interpolation; the compatibility form uses the
    // one word varying for both directions and leaves these out. Both use the var_ prefix, which
    // stage_field_name() must repeat.
    if (_core_profile) {
        const i32 location = sl_glsl_varying_location(field->semantic);
        if (location >= 0)
            _writer.write_format("layout(location = %d) ", location);
        // GLSL requires integer varyings to be flat, so they are flat even without the flag. The
        // tests are exclusive and in order: a field flagged both no-perspective and centroid gets
        // only noperspective.
        if (sl_glsl_is_integer(base) || (field->type.flags & TypeFlag_NoInterpolation))
            _writer.write("flat ");
        else if (field->type.flags & TypeFlag_NoPerspective)
            _writer.write("noperspective ");
        else if (field->type.flags & TypeFlag_Centroid)
            _writer.write("centroid ");
        _writer.write_format("%s %s%s var_%s", output ? "out" : "in", precision, type, field->name);
    } else {
        _writer.write_format("varying %s%s var_%s", precision, type, field->name);
    }
    _writer.end_line(";");
}

void GeneratorGLSL::write_stage_interface(const Function* entry)
{
    (void)entry;
    // Inputs are declared first, then outputs. Fields that map to GL built-ins get no declaration,
    // and the skips here must match the built-in names that stage_field_name() returns.
    const bool vertex = _target == Target_VertexShader;
    if (_input_struct) {
        for (const StructField* field = _input_struct->field; field; field = field->next_field) {
            if (vertex && _input_struct->struct_kind == StructKind_VertexIn) {
                char name[32];
                i32 index;
                // Only the name part is used, so COLOR0 and COLOR1 both count as colours and are
                // declared vec4 whatever the field's type.
                sl_glsl_split_semantic(field->semantic, name, sizeof(name), index);
                const char* type = std::strcmp(name, "COLOR") == 0 ? "vec4" : type_name(field->type);
                const i32 location = sl_glsl_attribute_location(field->semantic);
                // The location is demanded in both profiles, although only the core form writes
                // it. After a failure the loop goes on, so one run reports each bad input.
                if (location < 0) {
                    fail("vertex input '%s' has no attribute location for semantic '%s'\n", field->name,
                         field->semantic ? field->semantic : "");
                    continue;
                }
                if (_core_profile)
                    _writer.write_line_at(0, field->file_name, field->line, "layout(location = %d) in %s attr_%s;",
                                          location, type, field->name);
                else
                    _writer.write_line_at(0, field->file_name, field->line, "attribute %s attr_%s;", type, field->name);
                continue;
            }
            // These arrive through gl_FragCoord and gl_FrontFacing, which GLSL declares itself.
            if (!vertex && (sl_glsl_is_position(field->semantic) || sl_glsl_semantic_is(field->semantic, "VPOS") ||
                            sl_glsl_semantic_is(field->semantic, "VFACE")))
                continue;
            write_varying(field, vertex);
        }
    }
    if (!_output_struct)
        return;
    if (vertex) {
        for (const StructField* field = _output_struct->field; field; field = field->next_field) {
            // The position goes to gl_Position, and colour targets belong to the fragment stage,
            // so neither becomes a varying.
            if (sl_glsl_is_position(field->semantic) ||
                (field->semantic && string_equal_no_case_prefix(field->semantic, "SV_TARGET")))
                continue;
            write_varying(field, true);
        }
        return;
    }
    // A pass of its own, because the flag must be final before the first output is declared: a
    // field with target 1 may come after the one with target 0. A single index above 0 is enough
    // to set it.
    for (const StructField* field = _output_struct->field; field; field = field->next_field)
        _multiple_render_targets = _multiple_render_targets || sl_glsl_target_index(field->semantic) > 0;
    u32 written = 0;
    for (const StructField* field = _output_struct->field; field; field = field->next_field) {
        i32 index = sl_glsl_target_index(field->semantic);
        // Fields without a colour target, such as the depth, get no declaration here.
        if (index < 0)
            continue;
        if (!_multiple_render_targets)
            index = 0;
        // One bit per target keeps a variable from being declared twice. With fields COLOR0 and
        // SV_TARGET0, both have index 0: the first sets bit 0 and declares SV_TARGET0 with its own
        // type, the second is skipped and shares that variable.
        if (written & (1u << index))
            continue;
        written |= 1u << index;
        _writer.write_line(0, "layout(location = %d) out %s SV_TARGET%d;", index, type_name(field->type), index);
    }
}

// ---- statements and declarations ---------------------------------------------------------------------

bool GeneratorGLSL::is_stage_value(const Type& type) const
{
    // Arrays of stage structures do not count, and neither does a type name the tree does not
    // know. A true result therefore promises that find_struct() succeeds, which stage_field_name()
    // relies on.
    if (type.base_type != BaseType_UserDefined || type.array || !_tree)
        return false;
    const Struct* s = _tree->find_struct(type.type_name);
    return s && s->struct_kind != StructKind_Plain;
}

void GeneratorGLSL::output_statements(const Statement* statement, i32 indent, const Type* return_type)
{
    for (; statement; statement = statement->next_statement) {
        // A hidden statement writes nothing but still links to the ones after it, so the walk goes
        // on.
        if (statement->hidden)
            continue;
        output_statement(statement, indent, return_type);
    }
}

void GeneratorGLSL::output_statement(const Statement* statement, i32 indent, const Type* return_type)
{
    const char* file = statement->file_name;
    const i32 line = statement->line;
    char safe[128];
    switch (statement->node_type) {
    case node_Declaration: {
        const Declaration* d = static_cast<const Declaration*>(statement);
        // A local of a stage structure type has no GLSL object behind it: each field access
        // becomes an interface variable or a built-in, so declaring the local would name a type
        // that was never written.
        if (string_equal(d->name, "output") || d->type.base_type == BaseType_Texture || is_stage_value(d->type))
            break;
        // The indent doubles as the scope: 0 means a global, which may become a uniform, a sampler
        // or a macro. Bodies must therefore be written with an indent of at least 1.
        if (indent == 0) {
            output_global_declaration(d);
            break;
        }
        _writer.begin_line(indent, file, line);
        if (d->type.flags & TypeFlag_Const)
            _writer.write("const ");
        output_declaration(d);
        _writer.end_line(";");
        break;
    }
    case node_Struct: {
        const Struct* s = static_cast<const Struct*>(statement);
        // Stage structures are split into separate interface variables, so only plain ones exist
        // as GLSL types.
        if (s->struct_kind != StructKind_Plain)
            break;
        _writer.write_line(indent, "struct");
        _writer.write_line(indent, "%s", s->name);
        _writer.write_line(indent, "{");
        for (const StructField* field = s->field; field; field = field->next_field) {
            _writer.begin_line(indent + 1, field->file_name, field->line);
            // Renamed by the same rule as in write_member_access(), so a field called "texture" is
            // "texture_" in both places.
            output_type_and_name(field->type, sl_glsl_safe_name(field->name, safe, sizeof(safe)));
            _writer.end_line(";");
        }
        _writer.write_line(indent, "};");
        break;
    }
    case node_Buffer: output_buffer(static_cast<const Buffer*>(statement), indent); break;
    case node_Function:
        // generate() writes the entry point itself, as main, after all the others.
        if (statement != _entry)
            output_function(static_cast<const Function*>(statement), indent);
        break;
    case node_ReturnStatement: {
        const ReturnStatement* ret = static_cast<const ReturnStatement*>(statement);
        // Inside main, returning a local of a stage structure needs no copy, since its fields were
        // assigned straight to the outputs. Helper functions and a bare return keep the ordinary
        // form.
        if (!ret->expression || !_in_entry) {
            write_shared_statement(statement, indent, return_type);
        } else if (ret->expression->node_type == node_IdentifierExpression &&
                   is_stage_value(ret->expression->expression_type)) {
            // The outputs are already written; only an early return needs a statement.
            if (indent != 1 || statement->next_statement)
                _writer.write_line_at(indent, file, line, "return;");
        } else {
            // An expression other than a plain local, such as a call, would leave values that were
            // never assigned to the output variables, so it is refused.
            fail("entry-point '%s' must return a local of its output structure\n", _entry_name ? _entry_name : "");
        }
        break;
    }
    case node_DiscardStatement:
        // The keyword exists in the fragment stage only; in other stages the statement is dropped.
        if (_target == Target_FragmentShader)
            _writer.write_line_at(indent, file, line, "discard;");
        break;
    default:
        // Expression statements, break, continue, other returns, if, for, blocks and state
        // blocks: written alike by every target.
        write_shared_statement(statement, indent, return_type);
        break;
    }
}

void GeneratorGLSL::output_global_declaration(const Declaration* declaration)
{
    const Type& type = declaration->type;
    char safe[128];
    // The outer parentheses keep the expansion whole inside a larger expression. An array becomes
    // a constructor: a float4 array p with values a and b is written as #define p (vec4[]( a, b
    // )), so p[1] still indexes it. A property without a value writes nothing.
    if (type.flags & TypeFlag_Property) {
        // A property reads its value from a const buffer; every use expands to that read.
        if (!declaration->assignment)
            return;
        _writer.begin_line(0, declaration->file_name, declaration->line);
        _writer.write_format("#define %s (", sl_glsl_safe_name(declaration->name, safe, sizeof(safe)));
        if (type.array) {
            Type element = type;
            element.array = false;
            _writer.write_format("%s[]( ", type_name(element));
            write_expression_list(declaration->assignment);
            _writer.write(" )");
        } else {
            write_expression(declaration->assignment, &type);
        }
        _writer.write(")");
        _writer.end_line();
        return;
    }
    if (IsSamplerType(type.base_type)) {
        char name[64];
        // A null here means the missing register has already been reported. It also guarantees
        // that the register index written as the binding below is not negative.
        const char* written = sampler_name(declaration, name, sizeof(name));
        const char* glsl = get_glsl_type_name(type);
        if (!written)
            return;
        if (!glsl) {
            fail("sampler '%s' of this kind has no GLSL form\n", declaration->name);
            return;
        }
        _writer.write_line_at(0, declaration->file_name, declaration->line, "layout(binding = %d) uniform %s %s;",
                              register_index(declaration->register_name, 's'), glsl, written);
        return;
    }
    // GLSL initialises and changes static globals like ordinary variables, so they get no
    // qualifier; const takes precedence over static, and the rest are set from outside and become
    // uniforms.
    _writer.begin_line(0, declaration->file_name, declaration->line);
    if (type.flags & TypeFlag_Const)
        _writer.write("const ");
    else if (!(type.flags & TypeFlag_Static))
        _writer.write("uniform ");
    output_declaration(declaration);
    _writer.end_line(";");
}

// The array mark is cleared on a copy so that only the element type is named; the size follows the
// name, as in vec4 p[4]. Without a size the brackets stay empty.
void GeneratorGLSL::output_type_and_name(const Type& type, const char* name)
{
    Type element = type;
    element.array = false;
    _writer.write_format("%s %s", type_name(element), name);
    if (type.array) {
        _writer.write("[");
        if (type.array_size)
            write_expression(type.array_size);
        _writer.write("]");
    }
}

void GeneratorGLSL::output_declaration(const Declaration* declaration)
{
    char safe[128];
    // Only the first declarator writes the type, and the rest follow after commas, as in float a =
    // 1.0, b[2]. The name buffer is shared by the turns of the loop, so each name is written out
    // before the next one is formed.
    for (const Declaration* d = declaration; d; d = d->next_declaration) {
        const char* name = sl_glsl_safe_name(d->name, safe, sizeof(safe));
        if (d == declaration) {
            output_type_and_name(d->type, name);
        } else {
            _writer.write_format(", %s", name);
            if (d->type.array) {
                _writer.write("[");
                if (d->type.array_size)
                    write_expression(d->type.array_size);
                _writer.write("]");
            }
        }
        // GLSL samplers cannot be initialised, so a value given in the source is passed over.
        if (!d->assignment || IsSamplerType(d->type.base_type))
            continue;
        _writer.write(" = ");
        // A list of values needs an array constructor, such as float[]( 1.0, 2.0 ); a single value
        // is written against the declared type instead.
        if (d->type.array) {
            Type element = d->type;
            element.array = false;
            _writer.write_format("%s[]( ", type_name(element));
            write_expression_list(d->assignment);
            _writer.write(" )");
        } else {
            write_expression(d->assignment, &d->type);
        }
    }
}

void GeneratorGLSL::output_function(const Function* function, i32 indent)
{
    char safe[128];
    _writer.begin_line(indent, function->file_name, function->line);
    _writer.write_format("%s %s(", type_name(function->return_type),
                         sl_glsl_safe_name(function->name, safe, sizeof(safe)));
    output_arguments(function->argument);
    _writer.write(") {");
    _writer.end_line();
    // The added indent is more than layout: at 0 the locals of the body would be taken for
    // globals. The return type goes along for the return statements inside.
    output_statements(function->statement, indent + 1, &function->return_type);
    _writer.write_line(indent, "}");
}

void GeneratorGLSL::output_arguments(const Argument* argument)
{
    char safe[128];
    for (const Argument* a = argument; a; a = a->next_argument) {
        if (a != argument)
            _writer.write(", ");
        // An argument with no modifier is written bare, which GLSL reads as in.
        switch (a->modifier) {
        case ArgumentModifier_In: _writer.write("in "); break;
        case ArgumentModifier_Out: _writer.write("out "); break;
        case ArgumentModifier_Inout: _writer.write("inout "); break;
        default: break;
        }
        output_type_and_name(a->type, sl_glsl_safe_name(a->name, safe, sizeof(safe)));
    }
}

const char* GeneratorGLSL::sampler_name(const Declaration* declaration, char* buffer, u32 size)
{
    // Register s2 gives "FragmentTexture2" in the fragment stage and "VertexTexture2" in the
    // vertex stage. The declaration and each use build the name here, so they agree without
    // sharing any state. On a missing register the generation fails and null is returned.
    const i32 reg = register_index(declaration->register_name, 's');
    if (reg < 0) {
        fail("sampler '%s' has no register\n", declaration->name ? declaration->name : "");
        return nullptr;
    }
    std::snprintf(buffer, size, "%sTexture%d", _target == Target_VertexShader ? "Vertex" : "Fragment", reg);
    return buffer;
}

// ---- const buffers -------------------------------------------------------------------------------------

void GeneratorGLSL::output_buffer(const Buffer* buffer, i32 indent)
{
    const i32 reg = register_index(buffer->register_name, 'b');
    if (reg < 0) {
        fail("const buffer '%s' has no register\n", buffer->name ? buffer->name : "");
        return;
    }
    const bool vertex = _target == Target_VertexShader;
    // GL has one set of uniform buffer bindings for the whole program, so the fragment registers
    // are moved up by 8: b0 is binding 0 in the vertex stage and 8 in the fragment stage.
    const u32 binding = vertex ? u32(reg) : 8u + u32(reg);
    _writer.write_line_at(indent, buffer->file_name, buffer->line, "layout(std140, binding = %u) uniform %s_%s",
                          binding, vertex ? "Vertex" : "Fragment", buffer->name);
    _writer.write_line(indent, "{");
    // Vectors the register packing places where the block layout cannot: written as their
    // components, read back through a macro after the block.
    Array<char> macros(mem::string_mem());
    char safe[128];
    // Two running positions are kept because the layouts differ: the register packing lets a
    // member use the free tail of the last register, while a std140 array or matrix occupies its
    // last register in full.
    u32 offset = 0;    // the register packing's next free byte
    u32 block_end = 0; // the end of the block layout's last member
    for (const Statement* s = buffer->field; s; s = s->next_statement) {
        if (s->hidden || s->node_type != node_Declaration)
            continue;
        const Declaration* field = static_cast<const Declaration*>(s);
        const Type& type = field->type;
        const char* name = sl_glsl_safe_name(field->name, safe, sizeof(safe));
        if (type.base_type <= BaseType_Void || type.base_type >= BaseType_Texture) {
            fail("member '%s' of const buffer '%s' has no GLSL layout\n", field->name, buffer->name);
            continue;
        }
        const BaseTypeDesc& desc = base_type_desc[type.base_type];
        const bool matrix = desc.num_dimensions == 2;
        // Matrices are square: num_components counts one row.
        const u32 rows = matrix ? u32(desc.height) : 1;
        const u32 columns = u32(desc.num_components);
        const u32 element_registers = matrix ? columns : 1;
        const u32 element_size = matrix ? (columns - 1) * 16 + rows * 4 : columns * 4;
        i32 count = 1;
        // The tests run left to right, so count is filled in before it is compared. An array
        // without a size, with one that is not constant, or with one below 1 has no computable
        // layout.
        if (type.array && (!type.array_size || !_tree->get_constant_int(type.array_size, count) || count < 1)) {
            fail("array member '%s' of const buffer '%s' needs a constant size\n", field->name, buffer->name);
            continue;
        }
        // Arrays and matrices start a new register, and a vector may not cross a 16-byte boundary:
        // a float3 at offset 8 would end at 20, so it moves to 16.
        if (type.array || matrix || (offset % 16) + element_size > 16)
            offset = (offset + 15) & ~15u;
        // size is what the register packing uses and extent what the block layout occupies. For
        // float3 a[2] the size is 16 + 12 = 28 and the extent is 32.
        const u32 size = type.array ? (u32(count) - 1) * 16 * element_registers + element_size : element_size;
        const u32 alignment = (type.array || matrix || columns >= 3) ? 16 : columns * 4;
        const u32 extent = type.array ? u32(count) * 16 * (matrix ? rows : 1) : matrix ? rows * 16 : element_size;
        // A float after float3 a[2] would be packed at 28, inside the 32 bytes the block gives the
        // array. GLSL does not allow overlapping members, so this fails instead of reading from a
        // shifted place.
        if (offset < block_end) {
            fail("member '%s' of const buffer '%s' has no GLSL layout\n", field->name, buffer->name);
            continue;
        }
        Type element = type;
        element.array = false;
        // std140 wants vec2 on 8 bytes and vec3 and vec4 on 16. A float2 b after one float sits at
        // offset 4, so it is written as b_0_ at 4 and b_1_ at 8, with the macro b expanding to
        // vec2(b_0_, b_1_).
        if (!type.array && !matrix && offset % alignment != 0) {
            Type scalar;
            scalar.base_type = desc.numeric_type == NumericType_Int    ? BaseType_Int
                               : desc.numeric_type == NumericType_Uint ? BaseType_Uint
                               : desc.numeric_type == NumericType_Bool ? BaseType_Bool
                                                                       : BaseType_Float;
            char line[256];
            std::snprintf(line, sizeof(line), "#define %s %s(", name, type_name(element));
            macros.append_text(line);
            for (u32 c = 0; c < columns; ++c) {
                _writer.write_line(indent + 1, "layout(offset = %u) %s %s_%u_;", offset + 4 * c, type_name(scalar),
                                   name, c);
                std::snprintf(line, sizeof(line), "%s%s_%u_", c ? ", " : "", name, c);
                macros.append_text(line);
            }
            macros.append_text(")\n");
            block_end = offset + element_size;
        } else {
            _writer.begin_line(indent + 1, field->file_name, field->line);
            // The bytes of a matrix are read as its transpose. This pairs with the swapped
            // operands that write_call() produces for mul; changing one without the other would
            // transpose every product with a buffer matrix.
            _writer.write_format("layout(offset = %u%s) ", offset, matrix ? ", row_major" : "");
            output_type_and_name(type, name);
            _writer.end_line(";");
            block_end = offset + extent;
        }
        // Advances by size and not by extent, so the next member is placed where the register
        // packing puts it and the overlap test above can compare the two layouts.
        offset += size;
    }
    _writer.write_line(indent, "};");
    // Splits the collected text into single lines for the writer. Each macro was ended with a
    // newline, so the search for one always succeeds.
    for (const char* at = macros.c_str(); *at;) {
        const char* end = std::strchr(at, '\n');
        _writer.write_line(0, "%.*s", int(end - at), at);
        at = end + 1;
    }
}

// ---- expressions ---------------------------------------------------------------------------------------

const char* GeneratorGLSL::stage_field_name(const Expression* object, const char* field, char* buffer, u32 size) const
{
    // Only a field of a plain named local or parameter is handled. Null tells the caller to write
    // an ordinary member access.
    if (!object || object->node_type != node_IdentifierExpression || !is_stage_value(object->expression_type))
        return nullptr;
    const Struct* s = _tree->find_struct(object->expression_type.type_name);
    const StructField* f = s->field;
    while (f && !(f->name && field && std::strcmp(f->name, field) == 0))
        f = f->next_field;
    if (!f)
        return nullptr;
    const bool vertex = _target == Target_VertexShader;
    // The entry point's own structures are recognised first. Another stage structure, such as one
    // used by a helper function, is judged by its kind.
    const bool input =
        s == _input_struct ||
        (s != _output_struct && (s->struct_kind == StructKind_VertexIn || s->struct_kind == StructKind_FragmentIn));
    if (input) {
        if (vertex && s->struct_kind == StructKind_VertexIn) {
            std::snprintf(buffer, size, "attr_%s", f->name);
            return buffer;
        }
        if (!vertex && (sl_glsl_is_position(f->semantic) || sl_glsl_semantic_is(f->semantic, "VPOS")))
            return "gl_FragCoord";
        // Turns GL's boolean into the signed number the semantic stands for, positive for front
        // faces. The parentheses keep the conditional whole inside a larger expression.
        if (!vertex && sl_glsl_semantic_is(f->semantic, "VFACE"))
            return "(gl_FrontFacing ? 1.0 : -1.0)";
    } else if (vertex) {
        if (sl_glsl_is_position(f->semantic))
            return "gl_Position";
    } else {
        const i32 target = sl_glsl_target_index(f->semantic);
        if (target >= 0) {
            // Has to follow the declaration in write_stage_interface(), which names a lone target
            // SV_TARGET0.
            std::snprintf(buffer, size, "SV_TARGET%d", _multiple_render_targets ? target : 0);
            return buffer;
        }
        if (sl_glsl_semantic_is(f->semantic, "DEPTH") || sl_glsl_semantic_is(f->semantic, "SV_DEPTH"))
            return "gl_FragDepth";
    }
    std::snprintf(buffer, size, "var_%s", f->name);
    return buffer;
}

void GeneratorGLSL::write_member_access(const MemberAccess* access)
{
    char buffer[160];
    // Stage fields come first, since their object was never declared and must not be written.
    if (const char* name = stage_field_name(access->object, access->field, buffer, sizeof(buffer))) {
        _writer.write(name);
        return;
    }
    const Type& object_type = access->object->expression_type;
    const BaseType base = object_type.base_type;
    if (!object_type.array &&
        (base == BaseType_Float || base == BaseType_Half || base == BaseType_Int || base == BaseType_Uint)) {
        const size_t length = access->field ? std::strlen(access->field) : 0;
        // A scalar cannot be swizzled here, so x.xxx, of length 3, picks entry swizzle2 + 1 and is
        // written as m_scalar_swizzle30( x ) when that name is free. A single letter just means
        // the value itself.
        if (length >= 2 && length <= 4) {
            _writer.write_format("%s(", _support_names[sl_glsl_swizzle2 + length - 2]);
            write_expression(access->object);
            _writer.write(")");
            return;
        }
        if (length == 1) {
            _writer.write("(");
            write_expression(access->object);
            _writer.write(")");
            return;
        }
    }
    _writer.write("(");
    write_expression(access->object);
    char safe[128];
    // Only structure fields go through the renaming; swizzle letters are written as they are. The
    // object is kept in parentheses so that (a + b).xyz applies to the whole sum.
    _writer.write_format(").%s", base == BaseType_UserDefined ? sl_glsl_safe_name(access->field, safe, sizeof(safe))
                                                              : access->field);
}

void GeneratorGLSL::write_call(const FunctionCall* call)
{
    const Function* function = call->function;
    const char* name = function->name ? function->name : "";
    char safe[128];
    bool expect_types = true;
    if (is_intrinsic(function)) {
        // The operands change places: mul(m, v) is written as ((v) * (m)). GLSL matrices hold here
        // the transpose of the source's matrices, and the product of transposes in reverse order
        // gives the same result. Each operand is still written against the type of its own
        // parameter.
        if (std::strcmp(name, "mul") == 0) {
            if (call->num_arguments != 2 || !call->argument || !call->argument->next_expression) {
                print_message("mul expects 2 arguments");
                return;
            }
            const Argument* first = function->argument;
            const Argument* second = first ? first->next_argument : nullptr;
            _writer.write("((");
            write_expression(call->argument->next_expression, second ? &second->type : nullptr);
            _writer.write(") * (");
            write_expression(call->argument, first ? &first->type : nullptr);
            _writer.write("))");
            return;
        }
        // GLSL has no saturate. The argument appears once in the clamp, so it is evaluated once.
        if (std::strcmp(name, "saturate") == 0) {
            if (call->num_arguments != 1 || !call->argument) {
                print_message("saturate expects 1 argument");
                return;
            }
            _writer.write("clamp(");
            write_expression(call->argument);
            _writer.write(", 0.0, 1.0)");
            return;
        }
        // An intrinsic without an entry keeps its name. The gather call with four arguments
        // carries an offset and needs the GLSL function that accepts one.
        if (const SlGlslMapping* mapping = sl_glsl_find_mapping(name)) {
            if (mapping->glsl)
                name = mapping->glsl;
            else if (mapping->support >= 0)
                name = _support_names[mapping->support];
            else
                name = call->num_arguments == 4 ? "textureGatherOffset" : "textureGather";
            // sincos writes through its last two arguments: they stay as they are.
            expect_types = mapping->support != sl_glsl_sincos;
        }
    } else {
        // User functions get the same renaming as in output_function(), so a function called "mix"
        // is defined and called as "mix_".
        name = sl_glsl_safe_name(name, safe, sizeof(safe));
    }
    write_call_of(name, call, expect_types);
}

void GeneratorGLSL::write_identifier(const IdentifierExpression* identifier)
{
    const Declaration* global = nullptr;
    // Only global samplers are renamed after their register. A sampler passed as a function
    // argument keeps its own name, since the body must work for whichever one is given.
    if (identifier->is_global && IsSamplerType(identifier->expression_type.base_type))
        global = _tree->find_global(identifier->name);
    char name[64];
    char safe[128];
    const char* written = global ? sampler_name(global, name, sizeof(name)) : nullptr;
    // If the sampler has no register, sampler_name() has already failed the generation, and the
    // plain name is written so that the output can go on.
    _writer.write(written ? written : sl_glsl_safe_name(identifier->name, safe, sizeof(safe)));
}

} // namespace tarnel::sl
