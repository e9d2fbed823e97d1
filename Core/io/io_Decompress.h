// Block compression by kind: 1 LZF, 4 LZ4 (block format, no frame); 0 means stored and is
// handled by the callers themselves.
//
// Contract: io::decompress fills exactly dst_len bytes or fails: a corrupt block, an unknown
// kind (0 included) or a block that decodes to any other length answers false, and the caller
// must not use dst then. Nothing here logs or allocates; any thread may call.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::io {

enum CompressionKind : u32 {
    CompressionStored = 0,
    CompressionLzf = 1,
    CompressionLz4 = 4,
};

bool decompress(u32 kind, const void* src, u32 src_len, void* dst, u32 dst_len);
// The most bytes src_len packed bytes of LZF or LZ4 can decode to: one LZ4 length byte stands for
// at most 255 bytes (an LZF reference of three bytes for 264). A reader holds the unpacked size a
// file claims to this before it allocates for it.
constexpr u64 unpack_bound(u32 src_len)
{
    return u64(src_len) * 255u + 64u;
}

// The writers' side: the largest packed size of src_len bytes for a kind (0 for an unknown kind).
u32 compress_bound(u32 kind, u32 src_len);
// Packs src into dst; answers the packed size, or 0 when the kind is unknown or the packed form
// does not fit dst_cap (LZF gives up on data it cannot make smaller than dst_cap).
u32 compress(u32 kind, const void* src, u32 src_len, void* dst, u32 dst_cap);

} // namespace tarnel::io
