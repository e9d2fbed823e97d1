// Pipeline states on the null device: binaries from the cache, input layouts and their
// overrides, blend states and the const buffers sized by the binaries.
#include "Driver/RHI-Common/rhi_PipelineState.h"
#include "Core/mem/mem_Allocator.h"
#include "Driver/RHI-Common/rhi_ConstBuffer.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Driver/RHI-Common/rhi_Stats.h"
#include "Driver/RHI-Common/rhi_VidMem.h"
#include "Platform/gl/GlTestSupport.h"
#include "Platform/gl/gl_Device.h"
#include "RhiTestSupport.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace tarnel::test {
namespace {

using rhi::VertexLayout;

// A null device that also keeps the descriptions of input layouts and blend states.
class DescDevice : public d3d::NullDevice {
public:
    // An owned copy of one element, since the caller's array and names need not outlive the call,
    // while the tests read the copy afterwards.
    struct Input {
        std::string semantic;
        u32 index;
        d3d::Format format;
        u32 slot;
        u32 offset;
        d3d::InputClass input_class;
        u32 step;
    };
    // One entry for each layout asked of the device. Tests clear it and then check its size to
    // tell a layout that was built from one that was reused.
    std::vector<std::vector<Input>> layouts;
    std::vector<d3d::BlendDesc> blends;

    d3d::Result create_input_layout(const d3d::InputElementDesc* elements, u32 count, const void* vs_code, u32 vs_size,
                                    d3d::InputLayout** out) override
    {
        std::vector<Input> l;
        // A null semantic name is kept as a marker text, because a std::string cannot be built
        // from a null pointer.
        for (u32 i = 0; i < count; ++i)
            l.push_back({elements[i].semantic ? elements[i].semantic : "<null>", elements[i].semantic_index,
                         elements[i].format, elements[i].input_slot, elements[i].aligned_byte_offset,
                         elements[i].input_class, elements[i].instance_step_rate});
        // Recorded before the call is passed on, so a layout that the device turns down can still
        // be inspected.
        layouts.push_back(l);
        return NullDevice::create_input_layout(elements, count, vs_code, vs_size, out);
    }
    d3d::Result create_blend_state(const d3d::BlendDesc& desc, d3d::BlendState** out) override
    {
        blends.push_back(desc);
        return NullDevice::create_blend_state(desc, out);
    }
};

// A binary of the cache's form: signature, u32 size, code, 8 x u16 slot values, 8 x u8 counts.
std::vector<u8> make_binary(const char* sig, const std::string& code, const u8* registers = nullptr)
{
    // The signature must have at least four characters, which is why a shorter one is padded with
    // a space, as in "DX9 ".
    std::vector<u8> b(sig, sig + 4);
    // The size goes in low byte first: the 11 characters of "vertex code" give the bytes 11, 0, 0,
    // 0.
    const u32 n = u32(code.size());
    for (u32 i = 0; i < 4; ++i)
        b.push_back(u8(n >> (8 * i)));
    b.insert(b.end(), code.begin(), code.end());
    // Slot i gets the value i + 1 as a 16-bit number, low byte first, so slot 2 reads back as 3.
    for (u32 i = 0; i < 8; ++i) {
        b.push_back(u8(i + 1));
        b.push_back(0);
    }
    // Without a table of its own, a binary has a count of 1 in each slot. The whole binary takes 4
    // + 4 + code size + 16 + 8 bytes.
    for (u32 i = 0; i < 8; ++i)
        b.push_back(registers ? registers[i] : u8(1));
    return b;
}

// Gives each test a fresh recording device and one good binary per stage in the shader cache.
// Tests that need a bad or different program store it under another name and pass that name to
// desc_of.
class PipelineState : public RhiTest {
protected:
    void SetUp() override
    {
        RhiTest::SetUp();
        // From here the rhi calls go to dev, so object counts and recorded calls must be read from
        // dev and not from the device of the base fixture.
        rhi::dx11::set_device(&dev);
        store(rhi::programVertex, "ps-test-vs", make_binary(rhi::platform_signature(), "vertex code", vs_regs));
        store(rhi::programFragment, "ps-test-fs", make_binary(rhi::platform_signature(), "pixel code", fs_regs));
    }
    // Storing a name again is expected to replace its binary for that stage. The ASSERT sits in a
    // helper, so a failure is recorded and leaves the helper, but the calling test runs on.
    static void store(u32 kind, const char* name, const std::vector<u8>& bin)
    {
        ASSERT_TRUE(rhi::ShaderCache::store(kind, name, bin.data(), u32(bin.size())));
    }
    static rhi::PipelineDesc desc_of(const VertexLayout& layout, const char* vs = "ps-test-vs",
                                     const char* fs = "ps-test-fs")
    {
        rhi::PipelineDesc d;
        d.vertex_layout = layout;
        d.vertex_program = vs;
        d.fragment_program = fs;
        return d;
    }
    // Each element is given as semantic, semantic index, component type and component count, in
    // the order add_element takes them. Offsets follow from the order of the elements.
    static VertexLayout layout_of(std::initializer_list<std::array<u32, 4>> elements)
    {
        VertexLayout l;
        for (const auto& e : elements)
            l.add_element(e[0], e[1], e[2], e[3]);
        return l;
    }
    static VertexLayout pos_uv()
    {
        return layout_of(
            {{VertexLayout::Position, 0, VertexLayout::Float, 3}, {VertexLayout::TexCoord, 0, VertexLayout::Float, 2}});
    }
    // The input layout the last apply set.
    d3d::InputLayout* applied_layout() const
    {
        // An apply makes four calls, with the input layout first, so it is the fourth from the
        // end. This must be read straight after an apply: any later call on the device shifts the
        // position. With fewer than four calls the answer is null.
        const Array<d3d::NullDevice::Call>& calls = dev.calls();
        return calls.count() >= 4 ? (d3d::InputLayout*)calls[calls.count() - 4].object : nullptr;
    }

    // Register counts per const-buffer slot. The two tables differ in the slots the tests read, so
    // a count taken from the wrong stage or slot shows up.
    const u8 vs_regs[8] = {4, 1, 0, 0, 0, 0, 0, 2};
    const u8 fs_regs[8] = {3, 0, 9, 0, 0, 0, 0, 0};
    DescDevice dev;
};

TEST_F(PipelineState, position_and_texcoord_give_per_vertex_float_inputs)
{
    rhi::register_render_stats();
    // The count is compared as a difference, so states that exist already do not matter.
    const u32 before = rhi::render_stat_value(rhi::statPipelineStateCount);
    const rhi::Handle h = rhi::create_pipeline_state(desc_of(pos_uv()));
    ASSERT_NE(h, rhi::InvalidHandle);
    EXPECT_EQ(rhi::handle_kind(h), u32(rhi::kindRenderPipelineState));
    EXPECT_EQ(rhi::render_stat_value(rhi::statPipelineStateCount), before + 1);
    ASSERT_EQ(dev.layouts.size(), 1u);
    const std::vector<DescDevice::Input>& l = dev.layouts[0];
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].semantic, "POSITION");
    EXPECT_EQ(l[0].format, d3d::Format::R32G32B32_Float);
    EXPECT_EQ(l[0].offset, 0u);
    EXPECT_EQ(l[1].semantic, "TEXCOORD");
    EXPECT_EQ(l[1].format, d3d::Format::R32G32_Float);
    // Three floats of the position come first: 3 x 4 = 12 bytes.
    EXPECT_EQ(l[1].offset, 12u);
    for (const DescDevice::Input& i : l) {
        EXPECT_EQ(i.input_class, d3d::InputClass::PerVertex);
        EXPECT_EQ(i.step, 0u);
        EXPECT_EQ(i.slot, 0u);
    }
    EXPECT_EQ(rhi::pipeline_stream_count(h), 1u);
    // 12 bytes of position and 8 of texcoord.
    EXPECT_EQ(rhi::pipeline_stream_stride(h, 0), 20u);
    const rhi::PipelineStateDX11* s = rhi::pipeline_state(h);
    ASSERT_NE(s, nullptr);
    // The length of the text alone; the code is stored without a terminating zero.
    EXPECT_EQ(s->vp_code_size, 11u);
    EXPECT_EQ(std::memcmp(s->vp_code, "vertex code", 11), 0);
    // The state keeps its own copy of the vertex code, at an address that is a multiple of 16.
    // Layouts for other vertex data are created later and need the code of the vertex program
    // again.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->vp_code) % 16, 0u);
    // make_binary wrote 2 + 1 for slot 2, and the count 9 comes from fs_regs, so both tables
    // behind the code were read from the right place.
    EXPECT_EQ(s->vertex_slots[2], 3u);
    EXPECT_EQ(s->fragment_registers[2], 9u);
}

TEST_F(PipelineState, programs_of_one_name_give_each_stage_its_own_binary)
{
    // The same name goes into the cache twice, once per stage. If the name alone were the key, the
    // second store would replace the first and the vertex stage would get the pixel code.
    store(rhi::programVertex, "ps-same", make_binary(rhi::platform_signature(), "vertex code", vs_regs));
    store(rhi::programFragment, "ps-same", make_binary(rhi::platform_signature(), "pixel code", fs_regs));
    const rhi::Handle h = rhi::create_pipeline_state(desc_of(pos_uv(), "ps-same", "ps-same"));
    ASSERT_NE(h, rhi::InvalidHandle);
    const rhi::PipelineStateDX11* s = rhi::pipeline_state(h);
    ASSERT_NE(s, nullptr);
    // The vertex text has 11 characters and the pixel text 10, so the size alone tells the two
    // apart.
    ASSERT_EQ(s->vp_code_size, 11u);
    EXPECT_EQ(std::memcmp(s->vp_code, "vertex code", 11), 0);
    EXPECT_EQ(s->vertex_registers[0], 4u);
    EXPECT_EQ(s->fragment_registers[2], 9u);
}

TEST_F(PipelineState, formats_streams_and_padding_of_the_layout)
{
    VertexLayout layout = layout_of({{VertexLayout::Position, 0, VertexLayout::Float, 4},
                                     {VertexLayout::Padding, 0, VertexLayout::Uint8, 4},
                                     {VertexLayout::Color, 0, VertexLayout::Uint8n, 4},
                                     {VertexLayout::BlendIndex, 0, VertexLayout::Uint8, 4},
                                     {VertexLayout::BlendWeight, 0, VertexLayout::Float, 1}});
    // Elements added from here on belong to the second stream, and their offsets start again at 0.
    layout.add_stream(VertexLayout::InstanceData);
    layout.add_element(VertexLayout::TexCoord, 3, VertexLayout::Float, 4);
    ASSERT_NE(rhi::create_pipeline_state(desc_of(layout)), rhi::InvalidHandle);
    ASSERT_EQ(dev.layouts.size(), 1u);
    const std::vector<DescDevice::Input>& l = dev.layouts[0];
    ASSERT_EQ(l.size(), 5u); // the padding element is not an input
    EXPECT_EQ(l[0].format, d3d::Format::R32G32B32A32_Float);
    EXPECT_EQ(l[1].semantic, "COLOR");
    EXPECT_EQ(l[1].format, d3d::Format::R8G8B8A8_UNorm);
    // The padding makes no input but still takes its room: 16 bytes of position and 4 of padding
    // put the colour at 20.
    EXPECT_EQ(l[1].offset, 20u);
    EXPECT_EQ(l[2].semantic, "BLENDINDICES");
    EXPECT_EQ(l[2].format, d3d::Format::R8G8B8A8_UInt);
    EXPECT_EQ(l[3].semantic, "BLENDWEIGHT");
    EXPECT_EQ(l[3].format, d3d::Format::R32_Float);
    EXPECT_EQ(l[4].semantic, "TEXCOORD");
    EXPECT_EQ(l[4].index, 3u);
    EXPECT_EQ(l[4].slot, 1u);
    EXPECT_EQ(l[4].offset, 0u);
    // A stream of instance data advances once per instance, hence the step of 1; the per-vertex
    // streams have a step of 0.
    EXPECT_EQ(l[4].input_class, d3d::InputClass::PerInstance);
    EXPECT_EQ(l[4].step, 1u);
}

TEST_F(PipelineState, semantic_names)
{
    // The index is the semantic's number. Numbers 1 to 8 have names; 0, 9 and anything beyond
    // answer the placeholder text.
    const char* const names[] = {"<unknown>", "position", "normal",       "color",       "texcoord",
                                 "tangent",   "binormal", "blend_weight", "blend_index", "<unknown>"};
    for (u32 i = 0; i < 10; ++i)
        EXPECT_STREQ(rhi::semantic_name(i), names[i]) << i;
    EXPECT_STREQ(rhi::semantic_name(100), "<unknown>");
}

TEST_F(PipelineState, signature_of_another_platform_is_refused)
{
    // The vertex and the fragment program are refused in turn, each beside a good program of the
    // other stage, because the two stages log different messages.
    store(rhi::programVertex, "ps-dx9-vs", make_binary("DX9 ", "vertex code"));
    store(rhi::programFragment, "ps-dx9-fs", make_binary("DX11", "pixel code"));
    const u32 live = dev.live_objects();
    EXPECT_EQ(rhi::create_pipeline_state(desc_of(pos_uv(), "ps-dx9-vs")), rhi::InvalidHandle);
    // Two spaces follow DX9: one is the fourth character of the signature, the other belongs to
    // the message.
    const std::string want =
        std::string("shader signature mismatch: DX9  instead of ") + rhi::platform_signature() + "\n";
    EXPECT_TRUE(logged('E', want));
    EXPECT_EQ(dev.live_objects(), live);
    // Drops the lines logged so far, so that the count below covers the fragment stage alone.
    forget();
    EXPECT_EQ(rhi::create_pipeline_state(desc_of(pos_uv(), "ps-test-vs", "ps-dx9-fs")), rhi::InvalidHandle);
    // The fragment message ends right after "mismatch". The vertex message goes on with a colon
    // there, so it would not match this text.
    EXPECT_EQ(count_logged('E', "shader signature mismatch\n"), 1u);
    // Whatever was created for the good vertex program has to be released when the fragment
    // program is refused.
    EXPECT_EQ(dev.live_objects(), live);
}

TEST_F(PipelineState, short_or_lying_binaries_are_refused)
{
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    };
    // 41 bytes: 4 of signature, 4 of size, 9 of code, 16 of slot values and 8 of counts.
    const std::vector<u8> good = make_binary(rhi::platform_signature(), "some code");
    // The cuts fall in different parts of the 41 bytes: 2 bytes end inside the signature, 6 inside
    // the size, 10 after two of the nine code bytes, and 40 lack just the last register count. The
    // empty program is complete in form but has a code size of 0.
    std::vector<Case> cases = {
        {"signature cut", std::vector<u8>(good.begin(), good.begin() + 2)},
        {"no code size", std::vector<u8>(good.begin(), good.begin() + 6)},
        {"code cut", std::vector<u8>(good.begin(), good.begin() + 10)},
        {"tables missing", std::vector<u8>(good.begin(), good.end() - 1)},
        {"empty code", make_binary(rhi::platform_signature(), "")},
    };
    std::vector<u8> lying = good;
    // Bytes 4 to 7 hold the size, low byte first. Changing the first and the last of them turns 9
    // into 0x7F0000FF, far more than the binary holds.
    lying[4] = 0xFF;
    lying[7] = 0x7F;
    cases.push_back({"code size beyond the binary", lying});
    // Both names hold the good binary when the baselines below are read. The end of the test puts
    // it back before comparing, so the two memory readings see the same cache contents.
    store(rhi::programVertex, "ps-short", good);
    store(rhi::programFragment, "ps-short", good);
    const u32 vid = rhi::vid_mem()->statistics().live;
    const u32 live = dev.live_objects();
    for (const Case& c : cases) {
        for (u32 stage = 0; stage < 2; ++stage) {
            // Without this, lines left by an earlier case would satisfy the check that this one
            // logged something.
            forget();
            store(stage == 0 ? rhi::programVertex : rhi::programFragment, "ps-short", c.bytes);
            // The other stage uses a good program, so a refusal can come only from the binary
            // under test.
            const rhi::PipelineDesc d =
                stage == 0 ? desc_of(pos_uv(), "ps-short") : desc_of(pos_uv(), "ps-test-vs", "ps-short");
            EXPECT_EQ(rhi::create_pipeline_state(d), rhi::InvalidHandle) << c.what << " stage " << stage;
            EXPECT_FALSE(lines().empty()) << c.what;
            // A bad fragment binary may be found out after vertex objects exist; those must be
            // gone again.
            EXPECT_EQ(dev.live_objects(), live) << c.what;
        }
    }
    // Every failed creation gave back its kept vertex code.
    store(rhi::programVertex, "ps-short", good);
    store(rhi::programFragment, "ps-short", good);
    EXPECT_EQ(rhi::vid_mem()->statistics().live, vid);
}

TEST_F(PipelineState, oversized_fragment_code_is_refused)
{
    // The asserted expression compares the code size with a fixed array. 32769 bytes are one too
    // many, while 32768 fill it exactly and must still be accepted, so the limit is inclusive.
    store(rhi::programFragment, "ps-big-fs", make_binary(rhi::platform_signature(), std::string(32769, 'x')));
    EXPECT_EQ(rhi::create_pipeline_state(desc_of(pos_uv(), "ps-test-vs", "ps-big-fs")), rhi::InvalidHandle);
    EXPECT_TRUE(asserts.saw("code_sz <= sizeof(code)"));
    store(rhi::programFragment, "ps-max-fs", make_binary(rhi::platform_signature(), std::string(32768, 'x')));
    EXPECT_NE(rhi::create_pipeline_state(desc_of(pos_uv(), "ps-test-vs", "ps-max-fs")), rhi::InvalidHandle);
}

TEST_F(PipelineState, missing_program_is_not_taken_from_the_previous_creation)
{
    // A creation that works comes first, so that valid code of both stages has just been read. If
    // a failed lookup went unnoticed, the creations below could succeed with those bytes.
    ASSERT_NE(rhi::create_pipeline_state(desc_of(pos_uv())), rhi::InvalidHandle);
    EXPECT_EQ(rhi::create_pipeline_state(desc_of(pos_uv(), "ps-no-such-vs")), rhi::InvalidHandle);
    EXPECT_EQ(rhi::create_pipeline_state(desc_of(pos_uv(), "ps-test-vs", "ps-no-such-fs")), rhi::InvalidHandle);
    EXPECT_TRUE(logged('W', "not found in cache"));
}

TEST_F(PipelineState, device_failures_fail_the_state)
{
    const u32 live = dev.live_objects();
    dev.fail(d3d::NullDevice::Op::CreateInputLayout);
    EXPECT_EQ(rhi::create_pipeline_state(desc_of(pos_uv())), rhi::InvalidHandle);
    EXPECT_TRUE(logged('E', "FAILED to create input-layout ("));
    EXPECT_TRUE(logged('p', "vertex-layout : \n"));
    // A failed input layout also dumps the vertex layout, stream by stream, with the stride of 12
    // + 8 bytes.
    EXPECT_TRUE(logged('p', "    stream[0] (vertex)  stride= 20\n"));
    // The failure of one device object must release the others already made for the same state.
    EXPECT_EQ(dev.live_objects(), live);
    dev.fail(d3d::NullDevice::Op::CreateShader);
    EXPECT_EQ(rhi::create_pipeline_state(desc_of(pos_uv())), rhi::InvalidHandle);
    // The vertex shader is the first one reported, although the fragment program would need a
    // shader as well.
    EXPECT_TRUE(logged('E', "FAILED to create vertex-shader \"ps-test-vs\" (from the shader cache):\n"));
    EXPECT_EQ(dev.live_objects(), live);
}

TEST_F(PipelineState, const_buffers_take_the_register_counts_of_the_slot)
{
    const rhi::Handle h = rhi::create_pipeline_state(desc_of(pos_uv()));
    ASSERT_NE(h, rhi::InvalidHandle);
    const rhi::Handle v = rhi::create_vertex_const_buffer(h, 7);
    ASSERT_NE(v, rhi::InvalidHandle);
    // The size comes from the last entry of vs_regs, slot 7, and below from entry 2 of fs_regs. A
    // caller passes no size of its own, so the binary decides it.
    EXPECT_EQ(rhi::const_buffer(v)->reg_cnt, 2u);
    EXPECT_EQ(rhi::const_buffer(v)->stage, u32(rhi::stageVertex));
    const rhi::Handle f = rhi::create_fragment_const_buffer(h, 2);
    ASSERT_NE(f, rhi::InvalidHandle);
    EXPECT_EQ(rhi::const_buffer(f)->reg_cnt, 9u);
    EXPECT_EQ(rhi::const_buffer(f)->stage, u32(rhi::stageFragment));
    // The tables have eight entries, so slot 8 is the first one outside. It must be refused before
    // a count is looked up.
    EXPECT_EQ(rhi::create_vertex_const_buffer(h, 8), rhi::InvalidHandle);
    EXPECT_EQ(rhi::create_fragment_const_buffer(h, 100), rhi::InvalidHandle);
    EXPECT_TRUE(asserts.saw("slot < 8"));
    EXPECT_TRUE(logged('E', "const-buffer slot 8 is out of range"));
    rhi::destroy_const_buffer(v);
    rhi::destroy_const_buffer(f);
}

TEST_F(PipelineState, blend_states_from_the_render_state)
{
    rhi::PipelineDesc d = desc_of(pos_uv());
    ASSERT_NE(rhi::create_pipeline_state(d), rhi::InvalidHandle);
    // The byte splits into op in bits 0 and 1, source in bits 2 to 4 and destination in bits 5 to
    // 7. 0x68 gives op 0 (Add), source 2 (SrcAlpha) and destination 3 (InvSrcAlpha), as the tables
    // further down number them.
    d.render_state.target[0].color_blend = 0x68;
    d.render_state.target[0].set_blend_enabled(true);
    d.render_state.target[0].set_write_mask(7);
    ASSERT_NE(rhi::create_pipeline_state(d), rhi::InvalidHandle);
    ASSERT_EQ(dev.blends.size(), 2u);
    const d3d::RenderTargetBlendDesc& plain = dev.blends[0].target[0];
    // The default state has blending off, yet its factors are still translated: 0x10 gives source
    // 4 (SrcColor) and destination 0 (Zero).
    EXPECT_FALSE(plain.blend_enable);
    EXPECT_EQ(plain.write_mask, 15u);
    EXPECT_EQ(plain.src, d3d::Blend::SrcColor);
    EXPECT_EQ(plain.dest, d3d::Blend::Zero);
    EXPECT_EQ(plain.src_alpha, d3d::Blend::SrcAlpha);
    EXPECT_FALSE(dev.blends[0].alpha_to_coverage);
    EXPECT_FALSE(dev.blends[0].independent_blend);
    const d3d::RenderTargetBlendDesc& alpha = dev.blends[1].target[0];
    EXPECT_TRUE(alpha.blend_enable);
    EXPECT_EQ(alpha.src, d3d::Blend::SrcAlpha);
    EXPECT_EQ(alpha.dest, d3d::Blend::InvSrcAlpha);
    EXPECT_EQ(alpha.op, d3d::BlendOp::Add);
    EXPECT_EQ(alpha.write_mask, 7u);

    // Three bits can name eight factors but six have a meaning of their own; 6 and 7 fall back to
    // One.
    const d3d::Blend factors[8] = {d3d::Blend::Zero,        d3d::Blend::One,      d3d::Blend::SrcAlpha,
                                   d3d::Blend::InvSrcAlpha, d3d::Blend::SrcColor, d3d::Blend::DestColor,
                                   d3d::Blend::One,         d3d::Blend::One};
    for (u32 i = 0; i < 8; ++i)
        EXPECT_EQ(rhi::dx11::blend_factor(i), factors[i]) << i;
    // In the same way ops 2 and 3 fall back to Add, so each bit pattern yields a valid
    // description.
    const d3d::BlendOp ops[4] = {d3d::BlendOp::Add, d3d::BlendOp::RevSubtract, d3d::BlendOp::Add, d3d::BlendOp::Add};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(rhi::dx11::blend_op(i), ops[i]) << i;
}

TEST_F(PipelineState, default_render_state)
{
    const rhi::RenderState rs;
    for (const rhi::BlendTarget& t : rs.target) {
        EXPECT_EQ(t.color_blend, 0x10);
        EXPECT_EQ(t.alpha_blend, 0x08);
        // The low four bits are the write mask, all channels on; blending is off because no higher
        // bit is set.
        EXPECT_EQ(t.flags, 15);
        EXPECT_EQ(t.reserved, 0);
    }
}

TEST_F(PipelineState, apply_binds_shaders_blend_and_own_layout)
{
    const rhi::Handle h = rhi::create_pipeline_state(desc_of(pos_uv()));
    ASSERT_NE(h, rhi::InvalidHandle);
    const rhi::PipelineStateDX11* s = rhi::pipeline_state(h);
    dev.clear_calls();
    rhi::dx11::apply_pipeline_state(h, 0, dev.immediate_context());
    const Array<d3d::NullDevice::Call>& calls = dev.calls();
    // The number and the order of these calls matter beyond this test: applied_layout counts back
    // four calls to find the input layout.
    ASSERT_EQ(calls.count(), 4u);
    EXPECT_EQ(calls[0].object, s->input_layout);
    EXPECT_EQ(calls[1].object, s->vertex_shader);
    EXPECT_EQ(calls[2].object, s->pixel_shader);
    EXPECT_EQ(calls[3].object, s->blend_state);
    EXPECT_EQ(calls[3].a, 0xFFFFFFFFu);
}

TEST_F(PipelineState, override_layout_is_built_once_and_padded)
{
    // The program reads position and normal (stride 24); the data also carries a texcoord (32).
    const VertexLayout prog = layout_of(
        {{VertexLayout::Position, 0, VertexLayout::Float, 3}, {VertexLayout::Normal, 0, VertexLayout::Float, 3}});
    const VertexLayout data = layout_of({{VertexLayout::Normal, 0, VertexLayout::Float, 3},
                                         {VertexLayout::Position, 0, VertexLayout::Float, 3},
                                         {VertexLayout::TexCoord, 0, VertexLayout::Float, 2}});
    const u32 id = rhi::register_vertex_layout(data);
    const rhi::Handle h = rhi::create_pipeline_state(desc_of(prog));
    ASSERT_NE(h, rhi::InvalidHandle);
    // Forgets the layout made with the state itself, so the entries counted below come from the
    // override.
    dev.layouts.clear();
    rhi::dx11::apply_pipeline_state(h, id, dev.immediate_context());
    d3d::InputLayout* first = applied_layout();
    // Id 0 selects the state's own layout. Switching away and back shows that the override is kept
    // with the state and found again, not merely left bound.
    rhi::dx11::apply_pipeline_state(h, 0, dev.immediate_context());
    rhi::dx11::apply_pipeline_state(h, id, dev.immediate_context());
    EXPECT_EQ(applied_layout(), first);
    EXPECT_NE(first, rhi::pipeline_state(h)->input_layout);
    ASSERT_EQ(dev.layouts.size(), 1u);
    const std::vector<DescDevice::Input>& l = dev.layouts[0];
    // The two inputs of the program come first, in the program's order but with the offsets of the
    // data. The data is 32 - 24 = 8 bytes longer per vertex, which adds two padding inputs of 4
    // bytes each.
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].semantic, "POSITION");
    EXPECT_EQ(l[0].offset, 12u);
    EXPECT_EQ(l[1].semantic, "NORMAL");
    EXPECT_EQ(l[1].offset, 0u);
    for (u32 k = 0; k < 2; ++k) {
        EXPECT_EQ(l[2 + k].semantic, "PAD");
        EXPECT_EQ(l[2 + k].index, k);
        EXPECT_EQ(l[2 + k].format, d3d::Format::R8G8B8A8_UNorm);
        EXPECT_EQ(l[2 + k].offset, 12u + 4 * k);
        EXPECT_EQ(l[2 + k].input_class, d3d::InputClass::PerVertex);
    }
}

// A skinned mesh's vertex data (weights and bone indices four bytes each) feeding a program that
// reads its weights as floats: the inputs take the data's formats.
TEST_F(PipelineState, skinned_vertex_data_gives_its_8_bit_formats)
{
    // Float weights make this program's stride 12 + 16 + 4 = 32, the same as the data's 12 + 12 +
    // 4 + 4. No padding inputs are added, which is why three inputs are expected below.
    const VertexLayout prog = layout_of({{VertexLayout::Position, 0, VertexLayout::Float, 3},
                                         {VertexLayout::BlendWeight, 0, VertexLayout::Float, 4},
                                         {VertexLayout::BlendIndex, 0, VertexLayout::Uint8, 4}});
    const VertexLayout data = layout_of({{VertexLayout::Position, 0, VertexLayout::Float, 3},
                                         {VertexLayout::Normal, 0, VertexLayout::Float, 3},
                                         {VertexLayout::BlendWeight, 0, VertexLayout::Uint8n, 4},
                                         {VertexLayout::BlendIndex, 0, VertexLayout::Uint8, 4}});
    const rhi::Handle h = rhi::create_pipeline_state(desc_of(prog));
    ASSERT_NE(h, rhi::InvalidHandle);
    dev.layouts.clear();
    rhi::dx11::apply_pipeline_state(h, rhi::register_vertex_layout(data), dev.immediate_context());
    ASSERT_EQ(dev.layouts.size(), 1u);
    const std::vector<DescDevice::Input>& l = dev.layouts[0];
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[1].semantic, "BLENDWEIGHT");
    // The program declares four floats here. Taking its format would read 16 bytes at offset 24,
    // past the end of the 32-byte vertex.
    EXPECT_EQ(l[1].format, d3d::Format::R8G8B8A8_UNorm);
    // Position and normal take 24 bytes in the data, although the program reads no normal.
    EXPECT_EQ(l[1].offset, 24u);
    EXPECT_EQ(l[2].semantic, "BLENDINDICES");
    EXPECT_EQ(l[2].format, d3d::Format::R8G8B8A8_UInt);
    EXPECT_EQ(l[2].offset, 28u);

    // Of the other 8-bit elements only the four-component ones have a format.
    struct Case {
        u32 semantic, type, components;
        d3d::Format format;
    };
    const Case cases[] = {
        {VertexLayout::TexCoord, VertexLayout::Uint8n, 4, d3d::Format::R8G8B8A8_UNorm},
        {VertexLayout::TexCoord, VertexLayout::Uint8, 4, d3d::Format::R8G8B8A8_UInt},
        {VertexLayout::BlendWeight, VertexLayout::Uint8n, 2, d3d::Format::Unknown},
        {VertexLayout::TexCoord, VertexLayout::Half, 4, d3d::Format::Unknown},
    };
    for (const Case& c : cases) {
        dev.layouts.clear();
        // The handle is not checked, because the case is about the description that reached the
        // device, and that is recorded whatever becomes of the state.
        rhi::create_pipeline_state(desc_of(layout_of({{c.semantic, 0, c.type, c.components}})));
        ASSERT_EQ(dev.layouts.size(), 1u);
        ASSERT_EQ(dev.layouts[0].size(), 1u);
        EXPECT_EQ(dev.layouts[0][0].format, c.format) << c.type << " x " << c.components;
    }
}

TEST_F(PipelineState, override_data_without_an_input_is_logged)
{
    // Both layouts have a texcoord, but with different indices. A match needs semantic and index
    // together, so texcoord 0 of the data does not serve texcoord 1 of the program.
    const VertexLayout prog = layout_of(
        {{VertexLayout::Position, 0, VertexLayout::Float, 3}, {VertexLayout::TexCoord, 1, VertexLayout::Float, 2}});
    const VertexLayout data = layout_of(
        {{VertexLayout::Position, 0, VertexLayout::Float, 3}, {VertexLayout::TexCoord, 0, VertexLayout::Float, 2}});
    const rhi::Handle h = rhi::create_pipeline_state(desc_of(prog));
    ASSERT_NE(h, rhi::InvalidHandle);
    rhi::dx11::apply_pipeline_state(h, rhi::register_vertex_layout(data), dev.immediate_context());
    bool found = false;
    // Compares the whole line and its channel. The text is the semantic's name directly followed
    // by its index.
    for (const LogLine& line : lines())
        found |= line.level == 'E' && line.channel == "dx11" && line.text == "vertex-data has no texcoord1\n";
    EXPECT_TRUE(found);
    EXPECT_TRUE(asserts.saw("kaboom!"));
}

TEST_F(PipelineState, ids_past_the_table_are_kept_too)
{
    const VertexLayout prog = layout_of({{VertexLayout::Position, 0, VertexLayout::Float, 3}});
    const rhi::Handle h = rhi::create_pipeline_state(desc_of(prog));
    ASSERT_NE(h, rhi::InvalidHandle);
    std::vector<u32> ids;
    for (u32 i = 0; i < 40; ++i) {
        // The tangent index makes each layout different, so each one registers under an id of its
        // own. The program reads the position alone, so any of them can feed it.
        VertexLayout data = layout_of(
            {{VertexLayout::Position, 0, VertexLayout::Float, 3}, {VertexLayout::Tangent, i, VertexLayout::Float, 1}});
        ids.push_back(rhi::register_vertex_layout(data));
    }
    dev.layouts.clear();
    std::vector<d3d::InputLayout*> first;
    for (u32 id : ids) {
        rhi::dx11::apply_pipeline_state(h, id, dev.immediate_context());
        // The pointers are kept to prove later that the same objects come back.
        first.push_back(applied_layout());
    }
    // Each new id builds one layout, including those that no longer fit in the state's table.
    EXPECT_EQ(dev.layouts.size(), 40u);
    // 120 more applies, going through all the ids in turn. If the ids past the table pushed others
    // out, layouts would be built again and the count would pass 40.
    for (u32 round = 0; round < 3; ++round)
        for (u32 i = 0; i < ids.size(); ++i) {
            rhi::dx11::apply_pipeline_state(h, ids[i], dev.immediate_context());
            EXPECT_EQ(applied_layout(), first[i]) << i;
        }
    EXPECT_EQ(dev.layouts.size(), 40u);
    // The table takes 32 of the 40 ids and the remaining 8 go to the overflow.
    EXPECT_EQ(rhi::pipeline_state(h)->overflow_count, 8u);
}

TEST_F(PipelineState, unregistered_id_uses_the_own_layout_and_is_logged_once)
{
    const rhi::Handle h = rhi::create_pipeline_state(desc_of(pos_uv()));
    ASSERT_NE(h, rhi::InvalidHandle);
    const u32 layouts = u32(dev.layouts.size());
    // Applied three times, since an unknown id may come back with each draw: the fallback must
    // work every time, while the message appears once.
    for (u32 i = 0; i < 3; ++i) {
        rhi::dx11::apply_pipeline_state(h, 0x7FFFFF00u, dev.immediate_context());
        EXPECT_EQ(applied_layout(), rhi::pipeline_state(h)->input_layout);
    }
    EXPECT_EQ(count_logged('E', "names no registered layout"), 1u);
    // An unknown id must not make the device build anything either.
    EXPECT_EQ(dev.layouts.size(), layouts);
}

TEST_F(PipelineState, bad_handles_answer_nothing)
{
    EXPECT_EQ(rhi::pipeline_stream_count(rhi::InvalidHandle), 0u);
    EXPECT_EQ(rhi::pipeline_stream_stride(rhi::InvalidHandle, 0), 0u);
    EXPECT_EQ(rhi::create_vertex_const_buffer(rhi::InvalidHandle, 0), rhi::InvalidHandle);
    dev.clear_calls();
    rhi::dx11::apply_pipeline_state(rhi::InvalidHandle, 0, dev.immediate_context());
    // Nothing at all is sent to the context, so whatever was bound before stays bound.
    EXPECT_EQ(dev.calls().count(), 0u);
}

// ---- on the GL device

const char kPsGlVertex[] = R"(#version 450
layout(location = 0) in vec3 in_pos;
layout(location = 2) in vec4 in_col;
layout(location = 0) out vec4 v_col;
out gl_PerVertex { vec4 gl_Position; };
void main() { v_col = in_col; gl_Position = vec4(in_pos, 1.0); }
)";

// Fragment const-buffer slot 0 is uniform binding 8.
const char kPsGlFragment[] = R"(#version 450
layout(std140, binding = 8) uniform FP_Buffer0 { vec4 tint; };
layout(location = 0) in vec4 v_col;
layout(location = 0) out vec4 color;
void main() { color = v_col * tint; }
)";

// Runs the same pipeline code on a real OpenGL device, where the code part of a cached binary is
// GLSL text. The device is created once for the whole suite and shared by its tests.
class PipelineStateGL : public RhiTest {
protected:
    static void SetUpTestSuite() { gl.create(16, 16, false); }
    static void TearDownTestSuite() { gl.destroy(); }
    void SetUp() override
    {
        RhiTest::SetUp();
        // The skip returns from SetUp and keeps the test body from running, so a null device is
        // not installed.
        if (gl_device == nullptr)
            GTEST_SKIP() << "no OpenGL 4.5 core context: " << why;
        rhi::dx11::set_device(gl_device);
    }

    // Draws the tint triangle with state h and a fragment tint of (0.5, 1, 1, 1); the known pixel.
    void expect_tinted_draw(rhi::Handle h)
    {
        // The buffer is sized by the state's count for fragment slot 0, so the program stored by
        // the caller must declare at least one register there.
        const rhi::Handle cb = rhi::create_fragment_const_buffer(h, 0);
        ASSERT_NE(cb, rhi::InvalidHandle);
        const f32 tint[4] = {0.5f, 1.0f, 1.0f, 1.0f};
        ASSERT_TRUE(rhi::update_const_buffer(cb, 0, 1, tint));

        TintTriangle tri;
        ASSERT_TRUE(tri.init(gl_device));
        d3d::DeviceContext* context = gl_device->immediate_context();
        tri.begin(context);
        rhi::dx11::apply_pipeline_state(h, 0, context);
        // bind_const_buffer enters the buffer in this array, and the call after it hands all the
        // slots to the context. The empty slots must be null, because the whole array is passed
        // on.
        d3d::Buffer* slots[rhi::ConstBufferSlots] = {};
        rhi::dx11::bind_const_buffer(cb, context, slots);
        context->set_ps_constant_buffers(0, rhi::ConstBufferSlots, slots);
        tri.draw(context);
        expect_tinted_pixel(gl_device, tri.target);

        // Unbinds everything before the triangle and the const buffer are released, so the context
        // shared by the suite does not carry them into the next test.
        context->clear_state();
        tri.release();
        rhi::destroy_const_buffer(cb);
    }

    static inline GlTestDevice gl;
    // References into gl, so they show what create stores there later. They must be declared after
    // gl, which they are bound to.
    static inline d3d::Device*& gl_device = gl.device;
    static inline std::string& why = gl.why;
};

TEST_F(PipelineStateGL, a_state_from_cached_glsl_draws_a_known_pixel)
{
    // The tint is a single vec4, which is one register in slot 0.
    const u8 fs_regs[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    // Building a std::string from the array stops at the terminating zero, so the stored code size
    // covers the text alone.
    const std::vector<u8> vs_bin = make_binary(rhi::platform_signature(), std::string(kPsGlVertex));
    const std::vector<u8> fs_bin = make_binary(rhi::platform_signature(), std::string(kPsGlFragment), fs_regs);
    ASSERT_TRUE(rhi::ShaderCache::store(rhi::programVertex, "ps-gl-vs", vs_bin.data(), u32(vs_bin.size())));
    ASSERT_TRUE(rhi::ShaderCache::store(rhi::programFragment, "ps-gl-fs", fs_bin.data(), u32(fs_bin.size())));
    rhi::PipelineDesc desc;
    desc.vertex_layout.add_element(VertexLayout::Position, 0, VertexLayout::Float, 3);
    desc.vertex_layout.add_element(VertexLayout::Color, 0, VertexLayout::Uint8n, 4);
    desc.vertex_program = "ps-gl-vs";
    desc.fragment_program = "ps-gl-fs";
    const rhi::Handle h = rhi::create_pipeline_state(desc);
    ASSERT_NE(h, rhi::InvalidHandle);
    // 12 bytes of position and 4 of colour.
    EXPECT_EQ(rhi::pipeline_stream_stride(h, 0), 16u);
    expect_tinted_draw(h);
}

// The tint triangle's colour bytes read as bone weights (normalised) and as bone indices (integers):
// both reach the program as the colour of the known pixel.
TEST_F(PipelineStateGL, weights_and_bone_indices_of_four_bytes_reach_the_program)
{
    struct Case {
        const char* name;
        u32 semantic, type;
        const char* vertex_program;
    };
    // Reads the weights at location 14 as a plain vec4: the normalised format has already turned a
    // byte of 255 into 1.0.
    static const char weights[] = R"(#version 450
layout(location = 0) in vec3 in_pos;
layout(location = 14) in vec4 in_weight;
layout(location = 0) out vec4 v_col;
out gl_PerVertex { vec4 gl_Position; };
void main() { v_col = in_weight; gl_Position = vec4(in_pos, 1.0); }
)";
    // Reads the indices at location 15 as integers, so the program divides by 255 itself. A byte
    // of 255 gives 1.0 here too, which lets both programs produce the same pixel.
    static const char indices[] = R"(#version 450
layout(location = 0) in vec3 in_pos;
layout(location = 15) in uvec4 in_bones;
layout(location = 0) out vec4 v_col;
out gl_PerVertex { vec4 gl_Position; };
void main() { v_col = vec4(in_bones) / 255.0; gl_Position = vec4(in_pos, 1.0); }
)";
    const Case cases[] = {{"ps-gl-weights-vs", VertexLayout::BlendWeight, VertexLayout::Uint8n, weights},
                          {"ps-gl-bones-vs", VertexLayout::BlendIndex, VertexLayout::Uint8, indices}};
    const u8 fs_regs[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<u8> fs_bin = make_binary(rhi::platform_signature(), std::string(kPsGlFragment), fs_regs);
    ASSERT_TRUE(rhi::ShaderCache::store(rhi::programFragment, "ps-gl-fs", fs_bin.data(), u32(fs_bin.size())));
    // Each case has a program name of its own, so the second does not find the first one's code in
    // the cache. The fragment program is the same for both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<u8> vs_bin = make_binary(rhi::platform_signature(), std::string(c.vertex_program));
        ASSERT_TRUE(rhi::ShaderCache::store(rhi::programVertex, c.name, vs_bin.data(), u32(vs_bin.size())));
        rhi::PipelineDesc desc;
        desc.vertex_layout.add_element(VertexLayout::Position, 0, VertexLayout::Float, 3);
        // The four bytes sit at offset 12, where the triangle keeps its colour; only their
        // semantic and type differ between the cases.
        desc.vertex_layout.add_element(c.semantic, 0, c.type, 4);
        desc.vertex_program = c.name;
        desc.fragment_program = "ps-gl-fs";
        const rhi::Handle h = rhi::create_pipeline_state(desc);
        ASSERT_NE(h, rhi::InvalidHandle);
        expect_tinted_draw(h);
    }
}

} // namespace
} // namespace tarnel::test
