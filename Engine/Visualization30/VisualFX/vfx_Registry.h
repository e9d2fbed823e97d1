// The registries of effect component types (by type name) and of effect descriptions (by uid).
//
// Contract: component registries are fixed tables (128 emitters, 128 effectors, 16 renderers)
// keyed by the type name's hash; a second registration of a name replaces the first, a full table
// loses the registration silently. Descriptions come from configuration files whose root holds
// "effect" nodes with a "uid"; the trees that hold at least one stay alive until
// clear_effect_descriptions (process end); a later description of a uid replaces the earlier.
// Files are taken in name order, so the later file wins. Main thread only.
#pragma once
#include "Core/base/ShortName.h"
#include "Engine/Visualization30/VisualFX/vfx_Component.h"

namespace tarnel::vfx {

using EmitterFactory = Emitter* (*)();
using EffectorFactory = Effector* (*)();
using RendererFactory = Renderer* (*)();

void register_emitter(const ShortName& type, EmitterFactory factory);
void register_effector(const ShortName& type, EffectorFactory factory);
void register_renderer(const ShortName& type, RendererFactory factory);

// Null when the type is not registered; a new emitter is given its effect, the first-step flag,
// the host-space flag and its defaults.
Emitter* create_emitter(const ShortName& type, Effect* effect, bool host_space);
Effector* create_effector(const ShortName& type, Effect* effect);
Renderer* create_renderer(const ShortName& type);

// Every built-in emitter, effector and renderer type, in the visual world's order.
void register_types();
// What the visual world's start does for effects: the pool of pool_bytes, then the types.
void register_particle_types(u32 pool_bytes);

// Reads the "effect" nodes of every file matching the pattern (archive slot first, then disk);
// the number of descriptions registered.
u32 register_effects_from_config(const char* pattern);
// The description of a uid, or null.
const da::Node* find_effect_description(const ShortName& uid);
// Loads the description of that uid into the effect; false (logged, effect unchanged) when no
// description has it.
bool load_effect_by_type(Effect& effect, const ShortName& uid);
void clear_effect_descriptions();

// Writes an effect's description as an "effect" child of the node, with its uid.
bool write_effect_description(da::Tree* tree, u32 parent_id, const char* uid, const Effect& effect);

} // namespace tarnel::vfx
