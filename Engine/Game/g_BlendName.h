// game::BlendName: the item texts of the blend-mode enum "Blending" that the billboard parts'
// descriptions hold. Header only and free of dependencies, so that the material enum
// registration (which registers "Blending") takes its item names from here without linking the
// game parts.
#pragma once
#include "Core/base/Types.h"

namespace tarnel::game {

enum BlendMode : u32 {
    BlendOpaque = 1,
    BlendAlpha = 2,
    BlendAdditive = 4,
};

// "Opaque" 1, "Alpha" 2, "Additive" 4; "<unknown>" for any other value. The texts are static.
constexpr const char* BlendName(u32 mode)
{
    switch (mode) {
    case BlendOpaque: return "Opaque";
    case BlendAlpha: return "Alpha";
    case BlendAdditive: return "Additive";
    default: return "<unknown>";
    }
}

} // namespace tarnel::game
