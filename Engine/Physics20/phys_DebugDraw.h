// Physics debug drawing, the engine side: where the drawer's line vertices go and the hook that
// turns one frame's lines into a draw.
//
// Contract: the drawer (the world's, while it is started) writes 16-byte line vertices into a
// LineVertexMemory, by default the render interface's per-frame dynamic vertex memory, and at
// the frame's flush hands one DebugLineBatch (a line list over every vertex written since the
// last flush) to the installed hook, which sets up the line pipeline and submits the packet. No
// hook: flush submits nothing. Main thread only.
#pragma once
#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::phys {

// One line vertex: position in engine units and colour (red in bits 0-7 ... alpha in 24-31).
struct LineVertex {
    float x, y, z;
    u32 color;
};
static_assert(sizeof(LineVertex) == 16, "line vertices are 16 bytes");

// Per-frame vertex memory.
class LineVertexMemory {
public:
    virtual ~LineVertexMemory() = default;
    // Byte offset of size bytes, a multiple of 16, or -1 when there is no room.
    virtual i32 alloc(u32 size) = 0;
    // Mapped address of offset 0, or null.
    virtual u8* base() = 0;
    // The vertex buffer the offsets refer to.
    virtual rhi::Handle buffer() = 0;
};

// The render interface's dynamic vertex memory (no room while it is not initialised).
LineVertexMemory* dynamic_line_memory();

// A line list of primitive_count lines from vertex base_vertex of vertex_buffer.
struct DebugLineBatch {
    Matrix4 view_projection;
    rhi::Handle list = rhi::InvalidHandle;
    rhi::Handle vertex_buffer = rhi::InvalidHandle;
    u32 base_vertex = 0;
    u32 primitive_count = 0;
};

using DebugLineHook = void (*)(const DebugLineBatch& batch, void* context);
// Installs the hook (null removes it).
void set_debug_line_hook(DebugLineHook hook, void* context);

} // namespace tarnel::phys
