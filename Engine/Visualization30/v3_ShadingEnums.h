// The shading-option enums of the visualisation layer, registered with the reflection's enum
// registry so that reflected enum members hold them by item name, and the name functions that
// turn a value back into its item name.
//
// Contract: register_shading_enums registers "VisualizationType", "Lighting", "Blending", "Bump",
// "Reflection", "Detail", "Overbright", "AlphaUsage", "ColorCorrection", "TextureAnimation" and
// "VarType", in this order, each with its items in listing order; an enum whose name is already
// registered is skipped whole, so a second call changes nothing. The name functions answer the
// registered item text of a value, "<unknown>" for a value no item has; their texts are static.
// Call it at start-up from the main thread, before any description takes its defaults.
#pragma once
#include "Core/base/Types.h"
#include "Engine/Game/g_BlendName.h"

namespace tarnel::viz3 {

void register_shading_enums();

const char* lighting_name(u32 value);
const char* reflection_name(u32 value);
const char* bump_name(u32 value);
const char* alpha_usage_name(u32 value);
const char* overbright_name(u32 value);
const char* detail_name(u32 value);
const char* color_correction_name(u32 value);
const char* texture_animation_name(u32 value);

} // namespace tarnel::viz3
