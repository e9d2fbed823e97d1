// How the render pipeline reaches the omni-light, decal and vanish-effect parts: one pipeline
// hook per part in its slot, so that registration and the G-buffer hand-over keep that order.
//
// Contract: ProvideLightPartClasses registers the three description types and installs the
// hooks; the pipeline's init then registers "drp.OmniLight", "drp.Decal" and "drp.VanishFX" with
// the game world at the default priority (1000), in that order; each G-buffer (re)creation hands
// the depth and normal targets to the omni lights (depth first) and the depth target to the
// decals; the "decals" pass draws the decals and the "lighting" pass the omni lights. The vanish
// effects are drawn by the render client (drp::VanishFX::render). Calling it again installs the
// same hooks again. Main thread only.
#pragma once

namespace tarnel::drp {

void ProvideLightPartClasses();

} // namespace tarnel::drp
