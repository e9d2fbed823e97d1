// Compression dispatch over liblzf and liblz4.
#include "Core/io/io_Decompress.h"

#include <climits>
#include <liblzf/lzf.h>
#include <lz4.h>

namespace tarnel::io {

// Routes each call to LZF or LZ4 by kind and folds the libraries' different error results into one
// convention: false from decompress, 0 from the other two. A writer sizes its buffer with
// compress_bound and fills it with compress; the reader has to know the exact unpacked length. The
// stored kind lands in the default cases and is refused.
bool decompress(u32 kind, const void* src, u32 src_len, void* dst, u32 dst_len)
{
    if (!src || !dst || !src_len || !dst_len)
        return false;
    switch (kind) {
    case CompressionLzf: {
        const unsigned int n = lzf_decompress(src, src_len, dst, dst_len);
        return n != 0 && n == dst_len;
    }
    case CompressionLz4: {
        // LZ4 takes lengths as int, so larger values would turn negative in the casts.
        if (src_len > u32(INT_MAX) || dst_len > u32(INT_MAX))
            return false;
        const int n =
            LZ4_decompress_safe(static_cast<const char*>(src), static_cast<char*>(dst), int(src_len), int(dst_len));
        // The sign is tested first, since a negative error code would become a large u32.
        return n > 0 && u32(n) == dst_len;
    }
    default: return false;
    }
}

u32 compress_bound(u32 kind, u32 src_len)
{
    switch (kind) {
    // For 3200 bytes this gives 3200 + 100 + 16 = 3316.
    case CompressionLzf:
        // Incompressible data grows by one control byte per 32 literals.
        return src_len + src_len / 32 + 16;
    case CompressionLz4: return src_len > u32(LZ4_MAX_INPUT_SIZE) ? 0 : u32(LZ4_compressBound(int(src_len)));
    default: return 0;
    }
}

u32 compress(u32 kind, const void* src, u32 src_len, void* dst, u32 dst_cap)
{
    if (!src || !dst || !src_len || !dst_cap)
        return 0;
    switch (kind) {
    case CompressionLzf: return lzf_compress(src, src_len, dst, dst_cap);
    case CompressionLz4: {
        if (src_len > u32(LZ4_MAX_INPUT_SIZE))
            return 0;
        // Lowering the capacity only tells LZ4 about less room than there is, so clamping can't
        // cause an overrun.
        const int cap = dst_cap > u32(INT_MAX) ? INT_MAX : int(dst_cap);
        const int n = LZ4_compress_default(static_cast<const char*>(src), static_cast<char*>(dst), int(src_len), cap);
        return n > 0 ? u32(n) : 0;
    }
    default: return 0;
    }
}

} // namespace tarnel::io
