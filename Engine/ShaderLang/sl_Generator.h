// Common part of the HLSL, Cg and GLSL generators.
//
// Contract: a generator owns one CodeWriter writing into the output array given at construction
// (or the writer's own buffer). tree, entry name and target are set for the duration of one
// generation by begin_generation and cleared by end_generation; between generations they are
// null. A derived generator walks the tree between the two calls and writes through _writer.
// The statement and expression forms every target writes alike are written here, through the
// derived generator's hooks for statement lists, expressions and declarations. One thread.
#pragma once
#include "Core/base/Array.h"
#include "Engine/ShaderLang/sl_CodeWriter.h"
#include <cstdio>

namespace tarnel::sl {

class Tree;
struct Declaration;
struct Expression;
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

class Generator {
public:
    // typed_operands: the target converts less implicitly than the source, so conditions and
    // operands are written at the type their operation expects.
    explicit Generator(Array<char>* output = nullptr, bool typed_operands = false)
        : _writer(output), _output(output), _typed_operands(typed_operands)
    {
    }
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

    // ---- hooks of the derived generator ----
    // Writes a statement list at indent; return_type is the enclosing function's result type.
    virtual void write_statement_list(const Statement* statement, i32 indent, const Type* return_type) = 0;
    // Writes an expression; expected is the type the context wants, or null.
    virtual void write_typed_expression(const Expression* expression, const Type* expected) = 0;
    // Writes a declaration list without its ";".
    virtual void write_declaration(const Declaration* declaration) = 0;

    // ---- forms every target writes alike ----
    // Writes an expression statement, break, continue, if, for or block, and nothing for a
    // technique or pipeline block; false for any other statement kind (nothing written).
    bool write_shared_statement(const Statement* statement, i32 indent, const Type* return_type);
    // Writes a unary, conditional or array-access expression; false for any other kind.
    bool write_shared_expression(const Expression* expression);
    // Expressions linked by next_expression, separated by ", ".
    void write_expression_list(const Expression* expression);

    CodeWriter _writer;
    Array<char>* _output;
    const bool _typed_operands;
    const Tree* _tree = nullptr;
    const char* _entry_name = nullptr;
    Target _target = Target_VertexShader;
};

} // namespace tarnel::sl
