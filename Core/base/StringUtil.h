// String utilities shared by the engine: path normalising, splitting and comparing (8-bit and
// UTF-16), absolute-path recognition, '*' wildcard patterns, tokenising, numbers and colours from
// configuration texts, number printing, quoting and Base64.
//
// Contract: free functions on caller-owned buffers; nothing allocates except where an Array is
// filled. Every copy into a fixed buffer is bounded: a text longer than the buffer is cut (with a
// log line where the caller could not know) and never overflows. Argument errors are reported
// through the assertion reporter and answered with an empty result. Any thread.
#pragma once
#include "Core/base/Array.h"
#include "Core/base/CharBuffer.h"
#include "Core/base/Types.h"
#include "Core/base/Utf.h"

namespace tarnel {
class Color;
}

namespace tarnel::core {

constexpr bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
// Writes "0".
char* write_zero(char* buffer);
// Prints an unsigned 64-bit value into a buffer of at least 64 bytes.
char* format_u64(char* buffer, u64 value);

struct StringUtil {
    // ---- Paths ('/' and '\\' separate)

    // Normalises path in place with delimiter delim ('/' or '\\'); answers path, null for null.
    // capacity is the size of the path's buffer in bytes; 0 means it has room for one character
    // more than the text. A drive prefix that needs a '/' but finds no room is left as it is.
    static char* normalize_path(char* path, char delim = '/', u32 capacity = 0);
    // The UTF-16 form; answers the new length (0 for null).
    static u32 normalize_path_w(utf16_t* path, utf16_t delim = u'/', u32 capacity = 0);
    // Splits at the last separator (not the first character) into directory and name; either
    // output may be null.
    static void split_path(const char* path, Array<char>* dir, Array<char>* name);
    static void split_path_w(const utf16_t* path, WideBuffer<2048>* dir, WideBuffer<2048>* name);
    // Splits at the last '.' into base and extension (without the dot); either output may be null.
    static void split_ext(const char* name, Array<char>* base, Array<char>* ext);
    // Equal ignoring letter case and the kind of separator; one trailing separator is ignored.
    static bool path_equal(const char* a, const char* b);
    static bool is_absolute_path(const char* path);
    static bool is_absolute_path_w(const utf16_t* path);

    // ---- Patterns and tokens

    // '*' stands for any run of characters; no backtracking (the first occurrence of the text
    // after a '*' is taken). Patterns of 2048 characters or more, or of more than 128 groups,
    // are refused (false).
    static bool match_pattern_groups(const char* pattern, const char* text);
    // Copies text into buf (cut to buf_size - 1 characters, with a log line) and cuts it into at
    // most max_count tokens at separator characters; blanks in front of a token are skipped.
    static void tokenize(const char* text, const char* separators, u32 buf_size, char* buf, u32 max_count,
                         char** tokens, u32* token_cnt);
    // Cuts text in place; the tokens replace the array's content. Answers the count.
    static u32 tokenize_to_array(char* text, const char* separators, Array<char*>* tokens);
    // Cuts a command-line-like text in place into white-space separated arguments; an argument
    // that starts with a double quote runs to the next one (the quotes kept with keep_quotes).
    // False for an unterminated quote or an empty quoted argument; true for null.
    static bool split_arguments(char* text, Array<char*>* tokens, bool keep_quotes);
    // The same split of one line into words, answered as split_arguments does.
    static bool all_tokens_match(char* line, Array<char*>* words, bool keep_quotes)
    {
        return split_arguments(line, words, keep_quotes);
    }
    // Copies at most size - 1 characters lower-casing 'A'-'Z'; answers the end of the copy.
    static char* to_lower(char* dst, const char* text, u32 size);

    // ---- Numbers and values

    // The number at the start of text (decimal with fraction and exponent, hexadecimal with a
    // binary exponent, inf, nan); end (when given) is behind it, or text when nothing was read.
    static f64 to_float(const char* text, const char** end = nullptr);
    // The common short case of to_float: an optional sign, at most 9 decimal digits and at most
    // one '.', not followed by an exponent. Sets out (and end, when given, behind the number)
    // to exactly what to_float gives and answers true; false, with nothing set, for any other
    // text, which to_float then reads.
    static bool to_float_short(const char* text, f64* out, const char** end = nullptr);
    // A text that is one decimal integer (an optional sign, digits, blanks around it) into out,
    // held within +-2^62 so that a longer one still reads as beyond any 32-bit range; false,
    // with out unset, for any other text.
    static bool to_whole_number(const char* text, i64& out);
    // Value of count hexadecimal digits; other characters count as 0.
    static u32 hex_value(const char* digits, u32 count);
    // '#' and 6 or 8 hexadecimal digits; false (colour untouched) for anything else.
    static bool parse_color(const char* text, Color* out);
    // The same text read straight into the packed form: exactly parse_color followed by
    // Color::to_rgba32. False (packed untouched) for anything parse_color refuses.
    static bool parse_color_packed(const char* text, u32* packed);
    // value in groups of three digits separated by separator, into buffer (64 bytes).
    static char* format_grouped(i64 value, char separator, char* buffer);
    // "%.6f" with '.' as decimal point and trailing zeros (then a trailing '.') removed, into
    // buffer (64 bytes).
    static char* format_float(char* buffer, f64 value);

    // ---- Quoting and encoding

    // For a quoted value: '"' -> \", LF -> \n, CR dropped; at most size - 2 characters and a NUL.
    // Answers the end of the output.
    static char* escape_quoted(const char* text, u32 size, char* dst);
    // \n -> CR LF, \" -> '"'; at most size - 2 characters and a NUL. Answers the end.
    static char* unescape_quoted(const char* text, u32 size, char* dst);
    // Standard Base64 with '=' padding.
    static void base64_encode(const void* bytes, u32 n, Array<char>* out);
    // Decodes into out (max_size bytes); the decoded size, or 0 when it would not fit
    // ("sz <= max_sz"). Also takes '-' '.' for 62 and ',' '_' for 63.
    static u32 base64_decode(const char* text, u32 max_size, void* out);
};

// A text split into at most MaxTokens tokens held in its own copy of at most BufSize - 1
// characters (longer texts are cut).
template <u32 MaxTokens, u32 BufSize>
struct TokenArray {
    u32 count = 0;
    char* tokens[MaxTokens];
    char buffer[BufSize];

    TokenArray(const char* text, const char* separators)
    {
        buffer[0] = 0;
        StringUtil::tokenize(text, separators, BufSize, buffer, MaxTokens, tokens, &count);
    }
    TokenArray(const TokenArray&) = delete;
    TokenArray& operator=(const TokenArray&) = delete;

    const char* operator[](u32 i) const { return (i < count && i < MaxTokens) ? tokens[i] : ""; }
};

// Dotted member paths and other short paths: 8 tokens.
using PathTokens = TokenArray<8, 220>;
using PathTokens4 = TokenArray<4, 220>;

// A CharBuffer<256> whose every assignment normalises the text as a path with '/'.
class PathBuffer : public CharBuffer<256> {
public:
    PathBuffer() = default;
    PathBuffer(const char* text) { assign(text); }

    // Null gives the empty text; cut to 251 characters.
    PathBuffer& assign(const char* text);
    PathBuffer& operator=(const char* text) { return assign(text); }
    // The name alone when dir is empty, else dir '/' name; cut to 251 characters, normalised.
    PathBuffer& join(const char* dir, const char* name);
    // Printed with at most 250 characters, then normalised.
    PathBuffer& format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

private:
    void normalize_in_place();
};

// Paths, each held once (compared by StringUtil::path_equal).
class PathList : public Array<PathBuffer> {
public:
    PathList() = default;
    // False when the path is already listed or memory failed.
    bool add(const char* text);
};

struct StringTable {
    u32 count = 0;
    const char* const* texts = nullptr;

    const char* get_or_empty(u32 index) const { return index < count && texts[index] ? texts[index] : ""; }
};

} // namespace tarnel::core

namespace tarnel {
// At most 32 tokens of a text of at most 891 characters.
using TokenList = core::TokenArray<32, 892>;
} // namespace tarnel
