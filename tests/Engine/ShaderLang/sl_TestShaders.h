// Test helper: a small vertex and fragment program pair and a parse-and-generate fixture.
#pragma once
#include "Engine/ShaderLang/sl_Parser.h"
#include "sl_TestMessages.h"
#include <string>

namespace tarnel::sl::test {

// The outputs uv and col carry the semantics TEXCOORD0 and COLOR0 that fragment_program takes as
// inputs. The program reads one constant from a cbuffer and one, tint, from a plain global, so
// both kinds of declaration are covered.
inline const char* const vertex_program =
    "vertex_in { float3 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR0; };\n"
    "vertex_out { float2 uv : TEXCOORD0; float4 pos : POSITION; float4 col : COLOR0; };\n"
    "cbuffer Scene : register(b0) { float4x4 world_view_proj; };\n"
    "float4 tint;\n"
    "vertex_out main(vertex_in i) {\n"
    "    vertex_out o;\n"
    "    o.pos = mul(float4(i.pos, 1.0f), world_view_proj);\n"
    "    o.uv = i.uv;\n"
    "    o.col = i.col * tint;\n"
    "    return o;\n"
    "}\n";

// Adds a sampler global and a discard. The literal 0.5 has no suffix, so the tokenizer reads it as
// half, whereas 1.0f in vertex_program is float.
inline const char* const fragment_program = "fragment_in { float2 uv : TEXCOORD0; float4 col : COLOR0; };\n"
                                            "fragment_out { float4 color : SV_TARGET; };\n"
                                            "sampler2D diffuse;\n"
                                            "fragment_out main(fragment_in i) {\n"
                                            "    fragment_out o;\n"
                                            "    float4 t = tex2D(diffuse, i.uv);\n"
                                            "    if (t.a < 0.5) discard;\n"
                                            "    o.color = t * i.col;\n"
                                            "    return o;\n"
                                            "}\n";

// Parses source into its own tree; sampler globals get the registers "s0", "s1", ... in order,
// as the shader source gives them.
struct ParsedProgram {
    explicit ParsedProgram(const std::string& text, const char* file = "t.fx") : source(text)
    {
        // Captures for this constructor only. The destructor sets the message list to null, which
        // would also end a capture begun outside.
        CapturedMessages messages;
        Parser parser(file, source.data(), source.size());
        ok = parser.parse(&tree);
        message = messages.text();
        u32 sampler = 0;
        // Structs and buffers are also top-level statements, so the node type is checked before
        // the cast. In fragment_program the only match is diffuse, which gets "s0".
        for (Statement* s = tree.get_root()->statement; s; s = s->next_statement) {
            if (s->node_type != node_Declaration)
                continue;
            Declaration* d = static_cast<Declaration*>(s);
            if (d->type.base_type == BaseType_Sampler2D || d->type.base_type == BaseType_SamplerCube)
                d->register_name = tree.add_string(("s" + std::to_string(sampler++)).c_str());
        }
    }

    // The parser reads this copy, so the constructor may be given a temporary string.
    std::string source;
    Tree tree;
    bool ok = false;
    std::string message;
};

// Generates with a generator type G; keeps the text and the first message.
template <class G>
struct Generated {
    Generated(Tree& tree, Target target, u32 options = 0, const char* entry = "main")
    {
        CapturedMessages messages;
        G generator;
        ok = generator.generate(&tree, target, entry, options);
        // The result and the message are copied into strings, because the generator and the
        // message list end with this constructor.
        text = generator.get_result();
        message = messages.text();
    }
    bool ok = false;
    std::string text;
    std::string message;
};

} // namespace tarnel::sl::test
