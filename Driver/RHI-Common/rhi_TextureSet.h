// Texture sets (kind TextureSet 62) and the shared depth-stencil and sampler states: objects
// shared by value and reference counted.
//
// Contract: acquire_texture_set answers the live set whose count and first count texture
// handles equal the descriptor's (slot names are not compared; the set keeps the names of its
// first acquire), raising its count, or makes a new set; a count of 0 answers InvalidHandle, a
// count above 16 is reported and taken as 16. Every acquire is paired with one release; the
// release that brings the count to 0 frees the set. Releasing InvalidHandle logs "attempt to
// release non-acquired handle %08X, ignoring\n" on "rhi.TextureSet". rebind_named_texture puts a
// texture into the first slot of that name of every set; sets are still matched against the
// textures they were acquired with; a destroyed texture leaves every set (forget_texture). The
// state caches match descriptors byte for byte (sampler descriptors over their first count
// slots), create through rhi_States.h and destroy at the last release; a failed creation is not cached; releasing a handle the cache does not hold does
// nothing. Main thread only; the TextureSet pool takes its own lock.
#pragma once
#include "Core/base/ShortName.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_States.h"

namespace tarnel::rhi {

inline constexpr u32 MaxTextureSetSlots = 16;

struct TextureSetDesc {
    u32 count = 0;
    Handle texture[MaxTextureSetSlots] = {InvalidHandle, InvalidHandle, InvalidHandle, InvalidHandle,
                                          InvalidHandle, InvalidHandle, InvalidHandle, InvalidHandle,
                                          InvalidHandle, InvalidHandle, InvalidHandle, InvalidHandle,
                                          InvalidHandle, InvalidHandle, InvalidHandle, InvalidHandle};
    ShortName name[MaxTextureSetSlots];
};

struct TextureSet : TextureSetDesc {
    u32 ref_count = 0;
};

Handle acquire_texture_set(const TextureSetDesc& desc);
void release_texture_set(Handle h);
void rebind_named_texture(u32 name_hash, Handle texture);
// A texture destroyed leaves every live set (destroy_texture calls this): its slots are empty
// from then on and draw with no texture, so no set keeps the handle past the texture's release
// and hands it to the pool once another texture took the slot.
void forget_texture(Handle texture);
// The set of a live handle, or null.
TextureSet* texture_set(Handle h);
// Live sets.
u32 texture_set_count();

// Shared states: one state per description on the device attached when it was made (a process
// that changes its device gets new states on the new one), counted per acquire.
Handle acquire_depth_stencil_state(const DepthStencilStateDesc& desc);
void release_depth_stencil_state(Handle h);
Handle acquire_sampler_state(const SamplerStateDesc& desc);
void release_sampler_state_shared(Handle h);
// Reference count of a cached state handle; 0 when the cache does not hold it.
u32 shared_state_ref_count(Handle h);

} // namespace tarnel::rhi
