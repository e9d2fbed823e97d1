// GLSL generator: writes one stage of a parsed tree as GLSL 4.50 core for the engine's GL device.
//
// Contract: the entry function is not written as a function: its input structure's fields
// become vertex attributes (vertex_in) or varyings, the fields of the structure it returns
// become varyings, gl_Position, gl_FragDepth or the colour outputs SV_TARGET0..3, and its body
// becomes main(). Stage-structure locals and their returns write nothing but a return.
// Conventions of the programs (shared with the GL device):
// - vertex attributes sit at fixed locations by semantic: POSITION 0, NORMAL 1, COLOR0-1 2-3,
//   TEXCOORD0-7 4-11, TANGENT 12, BINORMAL 13, BLENDWEIGHT 14, BLENDINDICES 15; a COLOR
//   attribute is read as vec4 (four normalised bytes);
// - varyings with a TEXCOORDn, COLORn, NORMAL, TANGENT or BINORMAL semantic get a location
//   from it, so the two stages meet by semantic; others meet by name;
// - const buffer b<i> is the uniform block binding i in the vertex stage and 8 + i in the
//   fragment stage, named after the stage and the buffer; members sit at the byte offsets of
//   the register packing the engine's const buffers use (16-byte registers, no member
//   crossing one), and matrices are read row-major;
// - sampler s<i> is texture unit i, named VertexTexture<i> or FragmentTexture<i>.
// Matrices are held transposed against the source language (constructors take rows), so
// mul(a, b) is written ((b) * (a)). Intrinsics without a GLSL name are written as support
// functions with names that the tree does not use. generate answers false (after a message)
// for a missing entry, a type, sampler or buffer without a form, or a vertex input without a
// location. One thread.
#pragma once
#include "Engine/ShaderLang/sl_Generator.h"
#include "Engine/ShaderLang/sl_Tree.h"

namespace tarnel::sl {

enum : u32 {
    GeneratorOption_CoreProfile = 0x8,
};

// GLSL name of a type: float / vec2.. / mat2.. / bvec.. / ivec.. / uvec.. / the sampler types /
// a structure name; null for a type GLSL has no name for.
const char* get_glsl_type_name(const Type& type);

// The expression forms of GLSL.
extern const LanguageForms glsl_forms;

class GeneratorGLSL : public Generator {
public:
    static constexpr u32 SupportNameSize = 64;

    // GLSL converts little implicitly: operands are written at the type their operation expects.
    explicit GeneratorGLSL(Array<char>* output = nullptr) : Generator(glsl_forms, output) {}

    // Writes the program of entry_name for target; options are GeneratorOption bits.
    bool generate(Tree* tree, Target target, const char* entry_name, u32 options);

    // The first of base0 .. base1023 that the tree's string table does not hold (written into
    // out); false when all are taken.
    bool choose_unique_name(const char* base, char* out, u32 size) const;

private:
    void write_preamble();
    void write_stage_interface(const Function* entry);
    // false (with the reason) for an entry point whose parameters or result have no GLSL form.
    bool check_entry(const Function* entry);
    void write_varying(const StructField* field, bool output);
    void output_statements(const Statement* statement, i32 indent, const Type* return_type);
    void output_statement(const Statement* statement, i32 indent, const Type* return_type);
    void output_global_declaration(const Declaration* declaration);
    bool is_stage_value(const Type& type) const;
    void output_declaration(const Declaration* declaration);
    void output_buffer(const Buffer* buffer, i32 indent);
    void output_function(const Function* function, i32 indent);
    void output_arguments(const Argument* argument);
    void output_type_and_name(const Type& type, const char* name);
    // The written form of a stage-structure field, or null when the object is no stage value.
    const char* stage_field_name(const Expression* object, const char* field, char* buffer, u32 size) const;
    const char* support_name(const char* base) const;
    // "%sTexture%d" of a global sampler identifier into buffer; null when it is no such sampler.
    const char* sampler_name(const Declaration* declaration, char* buffer, u32 size);

    void write_statement_list(const Statement* statement, i32 indent, const Type* return_type) override
    {
        output_statements(statement, indent, return_type);
    }
    void write_declaration(const Declaration* declaration) override { output_declaration(declaration); }
    // Samplers by their unit, other names made safe.
    void write_identifier(const IdentifierExpression* identifier) override;
    // Stage-structure fields by their written form; scalar swizzles through support functions.
    void write_member_access(const MemberAccess* access) override;
    // mul and saturate rewritten, intrinsics by their GLSL or support name.
    void write_call(const FunctionCall* call) override;

    bool _core_profile = false;
    bool _multiple_render_targets = false;
    bool _in_entry = false;
    const Function* _entry = nullptr;
    const Struct* _input_struct = nullptr;  // type of the entry's first parameter
    const Struct* _output_struct = nullptr; // type the entry returns
    char _support_names[24][SupportNameSize] = {};
};

} // namespace tarnel::sl
