// The GL device and swap chain: SDL window and context, object creation, present and resize.
#include "Platform/gl/gl_Device.h"
#include "Platform/gl/gl_WindowPicture.h"

#include "Core/base/CharBuffer.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Platform/gl/gl_Objects.h"
#include "Platform/gl/gl_ProgramCache.h"

#include <SDL.h>

#include <cstring>
#include <new>
#include <strings.h>

namespace tarnel::gl {
namespace {

// Implements a Direct3D 11 style device and swap chain on an OpenGL 4.5 core context in an SDL
// window. create_device_and_swap_chain brings up window, context, GL entry points, program cache,
// immediate context and back buffer in that order, since each step needs the ones before it. The
// device's create methods check a description, build the GL object, turn GL's error state into a
// result and hand out a wrapper whose destructor frees the GL name. Frames are drawn into a
// back-buffer texture, which present blits to the window before swapping. The globals here are
// shared by the device, the swap chain and the object destructors, so one device exists at a time.
CharBuffer<256> gl_dev_last_error;
// Set once the immediate context is initialised and cleared when the device is destroyed. Besides
// serving the destructors, a non-null value is what makes a second device creation fail.
GlImmediateContext* gl_dev_immediate = nullptr;
ConstantWrites gl_dev_constant_writes = ConstantWrites::Auto;
// Read from the driver at device creation. Until then it is 0, and create_texture2d would refuse
// any size.
u32 gl_dev_max_texture_size = 0;

d3d::Result gl_dev_fail(const char* what)
{
    // SDL_GetError holds only SDL's latest message, so this has to run before another SDL call can
    // replace it.
    gl_dev_last_error.format("%s: %s", what, SDL_GetError());
    return d3d::ErrFail;
}

// Drops GL's pending errors; true when there was none.
bool gl_dev_clean()
{
    bool clean = true;
    // GL keeps error flags until they are read, so a create method drains them first; otherwise an
    // earlier call's error would be charged to the new object. The cap of 16 ends the loop even if
    // GetError never reports GL_NO_ERROR.
    for (u32 i = 0; i < 16 && api.GetError() != GL_NO_ERROR; ++i)
        clean = false;
    return clean;
}

// The GL result of the last calls as a device result.
d3d::Result gl_dev_result()
{
    d3d::Result r = d3d::Ok;
    // Reads until GL has no more errors, at most 16 times. Each error overwrites r, so with
    // several pending the last one read decides the result. Callers that create a GL name also
    // test it for 0, because a call can yield no name without an error being reported.
    for (u32 i = 0; i < 16; ++i) {
        const GLenum e = api.GetError();
        if (e == GL_NO_ERROR)
            break;
        r = e == GL_OUT_OF_MEMORY ? d3d::ErrOutOfMemory : d3d::ErrInvalidArg;
    }
    return r;
}

void gl_dev_forget(const d3d::Object* o)
{
    // Objects can be destroyed while no immediate context is published, for example during device
    // teardown; then there are no bindings to clear.
    if (gl_dev_immediate != nullptr)
        gl_dev_immediate->forget(o);
}

// How GL reads one vertex element: component count and type, whether integers are scaled to the
// 0..1 or -1..1 range, and whether the shader receives real integers. The byte size serves to
// place the next element when its offset is automatic.
struct GlVertexFormat {
    d3d::Format format;
    GLint size;
    GLenum type;
    bool normalized;
    bool integer;
    u32 bytes;
};

// Formats missing here make create_input_layout refuse the layout. B8G8R8A8 passes GL_BGRA in
// place of a component count, which GL accepts only for normalized attributes, so its normalized
// flag has to stay true.
const GlVertexFormat gl_dev_vertex_formats[] = {
    {d3d::Format::R32G32B32A32_Float, 4, GL_FLOAT, false, false, 16},
    {d3d::Format::R32G32B32_Float, 3, GL_FLOAT, false, false, 12},
    {d3d::Format::R32G32_Float, 2, GL_FLOAT, false, false, 8},
    {d3d::Format::R32_Float, 1, GL_FLOAT, false, false, 4},
    {d3d::Format::R16G16B16A16_Float, 4, GL_HALF_FLOAT, false, false, 8},
    {d3d::Format::R16G16_Float, 2, GL_HALF_FLOAT, false, false, 4},
    {d3d::Format::R16G16B16A16_SNorm, 4, GL_SHORT, true, false, 8},
    {d3d::Format::R16G16_SNorm, 2, GL_SHORT, true, false, 4},
    {d3d::Format::R8G8B8A8_UNorm, 4, GL_UNSIGNED_BYTE, true, false, 4},
    {d3d::Format::R8G8B8A8_SNorm, 4, GL_BYTE, true, false, 4},
    {d3d::Format::R8G8B8A8_UInt, 4, GL_UNSIGNED_BYTE, false, true, 4},
    {d3d::Format::B8G8R8A8_UNorm, GL_BGRA, GL_UNSIGNED_BYTE, true, false, 4},
    {d3d::Format::R10G10B10A2_UNorm, 4, GL_UNSIGNED_INT_2_10_10_10_REV, true, false, 4},
    {d3d::Format::R8G8_UNorm, 2, GL_UNSIGNED_BYTE, true, false, 2},
    {d3d::Format::R32_UInt, 1, GL_UNSIGNED_INT, false, true, 4},
    {d3d::Format::R16_UInt, 1, GL_UNSIGNED_SHORT, false, true, 2},
};

const GlVertexFormat* gl_dev_vertex_format(d3d::Format f)
{
    for (const GlVertexFormat& v : gl_dev_vertex_formats)
        if (v.format == f)
            return &v;
    return nullptr;
}

u32 gl_dev_full_chain(u32 width, u32 height)
{
    u32 levels = 0;
    // Counts halvings of the larger side until it reaches 0, which includes the 1x1 level. 256x64
    // gives 256, 128, ... 1, so 9 levels; a size of 0x0 gives 0.
    for (u32 extent = width > height ? width : height; extent > 0; extent >>= 1)
        ++levels;
    return levels;
}

} // namespace

i32 attribute_location(const char* semantic, u32 index)
{
    struct Entry {
        const char* name;
        i32 base;
        u32 count;
    };
    // Each semantic owns a fixed range of locations and the ranges do not overlap: COLOR takes 2
    // and 3, TEXCOORD 4 to 11, and the last entry ends at 15. Shaders must declare their inputs at
    // these same locations, so a changed base here breaks every shader that uses that semantic.
    static const Entry table[] = {
        {"POSITION", 0, 1}, {"NORMAL", 1, 1},    {"COLOR", 2, 2},        {"TEXCOORD", 4, 8},
        {"TANGENT", 12, 1}, {"BINORMAL", 13, 1}, {"BLENDWEIGHT", 14, 1}, {"BLENDINDICES", 15, 1},
    };
    if (semantic == nullptr)
        return -1;
    // Names match whole and without regard to case, with the index passed apart. TEXCOORD with
    // index 3 gives 4 + 3 = 7, while COLOR with index 2 is past its count of 2 and gives -1.
    for (const Entry& e : table)
        if (strcasecmp(e.name, semantic) == 0)
            return index < e.count ? e.base + i32(index) : -1;
    return -1;
}

// ---- objects

GlBuffer::~GlBuffer()
{
    // The context is told before the GL name is deleted. GL may hand the same name out again, and
    // a binding remembered for the old object could then be mistaken for the new one.
    gl_dev_forget(this);
    delete[] cpu_copy;
    if (mapped)
        api.UnmapNamedBuffer(name);
    if (name != 0)
        api.DeleteBuffers(1, &name);
}

u32 GlTexture::level_bytes(u32 level) const
{
    return row_bytes(*format, level_width(level)) * row_count(*format, level_height(level));
}

u32 GlTexture::subresource_offset(u32 subresource) const
{
    // Slice-major: all levels of slice 0, then of slice 1, ...
    const u32 levels = _desc.mip_levels;
    // With levels of 64, 16 and 4 bytes a slice takes 84. Subresource 4 is then slice 4 / 3 = 1,
    // level 4 % 3 = 1, at 84 + 64 = 148. The index one past the last gives the total size, which
    // create_texture2d uses to size staging memory.
    u32 slice_bytes = 0;
    for (u32 l = 0; l < levels; ++l)
        slice_bytes += level_bytes(l);
    u32 offset = (subresource / levels) * slice_bytes;
    for (u32 l = 0; l < subresource % levels; ++l)
        offset += level_bytes(l);
    return offset;
}

GlTexture::~GlTexture()
{
    gl_dev_forget(this);
    if (name != 0)
        api.DeleteTextures(1, &name);
    // Only staging textures have this memory. It must go back to std_mem, the allocator
    // create_texture2d took it from.
    if (cpu != nullptr)
        mem::std_mem()->free(cpu);
}

void GlTexture::release()
{
    // A caller that got the back buffer from get_buffer may release it like any texture without
    // destroying it. GlSwapChain::drop_buffer clears the flag first, and then the same call
    // deletes.
    if (!swap_chain_owned)
        delete this;
}

GlShaderResourceView::~GlShaderResourceView()
{
    gl_dev_forget(this);
    // A view of the whole texture borrows the texture's own name. Deleting that here would destroy
    // the texture under its owner, so only names made for the view are freed.
    if (own_name && name != 0)
        api.DeleteTextures(1, &name);
}

GlVertexShader::~GlVertexShader()
{
    gl_dev_forget(this);
    if (program != 0)
        api.DeleteProgram(program);
}

GlPixelShader::~GlPixelShader()
{
    gl_dev_forget(this);
    if (program != 0)
        api.DeleteProgram(program);
}

GlInputLayout::~GlInputLayout()
{
    gl_dev_forget(this);
    if (vao != 0)
        api.DeleteVertexArrays(1, &vao);
}

GlSamplerState::~GlSamplerState()
{
    gl_dev_forget(this);
    if (name != 0)
        api.DeleteSamplers(1, &name);
}

// Views and states without GL names of their own still leave the context's bindings.
GlRenderTargetView::~GlRenderTargetView()
{
    gl_dev_forget(this);
}
GlDepthStencilView::~GlDepthStencilView()
{
    gl_dev_forget(this);
}
GlBlendState::~GlBlendState()
{
    gl_dev_forget(this);
}
GlRasterizerState::~GlRasterizerState()
{
    gl_dev_forget(this);
}
GlDepthStencilState::~GlDepthStencilState()
{
    gl_dev_forget(this);
}

namespace {

// ---- device

// The program binaries of this driver while a device runs with a cache file; null otherwise.
ProgramCache* gl_dev_program_cache = nullptr;

// Opens the cache when a file is named and the driver offers binary formats.
void gl_dev_open_program_cache()
{
    // With no file name, no binary formats or no memory the global stays null, and programs are
    // simply compiled from their text.
    if (program_cache_file()[0] == 0)
        return;
    GLint formats = 0;
    api.GetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    if (formats <= 0)
        return;
    auto* cache = new (std::nothrow) ProgramCache;
    if (cache == nullptr)
        return;
    const auto text = [](GLenum name) { return reinterpret_cast<const char*>(api.GetString(name)); };
    // A program binary is only usable by the driver that produced it, so the cache is opened with
    // an identity built from the vendor, renderer and version strings. build_program mixes the
    // same identity into each key.
    cache->open(program_cache_file(), ProgramCache::identity_of(text(GL_VENDOR), text(GL_RENDERER), text(GL_VERSION)));
    gl_dev_program_cache = cache;
}

void gl_dev_close_program_cache()
{
    if (gl_dev_program_cache == nullptr)
        return;
    // Saving comes before the delete because binaries stored during this run live in the object.
    // The pointer is then cleared, so a later device can open a cache of its own.
    gl_dev_program_cache->save();
    delete gl_dev_program_cache;
    gl_dev_program_cache = nullptr;
}

// A separable program from a cached binary; 0 when there is none or the driver refuses it (the
// record is then forgotten and the caller compiles).
GLuint gl_dev_program_from_cache(u64 key)
{
    // Reads the global cache without a null check, so callers must test it first, as build_program
    // does.
    const ProgramCache::Record* r = gl_dev_program_cache->find(key);
    if (r == nullptr)
        return 0;
    const GLuint program = api.CreateProgram();
    if (program == 0)
        return 0;
    // The flag has to be set before the binary is loaded, since it takes effect at that point.
    // Without it the program could not be used as a single stage of a pipeline.
    api.ProgramParameteri(program, GL_PROGRAM_SEPARABLE, GL_TRUE);
    api.ProgramBinary(program, GLenum(r->format), gl_dev_program_cache->binary(*r), GLsizei(r->size));
    GLint linked = 0;
    api.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != 0)
        return program;
    api.DeleteProgram(program);
    // A refused binary may also raise a GL error, for instance when its format is unknown to the
    // driver. Left pending, it would be blamed on the next object created.
    while (api.GetError() != GL_NO_ERROR) {
    }
    log::note("rhi.GL", "a cached program binary was refused, compiling the program\n");
    // Removing the record lets the fresh binary take its place after compiling, and the same
    // refusal is not met again at the next lookup.
    gl_dev_program_cache->forget(key);
    return 0;
}

// Keeps the binary of a program just compiled.
void gl_dev_keep_program(u64 key, GLuint program)
{
    GLint length = 0;
    api.GetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    // Programs without a binary or with one above the cache's limit are not kept. That is no
    // failure: the program works and is compiled again next time.
    if (length <= 0 || u32(length) > ProgramCache::MaxBinaryBytes)
        return;
    void* bytes = mem::tmp_mem()->alloc(size_t(length));
    if (bytes == nullptr)
        return;
    GLsizei got = 0;
    GLenum format = 0;
    api.GetProgramBinary(program, length, &got, &format, bytes);
    // Stores the byte count the driver actually wrote, not the length it announced. A got of 0
    // means nothing was returned and nothing is stored.
    if (got > 0)
        gl_dev_program_cache->store(key, u32(format), bytes, u32(got));
    mem::tmp_mem()->free(bytes);
}

class GlDevice final : public d3d::Device {
public:
    ~GlDevice() override
    {
        // Teardown runs in the reverse of creation: the cache and the immediate context go while
        // the GL context still exists, then the context, then the window. Each step tolerates a
        // null member, because create_device_and_swap_chain deletes a half-built device on its
        // failure paths.
        gl_dev_close_program_cache();
        if (_immediate != nullptr) {
            // Cleared before the delete so that an object destroyed meanwhile does not call forget
            // on a context being torn down. It also allows a new device to be created afterwards.
            gl_dev_immediate = nullptr;
            delete _immediate;
        }
        if (_context != nullptr)
            SDL_GL_DeleteContext(_context);
        if (_own_window && _window != nullptr)
            SDL_DestroyWindow(_window);
    }

    SDL_Window* _window = nullptr;
    // True only when the device created the window itself. A window passed in by the caller is
    // never destroyed here.
    bool _own_window = false;
    SDL_GLContext _context = nullptr;
    GlImmediateContext* _immediate = nullptr;

    d3d::FeatureLevel feature_level() const override { return d3d::FeatureLevel::L11_0; }
    d3d::DeviceContext* immediate_context() override { return _immediate; }

    d3d::Result check_threading(d3d::ThreadingSupport* out) override
    {
        // GL objects belong to one context; command lists are recorded by the engine itself.
        out->concurrent_creates = false;
        out->command_lists = false;
        return d3d::Ok;
    }

    d3d::Result check_tile_based(bool* out) override
    {
        *out = false;
        return d3d::Ok;
    }

    d3d::Result adapter_info(d3d::AdapterInfo* out) override
    {
        *out = d3d::AdapterInfo{};
        const char* renderer = reinterpret_cast<const char*>(api.GetString(GL_RENDERER));
        const char* version = reinterpret_cast<const char*>(api.GetString(GL_VERSION));
        if (renderer == nullptr)
            return d3d::ErrFail;
        // The copy stops one byte short of the array. As out was reset to an empty AdapterInfo
        // above, that last byte stays 0 and a longer driver string is cut but still terminated.
        std::strncpy(out->description, renderer, sizeof(out->description) - 1);
        if (version != nullptr)
            std::strncpy(out->version, version, sizeof(out->version) - 1);
        return d3d::Ok;
    }

    d3d::Result create_buffer(const d3d::BufferDesc& desc, const d3d::SubresourceData* initial,
                              d3d::Buffer** out) override
    {
        *out = nullptr;
        // Refuses what could not work later: an empty buffer, a dynamic one the CPU may not write,
        // an immutable one without contents, and a constant buffer that is not a multiple of 16
        // bytes. A constant buffer of 20 bytes fails, one of 32 passes.
        if (desc.byte_width == 0 ||
            (desc.usage == d3d::Usage::Dynamic && (desc.cpu_access & d3d::CpuAccessWrite) == 0) ||
            (desc.usage == d3d::Usage::Immutable && (initial == nullptr || initial->data == nullptr)) ||
            ((desc.bind_flags & d3d::BindConstantBuffer) != 0 && desc.byte_width % 16 != 0))
            return d3d::ErrInvalidArg;
        auto* b = new (std::nothrow) GlBuffer;
        if (b == nullptr)
            return d3d::ErrOutOfMemory;
        b->_desc = desc;
        gl_dev_clean();
        api.CreateBuffers(1, &b->name);
        // A default constant buffer takes a new copy at every bind of changed values: GL is told it
        // is rewritten often, or a driver warns (and formats the warning) at every such write.
        const GLenum usage = desc.usage == d3d::Usage::Dynamic   ? GL_STREAM_DRAW
                             : desc.usage == d3d::Usage::Staging ? GL_STREAM_READ
                             : (desc.bind_flags & d3d::BindConstantBuffer) != 0 && desc.usage == d3d::Usage::Default
                                 ? GL_DYNAMIC_DRAW
                                 : GL_STATIC_DRAW;
        api.NamedBufferData(b->name, GLsizeiptr(desc.byte_width), initial != nullptr ? initial->data : nullptr, usage);
        if (const d3d::Result r = gl_dev_result(); d3d::failed(r) || b->name == 0) {
            // The destructor also frees the GL name if one was created, so no separate cleanup is
            // needed.
            delete b;
            return d3d::failed(r) ? r : d3d::ErrFail;
        }
        *out = b;
        return d3d::Ok;
    }

    d3d::Result create_texture2d(const d3d::Texture2DDesc& in, const d3d::SubresourceData* initial,
                                 d3d::Texture2D** out) override
    {
        *out = nullptr;
        const TextureFormat* f = texture_format(in.format);
        d3d::Texture2DDesc desc = in;
        const bool cube = (desc.misc_flags & d3d::MiscTextureCube) != 0;
        // A cube map needs square faces and a whole number of cubes: an array_size of 6 is one
        // cube, 12 is two, 8 is refused. Only one sample per texel is supported.
        if (f == nullptr || desc.width == 0 || desc.height == 0 || desc.width > gl_dev_max_texture_size ||
            desc.height > gl_dev_max_texture_size || desc.array_size == 0 || desc.array_size > 2048 ||
            (cube && (desc.array_size % 6 != 0 || desc.width != desc.height)) || desc.sample.count != 1)
            return d3d::ErrInvalidArg;
        const u32 chain = gl_dev_full_chain(desc.width, desc.height);
        // A level count of 0 asks for the full chain. The resolved count is written to the local
        // copy that the texture keeps, so subresource numbering can rely on a real, non-zero
        // count; the caller's description stays untouched.
        if (desc.mip_levels == 0)
            desc.mip_levels = chain;
        if (desc.mip_levels > chain)
            return d3d::ErrInvalidArg;
        const bool target = (desc.bind_flags & (d3d::BindRenderTarget | d3d::BindDepthStencil)) != 0;
        // A block format cannot be drawn into, a depth format cannot be a color target, and a
        // color format cannot be a depth target.
        if ((f->block_bytes != 0 && target) || (f->depth && (desc.bind_flags & d3d::BindRenderTarget) != 0) ||
            (!f->depth && (desc.bind_flags & d3d::BindDepthStencil) != 0))
            return d3d::ErrInvalidArg;
        auto* t = new (std::nothrow) GlTexture;
        if (t == nullptr)
            return d3d::ErrOutOfMemory;
        t->_desc = desc;
        t->format = f;
        if (desc.usage == d3d::Usage::Staging) {
            // Staging textures are CPU memory that copies fill and maps hand out.
            t->cpu_size = t->subresource_offset(t->subresource_count());
            t->cpu = static_cast<u8*>(mem::std_mem()->alloc(t->cpu_size));
            if (t->cpu == nullptr) {
                delete t;
                return d3d::ErrOutOfMemory;
            }
            std::memset(t->cpu, 0, t->cpu_size);
        } else {
            // The shape follows from the array size: 6 cube faces make a cube map, 12 a cube map
            // array, 4 plain slices a 2D array. An array of one slice becomes an ordinary 2D
            // texture.
            t->target = cube && desc.array_size == 6 ? GL_TEXTURE_CUBE_MAP
                        : cube                       ? GL_TEXTURE_CUBE_MAP_ARRAY
                        : desc.array_size > 1        ? GL_TEXTURE_2D_ARRAY
                                                     : GL_TEXTURE_2D;
            gl_dev_clean();
            api.CreateTextures(t->target, 1, &t->name);
            // Both calls allocate immutable storage for all levels at once. Shader views depend on
            // this, as GL makes a texture view only of immutable storage.
            if (t->target == GL_TEXTURE_2D || t->target == GL_TEXTURE_CUBE_MAP)
                api.TextureStorage2D(t->name, GLsizei(desc.mip_levels), f->internal_format, GLsizei(desc.width),
                                     GLsizei(desc.height));
            else
                api.TextureStorage3D(t->name, GLsizei(desc.mip_levels), f->internal_format, GLsizei(desc.width),
                                     GLsizei(desc.height), GLsizei(desc.array_size));
            if (const d3d::Result r = gl_dev_result(); d3d::failed(r) || t->name == 0) {
                delete t;
                return d3d::failed(r) ? r : d3d::ErrFail;
            }
        }
        // Initial data holds one entry per subresource, in the texture's own numbering. Entries
        // without data are skipped. The upload goes through the immediate context, so that must
        // exist before a texture with contents is created.
        if (initial != nullptr) {
            for (u32 i = 0; i < t->subresource_count(); ++i)
                if (initial[i].data != nullptr)
                    _immediate->update_subresource(t, i, nullptr, initial[i].data, initial[i].row_pitch,
                                                   initial[i].slice_pitch);
        }
        *out = t;
        return d3d::Ok;
    }

    d3d::Result create_shader_resource_view(d3d::Resource* resource, const d3d::ViewDesc* desc,
                                            d3d::ShaderResourceView** out) override
    {
        *out = nullptr;
        if (resource == nullptr || resource->kind() != d3d::ResourceKind::Texture2D)
            return d3d::ErrInvalidArg;
        auto* t = static_cast<GlTexture*>(resource);
        // A staging texture has no GL name and so cannot be viewed.
        if (t->name == 0 || (t->_desc.bind_flags & d3d::BindShaderResource) == 0)
            return d3d::ErrInvalidArg;
        const d3d::Texture2DDesc& td = t->_desc;
        auto* v = new (std::nothrow) GlShaderResourceView;
        if (v == nullptr)
            return d3d::ErrOutOfMemory;
        v->texture = t;
        v->name = t->name;
        // A view that covers everything in the texture's own format and shape needs no GL object
        // and shares the texture's name. A level count at or above the texture's own counts as all
        // levels. An explicit Texture2DArray view always takes the path below.
        const bool whole = desc == nullptr ||
                           ((desc->format == d3d::Format::Unknown || desc->format == td.format) &&
                            desc->most_detailed_mip == 0 && (desc->mip_levels >= td.mip_levels) &&
                            (desc->dimension == d3d::ViewDimension::Default ||
                             (desc->dimension == d3d::ViewDimension::TextureCube && t->target == GL_TEXTURE_CUBE_MAP) ||
                             (desc->dimension == d3d::ViewDimension::Texture2D && t->target == GL_TEXTURE_2D)));
        if (!whole) {
            // Another format, level range or shape: a GL texture view onto the same storage.
            const TextureFormat* vf = desc->format == d3d::Format::Unknown ? t->format : texture_format(desc->format);
            const u32 first = desc->most_detailed_mip;
            // Clamps the level count to what remains. With 10 levels, a first level of 3 and a
            // count of 0xFFFFFFFF, 7 are viewed. A first level past the end makes the subtraction
            // wrap, but the check below rejects that case before the result is used.
            const u32 levels = desc->mip_levels > td.mip_levels - first ? td.mip_levels - first : desc->mip_levels;
            GLenum target = t->target;
            // The default, kept for a view of dimension Default, is the texture's own shape with
            // all its layers. A cube view always covers layers 0 to 5.
            u32 first_layer = 0, layers = td.array_size;
            if (desc->dimension == d3d::ViewDimension::Texture2D) {
                target = GL_TEXTURE_2D;
                first_layer = desc->first_array_slice;
                layers = 1;
            } else if (desc->dimension == d3d::ViewDimension::Texture2DArray) {
                target = GL_TEXTURE_2D_ARRAY;
                first_layer = desc->first_array_slice;
                layers = desc->array_size;
            } else if (desc->dimension == d3d::ViewDimension::TextureCube) {
                target = GL_TEXTURE_CUBE_MAP;
                layers = 6;
            }
            // GL allows a view in another format only when both have the same texel or block size,
            // so the bytes of a row of 4 texels are compared. A 4-byte color format gives 16 and
            // can be viewed as another 4-byte one, but not as an 8-byte one with 32.
            if (vf == nullptr || first >= td.mip_levels || levels == 0 || first_layer + layers > td.array_size ||
                row_bytes(*vf, 4) != row_bytes(*t->format, 4)) {
                delete v;
                return d3d::ErrInvalidArg;
            }
            gl_dev_clean();
            // GenTextures only reserves a name. TextureView requires one that has no target yet,
            // which CreateTextures would already have given it.
            api.GenTextures(1, &v->name);
            api.TextureView(v->name, target, t->name, vf->internal_format, first, levels, first_layer, layers);
            // Set before the error check so that deleting the view on failure also frees the new
            // name. Since v->name was replaced, the texture's own name is not touched.
            v->own_name = true;
            if (const d3d::Result r = gl_dev_result(); d3d::failed(r)) {
                delete v;
                return r;
            }
        }
        *out = v;
        return d3d::Ok;
    }

    // Level and slice a render-target or depth view looks at; false when outside the texture.
    static bool target_of(const GlTexture* t, const d3d::ViewDesc* desc, u32* level, i32* layer)
    {
        *level = desc != nullptr ? desc->most_detailed_mip : 0;
        *layer = -1;
        // An array view must name exactly one slice, so an array_size of 2 is refused. Without
        // such a view an array or cube texture is drawn into at slice 0, and a texture with a
        // single slice keeps -1.
        if (desc != nullptr && desc->dimension == d3d::ViewDimension::Texture2DArray) {
            if (desc->array_size != 1 || desc->first_array_slice >= t->_desc.array_size)
                return false;
            *layer = i32(desc->first_array_slice);
        } else if (t->_desc.array_size > 1) {
            *layer = 0;
        }
        return *level < t->_desc.mip_levels;
    }

    // A view of one level (and layer, or -1 for all) of a texture that is drawn into.
    template <typename T, typename Base>
    static d3d::Result make_target_view(GlTexture* t, u32 level, i32 layer, Base** out)
    {
        auto* v = new (std::nothrow) T;
        if (v == nullptr)
            return d3d::ErrOutOfMemory;
        // The view creates no GL name; it only records where to draw.
        v->texture = t;
        v->level = level;
        v->layer = layer;
        *out = v;
        return d3d::Ok;
    }

    d3d::Result create_render_target_view(d3d::Resource* resource, const d3d::ViewDesc* desc,
                                          d3d::RenderTargetView** out) override
    {
        *out = nullptr;
        if (resource == nullptr || resource->kind() != d3d::ResourceKind::Texture2D)
            return d3d::ErrInvalidArg;
        auto* t = static_cast<GlTexture*>(resource);
        u32 level = 0;
        i32 layer = -1;
        if (t->name == 0 || (t->_desc.bind_flags & d3d::BindRenderTarget) == 0 || !target_of(t, desc, &level, &layer))
            return d3d::ErrInvalidArg;
        // The view has no place for a format of its own, so a request for a different one is
        // turned down instead of being silently ignored.
        if (desc != nullptr && desc->format != d3d::Format::Unknown && desc->format != t->_desc.format)
            return d3d::ErrNotImplemented;
        return make_target_view<GlRenderTargetView>(t, level, layer, out);
    }

    d3d::Result create_depth_stencil_view(d3d::Resource* resource, const d3d::ViewDesc* desc,
                                          d3d::DepthStencilView** out) override
    {
        *out = nullptr;
        if (resource == nullptr || resource->kind() != d3d::ResourceKind::Texture2D)
            return d3d::ErrInvalidArg;
        auto* t = static_cast<GlTexture*>(resource);
        u32 level = 0;
        i32 layer = -1;
        if (t->name == 0 || !t->format->depth || (t->_desc.bind_flags & d3d::BindDepthStencil) == 0 ||
            !target_of(t, desc, &level, &layer))
            return d3d::ErrInvalidArg;
        return make_target_view<GlDepthStencilView>(t, level, layer, out);
    }

    // A separable program of one stage from GLSL text; 0 (logged) when it does not build. With
    // a program cache the driver's binary of the same text is loaded instead of compiling, and
    // a program compiled leaves its binary in the cache.
    static GLuint build_program(GLenum stage, const void* code, u32 size)
    {
        if (code == nullptr || size == 0)
            return 0;
        u64 key = 0;
        if (gl_dev_program_cache != nullptr) {
            // The key covers driver identity, stage, text and size, so a changed shader or an
            // updated driver misses the old entry and compiles anew.
            key = ProgramCache::key_of(gl_dev_program_cache->identity(), u32(stage), code, size);
            if (const GLuint cached = gl_dev_program_from_cache(key))
                return cached;
        }
        // CreateShaderProgramv takes zero-terminated text, while the shader code comes with a size
        // and need not be terminated. The extra byte holds the terminator.
        char* text = static_cast<char*>(mem::tmp_mem()->alloc(size_t(size) + 1));
        if (text == nullptr)
            return 0;
        std::memcpy(text, code, size);
        text[size] = 0;
        const GLchar* sources[] = {text};
        const GLuint program = api.CreateShaderProgramv(stage, 1, sources);
        mem::tmp_mem()->free(text);
        GLint linked = 0;
        if (program != 0)
            api.GetProgramiv(program, GL_LINK_STATUS, &linked);
        // Also reached when no program was created at all, as linked then stays 0. Compile errors
        // of CreateShaderProgramv end up in the program's info log, so this one log covers both
        // compiling and linking.
        if (linked == 0) {
            char info[1024] = {};
            if (program != 0)
                api.GetProgramInfoLog(program, sizeof(info) - 1, nullptr, info);
            log::error("rhi.GL", "FAILED to build %s program:\n%s\n", stage == GL_VERTEX_SHADER ? "vertex" : "fragment",
                       info);
            if (program != 0)
                api.DeleteProgram(program);
            return 0;
        }
        // The key was computed under the same condition above, so it is valid whenever this runs.
        if (gl_dev_program_cache != nullptr)
            gl_dev_keep_program(key, program);
        return program;
    }

    // A shader object of one stage around a freshly built program.
    template <typename T, typename Base>
    static d3d::Result make_shader(GLenum stage, const void* code, u32 size, Base** out)
    {
        *out = nullptr;
        const GLuint program = build_program(stage, code, size);
        if (program == 0)
            return d3d::ErrInvalidArg;
        auto* s = new (std::nothrow) T;
        // Until the wrapper exists nothing owns the program, so it must be deleted by hand here.
        // From the assignment below on, the shader's destructor does it.
        if (s == nullptr) {
            api.DeleteProgram(program);
            return d3d::ErrOutOfMemory;
        }
        s->program = program;
        *out = s;
        return d3d::Ok;
    }

    d3d::Result create_vertex_shader(const void* code, u32 size, d3d::VertexShader** out) override
    {
        return make_shader<GlVertexShader>(GL_VERTEX_SHADER, code, size, out);
    }

    d3d::Result create_pixel_shader(const void* code, u32 size, d3d::PixelShader** out) override
    {
        return make_shader<GlPixelShader>(GL_FRAGMENT_SHADER, code, size, out);
    }

    d3d::Result create_input_layout(const d3d::InputElementDesc* elements, u32 count, const void* vs_code, u32 vs_size,
                                    d3d::InputLayout** out) override
    {
        (void)vs_code;
        (void)vs_size;
        *out = nullptr;
        // The vertex shader's code is not needed to match inputs, because attribute_location gives
        // each semantic a fixed location. An empty layout is valid, for shaders that build their
        // vertices without buffers.
        if ((count > 0 && elements == nullptr) || count > MaxLayoutElements)
            return d3d::ErrInvalidArg;
        auto* layout = new (std::nothrow) GlInputLayout;
        if (layout == nullptr)
            return d3d::ErrOutOfMemory;
        api.CreateVertexArrays(1, &layout->vao);
        // The running end of the last element, kept per input slot because each slot is a separate
        // buffer with its own layout.
        u32 next_offset[MaxVertexSlots] = {};
        for (u32 i = 0; i < count; ++i) {
            const d3d::InputElementDesc& e = elements[i];
            // Padding elements only fill the vertex's stride, which the vertex-buffer binding carries.
            if (e.semantic != nullptr && strcasecmp(e.semantic, "PAD") == 0)
                continue;
            const i32 location = attribute_location(e.semantic, e.semantic_index);
            const GlVertexFormat* vf = gl_dev_vertex_format(e.format);
            if (location < 0 || vf == nullptr || e.input_slot >= MaxVertexSlots) {
                log::error("rhi.GL", "input element %s%u of format %u cannot be read, ignoring the layout\n",
                           e.semantic != nullptr ? e.semantic : "<null>", e.semantic_index, u32(e.format));
                delete layout;
                return d3d::ErrInvalidArg;
            }
            // An offset of 0xFFFFFFFF means directly after the previous element of the slot. Three
            // floats, three floats and two floats, all automatic, land at 0, 12 and 24. An
            // explicit offset also moves the point where the next automatic one starts.
            const u32 offset = e.aligned_byte_offset == 0xFFFFFFFFu ? next_offset[e.input_slot] : e.aligned_byte_offset;
            next_offset[e.input_slot] = offset + vf->bytes;
            const GLuint loc = GLuint(location);
            api.EnableVertexArrayAttrib(layout->vao, loc);
            if (vf->integer)
                api.VertexArrayAttribIFormat(layout->vao, loc, vf->size, vf->type, offset);
            else
                api.VertexArrayAttribFormat(layout->vao, loc, vf->size, vf->type, vf->normalized, offset);
            // The input slot doubles as GL's binding index, so a vertex buffer can be swapped at a
            // slot without touching the attribute formats.
            api.VertexArrayAttribBinding(layout->vao, loc, e.input_slot);
            // GL keeps the divisor per slot, not per attribute, so one per-instance element makes
            // its whole slot advance per instance.
            if (e.input_class == d3d::InputClass::PerInstance)
                api.VertexArrayBindingDivisor(layout->vao, e.input_slot, e.instance_step_rate);
        }
        if (const d3d::Result r = gl_dev_result(); d3d::failed(r)) {
            delete layout;
            return r;
        }
        *out = layout;
        return d3d::Ok;
    }

    template <typename T, typename Desc>
    static d3d::Result make_state(const Desc& desc, T** out)
    {
        auto* s = new (std::nothrow) T;
        if (s == nullptr)
            return d3d::ErrOutOfMemory;
        s->desc = desc;
        *out = s;
        return d3d::Ok;
    }

    d3d::Result create_blend_state(const d3d::BlendDesc& desc, d3d::BlendState** out) override
    {
        // A typed local is needed because a pointer to a base pointer cannot stand in for T**, and
        // because T is deduced from it. It stays null when the allocation fails, so out is null
        // then too.
        GlBlendState* s = nullptr;
        const d3d::Result r = make_state(desc, &s);
        *out = s;
        return r;
    }

    d3d::Result create_rasterizer_state(const d3d::RasterizerDesc& desc, d3d::RasterizerState** out) override
    {
        GlRasterizerState* s = nullptr;
        const d3d::Result r = make_state(desc, &s);
        *out = s;
        return r;
    }

    d3d::Result create_depth_stencil_state(const d3d::DepthStencilDesc& desc, d3d::DepthStencilState** out) override
    {
        GlDepthStencilState* s = nullptr;
        const d3d::Result r = make_state(desc, &s);
        *out = s;
        return r;
    }

    d3d::Result create_sampler_state(const d3d::SamplerDesc& desc, d3d::SamplerState** out) override
    {
        *out = nullptr;
        auto* s = new (std::nothrow) GlSamplerState;
        if (s == nullptr)
            return d3d::ErrOutOfMemory;
        gl_dev_clean();
        api.CreateSamplers(1, &s->name);
        api.SamplerParameteri(s->name, GL_TEXTURE_MIN_FILTER, GLint(min_filter(desc.filter)));
        api.SamplerParameteri(s->name, GL_TEXTURE_MAG_FILTER, GLint(mag_filter(desc.filter)));
        api.SamplerParameteri(s->name, GL_TEXTURE_WRAP_S, GLint(wrap_mode(desc.address_u)));
        api.SamplerParameteri(s->name, GL_TEXTURE_WRAP_T, GLint(wrap_mode(desc.address_v)));
        api.SamplerParameteri(s->name, GL_TEXTURE_WRAP_R, GLint(wrap_mode(desc.address_w)));
        api.SamplerParameterf(s->name, GL_TEXTURE_LOD_BIAS, desc.mip_lod_bias);
        api.SamplerParameterf(s->name, GL_TEXTURE_MIN_LOD, desc.min_lod);
        api.SamplerParameterf(s->name, GL_TEXTURE_MAX_LOD, desc.max_lod);
        // The sampler returns texel values as they are; no depth comparison is made.
        api.SamplerParameteri(s->name, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        if (const d3d::Result r = gl_dev_result(); d3d::failed(r) || s->name == 0) {
            delete s;
            return d3d::failed(r) ? r : d3d::ErrFail;
        }
        *out = s;
        return d3d::Ok;
    }

    d3d::Result create_deferred_context(d3d::DeviceContext** out) override
    {
        *out = new (std::nothrow) GlDeferredContext;
        return *out != nullptr ? d3d::Ok : d3d::ErrOutOfMemory;
    }

    // A back buffer of the swap chain's format at the given size, or null.
    GlTexture* make_back_buffer(u32 width, u32 height)
    {
        // Fields not set here keep the defaults of Texture2DDesc, which have to satisfy the checks
        // of create_texture2d: at least one slice and a single sample.
        d3d::Texture2DDesc d;
        d.width = width;
        d.height = height;
        d.format = d3d::Format::B8G8R8A8_UNorm;
        d.bind_flags = d3d::BindRenderTarget | d3d::BindShaderResource;
        d3d::Texture2D* t = nullptr;
        if (d3d::failed(create_texture2d(d, nullptr, &t)))
            return nullptr;
        auto* g = static_cast<GlTexture*>(t);
        // Keeps a release by users of the buffer from deleting it; from here on the swap chain
        // decides its lifetime.
        g->swap_chain_owned = true;
        return g;
    }
};

// Owns the back buffer and points to the device without owning it. It must be destroyed before the
// device, because freeing the buffer's texture needs the GL context.
class GlSwapChain final : public d3d::SwapChain {
public:
    ~GlSwapChain() override { drop_buffer(); }

    const d3d::SwapChainDesc& desc() const override { return _desc; }

    d3d::Result get_buffer(d3d::Texture2D** out) override
    {
        *out = _buffer;
        return _buffer != nullptr ? d3d::Ok : d3d::ErrFail;
    }

    d3d::Result present(u32 sync_interval) override
    {
        if (_buffer == nullptr)
            return d3d::ErrFail;
        // Any interval above 0 becomes 1, so a request for 2 still waits for one refresh. SDL is
        // called only on a change, and as _interval starts at -1 the first present always sets it.
        const int interval = sync_interval > 0 ? 1 : 0;
        if (interval != _interval) {
            SDL_GL_SetSwapInterval(interval);
            _interval = interval;
        }
        int w = 0, h = 0;
        // The drawable size is asked for at each present, since the window can change size apart
        // from the back buffer and can have more pixels than its nominal size. If SDL reports 0,
        // the back buffer's size is used.
        SDL_GL_GetDrawableSize(_device->_window, &w, &h);
        _device->_immediate->blit_to_window(_buffer, w > 0 ? u32(w) : _desc.width, h > 0 ? u32(h) : _desc.height);
        SDL_GL_SwapWindow(_device->_window);
        _device->_immediate->fence_ring();
        return d3d::Ok;
    }

    d3d::Result resize_buffers(u32 width, u32 height) override
    {
        // The new buffer comes first: when it cannot be made, the old one stays usable.
        GlTexture* fresh = _device->make_back_buffer(width, height);
        // make_back_buffer returns only null, so the size limits are tested again to tell a bad
        // size from a failed allocation.
        if (fresh == nullptr)
            return width == 0 || height == 0 || width > gl_dev_max_texture_size || height > gl_dev_max_texture_size
                       ? d3d::ErrInvalidArg
                       : d3d::ErrOutOfMemory;
        // Deletes the old texture at once. Pointers obtained from get_buffer before this are dead
        // and have to be fetched again.
        drop_buffer();
        _buffer = fresh;
        _desc.width = width;
        _desc.height = height;
        return d3d::Ok;
    }

    void drop_buffer()
    {
        if (_buffer != nullptr) {
            // Without clearing the flag, release would do nothing and the texture would leak.
            _buffer->swap_chain_owned = false;
            _buffer->release();
            _buffer = nullptr;
        }
    }

    GlDevice* _device = nullptr;
    d3d::SwapChainDesc _desc;
    GlTexture* _buffer = nullptr;
    int _interval = -1;
};

void APIENTRY gl_dev_debug_output(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                  const GLchar* message, const void* user)
{
    (void)source;
    (void)id;
    (void)length;
    (void)user;
    // Drivers send notifications for routine matters, which would bury real messages in the log.
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION)
        return;
    // The driver's text is passed as an argument, not as the format, so a percent sign in it does
    // no harm.
    if (type == GL_DEBUG_TYPE_ERROR)
        log::error("rhi.GL", "%s\n", message);
    else
        log::warning("rhi.GL", "%s\n", message);
}

} // namespace

void prepare_window_attributes(bool debug)
{
    // SDL keeps these attributes globally and reads them when a window or context is created, so
    // this must run before either. The reset drops whatever was set earlier.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    // Version 4.5 brought the calls that work on objects by name, such as CreateBuffers and
    // NamedBufferData, on which the create methods rely.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, debug ? SDL_GL_CONTEXT_DEBUG_FLAG : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The window needs no depth or stencil buffer, because it only receives the finished back
    // buffer; depth is drawn into textures of its own.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
}

d3d::Result create_device_and_swap_chain(const d3d::SwapChainDesc& desc, bool debug, d3d::Device** device,
                                         d3d::SwapChain** swap_chain)
{
    *device = nullptr;
    *swap_chain = nullptr;
    // Clears the text of an earlier attempt. A failed allocation of the device or swap chain
    // object leaves it empty, so the result code has to be checked as well.
    gl_dev_last_error = "";
    if (gl_dev_immediate != nullptr) {
        gl_dev_last_error = "a GL device exists already";
        return d3d::ErrFail;
    }
    if (desc.width == 0 || desc.height == 0) {
        gl_dev_last_error = "the swap chain has no size";
        return d3d::ErrInvalidArg;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return gl_dev_fail("SDL video");
    auto* dev = new (std::nothrow) GlDevice;
    if (dev == nullptr)
        return d3d::ErrOutOfMemory;
    prepare_window_attributes(debug);
    dev->_window = static_cast<SDL_Window*>(desc.window);
    if (dev->_window == nullptr) {
        dev->_window = SDL_CreateWindow("Tarnel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, int(desc.width),
                                        int(desc.height), SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        dev->_own_window = true;
        if (dev->_window == nullptr) {
            delete dev;
            return gl_dev_fail("window");
        }
    }
    // The splash's context on this window, when it showed one, becomes the device's: one context
    // a window, so the driver compiles the presenting blit once. A debug device makes its own.
    dev->_context = debug ? nullptr : static_cast<SDL_GLContext>(take_picture_context(dev->_window));
    if (dev->_context == nullptr)
        dev->_context = SDL_GL_CreateContext(dev->_window);
    if (dev->_context == nullptr) {
        // The message is built before the delete, as destroying the window calls SDL and could
        // replace its error text.
        const d3d::Result r = gl_dev_fail("GL 4.5 core context");
        delete dev;
        return r;
    }
    // The order matters: entry points are looked up only once the context is current, and a failed
    // MakeCurrent skips the load.
    if (SDL_GL_MakeCurrent(dev->_window, dev->_context) != 0 || !api.load()) {
        const d3d::Result r = gl_dev_fail("GL 4.5 entry points");
        delete dev;
        return r;
    }
    gl_dev_open_program_cache();
    GLint max_size = 0;
    api.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // Falls back to 4096 when the driver reports no limit, so that textures can still be created.
    gl_dev_max_texture_size = max_size > 0 ? u32(max_size) : 4096;
    if (debug) {
        api.Enable(GL_DEBUG_OUTPUT);
        // Synchronous output makes the driver call back from within the GL call concerned, so the
        // call stack shows where a message came from.
        api.Enable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        api.DebugMessageCallback(gl_dev_debug_output, nullptr);
    }
    dev->_immediate = new (std::nothrow) GlImmediateContext;
    if (dev->_immediate == nullptr || !dev->_immediate->init(gl_dev_constant_writes)) {
        gl_dev_last_error = "the GL driver refused the context's objects";
        delete dev;
        return d3d::ErrFail;
    }
    // Published only after init succeeded. If a later step fails, the device's destructor clears
    // it again, so creation can be retried.
    gl_dev_immediate = dev->_immediate;
    auto* chain = new (std::nothrow) GlSwapChain;
    if (chain == nullptr) {
        delete dev;
        return d3d::ErrOutOfMemory;
    }
    chain->_device = dev;
    chain->_desc = desc;
    // The back buffer always has this format, whatever the caller asked for, and desc() reports
    // the real one. The window is likewise the one in use, even if the caller passed none.
    chain->_desc.format = d3d::Format::B8G8R8A8_UNorm;
    chain->_desc.window = dev->_window;
    chain->_buffer = dev->make_back_buffer(desc.width, desc.height);
    if (chain->_buffer == nullptr) {
        gl_dev_last_error.format("no back buffer of %ux%u", desc.width, desc.height);
        // The swap chain goes first, while the device it points to still exists.
        delete chain;
        delete dev;
        return d3d::ErrOutOfMemory;
    }
    // Applies only to a window the caller supplied. One created here is hidden and stays windowed.
    if (!desc.windowed && dev->_own_window == false)
        SDL_SetWindowFullscreen(dev->_window, SDL_WINDOW_FULLSCREEN);
    *device = dev;
    *swap_chain = chain;
    return d3d::Ok;
}

const char* last_error()
{
    // The text belongs to a global buffer that the next device creation overwrites, so callers
    // should use or copy it before then.
    return gl_dev_last_error.c_str();
}
void set_constant_writes(ConstantWrites writes)
{
    // Read once, when the immediate context is initialised. A call after device creation affects
    // only the next device.
    gl_dev_constant_writes = writes;
}

} // namespace tarnel::gl
