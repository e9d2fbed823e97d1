// The null render device: objects that keep their descriptions (and buffer bytes) and a
// recorded call list.
#include "Platform/d3d11/NullDevice.h"

#include "Core/mem/mem_Allocator.h"

#include <cstring>
#include <new>

namespace tarnel::d3d {
namespace {

// Every null object knows its device, so that release can keep the live count.
template <typename Base>
class NullObject : public Base {
public:
    // The device pointer is borrowed and used again on release, so the device must outlive its
    // objects.
    explicit NullObject(NullDevice* device) : _device(device) {}
    void release() override
    {
        // There is no reference count: the first release destroys the object. The device is told
        // first, because _device is a member and cannot be read after the delete.
        _device->object_gone();
        delete this;
    }

protected:
    NullDevice* _device;
};

// A buffer with a CPU copy of its contents. create_buffer fills bytes after construction, so the
// pointer is null for a short while and the destructor allows for that.
class NullBuffer final : public NullObject<Buffer> {
public:
    NullBuffer(NullDevice* device, const BufferDesc& d) : NullObject(device), _desc(d) {}
    ~NullBuffer() override
    {
        if (bytes != nullptr)
            mem::tmp_mem()->free(bytes);
    }
    void release() override
    {
        // Recorded before the base release, which deletes this object. The record keeps the bare
        // address, good for comparing but not for dereferencing afterwards.
        _device->record(NullDevice::Op::ReleaseBuffer, this, _desc.byte_width, _desc.bind_flags, 0, 0, false);
        NullObject::release();
    }
    const BufferDesc& desc() const override { return _desc; }

    BufferDesc _desc;
    u8* bytes = nullptr;
    // Set by a successful map and cleared by unmap; a second map in between is refused.
    bool mapped = false;
};

// A texture that holds no texels: only its description and, when it was given initial data, a copy
// of the subresource records.
class NullTexture final : public NullObject<Texture2D> {
public:
    NullTexture(NullDevice* device, const Texture2DDesc& d) : NullObject(device), _desc(d) {}
    ~NullTexture() override
    {
        if (records != nullptr)
            mem::tmp_mem()->free(records);
    }
    void release() override
    {
        _device->record(NullDevice::Op::ReleaseTexture, this, _desc.width, _desc.height, 0, 0, false);
        NullObject::release();
    }
    const Texture2DDesc& desc() const override { return _desc; }

    Texture2DDesc _desc;
    // Owned array of record_count entries. The entries are copied, but the data pointers in them
    // still lead to the caller's memory.
    SubresourceData* records = nullptr;
    u32 record_count = 0;
};

// Views remember what they look at, so tests can check the view descriptions asked for.
template <typename Base>
class NullView final : public NullObject<Base> {
public:
    NullView(NullDevice* device, Resource* r, const ViewDesc* d)
        : NullObject<Base>(device), resource(r), has_desc(d != nullptr)
    {
        if (d != nullptr)
            desc = *d;
    }
    // Borrowed: the view does not keep its resource alive, so this pointer is only good while the
    // resource is.
    Resource* resource;
    // Tells a view made with no description from one made with a description that equals the
    // defaults; view_desc answers null for the first.
    bool has_desc;
    ViewDesc desc;
};

template <typename Base, typename Desc>
class NullState final : public NullObject<Base> {
public:
    // The description is copied, so it can be read back after the caller's own has gone.
    NullState(NullDevice* device, const Desc& d) : NullObject<Base>(device), desc(d) {}
    Desc desc;
};

using NullSampler = NullState<SamplerState, SamplerDesc>;
using NullDepthStencil = NullState<DepthStencilState, DepthStencilDesc>;
using NullBlend = NullState<BlendState, BlendDesc>;
using NullRasterizer = NullState<RasterizerState, RasterizerDesc>;

// A token for a finished list. It holds no calls, since those went into the device's list as they
// were made.
class NullCommandList final : public NullObject<CommandList> {
public:
    using NullObject::NullObject;
};

template <typename Base>
class NullPlain final : public NullObject<Base> {
public:
    using NullObject<Base>::NullObject;
};

// Turns context calls into records on the device. Only buffer map, unmap and update_subresource
// also touch an object's state; no pipeline state is kept, so a setter never affects a later draw.
class NullContext final : public DeviceContext {
public:
    NullContext(NullDevice* device, bool deferred) : _device(device), _deferred(deferred) {}
    void release() override
    {
        // Only deferred contexts are in the live count: create_deferred_context adds one, while
        // immediate_context adds none. Dropping this test would take the unsigned count below its
        // true value when the device releases its immediate context.
        if (_deferred)
            _device->object_gone();
        delete this;
    }
    bool is_deferred() const override { return _deferred; }

    Result map(Resource* resource, u32 subresource, MapType type, MappedSubresource* out) override
    {
        // Cleared before any check, so a refused map leaves the caller with an empty result rather
        // than old pointers.
        if (out != nullptr)
            *out = MappedSubresource{};
        if (_deferred || resource == nullptr || resource->kind() != ResourceKind::Buffer || subresource != 0)
            return ErrInvalidArg;
        // The cast rests on the kind test above and on the buffer coming from a null device;
        // unlike buffer_bytes, nothing checks the real type here.
        auto* b = static_cast<NullBuffer*>(resource);
        // Both of these write modes need a Dynamic buffer, so WriteDiscard on any other usage
        // answers ErrInvalidArg. The remaining map types are accepted whatever the usage.
        const bool discard = type == MapType::WriteDiscard || type == MapType::WriteNoOverwrite;
        if (b->mapped || (discard && b->_desc.usage != Usage::Dynamic) || b->bytes == nullptr)
            return ErrInvalidArg;
        // Asked only after the arguments pass, so an invalid map does not use up an injected
        // failure. A map that fails here is neither marked as mapped nor recorded.
        if (Result r = _device->take_failure(NullDevice::Op::Map); failed(r))
            return r;
        b->mapped = true;
        if (out != nullptr) {
            out->data = b->bytes;
            // A buffer counts as a single row, so both pitches are its whole size.
            out->row_pitch = b->_desc.byte_width;
            out->depth_pitch = b->_desc.byte_width;
        }
        _device->record(NullDevice::Op::Map, resource, u32(type), subresource, 0, 0, false);
        return Ok;
    }
    void unmap(Resource* resource, u32 subresource) override
    {
        // Unmapping a buffer that was not mapped does no harm to it, and the call is recorded
        // either way.
        if (resource != nullptr && resource->kind() == ResourceKind::Buffer)
            static_cast<NullBuffer*>(resource)->mapped = false;
        _device->record(NullDevice::Op::Unmap, resource, subresource, 0, 0, 0, false);
    }
    void update_subresource(Resource* resource, u32 subresource, const Box* box, const void* data, u32 row_pitch,
                            u32 depth_pitch) override
    {
        (void)depth_pitch;
        u32 left = 0, right = 0;
        // For anything but a buffer no data is stored, and the record shows 0 for both left and
        // right.
        if (resource != nullptr && resource->kind() == ResourceKind::Buffer) {
            auto* b = static_cast<NullBuffer*>(resource);
            // No box means the whole buffer. With one, data starts at the box's left edge: on a
            // 64-byte buffer, a box from 16 to 32 copies the first 16 bytes of data to offset 16.
            left = box ? box->left : 0;
            right = box ? box->right : b->_desc.byte_width;
            // The device checks the box as the debug layer would: nothing outside the buffer.
            if (data != nullptr && b->bytes != nullptr && left <= right && right <= b->_desc.byte_width)
                std::memcpy(b->bytes + left, data, right - left);
        }
        // Recorded even when the copy was skipped: a box from 48 to 80 on a 64-byte buffer changes
        // nothing but still shows up as a = 48, b = 80. On a deferred context the bytes change
        // now, not when the list is executed.
        _device->record(NullDevice::Op::UpdateSubresource, resource, left, right, subresource, row_pitch, _deferred);
    }
    void copy_resource(Resource* dst, Resource* src) override
    {
        // Only the destination is recorded, and its stored bytes stay as they were.
        _device->record(NullDevice::Op::CopyResource, dst, 0, 0, 0, 0, _deferred);
        (void)src;
    }
    void set_input_layout(InputLayout* layout) override { other(layout); }
    void set_primitive_topology(PrimitiveTopology topology) override { other(nullptr, u32(topology)); }
    void set_vertex_buffers(u32 first_slot, u32 count, Buffer* const* buffers, const u32* strides,
                            const u32* offsets) override
    {
        // One record per slot, so a single call with first_slot 1 and count 2 adds two records,
        // for slots 1 and 2, with the stride in b and the offset in c. A count of 0 adds none.
        for (u32 i = 0; i < count; ++i)
            _device->record(NullDevice::Op::SetVertexBuffers, buffers ? buffers[i] : nullptr, first_slot + i,
                            strides ? strides[i] : 0, offsets ? offsets[i] : 0, 0, _deferred);
    }
    void set_index_buffer(Buffer* buffer, Format format, u32 offset) override
    {
        _device->record(NullDevice::Op::SetIndexBuffer, buffer, u32(format), offset, 0, 0, _deferred);
    }
    void set_vertex_shader(VertexShader* shader) override { other(shader); }
    void set_pixel_shader(PixelShader* shader) override { other(shader); }
    void set_vs_constant_buffers(u32 first_slot, u32 count, Buffer* const* buffers) override
    {
        // The object is the address of the caller's array, not a buffer, and may be gone by the
        // time the record is read. c tells the stages apart: 1 here, 2 for the pixel shader.
        _device->record(NullDevice::Op::SetConstantBuffers, buffers, first_slot, count, 1, 0, _deferred);
    }
    void set_ps_constant_buffers(u32 first_slot, u32 count, Buffer* const* buffers) override
    {
        _device->record(NullDevice::Op::SetConstantBuffers, buffers, first_slot, count, 2, 0, _deferred);
    }
    void set_ps_shader_resources(u32 first_slot, u32 count, ShaderResourceView* const* views) override
    {
        _device->record(NullDevice::Op::SetShaderResources, views, first_slot, count, 0, 0, _deferred);
    }
    void set_ps_samplers(u32 first_slot, u32 count, SamplerState* const* samplers) override
    {
        _device->record(NullDevice::Op::SetSamplers, samplers, first_slot, count, 0, 0, _deferred);
    }
    void set_render_targets(u32 count, RenderTargetView* const* targets, DepthStencilView* depth) override
    {
        (void)targets;
        // The object is the depth view and a the number of targets; the target views themselves
        // are not kept.
        other(depth, count);
    }
    void set_blend_state(BlendState* state, const f32 factor[4], u32 sample_mask) override
    {
        (void)factor;
        other(state, sample_mask);
    }
    void set_depth_stencil_state(DepthStencilState* state, u32 stencil_ref) override
    {
        _device->record(NullDevice::Op::SetDepthStencilState, state, stencil_ref, 0, 0, 0, _deferred);
    }
    void set_rasterizer_state(RasterizerState* state) override { other(state); }
    void set_viewports(u32 count, const Viewport* viewports) override
    {
        (void)viewports;
        other(nullptr, count);
    }
    void set_scissor_rects(u32 count, const Rect* rects) override
    {
        (void)rects;
        other(nullptr, count);
    }
    void clear_render_target(RenderTargetView* target, const f32 color[4]) override
    {
        (void)color;
        // Shares its operation with clear_depth_stencil, which puts its flags in a and the stencil
        // value in b. Here both are 0, and the colour is not kept.
        _device->record(NullDevice::Op::Clear, target, 0, 0, 0, 0, _deferred);
    }
    void clear_depth_stencil(DepthStencilView* depth, u32 clear_flags, f32 depth_value, u8 stencil) override
    {
        (void)depth_value;
        _device->record(NullDevice::Op::Clear, depth, clear_flags, stencil, 0, 0, _deferred);
    }
    void draw(u32 vertex_count, u32 first_vertex) override
    {
        _device->record(NullDevice::Op::Draw, nullptr, vertex_count, first_vertex, 0, 0, _deferred);
    }
    void draw_instanced(u32 vertex_count, u32 instance_count, u32 first_vertex, u32 first_instance) override
    {
        (void)first_instance;
        // d carries the instance count; the first instance is not kept.
        _device->record(NullDevice::Op::Draw, nullptr, vertex_count, first_vertex, 0, instance_count, _deferred);
    }
    void draw_indexed(u32 index_count, u32 first_index, i32 base_vertex) override
    {
        // A negative base vertex wraps in the unsigned field: -1 is stored as 4294967295, and a
        // cast back to i32 restores it. d is the instance count, 1 for a plain draw.
        _device->record(NullDevice::Op::DrawIndexed, nullptr, index_count, first_index, u32(base_vertex), 1, _deferred);
    }
    void draw_indexed_instanced(u32 index_count, u32 instance_count, u32 first_index, i32 base_vertex,
                                u32 first_instance) override
    {
        (void)first_instance;
        _device->record(NullDevice::Op::DrawIndexed, nullptr, index_count, first_index, u32(base_vertex),
                        instance_count, _deferred);
    }
    void generate_mips(ShaderResourceView* view) override
    {
        _device->record(NullDevice::Op::GenerateMips, view, 0, 0, 0, 0, _deferred);
    }
    void clear_state() override { other(nullptr); }
    Result finish_command_list(bool restore_state, CommandList** out) override
    {
        *out = nullptr;
        // An immediate context has no list to finish. Past this point the context is known to be
        // deferred, which is why the record below passes true outright.
        if (!_deferred)
            return ErrInvalidArg;
        auto* list = new (std::nothrow) NullCommandList(_device);
        if (list == nullptr)
            return ErrOutOfMemory;
        // The list is counted here because it is not made through one of the device's create
        // methods; its release takes the count down again.
        _device->object_made();
        _device->record(NullDevice::Op::FinishCommandList, list, restore_state ? 1 : 0, 0, 0, 0, true);
        *out = list;
        return Ok;
    }
    void execute_command_list(CommandList* list, bool restore_state) override
    {
        // Nothing is replayed: the calls made on the deferred context are already in the record,
        // ahead of this one and marked as deferred.
        _device->record(NullDevice::Op::ExecuteCommandList, list, restore_state ? 1 : 0, 0, 0, 0, _deferred);
    }

private:
    // Shared record for setters without an operation of their own. They differ only by object and
    // a, so a topology whose value is 1 and a call with one viewport leave identical records.
    void other(const void* object, u32 a = 0)
    {
        _device->record(NullDevice::Op::SetOther, object, a, 0, 0, 0, _deferred);
    }

    NullDevice* _device;
    bool _deferred;
};

} // namespace

NullDevice::NullDevice(FeatureLevel level) : _level(level) {}

NullDevice::~NullDevice()
{
    // The device owns its immediate context, so callers must not release it themselves. It is null
    // if nobody ever asked for it.
    if (_immediate != nullptr)
        _immediate->release();
}

void NullDevice::fail(Op creation, u32 count, Result result)
{
    // Requests queue up rather than replace one another, and a count of 0 never matches.
    const Failure f{creation, count, result};
    _failures.push_back(f);
}

Result NullDevice::take_failure(Op creation)
{
    // The oldest request with a count left wins. After fail(CreateBuffer, 2, X) and
    // fail(CreateBuffer, 1, Y), three valid creations answer X, X and Y, and the fourth succeeds.
    // Used-up entries stay in the array and are passed over.
    for (Failure& f : _failures) {
        if (f.op == creation && f.count > 0) {
            --f.count;
            return f.result;
        }
    }
    return Ok;
}

void NullDevice::record(Op op, const void* object, u32 a, u32 b, u32 c, u32 d, bool deferred)
{
    const Call call{op, object, a, b, c, d, deferred};
    // Dropping half at once keeps long runs cheap, where removing one call each time would shift
    // the whole array. With 65536 calls held, the next one removes the oldest 32768 and leaves
    // 32769. Indices into calls() taken earlier then point at different calls.
    if (_calls.count() >= record_limit)
        _calls.erase(u32(0), record_limit / 2);
    // The storage doubles up to the bound, so a frame's few thousand calls cost a handful of moves.
    const u32 used = _calls.count();
    // The growth step for the array: 64 for a small list, the present count in the middle range
    // (1000 held, step 1000), and 32768 at most.
    const u32 step = used < 64 ? 64 : (used < record_limit / 2 ? used : record_limit / 2);
    _calls.push_back(call, step);
}

u32 NullDevice::count(Op op) const
{
    // Counts what is still held, so calls dropped at the limit or by clear_calls() are not
    // included.
    u32 n = 0;
    for (const Call& c : _calls)
        n += c.op == op ? 1 : 0;
    return n;
}

u8* NullDevice::buffer_bytes(Buffer* buffer)
{
    // The checked cast gives null for a null pointer or a buffer of another device. The bytes
    // answered are the live storage, valid until the buffer is released.
    auto* b = dynamic_cast<NullBuffer*>(buffer);
    return b != nullptr ? b->bytes : nullptr;
}

const SamplerDesc* NullDevice::sampler_desc(SamplerState* state)
{
    auto* s = dynamic_cast<NullSampler*>(state);
    return s != nullptr ? &s->desc : nullptr;
}

const DepthStencilDesc* NullDevice::depth_stencil_desc(DepthStencilState* state)
{
    auto* s = dynamic_cast<NullDepthStencil*>(state);
    return s != nullptr ? &s->desc : nullptr;
}

u32 NullDevice::initial_record_count(Texture2D* texture)
{
    auto* t = dynamic_cast<NullTexture*>(texture);
    return t != nullptr ? t->record_count : 0;
}

const SubresourceData* NullDevice::initial_record(Texture2D* texture, u32 i)
{
    auto* t = dynamic_cast<NullTexture*>(texture);
    // The record belongs to the texture and goes with it. An index past the count answers null,
    // which covers textures made without initial data, whose count is 0.
    return t != nullptr && i < t->record_count ? &t->records[i] : nullptr;
}

Resource* NullDevice::view_resource(Object* view)
{
    // Each instantiation of NullView is a separate class with no common view base, so each kind
    // has to be tried in turn. A new kind of view needs a branch here and in view_desc.
    if (auto* v = dynamic_cast<NullView<ShaderResourceView>*>(view))
        return v->resource;
    if (auto* v = dynamic_cast<NullView<RenderTargetView>*>(view))
        return v->resource;
    if (auto* v = dynamic_cast<NullView<DepthStencilView>*>(view))
        return v->resource;
    return nullptr;
}

const ViewDesc* NullDevice::view_desc(Object* view)
{
    if (auto* v = dynamic_cast<NullView<ShaderResourceView>*>(view))
        return v->has_desc ? &v->desc : nullptr;
    if (auto* v = dynamic_cast<NullView<RenderTargetView>*>(view))
        return v->has_desc ? &v->desc : nullptr;
    if (auto* v = dynamic_cast<NullView<DepthStencilView>*>(view))
        return v->has_desc ? &v->desc : nullptr;
    return nullptr;
}

DeviceContext* NullDevice::immediate_context()
{
    // Made on first use and then the same one each time. It does not enter the live count, so
    // asking for it leaves live_objects() unchanged.
    if (_immediate == nullptr)
        _immediate = new NullContext(this, false);
    return _immediate;
}

Result NullDevice::check_threading(ThreadingSupport* out)
{
    out->concurrent_creates = true;
    // Answers false although create_deferred_context works on this device; code that chooses its
    // path by this flag takes the one without command lists.
    out->command_lists = false;
    return Ok;
}

Result NullDevice::check_tile_based(bool* out)
{
    *out = false;
    return Ok;
}

Result NullDevice::adapter_info(AdapterInfo* out)
{
    *out = AdapterInfo{};
    std::strcpy(out->description, "null device");
    std::strcpy(out->version, "none");
    return Ok;
}

// Shared tail of every creation: an injected failure, else the new object (counted live).
template <typename T, typename Out, typename... Args>
static Result null_device_make(NullDevice* device, NullDevice::Op op, Out** out, Args&&... args)
{
    *out = nullptr;
    // One request kind can cover several methods: CreateView serves all three view types,
    // CreateShader both shader types and CreateState all four state types, so a failure meant for
    // one is taken by whichever is created first.
    if (Result r = device->take_failure(op); failed(r))
        return r;
    // Neither the live count nor the record is touched here. The caller does both once the object
    // is sure to be handed out, since some creations can still fail after this.
    T* object = new (std::nothrow) T(device, args...);
    if (object == nullptr)
        return ErrOutOfMemory;
    *out = object;
    return Ok;
}

Result NullDevice::create_buffer(const BufferDesc& desc, const SubresourceData* initial, Buffer** out)
{
    *out = nullptr;
    // Arguments are checked before the injected failures are asked, so a bad description answers
    // ErrInvalidArg and leaves those requests unused.
    if (desc.byte_width == 0 || (desc.usage == Usage::Dynamic && (desc.cpu_access & CpuAccessWrite) == 0))
        return ErrInvalidArg;
    NullBuffer* b = nullptr;
    if (Result r = null_device_make<NullBuffer>(this, Op::CreateBuffer, &b, desc); failed(r))
        return r;
    b->bytes = static_cast<u8*>(mem::tmp_mem()->alloc(desc.byte_width));
    if (b->bytes == nullptr) {
        // A plain delete, not release(): the buffer has been neither counted nor recorded yet, and
        // release() would lower the live count and record a release with no creation before it.
        delete b;
        return ErrOutOfMemory;
    }
    // Without initial data the buffer reads as zeros, so results do not depend on what the
    // allocator returns.
    std::memset(b->bytes, 0, desc.byte_width);
    // The caller's data must hold at least byte_width bytes; no size comes with it to check.
    if (initial != nullptr && initial->data != nullptr)
        std::memcpy(b->bytes, initial->data, desc.byte_width);
    ++_live;
    record(Op::CreateBuffer, b, desc.byte_width, desc.bind_flags, u32(desc.usage), desc.cpu_access, false);
    *out = b;
    return Ok;
}

Result NullDevice::create_texture2d(const Texture2DDesc& desc, const SubresourceData* initial, Texture2D** out)
{
    *out = nullptr;
    if (desc.width == 0 || desc.height == 0 || desc.array_size == 0)
        return ErrInvalidArg;
    NullTexture* t = nullptr;
    if (Result r = null_device_make<NullTexture>(this, Op::CreateTexture2D, &t, desc); failed(r))
        return r;
    if (initial != nullptr) {
        // A full chain (0 levels) has as many levels as halvings of the larger side, plus one.
        u32 levels = desc.mip_levels;
        // For a 256 x 64 texture the loop runs for 256, 128 and so on down to 1, giving 9 levels;
        // with 6 array slices that makes 54 records.
        if (levels == 0)
            for (u32 extent = desc.width > desc.height ? desc.width : desc.height; extent > 0; extent >>= 1)
                ++levels;
        const u32 n = levels * desc.array_size;
        t->records = static_cast<SubresourceData*>(mem::tmp_mem()->alloc(sizeof(SubresourceData) * n));
        if (t->records == nullptr) {
            // Deleted directly for the same reason as in create_buffer: the texture is not yet
            // counted.
            delete t;
            return ErrOutOfMemory;
        }
        // Copies the descriptions of the subresources, not their texels. The caller must pass n
        // entries, one for each level of each slice.
        std::memcpy(t->records, initial, sizeof(SubresourceData) * n);
        t->record_count = n;
    }
    ++_live;
    record(Op::CreateTexture2D, t, desc.width, desc.height, u32(desc.format), desc.bind_flags, false);
    *out = t;
    return Ok;
}

template <typename View>
static Result null_device_view(NullDevice* device, Resource* resource, const ViewDesc* desc, View** out)
{
    *out = nullptr;
    // A view must have a resource, but the description is optional and is not checked against it.
    if (resource == nullptr)
        return ErrInvalidArg;
    Result r = null_device_make<NullView<View>>(device, NullDevice::Op::CreateView, out, resource, desc);
    if (!failed(r)) {
        device->record(NullDevice::Op::CreateView, *out, 0, 0, 0, 0, false);
    }
    return r;
}

Result NullDevice::create_shader_resource_view(Resource* resource, const ViewDesc* desc, ShaderResourceView** out)
{
    Result r = null_device_view(this, resource, desc, out);
    // Adds one only on success; NullObject::release takes it off again.
    _live += failed(r) ? 0 : 1;
    return r;
}

Result NullDevice::create_render_target_view(Resource* resource, const ViewDesc* desc, RenderTargetView** out)
{
    Result r = null_device_view(this, resource, desc, out);
    _live += failed(r) ? 0 : 1;
    return r;
}

Result NullDevice::create_depth_stencil_view(Resource* resource, const ViewDesc* desc, DepthStencilView** out)
{
    Result r = null_device_view(this, resource, desc, out);
    _live += failed(r) ? 0 : 1;
    return r;
}

Result NullDevice::create_vertex_shader(const void* code, u32 size, VertexShader** out)
{
    *out = nullptr;
    // The code only has to be present: it is neither read nor kept, so any non-empty block makes a
    // shader.
    if (code == nullptr || size == 0)
        return ErrInvalidArg;
    Result r = null_device_make<NullPlain<VertexShader>>(this, Op::CreateShader, out);
    _live += failed(r) ? 0 : 1;
    return r;
}

Result NullDevice::create_pixel_shader(const void* code, u32 size, PixelShader** out)
{
    *out = nullptr;
    if (code == nullptr || size == 0)
        return ErrInvalidArg;
    Result r = null_device_make<NullPlain<PixelShader>>(this, Op::CreateShader, out);
    _live += failed(r) ? 0 : 1;
    return r;
}

Result NullDevice::create_input_layout(const InputElementDesc* elements, u32 count, const void* vs_code, u32 vs_size,
                                       InputLayout** out)
{
    *out = nullptr;
    // No elements at all is accepted, even with a null array, while more than 32 are refused. The
    // vertex shader code must be given but is not compared with the elements.
    if ((count > 0 && elements == nullptr) || count > 32 || vs_code == nullptr || vs_size == 0)
        return ErrInvalidArg;
    Result r = null_device_make<NullPlain<InputLayout>>(this, Op::CreateInputLayout, out);
    _live += failed(r) ? 0 : 1;
    return r;
}

Result NullDevice::create_blend_state(const BlendDesc& desc, BlendState** out)
{
    Result r = null_device_make<NullBlend>(this, Op::CreateState, out, desc);
    _live += failed(r) ? 0 : 1;
    return r;
}

Result NullDevice::create_rasterizer_state(const RasterizerDesc& desc, RasterizerState** out)
{
    Result r = null_device_make<NullRasterizer>(this, Op::CreateState, out, desc);
    _live += failed(r) ? 0 : 1;
    return r;
}

Result NullDevice::create_depth_stencil_state(const DepthStencilDesc& desc, DepthStencilState** out)
{
    Result r = null_device_make<NullDepthStencil>(this, Op::CreateState, out, desc);
    if (!failed(r)) {
        ++_live;
        // Depth-stencil and sampler states are recorded on creation, blend and rasterizer states
        // are not, so count(Op::CreateState) covers just the first two.
        record(Op::CreateState, *out, u32(desc.depth_func), u32(desc.depth_write_mask), desc.depth_enable, 0, false);
    }
    return r;
}

Result NullDevice::create_sampler_state(const SamplerDesc& desc, SamplerState** out)
{
    Result r = null_device_make<NullSampler>(this, Op::CreateState, out, desc);
    if (!failed(r)) {
        ++_live;
        record(Op::CreateState, *out, u32(desc.filter), u32(desc.address_u), 0, 0, false);
    }
    return r;
}

Result NullDevice::create_deferred_context(DeviceContext** out)
{
    *out = nullptr;
    if (Result r = take_failure(Op::CreateDeferredContext); failed(r))
        return r;
    auto* context = new (std::nothrow) NullContext(this, true);
    if (context == nullptr)
        return ErrOutOfMemory;
    // Balanced by NullContext::release, which lowers the count for deferred contexts.
    ++_live;
    *out = context;
    return Ok;
}

NullSwapChain::NullSwapChain(NullDevice* device, const SwapChainDesc& desc) : _device(device), _desc(desc)
{
    // A constructor cannot answer a result, so a failed back buffer shows only later, when
    // get_buffer answers ErrFail.
    make_buffer();
}

NullSwapChain::~NullSwapChain()
{
    if (_buffer != nullptr)
        _buffer->release();
}

Result NullSwapChain::get_buffer(Texture2D** out)
{
    *out = _buffer;
    // The texture is lent, not given: with no reference count, a caller that released it would
    // destroy the swap chain's own buffer.
    return _buffer != nullptr ? Ok : ErrFail;
}

Result NullSwapChain::present(u32 sync_interval)
{
    (void)sync_interval;
    ++presents;
    return Ok;
}

Result NullSwapChain::resize_buffers(u32 width, u32 height)
{
    // Counted before the refusal test, so refused resizes are included.
    ++resizes;
    // A refusal leaves the old buffer and size in place, and lasts until refuse is set back to Ok.
    if (refuse != Ok)
        return refuse;
    // The old back buffer is destroyed here, so callers must drop their pointers to it and to its
    // views beforehand and call get_buffer again afterwards.
    if (_buffer != nullptr)
        _buffer->release();
    _desc.width = width;
    _desc.height = height;
    make_buffer();
    return Ok;
}

void NullSwapChain::make_buffer()
{
    Texture2DDesc t;
    t.width = _desc.width;
    t.height = _desc.height;
    t.format = Format::B8G8R8A8_UNorm;
    t.bind_flags = BindRenderTarget;
    _buffer = nullptr;
    // Goes through the ordinary creation path, so the back buffer is counted as live, appears in
    // the call record and can be made to fail with fail(CreateTexture2D). On failure _buffer stays
    // null.
    _device->create_texture2d(t, nullptr, &_buffer);
}

} // namespace tarnel::d3d
