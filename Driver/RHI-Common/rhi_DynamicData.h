// rhi::DynamicData: per-frame geometry memory, a ring of equally sized dynamic vertex buffers
// (and index buffers beside it), one buffer per frame in turn, so that the buffer written in a
// frame is not one the GPU may still read from an earlier frame.
//
// Contract: init makes the rings once (buffer_count > 1); a buffer the device refuses leaves
// its slot empty and init answers false. The first allocation or base query of a frame maps
// the current slots with discard; alloc_vertices bumps the current vertex slot's used bytes to
// the next multiple of the stride and answers that offset, or -1 (logged "failed to alloc %s
// bytes, consider increasing vertex_mem_size\n" on "rhi.DynamicData") when offset + size does
// not stay below the slot's size. next_frame unmaps the mapped current slots and moves each to
// the next slot; a ring not mapped in the frame stays where it is. Use before init is reported.
// The process-wide instance is dynamic_data(). Main thread only; nothing is locked.
#pragma once
#include "Core/base/Array.h"
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::rhi {

class DynamicData {
public:
    struct Slot {
        Handle buffer = InvalidHandle;
        u32 size = 0;
        u8* base = nullptr; // mapped address, null while unmapped
        u32 used = 0;
    };

    DynamicData();
    ~DynamicData();
    DynamicData(const DynamicData&) = delete;
    DynamicData& operator=(const DynamicData&) = delete;

    bool init(u32 vertex_mem_size, u32 index_mem_size, u32 buffer_count);
    Handle vertex_buffer() const;
    // Mapped base of the current vertex slot, mapping first; null when it cannot be mapped.
    u8* vertex_base();
    // Byte offset, a multiple of stride (stride > 0), or -1 when the slot has no room. An
    // allocation in the mapped current slot is made here; the first of a frame (which maps), a
    // full slot and a bad stride go to the checked path.
    i32 alloc_vertices(u32 size, u32 stride)
    {
        if (stride > 0 && _vertex_slot < _vertex.count()) {
            Slot& v = _vertex.data()[_vertex_slot];
            const u64 offset = (u64(v.used) + stride - 1) / stride * stride;
            if (v.base != nullptr && offset + size < v.size) {
                v.used = u32(offset + size);
                return i32(offset);
            }
        }
        return alloc_vertices_checked(size, stride);
    }
    void ensure_mapped();
    void next_frame();

    bool is_inited() const { return _DynDataInited; }
    u32 current_vertex_slot() const { return _vertex_slot; }
    u32 current_index_slot() const { return _index_slot; }
    const Slot* vertex_slot(u32 i) const { return _vertex.at(i); }
    const Slot* index_slot(u32 i) const { return _index.at(i); }
    u32 slot_count() const { return _vertex.count(); }
    // Destroys the buffers and forgets everything (tools and tests).
    void shutdown();

private:
    i32 alloc_vertices_checked(u32 size, u32 stride);

    Array<Slot> _vertex;
    Array<Slot> _index;
    u32 _vertex_slot = 0;
    u32 _index_slot = 0;
    bool _DynDataInited = false;
};

DynamicData& dynamic_data();

} // namespace tarnel::rhi
