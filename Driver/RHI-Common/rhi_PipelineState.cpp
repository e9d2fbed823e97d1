// Pipeline states: shader binaries from the cache, input layouts from vertex layouts (with the
// per-id override layouts), blend states, and the const buffers sized by the binaries.
//
// Sections: names and defaults; binary reading; input layouts; blend mapping; the state;
// creation and application.
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Core/base/Array.h"
#include "Core/log/Assert.h"
#include "Core/base/Lasting.h"
#include "Core/log/Log.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_Device.h"
#include "Driver/RHI-Common/rhi_ResourcePool.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Driver/RHI-Common/rhi_VidMem.h"
#include "Platform/d3d11/d3d_Device.h"

#include <cstring>

namespace tarnel::rhi {

namespace {

// Capacity of the description arrays that the two layout creators put on the stack.
constexpr u32 ps_max_input_descs = 32;

// Reports a broken expectation under the text that names it.
void ps_report(const char* expression, int line)
{
    core::report_assertion(expression, "", __FILE__, line, false);
}
constexpr u32 ps_max_fragment_code = 32768;
// Bytes that must follow the shader code: a u16 slot number and a u8 register count per slot, 24
// bytes for eight slots.
constexpr u32 ps_tables_size = PipelineStateDX11::Slots * 2 + PipelineStateDX11::Slots;

ResourcePool<PipelineStateDX11, kindRenderPipelineState>& ps_pool()
{
    return lasting<ResourcePool<PipelineStateDX11, kindRenderPipelineState>>();
}

// The two binary arrays every creation reuses.
Array<u8>& ps_vertex_binary()
{
    static Array<u8> binary(mem::tmp_mem());
    return binary;
}

Array<u8>& ps_fragment_binary()
{
    static Array<u8> binary(mem::tmp_mem());
    return binary;
}

// These names have to match the semantics in the shader's input signature, unlike semantic_name,
// whose text is for messages. Padding has no device name and yields null like an unknown code, so
// callers sort out vsPad first.
const char* ps_device_semantic(u32 code)
{
    switch (code) {
    case VertexLayout::Position: return "POSITION";
    case VertexLayout::Normal: return "NORMAL";
    case VertexLayout::Color: return "COLOR";
    case VertexLayout::TexCoord: return "TEXCOORD";
    case VertexLayout::Tangent: return "TANGENT";
    case VertexLayout::Binormal: return "BINORMAL";
    case VertexLayout::BlendWeight: return "BLENDWEIGHT";
    case VertexLayout::BlendIndex: return "BLENDINDICES";
    default: return nullptr;
    }
}

// Combinations without a mapping, such as two 8-bit components, give Unknown.
d3d::Format ps_element_format(u32 semantic, u32 type, u32 components)
{
    d3d::Format f = d3d::Format::Unknown;
    if (type == VertexLayout::Float) {
        switch (components) {
        case 4: f = d3d::Format::R32G32B32A32_Float; break;
        case 3: f = d3d::Format::R32G32B32_Float; break;
        case 2: f = d3d::Format::R32G32_Float; break;
        case 1: f = d3d::Format::R32_Float; break;
        default: break;
        }
    } else if (components == 4) {
        // Four 8-bit components in one word, as skinned meshes store their bone weights and indices.
        if (type == VertexLayout::Uint8n)
            f = d3d::Format::R8G8B8A8_UNorm;
        else if (type == VertexLayout::Uint8)
            f = d3d::Format::R8G8B8A8_UInt;
    }
    // The semantic has the last word over the declared type: a color declared as four floats first
    // gets the 32-bit float format and then ends as R8G8B8A8_UNorm.
    if (semantic == VertexLayout::Color)
        f = d3d::Format::R8G8B8A8_UNorm;
    else if (semantic == VertexLayout::BlendIndex)
        f = d3d::Format::R8G8B8A8_UInt;
    return f;
}

// Bounded reads over one binary: nothing is read past its end.
struct PsBinaryReader {
    const u8* data;
    u32 size;
    // pos stays at or below size, which keeps the unsigned subtraction in remaining() from
    // wrapping.
    u32 pos;

    u32 remaining() const { return size - pos; }
    // Takes all n bytes or none; a refused read leaves out and pos untouched.
    bool take(void* out, u32 n)
    {
        if (n > remaining())
            return false;
        std::memcpy(out, data + pos, n);
        pos += n;
        return true;
    }
    // The returned pointer aims into the binary itself, so it holds only while the array behind it
    // is unchanged.
    const u8* skip(u32 n)
    {
        if (n > remaining())
            return nullptr;
        const u8* p = data + pos;
        pos += n;
        return p;
    }
    bool take_u32(u32& v)
    {
        u8 b[4];
        if (!take(b, 4))
            return false;
        // Built byte by byte as little-endian, independent of alignment and host order: 10 02 00
        // 00 reads as 0x210, or 528.
        v = u32(b[0]) | u32(b[1]) << 8 | u32(b[2]) << 16 | u32(b[3]) << 24;
        return true;
    }
    // The slot table (8 x u16) and the register counts (8 x u8).
    bool take_tables(u16* slots, u8* registers)
    {
        // The slot numbers are stored low byte first, and all of them precede the register counts.
        u8 b[PipelineStateDX11::Slots * 2];
        if (!take(b, sizeof(b)) || !take(registers, PipelineStateDX11::Slots))
            return false;
        for (u32 i = 0; i < PipelineStateDX11::Slots; ++i)
            slots[i] = u16(b[2 * i] | b[2 * i + 1] << 8);
        return true;
    }
    // The signature; missing bytes read as zeros.
    void take_signature(u8* sig)
    {
        // A binary shorter than four bytes thus fails the signature comparison in the callers
        // instead of leaving sig partly unset.
        std::memset(sig, 0, 4);
        const u32 n = remaining() < 4 ? remaining() : 4;
        take(sig, n);
    }
};

// Reads the code size and checks that the code and both tables are there; the code's address.
const u8* ps_read_code(PsBinaryReader& r, const char* program, u32& code_size)
{
    // Expects the reader just behind the signature. On success the reader stands at the slot
    // table, whose presence has been checked here, so the later take_tables call cannot run short.
    code_size = 0;
    if (!r.take_u32(code_size)) {
        log::error("DX11", "shader binary of \"%s\" is truncated (%u bytes)\n", program, r.size);
        return nullptr;
    }
    // The order matters: code_size is compared with the remaining bytes before it is subtracted
    // from them, or the difference could wrap. With 1000 bytes remaining, 976 is the largest
    // accepted code size, since the tables need the other 24.
    if (code_size == 0 || code_size > r.remaining() || r.remaining() - code_size < ps_tables_size) {
        log::error("DX11", "shader binary of \"%s\" claims %u code bytes but holds %u bytes after its size\n", program,
                   code_size, r.remaining());
        return nullptr;
    }
    return r.skip(code_size);
}

} // namespace

// ---- names and defaults ------------------------------------------------------------------------------

RenderState::RenderState()
{
    for (BlendTarget& t : target) {
        t.color_blend = 0x10;
        t.alpha_blend = 0x08;
        t.flags = 15;
        t.reserved = 0;
    }
}

PipelineDesc::PipelineDesc() = default;

const char* semantic_name(u32 code)
{
    switch (code) {
    case VertexLayout::Position: return "position";
    case VertexLayout::Normal: return "normal";
    case VertexLayout::Color: return "color";
    case VertexLayout::TexCoord: return "texcoord";
    case VertexLayout::Tangent: return "tangent";
    case VertexLayout::Binormal: return "binormal";
    case VertexLayout::BlendWeight: return "blend_weight";
    case VertexLayout::BlendIndex: return "blend_index";
    default: return "<unknown>";
    }
}

} // namespace tarnel::rhi

// ---- input layouts and blend mapping -------------------------------------------------------------------

namespace tarnel::rhi::dx11 {

// Writes one description per element that isn't padding and returns their number, or 0xFFFFFFFF
// for an unknown semantic or a full array. Zero is a valid count, so callers must compare against
// 0xFFFFFFFF.
u32 input_layout_descs(const VertexLayout& layout, d3d::InputElementDesc* out, u32 max)
{
    if (layout.element_count() >= ps_max_input_descs)
        ps_report("layout.elem_count() < (sizeof(elem)/sizeof(elem[0]))", __LINE__);
    u32 n = 0;
    for (u32 i = 0; i < layout.element_count(); ++i) {
        const u32 semantic = layout.element_semantic(i);
        // Padding needs no description, because every element carries its own byte offset and the
        // gap stays in place without one.
        if (semantic == VertexLayout::vsPad)
            continue;
        const char* name = ps_device_semantic(semantic);
        if (name == nullptr) {
            log::error("DX11", "vertex-layout element %u has the unknown semantic %u\n", i, semantic);
            return 0xFFFFFFFFu;
        }
        // This is the check that bounds the writes to out. It counts written descriptions, so
        // skipped padding uses up no room.
        if (n >= max)
            return 0xFFFFFFFFu;
        const u32 stream = layout.element_stream(i);
        const bool per_vertex = layout.stream_kind(stream) == VertexLayout::VertexData;
        d3d::InputElementDesc& d = out[n++];
        d.semantic = name;
        d.semantic_index = layout.element_semantic_index(i);
        d.format = ps_element_format(semantic, layout.element_type(i), layout.element_components(i));
        d.input_slot = stream;
        d.aligned_byte_offset = layout.element_offset(i);
        d.input_class = per_vertex ? d3d::InputClass::PerVertex : d3d::InputClass::PerInstance;
        // The device wants a step rate of 0 for per-vertex data; 1 moves instance data on by one
        // element for each instance.
        d.instance_step_rate = per_vertex ? 0 : 1;
    }
    return n;
}

// Describes vertex data whose layout differs from the one the program was built for. The program's
// layout decides which inputs are listed and in what order, while type, component count and offset
// come from the data's layout. Everything is read per vertex from input slot 0. The result follows
// the convention of input_layout_descs.
u32 override_input_layout_descs(const VertexLayout& vb_layout, const VertexLayout& vprog_layout,
                                d3d::InputElementDesc* out, u32 max)
{
    if (vb_layout.element_count() >= ps_max_input_descs)
        ps_report("vb_layout.elem_count() < (sizeof(elem)/sizeof(elem[0]))", __LINE__);
    u32 n = 0;
    u32 next_offset = 0;
    for (u32 i = 0; i < vprog_layout.element_count(); ++i) {
        const u32 semantic = vprog_layout.element_semantic(i);
        const u32 index = vprog_layout.element_semantic_index(i);
        if (semantic == VertexLayout::vsPad) {
            ps_report("vprog_layout.elem_semantics(i) != vsPad", __LINE__);
            continue;
        }
        const char* name = ps_device_semantic(semantic);
        if (name == nullptr) {
            log::error("DX11", "vertex-layout element %u has the unknown semantic %u\n", i, semantic);
            return 0xFFFFFFFFu;
        }
        // Elements are matched by semantic and index together, so texcoord1 never picks up
        // texcoord0. j ends at the element count when the data has no match.
        u32 j = 0;
        while (j < vb_layout.element_count() &&
               (vb_layout.element_semantic(j) != semantic || vb_layout.element_semantic_index(j) != index))
            ++j;
        if (j == vb_layout.element_count()) {
            // The input stays unfed: no description names it.
            log::error("dx11", "vertex-data has no %s%u\n", semantic_name(semantic), index);
            ps_report("kaboom!", __LINE__);
            continue;
        }
        if (n >= max)
            return 0xFFFFFFFFu;
        d3d::InputElementDesc& d = out[n++];
        d.semantic = name;
        d.semantic_index = index;
        d.format = ps_element_format(semantic, vb_layout.element_type(j), vb_layout.element_components(j));
        d.input_slot = 0;
        d.aligned_byte_offset = vb_layout.element_offset(j);
        d.input_class = d3d::InputClass::PerVertex;
        d.instance_step_rate = 0;
        // End of the element just matched, where the padding entries below begin if no further
        // element follows.
        next_offset = d.aligned_byte_offset + vb_layout.element_size(j);
    }
    // Data with a wider stride than the program's gets PAD entries for the difference, one for
    // each four bytes. Strides of 24 and 32 give pad_cnt 8 and two entries, PAD0 at next_offset
    // and PAD1 four bytes later. A layout without streams counts as stride 0.
    const u32 prog_stride = vprog_layout.stream_count() ? vprog_layout.stream_stride(0) : 0;
    const u32 data_stride = vb_layout.stream_count() ? vb_layout.stream_stride(0) : 0;
    if (prog_stride < data_stride) {
        const u32 pad_cnt = data_stride - prog_stride;
        if (pad_cnt % 4 != 0)
            ps_report("pad_cnt%4 == 0", __LINE__);
        for (u32 k = 0; k < pad_cnt / 4; ++k) {
            if (n >= max)
                return 0xFFFFFFFFu;
            d3d::InputElementDesc& d = out[n++];
            d.semantic = "PAD";
            d.semantic_index = k;
            d.format = d3d::Format::R8G8B8A8_UNorm;
            d.input_slot = 0;
            d.aligned_byte_offset = next_offset;
            d.input_class = d3d::InputClass::PerVertex;
            d.instance_step_rate = 0;
            next_offset += 4;
        }
    }
    return n;
}

// The device checks the descriptions against the input signature inside the vertex shader's code,
// which is why the code is passed along. The caller owns the returned layout.
d3d::InputLayout* create_input_layout(const VertexLayout& layout, const void* code, u32 code_size)
{
    d3d::InputElementDesc descs[ps_max_input_descs];
    const u32 n = input_layout_descs(layout, descs, ps_max_input_descs);
    d3d::Device* dev = device();
    d3d::InputLayout* out = nullptr;
    // Starting from a failure code lets a refused description list or an absent device end in the
    // same log and dump as a device error.
    d3d::Result r = d3d::ErrInvalidArg;
    if (n != 0xFFFFFFFFu && dev != nullptr)
        r = dev->create_input_layout(descs, n, code, code_size, &out);
    if (d3d::failed(r) || out == nullptr) {
        log::error("DX11", "FAILED to create input-layout (%08X) : %s\n", r, error_text(r));
        log::print("vertex-layout : \n");
        layout.dump(4);
        return nullptr;
    }
    return out;
}

// Null means that no layout could be made. A device failure is not logged here, and a non-null
// result belongs to the caller.
d3d::InputLayout* create_override_input_layout(const VertexLayout& vb_layout, const VertexLayout& vprog_layout,
                                               const void* code, u32 code_size)
{
    d3d::InputElementDesc descs[ps_max_input_descs];
    const u32 n = override_input_layout_descs(vb_layout, vprog_layout, descs, ps_max_input_descs);
    if (n == 0xFFFFFFFFu) {
        log::error("DX11", "override input-layout needs more than %u inputs\n", ps_max_input_descs);
        return nullptr;
    }
    d3d::Device* dev = device();
    d3d::InputLayout* out = nullptr;
    if (dev == nullptr || code == nullptr || d3d::failed(dev->create_input_layout(descs, n, code, code_size, &out)))
        return nullptr;
    return out;
}

// Codes above 5 fall back to One, so an unlisted code still gives the device a valid factor.
d3d::Blend blend_factor(u32 code)
{
    switch (code) {
    case 0: return d3d::Blend::Zero;
    case 1: return d3d::Blend::One;
    case 2: return d3d::Blend::SrcAlpha;
    case 3: return d3d::Blend::InvSrcAlpha;
    case 4: return d3d::Blend::SrcColor;
    case 5: return d3d::Blend::DestColor;
    default: return d3d::Blend::One;
    }
}

// Code 1 selects reverse subtract, destination minus source; every other code adds.
d3d::BlendOp blend_op(u32 code)
{
    return code == 1 ? d3d::BlendOp::RevSubtract : d3d::BlendOp::Add;
}

} // namespace tarnel::rhi::dx11

// ---- the state --------------------------------------------------------------------------------------

namespace tarnel::rhi {

namespace {

// The vertex stage: kept code, shader, tables and the input layout of the descriptor's layout.
void ps_init_vertex(PipelineStateDX11& s, const PipelineDesc& desc, const Array<u8>& binary)
{
    const char* program = desc.vertex_program.c_str();
    // The binary is read strictly front to back: signature, code size, code, then the two tables.
    // The calls below must keep that order, as the reader only moves forward.
    PsBinaryReader r{binary.data(), binary.count(), 0};
    u8 sig[4];
    r.take_signature(sig);
    const char* want = platform_signature();
    if (std::memcmp(sig, want, 4) != 0) {
        log::error("DX11", "shader signature mismatch: %c%c%c%c instead of %c%c%c%c\n", sig[0], sig[1], sig[2], sig[3],
                   want[0], want[1], want[2], want[3]);
        return;
    }
    u32 code_size = 0;
    const u8* code = ps_read_code(r, program, code_size);
    if (code == nullptr)
        return;
    // The code is copied because it outlives this call: layout_for needs it to create override
    // layouts later, whereas the binary array is reused by the next creation. The state owns the
    // copy, and release frees it, also when a later step here fails.
    s.vp_code = static_cast<u8*>(vid_mem()->alloc_aligned(code_size, 16));
    if (s.vp_code == nullptr) {
        ps_report("vp_code", __LINE__);
        return;
    }
    std::memcpy(s.vp_code, code, code_size);
    s.vp_code_size = code_size;
    d3d::Device* dev = dx11::device();
    const d3d::Result res =
        dev != nullptr ? dev->create_vertex_shader(s.vp_code, code_size, &s.vertex_shader) : d3d::ErrFail;
    if (d3d::failed(res)) {
        s.vertex_shader = nullptr;
        log::error("DX11", "FAILED to create vertex-shader \"%s\" (from %s):\n%s\n", program,
                   ShaderCache::origin_of(programVertex, program), dx11::error_text(res));
        return;
    }
    // Slot numbers and register counts lie directly behind the code that ps_read_code stepped
    // over.
    r.take_tables(s.vertex_slots, s.vertex_registers);
    s.input_layout = dx11::create_input_layout(desc.vertex_layout, s.vp_code, s.vp_code_size);
    // Kept for layout_for, which matches other vertex data against it, and for the stream count
    // and stride queries.
    s.vertex_layout = desc.vertex_layout;
}

// Follows the same binary format as the vertex stage but keeps no copy of the code, since input
// layouts are checked against vertex code alone. An early return leaves pixel_shader null, which
// init reports as failure.
void ps_init_fragment(PipelineStateDX11& s, const PipelineDesc& desc, const Array<u8>& binary)
{
    PsBinaryReader r{binary.data(), binary.count(), 0};
    u8 sig[4];
    r.take_signature(sig);
    if (std::memcmp(sig, platform_signature(), 4) != 0) {
        log::error("DX11", "shader signature mismatch\n");
        return;
    }
    u32 code_size = 0;
    const u8* code = ps_read_code(r, desc.fragment_program.c_str(), code_size);
    if (code == nullptr)
        return;
    // A size of exactly 32768 bytes still passes.
    if (code_size > ps_max_fragment_code) {
        ps_report("code_sz <= sizeof(code)", __LINE__);
        log::error("DX11", "fragment program \"%s\" has %u code bytes, at most %u are taken\n",
                   desc.fragment_program.c_str(), code_size, ps_max_fragment_code);
        return;
    }
    // The device copies what it keeps; the code is taken from the binary without a work copy.
    d3d::Device* dev = dx11::device();
    const d3d::Result res = dev != nullptr ? dev->create_pixel_shader(code, code_size, &s.pixel_shader) : d3d::ErrFail;
    if (d3d::failed(res)) {
        s.pixel_shader = nullptr;
        log::error("DX11", "FAILED to create pixel-shader \"%s\" (from %s):\n%s\n", desc.fragment_program.c_str(),
                   ShaderCache::origin_of(programFragment, desc.fragment_program.c_str()), dx11::error_text(res));
        return;
    }
    r.take_tables(s.fragment_slots, s.fragment_registers);
}

// Only the first blend target is translated. With independent_blend off the device applies it to
// all bound render targets.
void ps_init_blend(PipelineStateDX11& s, const PipelineDesc& desc)
{
    const BlendTarget& t = desc.render_state.target[0];
    d3d::BlendDesc bd;
    bd.alpha_to_coverage = false;
    bd.independent_blend = false;
    d3d::RenderTargetBlendDesc& rt = bd.target[0];
    rt.blend_enable = t.blend_enabled();
    rt.src = dx11::blend_factor(t.color_src());
    rt.dest = dx11::blend_factor(t.color_dst());
    rt.op = dx11::blend_op(t.color_op());
    rt.src_alpha = dx11::blend_factor(t.alpha_src());
    rt.dest_alpha = dx11::blend_factor(t.alpha_dst());
    rt.op_alpha = dx11::blend_op(t.alpha_op());
    rt.write_mask = u8(t.write_mask());
    d3d::Device* dev = dx11::device();
    // Without a device the result is set to a failure, so blend_state stays null and init returns
    // false.
    const d3d::Result res = dev != nullptr ? dev->create_blend_state(bd, &s.blend_state) : d3d::ErrFail;
    if (d3d::failed(res)) {
        s.blend_state = nullptr;
        log::error("DX11", "FAILED to create blend-state:\n%s\n", dx11::error_text(res));
    }
}

} // namespace

// The stages report failure only through the pointers they leave null. Blend state creation runs
// even after a failed shader stage, so a false return can leave some objects alive, and the caller
// has to call release.
bool PipelineStateDX11::init(const PipelineDesc& desc)
{
    // A program the cache lacks leaves the shared array as it was: its stage is skipped, never
    // built from the previous creation's binary.
    Array<u8>& vb = ps_vertex_binary();
    Array<u8>& fb = ps_fragment_binary();
    if (ShaderCache::find(programVertex, desc.vertex_program.c_str(), vb))
        ps_init_vertex(*this, desc, vb);
    if (ShaderCache::find(programFragment, desc.fragment_program.c_str(), fb))
        ps_init_fragment(*this, desc, fb);
    ps_init_blend(*this, desc);
    return vertex_shader != nullptr && pixel_shader != nullptr && input_layout != nullptr && blend_state != nullptr;
}

// Gives back everything the state holds and ends by resetting it to a fresh one, so a second call
// finds nothing left to release.
void PipelineStateDX11::release()
{
    for (u32 i = 0; i < OverrideSlots; ++i) {
        FixedHashTab<Override, OverrideSlots>::Bucket* b = overrides.bucket_at(i);
        // Key 0 marks an empty bucket, which works because layout_for answers id 0 before it
        // touches the table. Entries that are not owned borrow input_layout, and releasing them
        // too would drop that object more than once.
        if (b->key != 0 && b->value.owned && b->value.layout != nullptr)
            b->value.layout->release();
    }
    // The overflow entries follow the same ownership rule and must be walked before their array is
    // freed.
    for (u32 i = 0; i < overflow_count; ++i)
        if (overflow[i].value.owned && overflow[i].value.layout != nullptr)
            overflow[i].value.layout->release();
    if (overflow != nullptr)
        vid_mem()->free(overflow);
    if (input_layout != nullptr)
        input_layout->release();
    if (vertex_shader != nullptr)
        vertex_shader->release();
    if (pixel_shader != nullptr)
        pixel_shader->release();
    if (blend_state != nullptr)
        blend_state->release();
    if (vp_code != nullptr)
        vid_mem()->free(vp_code);
    *this = PipelineStateDX11{};
}

// Finds the input layout for vertex data of the given id, where 0 means the state's own. Other ids
// are looked up in the table, then in the overflow list, and are resolved once on first use. The
// state keeps ownership of the result, so callers must not release it.
d3d::InputLayout* PipelineStateDX11::layout_for(u32 id)
{
    if (id == 0)
        return input_layout;
    if (const FixedHashTab<Override, OverrideSlots>::Bucket* b = overrides.find(id))
        return b->value.layout;
    for (u32 i = 0; i < overflow_count; ++i)
        if (overflow[i].id == id)
            return overflow[i].value.layout;

    // Starts as a borrowed copy of the state's own layout, which is what an unregistered id keeps.
    // The entry is stored as well, so the error below appears once per id and not at each draw, as
    // long as storing succeeds.
    Override v{input_layout, false};
    if (const VertexLayout* data = find_vertex_layout(id)) {
        v.layout = dx11::create_override_input_layout(*data, vertex_layout, vp_code, vp_code_size);
        // A failed creation is stored as a null layout that is not owned, so later calls return
        // null without trying again.
        v.owned = v.layout != nullptr;
    } else {
        log::error("DX11", "vertex-layout id %u names no registered layout; the state's own layout is used\n", id);
    }
    if (overrides.insert(id, v) >= 0)
        return v.layout;
    // The table is full: later ids are kept in the overflow list.
    if (overflow_count == overflow_capacity) {
        // The list grows by eight entries at a time, from 0 to 8 to 16. The result goes into a
        // separate pointer first, so a failed call doesn't overwrite overflow.
        const u32 capacity = overflow_capacity + 8;
        void* grown = vid_mem()->realloc(overflow, capacity * sizeof(OverflowEntry));
        if (grown == nullptr) {
            log::error("DX11", "no memory to keep the input layout of vertex-layout id %u\n", id);
            // With no place to record it, nothing would ever release the new layout, so it is
            // dropped here. The id stays unknown, and the next call for it starts over.
            if (v.owned)
                v.layout->release();
            return input_layout;
        }
        overflow = static_cast<OverflowEntry*>(grown);
        overflow_capacity = capacity;
    }
    overflow[overflow_count++] = {id, v};
    return v.layout;
}

PipelineStateDX11* pipeline_state(Handle h)
{
    return ps_pool().get(h);
}

// ---- creation and application -----------------------------------------------------------------------

Handle create_pipeline_state(const PipelineDesc& desc)
{
    // A pool with no slot to give shows up as a null state here.
    const Handle h = ps_pool().alloc();
    PipelineStateDX11* self = ps_pool().get(h);
    if (self == nullptr)
        return InvalidHandle;
    if (!self->init(desc)) {
        // The parts init did manage to create are released while the slot is still live; freeing
        // the handle comes last. The statistic counts only finished states, so this path leaves it
        // alone.
        self->release();
        ps_pool().free(h);
        return InvalidHandle;
    }
    render_stat_add(statPipelineStateCount);
    return h;
}

// Answers from the layout the state was created with, not from an override. A handle without a
// live state gives 0.
u32 pipeline_stream_count(Handle h)
{
    const PipelineStateDX11* self = ps_pool().get(h);
    return self != nullptr ? self->vertex_layout.stream_count() : 0;
}

u32 pipeline_stream_stride(Handle h, u32 stream)
{
    const PipelineStateDX11* self = ps_pool().get(h);
    return self != nullptr ? self->vertex_layout.stream_stride(stream) : 0;
}

namespace {

// Shared by the three public creators below. The buffer's size comes from the register count that
// the shader binary lists for the slot, so the pipeline state must exist before its const buffers.
Handle ps_stage_const_buffer(Handle pipeline, u32 stage, u32 slot, bool per_draw)
{
    const PipelineStateDX11* self = ps_pool().get(pipeline);
    if (self == nullptr) {
        log::error("DX11", "const buffer for the bad pipeline state %08X\n", pipeline);
        return InvalidHandle;
    }
    // Has to precede the read of registers[slot], as the tables hold just Slots entries.
    if (slot >= PipelineStateDX11::Slots) {
        ps_report("slot < 8", __LINE__);
        log::error("DX11", "const-buffer slot %u is out of range (0-%u)\n", slot, PipelineStateDX11::Slots - 1);
        return InvalidHandle;
    }
    // Any stage other than stageVertex reads the fragment table.
    const u8* registers = stage == stageVertex ? self->vertex_registers : self->fragment_registers;
    return per_draw ? create_draw_const_buffer(stage, slot, registers[slot])
                    : create_const_buffer(stage, slot, registers[slot]);
}

} // namespace

Handle create_vertex_const_buffer(Handle pipeline, u32 slot)
{
    return ps_stage_const_buffer(pipeline, stageVertex, slot, false);
}

Handle create_fragment_const_buffer(Handle pipeline, u32 slot)
{
    return ps_stage_const_buffer(pipeline, stageFragment, slot, false);
}

// Unlike the two functions above it takes the stage as an argument and asks for the per-draw kind
// of buffer.
Handle create_stage_draw_const_buffer(Handle pipeline, u32 stage, u32 slot)
{
    return ps_stage_const_buffer(pipeline, stage, slot, true);
}

} // namespace tarnel::rhi

namespace tarnel::rhi::dx11 {

// Each state gives up its device objects before its handle is freed, because the handle is what
// leads to them. The subtraction balances the count added in create_pipeline_state.
void release_pipeline_states()
{
    ps_pool().for_each_live([](Handle h) {
        ps_pool().get(h)->release();
        ps_pool().free(h);
        render_stat_sub(statPipelineStateCount);
    });
}

// Binds layout, both shaders and blend state together. A handle without a live state leaves the
// context as it was, so the previous bindings stay in effect.
void apply_pipeline_state(Handle h, u32 layout_id, d3d::DeviceContext* context)
{
    PipelineStateDX11* self = ps_pool().get(h);
    TARNEL_ASSERT(context != nullptr);
    if (self == nullptr || context == nullptr)
        return;
    // The first use of a layout id on this state may create a device object here, in the middle of
    // drawing; later uses are lookups.
    context->set_input_layout(self->layout_for(layout_id));
    context->set_vertex_shader(self->vertex_shader);
    context->set_pixel_shader(self->pixel_shader);
    // A null blend factor stands for ones in all four channels, and the full mask lets every
    // sample be written.
    context->set_blend_state(self->blend_state, nullptr, 0xFFFFFFFFu);
}

} // namespace tarnel::rhi::dx11
