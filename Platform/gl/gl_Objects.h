// The objects of the GL device: buffers, textures, views, programs, layouts, states and
// command lists, each holding its GL names; and the two context kinds. Private to
// Platform/gl.
//
// Conventions the programs of this device follow (the GLSL the shader translator writes):
// - const-buffer slot i of the vertex stage is uniform-buffer binding i, of the fragment stage
//   binding 8 + i; shader-resource and sampler slot i of the fragment stage is texture unit i;
// - vertex inputs sit at fixed locations by semantic (attribute_location below), so a layout
//   needs nothing of the program it is made for;
// - all drawing goes into framebuffer objects under glClipControl(GL_UPPER_LEFT,
//   GL_ZERO_TO_ONE): texel row 0 is the top row, depth runs 0..1, and clockwise triangles on
//   screen face front, as in Direct3D.
#pragma once
#include "Core/base/Array.h"
#include "Platform/d3d11/d3d_Device.h"
#include "Platform/gl/gl_Api.h"
#include "Platform/gl/gl_Device.h"
#include "Platform/gl/gl_Format.h"
#include "Platform/gl/gl_WindowPicture.h"

struct SDL_Window;

namespace tarnel::gl {

inline constexpr u32 FragmentCbBindingBase = 8;
inline constexpr u32 MaxVertexSlots = 16;
inline constexpr u32 MaxTargets = 8;
inline constexpr u32 MaxStageCbs = 8;
inline constexpr u32 MaxStageViews = 16;
inline constexpr u32 MaxViewports = 16;
inline constexpr u32 MaxLayoutElements = 32;

// Vertex-input location of a semantic: POSITION 0, NORMAL 1, COLOR 2-3, TEXCOORD 4-11,
// TANGENT 12, BINORMAL 13, BLENDWEIGHT 14, BLENDINDICES 15 (by semantic index); -1 otherwise.
i32 attribute_location(const char* semantic, u32 index);

class GlBuffer final : public d3d::Buffer {
public:
    ~GlBuffer() override;
    const d3d::BufferDesc& desc() const override { return _desc; }

    // Where a constant buffer's contents are while its last whole write sits in the immediate
    // context's per-frame ring (NoRing: in the buffer's own storage).
    static constexpr u32 NoRing = ~0u;

    d3d::BufferDesc _desc;
    GLuint name = 0;
    bool mapped = false;
    u32 ring_offset = NoRing;
    // A constant buffer's contents as the CPU last wrote them, kept from its first write to the
    // ring on while they are known (null otherwise).
    u8* cpu_copy = nullptr;
};

class GlTexture final : public d3d::Texture2D {
public:
    ~GlTexture() override;
    void release() override;
    const d3d::Texture2DDesc& desc() const override { return _desc; }

    u32 level_width(u32 level) const { return (_desc.width >> level) > 0 ? _desc.width >> level : 1; }
    u32 level_height(u32 level) const { return (_desc.height >> level) > 0 ? _desc.height >> level : 1; }
    // Tight bytes of one subresource's level and its offset in the CPU copy of a staging texture.
    u32 level_bytes(u32 level) const;
    u32 subresource_offset(u32 subresource) const;
    u32 subresource_count() const { return _desc.mip_levels * _desc.array_size; }

    d3d::Texture2DDesc _desc; // mip_levels resolved (never 0)
    const TextureFormat* format = nullptr;
    GLuint name = 0; // 0 for a staging texture
    GLenum target = GL_TEXTURE_2D;
    u8* cpu = nullptr; // staging textures: every subresource, tight, in subresource order
    u32 cpu_size = 0;
    bool swap_chain_owned = false;
    bool mapped = false;
};

class GlShaderResourceView final : public d3d::ShaderResourceView {
public:
    ~GlShaderResourceView() override;
    GlTexture* texture = nullptr;
    GLuint name = 0;       // the texture's own name, or a texture view's
    bool own_name = false; // a texture view, deleted with this
};

class GlRenderTargetView final : public d3d::RenderTargetView {
public:
    ~GlRenderTargetView() override;
    GlTexture* texture = nullptr;
    u32 level = 0;
    i32 layer = -1; // the slice of an array or cube texture; -1 for a plain texture
};

class GlDepthStencilView final : public d3d::DepthStencilView {
public:
    ~GlDepthStencilView() override;
    GlTexture* texture = nullptr;
    u32 level = 0;
    i32 layer = -1;
};

class GlVertexShader final : public d3d::VertexShader {
public:
    ~GlVertexShader() override;
    GLuint program = 0;
};

class GlPixelShader final : public d3d::PixelShader {
public:
    ~GlPixelShader() override;
    GLuint program = 0;
};

class GlInputLayout final : public d3d::InputLayout {
public:
    ~GlInputLayout() override;
    GLuint vao = 0;
};

class GlBlendState final : public d3d::BlendState {
public:
    ~GlBlendState() override;
    d3d::BlendDesc desc;
};

class GlRasterizerState final : public d3d::RasterizerState {
public:
    ~GlRasterizerState() override;
    d3d::RasterizerDesc desc;
};

class GlDepthStencilState final : public d3d::DepthStencilState {
public:
    ~GlDepthStencilState() override;
    d3d::DepthStencilDesc desc;
};

class GlSamplerState final : public d3d::SamplerState {
public:
    ~GlSamplerState() override;
    GLuint name = 0;
};

// Operations of recorded commands.
enum CommandOp : u32 {
    cmdUpdate,
    cmdCopy,
    cmdLayout,
    cmdTopology,
    cmdVertexBuffers,
    cmdIndexBuffer,
    cmdVertexShader,
    cmdPixelShader,
    cmdVsBuffers,
    cmdPsBuffers,
    cmdViews,
    cmdSamplers,
    cmdTargets,
    cmdBlend,
    cmdDepth,
    cmdRaster,
    cmdViewports,
    cmdScissors,
    cmdClearTarget,
    cmdClearDepth,
    cmdDraw,
    cmdDrawInstanced,
    cmdDrawIndexed,
    cmdGenerateMips,
    cmdClearState,
};

// One recorded call of a deferred context; arrays and uploaded bytes live in the list's
// payload at [data, data + size).
struct Command {
    u32 op;
    const void* p0;
    const void* p1;
    u32 u[7];
    f32 f[4];
    u32 data;
    u32 size;
};

class GlDeferredContext;

// A recorded list. Released, it hands its blocks back to the context that recorded it (while that
// context lives), whose next list is recorded into them: a frame's lists reuse the memory of the
// frame before last instead of fresh blocks that the system must map and clear again.
class GlCommandList final : public d3d::CommandList {
public:
    void release() override;

    Array<Command> commands;
    Array<u8> payload;
    GlDeferredContext* origin = nullptr;
};

// Every binding of a context; what the immediate context holds and hands to GL before a draw.
struct ContextState {
    struct VertexBinding {
        GlBuffer* buffer;
        u32 stride;
        u32 offset;
    };
    GlInputLayout* layout = nullptr;
    d3d::PrimitiveTopology topology = d3d::PrimitiveTopology::TriangleList;
    VertexBinding vertex[MaxVertexSlots] = {};
    GlBuffer* index_buffer = nullptr;
    d3d::Format index_format = d3d::Format::R16_UInt;
    u32 index_offset = 0;
    GlVertexShader* vs = nullptr;
    GlPixelShader* ps = nullptr;
    GlBuffer* vs_cb[MaxStageCbs] = {};
    GlBuffer* ps_cb[MaxStageCbs] = {};
    GlShaderResourceView* ps_srv[MaxStageViews] = {};
    GlSamplerState* ps_sampler[MaxStageViews] = {};
    GlRenderTargetView* rtv[MaxTargets] = {};
    u32 rtv_count = 0;
    GlDepthStencilView* dsv = nullptr;
    GlBlendState* blend = nullptr;
    f32 blend_factor[4] = {1, 1, 1, 1};
    GlDepthStencilState* depth = nullptr;
    u32 stencil_ref = 0;
    GlRasterizerState* raster = nullptr;
    d3d::Viewport viewport[MaxViewports] = {};
    u32 viewport_count = 0;
    d3d::Rect scissor[MaxViewports] = {};
    u32 scissor_count = 0;
};

class GlImmediateContext final : public d3d::DeviceContext {
public:
    GlImmediateContext();
    ~GlImmediateContext() override;
    // Makes the context's GL objects; false when GL refuses them.
    bool init(ConstantWrites writes);
    // The context is the device's; only the device ends it.
    void release() override {}

    bool is_deferred() const override { return false; }
    d3d::Result map(d3d::Resource* resource, u32 subresource, d3d::MapType type, d3d::MappedSubresource* out) override;
    void unmap(d3d::Resource* resource, u32 subresource) override;
    void update_subresource(d3d::Resource* resource, u32 subresource, const d3d::Box* box, const void* data,
                            u32 row_pitch, u32 depth_pitch) override;
    void copy_resource(d3d::Resource* dst, d3d::Resource* src) override;
    void set_input_layout(d3d::InputLayout* layout) override;
    void set_primitive_topology(d3d::PrimitiveTopology topology) override;
    void set_vertex_buffers(u32 first_slot, u32 count, d3d::Buffer* const* buffers, const u32* strides,
                            const u32* offsets) override;
    void set_index_buffer(d3d::Buffer* buffer, d3d::Format format, u32 offset) override;
    void set_vertex_shader(d3d::VertexShader* shader) override;
    void set_pixel_shader(d3d::PixelShader* shader) override;
    void set_vs_constant_buffers(u32 first_slot, u32 count, d3d::Buffer* const* buffers) override;
    void set_ps_constant_buffers(u32 first_slot, u32 count, d3d::Buffer* const* buffers) override;
    void set_ps_shader_resources(u32 first_slot, u32 count, d3d::ShaderResourceView* const* views) override;
    void set_ps_samplers(u32 first_slot, u32 count, d3d::SamplerState* const* samplers) override;
    void set_render_targets(u32 count, d3d::RenderTargetView* const* targets, d3d::DepthStencilView* depth) override;
    void set_blend_state(d3d::BlendState* state, const f32 factor[4], u32 sample_mask) override;
    void set_depth_stencil_state(d3d::DepthStencilState* state, u32 stencil_ref) override;
    void set_rasterizer_state(d3d::RasterizerState* state) override;
    void set_viewports(u32 count, const d3d::Viewport* viewports) override;
    void set_scissor_rects(u32 count, const d3d::Rect* rects) override;
    void clear_render_target(d3d::RenderTargetView* target, const f32 color[4]) override;
    void clear_depth_stencil(d3d::DepthStencilView* depth, u32 clear_flags, f32 depth_value, u8 stencil) override;
    void draw(u32 vertex_count, u32 first_vertex) override;
    void draw_instanced(u32 vertex_count, u32 instance_count, u32 first_vertex, u32 first_instance) override;
    void draw_indexed(u32 index_count, u32 first_index, i32 base_vertex) override;
    void draw_indexed_instanced(u32 index_count, u32 instance_count, u32 first_index, i32 base_vertex,
                                u32 first_instance) override;
    void generate_mips(d3d::ShaderResourceView* view) override;
    void clear_state() override;
    d3d::Result finish_command_list(bool restore_state, d3d::CommandList** out) override;
    void execute_command_list(d3d::CommandList* list, bool restore_state) override;

    // Forgets every binding of the texture's views or the buffer (before they are destroyed).
    void forget(const d3d::Object* object);
    // Copies the texture's level 0 into the default framebuffer of the window, flipped so that
    // row 0 shows at the top.
    void blit_to_window(GlTexture* texture, u32 window_width, u32 window_height);
    // Texel bytes of one subresource read back tight into out (level_bytes of that level).
    bool read_subresource(GlTexture* texture, u32 subresource, void* out, u32 size);

private:
    enum Dirty : u32 {
        DirtyTargets = 1u << 0,
        DirtyProgram = 1u << 1,
        DirtyVertex = 1u << 2,
        DirtyBuffers = 1u << 3,
        DirtyTextures = 1u << 4,
        DirtyBlend = 1u << 5,
        DirtyDepth = 1u << 6,
        DirtyRaster = 1u << 7,
        DirtyViewports = 1u << 8,
        DirtyAll = 0x1FFu,
    };
    bool flush();
    void apply_targets();
    void apply_blend();
    void apply_depth();
    void apply_raster();
    void apply_viewports();
    void replay(const GlCommandList& list);
    bool fill_target(const GlRenderTargetView* view, const f32 color[4]);
    // The per-frame ring of constant-buffer writes: a whole write of a constant buffer goes to a
    // fresh slice of one persistently mapped buffer that no draw recorded before it reads, and
    // the buffer is bound as that slice until the frame ends; a driver would otherwise give a
    // buffer still in use new storage on every write. Fences at each present tell which slices
    // the device is done with.
    bool ring_write(GlBuffer* b, u32 left, u32 right, const void* data);
    // Whether ring_write can take the write at all.
    bool ring_takes(const GlBuffer* b, u32 left, u32 right) const
    {
        return _ring != 0 && (b->cpu_copy != nullptr || (left == 0 && right == b->_desc.byte_width));
    }
    // Puts a buffer's ring slice back into its own storage (before a partial write, a copy or a
    // map, and for every buffer written in the ring when its frame is fenced), so that a slice is
    // never reused while a buffer still stands for it.
    void ring_settle(GlBuffer* b, bool drop = true);
    // Forgets a buffer held for a ring slice (settled, or destroyed).
    void ring_drop(const d3d::Object* o);
    bool ring_reserve(u32 bytes, u64* at);
    void ring_wait_oldest();
    void mark_bound_buffer(const GlBuffer* b);
    void bind_cb(u32 binding, const GlBuffer* b);

    ContextState _state;
    u32 _dirty = DirtyAll;
    GLuint _draw_fbo = 0;
    GLuint _clear_fbo = 0;
    GLuint _read_fbo = 0;
    GLuint _pipeline = 0;
    GLuint _empty_vao = 0;
    // Fills wide colour targets by drawing: the software rasterizer's own clear of them is slow.
    // Wanted on a software rasterizer; the programs are built at the first fill.
    bool _fill_wanted = false;
    GLuint _fill_vs = 0;
    GLuint _fill_fs = 0;
    GLuint _fill_colour = 0;
    // Shows the back buffer on the window when it has the window's size (the blit otherwise).
    FlipDraw _flip;

    static constexpr u32 RingBytes = 16u << 20;
    static constexpr u32 RingFenceSlots = 16;
    struct RingFence {
        GLsync sync = nullptr;
        u64 end = 0; // the ring position the writes before this fence reach
    };
    GLuint _ring = 0;
    u8* _ring_data = nullptr;
    u32 _ring_align = 256;
    u64 _ring_head = 0;      // positions count bytes ever written; the slice is at head % RingBytes
    u64 _ring_free_from = 0; // every write before this position is no longer read by the device
    RingFence _ring_fences[RingFenceSlots];
    u32 _ring_fence_first = 0;
    u32 _ring_fence_count = 0;
    // The buffers that stand for a slice of the ring now (each once).
    Array<GlBuffer*> _ring_held;
    // What each uniform-buffer binding holds in GL (size 0: the whole buffer).
    struct BoundCb {
        GLuint name = 0;
        u32 offset = 0;
        u32 size = 0;
        bool valid = false;
    };
    BoundCb _bound_cb[2 * MaxStageCbs];
    // What the bound vertex array holds in GL, and each texture unit (valid: known).
    struct AppliedVertex {
        struct Slot {
            GLuint name = 0;
            u32 offset = 0;
            u32 stride = 0;
        };
        GLuint vao = 0;
        Slot slot[MaxVertexSlots];
        GLuint element = 0;
        bool valid = false;
    };
    AppliedVertex _applied_vertex;
    struct AppliedUnit {
        GLuint view = 0;
        GLuint sampler = 0;
        bool valid = false;
    };
    AppliedUnit _applied_unit[MaxStageViews];

public:
    // Ends a frame of ring writes: the buffers written there take their last values into their
    // own storage, and the device's reads of the frame's slices are fenced (called at present).
    void fence_ring();
    // The bytes the ring has taken since the context was made (0 without a ring).
    u64 ring_position() const { return _ring_head; }
};

class GlDeferredContext final : public d3d::DeviceContext {
public:
    GlDeferredContext() = default;
    ~GlDeferredContext() override;
    bool is_deferred() const override { return true; }
    d3d::Result map(d3d::Resource* resource, u32 subresource, d3d::MapType type, d3d::MappedSubresource* out) override;
    void unmap(d3d::Resource* resource, u32 subresource) override;
    void update_subresource(d3d::Resource* resource, u32 subresource, const d3d::Box* box, const void* data,
                            u32 row_pitch, u32 depth_pitch) override;
    void copy_resource(d3d::Resource* dst, d3d::Resource* src) override;
    void set_input_layout(d3d::InputLayout* layout) override;
    void set_primitive_topology(d3d::PrimitiveTopology topology) override;
    void set_vertex_buffers(u32 first_slot, u32 count, d3d::Buffer* const* buffers, const u32* strides,
                            const u32* offsets) override;
    void set_index_buffer(d3d::Buffer* buffer, d3d::Format format, u32 offset) override;
    void set_vertex_shader(d3d::VertexShader* shader) override;
    void set_pixel_shader(d3d::PixelShader* shader) override;
    void set_vs_constant_buffers(u32 first_slot, u32 count, d3d::Buffer* const* buffers) override;
    void set_ps_constant_buffers(u32 first_slot, u32 count, d3d::Buffer* const* buffers) override;
    void set_ps_shader_resources(u32 first_slot, u32 count, d3d::ShaderResourceView* const* views) override;
    void set_ps_samplers(u32 first_slot, u32 count, d3d::SamplerState* const* samplers) override;
    void set_render_targets(u32 count, d3d::RenderTargetView* const* targets, d3d::DepthStencilView* depth) override;
    void set_blend_state(d3d::BlendState* state, const f32 factor[4], u32 sample_mask) override;
    void set_depth_stencil_state(d3d::DepthStencilState* state, u32 stencil_ref) override;
    void set_rasterizer_state(d3d::RasterizerState* state) override;
    void set_viewports(u32 count, const d3d::Viewport* viewports) override;
    void set_scissor_rects(u32 count, const d3d::Rect* rects) override;
    void clear_render_target(d3d::RenderTargetView* target, const f32 color[4]) override;
    void clear_depth_stencil(d3d::DepthStencilView* depth, u32 clear_flags, f32 depth_value, u8 stencil) override;
    void draw(u32 vertex_count, u32 first_vertex) override;
    void draw_instanced(u32 vertex_count, u32 instance_count, u32 first_vertex, u32 first_instance) override;
    void draw_indexed(u32 index_count, u32 first_index, i32 base_vertex) override;
    void draw_indexed_instanced(u32 index_count, u32 instance_count, u32 first_index, i32 base_vertex,
                                u32 first_instance) override;
    void generate_mips(d3d::ShaderResourceView* view) override;
    void clear_state() override;
    d3d::Result finish_command_list(bool restore_state, d3d::CommandList** out) override;
    void execute_command_list(d3d::CommandList* list, bool restore_state) override;
    // A list this context finished, released: kept as the spare whose blocks the next list takes.
    void take_back(GlCommandList* list);
    // The lists this context finished that are not released yet.
    u32 lists_out() const { return _out.count(); }

private:
    Command& add(u32 op, const void* p0 = nullptr, const void* p1 = nullptr);
    // The index of a new command when the list must grow first (or is new); -1 without memory.
    // Out of line: add's own path stays short.
    [[gnu::noinline]] i32 add_grown();
    // Copies size bytes into the payload; its offset.
    u32 keep(const void* data, u32 size);
    // keep when the payload must grow first (out of line too).
    [[gnu::noinline]] u32 keep_grown(const void* data, u32 size);
    // Records count viewports or scissor rectangles (at most MaxViewports) for op.
    void add_rects(u32 op, u32 count, const void* items, u32 item_size);
    static bool note_buffers(d3d::Buffer* (&held)[MaxStageCbs], u32 first_slot, u32 count, d3d::Buffer* const* buffers);
    void forget_buffers();

    Array<Command> _commands;
    Array<u8> _payload;
    // What the last finished list held: the next one is made as large at its first entry.
    u32 _last_commands = 0;
    u32 _last_payload = 0;
    // The stages' constant buffers as the list's replay holds them at the end of what is
    // recorded: a draw binding the buffers the draw before bound records no call for them.
    d3d::Buffer* _vs_buffers[MaxStageCbs] = {};
    d3d::Buffer* _ps_buffers[MaxStageCbs] = {};
    // The lists out of this context not yet released (told when it goes), and a released one.
    Array<GlCommandList*> _out;
    GlCommandList* _spare = nullptr;
};

// Bytes an update of one texture subresource reads from its source (rows x row pitch).
u32 texture_update_bytes(const GlTexture* texture, u32 subresource, const d3d::Box* box, u32 row_pitch);

} // namespace tarnel::gl
