/*
 * Compiles small shader texts from memory and checks what ShaderSource derives from them:
 * messages, property packing, vertex layout, blend state and generated HLSL or GLSL. The Compiled
 * helper runs the compile in its constructor and keeps source and messages together, so a test
 * reads results from one object. The message list is set through a static call, which makes it
 * state shared by every ShaderSource; it is therefore set just before compiling and taken away
 * straight after.
 */
#include "Driver/RHI-Common/rhi_ShaderSource.h"
#include "Driver/RHI-Common/rhi_ShaderCache.h"
#include "Core/mem/MessageList.h"
#include "Core/io/io_MemStream.h"
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarnel;
using namespace tarnel::rhi;

namespace {

// Compiles text as a program of kind with the messages collected.
struct Compiled {
    Compiled(u32 kind, const std::string& text, std::vector<const char*> defines = {}) : source("shaders/t.fx")
    {
        ShaderSource::set_messages(&messages);
        // Defines arrive as a flat list of names and values in turn. An odd number is passed on
        // unchanged, so that compile() itself can be tested with it.
        std::vector<ShortName> names(defines.begin(), defines.end());
        io::MemInputStream in(text.data(), u32(text.size()));
        ok = source.compile(kind, names.data(), u32(names.size()), &in);
        // The list belongs to this object, so the shared pointer must not outlive the constructor;
        // otherwise a later compile could write into a destroyed list.
        ShaderSource::set_messages(nullptr);
    }
    std::string all() const
    {
        std::string s;
        for (u32 i = 0; i < messages.count(); ++i)
            s += messages.entry(i).text ? messages.entry(i).text : "";
        return s;
    }
    // There is no range check, so i must be below the property count. The reference points into
    // source and is good for as long as this object lives.
    const ShaderProp& prop(u32 i) const
    {
        u32 n;
        return source.props(n)[i];
    }
    // Runs after the message list was detached, so the text printed on failure is what compile()
    // had reported.
    std::string generate(u32 target)
    {
        Array<char> out;
        EXPECT_TRUE(source.generate(target, out)) << all();
        return out.c_str();
    }
    // Declared before source and thus destroyed after it, so the list is still there while source
    // is torn down.
    core::MessageList messages;
    ShaderSource source;
    bool ok = false;
};

// A complete, minimal fragment program. Tests put declarations or directives in front of it, so a
// failure comes from that prefix and not from the body.
const char* const fragment_tail =
    "fragment_in { float2 uv : TEXCOORD0; };\n"
    "fragment_out { float4 color : SV_TARGET; };\n"
    "fragment_out main(fragment_in i) { fragment_out o; o.color = float4(1,1,1,1); return o; }\n";

} // namespace

TEST(ShaderSource, refuses_an_uneven_define_count_and_lists_the_defines)
{
    Compiled c(2, fragment_tail, {"A", "1", "B"});
    EXPECT_FALSE(c.ok);
    // One error, one heading and one line for each of the three defines make 5 messages. The lone
    // "B" is listed too.
    ASSERT_EQ(c.messages.count(), 5u) << c.all();
    EXPECT_STREQ(c.messages.entry(0).text, "uneven #define count passed to ShaderSource (3)\n");
    EXPECT_EQ(c.messages.entry(0).kind, core::MessageList::Error);
    EXPECT_STREQ(c.messages.entry(1).text, "defines (3) :\n");
    EXPECT_EQ(c.messages.entry(1).kind, core::MessageList::Info);
    EXPECT_STREQ(c.messages.entry(2).text, "  \"A\"\n");
    EXPECT_STREQ(c.messages.entry(4).text, "  \"B\"\n");
}

// The #error fires unless LIT is defined with the value 2, so a successful compile proves that
// both name and value arrived.
TEST(ShaderSource, passes_defines_to_the_preprocessor)
{
    Compiled c(2, std::string("#if !defined(LIT) || LIT != 2\n#error no\n#endif\n") + fragment_tail, {"LIT", "2"});
    EXPECT_TRUE(c.ok) << c.all();
}

// Tint fills register 0 and gloss starts register 1, giving one buffer of two registers. The
// generated texts must then read gloss from that same place.
TEST(ShaderSource, packs_properties_of_one_scope_into_one_buffer)
{
    Compiled c(2, std::string("[shared] property float4 tint = float4(1, 0.5, 0, 1);\n"
                              "[shared] property float gloss = 0.25;\n") +
                      fragment_tail);
    ASSERT_TRUE(c.ok) << c.all();
    ASSERT_EQ(c.source.buffer_count(), 1u);
    EXPECT_EQ(c.source.buffer_scope(0), u32(ShaderProp::scopeShared));
    EXPECT_EQ(c.source.buffer(0)->reg_count, 2u);
    EXPECT_EQ(c.prop(0).reg, 0u);
    // For a whole float4 comp gives the number of registers, 1 here, whereas for the float below
    // it is the component index, 0 for x.
    EXPECT_EQ(c.prop(0).comp, 1u);
    EXPECT_EQ(c.prop(0).value[1], 0.5f);
    EXPECT_EQ(c.prop(1).reg, 1u);
    EXPECT_EQ(c.prop(1).comp, 0u);
    EXPECT_EQ(c.prop(1).value[0], 0.25f);
    const std::string hlsl = c.generate(ShaderSource::targetHLSL);
    EXPECT_NE(hlsl.find("cbuffer FP_Buffer0_t : register(b0)"), std::string::npos) << hlsl;
    EXPECT_NE(hlsl.find("float4 FP_Buffer0[2];"), std::string::npos) << hlsl;
    EXPECT_NE(hlsl.find("static float gloss = (FP_Buffer0[1]).x;"), std::string::npos) << hlsl;
    const std::string glsl = c.generate(ShaderSource::targetGLSL);
    EXPECT_NE(glsl.find("layout(std140, binding = 8) uniform Fragment_FP_Buffer0_t"), std::string::npos) << glsl;
    // GLSL reaches the property through a macro, where the HLSL above declares a static variable
    // initialised from the buffer.
    EXPECT_NE(glsl.find("#define gloss ((FP_Buffer0[1]).x)"), std::string::npos) << glsl;
}

TEST(ShaderSource, shares_registers_between_small_properties)
{
    Compiled c(1, "property float2 a; property float2 b; property float2 c;\n"
                  "vertex_in { float3 p : POSITION; };\nvertex_out { float4 p : POSITION; };\n"
                  "vertex_out main(vertex_in i) { vertex_out o; o.p = float4(a, b + c); return o; }\n");
    ASSERT_TRUE(c.ok) << c.all();
    // Register and component for each float2: a takes x and y of register 0, b takes z and w, and
    // c no longer fits and opens register 1.
    const u32 expected[3][2] = {{0, 0}, {0, 2}, {1, 0}};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(c.prop(i).reg, expected[i][0]) << i;
        EXPECT_EQ(c.prop(i).comp, expected[i][1]) << i;
    }
}

// An array of this kind must have its buffer to itself. Alone it compiles and appears in HLSL
// under its own name; a second property with the same scope and scope name lands in the same
// buffer and makes the compile fail.
TEST(ShaderSource, gives_an_array_property_its_own_buffer)
{
    const std::string bones = "[unique] [Bones] property float4 bones[64];\n";
    Compiled alone(1, bones + "vertex_in { float3 p : POSITION; };\nvertex_out { float4 p : POSITION; };\n"
                              "vertex_out main(vertex_in i) { vertex_out o; o.p = bones[3]; return o; }\n");
    ASSERT_TRUE(alone.ok) << alone.all();
    EXPECT_TRUE(alone.prop(0).big_array);
    const std::string hlsl = alone.generate(ShaderSource::targetHLSL);
    EXPECT_NE(hlsl.find("float4 bones[64];"), std::string::npos) << hlsl;

    Compiled shared(1, bones + "[unique] [Bones] property float4 extra;\n"
                               "vertex_in { float3 p : POSITION; };\nvertex_out { float4 p : POSITION; };\n"
                               "vertex_out main(vertex_in i) { vertex_out o; o.p = bones[3] + extra; return o; }\n");
    EXPECT_FALSE(shared.ok);
    EXPECT_NE(shared.all().find(
                  "array-property (bones) must be the only property in cbuffer[0] (cbuffer Unique.Bones has 2 props)"),
              std::string::npos)
        << shared.all();
}

// The two bad declarations differ from good ones in type alone: an indirect property has to be a
// single float, and arrays have to be float4 or float4x4.
TEST(ShaderSource, checks_property_types)
{
    struct Case {
        const char* declaration;
        const char* message;
    };
    const Case cases[] = {
        {"property float3 v : \"indirection=light\";", "indirect property (v) must have float1 type"},
        {"property float2 list[4];", "invalid array-property type in \"list\", can be only float4 or float4x4"},
    };
    for (const Case& k : cases) {
        Compiled c(2, std::string(k.declaration) + "\n" + fragment_tail);
        EXPECT_FALSE(c.ok) << k.declaration;
        EXPECT_NE(c.all().find(k.message), std::string::npos) << c.all();
    }
    Compiled indirect(2, std::string("property float f : \"indirection=light\";\n") + fragment_tail);
    ASSERT_TRUE(indirect.ok) << indirect.all();
    // No initial value was given in the source; an indirect property then starts at -1.
    EXPECT_EQ(indirect.prop(0).value[0], -1.0f);
    EXPECT_STREQ(indirect.prop(0).indirection.c_str(), "light");
}

// The source says float4 for the colour, yet the layout expects four normalised bytes. Stream 0 is
// therefore 12 + 4 = 16 bytes wide and not 12 + 16 = 28. The [instance] input goes to a second
// stream.
TEST(ShaderSource, reads_colour_inputs_as_four_normalised_bytes)
{
    Compiled c(1,
               "vertex_in { float3 p : POSITION; float4 c : COLOR0; [instance] float4 w : TEXCOORD3; };\n"
               "vertex_out { float4 p : POSITION; float4 c : COLOR0; };\n"
               "vertex_out main(vertex_in i) { vertex_out o; o.p = float4(i.p, 1.0) + i.w; o.c = i.c; return o; }\n");
    ASSERT_TRUE(c.ok) << c.all();
    const VertexLayout& l = c.source.layout();
    ASSERT_EQ(l.element_count(), 3u);
    EXPECT_EQ(l.element_semantic(1), u32(VertexLayout::Color));
    EXPECT_EQ(l.element_semantic_index(1), 0u);
    EXPECT_EQ(l.element_type(1), u32(VertexLayout::Uint8n));
    EXPECT_EQ(l.element_components(1), 4u);
    EXPECT_EQ(l.stream_stride(0), 16u);
    ASSERT_EQ(l.stream_count(), 2u);
    EXPECT_EQ(l.stream_kind(1), u32(VertexLayout::InstanceData));
    // The digit in TEXCOORD3 becomes the semantic index.
    EXPECT_EQ(l.element_semantic_index(2), 3u);
    EXPECT_EQ(c.source.output_count(), 2u);
}

// The alpha preset turns blending on with source factor 2 and destination factor 3 for target 0,
// and leaves target 1 off.
TEST(ShaderSource, takes_blending_from_the_program)
{
    Compiled c(2, std::string("blending_preset = alpha;\n") + fragment_tail);
    ASSERT_TRUE(c.ok) << c.all();
    const BlendTarget& t = c.source.blend_state()[0];
    EXPECT_TRUE(t.blend_enabled());
    EXPECT_EQ(t.color_src(), 2u);
    EXPECT_EQ(t.color_dst(), 3u);
    EXPECT_FALSE(c.source.blend_state()[1].blend_enabled());
}

// The program itself is fine, so the false comes from target 2 alone, and the output array must
// stay empty.
TEST(ShaderSource, answers_false_for_a_target_without_a_generator)
{
    Compiled c(2, fragment_tail);
    ASSERT_TRUE(c.ok) << c.all();
    Array<char> out;
    EXPECT_FALSE(c.source.generate(2, out));
    EXPECT_EQ(out.count(), 0u);
}

// The stages fail with different messages: a missing include stops the preprocessor, while broken
// syntax gets through it and is caught by the parser.
TEST(ShaderSource, reports_preprocessor_and_parser_failures)
{
    Compiled pre(2, "#include \"missing.fxh\"\n");
    EXPECT_FALSE(pre.ok);
    EXPECT_NE(pre.all().find("failed to pre-process src-text"), std::string::npos) << pre.all();
    Compiled parse(2, "float4 broken(\n");
    EXPECT_FALSE(parse.ok);
    EXPECT_NE(parse.all().find("failed to parse HLSL src-text"), std::string::npos) << parse.all();
}

// The platform picks the shading language: the GL 4.5 one gets GLSL and the DX11 one HLSL.
TEST(ShaderSource, selects_glsl_for_the_gl_backend)
{
    EXPECT_EQ(ShaderSource::target_for_platform(platformLinuxGl45), u32(ShaderSource::targetGLSL));
    EXPECT_EQ(ShaderSource::target_for_platform(platformPcDx11), u32(ShaderSource::targetHLSL));
}
