/*
 * Parses short shader sources, runs the Cg generator over the tree for one target and compares the
 * text or the error message. Generation can leave results on the tree that a later generation
 * reads, so a program parsed afresh and one already generated from may behave differently. Tests
 * that must not affect each other therefore parse their own program.
 */
#include "Engine/ShaderLang/sl_GeneratorCG.h"
#include "sl_TestShaders.h"
#include <gtest/gtest.h>

using namespace tarnel;
using namespace tarnel::sl;
using tarnel::sl::test::Generated;
using tarnel::sl::test::ParsedProgram;

namespace {
using Cg = Generated<GeneratorCG>;
using HLSL = Generated<GeneratorHLSL>;

// Matches a whole line, so a longer line that merely contains the text does not count. The first
// search needs a newline on both sides; rfind from position 0 covers the very first line, which
// has none before it. A last line without a closing newline is not found.
bool has_line(const std::string& text, const std::string& line)
{
    return text.find("\n" + line + "\n") != std::string::npos || text.rfind(line + "\n", 0) == 0;
}
} // namespace

TEST(GeneratorCG, writes_the_vertex_program)
{
    ParsedProgram program(test::vertex_program);
    ASSERT_TRUE(program.ok) << program.message;
    Cg cg(program.tree, Target_VertexShader);
    ASSERT_TRUE(cg.ok) << cg.message;
    // Compared whole, so a change in spacing, field order or parentheses fails here. Assignments
    // used as statements keep their own parentheses, and float literals are printed with six
    // decimals.
    EXPECT_EQ(cg.text, "struct\n"
                       "vertex_in\n"
                       "{\n"
                       "    float3 pos : POSITION;\n"
                       "    float2 uv : TEXCOORD0;\n"
                       "    float4 col : COLOR0;\n"
                       "};\n"
                       "struct\n"
                       "vertex_out\n"
                       "{\n"
                       "    float2 uv : TEXCOORD0;\n"
                       "    float4 pos : POSITION;\n"
                       "    float4 col : COLOR0;\n"
                       "};\n"
                       "uniform float4x4 world_view_proj : BUFFER[0];\n"
                       "float4 tint;\n"
                       "vertex_out main(vertex_in i) {\n"
                       "    vertex_out o;\n"
                       "    (o.pos = mul(float4(i.pos, 1.000000), world_view_proj));\n"
                       "    (o.uv = i.uv);\n"
                       "    (o.col = (i.col * tint));\n"
                       "    return o;\n"
                       "};\n");
}

TEST(GeneratorCG, writes_the_fragment_program)
{
    ParsedProgram program(test::fragment_program);
    ASSERT_TRUE(program.ok) << program.message;
    Cg cg(program.tree, Target_FragmentShader);
    ASSERT_TRUE(cg.ok) << cg.message;
    // A declaration with an initial value is written without the parentheses that an assignment
    // gets, as the lines for t and o.color show. The nested block is indented one step further.
    EXPECT_EQ(cg.text, "struct\n"
                       "fragment_in\n"
                       "{\n"
                       "    float2 uv : TEXCOORD0;\n"
                       "    float4 col : COLOR0;\n"
                       "};\n"
                       "struct\n"
                       "fragment_out\n"
                       "{\n"
                       "    float4 color : COLOR0;\n"
                       "};\n"
                       "uniform sampler2D diffuse_texture : TEXUNIT0;;\n"
                       "fragment_out main(fragment_in i) {\n"
                       "    fragment_out o;\n"
                       "    float4 t = tex2D( diffuse_texture , i.uv);\n"
                       "    if ((t.a < 0.500000)) {\n"
                       "        discard;\n"
                       "    }\n"
                       "    (o.color = (t * i.col));\n"
                       "    return o;\n"
                       "};\n");
}

TEST(GeneratorCG, translates_semantics)
{
    struct Case {
        Target target;
        const char* source;
        const char* expected;
    };
    // The SV_ names match in either case: sv_position and SV_POSITION both become POSITION for the
    // vertex target. The target index is carried over, so SV_Target1 gives COLOR1. VPOS goes the
    // other way, to SV_Position, and a plain COLOR passes through unchanged.
    const Case cases[] = {
        {Target_VertexShader, "float4 main(float4 p : sv_position) : SV_POSITION { return p; }",
         "float4 main(float4 p : POSITION) : POSITION {"},
        {Target_FragmentShader, "float4 main(float2 p : VPOS) : SV_Target1 { return p.xyxy; }",
         "float4 main(float2 p : SV_Position) : COLOR1 {"},
        {Target_FragmentShader, "float4 main(bool f : vface) : SV_TARGET0 { return 0.0; }",
         "float4 main(bool f : vface) : COLOR0 {"}, // VPOS and VFACE keep their exact case
        {Target_FragmentShader, "float4 main() : COLOR { return 0.0; }", "float4 main() : COLOR {"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ParsedProgram program(c.source);
        // A failed ASSERT leaves the whole test, so the remaining cases are not run; the trace
        // names the source that stopped it.
        ASSERT_TRUE(program.ok) << program.message;
        Cg cg(program.tree, c.target);
        ASSERT_TRUE(cg.ok) << cg.message;
        // The expected text ends at the opening brace because only the function's first line
        // matters here.
        EXPECT_TRUE(has_line(cg.text, c.expected)) << cg.text;
    }

    // Translated result fields move to the end of their structure.
    ParsedProgram moved("vertex_out { float4 pos : SV_POSITION; float2 uv : TEXCOORD0; };\n"
                        "vertex_out main() { vertex_out o; return o; }\n");
    ASSERT_TRUE(moved.ok) << moved.message;
    Cg cg(moved.tree, Target_VertexShader);
    EXPECT_NE(cg.text.find("{\n    float2 uv : TEXCOORD0;\n    float4 pos : POSITION;\n};\n"), std::string::npos)
        << cg.text;
}

TEST(GeneratorCG, buffers_samplers_and_lookups)
{
    ParsedProgram program("cbuffer Scene : register(b2) { float4 rows[4]; float4 lost; };\n"
                          "samplerCUBE env;\nsampler2D s;\nsampler3D v;\nsampler2DShadow z;\n"
                          "float4 main(float3 dir : TEXCOORD0, float4 q : TEXCOORD1) : COLOR {\n"
                          "    return texCUBE(env, dir) + tex2Dlod(s, q, 2.0f) + texCUBElod(env, dir, 1.0f)\n"
                          "         + tex3D(v, dir) + tex2Dcmp(z, q) + rows[1];\n"
                          "}\n");
    ASSERT_TRUE(program.ok) << program.message;
    Cg cg(program.tree, Target_FragmentShader);
    ASSERT_TRUE(cg.ok) << cg.message;
    // The register number becomes the buffer index, b2 giving BUFFER[2], and the array size stays
    // with the name.
    EXPECT_TRUE(has_line(cg.text, "uniform float4 rows[4] : BUFFER[2];")) << cg.text;
    EXPECT_EQ(cg.text.find("lost"), std::string::npos); // a buffer is written as its first field only
    // Units are handed out in declaration order to the cube and 2D samplers, env getting 0 and s
    // getting 1. The 3D and shadow samplers are written without a unit.
    EXPECT_TRUE(has_line(cg.text, "uniform samplerCUBE env_texture : TEXUNIT0;;")) << cg.text;
    EXPECT_TRUE(has_line(cg.text, "uniform sampler2D s_texture : TEXUNIT1;;")) << cg.text;
    EXPECT_TRUE(has_line(cg.text, "uniform sampler3D v_texture;;")) << cg.text;
    EXPECT_TRUE(has_line(cg.text, "uniform SamplerComparisonState z_texture;;")) << cg.text;
    // The sum groups from the left, so six terms give five nested pairs of parentheses. Lookups
    // use the suffixed sampler names, and the comparison lookup becomes a plain tex2D taking only
    // the xyz of its float4 coordinate. The buffer field keeps its bare name, since it is declared
    // as a uniform itself.
    EXPECT_TRUE(has_line(cg.text, "    return (((((texCUBE( env_texture , dir) + tex2Dlod( s_texture , q, 2.000000)) + "
                                  "texCUBElod( env_texture , dir, 1.000000)) + tex3D( v_texture , dir)) + "
                                  "tex2D( z_texture , (q).xyz)) + rows[1]);"))
        << cg.text;
}

TEST(GeneratorCG, fragment_position_needs_an_earlier_vertex_generation)
{
    // One structure is both the vertex result and the fragment input, so its position field has to
    // be handled for both targets.
    const char* source = "vertex_out { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
                         "vertex_out vs(float4 p : POSITION) { vertex_out o; o.pos = p; o.uv = p.xy; return o; }\n"
                         "float4 main(vertex_out i) : SV_TARGET { return i.uv.xyxy; }\n";
    ParsedProgram fresh(source);
    ASSERT_TRUE(fresh.ok) << fresh.message;
    // No vertex generation has run on this tree, so the check on pos fails, and the message shows
    // (null) rather than the POSITION written in the source.
    Cg failed(fresh.tree, Target_FragmentShader);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.message, "expected \"SV_POSITION\" semantics for field \"pos\", but got \"(null)\"\n");

    ParsedProgram shared(source);
    ASSERT_TRUE(shared.ok) << shared.message;
    // The generation runs for its effect on the shared tree, which the Cg generator reads next. It
    // may come from the other generator class, and the entry point is named because the vertex
    // function is not main.
    HLSL vertex(shared.tree, Target_VertexShader, 0, "vs");
    ASSERT_TRUE(vertex.ok) << vertex.message;
    Cg fragment(shared.tree, Target_FragmentShader);
    ASSERT_TRUE(fragment.ok) << fragment.message;
    // The braces in the searched text show that uv is the only field left: pos is dropped from the
    // fragment input.
    EXPECT_NE(fragment.text.find("{\n    float2 uv : TEXCOORD0;\n};\n"), std::string::npos) << fragment.text;
}

// Both sources parse, so the errors come from the generator. Declaring the multisample sampler is
// enough to fail, although main never uses it; the second case fails because the requested entry
// point does not exist.
TEST(GeneratorCG, failures)
{
    ParsedProgram multisample("sampler2DMS ms;\nvoid main() {}\n");
    ASSERT_TRUE(multisample.ok);
    Cg ms(multisample.tree, Target_FragmentShader);
    EXPECT_FALSE(ms.ok);
    EXPECT_EQ(ms.message, "multisample sampler 'ms' has no Cg form\n");

    ParsedProgram missing("void other() {}\n");
    ASSERT_TRUE(missing.ok);
    Cg none(missing.tree, Target_FragmentShader, 0, "main");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.message, "can't find entry-point function named \"main\"\n");
}
