// Vertex and index buffers (kinds VertexBuffer 11 and IndexBuffer 12).
//
// Contract: usageDynamic buffers own a device buffer with CPU write access and are rewritten by
// mapping with discard; usageStatic and usageDefault buffers take a range of the "VB" or "IB"
// paged heap (rhi_PagedBufferHeap.h), a default one may be rewritten as a whole. Creation
// answers InvalidHandle for size 0 (reported "desc.size"), a refused device buffer ("FAILED to
// create vertex-buffer:\n%s\n" / "index-buffer" on "DX11"), a heap that cannot place the range
// and a full pool, releasing whatever it made. Misuse (writing a static buffer, mapping a heap
// buffer, writing or destroying a mapped one) is reported; a handle that does not resolve
// changes nothing. Maps and updates go through the immediate context; binds into the context
// given. Main thread only; only the pools lock.
#pragma once
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_PagedBufferHeap.h"

namespace tarnel::d3d {
class DeviceContext;
}

namespace tarnel::rhi {

enum BufferUsage : u32 { usageDefault = 0, usageStatic = 1, usageDynamic = 2 };

struct BufferDesc {
    BufferDesc() = default;
    BufferDesc(u32 size_, u32 stride_) : size(size_), stride(stride_) {}

    u32 size = 0;
    // Vertex buffers: the vertex stride (carried only). Index buffers: 4 for 32-bit indices,
    // anything else 16-bit.
    u32 stride = 0;
    const void* initial_data = nullptr;
    u32 usage = usageDefault;
};

struct VertexBufferDX11 {
    u32 size = 0;
    d3d::Buffer* buffer = nullptr; // own buffer of a dynamic buffer
    u32 usage = usageDefault;
    BufferRange range;
    bool is_mapped = false;
};

struct IndexBufferDX11 {
    u32 size = 0;
    u32 format = 0; // device format code: R32_UInt or R16_UInt
    d3d::Buffer* buffer = nullptr;
    u32 usage = usageDefault;
    BufferRange range;
    bool is_mapped = false;
};

Handle create_vertex_buffer(const BufferDesc& desc);
Handle create_index_buffer(const BufferDesc& desc);
void destroy_vertex_buffer(Handle h);
void destroy_index_buffer(Handle h);
// Rewrites [offset, offset + size) of a dynamic buffer, or all of a default one; a range past
// the end writes nothing.
void write_vertex_buffer(Handle h, const void* data, u32 offset, u32 size);
// Dynamic buffers only: address of byte offset of the freshly discarded buffer, or null.
void* map_vertex_buffer(Handle h, u32 offset);
void* map_index_buffer(Handle h, u32 offset);
void unmap_vertex_buffer(Handle h);
void unmap_index_buffer(Handle h);

// The pool objects (null for a handle that does not resolve).
VertexBufferDX11* vertex_buffer(Handle h);
IndexBufferDX11* index_buffer(Handle h);
// Pool capacities, for device attachment.
void set_vertex_buffer_capacity(u32 count);
void set_index_buffer_capacity(u32 count);

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {
void bind_vertex_buffer(Handle h, u32 input_slot, u32 offset, u32 stride, d3d::DeviceContext* context);
void bind_index_buffer(Handle h, u32 offset, d3d::DeviceContext* context);
} // namespace tarnel::rhi::dx11
