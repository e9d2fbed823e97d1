// The compressed font stream: a greedy LZ encoder over hash chains and the checking decoder.
#include "tools/FontStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tarnel::tool {

namespace {

// Packs a font file into a byte stream of literal runs and back references, unpacks it again, and
// separately checks that a font's table directory fits its file. The compressor writes a 16-byte
// header, then tokens through put_literals and put_match, then an end mark and an Adler-32 of the
// plain bytes. The decompressor tells the tokens apart by the range of their first byte, so the
// bases added in the put functions and those subtracted there must change together. Lengths and
// distances are stored minus one.
constexpr u32 HashBits = 16;
// Caps the earlier positions tried at each byte, so that repetitive data with long chains cannot
// make the search quadratic.
constexpr u32 ChainDepth = 48;
// The largest length two bytes can hold when stored minus one; the same holds for MaxLiteralRun.
constexpr u32 MaxMatch = 65536;
constexpr u32 MaxLiteralRun = 65536;

void put_be(std::vector<u8>& out, u32 v, u32 bytes)
{
    for (u32 i = bytes; i-- > 0;)
        out.push_back(u8(v >> (8 * i)));
}

// Writes nothing for n = 0, so callers need not check for pending bytes. A run of 33 gets the
// header 08 20; 70000 bytes are split into runs of 65536 and 4464.
void put_literals(std::vector<u8>& out, const u8* p, u32 n)
{
    while (n > 0) {
        const u32 run = std::min(n, MaxLiteralRun);
        if (run <= 32)
            out.push_back(u8(0x20 + run - 1));
        else if (run <= 2048)
            put_be(out, 0x0800 + run - 1, 2);
        else {
            out.push_back(0x07);
            put_be(out, run - 1, 2);
        }
        out.insert(out.end(), p, p + run);
        p += run;
        n -= run;
    }
}

// The shortest form that holds the distance and length; false when none is worth it.
bool match_fits(u32 dist, u32 len)
{
    // Each minimum is one more than the size of the token, so a match always saves at least a
    // byte: at distance 300 a match of 3 would need a 3-byte token and is refused.
    if (dist <= 256 && len >= 3)
        return true;
    if (dist <= 16384 && len >= 4)
        return true;
    return dist <= FontStreamWindow && len >= 5;
}

// Tries the forms from shortest to longest. Distance 300 with length 10 becomes 41 2B 09. In the
// last two forms dist - 1 must stay below 0x80000, or it would carry into the token range above.
void put_match(std::vector<u8>& out, u32 dist, u32 len)
{
    if (dist <= 256 && len <= 128) {
        out.push_back(u8(0x80 + len - 1));
        out.push_back(u8(dist - 1));
    } else if (dist <= 16384 && len <= 256) {
        put_be(out, 0x4000 + dist - 1, 2);
        out.push_back(u8(len - 1));
    } else if (len <= 256) {
        put_be(out, 0x180000 + dist - 1, 3);
        out.push_back(u8(len - 1));
    } else {
        put_be(out, 0x100000 + dist - 1, 3);
        put_be(out, len - 1, 2);
    }
}

// Reads three bytes, which the caller must have. Different triples can share a slot, so a hit is
// only a candidate and its bytes are still compared.
u32 hash3(const u8* p)
{
    return ((u32(p[0]) << 16 | u32(p[1]) << 8 | p[2]) * 2654435761u) >> (32 - HashBits);
}

u32 read_be(const u8* p, u32 bytes)
{
    u32 v = 0;
    for (u32 i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

} // namespace

u32 font_stream_adler32(const u8* data, size_t size)
{
    u32 a = 1, b = 0;
    while (size > 0) {
        // 5552 is the longest block for which b cannot overflow 32 bits before it is reduced, so
        // the costly modulo runs once per block.
        const size_t block = std::min<size_t>(size, 5552);
        for (size_t i = 0; i < block; ++i) {
            a += data[i];
            b += a;
        }
        a %= 65521;
        b %= 65521;
        data += block;
        size -= block;
    }
    return b << 16 | a;
}

// Looks only at the signature and the bounds of the table directory, not at what the tables hold.
// *why is set only on failure.
bool check_font_file(const u8* data, size_t size, std::string* why)
{
    static const char signatures[3][4] = {{0, 1, 0, 0}, {'O', 'T', 'T', 'O'}, {'t', 'r', 'u', 'e'}};
    bool font = false;
    for (const auto& s : signatures)
        font = font || (size >= 12 && std::memcmp(data, s, 4) == 0);
    if (!font || size > FontStreamMaxSize) {
        *why = "no TrueType or OpenType font";
        return false;
    }
    const auto be32 = [data](size_t at) {
        return u32(data[at]) << 24 | u32(data[at + 1]) << 16 | u32(data[at + 2]) << 8 | u32(data[at + 3]);
    };
    const u32 tables = u32(data[4]) << 8 | data[5];
    char text[160];
    if (tables == 0) {
        *why = "a font without tables";
        return false;
    }
    // The header takes 12 bytes and each table record 16, so 20 tables need 332. This must come
    // before the loop, because be32 checks no bounds itself.
    if (12 + size_t(tables) * 16 > size) {
        std::snprintf(text, sizeof(text), "cut short: its directory of %u tables runs past the end of the %zu bytes",
                      tables, size);
        *why = text;
        return false;
    }
    for (u32 i = 0; i < tables; ++i) {
        const size_t record = 12 + size_t(i) * 16;
        const u32 offset = be32(record + 8), length = be32(record + 12);
        // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and
        // pass.
        if (u64(offset) + length > size) {
            char tag[5] = {};
            for (u32 k = 0; k < 4; ++k) {
                const u8 c = data[record + k];
                tag[k] = c >= 0x20 && c < 0x7F ? char(c) : '?';
            }
            std::snprintf(text, sizeof(text), "cut short: table '%s' runs to byte %llu of a file of %zu bytes", tag,
                          (unsigned long long)(u64(offset) + length), size);
            *why = text;
            return false;
        }
    }
    return true;
}

// Empty input is valid and gives 22 bytes: header, end mark and checksum.
bool compress_font_stream(const u8* data, size_t size, std::vector<u8>* out)
{
    if (out == nullptr || (data == nullptr && size != 0) || size > FontStreamMaxSize)
        return false;
    std::vector<u8>& o = *out;
    o.clear();
    o.reserve(size / 2 + 64);
    put_be(o, 0x57BC0000u, 4); // the stream's magic: 57 BC 00 00
    put_be(o, 0, 4);
    put_be(o, u32(size), 4);
    put_be(o, FontStreamWindow, 4);

    // head holds the latest position for each hash, and prev links a position to the one before it
    // with the same hash; -1 ends a chain. prev is a ring indexed by masking, which needs
    // FontStreamWindow to be a power of two.
    std::vector<i64> head(size_t(1) << HashBits, -1);
    std::vector<i64> prev(FontStreamWindow, -1);
    const u32 n = u32(size);
    u32 literal_start = 0;
    u32 i = 0;
    auto insert = [&](u32 at) {
        // The last two positions have no three bytes left to hash.
        if (at + 3 > n)
            return;
        const u32 h = hash3(data + at);
        prev[at & (FontStreamWindow - 1)] = head[h];
        head[h] = at;
    };
    // Bytes from literal_start up to i are passed over but not yet written; everything before
    // literal_start is already in the stream.
    while (i < n) {
        u32 best_len = 0, best_dist = 0;
        if (i + 3 <= n) {
            i64 cand = head[hash3(data + i)];
            const u32 limit = std::min(MaxMatch, n - i);
            for (u32 depth = 0; cand >= 0 && depth < ChainDepth; ++depth) {
                const u32 dist = i - u32(cand);
                // Chains run from newest to oldest, so every further candidate would be farther
                // away still.
                if (dist > FontStreamWindow - 1)
                    break;
                const u8* a = data + cand;
                const u8* b = data + i;
                u32 len = 0;
                // The match may run past i into the bytes it describes: in "aaaaaa" position 1
                // matches at distance 1 for length 5.
                while (len < limit && a[len] == b[len])
                    ++len;
                // Only a strictly longer match replaces the best, so among equal lengths the
                // nearest wins, whose token is never longer.
                if (len > best_len && match_fits(dist, len)) {
                    best_len = len;
                    best_dist = dist;
                    if (len == limit)
                        break;
                }
                cand = prev[u32(cand) & (FontStreamWindow - 1)];
            }
        }
        if (best_len == 0) {
            insert(i);
            ++i;
            continue;
        }
        put_literals(o, data + literal_start, i - literal_start);
        put_match(o, best_dist, best_len);
        // Positions inside the match are entered too, so that later data can refer to them.
        for (u32 k = 0; k < best_len; ++k)
            insert(i + k);
        i += best_len;
        literal_start = i;
    }
    put_literals(o, data + literal_start, n - literal_start);
    // 05 begins none of the tokens, which is how the decoder's loop comes to stop here.
    o.push_back(0x05);
    o.push_back(0xFA);
    put_be(o, font_stream_adler32(data, size), 4);
    return true;
}

// On failure *out may already hold part of the output, so it counts only when the answer is true.
bool decompress_font_stream(const u8* data, size_t size, std::vector<u8>* out)
{
    if (out == nullptr || data == nullptr || size < 16 + 6)
        return false;
    if (read_be(data, 4) != 0x57BC0000u || read_be(data + 4, 4) != 0)
        return false;
    const u32 total = read_be(data + 8, 4);
    std::vector<u8>& o = *out;
    o.clear();
    // Limits what a large size in the header can reserve before a single token has been decoded.
    o.reserve(std::min<size_t>(total, size * 64));
    const u8* p = data + 16;
    const u8* end = data + size;
    auto need = [&](size_t bytes) { return size_t(end - p) >= bytes; };
    auto copy_match = [&](u32 dist, u32 len) {
        if (dist > o.size() || o.size() + len > total)
            return false;
        const size_t from = o.size() - dist;
        // Copies byte by byte because source and target may overlap: distance 1 with length 5
        // repeats the last byte five times, reading bytes this loop has just added.
        for (u32 k = 0; k < len; ++k)
            o.push_back(o[from + k]);
        return true;
    };
    // Advances p itself, past header and bytes; after copy_match the branch has to do it.
    auto copy_literal = [&](u32 header, u32 len) {
        if (!need(header + size_t(len)) || o.size() + len > total)
            return false;
        o.insert(o.end(), p + header, p + header + len);
        p += header + len;
        return true;
    };
    while (need(1)) {
        const u8 t = p[0];
        // Tested from the highest range down, so each branch needs only its lower bound.
        if (t >= 0x80) {
            if (!need(2) || !copy_match(u32(p[1]) + 1, u32(t) - 0x80 + 1))
                return false;
            p += 2;
        } else if (t >= 0x40) {
            if (!need(3) || !copy_match(read_be(p, 2) - 0x4000 + 1, u32(p[2]) + 1))
                return false;
            p += 3;
        } else if (t >= 0x20) {
            if (!copy_literal(1, u32(t) - 0x20 + 1))
                return false;
        } else if (t >= 0x18) {
            if (!need(4) || !copy_match(read_be(p, 3) - 0x180000 + 1, u32(p[3]) + 1))
                return false;
            p += 4;
        } else if (t >= 0x10) {
            if (!need(5) || !copy_match(read_be(p, 3) - 0x100000 + 1, read_be(p + 3, 2) + 1))
                return false;
            p += 5;
        } else if (t >= 0x08) {
            if (!need(2) || !copy_literal(2, read_be(p, 2) - 0x0800 + 1))
                return false;
        } else if (t == 0x07) {
            if (!need(3) || !copy_literal(3, read_be(p + 1, 2) + 1))
                return false;
        } else if (t == 0x06) {
            // The compressor does not write this form or the 04 one; both carry a full three-byte
            // distance with no base to subtract.
            if (!need(5) || !copy_match(read_be(p + 1, 3) + 1, u32(p[4]) + 1))
                return false;
            p += 5;
        } else if (t == 0x04) {
            if (!need(6) || !copy_match(read_be(p + 1, 3) + 1, read_be(p + 4, 2) + 1))
                return false;
            p += 6;
        } else {
            // Any other byte ends the loop, and the check below decides whether it was the end
            // mark.
            break;
        }
    }
    if (!need(6) || p[0] != 0x05 || p[1] != 0xFA || o.size() != total)
        return false;
    return read_be(p + 2, 4) == font_stream_adler32(o.data(), o.size());
}

} // namespace tarnel::tool
