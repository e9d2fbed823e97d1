// Tokenizer of the engine's shader language.
//
// Contract: reads preprocessed text (not copied, need not end with NUL) into tokens, following
// "#line" directives for the reported file and line and skipping "#pragma" lines. It also owns
// error reporting of the whole parse: report_error prints the first error of a translation unit
// as "file(line) : message" through print_message and every later token is Token_EndOfStream, so
// the parser unwinds at once; later reports are silent. The text must outlive the tokenizer.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::sl {

// Tokens: 0-255 are the characters themselves (symbols and the double quote), then the keywords
// in this order, the two-character operators, the literals, identifiers and the end of input.
enum Token : i32 {
    Token_Float = 256,
    Token_Float2,
    Token_Float3,
    Token_Float4,
    Token_Float2x2,
    Token_Float3x3,
    Token_Float4x4,
    Token_Half,
    Token_Half2,
    Token_Half3,
    Token_Half4,
    Token_Half2x2,
    Token_Half3x3,
    Token_Half4x4,
    Token_Bool,
    Token_Bool2,
    Token_Bool3,
    Token_Bool4,
    Token_Int,
    Token_Int2,
    Token_Int3,
    Token_Int4,
    Token_Uint,
    Token_Uint2,
    Token_Uint3,
    Token_Uint4,
    Token_Texture,
    Token_Sampler,
    Token_Sampler2D,
    Token_Sampler3D,
    Token_SamplerCube,
    Token_Sampler2DShadow,
    Token_Sampler2DMS,
    Token_If,
    Token_Else,
    Token_For,
    Token_While,
    Token_Break,
    Token_True,
    Token_False,
    Token_Void,
    Token_Struct,
    Token_VertexIn,
    Token_VertexOut,
    Token_FragmentIn,
    Token_FragmentOut,
    Token_CBuffer,
    Token_TBuffer,
    Token_Register,
    Token_Return,
    Token_Continue,
    Token_Discard,
    Token_Const,
    Token_Static,
    Token_Inline,
    Token_Uniform,
    Token_Property,
    Token_In,
    Token_Out,
    Token_InOut,
    Token_SamplerState,
    Token_Technique,
    Token_Pass,
    Token_BlendingPreset,
    Token_Blending,
    Token_WriteMask,

    Token_LessEqual = 322,
    Token_GreaterEqual,
    Token_EqualEqual,
    Token_NotEqual,
    Token_PlusPlus,
    Token_MinusMinus,
    Token_PlusEqual,
    Token_MinusEqual,
    Token_TimesEqual,
    Token_DivideEqual,
    Token_AndAnd,
    Token_BarBar,

    Token_FloatLiteral = 334,
    Token_HalfLiteral,
    Token_IntLiteral,
    Token_Identifier,
    Token_EndOfStream,
};

static_assert(Token_WriteMask == 321 && Token_BarBar == 333);

// Text of a token for messages: the character, the keyword, the operator for "++" "--" and the
// assignments, "float" "half" "int" for literals, "identifier", "<eof>", else "unknown".
// buffer holds at least 256 bytes.
void get_token_name(i32 token, char buffer[256]);

class Tokenizer {
public:
    static constexpr u32 BufferSize = 256;

    // Reads the first token. file_name is kept as given (intern it if it must outlive the text).
    Tokenizer(const char* file_name, const char* text, size_t length);

    void next();

    i32 get_token() const { return _token; }
    float get_float() const { return _f_value; }
    i32 get_int() const { return _i_value; }
    const char* get_identifier() const { return _buffer; }
    // Line at which the current token started.
    i32 get_line() const { return _token_line; }
    const char* get_file_name() const { return _file_name; }
    // Current (not token) line, as used in error reports.
    i32 get_current_line() const { return _line; }
    bool has_error() const { return _error; }

    // With the current token a double quote: the text up to the next double quote becomes an
    // identifier token. A text too long for the buffer is reported as an error.
    void read_quoted();

    // Text of the current token for messages (literal values, identifier text, or get_token_name).
    void get_token_name(char buffer[256]) const;

    // Prints the first error of the translation unit; silent once an error was reported.
    void report_error(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    bool skip_white_space();
    bool skip_comment();
    bool skip_pragma();
    bool parse_line_directive();
    // Counts a line end; a "#line" number near the top of the range stays there.
    void next_line() { _line = _line < 0x7FFFFFFF ? _line + 1 : _line; }
    bool scan_number();
    void scan_identifier();
    size_t remaining() const { return size_t(_end - _position); }

    const char* _file_name;
    const char* _position;
    const char* _end;
    i32 _line = 1;
    bool _error = false;
    i32 _token = Token_EndOfStream;
    float _f_value = 0.0f;
    i32 _i_value = 0;
    char _buffer[BufferSize];
    char _line_file_name[BufferSize];
    i32 _token_line = 1;
};

// Free-function form used by the parser: tokenizer.report_error.
void report_error(Tokenizer& tokenizer, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace tarnel::sl
