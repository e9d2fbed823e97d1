// Render resource handles: the 32-bit value every render object is known by.
//
// Layout: slot index in bits 0-19, generation in bits 20-23, kind code in bits 24-31; all ones
// is the invalid handle. The kind codes below are the only ones a pool hands out. Pure values,
// any thread.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::rhi {

using Handle = u32;
inline constexpr Handle InvalidHandle = 0xFFFFFFFFu;
inline constexpr u32 handleIndexMask = 0xFFFFFu;

enum ResourceKind : u32 {
    kindVertexBuffer = 11,
    kindIndexBuffer = 12,
    kindConstBuffer = 22,
    kindDrawConstBuffer = 23,
    kindTexture = 31,
    kindRenderPipelineState = 41,
    kindSamplerState = 42,
    kindDepthStencilState = 43,
    kindRenderScene = 51,
    kindCommandList = 52,
    kindPacketList = 61,
    kindTextureSet = 62,
};

inline constexpr u32 handle_index(Handle h)
{
    return h & handleIndexMask;
}
inline constexpr u32 handle_generation(Handle h)
{
    return (h >> 20) & 0xFu;
}
inline constexpr u32 handle_kind(Handle h)
{
    return h >> 24;
}

// Name of a kind code ("VertexBuffer", ...), "<unknown>" for any other code.
const char* resource_type_name(u32 kind);
// True when the handle's kind byte is one of the twelve kind codes; index and generation are
// not checked (so false for InvalidHandle).
bool IsValidHandle(Handle h);

} // namespace tarnel::rhi
