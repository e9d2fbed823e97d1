// The text form of reflected values: what the text writer (da::Type::print_instance) emits for a
// value so that the text configuration reader gives it back unchanged, and the decoding the
// reflection layer applies to texts it reads.
//
// Contract: quoted values escape only what the reader cannot carry: a backslash, a leading
// double quote (or every quote in UTF-16 values), carriage returns, line feeds, other control
// characters, the '*' of "*/" and the '$' of "$(" become \xHH; other double quotes are written
// \" as the reader expects. Reading decodes \xHH (two hexadecimal digits) in every text member,
// and a backslash stored into a tree by the layer is written \x5C, so texts cross trees and
// files unchanged. UTF-16 values are written as UTF-8, a character past U+FFFF in its 4-byte form
// and a lone surrogate (which no UTF-8 carries) as U+FFFD with a warning. Floats use the shortest
// fixed-point form that reads back bit-exact.
// Pure functions; any thread.
#pragma once
#include "Core/base/Types.h"
#include "Core/base/Utf.h"
#include <cstring>

namespace tarnel::io {
class OutputStream;
}

namespace tarnel::da::text {

// Writes the body of a quoted value (without the quotes); every quote as \x22 when quote_code.
void write_escaped(io::OutputStream* out, const char* text, u32 length, bool quote_code);
// True when UTF-8 text can stand between "[[" and "]]" as it is.
bool fits_verbatim(const char* text, u32 length);
// True when text is a non-empty plain value (letters, digits, "_.,#$()-", no "$(").
bool is_plain(const char* text);
// True when the text holds a sequence the decoder would change (a backslash).
inline bool needs_tree_escape(const char* text)
{
    return text && std::strchr(text, '\\') != nullptr;
}

// Decodes \xHH into dst (capacity bytes including the NUL); answers the length.
u32 decode(const char* src, char* dst, u32 capacity);
u32 decode(const utf16_t* src, utf16_t* dst, u32 capacity);
// Copies src with every backslash written \x5C; answers the length (cut to capacity - 1).
u32 escape_backslashes(const char* src, char* dst, u32 capacity);
u32 escape_backslashes(const utf16_t* src, utf16_t* dst, u32 capacity);

// The shortest fixed-point text that reads back as the same float ("0.5", "100", "-0.25",
// "0.0000001", "inf", "nan"); answers the length. size >= 64 holds any float.
u32 format_float(f32 value, char* buffer, u32 size);

} // namespace tarnel::da::text
