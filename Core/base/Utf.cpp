// UTF-8 and UTF-16 conversion by the bit patterns, one unit at a time, and the checked forms
// for texts in files.
#include "Core/base/Utf.h"

#include <cstring>

namespace tarnel::core {

u32 utf8_sequence_length(u8 byte)
{
    // A continuation byte such as 0x80 has one leading one bit and so answers 1, the same as
    // ASCII; 0xE2 answers 3. The bound ends the count for 0xFF at 8.
    u32 n = 0;
    while (n < 8 && (byte & (0x80u >> n)))
        ++n;
    return n == 0 ? 1 : n;
}

u32 utf8_length_of_unit(u32 unit)
{
    // Entry i is the largest value that fits in i + 1 bytes: 0x20AC exceeds the first two limits
    // but not 0xFFFF, so it needs 3.
    static const u32 limits[] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
    u32 i = 0;
    while (i < 6 && limits[i] < unit)
        ++i;
    return i + 1;
}

u32 utf8_to_utf16(const char* src, u32 capacity, utf16_t* dst, u32* out_bytes)
{
    u32 units = 0;
    if (dst && capacity > 0) {
        const u8* p = reinterpret_cast<const u8*>(src ? src : "");
        while (*p) {
            const u32 n = utf8_sequence_length(*p);
            // The mask drops the length bits of the lead byte: for 0xE2, n is 3 and 0xE2 & 0x1F
            // leaves 0x02. A lead of eight one bits carries no value bits.
            u32 value = (n >= 8) ? 0 : (*p & (0xFFu >> n));
            ++p;
            bool ended = false;
            for (u32 k = 1; k < n; ++k) {
                // Testing for the terminator inside a sequence keeps p from running past the end
                // of the text. The bits gathered so far are still stored as one unit before the
                // loop ends.
                if (*p == 0) {
                    ended = true;
                    break;
                }
                value = (value << 6) | (*p & 0x3Fu);
                ++p;
            }
            // The last unit of the destination belongs to the terminator.
            if (units + 1 >= capacity)
                break;
            // Only the low 16 bits are kept: the four-byte form of U+1F600 is stored as the single
            // unit 0xF600.
            dst[units++] = utf16_t(value & 0xFFFF);
            if (ended)
                break;
        }
        dst[units] = 0;
    }
    if (out_bytes)
        *out_bytes = 2 * units + 2;
    return units;
}

u32 utf16_to_utf8(const utf16_t* src, u32 capacity, char* dst, u32* out_bytes)
{
    u32 converted = 0;
    u32 pos = 0;
    if (dst && capacity > 0) {
        const utf16_t* p = src ? src : u"";
        for (; *p; ++p) {
            const u32 u = *p;
            // Each half of a surrogate pair is encoded as three bytes of its own;
            // utf8_to_utf16_checked joins such halves again.
            const u32 n = utf8_length_of_unit(u);
            // Never split a sequence; room for the terminator always stays.
            if (pos + n >= capacity)
                break;
            if (n == 1) {
                dst[pos++] = char(u & 0xFF);
            } else {
                // The shifted 0xFF supplies the length bits and the cast drops what lies above the
                // byte. For 0x20AC, n is 3: the lead is 0xE0 | 0x02 = 0xE2, and the loop below
                // adds 0x82 and 0xAC.
                dst[pos++] = char(((u >> (6 * (n - 1))) & 0x3F) | (0xFFu << (8 - n)));
                for (int shift = int(6 * (n - 2)); shift >= 0; shift -= 6)
                    dst[pos++] = char(0x80 | ((u >> shift) & 0x3F));
            }
            ++converted;
        }
        dst[pos] = 0;
    }
    if (out_bytes)
        *out_bytes = pos;
    return converted;
}

u32 utf16_copy_n(const utf16_t* src, u32 capacity, utf16_t* dst, u32* out_units)
{
    u32 units = 0;
    if (dst && capacity > 0) {
        const utf16_t* p = src ? src : u"";
        while (p[units] && units + 1 < capacity) {
            dst[units] = p[units];
            ++units;
        }
        dst[units] = 0;
    }
    if (out_units)
        *out_units = units;
    return units;
}

u32 utf16_copy(const utf16_t* src, u32 capacity, utf16_t* dst, u32* out_bytes)
{
    const u32 units = utf16_copy_n(src, capacity, dst, nullptr);
    if (out_bytes)
        *out_bytes = 2 * units + 2;
    return units;
}

// dst must not be null and needs room for the whole source and its terminator. The returned
// position can be the dst of a further call, which then appends.
utf16_t* utf16_copy_raw(utf16_t* dst, const utf16_t* src)
{
    const utf16_t* p = src ? src : u"";
    while ((*dst = *p) != 0) {
        ++dst;
        ++p;
    }
    return dst;
}

void utf16_copy_count(utf16_t* dst, const utf16_t* src, u32 count)
{
    if (!dst || !src)
        return;
    for (u32 i = 0; i < count && src[i]; ++i)
        dst[i] = src[i];
}

u32 utf16_length(const utf16_t* text)
{
    if (!text)
        return 0;
    u32 n = 0;
    while (text[n])
        ++n;
    return n;
}

int wcs_compare(const utf16_t* a, const utf16_t* b)
{
    const utf16_t* p = a ? a : u"";
    const utf16_t* q = b ? b : u"";
    // Testing only *p for the end is enough: if b ends first, its 0 differs from *p and the loop
    // stops. "ab" against "a" gives 0x62 - 0 = 98.
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    return int(u32(*p)) - int(u32(*q));
}

namespace {

bool is_high_surrogate(u32 unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(u32 unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

u32 utf16_fit(const utf16_t* text, u32 length, u32 max_units)
{
    if (text == nullptr || length <= max_units)
        return text == nullptr ? 0 : length;
    // length is greater than max_units here, so text[max_units] still belongs to the text. With
    // 0x41 0xD83D 0xDE00 and a limit of 2, the cut would part the pair, so the answer is 1.
    if (max_units > 0 && is_high_surrogate(text[max_units - 1]) && is_low_surrogate(text[max_units]))
        return max_units - 1;
    return max_units;
}

u32 utf16_to_utf8_checked(const utf16_t* src, u32 capacity, char* dst, u32* out_bytes, Utf16Faults* faults)
{
    Utf16Faults seen;
    u32 converted = 0;
    u32 pos = 0;
    if (dst && capacity > 0) {
        const utf16_t* p = src ? src : u"";
        while (p[converted]) {
            u32 code = p[converted];
            u32 units = 1;
            bool lone = false;
            // The unit behind a high surrogate is at most the terminator.
            if (is_high_surrogate(code) && is_low_surrogate(p[converted + 1])) {
                // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
                // 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (p[converted + 1] - 0xDC00u);
                units = 2;
            } else if (is_high_surrogate(code) || is_low_surrogate(code)) {
                code = 0xFFFD;
                lone = true;
            }
            const u32 n = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
            if (pos + n >= capacity)
                break;
            // Counted after the room check, so a lone surrogate that the cut leaves out is not
            // reported.
            if (lone && seen.count++ == 0)
                seen.first_at = converted;
            if (n == 1) {
                dst[pos++] = char(code);
            } else {
                // The shifted mask yields the lead bits 0xC0, 0xE0 or 0xF0 for n of 2, 3 or 4.
                dst[pos++] = char(((0xF00u >> n) & 0xF0u) | (code >> (6 * (n - 1))));
                for (int shift = int(6 * (n - 2)); shift >= 0; shift -= 6)
                    dst[pos++] = char(0x80 | ((code >> shift) & 0x3F));
            }
            converted += units;
        }
        dst[pos] = 0;
    }
    if (out_bytes)
        *out_bytes = pos;
    if (faults)
        *faults = seen;
    return converted;
}

namespace {

// The well-formed sequence at p as a code point and its length in bytes; 0 bytes when the
// sequence is ill-formed, with *skip the bytes of its ill-formed start (at least 1).
u32 utf8_decode_one(const u8* p, u32* code, u32* skip)
{
    const u32 b = p[0];
    u32 n = 0, value = 0, least = 0;
    if (b < 0x80) {
        *code = b;
        return 1;
    }
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 only codes past
    // U+10FFFF, so both fall through to the ill-formed case.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        value = b & 0x1F;
        least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        value = b & 0x0F;
        least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        value = b & 0x07;
        least = 0x10000;
    } else {
        *skip = 1;
        return 0;
    }
    for (u32 k = 1; k < n; ++k) {
        // The terminator is no continuation byte, so a sequence cut short by the end of the text
        // stops here without reading further. The offending byte is not skipped: after 0xE2 0x41
        // the skip is 1 and 'A' is decoded next.
        if ((p[k] & 0xC0u) != 0x80u) {
            *skip = k;
            return 0;
        }
        value = value << 6 | (p[k] & 0x3Fu);
    }
    // least catches overlong forms: 0xE0 0x80 0x80 decodes to 0, below 0x800. Encoded surrogates
    // pass this test, and the caller judges them by what follows.
    if (value < least || value > 0x10FFFF) {
        *skip = n;
        return 0;
    }
    *code = value;
    return n;
}

} // namespace

u32 utf8_to_utf16_checked(const char* src, u32 capacity, utf16_t* dst, Utf8Faults* faults)
{
    Utf8Faults seen;
    u32 units = 0;
    if (dst && capacity > 0) {
        const u8* const start = reinterpret_cast<const u8*>(src ? src : "");
        const u8* p = start;
        while (*p && units + 1 < capacity) {
            u32 code = 0, skip = 0;
            u32 n = utf8_decode_one(p, &code, &skip);
            if (n == 3 && code >= 0xD800 && code <= 0xDBFF) {
                // A high surrogate is well-formed only with its low one encoded right behind it.
                u32 low = 0, low_skip = 0;
                // Three bytes were accepted at p, so p + 3 is at most the terminator. 0xED 0xA0
                // 0xBD 0xED 0xB8 0x80 decodes to 0xD83D and 0xDE00, stored as they are.
                if (utf8_decode_one(p + 3, &low, &low_skip) == 3 && low >= 0xDC00 && low <= 0xDFFF) {
                    if (units + 2 >= capacity)
                        break; // the pair does not fit: the text is cut before it
                    dst[units++] = utf16_t(code);
                    dst[units++] = utf16_t(low);
                    p += 6;
                    continue;
                }
                // Setting n to 0 sends the lone surrogate to the replacement branch below; its
                // three bytes count as one fault, and whatever follows is decoded afresh.
                n = 0;
                skip = 3;
            } else if (n == 3 && code >= 0xDC00 && code <= 0xDFFF) {
                // A low half that follows its high half was already consumed with it above, so one
                // met here stands alone.
                n = 0;
                skip = 3;
            } else if (n == 4 && units + 2 >= capacity) {
                break; // the pair does not fit: the text is cut before it
            }
            if (n == 0) {
                if (seen.count++ == 0)
                    seen.first_at = u32(p - start);
                dst[units++] = utf16_t(0xFFFD);
                p += skip;
                continue;
            }
            if (code > 0xFFFF) {
                // The reverse of the pairing formula: 0x1F600 leaves 0xF600, whose upper ten bits
                // 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
                code -= 0x10000;
                dst[units++] = utf16_t(0xD800 + (code >> 10));
                dst[units++] = utf16_t(0xDC00 + (code & 0x3FF));
            } else {
                dst[units++] = utf16_t(code);
            }
            p += n;
        }
        dst[units] = 0;
    }
    if (faults)
        *faults = seen;
    return units;
}

u32 utf8_fit(const char* text, u32 length, u32 max_bytes)
{
    if (text == nullptr || length <= max_bytes)
        return text == nullptr ? 0 : length;
    // Step back over continuation bytes to the lead byte of the character the cut falls in.
    u32 cut = max_bytes;
    u32 back = cut;
    // Seven steps suffice, as utf8_sequence_length answers at most 8: one lead and seven
    // continuation bytes.
    while (back > 0 && (u8(text[back]) & 0xC0u) == 0x80u && cut - back < 7)
        --back;
    // Gives up the character only if it reaches past the cut: with 'a' and a four-byte character,
    // a limit of 4 finds the lead at 1, and 1 + 4 > 4 answers 1. Stray continuation bytes behind a
    // complete character leave the cut where it is.
    if (back < cut && (u8(text[back]) & 0xC0u) == 0xC0u && back + utf8_sequence_length(u8(text[back])) > cut)
        return back;
    return cut;
}

u32 utf8_copy_cut(const char* text, char* dst, u32 capacity)
{
    if (dst == nullptr || capacity == 0)
        return 0;
    const u32 length = text ? u32(std::strlen(text)) : 0;
    const u32 n = utf8_fit(text, length, capacity - 1);
    // n is 0 for a null text, so memcpy is not handed a null source.
    if (n)
        std::memcpy(dst, text, n);
    dst[n] = 0;
    return n;
}

} // namespace tarnel::core
