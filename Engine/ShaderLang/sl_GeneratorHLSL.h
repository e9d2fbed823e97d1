// HLSL generator: writes Direct3D 11 HLSL for one stage from a parsed tree.
//
// Contract: generate writes the whole text into the generator's output (emptied first) and
// answers false after a message (print_message) when the entry function is missing or a
// statement has no HLSL form. It edits the tree while writing: system-value semantics of the
// entry function, its parameters and their structure fields are set, structure fields are
// hidden or shown, and the fields of the entry's result structure that receive a system-value
// semantic move to the end of the field list. These edits stay in the tree. Samplers become a
// texture and a sampler-state object named <name>_texture and <name>_sampler. One thread.
//
// The Cg generator derives from this one and overrides the hooks where Cg differs.
#pragma once
#include "Engine/ShaderLang/sl_Generator.h"
#include "Engine/ShaderLang/sl_Tree.h"

namespace tarnel::sl {

// The text of an operator as both generators write it (a binary one with its spaces); null for
// an operator outside the enumeration.
const char* get_binary_op_text(BinaryOp op);
const char* get_unary_op_text(UnaryOp op);

// The keyword of a type (void .. sampler2DMS), the structure name of a user type, "?" otherwise.
const char* get_hlsl_type_name(const Type& type);

// The expression forms of HLSL and of Cg.
extern const LanguageForms hlsl_forms;
extern const LanguageForms cg_forms;

class GeneratorHLSL : public Generator {
public:
    explicit GeneratorHLSL(Array<char>* output = nullptr, const LanguageForms& language = hlsl_forms)
        : Generator(language, output)
    {}

    // Writes the program of entry_name for target; options are GeneratorOption bits.
    bool generate(Tree* tree, Target target, const char* entry_name, u32 options);

protected:
    // ---- where Cg differs ----
    virtual void write_preamble();
    // The system-value semantic of a semantic in the current stage, or null.
    virtual const char* translate_semantic(const char* semantic, bool output) const;
    // Shows, hides and translates one field of a structure parameter; false after a message.
    virtual bool assign_parameter_field(StructField* field, bool output);
    virtual void output_structure(const Struct* structure, i32 indent);
    virtual void output_buffer(const Buffer* buffer, i32 indent);
    virtual void output_sampler_declaration(const Declaration* declaration);
    // Opens a tex2Dlod (lod_2d) or texCUBElod call on a global sampler; the arguments after the
    // sampler and the closing ")" follow.
    virtual void write_lod_opening(bool lod_2d, const char* sampler);
    // Writes the texture calls whose form is the target's own (tex2Dcmp, tex2DMSfetch); false
    // when the call takes the ordinary form. first is the first argument, sampler and kind its
    // global sampler (null when it is none).
    virtual bool output_special_texture_call(const char* function, const Expression* first, const char* sampler,
                                             BaseType kind);

    // ---- shared forms ----
    // Writes a texture intrinsic call in the target's form; false when the call takes the
    // ordinary form.
    bool output_texture_call(const FunctionCall* call);
    // A structure and its shown fields; ensure_position adds an SV_POSITION field first when no
    // field has that semantic.
    void write_structure(const Struct* structure, i32 indent, bool ensure_position);
    bool assign_semantics(Function* entry);
    void output_statements(const Statement* statement, i32 indent);
    void output_statement(const Statement* statement, i32 indent);
    void output_declaration(const Declaration* declaration);
    void output_declaration_type(const Type& type);
    void output_declaration_body(const Type& type, const char* name, const char* semantic, const char* register_name,
                                 const Expression* assignment);
    void output_arguments(const Argument* argument);
    // Prints "<what> '<name>' has no <language> form" and marks the generation failed.
    void fail_without_form(const char* what, const char* name);

    // The name of a global sampler identifier (of any sampler kind) and its kind; null otherwise.
    static const char* global_sampler(const Expression* expression, BaseType& kind);
    // The semantic a generator writes: the system-value one when set, else the source one.
    static const char* written_semantic(const char* semantic, const char* sv_semantic)
    {
        return sv_semantic ? sv_semantic : semantic;
    }

    // HLSL and Cg convert implicitly: no result type for returns.
    void write_statement_list(const Statement* statement, i32 indent, const Type*) override
    {
        output_statements(statement, indent);
    }
    void write_declaration(const Declaration* declaration) override { output_declaration(declaration); }
    // Cg writes its own identifiers (samplers) and member accesses.
    void write_identifier(const IdentifierExpression* identifier) override;
    void write_member_access(const MemberAccess* access) override;
    void write_call(const FunctionCall* call) override;
    // A cast's type with its modifiers.
    void write_cast_type(const Type& type) override { output_declaration_type(type); }

    Tree* _edit_tree = nullptr;
};

} // namespace tarnel::sl
