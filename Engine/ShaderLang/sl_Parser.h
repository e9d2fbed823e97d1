// Parser of the engine's shader language.
//
// Contract: one parser reads one preprocessed translation unit into an sl::Tree that the caller
// creates and keeps: construct over the text, call parse once, then read the tree. parse answers
// false at the first error, after printing at most one message "file(line) : message" through
// print_message (see Tokenizer::report_error); there is no recovery. Every node carries the
// interned file name and the line of the token current when it was made. The parser's own lists
// go with the parser; the tree outlives it. One thread.
//
// Declarations, statements and the state blocks (technique, pass, pipeline, sampler_state,
// stage) live in sl_Parser.cpp; expressions, their types, conversions and call resolution in
// sl_ParserExpression.cpp.
#pragma once
#include "Core/base/Array.h"
#include "Engine/ShaderLang/sl_Tokenizer.h"
#include "Engine/ShaderLang/sl_Tree.h"

namespace tarnel::sl {

// A named value of a state (Wrap, LessEqual, True, ...); lists end with a null name.
struct StateValue {
    const char* name;
    i32 value;
};

// One row of a state table: the state's name, its code and the list of values it takes. The
// integer and float lists are empty lists that only mark the kind of value; no list (null)
// marks a shader state that takes a compile statement.
struct EffectState {
    const char* name;
    i32 code;
    const StateValue* values;
};

// The state tables of pass, pipeline and sampler_state blocks, and their lengths.
extern const EffectState effect_states[];
extern const u32 effect_state_count;
extern const EffectState pipeline_states[];
extern const u32 pipeline_state_count;
extern const EffectState sampler_states[];
extern const u32 sampler_state_count;

// Text of a type for messages: the structure name of a user type, else the base-type name.
const char* get_type_name(const Type& type);
// Text of a binary operator ("&&", "+=", ...); "???" for an unknown code.
const char* get_binary_operator_name(BinaryOp op);
// Rank of the implicit conversion from -> to (0 exact, larger is worse); -1 when none exists.
i32 get_type_cast_rank(const Tree* tree, const Type& from, const Type& to);
// Result type of a binary operator on two operand types; false when the operator does not apply.
bool get_binary_op_result_type(BinaryOp op, const Type& left, const Type& right, Type& result);

class Parser {
public:
    // Reads the first token. file_name is the name reported until a "#line" names another.
    Parser(const char* file_name, const char* text, size_t length);

    // Parses the whole translation unit into tree; false at the first error.
    bool parse(Tree* tree);

    // Builds the process-wide intrinsic table (sl_Intrinsic.h); done on first use otherwise.
    static void init_intrinsics();

    // ---- expressions ----
    // A full expression, assignments included (they group to the right).
    bool parse_expression(Expression*& expression);
    bool parse_binary_expression(i32 priority, Expression*& expression);
    // Prefix operators, literals, names, parentheses, casts, constructors and the postfix chain;
    // needs_end_paren tells the caller that a '(' before a constructor still waits for its ')'.
    bool parse_unary_expression(Expression*& expression, bool& needs_end_paren);
    // Expressions separated by ',' up to end_token, linked by next_expression.
    bool parse_argument_list(i32 end_token, bool allow_trailing_comma, Expression*& first, i32& count);
    // Reports "cannot implicitly convert" when from does not convert to to.
    bool check_type_cast(const Type& from, const Type& to);
    // The function a call of name resolves to among the user functions and the intrinsics, or
    // null after a message (no candidate of the name, no match, an ambiguity, or more arguments
    // than MaxCallArguments - 1).
    static constexpr u32 MaxCallArguments = 32;
    const Function* resolve_overload(const FunctionCall* call, const char* name);
    // Type of a structure field, swizzle or matrix element; false when there is none.
    bool get_member_type(const Type& object_type, const char* name, Type& type);

    const Tokenizer& tokenizer() const { return _tokenizer; }

private:
    struct Variable {
        const char* name; // null marks the start of a scope
        Type type;
    };

    // ---- tokens ----
    bool accept(i32 token);
    bool expect(i32 token);
    bool accept_identifier(const char*& identifier);
    bool expect_identifier(const char*& identifier);
    bool accept_text(const char* text);
    // accept_text for the words that open a pipeline or stage block at the top level. Those words
    // are no keywords, and a top-level statement tries a type before them: where a structure of
    // that name is defined (struct pipeline { ... };) the word names the type and starts a
    // declaration, so this answers false and consumes nothing.
    bool accept_block_word(const char* word);
    bool accept_float(float& value);
    bool accept_half(float& value);
    bool accept_int(i32& value);
    bool check_for_unexpected_end(i32 token);
    // Reports "expected identifier near" the current token.
    void report_expected_identifier();
    const char* get_file_name();
    // Interned text of a vertex_in ... fragment_out keyword (the name of its structure).
    const char* stage_keyword_name(i32 token);
    i32 get_line_number() const { return _tokenizer.get_line(); }

    // ---- types and declarations ----
    bool accept_type(bool allow_void, Type& type, bool with_flags);
    bool accept_declaration(bool allow_unsized_array, Type& type, const char*& name);
    bool expect_declaration(bool allow_unsized_array, Type& type, const char*& name);
    bool parse_array_brackets(bool allow_unsized_array, Type& type);

    // ---- statements ----
    bool parse_top_level_statement(Statement*& statement);
    bool parse_struct(StructKind kind, const char* name, Statement*& statement);
    bool parse_buffer(Statement*& statement);
    bool parse_function(const Type& return_type, const char* name, Statement*& statement);
    bool parse_global(const Type& type, const char* name, Statement*& statement);
    bool parse_field(StructField*& field);
    bool parse_arguments(Function* function);
    bool parse_declaration_assignment(Declaration* declaration);
    // true with declaration null when no type starts the statement (nothing was reported).
    bool parse_declaration(Declaration*& declaration);
    bool parse_statement(Statement*& statement, const Type& return_type);
    bool parse_statement_or_block(Statement*& statement, const Type& return_type);
    bool parse_block(Statement*& first, const Type& return_type);
    bool parse_attributes(Attribute*& first);
    bool parse_blending_preset();
    bool parse_color_mask();

    // ---- state blocks ----
    bool parse_technique(Statement*& statement);
    bool parse_pass(Pass*& pass);
    bool parse_pipeline(Statement*& statement);
    bool parse_stage(Statement*& statement);
    bool parse_sampler_state(Expression*& expression);
    bool parse_state_list(const EffectState* table, u32 count, i32& num, StateAssignment*& first);
    bool parse_state_assignment(const EffectState* table, u32 count, StateAssignment*& assignment);
    bool parse_state_value(const EffectState& state, StateAssignment* assignment);
    bool parse_color_mask_value(const EffectState& state, StateAssignment* assignment);

    // ---- scopes ----
    void begin_scope();
    void end_scope();
    void declare_variable(const char* name, const Type& type);
    bool find_variable(const char* name, Type& type, bool& global) const;
    Struct* find_user_type(const char* name) const;
    // A user function or intrinsic of that name (the first one), or null.
    const Function* find_function(const char* name) const;

    Tokenizer _tokenizer;
    Array<Struct*> _user_types;
    Array<Variable> _variables;
    Array<Function*> _functions;
    u32 _num_globals = 0;
    Tree* _tree = nullptr;
    u32 _nesting = 0;

    friend class ParserNesting;
};

// Bounds the nesting of expressions and statements (parentheses, prefix operators, operator
// chains, blocks), so that neither the parser nor the generators walking the tree can run out of
// stack on hostile source. Restores the level on destruction.
class ParserNesting {
public:
    static constexpr u32 MaxNesting = 256;
    explicit ParserNesting(Parser& parser) : _parser(parser), _saved(parser._nesting) {}
    ~ParserNesting() { _parser._nesting = _saved; }
    ParserNesting(const ParserNesting&) = delete;
    ParserNesting& operator=(const ParserNesting&) = delete;
    // One level deeper; false after a message when the bound is passed.
    bool enter();

private:
    Parser& _parser;
    u32 _saved;
};

} // namespace tarnel::sl
