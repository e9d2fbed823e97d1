/*
 * Parses small shader programs, turns their trees into core-profile GLSL and searches the text for
 * expected pieces. A test first makes sure that ParsedProgram succeeded, because Generated works
 * on the tree it filled, and reads ok and message before the text. Tests about single statements
 * go through fragment_body, which puts a fixed fragment program around them and returns what
 * follows the start of main. Pieces are exact substrings, so a change in spacing or brackets shows
 * up here as well as a change in meaning.
 */
#include "Engine/ShaderLang/sl_GeneratorGLSL.h"
#include "sl_TestShaders.h"
#include <gtest/gtest.h>

using namespace tarnel;
using namespace tarnel::sl;
using tarnel::sl::test::Generated;
using tarnel::sl::test::ParsedProgram;

namespace {
using GLSL = Generated<GeneratorGLSL>;
constexpr u32 CoreOptions = GeneratorOption_CoreProfile;

bool has(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

// The text of main()'s body for a fragment program with the given globals and body.
std::string fragment_body(const std::string& globals, const std::string& body)
{
    // Statements in body can use i.uv as the one input and o.color as the one output; the wrapper
    // declares o before them and returns it after them.
    ParsedProgram program("fragment_in { float2 uv : TEXCOORD0; };\n"
                          "fragment_out { float4 color : SV_TARGET; };\n" +
                          globals + "\nfragment_out main(fragment_in i) {\n    fragment_out o;\n" + body +
                          "\n    return o;\n}\n");
    // EXPECT is used because gtest's ASSERT macros return without a value, which a function
    // returning a string can't do.
    EXPECT_TRUE(program.ok) << program.message;
    GLSL glsl(program.tree, Target_FragmentShader, CoreOptions);
    EXPECT_TRUE(glsl.ok) << glsl.message;
    // The marker is ten characters long, so open + 10 is the first character after the blank line
    // that opens the body. Without the marker the whole text is returned and shows up in the
    // failing test's output.
    size_t open = glsl.text.find("main()\n{\n\n");
    return open == std::string::npos ? glsl.text : glsl.text.substr(open + 10);
}
} // namespace

TEST(GeneratorGLSL, writes_the_vertex_interface_by_semantic)
{
    ParsedProgram program(test::vertex_program);
    ASSERT_TRUE(program.ok) << program.message;
    GLSL glsl(program.tree, Target_VertexShader, CoreOptions);
    ASSERT_TRUE(glsl.ok) << glsl.message;
    const std::string& t = glsl.text;
    EXPECT_TRUE(has(t, "#version 450 core\n")) << t;
    EXPECT_TRUE(has(t, "layout(location = 0) in vec3 attr_pos;")) << t;
    // Locations follow the semantic, not the order of declaration: pos, uv and col come in that
    // order and get 0, 4 and 2.
    EXPECT_TRUE(has(t, "layout(location = 4) in vec2 attr_uv;")) << t;
    // A colour attribute is four normalised bytes: always a vec4.
    EXPECT_TRUE(has(t, "layout(location = 2) in vec4 attr_col;")) << t;
    // The fragment test expects its inputs at the same locations, 0 and 16. The stages only
    // connect while both sides agree.
    EXPECT_TRUE(has(t, "layout(location = 0) out vec2 var_uv;")) << t;
    EXPECT_TRUE(has(t, "layout(location = 16) out vec4 var_col;")) << t;
    EXPECT_FALSE(has(t, "var_pos")) << t;
    EXPECT_TRUE(has(
        t,
        "layout(std140, binding = 0) uniform Vertex_Scene\n{\n    layout(offset = 0, row_major) mat4 world_view_proj;\n};"))
        << t;
    // The source multiplies vector by matrix, and the output puts the matrix first. The product
    // stays the same only because row_major makes GLSL read the buffer transposed compared with
    // HLSL's default column order, so the swap and the qualifier belong together.
    EXPECT_TRUE(has(t, "(gl_Position = ((world_view_proj) * (vec4(attr_pos, 1.000000))));")) << t;
    EXPECT_TRUE(has(t, "(var_col = (attr_col * tint));")) << t;
    EXPECT_FALSE(has(t, "SV_TARGET")) << t;
}

TEST(GeneratorGLSL, writes_the_fragment_interface_and_samplers)
{
    ParsedProgram program(test::fragment_program);
    ASSERT_TRUE(program.ok) << program.message;
    GLSL glsl(program.tree, Target_FragmentShader, CoreOptions);
    ASSERT_TRUE(glsl.ok) << glsl.message;
    const std::string& t = glsl.text;
    EXPECT_TRUE(has(t, "layout(location = 0) in vec2 var_uv;")) << t;
    EXPECT_TRUE(has(t, "layout(location = 16) in vec4 var_col;")) << t;
    EXPECT_TRUE(has(t, "layout(location = 0) out vec4 SV_TARGET0;")) << t;
    EXPECT_TRUE(has(t, "layout(binding = 0) uniform sampler2D FragmentTexture0;")) << t;
    EXPECT_TRUE(has(t, "vec4 t = texture(FragmentTexture0, var_uv);")) << t;
    EXPECT_TRUE(has(t, "discard;")) << t;
    EXPECT_TRUE(has(t, "(SV_TARGET0 = (t * var_col));")) << t;
    EXPECT_FALSE(has(t, "texture2D")) << t;
}

TEST(GeneratorGLSL, maps_intrinsics_to_core_profile_forms)
{
    struct Case {
        const char* body;
        const char* expected;
    };
    // s and cube have no register and become FragmentTexture0 and FragmentTexture1 in order of
    // declaration. Names such as fmod0 and clip0 are helper functions with a number added, while
    // saturate, lerp and frac turn into built-in calls. The scalar 0.5 given to lerp is spread to
    // a vec2 to fit the other two arguments.
    const Case cases[] = {
        {"float4 a = tex2Dlod(s, i.uv, 2.0);", "tex2Dlod0(FragmentTexture0, var_uv, 2.000000)"},
        {"float x = saturate(i.uv.x);", "clamp((var_uv).x, 0.0, 1.0)"},
        {"float2 x = lerp(i.uv, i.uv, 0.5);", "mix(var_uv, var_uv, vec2 (0.500000))"},
        {"float x = fmod(i.uv.x, 2.0);", "fmod0((var_uv).x, 2.000000)"},
        {"float x = frac(i.uv.x) + rsqrt(2.0);", "(fract((var_uv).x) + inversesqrt(2.000000))"},
        {"float3 x = i.uv.x;", "vec3 ((var_uv).x)"},
        {"float3 x = i.uv.x.xxx;", "m_scalar_swizzle30((var_uv).x)"},
        {"clip(i.uv.x);", "clip0((var_uv).x)"},
        {"float a; float b; sincos(i.uv.x, a, b);", "sincos0((var_uv).x, a, b)"},
        {"float x = atan2(i.uv.y, i.uv.x);", "atan((var_uv).y, (var_uv).x)"},
        {"float2 d = ddx(i.uv);", "dFdx(var_uv)"},
        {"float4 c = texCUBE(cube, float3(i.uv, 1.0));", "texture(FragmentTexture1, vec3(var_uv, 1.000000))"},
    };
    for (const Case& c : cases) {
        std::string body = fragment_body("sampler2D s;\nsamplerCUBE cube;", c.body);
        EXPECT_TRUE(has(body, c.expected)) << c.body << "\n" << body;
    }
}

TEST(GeneratorGLSL, writes_support_functions_under_names_the_source_does_not_use)
{
    // The global already has the name clip0, which the helper gets in the table above. The helper
    // must move on to clip1, and the call still has to pass the global under its own name.
    ParsedProgram program("float clip0;\nfragment_out { float4 c : SV_TARGET; };\n"
                          "fragment_out main() { fragment_out o; clip(clip0); o.c = float4(1,1,1,1); return o; }\n");
    ASSERT_TRUE(program.ok) << program.message;
    GLSL glsl(program.tree, Target_FragmentShader, CoreOptions);
    ASSERT_TRUE(glsl.ok) << glsl.message;
    EXPECT_TRUE(has(glsl.text, "void clip1( float x ) { if( x < 0.0 ) discard; }")) << glsl.text;
    EXPECT_TRUE(has(glsl.text, "clip1(clip0);")) << glsl.text;
}

TEST(GeneratorGLSL, places_buffer_members_at_register_offsets)
{
    // Registers are 16 bytes wide. a fills bytes 0 to 3 and b fits behind it at 4 to 11; c needs
    // 12 bytes and would cross byte 16, so it starts there. The array d begins on a new register
    // at 32 and takes 16 bytes per element, which puts e at 32 + 2 * 16 = 64.
    ParsedProgram program("cbuffer Params : register(b2) { float a; float2 b; float3 c; float4 d[2]; float e; };\n"
                          "fragment_out { float4 c : SV_TARGET; };\n"
                          "fragment_out main() { fragment_out o; o.c = float4(b, a, e) + d[1] + c.x; return o; }\n");
    ASSERT_TRUE(program.ok) << program.message;
    GLSL glsl(program.tree, Target_FragmentShader, CoreOptions);
    ASSERT_TRUE(glsl.ok) << glsl.message;
    const std::string& t = glsl.text;
    // Fragment-stage buffers bind above the vertex stage's range and carry the stage's name.
    EXPECT_TRUE(has(t, "layout(std140, binding = 10) uniform Fragment_Params")) << t;
    EXPECT_TRUE(has(t, "layout(offset = 0) float a;")) << t;
    // b shares register 0 with a at byte 4: written as components.
    EXPECT_TRUE(has(t, "layout(offset = 4) float b_0_;")) << t;
    // std140 aligns a vec2 to 8 bytes, so b can't be declared whole at byte 4. The macro joins its
    // two floats, and the body can go on using b as a vec2.
    EXPECT_TRUE(has(t, "layout(offset = 8) float b_1_;")) << t;
    EXPECT_TRUE(has(t, "#define b vec2(b_0_, b_1_)")) << t;
    EXPECT_TRUE(has(t, "layout(offset = 16) vec3 c;")) << t;
    EXPECT_TRUE(has(t, "layout(offset = 32) vec4 d[2];")) << t;
    EXPECT_TRUE(has(t, "layout(offset = 64) float e;")) << t;
}

TEST(GeneratorGLSL, reports_what_has_no_form)
{
    struct Case {
        const char* source;
        Target target;
        const char* message;
    };
    const Case cases[] = {
        {"float4 other() { return float4(0,0,0,0); }\n", Target_FragmentShader, "entry-point 'main' doesn't exist"},
        {"cbuffer P { float a; };\nfragment_out { float4 c : SV_TARGET; };\n"
         "fragment_out main() { fragment_out o; o.c = float4(a,a,a,a); return o; }\n",
         Target_FragmentShader, "const buffer 'P' has no register"},
        {"vertex_in { float3 p : POSITION; float4 w : FOG; };\nvertex_out { float4 p : POSITION; };\n"
         "vertex_out main(vertex_in i) { vertex_out o; o.p = float4(i.p, 1.0); return o; }\n",
         Target_VertexShader, "vertex input 'w' has no attribute location for semantic 'FOG'"},
        // Entry points whose outputs go through parameters: valid HLSL, refused by name here
        // rather than written with the parameters dropped and their names undeclared.
        {"vertex_in { float3 p : POSITION; };\n"
         "void main(vertex_in i, out float4 pos : POSITION, out float2 uv : TEXCOORD0) {\n"
         "    pos = float4(i.p, 1.0); uv = i.p.xy;\n}\n",
         Target_VertexShader, "entry-point 'main': parameter 'pos' is an 'out' parameter, which has no GLSL form"},
        {"void main(float2 uv : TEXCOORD0, out float4 c : SV_TARGET) { c = float4(uv, 0, 1); }\n",
         Target_FragmentShader, "entry-point 'main': parameter 'uv' has no GLSL form"},
        {"fragment_in { float2 uv : TEXCOORD0; };\n"
         "void main(fragment_in i, inout float4 c : SV_TARGET) { c = float4(i.uv, 0, 1); }\n",
         Target_FragmentShader, "parameter 'c' is an 'inout' parameter"},
        {"fragment_in { float2 uv : TEXCOORD0; };\n"
         "float4 main(fragment_in i) : SV_TARGET { return float4(i.uv, 0, 1); }\n",
         Target_FragmentShader, "entry-point 'main': its return type has no GLSL form"},
        {"fragment_in { float2 uv[2] : TEXCOORD0; };\nfragment_out { float4 c : SV_TARGET; };\n"
         "fragment_out main(fragment_in i) { fragment_out o; o.c = float4(i.uv[1], 0, 1); return o; }\n",
         Target_FragmentShader, "stage field 'uv' of 'fragment_in' is an array"},
    };
    for (const Case& c : cases) {
        ParsedProgram program(c.source);
        // The source has to parse, so that the refusal can only come from the generator.
        ASSERT_TRUE(program.ok) << program.message;
        GLSL glsl(program.tree, c.target, CoreOptions);
        EXPECT_FALSE(glsl.ok) << glsl.text;
        EXPECT_TRUE(has(glsl.message, c.message)) << glsl.message;
    }
}

TEST(GeneratorGLSL, keeps_early_returns_of_the_entry)
{
    std::string body = fragment_body("", "    if (i.uv.x < 0.5) { o.color = float4(1,0,0,1); return o; }\n"
                                         "    o.color = float4(0,1,0,1);");
    // The early return keeps its place but loses its value, because the result is written to an
    // output variable. The source has two returns; finding the same position from both ends of the
    // text shows that one is left.
    EXPECT_TRUE(has(body, "return;")) << body;
    // The final return writes nothing.
    EXPECT_EQ(body.find("return;"), body.rfind("return;")) << body;
}

TEST(GeneratorGLSL, renames_identifiers_that_glsl_reserves)
{
    // sample is a keyword in GLSL 4, though the parser here takes it as a plain name.
    std::string body = fragment_body("", "    float sample = i.uv.x; o.color = float4(sample, 0, 0, 1);");
    EXPECT_TRUE(has(body, "float sample_ = (var_uv).x;")) << body;
}
