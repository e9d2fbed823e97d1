// Pipeline states (kind RenderPipelineState 41): the vertex and pixel shaders, the input layout,
// the blend state and the const-buffer register counts of both stages, built once from a
// rhi::PipelineDesc and never destroyed.
//
// Contract: create_pipeline_state takes both programs' binaries from the shader cache by name
// (the render platform's four signature characters, u32 code size, code, 8 x u16 slot values,
// 8 x u8 register counts) and answers InvalidHandle, with a log line, when a program is missing,
// a binary is short, lying or of another platform, fragment code passes 32768 bytes, or a device
// object cannot be made. apply_pipeline_state binds the state on a context; a layout id other
// than 0 takes the vertex data from that registered layout through an input layout built once
// per (state, id) and kept, also past the table's 32 ids (an unregistered id is logged once and
// the state's own layout is used). The const-buffer creators size the buffer by the stage's
// register count of the slot (slot not below 8: reported, InvalidHandle). Main thread only.
#pragma once
#include "Core/base/FixedHashTab.h"
#include "Core/base/ShortName.h"
#include "Core/base/Types.h"
#include "Driver/RHI-Common/rhi_Handle.h"
#include "Driver/RHI-Common/rhi_VertexLayout.h"

namespace tarnel::d3d {
class BlendState;
class DeviceContext;
class InputLayout;
class PixelShader;
class VertexShader;
struct InputElementDesc;
enum class Blend : u32;
enum class BlendOp : u32;
} // namespace tarnel::d3d

namespace tarnel::rhi {

// Blend settings of one render target.
struct BlendTarget {
    u8 color_blend = 4 << 2; // operation bits 0-1, source factor 2-4, destination factor 5-7
    u8 alpha_blend = 2 << 2;
    u8 flags = 15; // write mask bits 0-3, further flag bit 4, blending on bit 5
    u8 reserved = 0;

    u32 color_op() const { return color_blend & 3; }
    u32 color_src() const { return (color_blend >> 2) & 7; }
    u32 color_dst() const { return (color_blend >> 5) & 7; }
    u32 alpha_op() const { return alpha_blend & 3; }
    u32 alpha_src() const { return (alpha_blend >> 2) & 7; }
    u32 alpha_dst() const { return (alpha_blend >> 5) & 7; }
    u32 write_mask() const { return flags & 15; }
    bool blend_enabled() const { return (flags & 0x20) != 0; }
    void set_color(u32 op, u32 src, u32 dst) { color_blend = u8((op & 3) | (src & 7) << 2 | (dst & 7) << 5); }
    void set_alpha(u32 op, u32 src, u32 dst) { alpha_blend = u8((op & 3) | (src & 7) << 2 | (dst & 7) << 5); }
    void set_write_mask(u32 mask) { flags = u8((flags & ~15) | (mask & 15)); }
    void set_blend_enabled(bool on) { flags = u8(on ? flags | 0x20 : flags & ~0x20); }
};
static_assert(sizeof(BlendTarget) == 4);

// Blend settings of the four render targets (the back end uses target 0).
struct RenderState {
    BlendTarget target[4];
    RenderState(); // every target: color 0x10, alpha 0x08, write mask 15, blending off
};

struct PipelineDesc {
    VertexLayout vertex_layout;
    core::FixedHString vertex_program;
    core::FixedHString fragment_program;
    RenderState render_state;
    PipelineDesc(); // empty layout, empty names, default render state
};

Handle create_pipeline_state(const PipelineDesc& desc); // InvalidHandle on failure
// Streams of the state's own layout, and the stride of one of them (0 for a bad handle/stream).
u32 pipeline_stream_count(Handle h);
u32 pipeline_stream_stride(Handle h, u32 stream);
// "position", "normal", ... or "<unknown>".
const char* semantic_name(u32 code);
// Const buffers sized by the state's register count of the stage's slot.
Handle create_vertex_const_buffer(Handle pipeline, u32 slot);
Handle create_fragment_const_buffer(Handle pipeline, u32 slot);
// A per-draw block (rhi_ConstBuffer.h) for a stage's slot of the pipeline's program.
Handle create_stage_draw_const_buffer(Handle pipeline, u32 stage, u32 slot);

// ---- backend record (the RenderPipelineState pool's object)

struct PipelineStateDX11 {
    static constexpr u32 Slots = 8;
    static constexpr u32 OverrideSlots = 32;
    // An input layout kept for one vertex-layout id; owned is false when it is another entry's.
    struct Override {
        d3d::InputLayout* layout;
        bool owned;
    };
    struct OverflowEntry {
        u32 id;
        Override value;
    };

    u8* vp_code = nullptr; // kept vertex program, 16-byte aligned on "VidMem"
    u32 vp_code_size = 0;
    d3d::VertexShader* vertex_shader = nullptr;
    u16 vertex_slots[Slots] = {};
    u8 vertex_registers[Slots] = {};
    d3d::PixelShader* pixel_shader = nullptr;
    u16 fragment_slots[Slots] = {};
    u8 fragment_registers[Slots] = {};
    d3d::BlendState* blend_state = nullptr;
    VertexLayout vertex_layout;
    d3d::InputLayout* input_layout = nullptr;
    FixedHashTab<Override, OverrideSlots> overrides;
    // Ids past the table's 32, each built once (growable, on "VidMem").
    OverflowEntry* overflow = nullptr;
    u32 overflow_count = 0;
    u32 overflow_capacity = 0;

    bool init(const PipelineDesc& desc);
    void release();
    // The input layout for a vertex-layout id, built and kept on first use.
    d3d::InputLayout* layout_for(u32 id);
};

// The record of a live state, or null.
PipelineStateDX11* pipeline_state(Handle h);

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {
// Releases every pipeline state and its layouts (device shutdown).
void release_pipeline_states();
// Binds input layout, shaders and blend state; layout_id 0 means the state's own layout.
void apply_pipeline_state(Handle h, u32 layout_id, d3d::DeviceContext* context);
// Input layout of a layout's elements (padding skipped); null on failure (logged with a dump).
d3d::InputLayout* create_input_layout(const VertexLayout& layout, const void* code, u32 code_size);
// Input layout taking the program layout's inputs from vertex data of another layout, padded
// with "PAD" inputs up to the data's stream-0 stride; null on failure.
d3d::InputLayout* create_override_input_layout(const VertexLayout& vb_layout, const VertexLayout& vprog_layout,
                                               const void* code, u32 code_size);
// Descriptions of both; answer the count (at most max), 0xFFFFFFFF when they do not fit.
u32 input_layout_descs(const VertexLayout& layout, d3d::InputElementDesc* out, u32 max);
u32 override_input_layout_descs(const VertexLayout& vb_layout, const VertexLayout& vprog_layout,
                                d3d::InputElementDesc* out, u32 max);
// Device factor of a blend factor code 0-7, device operation of a blend operation code 0-3.
d3d::Blend blend_factor(u32 code);
d3d::BlendOp blend_op(u32 code);
} // namespace tarnel::rhi::dx11
