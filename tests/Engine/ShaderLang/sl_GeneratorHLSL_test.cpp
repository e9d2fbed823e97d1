/*
 * Compares the HLSL written from parsed trees with expected text, as a whole program, a whole line
 * or the body of main, so spacing, brackets and indentation are part of what is checked.
 * ParsedProgram holds the tree, and Generated runs the generator over it for one target and leaves
 * ok, message and text. Some tests change the tree between the two steps, by setting a register
 * name or a hidden flag, and others generate more than once from one tree to compare the results.
 */
#include "Engine/ShaderLang/sl_GeneratorHLSL.h"
#include "sl_TestShaders.h"
#include <gtest/gtest.h>

using namespace tarnel;
using namespace tarnel::sl;
using tarnel::sl::test::Generated;
using tarnel::sl::test::ParsedProgram;

namespace {
using HLSL = Generated<GeneratorHLSL>;

// The HLSL text of one function body statement list, written inside "void f(<params>) { ... }".
std::string body_of(const std::string& globals, const std::string& params, const std::string& body)
{
    // The function has to be called main, because generation fails without an entry point of that
    // name.
    ParsedProgram program(globals + "\nvoid main(" + params + ") {\n" + body + "\n}\n");
    EXPECT_TRUE(program.ok) << program.message;
    HLSL hlsl(program.tree, Target_FragmentShader);
    EXPECT_TRUE(hlsl.ok) << hlsl.message;
    // The first ")" followed by " {" and a line break has to belong to main. The less_than helper
    // ahead of it doesn't match, as its body stands on the same line, but a function in globals
    // would, so globals should hold none.
    size_t open = hlsl.text.find(") {\n");
    size_t close = hlsl.text.rfind("};\n");
    if (open == std::string::npos || close == std::string::npos || close < open)
        return hlsl.text;
    // Four characters are skipped for the opening marker, and the cut stops before the last "};",
    // so the result keeps its indentation and final line break.
    return hlsl.text.substr(open + 4, close - open - 4);
}
} // namespace

TEST(GeneratorHLSL, writes_the_vertex_program)
{
    ParsedProgram program(test::vertex_program);
    ASSERT_TRUE(program.ok) << program.message;
    HLSL hlsl(program.tree, Target_VertexShader);
    ASSERT_TRUE(hlsl.ok) << hlsl.message;
    // The less_than helper comes first in the output even though this program doesn't call it. The
    // position semantic changes only on the output struct, where it becomes SV_Position. Float
    // literals are printed with six decimals, and the object of a member access gets brackets.
    EXPECT_EQ(hlsl.text, "bool3 less_than( float3 x, float3 y ) { return x < y; }\n"
                         "struct\n"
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
                         "    float4 col : COLOR0;\n"
                         "    float4 pos : SV_Position;\n"
                         "};\n"
                         "cbuffer Scene : register(b0)\n"
                         "{\n"
                         "    float4x4 world_view_proj;\n"
                         "};\n"
                         "float4 tint;\n"
                         "vertex_out main(vertex_in i) {\n"
                         "    vertex_out o;\n"
                         "    ((o).pos = mul(float4((i).pos, 1.000000), world_view_proj));\n"
                         "    ((o).uv = (i).uv);\n"
                         "    ((o).col = ((i).col * tint));\n"
                         "    return o;\n"
                         "};\n");
}

TEST(GeneratorHLSL, writes_the_fragment_program)
{
    ParsedProgram program(test::fragment_program);
    ASSERT_TRUE(program.ok) << program.message;
    HLSL hlsl(program.tree, Target_FragmentShader);
    ASSERT_TRUE(hlsl.ok) << hlsl.message;
    // One sampler turns into a texture and a sampler state that share its register number, and the
    // lookup becomes a method call on the texture with the state as its first argument.
    EXPECT_EQ(hlsl.text, "bool3 less_than( float3 x, float3 y ) { return x < y; }\n"
                         "struct\n"
                         "fragment_in\n"
                         "{\n"
                         "    float4 position : SV_POSITION;\n"
                         "    float2 uv : TEXCOORD0;\n"
                         "    float4 col : COLOR0;\n"
                         "};\n"
                         "struct\n"
                         "fragment_out\n"
                         "{\n"
                         "    float4 color : SV_TARGET;\n"
                         "};\n"
                         "Texture2D diffuse_texture : register(t0); SamplerState diffuse_sampler : register(s0);\n"
                         "fragment_out main(fragment_in i) {\n"
                         "    fragment_out o;\n"
                         "    float4 t = diffuse_texture.Sample( diffuse_sampler , (i).uv);\n"
                         "    if (((t).a < 0.500000)) {\n"
                         "        discard;\n"
                         "    }\n"
                         "    ((o).color = (t * (i).col));\n"
                         "    return o;\n"
                         "};\n");
}

TEST(GeneratorHLSL, line_directives_follow_the_source_lines)
{
    ParsedProgram program("#line 10 \"a.fx\"\nfloat4 a;\nfloat4 b;\n#line 20\nfloat4 main() : COLOR { return a; }\n");
    ASSERT_TRUE(program.ok) << program.message;
    HLSL with_names(program.tree, Target_FragmentShader, GeneratorOption_LineDirectives | GeneratorOption_FileNames);
    ASSERT_TRUE(with_names.ok);
    EXPECT_EQ(with_names.text,
              "bool3 less_than( float3 x, float3 y ) { return x < y; }\n"
              "#line 10 \"a.fx\"\n"
              "float4 a;\n"
              "float4 b;\n"
              "#line 20\n"
              "float4 main() : SV_Target {\n"
              "#line 20\n" // the body starts on the same source line
              "    return a;\n"
              "};\n");
    // Both texts begin with the same helper line, so the first directive starts at the same offset
    // with or without the file name.
    HLSL without_names(program.tree, Target_FragmentShader, GeneratorOption_LineDirectives);
    EXPECT_EQ(without_names.text.find("#line 10\n"), with_names.text.find("#line 10 \"a.fx\"\n"));
}

TEST(GeneratorHLSL, system_value_semantics)
{
    struct Case {
        Target target;
        const char* source;
        const char* expected; // a line of the output
    };
    // Stage and direction both count: in the vertex case POSITION changes on the return value but
    // stays on the parameter. A number behind the semantic is carried over, so COLOR3 becomes
    // SV_Target3 and COLOR0 becomes SV_Target0.
    const Case cases[] = {
        {Target_FragmentShader, "float4 main() : COLOR0 { return 0.0; }", "float4 main() : SV_Target0 {"},
        {Target_FragmentShader, "float main(float2 p : VPOS, bool f : VFACE) : DEPTH { return 0.0; }",
         "float main(float2 p : SV_Position, bool f : SV_IsFrontFace) : SV_Depth {"},
        {Target_FragmentShader, "void main(out float4 c : COLOR3) { c = 0.0; }",
         "void main(out float4 c : SV_Target3) {"},
        {Target_VertexShader, "float4 main(float4 p : POSITION) : POSITION { return p; }",
         "float4 main(float4 p : POSITION) : SV_Position {"},
        {Target_VertexShader, "float4 main() : color { return 0.0; }", "float4 main() : color {"}, // exact case only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        ParsedProgram program(c.source);
        ASSERT_TRUE(program.ok) << program.message;
        HLSL hlsl(program.tree, c.target);
        ASSERT_TRUE(hlsl.ok) << hlsl.message;
        // The line breaks on both sides force a match on a whole line. The one in front can be
        // relied on because the less_than helper comes before the program's own text.
        EXPECT_NE(hlsl.text.find(std::string("\n") + c.expected + "\n"), std::string::npos) << hlsl.text;
    }
}

TEST(GeneratorHLSL, arrays_carry_their_semantic_after_the_brackets)
{
    // Struct fields and parameters alike: valid input that once tripped an assertion.
    ParsedProgram program("fragment_in { float4 uv[2] : TEXCOORD0; };\n"
                          "void main(fragment_in i, float4 extra[2] : TEXCOORD2, out float4 c : SV_TARGET) {\n"
                          "    c = i.uv[0] + i.uv[1] + extra[1];\n}\n");
    ASSERT_TRUE(program.ok) << program.message;
    HLSL hlsl(program.tree, Target_FragmentShader);
    ASSERT_TRUE(hlsl.ok) << hlsl.message;
    EXPECT_NE(hlsl.text.find("float4 uv[2] : TEXCOORD0;"), std::string::npos) << hlsl.text;
    // No semicolon here, since a parameter is followed by a comma.
    EXPECT_NE(hlsl.text.find("float4 extra[2] : TEXCOORD2"), std::string::npos) << hlsl.text;
}

TEST(GeneratorHLSL, hides_the_fragment_input_position)
{
    // The body uses only uv, and no other name contains "pos", so any hit in the fragment text
    // would be the hidden field.
    ParsedProgram program("vertex_out { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
                          "float4 main(vertex_out i) : COLOR { return i.uv.xyxy; }\n");
    ASSERT_TRUE(program.ok) << program.message;
    HLSL fragment(program.tree, Target_FragmentShader);
    ASSERT_TRUE(fragment.ok);
    EXPECT_EQ(fragment.text.find("pos"), std::string::npos) << fragment.text;
    // A vertex generation over the same tree shows the field again.
    HLSL vertex(program.tree, Target_VertexShader);
    // Hiding the field for one target must leave no trace in the shared tree. The struct is a
    // parameter of main here, so the semantic stays POSITION and doesn't become SV_Position.
    EXPECT_NE(vertex.text.find("    float4 pos : POSITION;\n"), std::string::npos) << vertex.text;
}

TEST(GeneratorHLSL, samplers_become_textures_and_states)
{
    struct Case {
        const char* declaration;
        const char* register_name;
        const char* expected;
    };
    // The number of an s register is used for the texture as well: s3 gives t3 and s3. A
    // multisampled texture is read without a sampler state, so it stays one object under its own
    // name and takes only the t register. A shadow sampler needs the comparison kind of state, and
    // the contents of a sampler_state block are dropped.
    const Case cases[] = {
        {"sampler2D diffuse;", "s3",
         "Texture2D diffuse_texture : register(t3); SamplerState diffuse_sampler : register(s3);"},
        {"sampler2D diffuse;", nullptr, "Texture2D diffuse_texture; SamplerState diffuse_sampler;"},
        {"samplerCUBE env;", "s1", "TextureCube env_texture : register(t1); SamplerState env_sampler : register(s1);"},
        {"sampler3D vol;", nullptr, "Texture3D vol_texture; SamplerState vol_sampler;"},
        {"sampler2DShadow shadow;", "s2",
         "Texture2D shadow_texture : register(t2); SamplerComparisonState shadow_sampler : register(s2);"},
        {"sampler2DMS ms;", "s4", "Texture2DMS<float4> ms : register(t4);"},
        {"sampler2DMS ms;", nullptr, "Texture2DMS<float4> ms;"},
        {"sampler s = sampler_state { MinFilter = Linear; };", nullptr, "Texture2D s_texture; SamplerState s_sampler;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        ParsedProgram program(std::string(c.declaration) + "\nvoid main() {}\n");
        ASSERT_TRUE(program.ok) << program.message;
        // The declaration comes first in the source, so it is the first statement under the root,
        // and the cast relies on that. The register is set on the tree by hand; null stands for a
        // sampler without one and gives no register clause.
        auto* declaration = static_cast<Declaration*>(program.tree.get_root()->statement);
        declaration->register_name = c.register_name ? program.tree.add_string(c.register_name) : nullptr;
        HLSL hlsl(program.tree, Target_FragmentShader);
        ASSERT_TRUE(hlsl.ok) << hlsl.message;
        EXPECT_NE(hlsl.text.find(std::string("\n") + c.expected + "\n"), std::string::npos) << hlsl.text;
    }
}

TEST(GeneratorHLSL, texture_lookups)
{
    const char* globals = "sampler2D s; samplerCUBE c; sampler3D v; sampler2DShadow z; sampler2DMS ms;";
    const std::string body = body_of(globals, "float2 uv, float3 d, float4 q, int2 p",
                                     "float4 a = tex2D(s, uv);\n"
                                     "float4 b = texCUBE(c, d);\n"
                                     "float4 e = tex2Dlod(s, q, 2.0f);\n"
                                     "float4 f = texCUBElod(c, d, 1.0f);\n"
                                     "float4 g = tex3D(v, d);\n"
                                     "float4 h = tex2Dcmp(z, q);\n"
                                     "float4 k = tex2DMSfetch(ms, p, 1);");
    // The comparison lookup splits its float4: xy are the coordinates and z is the value to
    // compare with. The suffix of 2.0f is lost in printing, while the integer sample index stays
    // 1.
    EXPECT_EQ(body, "    float4 a = s_texture.Sample( s_sampler , uv);\n"
                    "    float4 b = c_texture.Sample( c_sampler , d);\n"
                    "    float4 e = s_texture.SampleLevel( s_sampler , q, 2.000000);\n"
                    "    float4 f = c_texture.SampleLevel( c_sampler , d, 1.000000);\n"
                    "    float4 g = v_texture.Sample( v_sampler , d);\n"
                    "    float4 h = z_texture.SampleCmp( z_sampler , (q).xy, (q).z);\n"
                    "    float4 k = ms.Load(p, 1);\n");
}

TEST(GeneratorHLSL, expression_forms)
{
    const std::string body = body_of("struct S { float a[2]; };", "float x, int i, bool b, float3 v, S st",
                                     "x = -x + (float)i;\n"
                                     "i += ~i & 3 | i ^ 1;\n"
                                     "x = b ? x : 2.5f;\n"
                                     "i++; --i;\n"
                                     "x = st.a[1] * v.y;\n"
                                     "v = normalize(float3(1, 0, 0));\n"
                                     "b = !b && true || false;");
    // Operators come out in brackets, which makes the parsed grouping visible: in ~i & 3 | i ^ 1
    // both & and ^ bind tighter than |. The cast stands last in its expression because a cast
    // takes in whatever follows it.
    EXPECT_EQ(body, "    (x = ((-x) + (float )(i)));\n"
                    "    (i += (((~i) & 3) | (i ^ 1)));\n"
                    "    (x = ((b)?(x):(2.500000)));\n"
                    "    (i++);\n"
                    "    (--i);\n"
                    "    (x = ((st).a[1] * (v).y));\n"
                    "    (v = normalize(float3(1, 0, 0)));\n"
                    "    (b = (((!b) && true) || false));\n");
}

TEST(GeneratorHLSL, statement_forms)
{
    const std::string body = body_of("", "float x",
                                     "for (int k = 0; k < 4; k++) { if (x > 1.0) break; else continue; }\n"
                                     "{ float y = x, z[2] = { 1.0, 2.0 }; }\n"
                                     "return;");
    // Bodies of loops and branches get braces of their own. A lone break gains a pair, and the for
    // body, already a block in the source, ends up inside two.
    EXPECT_EQ(body, "    for (int k = 0; (k < 4); (k++)) {\n"
                    "        {\n"
                    "            if ((x > 1.000000)) {\n"
                    "                break;\n"
                    "            }\n"
                    "            else {\n"
                    "                continue;\n"
                    "            }\n"
                    "        }\n"
                    "    }\n"
                    "    {\n"
                    "        float y = x, z[2] = { 1.000000, 2.000000 };\n"
                    "    }\n"
                    "    return;\n");
}

TEST(GeneratorHLSL, declarations_keep_their_modifiers)
{
    ParsedProgram program(
        "static const float4 k = 1.0;\nnointerpolation float n;\n"
        "float2 f(in float a, out float b, inout float c, uniform float d = 2.0) { b = a; return c; }\n"
        "void main() {}\n");
    ASSERT_TRUE(program.ok) << program.message;
    HLSL hlsl(program.tree, Target_VertexShader);
    ASSERT_TRUE(hlsl.ok);
    // Modifiers are printed in a fixed order, so "static const" in the source comes back as "const
    // static".
    EXPECT_NE(hlsl.text.find("\nconst static float4 k = 1.000000;\n"), std::string::npos) << hlsl.text;
    EXPECT_NE(hlsl.text.find("\nnointerpolation float n;\n"), std::string::npos) << hlsl.text;
    EXPECT_NE(hlsl.text.find("\nfloat2 f(in float a, out float b, inout float c, uniform float d = 2.000000) {\n"),
              std::string::npos)
        << hlsl.text;
}

TEST(GeneratorHLSL, skips_hidden_statements_and_state_blocks)
{
    ParsedProgram program("float4 a;\nfloat4 b;\ncbuffer B { float4 c; float4 d; };\n"
                          "technique T { pass { ZEnable = true; } }\npipeline { DepthWrite = False; }\n"
                          "void main() {}\n");
    ASSERT_TRUE(program.ok) << program.message;
    Statement* a = program.tree.get_root()->statement;
    a->hidden = true;
    // a, b and the buffer are the first three statements, so two steps from a reach the buffer and
    // make the cast valid. Its first field, c, is then hidden.
    Buffer* buffer = static_cast<Buffer*>(a->next_statement->next_statement);
    buffer->field->hidden = true;
    HLSL hlsl(program.tree, Target_VertexShader);
    ASSERT_TRUE(hlsl.ok);
    EXPECT_EQ(hlsl.text, "bool3 less_than( float3 x, float3 y ) { return x < y; }\n"
                         "float4 b;\n"
                         "cbuffer B\n"
                         "{\n"
                         "    float4 d;\n"
                         "};\n"
                         "void main() {\n"
                         "};\n");
}

TEST(GeneratorHLSL, failures)
{
    // The parser accepts a program without main; only generation needs the entry point. Messages
    // are compared here with their final line break.
    ParsedProgram program("void other() {}\n");
    ASSERT_TRUE(program.ok);
    HLSL missing(program.tree, Target_VertexShader);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.message, "can't find entry-point function named \"main\"\n");

    // A stage block parses as well, so the error comes from the generator, even though main
    // exists.
    ParsedProgram staged("stage s { { float x = 1.0; }\nvoid main() {}\n");
    ASSERT_TRUE(staged.ok) << staged.message;
    HLSL stage(staged.tree, Target_VertexShader);
    EXPECT_FALSE(stage.ok);
    EXPECT_EQ(stage.message, "stage block 's' has no HLSL form\n");
}
