// The packet record itself: what a packet holds before anything is drawn from it. It sits in the
// base render library, so code that fills packets (materials, the package builder's writers) links
// without the frame library that submits them.
#include "Driver/RHI-Common/rhi_Packet.h"

namespace tarnel::rhi {

Packet::Packet()
{
    words[0] = words[1] = 0;
    for (Handle& h : streams)
        h = InvalidHandle;
    index_buffer = pipeline_state = depth_stencil_state = sampler_state = texture_set = InvalidHandle;
    for (u32 i = 0; i < MaxPacketConstBuffers; ++i)
        vertex_const_buffers[i] = fragment_const_buffers[i] = InvalidHandle;
    scissor[0] = scissor[1] = scissor[2] = scissor[3] = 0;
    word = 0;
    reset();
}

void Packet::reset()
{
    words[0] = words[1] = 0;
    stream_count = 0;
    for (Handle& h : streams)
        h = InvalidHandle;
    base_vertex = 0;
    first_index = 0;
    layout_override = 0;
    index_buffer = pipeline_state = depth_stencil_state = sampler_state = texture_set = InvalidHandle;
    vertex_const_buffer_count = fragment_const_buffer_count = 0;
    for (u32 i = 0; i < MaxPacketConstBuffers; ++i)
        vertex_const_buffers[i] = fragment_const_buffers[i] = InvalidHandle;
    primitive_type = primTriangleList;
    primitive_count = 0;
    instance_count = 0;
    flags = 0;
    cull_mode = 1;
    marker = nullptr;
}

} // namespace tarnel::rhi
