// Common part of the HLSL, Cg and GLSL generators.
//
// Contract: a generator owns one CodeWriter writing into the output array given at construction
// (or the writer's own buffer). tree, entry name and target are set for the duration of one
// generation by begin_generation and cleared by end_generation; between generations they are
// null. A derived generator walks the tree between the two calls and writes through _writer.
// Expressions are written here for every target (write_expression): what a language writes
// differently is its LanguageForms row and the hooks for identifiers, member accesses, calls
// and a cast's type. The statement forms every target writes alike are written here too,
// through the derived generator's hooks for statement lists and declarations. One thread.
#pragma once
#include "Core/base/Array.h"
#include "Engine/ShaderLang/sl_CodeWriter.h"
#include <cstdio>

namespace tarnel::sl {

class Tree;
struct Declaration;
struct Expression;
struct FunctionCall;
struct IdentifierExpression;
struct LiteralExpression;
struct MemberAccess;
struct Statement;
struct Type;

enum Target : i32 {
    Target_VertexShader = 0,
    Target_FragmentShader = 1,
};

// Option bits of a generation.
enum GeneratorOption : u32 {
    GeneratorOption_LineDirectives = 0x2, // "#line" directives tie output lines to the source
    GeneratorOption_FileNames = 0x4,      // the directives name the source file when it changes
};

// What a target language's expressions differ in, beyond the generator's hooks.
struct LanguageForms {
    const char* name;                      // in messages: "... has no <name> form"
    const char* (*type_name)(const Type&); // a type's written name; null where the language has none
    // The language converts less implicitly than the source: conditions and operands are written
    // at the type their operation expects, a conversion to it around those of another type.
    bool typed_operands;
    const char* cast_open;  // before a cast's type
    const char* cast_close; // between a cast's type and its operand
};

class Generator {
public:
    explicit Generator(const LanguageForms& language, Array<char>* output = nullptr)
        : _writer(output), _output(output), _language(language)
    {}
    virtual ~Generator() = default;
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // The text of the last generation (NUL-terminated).
    const char* get_result() const { return _writer.get_result(); }
    CodeWriter& writer() { return _writer; }

protected:
    // Empties the output, keeps the generation's inputs and applies the "#line" option bits.
    void begin_generation(const Tree* tree, const char* entry_name, Target target, u32 options)
    {
        _writer.reset(_output);
        _writer.set_write_lines((options & GeneratorOption_LineDirectives) != 0);
        _writer.set_write_file_names((options & GeneratorOption_FileNames) != 0);
        _tree = tree;
        _entry_name = entry_name;
        _target = target;
        _failed = false;
    }
    void end_generation()
    {
        _tree = nullptr;
        _entry_name = nullptr;
    }

    // The index of a register name of the form <letter><index> ("s3", "b0"); -1 for none, another
    // letter or a negative index.
    static i32 register_index(const char* register_name, char letter)
    {
        if (!register_name || register_name[0] != letter)
            return -1;
        i32 index = -1;
        if (std::sscanf(register_name + 1, "%d", &index) != 1 || index < 0)
            return -1;
        return index;
    }

    // Prints the message and marks the generation failed.
    void fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The language's name of a type; a type it has no name for fails the generation ("?").
    const char* type_name(const Type& type);

    // ---- hooks of the derived generator ----
    // Writes a statement list at indent; return_type is the enclosing function's result type.
    virtual void write_statement_list(const Statement* statement, i32 indent, const Type* return_type) = 0;
    // Writes a declaration list without its ";".
    virtual void write_declaration(const Declaration* declaration) = 0;
    virtual void write_identifier(const IdentifierExpression* identifier) = 0;
    virtual void write_member_access(const MemberAccess* access) = 0;
    // Writes a call whose function is known; write_call_of writes the ordinary form.
    virtual void write_call(const FunctionCall* call) = 0;
    // The type between a cast's cast_open and cast_close: its name unless the language says more.
    virtual void write_cast_type(const Type& type) { _writer.write(type_name(type)); }

    // ---- forms every target writes alike ----
    // Writes an expression; expected is the type the context wants, or null (a language without
    // typed operands writes every expression as it stands).
    void write_expression(const Expression* expression, const Type* expected = nullptr);
    // Expressions linked by next_expression, separated by ", ".
    void write_expression_list(const Expression* expression);
    // "<name>(<arguments>)"; with expect_types each argument a parameter only reads is written at
    // the parameter's type.
    void write_call_of(const char* name, const FunctionCall* call, bool expect_types);
    // Writes an expression statement, break, continue, return, if, for or block, and nothing for
    // a technique or pipeline block; any other statement kind fails the generation.
    void write_shared_statement(const Statement* statement, i32 indent, const Type* return_type);

    CodeWriter _writer;
    Array<char>* _output;
    const LanguageForms& _language;
    const Tree* _tree = nullptr;
    const char* _entry_name = nullptr;
    Target _target = Target_VertexShader;
    bool _failed = false;

private:
    void write_literal(const LiteralExpression* literal);
};

} // namespace tarnel::sl
