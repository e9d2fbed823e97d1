// Hashed names: the 32-bit id every engine name is known by.
//
// Contract: core::hash_string is the one function that turns a text into a name id; ids made
// from literals in code, from data files and from scripts must agree bit for bit, so nothing
// else may compute them. It is Bob Jenkins' lookup2 (initial value 0) with every byte read as a
// signed character and sign-extended before it is shifted in. The empty text hashes to
// 0xbd49d10d, which keeps the id 0 free to mean "no name". Pure functions, any thread.
#pragma once
#include "Core/base/Types.h"
#include <cstring>
#include <type_traits>

namespace tarnel::core {

namespace name_detail {

constexpr void lookup2_mix(u32& a, u32& b, u32& c)
{
    a -= b;
    a -= c;
    a ^= c >> 13;
    b -= c;
    b -= a;
    b ^= a << 8;
    c -= a;
    c -= b;
    c ^= b >> 13;
    a -= b;
    a -= c;
    a ^= c >> 12;
    b -= c;
    b -= a;
    b ^= a << 16;
    c -= a;
    c -= b;
    c ^= b >> 5;
    a -= b;
    a -= c;
    a ^= c >> 3;
    b -= c;
    b -= a;
    b ^= a << 10;
    c -= a;
    c -= b;
    c ^= b >> 15;
}

// One byte as the hash sees it: a signed character widened to 32 bits.
constexpr u32 sbyte(char ch)
{
    return static_cast<u32>(static_cast<i32>(static_cast<signed char>(ch)));
}

// Four bytes as one word, each byte sign-extended before it is shifted into place.
constexpr u32 word_of(const char* k)
{
    return sbyte(k[0]) + (sbyte(k[1]) << 8) + (sbyte(k[2]) << 16) + (sbyte(k[3]) << 24);
}

inline u32 word_of_fast(const char* k)
{
    // Little-endian load, then take back what sign extension subtracts: a set top bit in byte i
    // (i < 3) turns +x<<8i into (x - 256)<<8i. Byte 3's extension is shifted out entirely.
    u32 raw;
    std::memcpy(&raw, k, 4);
    return raw - ((raw & 0x00808080u) << 1);
}

// The tail and final mix, shared by both forms of the block loop.
constexpr u32 lookup2_tail(const char* k, u32 r, u32 n, u32 a, u32 b, u32 c)
{
    c += n;
    switch (r) {
    case 11: c += sbyte(k[10]) << 24; [[fallthrough]];
    case 10: c += sbyte(k[9]) << 16; [[fallthrough]];
    case 9: c += sbyte(k[8]) << 8; [[fallthrough]];
    case 8: b += sbyte(k[7]) << 24; [[fallthrough]];
    case 7: b += sbyte(k[6]) << 16; [[fallthrough]];
    case 6: b += sbyte(k[5]) << 8; [[fallthrough]];
    case 5: b += sbyte(k[4]); [[fallthrough]];
    case 4: a += sbyte(k[3]) << 24; [[fallthrough]];
    case 3: a += sbyte(k[2]) << 16; [[fallthrough]];
    case 2: a += sbyte(k[1]) << 8; [[fallthrough]];
    case 1: a += sbyte(k[0]); [[fallthrough]];
    default: break;
    }
    lookup2_mix(a, b, c);
    return c;
}

// The block loop over whole 12-byte blocks, reading each word with word, then the tail.
template <class Word>
constexpr u32 lookup2_blocks(const char* k, u32 n, Word word)
{
    u32 a = 0x9e3779b9u, b = 0x9e3779b9u, c = 0;
    u32 r = n;
    while (r >= 12) {
        a += word(k);
        b += word(k + 4);
        c += word(k + 8);
        lookup2_mix(a, b, c);
        k += 12;
        r -= 12;
    }
    return lookup2_tail(k, r, n, a, b, c);
}

// The form usable in constant expressions.
constexpr u32 lookup2_const(const char* k, u32 n)
{
    return lookup2_blocks(k, n, [](const char* p) { return word_of(p); });
}

// The run-time form: the same hash with one load per word.
inline u32 lookup2_run(const char* k, u32 n)
{
    return lookup2_blocks(k, n, [](const char* p) { return word_of_fast(p); });
}

constexpr u32 text_length(const char* text)
{
    u32 n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

} // namespace name_detail

// Hash of exactly length bytes of text (NULs included); usable in constant expressions.
constexpr u32 hash_bytes(const char* data, u32 length)
{
    if (std::is_constant_evaluated())
        return name_detail::lookup2_const(data, length);
    return name_detail::lookup2_run(data, length);
}

// Hash of exactly length bytes of any block.
inline u32 hash_bytes(const void* data, u32 length)
{
    return name_detail::lookup2_run(static_cast<const char*>(data), length);
}

// Hash of a NUL-terminated text (the NUL is not hashed). The text must not be null.
constexpr u32 hash_string(const char* text)
{
    if (std::is_constant_evaluated())
        return name_detail::lookup2_const(text, name_detail::text_length(text));
    return name_detail::lookup2_run(text, static_cast<u32>(std::strlen(text)));
}

// The id of the empty text: what a holder assigned a null text carries.
inline constexpr u32 EmptyNameId = 0xbd49d10du;

// True when the first 32-bit words of two objects (two ids, or two name holders) are equal.
inline bool first_word_equal(const void* a, const void* b)
{
    u32 wa, wb;
    std::memcpy(&wa, a, 4);
    std::memcpy(&wb, b, 4);
    return wa == wb;
}

inline bool int_not_equal(const void* a, const void* b)
{
    return !first_word_equal(a, b);
}

// True when the id stored at the start of an object equals id.
inline bool u32_equal(const void* stored, u32 id)
{
    u32 w;
    std::memcpy(&w, stored, 4);
    return w == id;
}

} // namespace tarnel::core

namespace tarnel {

// A bare name id. Made from a string literal it is computed at compile time.
class NameId {
public:
    constexpr NameId() = default;
    constexpr explicit NameId(u32 id) : _id(id) {}
    // From a literal only: the length is the array's, fixed at compile time.
    template <u32 N>
    consteval NameId(const char (&literal)[N]) : _id(core::hash_bytes(literal, N - 1))
    {}

    constexpr u32 id() const { return _id; }
    constexpr operator u32() const { return _id; }
    constexpr bool is_valid() const { return _id != 0; }

private:
    u32 _id = 0;
};
static_assert(sizeof(NameId) == 4);

// True for a null pointer or an empty text: the test for a missing name.
inline bool IsEmptyString(const char* text)
{
    return text == nullptr || text[0] == 0;
}

} // namespace tarnel
