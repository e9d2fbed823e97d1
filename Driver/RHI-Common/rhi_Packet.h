// Render packets: one draw with all its state, recorded into a packet list of a render scene
// (rhi_RenderScene.h), and the command-list operations beneath them.
//
// Contract: submission compares each packet with what its packet list has bound and issues only
// changed pipeline, depth-stencil, sampler, cull and texture-set state; the command list binds
// vertex streams, index buffer and rasterizer state at the draw and only when they changed, and
// sets all sixteen const-buffer slots at a draw when a slot changed since the list's last draw
// set them (at every draw of an immediate list, whose context is the device's own). Packets are
// not kept. A packet of zero primitives records nothing. Counts a caller gives are never read
// past their arrays: a stream count above 4, const-buffer counts above 8 and texture sets of
// more than 16 slots are reported and clamped; a cull mode above 2 is reported and taken as 1;
// a packet without a pipeline state is reported and skipped; one marked packetIncomplete is
// skipped with the per-draw pool's warning (once a frame). Const buffers upload through the
// list's updater context the first time they are bound in a frame, and through the list itself
// when a draw of the frame has bound them already, so every draw sees the values set when it
// was submitted (rhi_ConstBuffer.h). Rasterizer states come from one cache keyed by the raster
// key byte; entries live until release_draw_objects. The device seam has no annotation
// interface: markers cost nothing and record nothing. Main thread only; nothing is locked.
#pragma once
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::d3d {
class RasterizerState;
}

namespace tarnel::rhi {

inline constexpr u32 MaxPacketStreams = 4;
inline constexpr u32 MaxPacketConstBuffers = 8;

enum PrimitiveType : u32 { primTriangleList = 1, primUndrawable = 2, primTriangleStrip = 3, primLineList = 4 };
// packetIncomplete: a per-draw const buffer of the packet could not be had; it draws nothing.
enum PacketFlag : u32 { packetScissor = 2, packetWireframe = 4, packetIncomplete = 8 };

struct Packet {
    u32 words[2];
    u32 stream_count;
    Handle streams[MaxPacketStreams];
    u32 base_vertex;
    u32 first_index;
    u32 layout_override;
    Handle index_buffer;
    Handle pipeline_state;
    Handle depth_stencil_state;
    Handle sampler_state;
    u32 vertex_const_buffer_count;
    Handle vertex_const_buffers[MaxPacketConstBuffers];
    u32 fragment_const_buffer_count;
    Handle fragment_const_buffers[MaxPacketConstBuffers];
    Handle texture_set;
    u32 primitive_type;
    u32 primitive_count;
    u32 instance_count;
    u32 scissor[4];
    u32 flags;
    u32 cull_mode; // 0 none, 1 back faces, 2 front faces
    const char* marker;
    u32 word; // not read here

    // Every handle invalid, scissor cleared, then reset.
    Packet();
    // Every field to its default except the scissor rectangle (and the trailing word).
    void reset();
};

void submit_packets(Handle list, const Packet* packets, u32 count);
void submit_packet(Handle list, const Packet& packet);

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {

// Command-list operations; each takes the command-list handle first and does nothing for a
// handle that does not resolve.
void set_pipeline_state(Handle cl, Handle pipeline_state, u32 layout_override);
void set_vertex_stream(Handle cl, Handle vertex_buffer, u32 stream);
void set_index_buffer(Handle cl, Handle index_buffer);
void set_sampler_state(Handle cl, Handle sampler_state);
void set_depth_stencil_state(Handle cl, Handle depth_stencil_state);
void set_cull_mode(Handle cl, u32 mode);
// 1 solid, 2 wireframe.
void set_fill_mode(Handle cl, u32 mode);
// x, y, width, height; all zero turns scissor off.
void set_scissor(Handle cl, const u32 rect[4]);
void set_vertex_const_buffer(Handle cl, u32 index, Handle const_buffer);
void set_fragment_const_buffer(Handle cl, u32 index, Handle const_buffer);
void set_texture(Handle cl, u32 slot, Handle texture);
void draw(Handle cl, u32 primitive_type, u32 count, u32 first_vertex);
void draw_indexed(Handle cl, u32 primitive_type, u32 count, u32 base_vertex, u32 first_index);
void draw_instanced(Handle cl, u32 primitive_type, u32 instances, u32 count, u32 first_vertex);
void draw_indexed_instanced(Handle cl, u32 primitive_type, u32 instances, u32 count, u32 base_vertex, u32 first_index);
void begin_marker(Handle cl, const char* format, ...) __attribute__((format(printf, 2, 3)));
void end_marker(Handle cl);

// Vertex or index count of count primitives of a type (0 for a type this device cannot draw).
u32 primitive_vertex_count(u32 primitive_type, u32 count);
// The cached rasterizer state of a raster key (bits 0-2 cull, bit 3 scissor, bit 4
// wireframe), made on first use; null when the device refuses it (tried again next time).
d3d::RasterizerState* get_raster_state(u8 key);
// Releases the cached rasterizer states.
void release_draw_objects();

} // namespace tarnel::rhi::dx11
