/*
 * Feeds short shader sources to the parser and checks either the tree it builds or the message it
 * reports. The tests build a Parsed object, whose constructor runs the whole parse and leaves
 * behind the tree, the success flag, the message count and the message text. Tests of valid input
 * check the flag first and then walk the linked nodes, where a node tag tells which static_cast is
 * valid. Tests of bad input compare the message, often reduced by text_of to the part after the
 * file and line. The last test cuts one large unit at successive lengths to check that incomplete
 * input still ends in an orderly result.
 */
#include "Engine/ShaderLang/sl_Parser.h"
#include "sl_TestMessages.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace tarnel;
using namespace tarnel::sl;

namespace {

// Parses source into a fresh tree and keeps the first message.
struct Parsed {
    // Only the tree and the copied results outlive this constructor. Many callers pass a temporary
    // string that is gone before they look at the tree, so names, semantics and file names read
    // later must not point into the source text or into the parser.
    explicit Parsed(const std::string& source)
    {
        // Declared before the parser, so it is destroyed after it and exists for the whole parse.
        test::CapturedMessages messages;
        Parser parser("t.fx", source.data(), source.size());
        ok = parser.parse(&tree);
        // The count and text have to be taken out here, since the capture object ends with the
        // constructor.
        count = messages.count();
        message = messages.text();
    }
    // Null when the unit produced no statement, for example when it holds only a blending_preset
    // or write_mask assignment.
    Statement* first() const { return tree.get_root()->statement; }

    Tree tree;
    bool ok = false;
    u32 count = 0;
    std::string message;
};

// The message text after "file(line) : " without the trailing line feed.
std::string text_of(const std::string& message)
{
    // The first separator is the one that counts, so a later " : " inside the message text stays.
    // "t.fx(3) : undeclared identifier 'c'" becomes "undeclared identifier 'c'".
    size_t at = message.find(" : ");
    // A message without the separator is kept whole. An empty one stays empty, which is how the
    // tables below match a failure that reports nothing.
    std::string text = at == std::string::npos ? message : message.substr(at + 3);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    // Just one line feed was removed, so a table entry that itself ends in a line feed expects two
    // of them in the raw message.
    return text;
}

// Gives the head of the state list of the first pass. The result is null if the first statement is
// missing or not a technique, if the technique has no pass, or if the pass has no states, so
// callers assert on it before use.
StateAssignment* first_pass_state(const Parsed& parsed)
{
    Statement* statement = parsed.first();
    if (!statement || statement->node_type != node_Technique)
        return nullptr;
    Pass* pass = static_cast<Technique*>(statement)->passes;
    return pass ? pass->state_assignments : nullptr;
}

} // namespace

TEST(Parser, reports_the_first_error_only_with_file_and_line)
{
    Parsed parsed("float a;\n\nfloat b = c + d;\nfloat e = f;\n");
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.count, 1u);
    EXPECT_EQ(parsed.message, "t.fx(3) : undeclared identifier 'c'\n");

    Parsed directed("#line 40 \"src/a.fx\"\nfloat a\n");
    EXPECT_FALSE(directed.ok);
    EXPECT_EQ(directed.message, "src/a.fx(41) : syntax error: expected ';' near '<eof>'\n");
    // The declaration without its semicolon must not have been linked into the root.
    EXPECT_EQ(directed.tree.get_root()->statement, nullptr);
}

TEST(Parser, tokenizer_error_fails_the_parse)
{
    // The declaration before the broken directive is valid, so the failure can only come from
    // reading #line without a number.
    Parsed parsed("float a;\n#line\n");
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(text_of(parsed.message), "syntax error: expected line number after #line");
}

TEST(Parser, nodes_carry_the_interned_file_and_token_line)
{
    Parsed parsed("#line 7 \"x.fx\"\nfloat a;\n\nfloat b;\n");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    Statement* a = parsed.first();
    ASSERT_NE(a, nullptr);
    Statement* b = a->next_statement;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->line, 7);
    EXPECT_EQ(b->line, 9);
    EXPECT_STREQ(a->file_name, "x.fx");
    // This compares pointers, not characters: both nodes must share one stored copy of the name.
    // Two equal strings at different addresses would fail here.
    EXPECT_EQ(a->file_name, b->file_name);
}

TEST(Parser, structure_rules)
{
    // The message column has three meanings: null for source that must parse, an empty string for
    // source that must fail without a message, and any other text for the exact message expected.
    struct Case {
        const char* source;
        const char* message; // null: parses
    } cases[] = {
        {"struct S { float a; float4 b : TEXCOORD0; }; S f(S s) { return s; }", nullptr},
        {"struct S { float a; }; struct S { float b; };", "struct S already defined"},
        {"struct S { float a; }", "syntax error: expected ';' near '<eof>'"},
        {"struct S { float a }; ", "syntax error: expected ';' near '}'"},
        {"struct S { void a; };", "expected declaration"},
        {"struct S { float a[]; };", "syntax error: expected identifier near ']'"},
        {"struct S { float a;", "unexpected end of file while looking for '}'"},
        {"vertex_out { float4 p : POSITION; }; vertex_out main() { vertex_out o; return o; }", nullptr},
        {"struct vertex_out { float4 p; };", "syntax error: expected identifier near 'vertex_out'"},
        {"vertex_in { float4 p; }; vertex_in { float4 q; };", "syntax error: expected identifier near '{'"},
        {"fragment_out { float4 c; }; fragment_out g;",
         "global variable 'g' of stage structure type 'fragment_out' is not supported"},
        {"cbuffer B : register(b0) { float4 c; float d, e; };", nullptr},
        {"cbuffer B { float4 c; }", "syntax error: expected ';' near '<eof>'"},
        {"cbuffer B { return; };", "Expected variable declaration"},
        {"technique T { pass P { } } pipeline { } stage s { { } void f() { }", nullptr},
        // pipeline and stage are words, not keywords: a structure of either name is a type, tried
        // before the block, so it starts a declaration and its blocks cannot be written any more.
        {"struct pipeline { float a; }; pipeline p; pipeline f(pipeline q) { return q; }", nullptr},
        {"struct stage { float a; }; stage s; stage g() { return s; }", nullptr},
        {"struct pipeline { float a; }; pipeline { }", "syntax error: expected identifier near '{'"},
        {"struct stage { float a; }; stage s { { }", "syntax error: expected ';' near '{'"},
        {"float a, b;", "syntax error: expected ';' near ','"},
        {"void f() { float a, b[]; a = 1.0; }", nullptr},
        {"void f() { for (i = 0; i < 2; ++i) {} }", ""}, // silent failure
        {"void f() { for (int i = 0; ; ++i) {} }", "syntax error: expected identifier near ';'"},
        {"void f()", "syntax error: expected '{' near '<eof>'"},
        {"technique T { float x; }", ""},
        {"foo;", "syntax error: expected ';' near 'foo'"},
        {"blending; blending_preset = alpha;", nullptr},
        {"blending_preset alpha;", "expected '=' after blending_preset\n"},
        {"blending_preset = 3;", "expected identifier after blending_preset = \n"},
        {"float x : \"some text\" = 1.0;", nullptr},
        {"[unroll] void f() { [loop] for (int i = 0; i < 4; i++) { if (i == 2) break; else continue; } discard; }",
         nullptr},
        {"void f() { while (true) { } }", "syntax error: expected identifier near 'while'"},
        {"float f() { return true; }", nullptr},
        {"struct S { float a; }; float f(S s) { return s; }", "cannot implicitly convert from 'S' to 'float'"},
    };
    for (const Case& c : cases) {
        // Puts the source text into failure output, since the assertions are shared by all rows.
        SCOPED_TRACE(c.source);
        Parsed parsed(c.source);
        if (!c.message) {
            EXPECT_TRUE(parsed.ok) << parsed.message;
            EXPECT_EQ(parsed.count, 0u);
        } else {
            EXPECT_FALSE(parsed.ok);
            EXPECT_EQ(text_of(parsed.message), c.message);
            // An upper limit and not an exact count, because the rows with an empty message fail
            // with nothing reported.
            EXPECT_LE(parsed.count, 1u);
        }
    }
}

TEST(Parser, builds_stage_structures_and_buffers)
{
    Parsed parsed("vertex_in { float4 p : POSITION; float2 uv : TEXCOORD0; };\n"
                  "cbuffer B : register(b1) { float4 c; float d, e; };\n");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    Struct* in = static_cast<Struct*>(parsed.first());
    // The cast above is unchecked; this assertion on the tag has to pass before struct members are
    // read.
    ASSERT_EQ(in->node_type, node_Struct);
    // The vertex_in block becomes an ordinary struct node, told apart by its kind.
    EXPECT_EQ(in->struct_kind, StructKind_VertexIn);
    ASSERT_NE(in->field, nullptr);
    EXPECT_STREQ(in->field->name, "p");
    EXPECT_STREQ(in->field->semantic, "POSITION");
    ASSERT_NE(in->field->next_field, nullptr);
    EXPECT_EQ(in->field->next_field->type.base_type, BaseType_Float2);

    Buffer* buffer = static_cast<Buffer*>(in->next_statement);
    ASSERT_EQ(buffer->node_type, node_Buffer);
    // The register is kept as the text written in the source, not as a number.
    EXPECT_STREQ(buffer->register_name, "b1");
    Declaration* c = buffer->field;
    ASSERT_NE(c, nullptr);
    // Buffer members use two links. Separate declarations follow next_statement, while names
    // sharing one declaration follow next_declaration, so c leads to d by the first link and d to
    // e by the second. Struct fields above use next_field instead.
    Declaration* d = static_cast<Declaration*>(c->next_statement);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->name, "d");
    ASSERT_NE(d->next_declaration, nullptr);
    EXPECT_STREQ(d->next_declaration->name, "e");
}

TEST(Parser, reads_types_modifiers_arrays_and_annotations)
{
    Parsed parsed("static const float4 a[2] : \"note\";\n"
                  "sampler s;\n"
                  "void f(in float x, out float y, uniform float z = 1.0, float w[]) {\n"
                  "  nointerpolation float l[] = {1.0, 2.0,};\n"
                  "}\n");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    Declaration* a = static_cast<Declaration*>(parsed.first());
    EXPECT_EQ(a->type.base_type, BaseType_Float4);
    // Exact equality, so a stray extra flag fails the test as well as a missing one.
    EXPECT_EQ(a->type.flags, TypeFlag_Static | TypeFlag_Const);
    EXPECT_TRUE(a->type.array);
    // A written size is stored as an expression. An array declared with empty brackets, like w
    // below, has the array flag set and a null size, so code must test the flag and not the size
    // to recognise an array.
    ASSERT_NE(a->type.array_size, nullptr);
    EXPECT_STREQ(a->annotation, "note");
    Declaration* s = static_cast<Declaration*>(a->next_statement);
    EXPECT_EQ(s->type.base_type, BaseType_Sampler2D); // sampler means sampler2D
    Function* f = static_cast<Function*>(s->next_statement);
    ASSERT_EQ(f->node_type, node_Function);
    EXPECT_EQ(f->num_arguments, 4);
    Argument* x = f->argument;
    EXPECT_EQ(x->modifier, ArgumentModifier_In);
    EXPECT_EQ(x->next_argument->modifier, ArgumentModifier_Out);
    EXPECT_EQ(x->next_argument->next_argument->modifier, ArgumentModifier_Uniform);
    // The default value of z is held on the argument as an expression.
    EXPECT_NE(x->next_argument->next_argument->default_value, nullptr);
    Argument* w = x->next_argument->next_argument->next_argument;
    EXPECT_TRUE(w->type.array);
    EXPECT_EQ(w->type.array_size, nullptr);
    Declaration* l = static_cast<Declaration*>(f->statement);
    ASSERT_EQ(l->node_type, node_Declaration);
    EXPECT_EQ(l->type.flags, TypeFlag_NoInterpolation);
    EXPECT_TRUE(l->type.array);
    ASSERT_NE(l->assignment, nullptr);
    ASSERT_NE(l->assignment->next_expression, nullptr);
    // The initializer list is a chain of expressions. It must end after 1.0 and 2.0, so the
    // trailing comma adds no third, empty element.
    EXPECT_EQ(l->assignment->next_expression->next_expression, nullptr);
}

TEST(Parser, blending_preset_and_write_mask_go_to_the_root)
{
    // Names match in either case, as alpha and SUBTRACTIVE show. An unknown preset such as glow
    // still parses and gives Opaque. A repeated assignment replaces the earlier one: "r" followed
    // by "ga" leaves 2 + 8 = 10, with no bit left from r.
    struct Case {
        const char* source;
        i32 preset;
        i32 mask; // -1: none stored
    } cases[] = {
        {"blending_preset = Additive;", BlendingPreset_Additive, -1},
        {"blending_preset = glow;", BlendingPreset_Opaque, -1},
        {"blending_preset = alpha; blending_preset = SUBTRACTIVE;", BlendingPreset_Subtractive, -1},
        {"write_mask = rgb;", -1, 7},
        {"write_mask = A;", -1, 8},
        {"write_mask = None;", -1, 0},
        {"write_mask = all;", -1, 15},
        {"write_mask = r; write_mask = ga;", -1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Parsed parsed(c.source);
        ASSERT_TRUE(parsed.ok) << parsed.message;
        Root* root = parsed.tree.get_root();
        // These assignments are stored in the root's own members and add nothing to the statement
        // list.
        EXPECT_EQ(root->statement, nullptr);
        // A column of -1 only skips its check; the row then says nothing about that member.
        if (c.preset >= 0) {
            ASSERT_NE(root->blending_preset, nullptr);
            EXPECT_EQ(root->blending_preset->preset, c.preset);
        }
        if (c.mask >= 0) {
            ASSERT_NE(root->write_mask[0], nullptr);
            EXPECT_EQ(root->write_mask[0]->mask, c.mask);
        }
        // An assignment without an index goes to slot 0, and the loop starts at 1 to prove that
        // the remaining slots stay null, also in the preset rows.
        for (u32 i = 1; i < WriteMaskSlotCount; ++i)
            EXPECT_EQ(root->write_mask[i], nullptr);
    }
}

TEST(Parser, write_mask_errors)
{
    // The first three letters are valid components, and the message names only the one that is
    // not.
    Parsed bad("write_mask = rgbx;");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(text_of(bad.message), "syntax error: unsupported color-mask component \"x\"");
    // A missing '=' fails here without a message, whereas blending_preset reports the same
    // mistake.
    Parsed silent("write_mask rgb;");
    EXPECT_FALSE(silent.ok);
    EXPECT_EQ(silent.count, 0u);
}

TEST(Parser, state_values_by_kind)
{
    struct Case {
        const char* assignment;
        // The spelling expected in the node, which need not be the one in the source: "zfunc" is
        // stored as "ZFunc".
        const char* name;
        i32 code;
        // Bool states are reduced to 0 or 1, so ZEnable = 5 gives 1. Mask terms are combined,
        // names and numbers alike: Red and Blue give 5, and the literal 8 makes it 13.
        i32 value;
    } cases[] = {
        {"ZFunc = lessequal;", "ZFunc", 23, 4},
        {"zfunc = Always;", "ZFunc", 23, 8},
        {"CullMode = CCW;", "CullMode", 22, 3},
        {"AlphaRef = 128;", "AlphaRef", 24, 128},
        {"ZEnable = true;", "ZEnable", 7, 1},
        {"ZEnable = 0;", "ZEnable", 7, 0},
        {"ZEnable = FALSE;", "ZEnable", 7, 0},
        {"ZEnable = false;", "ZEnable", 7, 0},
        {"ZEnable = 5;", "ZEnable", 7, 1},
        {"ColorWriteEnable = Red | Blue | 8;", "ColorWriteEnable", 168, 13},
        {"ColorWriteEnable = X | Glow;", "ColorWriteEnable", 168, 1},
        {"SrcBlend = InvSrcAlpha;", "SrcBlend", 19, 6},
        {"SeparateAlphaBlendEanble = True;", "SeparateAlphaBlendEanble", 206, 1},
        {"VertexShader = compile vs_3_0 main();", "VertexShader", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.assignment);
        // Wraps the assignment in the smallest technique and pass, which is the shape
        // first_pass_state looks for.
        Parsed parsed(std::string("technique T { pass P { ") + c.assignment + " } }");
        ASSERT_TRUE(parsed.ok) << parsed.message;
        StateAssignment* state = first_pass_state(parsed);
        ASSERT_NE(state, nullptr);
        EXPECT_STREQ(state->state_name, c.name);
        EXPECT_EQ(state->state, c.code);
        EXPECT_EQ(state->i_value, c.value);
    }

    // Float states need the f suffix; the error table further down has the same state rejected for
    // a plain 1.0. Their value is read from f_value, not i_value.
    Parsed bias("technique T { pass { SlopeScaleDepthBias = 1.5f; DepthBias = 2.0f; } }");
    ASSERT_TRUE(bias.ok) << bias.message;
    StateAssignment* state = first_pass_state(bias);
    ASSERT_NE(state, nullptr);
    EXPECT_FLOAT_EQ(state->f_value, 1.5f);
    ASSERT_NE(state->next_state_assignment, nullptr);
    EXPECT_FLOAT_EQ(state->next_state_assignment->f_value, 2.0f);
    Technique* technique = static_cast<Technique*>(bias.first());
    EXPECT_EQ(technique->num_passes, 1);
    // The name of a pass is optional and stays null when left out.
    EXPECT_EQ(technique->passes->name, nullptr);
    EXPECT_EQ(technique->passes->num_state_assignments, 2);
}

TEST(Parser, pipeline_and_sampler_states_use_their_own_tables)
{
    Parsed parsed("pipeline P { DepthFunc = lessequal; BlendMode = Multiply2; CullMode = Back; }\n"
                  "sampler2D s = sampler_state { AddressU = Clamp; MinFilter = Anisotropic; MaxAnisotropy = 8; "
                  "MipMapLodBias = 0.5f; sRGBTexture = true; };\n");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    Pipeline* pipeline = static_cast<Pipeline*>(parsed.first());
    ASSERT_EQ(pipeline->node_type, node_Pipeline);
    EXPECT_STREQ(pipeline->name, "P");
    EXPECT_EQ(pipeline->num_state_assignments, 3);
    StateAssignment* state = pipeline->state_assignments;
    // The same word has a different value per table: lessequal is 0 for DepthFunc in a pipeline
    // but 4 for ZFunc in a pass. Values from one table must not be compared with those of another.
    EXPECT_EQ(state->i_value, 0);
    EXPECT_EQ(state->next_state_assignment->i_value, 5);
    EXPECT_EQ(state->next_state_assignment->next_state_assignment->i_value, 1);

    Declaration* s = static_cast<Declaration*>(pipeline->next_statement);
    ASSERT_NE(s->assignment, nullptr);
    ASSERT_EQ(s->assignment->node_type, node_SamplerState);
    // A sampler_state block hangs on the declaration as its initializer, so the tag on the
    // assignment is checked before this cast.
    SamplerState* sampler = static_cast<SamplerState*>(s->assignment);
    EXPECT_EQ(sampler->num_state_assignments, 5);
    StateAssignment* address = sampler->state_assignments;
    EXPECT_EQ(address->state, 1);
    EXPECT_EQ(address->i_value, 3);
    EXPECT_EQ(address->next_state_assignment->i_value, 3);
    EXPECT_EQ(address->next_state_assignment->next_state_assignment->i_value, 8);
}

TEST(Parser, state_value_errors)
{
    // The same word can be valid in one block and wrong in another: ZFunc is unknown inside a
    // pipeline, and Never, not listed for DepthFunc, is refused there. A state with named values
    // also refuses a number, as ZFunc = 3 shows, though ZEnable takes both.
    struct Case {
        const char* block;
        const char* message;
    } cases[] = {
        {"technique T { pass { SlopeScaleDepthBias = 1.0; } }", "Syntax error: expected float near '%s'"},
        {"technique T { pass { AlphaRef = Less; } }", "Syntax error: expected integer near 'Less'"},
        {"technique T { pass { ZEnable = maybe; } }", "Syntax error: expected bool near 'maybe'"},
        {"technique T { pass { ZFunc = Sometimes; } }", "Syntax error: unexpected value 'Sometimes' for state 'ZFunc'"},
        {"technique T { pass { ZFunc = 3; } }", "syntax error: expected identifier near '3'"},
        {"technique T { pass { ColorWriteEnable = ; } }", "Syntax error: expected color mask near 'ColorWriteEnable'"},
        {"technique T { pass { VertexShader = main; } }",
         "syntax error: unexpected identifier 'main' expected compile statement"},
        {"technique T { pass { Glow = 1; } }", "syntax error: unexpected identifier 'Glow'"},
        {"technique T { pass { 1 = 1; } }", "syntax error: expected identifier near '1'"},
        {"technique T { pass { ZEnable = true; ", "unexpected end of file while looking for '}'"},
        {"pipeline { ZFunc = Less; }", "syntax error: unexpected identifier 'ZFunc'"},
        {"pipeline { DepthFunc = Never; }", "Syntax error: unexpected value 'Never' for state 'DepthFunc'"},
        {"sampler2D s = { AddressU = Wrap; };", "syntax error: expected 'sampler_state' near '{'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        Parsed parsed(c.block);
        EXPECT_FALSE(parsed.ok);
        // Stricter than the limit in structure_rules: a bad state value must be reported, so a
        // silent failure does not pass here.
        EXPECT_EQ(parsed.count, 1u);
        // For a row containing "%s" only the start of the message is compared; rfind with position
        // 0 can match nowhere but at the beginning.
        if (std::strstr(c.message, "%s"))
            EXPECT_EQ(text_of(parsed.message).rfind("Syntax error: expected float near '", 0), 0u) << parsed.message;
        else
            EXPECT_EQ(text_of(parsed.message), c.message);
    }
}

TEST(Parser, expressions_group_by_priority)
{
    Parsed parsed("void f(int a, int b, int c, int d) { a - b - c; a = b = c; a || b && c; a & b | c ^ d; }");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    Function* f = static_cast<Function*>(parsed.first());
    // Neither cast is checked, so this helper may be used only on expression statements whose
    // outermost node is a binary expression, as all four in the source are.
    auto expression_of = [](Statement* s) {
        return static_cast<BinaryExpression*>(static_cast<ExpressionStatement*>(s)->expression);
    };
    BinaryExpression* sub = expression_of(f->statement);
    EXPECT_EQ(sub->binary_op, BinaryOp_Sub);
    // With grouping from the right, the left operand would be the plain name a and not a binary
    // node.
    EXPECT_EQ(sub->expression1->node_type, node_BinaryExpression); // (a - b) - c
    BinaryExpression* assign = expression_of(f->statement->next_statement);
    EXPECT_EQ(assign->binary_op, BinaryOp_Assign);
    // Assignment groups the other way from subtraction, so here the nested node is on the right.
    EXPECT_EQ(assign->expression2->node_type, node_BinaryExpression); // a = (b = c)
    BinaryExpression* logic = expression_of(f->statement->next_statement->next_statement);
    // The outermost operator is the one that binds least. Equal priority with grouping from the
    // left would give (a || b) && c and put the And on top.
    EXPECT_EQ(logic->binary_op, BinaryOp_Or);
    BinaryExpression* bits = expression_of(f->statement->next_statement->next_statement->next_statement);
    // The tree must be (a & b) | (c ^ d), so both & and ^ bind tighter than |, and the next two
    // checks look at the two sides.
    EXPECT_EQ(bits->binary_op, BinaryOp_BitOr);
    EXPECT_EQ(static_cast<BinaryExpression*>(bits->expression1)->binary_op, BinaryOp_BitAnd);
    EXPECT_EQ(static_cast<BinaryExpression*>(bits->expression2)->binary_op, BinaryOp_BitXor);
}

TEST(Parser, every_truncation_of_a_unit_fails_cleanly_or_parses)
{
    // One unit that uses most constructs tested above, so that cuts fall inside directives,
    // strings, names, numbers and nested blocks. Later lines depend on earlier ones, such as
    // weights on Count and vs_main on both stage structures, so their order matters.
    const std::string source =
        "#line 1 \"full.fx\"\n"
        "struct Light { float3 dir; float4 color; };\n"
        "vertex_in { float4 p : POSITION; float2 uv : TEXCOORD0; };\n"
        "vertex_out { float4 p : POSITION; float2 uv : TEXCOORD0; };\n"
        "cbuffer Frame : register(b0) { float4x4 view; Light light; };\n"
        "const int Count = 2 * 2;\n"
        "float weights[Count] = { 1.0, 2.0, 3.0, 4.0, };\n"
        "sampler2D tex = sampler_state { AddressU = Wrap; MinFilter = Linear; };\n"
        "blending_preset = alpha; write_mask = rgb;\n"
        "vertex_out vs_main(vertex_in i) { vertex_out o; o.p = i.p; o.uv = i.uv.yx; return o; }\n"
        "pipeline P { DepthWrite = True; CullMode = None; }\n"
        "technique T { pass { ZEnable = true; ZFunc = LessEqual; VertexShader = compile vs_3_0 vs_main(); } }\n"
        "stage s { { float x = weights[1] * 2.0f; }\n"; // a stage body opens two braces and closes one
    Parsed whole(source);
    // The full text has to parse first; otherwise an error in the unit itself would end many of
    // the longer prefixes at the same place and leave the rest untested.
    ASSERT_TRUE(whole.ok) << whole.message;
    // Starts with the empty source and stops one character short of the full text, which was
    // checked above.
    for (size_t length = 0; length < source.size(); ++length) {
        SCOPED_TRACE(length);
        Parsed part(source.substr(0, length));
        // Whether a given prefix parses is left open, since a cut after a finished declaration is
        // valid. What must hold is that the parse returns, reports at most one message, and
        // reports none when it succeeds.
        EXPECT_LE(part.count, 1u);
        if (part.ok) {
            EXPECT_EQ(part.count, 0u);
        }
    }
}
