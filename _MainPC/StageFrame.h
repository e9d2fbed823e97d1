// What the executable's test stages share in drawing a frame: the window's viewport, the
// fixed-step clock, the frame itself and the resize, and the scene's default pass. Main thread.
#pragma once

#include "Core/base/Array.h"
#include "Core/base/Types.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_Packet.h"

namespace tarnel::cam {
class Camera;
}
namespace tarnel::drp {
class RenderClient;
class RenderPipeline;
} // namespace tarnel::drp

namespace tarnel::vesk {

// The window's client area as x, y, width, height; at least 1 x 1 while the window has none.
void client_viewport(u32 out[4]);

// In the fixed-step mode: queues one step of the given length while the clock is frozen and none
// is queued yet.
void queue_fixed_step(f32 seconds);

// One frame of a stage: in the fixed-step mode (queue_step) the next step queued, the pipeline's
// passes for the client over the window's viewport, the frame presented. A frame on the frozen
// clock that has queued a step draws nothing: the step's own frame, which follows it in the same
// turn of the main loop, does.
void draw_stage_frame(drp::RenderPipeline& pipeline, cam::Camera& camera, drp::RenderClient& client, bool queue_step,
                      f32 step_seconds);

// Once a stage holds at its fixed steps, the line a test waits on before it looks at the window:
// "held frame shown after <n> fixed steps", once for each hold, after the first frame drawn and
// presented at it (the hold's own line comes from the update, before that frame is drawn).
// shown_at keeps the step count of the last hold said.
void note_held_frame(const char* channel, i32 fixed_steps, i32 steps_done, i32* shown_at);

// After a resize: the pipeline's targets made anew and the camera's angle set again (the camera
// keeps the aspect it was given until then).
void resize_stage(drp::RenderPipeline& pipeline, cam::Camera& camera, f32 horz_fov);

// Collects the camera's "default" pass and submits it to the list, the opaque packets first;
// extra (when given) submits more to the open list after the opaque packets.
void submit_default_pass(rhi::Handle list, cam::Camera& camera, Array<rhi::Packet>& opaque, Array<rhi::Packet>& blended,
                         void (*extra)(rhi::Handle list) = nullptr);

} // namespace tarnel::vesk
