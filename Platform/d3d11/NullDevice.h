// The null render device: implements the device seam without a GPU, for tests and headless
// tools. It keeps the bytes of every buffer in CPU memory ("TmpMem"), so maps, updates and
// initial data can be read back, and records each call it is given in one list shared by the
// device and its contexts. The record is bounded: it holds every call since the last
// clear_calls() up to record_limit; a call past that drops the older half, so a long run
// (a benchmark's million frames) keeps at least the newest record_limit / 2 calls in order.
//
// Creation checks what Direct3D 11 checks that the engine depends on (a buffer of zero bytes, a
// dynamic buffer without CPU write access, a texture of zero size fail with ErrInvalidArg), and
// fail() makes the next creations of one kind fail with a chosen result. Map hands out the
// buffer's own bytes; a discard map does not clear them. Main thread only.
#pragma once
#include "Core/base/Array.h"
#include "Platform/d3d11/d3d_Device.h"

namespace tarnel::d3d {

class NullDevice : public Device {
public:
    enum class Op : u32 {
        CreateBuffer,
        CreateTexture2D,
        CreateView,
        CreateShader,
        CreateInputLayout,
        CreateState,
        CreateDeferredContext,
        ReleaseBuffer,
        ReleaseTexture,
        Map,
        Unmap,
        UpdateSubresource,
        CopyResource,
        SetVertexBuffers,
        SetIndexBuffer,
        SetConstantBuffers,
        SetShaderResources,
        SetSamplers,
        SetDepthStencilState,
        SetOther,
        Clear,
        Draw,
        DrawIndexed,
        FinishCommandList,
        ExecuteCommandList,
        Present,
        ResizeBuffers,
        GenerateMips,
    };
    // One recorded call; the meaning of a-d depends on the operation (see each method).
    struct Call {
        Op op;
        const void* object; // the resource, state or list concerned
        u32 a, b, c, d;
        bool deferred; // made on a deferred context
    };

    explicit NullDevice(FeatureLevel level = FeatureLevel::L11_0);
    ~NullDevice() override;

    // The next count creations of this kind (CreateBuffer, CreateTexture2D, CreateView,
    // CreateShader, CreateInputLayout, CreateState, CreateDeferredContext) answer result.
    void fail(Op creation, u32 count = 1, Result result = ErrOutOfMemory);
    static constexpr u32 record_limit = 65536;
    const Array<Call>& calls() const { return _calls; }
    // Number of recorded calls of one operation.
    u32 count(Op op) const;
    void clear_calls() { _calls.clear(); }
    // Live objects made by this device (buffers, textures, views, shaders, states, lists).
    u32 live_objects() const { return _live; }

    // Bytes of a buffer made by a null device (null for anything else).
    static u8* buffer_bytes(Buffer* buffer);
    // The state description a null sampler or depth-stencil state was made from.
    static const SamplerDesc* sampler_desc(SamplerState* state);
    static const DepthStencilDesc* depth_stencil_desc(DepthStencilState* state);
    // The subresource records a null texture was created with: none when it was given no
    // initial data, else one per subresource (mip levels x array size).
    static u32 initial_record_count(Texture2D* texture);
    static const SubresourceData* initial_record(Texture2D* texture, u32 i);
    // What a null view was made from: its resource and description (null desc: whole resource).
    static Resource* view_resource(Object* view);
    static const ViewDesc* view_desc(Object* view);

    FeatureLevel feature_level() const override { return _level; }
    DeviceContext* immediate_context() override;
    Result check_threading(ThreadingSupport* out) override;
    Result check_tile_based(bool* out) override;
    Result adapter_info(AdapterInfo* out) override;

    Result create_buffer(const BufferDesc& desc, const SubresourceData* initial, Buffer** out) override;
    Result create_texture2d(const Texture2DDesc& desc, const SubresourceData* initial, Texture2D** out) override;
    Result create_shader_resource_view(Resource* resource, const ViewDesc* desc, ShaderResourceView** out) override;
    Result create_render_target_view(Resource* resource, const ViewDesc* desc, RenderTargetView** out) override;
    Result create_depth_stencil_view(Resource* resource, const ViewDesc* desc, DepthStencilView** out) override;
    Result create_vertex_shader(const void* code, u32 size, VertexShader** out) override;
    Result create_pixel_shader(const void* code, u32 size, PixelShader** out) override;
    Result create_input_layout(const InputElementDesc* elements, u32 count, const void* vs_code, u32 vs_size,
                               InputLayout** out) override;
    Result create_blend_state(const BlendDesc& desc, BlendState** out) override;
    Result create_rasterizer_state(const RasterizerDesc& desc, RasterizerState** out) override;
    Result create_depth_stencil_state(const DepthStencilDesc& desc, DepthStencilState** out) override;
    Result create_sampler_state(const SamplerDesc& desc, SamplerState** out) override;
    Result create_deferred_context(DeviceContext** out) override;

    // For the device's own objects and contexts.
    void record(Op op, const void* object, u32 a, u32 b, u32 c, u32 d, bool deferred);
    void object_made() { ++_live; }
    void object_gone() { --_live; }
    Result take_failure(Op creation);

private:
    struct Failure {
        Op op;
        u32 count;
        Result result;
    };
    FeatureLevel _level;
    DeviceContext* _immediate = nullptr;
    Array<Call> _calls;
    Array<Failure> _failures;
    u32 _live = 0;
};

// A swap chain whose back buffers are null textures of its device; a resize makes a new one
// unless refuse holds a failure, which it answers instead. Counts presents and resizes.
class NullSwapChain final : public SwapChain {
public:
    NullSwapChain(NullDevice* device, const SwapChainDesc& desc);
    ~NullSwapChain() override;
    const SwapChainDesc& desc() const override { return _desc; }
    Result get_buffer(Texture2D** out) override;
    Result present(u32 sync_interval) override;
    Result resize_buffers(u32 width, u32 height) override;

    u32 presents = 0;
    u32 resizes = 0;
    Result refuse = Ok;

private:
    void make_buffer();
    NullDevice* _device;
    SwapChainDesc _desc;
    Texture2D* _buffer = nullptr;
};

} // namespace tarnel::d3d
