// UTF-8 and UTF-16 conversion and UTF-16 string copies.
//
// Contract: lenient conversions by the UTF-8 bit patterns, one 16-bit unit at a time (no
// surrogate pairs, no validation, never a failure); one checked decoding and one checked encoding
// beside them for texts read from and written to files, which say what they replaced. Capacities count units (UTF-16) or bytes
// (UTF-8) and include the terminator; a capacity of 0 stores nothing and returns 0. A null
// source reads as the empty text. No allocation; all buffers are the caller's.
#pragma once
#include "Core/base/Types.h"

using utf16_t = char16_t;

namespace tarnel::core {

// Leading one bits of a UTF-8 lead byte, or 1 when there are none (1..8).
u32 utf8_sequence_length(u8 byte);
// Bytes the UTF-8 form of a value needs (1..7).
u32 utf8_length_of_unit(u32 unit);

// Returns the units stored (terminator excluded); out_bytes gets 2 * units + 2.
u32 utf8_to_utf16(const char* src, u32 capacity, utf16_t* dst, u32* out_bytes = nullptr);
// What a checked decoding met: the ill-formed sequences and the byte offset of the first.
struct Utf8Faults {
    u32 count = 0;
    u32 first_at = 0;
};
// Checked UTF-8 into UTF-16 (capacity in units with the terminator): a character past U+FFFF
// becomes a surrogate pair, and a pair of surrogates encoded one by one (as utf16_to_utf8 writes
// them) is kept as the pair. Each ill-formed sequence (a byte that starts none, a continuation
// byte alone, an overlong form, an encoded lone surrogate, a code past U+10FFFF, a sequence cut
// short) becomes one U+FFFD and is counted in *faults. Returns the units stored.
u32 utf8_to_utf16_checked(const char* src, u32 capacity, utf16_t* dst, Utf8Faults* faults);
// Returns the source units converted; out_bytes gets the bytes written, terminator excluded.
u32 utf16_to_utf8(const utf16_t* src, u32 capacity, char* dst, u32* out_bytes = nullptr);
// What a checked encoding met: the lone surrogates (a high one without a low one right behind
// it, a low one without a high one before it) and the unit index of the first.
struct Utf16Faults {
    u32 count = 0;
    u32 first_at = 0;
};
// Checked UTF-16 into UTF-8 (capacity in bytes with the terminator), the form the text files
// carry: a surrogate pair becomes the 4-byte form of its character, a lone surrogate (which no
// UTF-8 carries) becomes U+FFFD and is counted in *faults (may be null). A character is never
// split and room for the terminator stays. Returns the source units converted; out_bytes gets
// the bytes written, terminator excluded.
u32 utf16_to_utf8_checked(const utf16_t* src, u32 capacity, char* dst, u32* out_bytes, Utf16Faults* faults);
// Returns the units stored (terminator excluded); out_bytes gets 2 * units + 2.
u32 utf16_copy(const utf16_t* src, u32 capacity, utf16_t* dst, u32* out_bytes = nullptr);
// As utf16_copy; out_units gets the units stored.
u32 utf16_copy_n(const utf16_t* src, u32 capacity, utf16_t* dst, u32* out_units = nullptr);
// Unbounded copy with the terminator; returns the terminator's position in dst.
utf16_t* utf16_copy_raw(utf16_t* dst, const utf16_t* src);
// Copies up to the terminator or count units; writes no terminator.
void utf16_copy_count(utf16_t* dst, const utf16_t* src, u32 count);
u32 utf16_length(const utf16_t* text);
// Unit by unit as unsigned values: negative, 0 or positive.
int wcs_compare(const utf16_t* a, const utf16_t* b);
// Units of the longest start of the first length units of text that is at most max_units long
// and does not end between the two halves of a surrogate pair.
u32 utf16_fit(const utf16_t* text, u32 length, u32 max_units);

// Bytes of the longest start of the first length bytes of text that is at most max_bytes long
// and does not end inside a multi-byte character (a stray continuation byte counts as a
// character of its own).
u32 utf8_fit(const char* text, u32 length, u32 max_bytes);
// Copies text into dst (capacity bytes with the terminator), cut on a character boundary;
// answers the bytes stored. A capacity of 0 stores nothing.
u32 utf8_copy_cut(const char* text, char* dst, u32 capacity);

} // namespace tarnel::core
