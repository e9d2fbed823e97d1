// core::ExpressionEvaluator: the value of a short arithmetic and logical expression written in a
// configuration value ("$(eval ...)"), always a 32-bit float (logical results 0 or 1).
//
// Contract: operators ^ * / + - == != && || (binary), "defined NAME" and "!defined NAME" against
// the variables given with set_variable, and '!' before '(' or before an operand; other
// characters are skipped. Errors leave a code and a position in the coded text (the text with
// two-character operators replaced by one-byte codes 1-8) and print_error shows them with a
// caret. Texts whose coded form reaches 2048 characters, and names or numbers longer than their
// 1023- and 63-character buffers, are refused with a log line. One expression at a time; build
// one evaluator per expression (its arrays live on "TmpMem"). Not thread-safe.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/FixedHashTab.h"
#include "Core/base/Types.h"

namespace tarnel::core {

class ExpressionEvaluator {
public:
    enum ErrorCode : u32 {
        NoError = 0,
        MissingOperand = 1,       // "one of operands is missed"
        UnmatchedParenthesis = 2, // "unmatched parenthesis"
        UnknownSymbol = 3,        // "unknown symbol"
    };

    ExpressionEvaluator();
    ~ExpressionEvaluator();
    ExpressionEvaluator(const ExpressionEvaluator&) = delete;
    ExpressionEvaluator& operator=(const ExpressionEvaluator&) = delete;

    // Inserts or replaces a variable; false when the table is full.
    bool set_variable(const char* name, f32 value);
    // True with the value in result; false with the error code and position set.
    bool evaluate(const char* text, f32& result);
    // Three lines: the error text, the coded text and a caret under the error position. False
    // (nothing written) when no error is set.
    bool print_error(char* buffer, u32 size) const;
    // Empties the arrays, frees the coded text, clears the error; variables stay.
    void reset();

    u32 error_code() const { return _error; }
    i32 error_position() const { return _error_pos; }
    const char* coded_text() const { return _coded ? _coded : ""; }
    static const char* error_text(u32 code);

private:
    struct Token {
        f32 value;
        i32 left;
        i32 right;
        i32 position;
        u8 op;
    };

    bool code_text(const char* text);
    bool build_and_evaluate(f32& result);
    bool apply_top();
    bool eval_token(i32 index, f32& out);
    bool fail(u32 code, i32 position);
    bool push_leaf(f32 value, i32 position);

    char* _coded = nullptr;
    u32 _coded_len = 0;
    u32 _error = NoError;
    i32 _error_pos = 0;
    Array<Token> _ops;
    Array<i32> _output;
    Array<Token> _tokens;
    FixedHashTab<f32, 256> _variables;
};

} // namespace tarnel::core
