// Const buffers (kind ConstBuffer 22): one const-buffer slot (0-7) of one shader stage, with a
// CPU shadow copy on "VidMem" that goes to the GPU when a dirty buffer is bound.
//
// Contract: create_const_buffer answers a buffer of reg_cnt 16-byte registers (zeroed) for a stage's
// slot, or InvalidHandle when the pool is full, the slot is not below 8, the register count is 0
// (logged "zero reg.count" and reported) or the device refuses the buffer ("FAILED to create
// const-buffer:\n%s\n" on "DX11"); a failed creation keeps no pool entry, so nothing can later
// bind a buffer without storage or slot. Writes touch only the shadow copy and refuse (false)
// anything past the last register. bind_const_buffer uploads a dirty shadow copy on the given
// context and stores the buffer at its slot of the eight-entry array; it never writes outside
// the array. Command lists bind through the four-argument form: the first upload of a buffer in
// a frame goes through the updater context (whose commands run before every draw of the
// frame), an upload of a buffer that this frame has bound already goes through the recording
// context at the bind, so each draw sees the values written before it was submitted. Each bind
// stamps the buffer with the frame counter, which frame execution advances. The ring storage is
// reserved from "VidMem" at device attachment and not used otherwise.
//
// Per-draw const buffers (kind DrawConstBuffer 23) carry the values one packet alone draws with
// (the Unique scope of a material: a mesh's world matrix, a light's colour). Each is a block of
// registers on "VidMem" and an entry of its own pool (65,536 entries by default, the device
// configuration's "max_draw_const_buffer_count"), no device object: every per-draw block of one
// stage, slot and size shares one device buffer, which takes the
// block's values when a draw binds it and does not already hold them (from this block, or from
// another whose values were the same, byte for byte): the registers the block's
// writes reached and those earlier blocks left other than zero there (the rest are zero in both). The same writes and
// destroy_const_buffer serve both kinds. A full per-draw pool answers InvalidHandle with its
// warning; the packet then carries packetIncomplete and submission skips it, saying the
// warning again at most once a frame (say_draw_const_buffers_full). Main thread only.
#pragma once
#include "Driver/RHI-Common/rhi_Handle.h"

namespace tarnel::d3d {
class Buffer;
class DeviceContext;
} // namespace tarnel::d3d

namespace tarnel::rhi {

template <typename T, u32 RT>
class ResourcePool;

inline constexpr u32 InvalidIndex = 0xFFFFFFFFu;
inline constexpr u32 ConstBufferSlots = 8;
enum ShaderStage : u32 { stageVertex = 1, stageFragment = 2 };

struct ConstBufferDX11 {
    u32 stage = 0;
    d3d::Buffer* buffer = nullptr;
    u8* _value = nullptr;
    u32 buf_i = InvalidIndex;
    u32 reg_cnt = 0;
    bool dirty = false;
    u32 bound_frame = 0; // frame counter of the last bind; 0 never bound
    // Per-draw blocks: the registers from 0 that writes have reached; the rest are still zero.
    u32 written_regs = 0;
    // Per-draw blocks: the entry of the shared device buffer the last bind found (a hint only).
    u32 shared = InvalidIndex;
};

// The reserved ring block: size, base and cursor.
struct ConstRingBuffer {
    u32 size = 0;
    u8* base = nullptr;
    u8* cursor = nullptr;
    u32 reserved[2] = {0, 0};
    bool inited = false;
};

// Shared creation of the per-stage create operations of pipeline states, with the register
// count the stage's program gives the slot.
Handle create_const_buffer(u32 stage, u32 slot, u32 reg_cnt);
bool update_const_buffer(Handle h, u32 first_register, u32 register_count, const void* data);
bool set_const_float(Handle h, u32 reg, u32 component, f32 value);
bool set_const_float2(Handle h, u32 reg, u32 component, const f32* values);
bool set_const_float3(Handle h, u32 reg, u32 component, const f32* values);
void destroy_const_buffer(Handle h);

// A per-draw block of reg_cnt registers (1-4096, zeroed) for a stage's slot; InvalidHandle when
// its pool is full, the block cannot be had or the arguments are refused (logged).
Handle create_draw_const_buffer(u32 stage, u32 slot, u32 reg_cnt);
u32 draw_const_buffer_count();
void say_draw_const_buffers_full();
// Releases the shared device buffers of the per-draw blocks (the device's shutdown).
void release_shared_draw_buffers();

// The tests' seam for a constant nothing sets: the buffers created while it is on start with the
// same leftover-like bytes in every run instead of zeros, and the material variants built then
// leave their Global constants' declared values out, as a buffer from the heap left uninitialised
// would draw. Set before the device's first buffer (the game's --unset_constants).
void leave_const_buffers_unset(bool unset);
bool const_buffers_left_unset();

// The entry of either kind.
ConstBufferDX11* const_buffer(Handle h);
// The pools of the two kinds, for look-ups in line (rhi_ResourcePool.h): submission hints its
// entries to the cache.
ResourcePool<ConstBufferDX11, kindConstBuffer>& const_buffer_pool();
ResourcePool<ConstBufferDX11, kindDrawConstBuffer>& draw_const_buffer_pool();
const ConstRingBuffer& const_ring_buffer();
void set_const_buffer_capacity(u32 count);
void set_draw_const_buffer_capacity(u32 count);
// The frame counter of const-buffer binds (starts at 1); advanced once per frame execution.
u32 const_buffer_frame();
void advance_const_buffer_frame();
// Reserves the ring storage (once; 64-byte aligned from "VidMem"). False when refused.
bool reserve_const_ring(u32 size);

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {
void bind_const_buffer(Handle h, d3d::DeviceContext* context, d3d::Buffer** slots);
// A command list's bind: uploads a dirty buffer through updater when this frame has not bound it
// yet, else through recording.
void bind_const_buffer(Handle h, d3d::DeviceContext* updater, d3d::DeviceContext* recording, d3d::Buffer** slots);
// A per-draw block's bind: its shared device buffer takes the block's values (through updater
// at the buffer's first bind in a frame, else through recording) and goes into the block's slot.
// False when the block or its device buffer cannot be had.
bool bind_draw_const_buffer(Handle h, d3d::DeviceContext* updater, d3d::DeviceContext* recording, d3d::Buffer** slots);
// Binds count buffers of either kind in order, as the four-argument form does each; invalid
// handles are passed over. True when a slot now holds another device buffer than before.
bool bind_const_buffers(const Handle* handles, u32 count, d3d::DeviceContext* updater, d3d::DeviceContext* recording,
                        d3d::Buffer** slots);
} // namespace tarnel::rhi::dx11
