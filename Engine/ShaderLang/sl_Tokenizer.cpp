// Tokenizer: white space, comments, "#line" and "#pragma" lines, numbers, operators, keywords.
#include "Engine/ShaderLang/sl_Tokenizer.h"
#include "Core/log/Assert.h"
#include "Engine/ShaderLang/sl_Message.h"
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace tarnel::sl {

namespace {

// The position in this array is the token code: entry k is Token_Float + k, and get_token_name
// indexes it the other way round. "float3" at index 2 is therefore token 258. The order must match
// the Token enum exactly, so a new keyword goes into both at the same place.
const char* const sl_keywords[] = {
    "float",         "float2",       "float3",      "float4",
    "float2x2",      "float3x3",     "float4x4",    "half",
    "half2",         "half3",        "half4",       "half2x2",
    "half3x3",       "half4x4",      "bool",        "bool2",
    "bool3",         "bool4",        "int",         "int2",
    "int3",          "int4",         "uint",        "uint2",
    "uint3",         "uint4",        "texture",     "sampler",
    "sampler2D",     "sampler3D",    "samplerCUBE", "sampler2DShadow",
    "sampler2DMS",   "if",           "else",        "for",
    "while",         "break",        "true",        "false",
    "void",          "struct",       "vertex_in",   "vertex_out",
    "fragment_in",   "fragment_out", "cbuffer",     "tbuffer",
    "register",      "return",       "continue",    "discard",
    "const",         "static",       "inline",      "uniform",
    "property",      "in",           "out",         "inout",
    "sampler_state", "technique",    "pass",        "blending_preset",
    "blending",      "write_mask",
};
constexpr i32 sl_keyword_count = i32(sizeof(sl_keywords) / sizeof(sl_keywords[0]));
// Compares only the number of entries (321 - 256 + 1 = 66). Two swapped keywords would still pass
// and would silently get each other's token.
static_assert(sl_keyword_count == Token_WriteMask - Token_Float + 1);

// Unlike isspace, this does not depend on the locale and accepts negative char values, so bytes
// above 127 in the text are simply not white space.
bool sl_is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// These characters both form tokens of their own and end a number or identifier, so "a.b" splits
// into three tokens. The double quote is not among them; next handles it separately.
bool sl_is_symbol(char c)
{
    switch (c) {
    case '!':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '?':
    case '[':
    case ']':
    case '^':
    case '{':
    case '|':
    case '}':
    case '~': return true;
    default: return false;
    }
}

bool sl_is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// NUL, white space or a symbol character; the end of the text counts as NUL.
bool sl_is_delimiter(const char* p, const char* end)
{
    // The bounds test comes first because the text need not end with NUL and p may already equal
    // end.
    return p >= end || *p == 0 || sl_is_space(*p) || sl_is_symbol(*p);
}

// Where long has 64 bits the cut happens here instead: 0xFFFFFFFF is read as 4294967295 and
// becomes 2147483647.
i32 sl_clamp_long(long v)
{
    // The target's long is 32 bits wide: strtol saturates there.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return i32(v);
}

} // namespace

void get_token_name(i32 token, char buffer[256])
{
    // Codes below 256 are the characters themselves, so the name is that one character and a
    // terminator.
    if (token >= 0 && token < 256) {
        buffer[0] = char(token);
        buffer[1] = 0;
        return;
    }
    const char* name = "unknown";
    if (token >= Token_Float && token <= Token_WriteMask) {
        name = sl_keywords[token - Token_Float];
    } else {
        switch (token) {
        case Token_PlusPlus: name = "++"; break;
        case Token_MinusMinus: name = "--"; break;
        case Token_PlusEqual: name = "+="; break;
        case Token_MinusEqual: name = "-="; break;
        case Token_TimesEqual: name = "*="; break;
        case Token_DivideEqual: name = "/="; break;
        case Token_FloatLiteral: name = "float"; break;
        case Token_HalfLiteral: name = "half"; break;
        case Token_IntLiteral: name = "int"; break;
        case Token_Identifier: name = "identifier"; break;
        case Token_EndOfStream: name = "<eof>"; break;
        default: break;
        }
    }
    std::strcpy(buffer, name);
}

// A null text gives equal start and end pointers whatever the length, so remaining() is 0 and the
// first token is Token_EndOfStream.
Tokenizer::Tokenizer(const char* file_name, const char* text, size_t length)
    : _file_name(file_name), _position(text), _end(text ? text + length : text)
{
    // Both buffers must be valid strings before the first token is read, as get_identifier returns
    // _buffer even when no identifier has been scanned yet.
    _buffer[0] = 0;
    _line_file_name[0] = 0;
    next();
}

bool Tokenizer::skip_white_space()
{
    bool skipped = false;
    while (_position < _end && sl_is_space(*_position)) {
        // Only '\n' counts as a line end, so "\r\n" advances the line by one, not two.
        if (*_position == '\n')
            next_line();
        ++_position;
        skipped = true;
    }
    return skipped;
}

bool Tokenizer::skip_comment()
{
    if (remaining() < 2 || _position[0] != '/')
        return false;
    if (_position[1] == '/') {
        _position += 2;
        // The line end is consumed here and must therefore be counted here; skip_white_space will
        // not see it.
        while (_position < _end && *_position != '\n')
            ++_position;
        if (_position < _end) {
            ++_position;
            next_line();
        }
        return true;
    }
    if (_position[1] == '*') {
        _position += 2;
        while (_position < _end) {
            if (_position[0] == '*' && remaining() >= 2 && _position[1] == '/') {
                _position += 2;
                return true;
            }
            if (*_position == '\n')
                next_line();
            ++_position;
        }
        return true;
    }
    return false;
}

bool Tokenizer::skip_pragma()
{
    if (remaining() <= 7 || *_position != '#')
        return false;
    const char* p = _position + 1;
    // Blanks between '#' and the word are accepted, but a line end is not, so the directive must
    // stand on one line.
    while (p < _end && *p != '\n' && sl_is_space(*p))
        ++p;
    if (size_t(_end - p) < 7 || std::strncmp(p, "pragma", 6) != 0 || !sl_is_space(p[6]))
        return false;
    // Moves past the word only, not the character after it: that may be the line end, which the
    // loop below must find in order to count it.
    p += 6;
    while (p < _end && *p != '\n')
        ++p;
    if (p < _end) {
        ++p;
        next_line();
    }
    _position = p;
    return true;
}

// Returns true on a syntax error as well, without moving _position. That cannot make the loop in
// next spin, because report_error has set _error and the loop tests it first. _line changes only
// on success, so errors carry the line of the directive itself.
bool Tokenizer::parse_line_directive()
{
    if (remaining() <= 5 || std::strncmp(_position, "#line", 5) != 0 || !sl_is_space(_position[5]))
        return false;
    const char* p = _position + 5;
    while (p < _end && sl_is_space(*p)) {
        if (*p == '\n') {
            report_error("syntax error: expected line number after #line");
            return true;
        }
        ++p;
    }
    long number = 0;
    bool digits = false;
    while (p < _end && sl_is_digit(*p)) {
        if (number < INT_MAX)
            number = number * 10 + (*p - '0');
        digits = true;
        ++p;
    }
    if (!digits || p >= _end || !sl_is_space(*p)) {
        report_error("syntax error: expected line number after #line");
        return true;
    }
    while (p < _end && *p != '\n' && sl_is_space(*p))
        ++p;
    if (p >= _end || *p == '\n') {
        if (p < _end)
            ++p;
        _position = p;
        _line = sl_clamp_long(number);
        return true;
    }
    if (*p != '"') {
        report_error("syntax error: expected '\"' after line number near #line");
        return true;
    }
    ++p;
    u32 length = 0;
    for (;;) {
        if (p >= _end) {
            report_error("syntax error: expected '\"' before end of file near #line");
            return true;
        }
        char c = *p;
        if (c == '\n') {
            report_error("syntax error: expected '\"' before end of line near #line");
            return true;
        }
        if (c == '"')
            break;
        // The buffer keeps at most BufferSize - 2 characters of a file name.
        if (length >= BufferSize - 2) {
            report_error("syntax error: file name too long near #line");
            return true;
        }
        _line_file_name[length++] = c;
        ++p;
    }
    _line_file_name[length] = 0;
    ++p;
    while (p < _end && *p != '\n' && sl_is_space(*p))
        ++p;
    if (p < _end && *p != '\n') {
        report_error("syntax error: unexpected input after file name near #line");
        return true;
    }
    if (p < _end)
        ++p;
    _position = p;
    _line = sl_clamp_long(number);
    // From here on the name lives in the tokenizer's own buffer, which the next "#line" with a
    // file name overwrites. A caller that keeps get_file_name beyond that has to copy or intern
    // it.
    _file_name = _line_file_name;
    return true;
}

// Tries hexadecimal, then floating point, then integer, and accepts a reading only if a delimiter
// follows it in the source text. On false neither the token nor the position has changed, and next
// goes on: "2abc" ends up as an identifier.
bool Tokenizer::scan_number()
{
    char c = *_position;
    // Signs are unary operators. Requiring a digit up front also keeps words such as "inf" and
    // "nan", which strtod would take, identifiers.
    if (!sl_is_digit(c) && !(c == '.' && remaining() > 1 && sl_is_digit(_position[1])))
        return false;

    // strtod and strtol need a terminated text: copy a bounded window.
    char text[128];
    size_t n = remaining() < sizeof(text) - 1 ? remaining() : sizeof(text) - 1;
    std::memcpy(text, _position, n);
    text[n] = 0;

    // Must come before the decimal readings: strtod also accepts hexadecimal while strtol in base
    // 10 stops at the 'x', so "0x1F" would turn into a half literal instead of the integer 31.
    if (remaining() > 2 && text[0] == '0' && text[1] == 'x') {
        char* hex_end = nullptr;
        long value = std::strtol(text, &hex_end, 16);
        if (sl_is_delimiter(_position + (hex_end - text), _end)) {
            _token = Token_IntLiteral;
            _i_value = sl_clamp_long(value);
            _position += hex_end - text;
            return true;
        }
    }

    char* double_end = nullptr;
    double d = std::strtod(text, &double_end);
    char* int_end = nullptr;
    // Base 10 is explicit, so a leading zero does not mean octal: "010" is 10.
    long i = std::strtol(text, &int_end, 10);
    if (double_end == text)
        return false;
    char suffix = 0;
    if (*double_end == 'f' || *double_end == 'h')
        suffix = *double_end++;
    // The floating-point reading wins only if it got further than the integer one. "2" stops at
    // the same place in both and stays an integer; "2.5" goes further, and in "2f" the suffix
    // makes the difference. Without an 'f' the literal is a half, so "2.5" and "2.5h" give the
    // same token.
    if (double_end > int_end && sl_is_delimiter(_position + (double_end - text), _end)) {
        _token = suffix == 'f' ? Token_FloatLiteral : Token_HalfLiteral;
        _f_value = float(d);
        _position += double_end - text;
        return true;
    }
    // Also catches a swizzle on an integer: in "1.xxx" strtod takes "1." but an 'x' follows, so
    // the token is the integer 1 and the dot is read next.
    if (int_end > text && sl_is_delimiter(_position + (int_end - text), _end)) {
        _token = Token_IntLiteral;
        _i_value = sl_clamp_long(i);
        _position += int_end - text;
        return true;
    }
    return false;
}

// next calls this only on a character that is no delimiter, so at least one character is consumed
// and the tokenizer always advances.
void Tokenizer::scan_identifier()
{
    const char* start = _position;
    while (!sl_is_delimiter(_position, _end))
        ++_position;
    size_t length = size_t(_position - start);
    if (length >= BufferSize) {
        report_error("syntax error: identifier longer than %u characters", BufferSize - 1);
        _buffer[0] = 0;
        // report_error sets the error flag but leaves the current token alone, so the end of input
        // is set here by hand.
        _token = Token_EndOfStream;
        return;
    }
    std::memcpy(_buffer, start, length);
    _buffer[length] = 0;
    for (i32 k = 0; k < sl_keyword_count; ++k) {
        if (std::strcmp(_buffer, sl_keywords[k]) == 0) {
            _token = Token_Float + k;
            return;
        }
    }
    _token = Token_Identifier;
}

void Tokenizer::next()
{
    // Each skipper handles one item and a success starts the round again, so any mix of blanks,
    // comments and directives is passed over. Comments go before the operators below, otherwise
    // "//" would come out as two '/' tokens.
    while (!_error && (skip_white_space() || skip_comment() || parse_line_directive() || skip_pragma())) {
    }
    if (_error) {
        _token = Token_EndOfStream;
        return;
    }
    // Taken after the skipping, so it is the line of the token and not of the blanks before it.
    _token_line = _line;
    if (_position >= _end || *_position == 0) {
        _token = Token_EndOfStream;
        return;
    }

    if (remaining() >= 2) {
        static const struct {
            char first, second;
            i32 token;
        } pairs[] = {
            {'+', '=', Token_PlusEqual},   {'-', '=', Token_MinusEqual},   {'*', '=', Token_TimesEqual},
            {'/', '=', Token_DivideEqual}, {'=', '=', Token_EqualEqual},   {'!', '=', Token_NotEqual},
            {'<', '=', Token_LessEqual},   {'>', '=', Token_GreaterEqual}, {'&', '&', Token_AndAnd},
            {'|', '|', Token_BarBar},      {'+', '+', Token_PlusPlus},     {'-', '-', Token_MinusMinus},
        };
        // Pairs are tried before single characters, so "a+++b" reads as a, "++", "+", b.
        for (const auto& pair : pairs) {
            if (_position[0] == pair.first && _position[1] == pair.second) {
                _token = pair.token;
                _position += 2;
                return;
            }
        }
    }

    // Has to run before the symbol test, since ".5" starts with a character that is also a symbol.
    if (scan_number())
        return;

    char c = *_position;
    if (sl_is_symbol(c) || c == '"') {
        _token = u8(c);
        ++_position;
        return;
    }
    scan_identifier();
}

// Relies on next having left _position just behind the opening quote. The closing quote is
// consumed but not stored, an empty text gives an identifier token with an empty buffer, and
// get_line still tells the line of the opening quote.
void Tokenizer::read_quoted()
{
    const char* start = _position;
    while (_position < _end && *_position != '"')
        ++_position;
    size_t length = size_t(_position - start);
    if (_position < _end)
        ++_position;
    if (length >= BufferSize) {
        report_error("syntax error: quoted text longer than %u characters", BufferSize - 1);
        _buffer[0] = 0;
        _token = Token_EndOfStream;
        return;
    }
    std::memcpy(_buffer, start, length);
    _buffer[length] = 0;
    _token = Token_Identifier;
}

void Tokenizer::get_token_name(char buffer[256]) const
{
    switch (_token) {
    case Token_FloatLiteral:
    case Token_HalfLiteral: format_float(buffer, BufferSize, _f_value); break;
    case Token_IntLiteral: core::format_to(buffer, BufferSize, "%d", _i_value); break;
    // Fits because identifiers are kept below BufferSize characters, the size the caller's buffer
    // must have.
    case Token_Identifier: std::strcpy(buffer, _buffer); break;
    // The qualifier is needed: inside the class the plain name finds this one-argument member
    // instead of the free function.
    default: sl::get_token_name(_token, buffer); break;
    }
}

void Tokenizer::report_error(const char* format, ...)
{
    if (_error)
        return;
    // Only the flag is set. The parser still sees the current token and gets Token_EndOfStream
    // from its following next().
    _error = true;
    char message[1023];
    va_list args;
    va_start(args, format);
    core::vformat_to(message, sizeof(message), format, args);
    va_end(args);
    print_message("%s(%d) : %s\n", _file_name ? _file_name : "", _line, message);
}

void report_error(Tokenizer& tokenizer, const char* format, ...)
{
    if (tokenizer.has_error())
        return;
    char message[1023];
    va_list args;
    va_start(args, format);
    core::vformat_to(message, sizeof(message), format, args);
    va_end(args);
    // Passing the finished text through "%s" keeps a percent sign in it, for instance from a
    // quoted name, from being read as a format again.
    tokenizer.report_error("%s", message);
}

} // namespace tarnel::sl
