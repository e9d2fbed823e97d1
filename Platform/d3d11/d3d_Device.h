// The render device seam: a small Direct3D 11-shaped interface of our own that the render
// hardware interface (Driver/RHI-Common) drives and each backend implements (the null device
// beside this header for tests and headless tools, the OpenGL 4.5 device in Platform/gl/).
//
// Contract for implementers and callers:
// - Objects are small interface classes with one owner. release() destroys the object at once;
//   nothing is reference counted, and a view does not keep its resource alive: the owner
//   releases views before the resource they look at. Release of null is never asked for.
// - Creation answers a Result and writes the new object to *out only on success (out is left
//   null on failure). Results are 32-bit codes shaped like HRESULTs: bit 31 set means failure;
//   the codes used are those named below. No operation throws.
// - Description structs carry Direct3D 11's numeric values (formats are DXGI codes, bind and
//   access flags are the D3D11 bits), so records and logs read the same on every backend.
// - The immediate context executes at once; a deferred context records until
//   finish_command_list, and the list runs when the immediate context executes it. Map and
//   update_subresource are immediate-context operations, except that update_subresource may be
//   recorded into a deferred context, which then carries the data as it was at the call.
// - Coordinates follow Direct3D: top-left origin, depth 0..1, clockwise front faces.
// - Every call is made from the render thread (the main thread); implementations take no lock.
// No platform header is included here, and none may be: backends keep theirs private.
#pragma once
#include "Core/base/Types.h"

#include <cstring>

namespace tarnel::d3d {

using Result = u32;
inline constexpr Result Ok = 0x00000000u;
inline constexpr Result ErrNotImplemented = 0x80004001u;
inline constexpr Result ErrFail = 0x80004005u;
inline constexpr Result ErrOutOfMemory = 0x8007000Eu;
inline constexpr Result ErrInvalidArg = 0x80070057u;
inline constexpr bool failed(Result r)
{
    return (r & 0x80000000u) != 0;
}

enum class FeatureLevel : u32 { L9_1 = 0x9100, L9_2 = 0x9200, L9_3 = 0x9300, L11_0 = 0xb000 };

// DXGI format codes (the ones the engine uses).
enum class Format : u32 {
    Unknown = 0,
    R32G32B32A32_Float = 2,
    R32G32B32_Float = 6,
    R16G16B16A16_Float = 10,
    R16G16B16A16_SNorm = 13,
    R32G32_Float = 16,
    R10G10B10A2_UNorm = 24,
    R8G8B8A8_UNorm = 28,
    R8G8B8A8_UInt = 30,
    R8G8B8A8_SNorm = 31,
    R16G16_Float = 34,
    R16G16_SNorm = 37,
    D32_Float = 40,
    R32_Float = 41,
    R32_UInt = 42,
    R24G8_Typeless = 44,
    D24_UNorm_S8_UInt = 45,
    R8G8_UNorm = 49,
    R16_Float = 54,
    D16_UNorm = 55,
    R16_UInt = 57,
    R8_UNorm = 61,
    A8_UNorm = 65,
    BC1_UNorm = 71,
    BC1_UNorm_SRGB = 72,
    BC2_UNorm = 74,
    BC2_UNorm_SRGB = 75,
    BC3_UNorm = 77,
    BC3_UNorm_SRGB = 78,
    BC4_UNorm = 80,
    BC5_UNorm = 83,
    B8G8R8A8_UNorm = 87,
    B8G8R8X8_UNorm = 88,
    B8G8R8A8_UNorm_SRGB = 91,
    B8G8R8X8_UNorm_SRGB = 93,
    BC6H_UF16 = 95,
    BC7_UNorm = 98,
    BC7_UNorm_SRGB = 99,
};

enum class Usage : u32 { Default = 0, Immutable = 1, Dynamic = 2, Staging = 3 };

enum BindFlag : u32 {
    BindVertexBuffer = 0x1,
    BindIndexBuffer = 0x2,
    BindConstantBuffer = 0x4,
    BindShaderResource = 0x8,
    BindRenderTarget = 0x20,
    BindDepthStencil = 0x40,
};

enum CpuAccessFlag : u32 { CpuAccessWrite = 0x10000, CpuAccessRead = 0x20000 };

// Texture misc flags: the GPU may fill the mip chain (generate_mips); six slices are a cube.
enum MiscFlag : u32 { MiscGenerateMips = 0x1, MiscTextureCube = 0x4 };

enum class MapType : u32 { Read = 1, Write = 2, ReadWrite = 3, WriteDiscard = 4, WriteNoOverwrite = 5 };

enum class Comparison : u32 {
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8,
};

enum class Filter : u32 {
    MinMagMipPoint = 0x00,
    MinMagPointMipLinear = 0x01,
    MinPointMagLinearMipPoint = 0x04,
    MinPointMagMipLinear = 0x05,
    MinLinearMagMipPoint = 0x10,
    MinLinearMagPointMipLinear = 0x11,
    MinMagLinearMipPoint = 0x14,
    MinMagMipLinear = 0x15,
};

enum class AddressMode : u32 { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };
enum class DepthWriteMask : u32 { Zero = 0, All = 1 };
enum class StencilOp : u32 {
    Keep = 1,
    Zero = 2,
    Replace = 3,
    IncrSat = 4,
    DecrSat = 5,
    Invert = 6,
    Incr = 7,
    Decr = 8
};
enum class Blend : u32 {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10
};
enum class BlendOp : u32 { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum class FillMode : u32 { Wireframe = 2, Solid = 3 };
enum class CullMode : u32 { None = 1, Front = 2, Back = 3 };
enum class PrimitiveTopology : u32 { PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5 };
enum class InputClass : u32 { PerVertex = 0, PerInstance = 1 };

struct SampleDesc {
    u32 count = 1;
    u32 quality = 0;
};

struct BufferDesc {
    u32 byte_width = 0;
    Usage usage = Usage::Default;
    u32 bind_flags = 0;
    u32 cpu_access = 0;
    u32 misc_flags = 0;
    u32 structure_stride = 0;
};

struct Texture2DDesc {
    u32 width = 0;
    u32 height = 0;
    u32 mip_levels = 1;
    u32 array_size = 1;
    Format format = Format::Unknown;
    SampleDesc sample;
    Usage usage = Usage::Default;
    u32 bind_flags = 0;
    u32 cpu_access = 0;
    u32 misc_flags = 0;
};

// Initial contents of one subresource.
struct SubresourceData {
    const void* data = nullptr;
    u32 row_pitch = 0;
    u32 slice_pitch = 0;
};

// Byte range [left, right) of a buffer, or a texel box of a texture.
struct Box {
    u32 left = 0, top = 0, front = 0;
    u32 right = 0, bottom = 1, back = 1;
};

struct MappedSubresource {
    void* data = nullptr;
    u32 row_pitch = 0;
    u32 depth_pitch = 0;
};

// How a view looks at a texture: its own shape (Default: a cube for a cube texture, else a
// plain 2D texture), one 2D texture, a range of array slices, or a cube.
enum class ViewDimension : u32 { Default = 0, Texture2D = 1, Texture2DArray = 2, TextureCube = 3 };

// A null view description means "the whole resource in its own format". Render-target and
// depth views look at one level (most_detailed_mip); an array view at array_size slices from
// first_array_slice. Unknown format: the resource's own.
struct ViewDesc {
    Format format = Format::Unknown;
    ViewDimension dimension = ViewDimension::Default;
    u32 most_detailed_mip = 0;
    u32 mip_levels = 0xFFFFFFFFu;
    u32 first_array_slice = 0;
    u32 array_size = 1;
};

struct DepthStencilOpDesc {
    StencilOp fail = StencilOp::Keep;
    StencilOp depth_fail = StencilOp::Keep;
    StencilOp pass = StencilOp::Keep;
    Comparison func = Comparison::Always;
};

struct DepthStencilDesc {
    bool depth_enable = true;
    DepthWriteMask depth_write_mask = DepthWriteMask::All;
    Comparison depth_func = Comparison::Less;
    bool stencil_enable = false;
    u8 stencil_read_mask = 0xFF;
    u8 stencil_write_mask = 0xFF;
    DepthStencilOpDesc front;
    DepthStencilOpDesc back;
};

struct SamplerDesc {
    Filter filter = Filter::MinMagMipPoint;
    AddressMode address_u = AddressMode::Wrap;
    AddressMode address_v = AddressMode::Wrap;
    AddressMode address_w = AddressMode::Wrap;
    f32 mip_lod_bias = 0.0f;
    u32 max_anisotropy = 0;
    Comparison comparison = Comparison::Never;
    f32 border_color[4] = {0, 0, 0, 0};
    f32 min_lod = 0.0f;
    f32 max_lod = 0.0f;
};

struct RenderTargetBlendDesc {
    bool blend_enable = false;
    Blend src = Blend::One;
    Blend dest = Blend::Zero;
    BlendOp op = BlendOp::Add;
    Blend src_alpha = Blend::One;
    Blend dest_alpha = Blend::Zero;
    BlendOp op_alpha = BlendOp::Add;
    u8 write_mask = 0x0F;
};

struct BlendDesc {
    bool alpha_to_coverage = false;
    bool independent_blend = false;
    RenderTargetBlendDesc target[8];
};

struct RasterizerDesc {
    FillMode fill = FillMode::Solid;
    CullMode cull = CullMode::Back;
    bool front_counter_clockwise = false;
    i32 depth_bias = 0;
    f32 depth_bias_clamp = 0.0f;
    f32 slope_scaled_depth_bias = 0.0f;
    bool depth_clip = true;
    bool scissor = false;
    bool multisample = false;
};

struct InputElementDesc {
    const char* semantic = nullptr;
    u32 semantic_index = 0;
    Format format = Format::Unknown;
    u32 input_slot = 0;
    u32 aligned_byte_offset = 0;
    InputClass input_class = InputClass::PerVertex;
    u32 instance_step_rate = 0;
};

struct Viewport {
    f32 x = 0, y = 0, width = 0, height = 0, min_depth = 0, max_depth = 1;
};

struct Rect {
    i32 left = 0, top = 0, right = 0, bottom = 0;
};

struct SwapChainDesc {
    u32 width = 0;
    u32 height = 0;
    Format format = Format::B8G8R8A8_UNorm;
    u32 buffer_count = 2;
    void* window = nullptr; // the platform window the backend presents into
    bool windowed = true;
};

struct ThreadingSupport {
    bool concurrent_creates = false;
    bool command_lists = false;
};

struct AdapterInfo {
    char description[128] = {};
    char version[128] = {}; // the driver's version text, empty when it gives none
    u64 dedicated_video_memory = 0;
    u64 dedicated_system_memory = 0;
    u64 shared_system_memory = 0;
};

// Whether an adapter's description names a software rasterizer (Mesa's llvmpipe, softpipe or
// swrast): every pixel is drawn by the CPU there.
inline bool is_software_adapter(const char* description)
{
    if (description == nullptr)
        return false;
    return std::strstr(description, "llvmpipe") != nullptr || std::strstr(description, "softpipe") != nullptr ||
           std::strstr(description, "swrast") != nullptr;
}

// ---- Objects

class Object {
public:
    virtual ~Object() = default;
    // Destroys the object; the pointer is dead afterwards.
    virtual void release() { delete this; }

protected:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
};

enum class ResourceKind : u32 { Buffer = 1, Texture2D = 2 };

// The kind is a field, not a call: every update and copy asks it first.
class Resource : public Object {
public:
    ResourceKind kind() const { return _kind; }

protected:
    explicit Resource(ResourceKind kind) : _kind(kind) {}

private:
    const ResourceKind _kind;
};

class Buffer : public Resource {
public:
    virtual const BufferDesc& desc() const = 0;

protected:
    Buffer() : Resource(ResourceKind::Buffer) {}
};

class Texture2D : public Resource {
public:
    virtual const Texture2DDesc& desc() const = 0;

protected:
    Texture2D() : Resource(ResourceKind::Texture2D) {}
};

class ShaderResourceView : public Object {};
class RenderTargetView : public Object {};
class DepthStencilView : public Object {};
class VertexShader : public Object {};
class PixelShader : public Object {};
class InputLayout : public Object {};
class BlendState : public Object {};
class RasterizerState : public Object {};
class DepthStencilState : public Object {};
class SamplerState : public Object {};
class CommandList : public Object {};

enum class ClearFlag : u32 { Depth = 1, Stencil = 2 };

// Immediate or deferred context. Slot arrays hold at most 8 const buffers, 16 shader resources
// and 16 samplers per stage, 16 vertex buffers and 8 render targets.
class DeviceContext : public Object {
public:
    virtual bool is_deferred() const = 0;

    // Immediate context only. Subresource 0 of a buffer is the whole buffer.
    virtual Result map(Resource* resource, u32 subresource, MapType type, MappedSubresource* out) = 0;
    virtual void unmap(Resource* resource, u32 subresource) = 0;
    // A null box means the whole subresource.
    virtual void update_subresource(Resource* resource, u32 subresource, const Box* box, const void* data,
                                    u32 row_pitch, u32 depth_pitch) = 0;
    virtual void copy_resource(Resource* dst, Resource* src) = 0;

    virtual void set_input_layout(InputLayout* layout) = 0;
    virtual void set_primitive_topology(PrimitiveTopology topology) = 0;
    virtual void set_vertex_buffers(u32 first_slot, u32 count, Buffer* const* buffers, const u32* strides,
                                    const u32* offsets) = 0;
    virtual void set_index_buffer(Buffer* buffer, Format format, u32 offset) = 0;
    virtual void set_vertex_shader(VertexShader* shader) = 0;
    virtual void set_pixel_shader(PixelShader* shader) = 0;
    virtual void set_vs_constant_buffers(u32 first_slot, u32 count, Buffer* const* buffers) = 0;
    virtual void set_ps_constant_buffers(u32 first_slot, u32 count, Buffer* const* buffers) = 0;
    virtual void set_ps_shader_resources(u32 first_slot, u32 count, ShaderResourceView* const* views) = 0;
    virtual void set_ps_samplers(u32 first_slot, u32 count, SamplerState* const* samplers) = 0;
    virtual void set_render_targets(u32 count, RenderTargetView* const* targets, DepthStencilView* depth) = 0;
    virtual void set_blend_state(BlendState* state, const f32 factor[4], u32 sample_mask) = 0;
    virtual void set_depth_stencil_state(DepthStencilState* state, u32 stencil_ref) = 0;
    virtual void set_rasterizer_state(RasterizerState* state) = 0;
    virtual void set_viewports(u32 count, const Viewport* viewports) = 0;
    virtual void set_scissor_rects(u32 count, const Rect* rects) = 0;
    virtual void clear_render_target(RenderTargetView* target, const f32 color[4]) = 0;
    virtual void clear_depth_stencil(DepthStencilView* depth, u32 clear_flags, f32 depth_value, u8 stencil) = 0;
    virtual void draw(u32 vertex_count, u32 first_vertex) = 0;
    virtual void draw_instanced(u32 vertex_count, u32 instance_count, u32 first_vertex, u32 first_instance) = 0;
    virtual void draw_indexed(u32 index_count, u32 first_index, i32 base_vertex) = 0;
    virtual void draw_indexed_instanced(u32 index_count, u32 instance_count, u32 first_index, i32 base_vertex,
                                        u32 first_instance) = 0;
    // Fills levels 1 and up of the view's texture from its top level (textures made with
    // MiscGenerateMips).
    virtual void generate_mips(ShaderResourceView* view) = 0;
    // Back to the state of a fresh context (no bindings).
    virtual void clear_state() = 0;

    // Deferred context only: ends recording and hands out the list.
    virtual Result finish_command_list(bool restore_state, CommandList** out) = 0;
    // Immediate context only: runs a finished list.
    virtual void execute_command_list(CommandList* list, bool restore_state) = 0;
};

class SwapChain : public Object {
public:
    virtual const SwapChainDesc& desc() const = 0;
    // The back buffer as a texture the caller owns a view of; answers the same object each time
    // until a resize. The swap chain owns the texture: its release() does nothing.
    virtual Result get_buffer(Texture2D** out) = 0;
    virtual Result present(u32 sync_interval) = 0;
    // Releases the old buffers; every view of them must be released first.
    virtual Result resize_buffers(u32 width, u32 height) = 0;
};

class Device : public Object {
public:
    virtual FeatureLevel feature_level() const = 0;
    virtual DeviceContext* immediate_context() = 0;
    virtual Result check_threading(ThreadingSupport* out) = 0;
    // True through out when the device renders in tiles (TBDR).
    virtual Result check_tile_based(bool* out) = 0;
    virtual Result adapter_info(AdapterInfo* out) = 0;

    // initial: null, or one entry (buffers) / one per subresource (textures).
    virtual Result create_buffer(const BufferDesc& desc, const SubresourceData* initial, Buffer** out) = 0;
    virtual Result create_texture2d(const Texture2DDesc& desc, const SubresourceData* initial, Texture2D** out) = 0;
    virtual Result create_shader_resource_view(Resource* resource, const ViewDesc* desc, ShaderResourceView** out) = 0;
    virtual Result create_render_target_view(Resource* resource, const ViewDesc* desc, RenderTargetView** out) = 0;
    virtual Result create_depth_stencil_view(Resource* resource, const ViewDesc* desc, DepthStencilView** out) = 0;
    // code: the backend's own program binary (what its shader cache holds, signature excluded).
    virtual Result create_vertex_shader(const void* code, u32 size, VertexShader** out) = 0;
    virtual Result create_pixel_shader(const void* code, u32 size, PixelShader** out) = 0;
    virtual Result create_input_layout(const InputElementDesc* elements, u32 count, const void* vs_code, u32 vs_size,
                                       InputLayout** out) = 0;
    virtual Result create_blend_state(const BlendDesc& desc, BlendState** out) = 0;
    virtual Result create_rasterizer_state(const RasterizerDesc& desc, RasterizerState** out) = 0;
    virtual Result create_depth_stencil_state(const DepthStencilDesc& desc, DepthStencilState** out) = 0;
    virtual Result create_sampler_state(const SamplerDesc& desc, SamplerState** out) = 0;
    virtual Result create_deferred_context(DeviceContext** out) = 0;
};

} // namespace tarnel::d3d
