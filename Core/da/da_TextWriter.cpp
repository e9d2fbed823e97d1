// Text writer of reflected instances (.tc blocks), the log listing, and the value codec.
//
// Sections: codec; block framing; member printer; log listing.
#include "Core/da/da_TextWriter.h"
#include "Core/log/Log.h"
#include "Core/base/StringUtil.h"
#include "Core/da/da_Accessor.h"
#include "Core/da/da_Type.h"
#include "Core/base/Stream.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace tarnel::da {

namespace {

constexpr char kDaWriterSpaces[] = "                                                                  "
                                   "                                                          ";
constexpr u32 kDaWriterMaxIndent = 124;

// n spaces (at most 124).
const char* da_writer_spaces(u32 n)
{
    if (n > kDaWriterMaxIndent)
        n = kDaWriterMaxIndent;
    // Points n characters before the closing NUL, so no text is built: n = 8 gives the last 8
    // spaces. The result is static and may be kept.
    return kDaWriterSpaces + (sizeof(kDaWriterSpaces) - 1 - n);
}

const char da_writer_hex[] = "0123456789ABCDEF";

// Takes a u32 so that a UTF-16 unit arrives whole; narrowed to 8 bits, U+0141 would pass for 'A'.
// Anything that is no digit gives -1, the NUL included, which stops da_decode_hex() from reading
// past the end of a text.
int da_hex_digit(u32 c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

bool da_plain_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' ||
           c == ',' || c == '#' || c == '$' || c == '(' || c == ')' || c == '-';
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Codec

namespace text {

void write_escaped(io::OutputStream* out, const char* s, u32 length, bool quote_code)
{
    // Bytes that need no change are gathered and written in one call; run moves past each escaped
    // byte.
    u32 run = 0; // start of the bytes not yet written
    for (u32 i = 0; i < length; ++i) {
        const u8 c = u8(s[i]);
        const char next = i + 1 < length ? s[i + 1] : 0;
        bool code = c == '\\' || c == '\r' || c == '\n' || (c < 0x20 && c != '\t') || (c == '*' && next == '/') ||
                    (c == '$' && next == '(');
        const bool quote = c == '"';
        // A quote at the start of the value becomes \x22 in either mode; a later one becomes \"
        // unless quote_code is set. The three characters "a" are thus written \x22a\" when it is
        // not.
        if (quote)
            code = quote_code || i == 0;
        if (!code && !quote)
            continue;
        if (i > run)
            out->write(s + run, i - run);
        run = i + 1;
        if (code) {
            // Splits the byte into two hexadecimal digits: a line feed, 0x0A, gives \x0A. seq has
            // no NUL, so its length is passed.
            const char seq[4] = {'\\', 'x', da_writer_hex[c >> 4], da_writer_hex[c & 15]};
            out->write(seq, 4);
        } else {
            out->write("\\\"", 2);
        }
    }
    if (length > run)
        out->write(s + run, length - run);
}

bool fits_verbatim(const char* s, u32 length)
{
    if (length == 0)
        return true;
    // A final ']' would join the closing "]]", and the value would end one character early.
    if (s[length - 1] == ']')
        return false;
    for (u32 i = 0; i < length; ++i) {
        const char c = s[i];
        const char next = i + 1 < length ? s[i + 1] : 0;
        // Comment marks are refused as well as "]]" and "$(", and so are backslashes and line
        // ends; da_write_wide() sends such texts through write_escaped() instead.
        if (c == '\\' || c == '\r' || c == '\n' || (c == ']' && next == ']') ||
            (c == '/' && (next == '/' || next == '*')) || (c == '*' && next == '/') || (c == '$' && next == '('))
            return false;
    }
    return true;
}

bool is_plain(const char* s)
{
    // An empty text is not plain: without quotes there would be no value to read.
    if (!s || !*s)
        return false;
    // '$' and '(' are plain on their own; only the pair is refused. p[1] is at worst the closing
    // NUL.
    for (const char* p = s; *p; ++p)
        if (!da_plain_char(*p) || (p[0] == '$' && p[1] == '('))
            return false;
    return true;
}

// The \xHH decoding and backslash escaping, for 8-bit and UTF-16 texts alike.
template <class C>
u32 da_decode_hex(const C* src, C* dst, u32 capacity)
{
    if (!dst || capacity == 0)
        return 0;
    static constexpr C empty[1] = {0};
    u32 n = 0;
    // n + 1 < capacity keeps the last place for the NUL; a longer text is cut.
    for (const C* p = src ? src : empty; *p && n + 1 < capacity;) {
        int hi, lo;
        // The tests run left to right and stop at the first that fails, so a text ending in "\x4"
        // is not read beyond its NUL. An incomplete sequence is copied as it stands.
        if (p[0] == C('\\') && p[1] == C('x') && (hi = da_hex_digit(std::make_unsigned_t<C>(p[2]))) >= 0 &&
            (lo = da_hex_digit(std::make_unsigned_t<C>(p[3]))) >= 0) {
            // "\x41" gives 4 * 16 + 1 = 65, 'A'. The result is not scanned again: "\x5Cx41"
            // becomes the four characters \x41 and stays so.
            dst[n++] = C(hi * 16 + lo);
            p += 4;
        } else {
            dst[n++] = *p++;
        }
    }
    dst[n] = 0;
    return n;
}

template <class C>
u32 da_escape_backslashes(const C* src, C* dst, u32 capacity)
{
    if (!dst || capacity == 0)
        return 0;
    static constexpr C empty[1] = {0};
    static constexpr C escaped[4] = {C('\\'), C('x'), C('5'), C('C')};
    u32 n = 0;
    for (const C* p = src ? src : empty; *p; ++p) {
        if (*p == C('\\')) {
            // Four characters and the NUL must fit, else the text ends before the backslash, since
            // a cut sequence would not decode. With capacity 8, "ab\cd" becomes "ab\x5Cc": 7
            // characters and the NUL.
            if (n + 5 > capacity)
                break;
            for (C e : escaped)
                dst[n++] = e;
        } else {
            if (n + 2 > capacity)
                break;
            dst[n++] = *p;
        }
    }
    dst[n] = 0;
    return n;
}

u32 decode(const char* src, char* dst, u32 capacity)
{
    return da_decode_hex(src, dst, capacity);
}
u32 decode(const utf16_t* src, utf16_t* dst, u32 capacity)
{
    return da_decode_hex(src, dst, capacity);
}
u32 escape_backslashes(const char* src, char* dst, u32 capacity)
{
    return da_escape_backslashes(src, dst, capacity);
}
u32 escape_backslashes(const utf16_t* src, utf16_t* dst, u32 capacity)
{
    return da_escape_backslashes(src, dst, capacity);
}

u32 format_float(f32 value, char* buffer, u32 size)
{
    if (!buffer || size == 0)
        return 0;
    // Handled apart because to_chars may add a sign or a payload to a NaN; here each NaN gives the
    // same text.
    if (std::isnan(value)) {
        core::format_to(buffer, size, "nan");
        return u32(std::strlen(buffer));
    }
    // Without a precision to_chars gives the shortest digits that read back to the same float. It
    // writes no NUL, so one place is held back for it.
    const auto r = std::to_chars(buffer, buffer + size - 1, value, std::chars_format::fixed);
    if (r.ec != std::errc()) {
        buffer[0] = 0;
        return 0;
    }
    *r.ptr = 0;
    return u32(r.ptr - buffer);
}

} // namespace text

// ---------------------------------------------------------------------------------------------
// Block framing

void Type::dump_open(u32 level, const char* name, io::OutputStream* out)
{
    if (!out)
        return;
    // Four spaces a level, capped at 124, so levels above 31 share the indent of level 31.
    const char* indent = da_writer_spaces(level * 4);
    out->printf("%s%s\n%s{\n", indent, name ? name : "", indent);
}

void Type::dump_close(u32 level, io::OutputStream* out)
{
    if (out)
        out->printf("%s}\n", da_writer_spaces(level * 4));
}

bool Type::write_text(const void* instance, io::OutputStream* out) const
{
    // The frame and the members are given the same level; print_instance() adds four spaces of its
    // own. A null instance gives an empty block, and the result is true in either case.
    dump_open(0, _type_name, out);
    print_instance(instance, 0, out);
    dump_close(0, out);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Member printer

namespace {

void da_write_quoted(io::OutputStream* out, const char* indent, const char* name, char letter, const char* value,
                     bool quote_code)
{
    out->printf("%s    %s:%c = \"", indent, name, letter);
    text::write_escaped(out, value, u32(std::strlen(value)), quote_code);
    out->write("\"\n", 2);
}

// A character past U+FFFF in its 4-byte form, so that the file is UTF-8 for every reader; a lone
// surrogate, which no UTF-8 carries, is written as U+FFFD and named.
void da_write_wide(io::OutputStream* out, const char* type, const char* indent, const char* name, const utf16_t* value)
{
    // A UTF-16 unit takes at most 3 bytes and a surrogate pair 4, so 4096 bytes hold any text of
    // up to 1365 units with its NUL (1365 * 3 + 1 = 4096).
    char utf8[4096];
    u32 bytes = 0;
    core::Utf16Faults faults;
    core::utf16_to_utf8_checked(value, sizeof(utf8), utf8, &bytes, &faults);
    if (faults.count > 0)
        log::warning(type, "\"%s\" holds %u lone surrogate(s), the first at unit %u, each written as U+FFFD\n", name,
                     faults.count, faults.first_at);
    if (text::fits_verbatim(utf8, bytes)) {
        out->printf("%s    %s:w = [[", indent, name);
        out->write(utf8, bytes);
        out->write("]]\n", 3);
    } else {
        // The reader keeps a quoted UTF-16 value as written, so nothing but \xHH is escaped.
        out->printf("%s    %s:w = \"", indent, name);
        text::write_escaped(out, utf8, bytes, true);
        out->write("\"\n", 2);
    }
}

} // namespace

bool Type::print_instance(const void* instance, u32 level, io::OutputStream* out) const
{
    if (!instance || !out)
        return true;
    // Base members come first and at the same level, so they stand in the same block as the type's
    // own. The pointer is moved to the base part because the base's member offsets count from
    // there.
    if (_base)
        _base->print_instance(static_cast<const char*>(instance) + _base_offset, level, out);
    const char* indent = da_writer_spaces(level * 4);
    for (const Member& m : _members) {
        const char* name = m.name() ? m.name() : "";
        const char* at = static_cast<const char*>(instance) + m._offset;
        switch (m._kind) {
        case kindInt: {
            i32 v;
            // Copied out rather than read through a cast, so the member's alignment and type
            // aliasing do not matter.
            std::memcpy(&v, at, 4);
            // Up to 2^24 = 16777216 every whole number has an exact f32, but 16777217 would come
            // back as 16777216. Numbers beyond the bound are written as quoted text.
            if (v >= -16777216 && v <= 16777216)
                out->printf("%s    %s:n = %i\n", indent, name, v);
            else // a number value carries 24 bits; the text keeps every digit
                out->printf("%s    %s:s = \"%i\"\n", indent, name, v);
            break;
        }
        case kindFloat: {
            f32 v;
            std::memcpy(&v, at, 4);
            // Infinities and NaNs keep their bits in the bit-pattern form.
            if (m.is_binary_float() || !std::isfinite(v)) {
                u32 bits;
                std::memcpy(&bits, &v, 4);
                out->printf("%s    %s:f = 0x%08X /* %.4f  */\n", indent, name, bits, double(v));
            } else {
                char number[64];
                text::format_float(v, number, sizeof(number));
                out->printf("%s    %s:n = %s\n", indent, name, number);
            }
            break;
        }
        case kindBool:
            out->printf("%s    %s:b = %s\n", indent, name, *reinterpret_cast<const u8*>(at) ? "true" : "false");
            break;
        case kindColor: {
            const u8* b = reinterpret_cast<const u8*>(at);
            // Bytes go out in memory order, so 11 22 33 44 is written #11223344 on any machine;
            // print() shows the same colour as one word, 44332211 where the byte order is
            // little-endian.
            out->printf("%s    %s:c = #%02X%02X%02X%02X\n", indent, name, b[0], b[1], b[2], b[3]);
            break;
        }
        case kindString64:
            da_write_quoted(out, indent, name, 's', reinterpret_cast<const CharBuffer<64>*>(at)->c_str(), false);
            break;
        case kindString256:
            da_write_quoted(out, indent, name, 's', reinterpret_cast<const CharBuffer<256>*>(at)->c_str(), false);
            break;
        case kindName32:
            da_write_quoted(out, indent, name, 's', reinterpret_cast<const ShortName*>(at)->c_str(), false);
            break;
        case kindDate: {
            char date[64];
            reinterpret_cast<const Date*>(at)->to_string(date, sizeof(date));
            out->printf("%s    %s:d = \"%s\"\n", indent, name, date);
            break;
        }
        case kindTimespan: {
            char span[64];
            const u32 n = reinterpret_cast<const Timespan*>(at)->format(span, sizeof(span));
            // A line feed at the end of the formatted text would split the quoted value over two
            // lines.
            if (n > 0 && span[n - 1] == '\n')
                span[n - 1] = 0;
            out->printf("%s    %s:t = \"%s\"\n", indent, name, span);
            break;
        }
        case kindWString128:
            da_write_wide(out, _type_name, indent, name, reinterpret_cast<const core::WideBuffer<128>*>(at)->c_str());
            break;
        case kindWString1024:
            da_write_wide(out, _type_name, indent, name, reinterpret_cast<const core::WideBuffer<1024>*>(at)->c_str());
            break;
        case kindEnum: {
            const auto* e = reinterpret_cast<const EnumValue*>(at);
            const char* item = e->name();
            // This text must stay equal to the one name() answers for a value without an item; the
            // number is then written bare, so the value is not lost.
            if (std::strcmp(item, "<unknown>") == 0) // no item has the value: keep the number
                out->printf("%s    %s:s = %u\n", indent, name, e->value());
            else if (text::is_plain(item))
                out->printf("%s    %s:s = %s\n", indent, name, item);
            else
                da_write_quoted(out, indent, name, 's', item, false);
            break;
        }
        case kindTagSet:
            // to_string() answers a shared buffer, which is written out here before another tag
            // set can overwrite it.
            da_write_quoted(out, indent, name, 's', reinterpret_cast<const TagSetValue*>(at)->to_string(), false);
            break;
        case kindStruct:
            out->printf("\n");
            // The accessor gets the whole instance, not the member's address, and the next level.
            // A member without one leaves just the blank line.
            if (m._accessor)
                m._accessor->dump(instance, level + 1, out);
            break;
        case kindArray:
            out->printf("\n");
            if (m._array)
                m._array->dump(instance, level + 1, out);
            break;
        default: break;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Log listing

void Type::print(const void* instance, u32 level) const
{
    // Takes the same walk as print_instance(), but for people: two spaces a level, no escaping,
    // and %f rounds to six decimals, so the listing cannot be read back exactly.
    if (!instance)
        return;
    if (_base)
        _base->print(static_cast<const char*>(instance) + _base_offset, level);
    const char* indent = da_writer_spaces(level * 2);
    for (const Member& m : _members) {
        const char* name = m.name() ? m.name() : "";
        const char* at = static_cast<const char*>(instance) + m._offset;
        switch (m._kind) {
        case kindInt: {
            i32 v;
            std::memcpy(&v, at, 4);
            log::print_local("%s%s = %i\n", indent, name, v);
            break;
        }
        case kindFloat: {
            f32 v;
            std::memcpy(&v, at, 4);
            log::print_local("%s%s = %f\n", indent, name, double(v));
            break;
        }
        case kindBool:
            log::print_local("%s%s = %s\n", indent, name, *reinterpret_cast<const u8*>(at) ? "true" : "false");
            break;
        case kindColor: {
            u32 v;
            std::memcpy(&v, at, 4);
            log::print_local("%s%s = %08X\n", indent, name, v);
            break;
        }
        case kindString64:
            log::print_local("%s%s = \"%s\"\n", indent, name, reinterpret_cast<const CharBuffer<64>*>(at)->c_str());
            break;
        case kindString256:
            log::print_local("%s%s = \"%s\"\n", indent, name, reinterpret_cast<const CharBuffer<256>*>(at)->c_str());
            break;
        case kindDate: {
            char date[64];
            reinterpret_cast<const Date*>(at)->to_string(date, sizeof(date));
            log::print_local("%s%s = %s\n", indent, name, date);
            break;
        }
        case kindTimespan: {
            char span[64];
            const u32 n = reinterpret_cast<const Timespan*>(at)->format(span, sizeof(span));
            if (n > 0 && span[n - 1] == '\n')
                span[n - 1] = 0;
            log::print_local("%s%s = %s\n", indent, name, span);
            break;
        }
        case kindWString128:
        case kindWString1024: {
            // The two kinds differ only in buffer size, but the size is part of the type, so each
            // needs its own cast before the common lines below.
            const utf16_t* text = m._kind == kindWString128
                                      ? reinterpret_cast<const core::WideBuffer<128>*>(at)->c_str()
                                      : reinterpret_cast<const core::WideBuffer<1024>*>(at)->c_str();
            const u32 bytes = m._kind == kindWString128
                                  ? reinterpret_cast<const core::WideBuffer<128>*>(at)->byte_size()
                                  : reinterpret_cast<const core::WideBuffer<1024>*>(at)->byte_size();
            log::print_local("%s%s = (UTF16)\n", indent, name);
            log::print("%p (%u bytes) = \n", static_cast<const void*>(text), bytes);
            core::hex_dump(text, bytes);
            break;
        }
        case kindName32: {
            const auto* n = reinterpret_cast<const ShortName*>(at);
            log::print_local("%s%s = \"%s\" [%08X]\n", indent, name, n->c_str(), n->id());
            break;
        }
        case kindEnum: {
            const auto* e = reinterpret_cast<const EnumValue*>(at);
            log::print_local("%s%s = %s (%u, %08X)\n", indent, name, e->name(), e->value(), e->value());
            break;
        }
        case kindTagSet: {
            const auto* s = reinterpret_cast<const TagSetValue*>(at);
            log::print_local("%s%s = %s (%08X)\n", indent, name, s->to_string(), s->mask());
            break;
        }
        case kindStruct:
            log::print_local("%s%s :\n", indent, name);
            if (m._accessor)
                m._accessor->print(instance, level + 1);
            break;
        case kindArray:
            // A null array descriptor is listed with count 0 and no elements.
            log::print_local("%s%s (%u) :\n", indent, name, m._array ? m._array->count(instance) : 0u);
            if (m._array)
                m._array->print(instance, level + 1);
            break;
        default: break;
        }
    }
}

} // namespace tarnel::da
