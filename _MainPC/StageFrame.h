#pragma once

// What the game's stages share in drawing a frame: the window's viewport, the fixed-step clock
// and the scene's default pass.

#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_Packet.h"

namespace tarnel::cam {
class Camera;
}

namespace tarnel::vesk {

// The window's client area as x, y, width, height; at least 1 x 1 while the window has none.
void client_viewport(u32 out[4]);

// In the fixed-step mode: queues one step of the given length while the clock is frozen and none
// is queued yet.
void queue_fixed_step(f32 seconds);

// Collects the camera's "default" pass and submits it to the list, the opaque packets first;
// extra (when given) submits more to the open list after the opaque packets.
void submit_default_pass(rhi::Handle list, cam::Camera& camera, Array<rhi::Packet>& opaque,
                         Array<rhi::Packet>& blended, void (*extra)(rhi::Handle list) = nullptr);

} // namespace tarnel::vesk
