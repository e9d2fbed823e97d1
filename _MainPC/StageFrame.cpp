#include "_MainPC/StageFrame.h"

#include "Core/app/g_TimeLine.h"
#include "Core/base/CoreObject.h"
#include "Core/log/Log.h"
#include "Driver/RHI-Common/rhi_Present.h"
#include "Driver/RHI-Common/rhi_RenderScene.h"
#include "Core/base/ShortName.h"
#include "Engine/Visualization30/cam_Camera.h"
#include "Engine/Visualization30/drp_RenderPipeline.h"
#include "Engine/Visualization30/v3_VisualWorld3D.h"

namespace tarnel::vesk {

void client_viewport(u32 out[4])
{
    i32 w = 0, h = 0;
    core::core().client_size(1, &w, &h);
    out[0] = 0;
    out[1] = 0;
    out[2] = w > 0 ? u32(w) : 1u;
    out[3] = h > 0 ? u32(h) : 1u;
}

void queue_fixed_step(f32 seconds)
{
    TimeLine& clock = core::timeline();
    if (clock.is_frozen() && clock.queued_step() <= 1e-6f)
        clock.step(seconds);
}

void draw_stage_frame(drp::RenderPipeline& pipeline, cam::Camera& camera, drp::RenderClient& client, bool queue_step,
                      f32 step_seconds)
{
    if (queue_step) {
        queue_fixed_step(step_seconds);
        // On the frozen clock the main loop runs a queued step in a frame of its own right after
        // this one, and that frame draws the step: this frame's picture, the state of the step
        // before, would be covered at once. Only the steps' frames are drawn, half the frames of a
        // stepped stage; once the steps are done (held) every frame draws again.
        const TimeLine& clock = core::timeline();
        if (clock.is_frozen() && clock.queued_step() > 1e-6f)
            return;
    }
    u32 view[4];
    client_viewport(view);
    pipeline.render(camera, view, client);
    rhi::present();
}

void note_held_frame(const char* channel, i32 fixed_steps, i32 steps_done, i32* shown_at)
{
    if (fixed_steps <= 0 || steps_done != fixed_steps || *shown_at == steps_done)
        return;
    *shown_at = steps_done;
    log::note(channel, "held frame shown after %d fixed steps\n", steps_done);
}

void resize_stage(drp::RenderPipeline& pipeline, cam::Camera& camera, f32 horz_fov)
{
    pipeline.invalidate_targets();
    camera.set_horz_fov(horz_fov);
}

void submit_default_pass(rhi::Handle list, cam::Camera& camera, Array<rhi::Packet>& opaque, Array<rhi::Packet>& blended,
                         void (*extra)(rhi::Handle list))
{
    static const ShortName pass("default");
    viz3::VisualWorld3D::instance().collect(pass, camera, &opaque, &blended);
    u32 view[4];
    client_viewport(view);
    rhi::begin_packet_list(list, view);
    rhi::submit_packets(list, opaque.data(), opaque.count());
    if (extra != nullptr)
        extra(list);
    rhi::submit_packets(list, blended.data(), blended.count());
    rhi::end_packet_list(list);
}

} // namespace tarnel::vesk
