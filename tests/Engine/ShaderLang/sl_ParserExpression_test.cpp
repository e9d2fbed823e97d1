/*
 * Checks how the parser groups and types expressions, which implicit conversions it allows, how it
 * picks overloads and where it stops on long or deep input. Typed wraps one expression into the
 * body of a function t, parses it and keeps the tree, so that tests can walk the typed nodes
 * through expr. For input that must fail, they read count and message instead. Conversion ranks,
 * operator result types and the intrinsic table are also tested by direct calls, without any
 * source text.
 */
#include "Engine/ShaderLang/sl_Intrinsic.h"
#include "Engine/ShaderLang/sl_Parser.h"
#include "sl_TestMessages.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

using namespace tarnel;
using namespace tarnel::sl;

namespace {

// Parses "<globals> void t(<params>) { <expression>; }" and keeps the typed expression.
struct Typed {
    Typed(const std::string& params, const std::string& expression, const std::string& globals = "")
    {
        source = globals + "\nvoid t(" + params + ") { " + expression + "; }\n";
        // Has to exist before the parse, or messages reported during it wouldn't be captured.
        test::CapturedMessages messages;
        Parser parser("t.fx", source.data(), source.size());
        ok = parser.parse(&tree);
        count = messages.count();
        std::string text = messages.text();
        // Text up to the first " : " is dropped, together with the separator's three characters.
        // Later ones stay, as in "arguments :  float float". Only one line break is taken off the
        // end, so a message that ends in a blank keeps it.
        size_t at = text.find(" : ");
        message = at == std::string::npos ? text : text.substr(at + 3);
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        // Globals may put other functions ahead of t, so it is looked up by name. expr stays null
        // if t isn't in the tree or its body doesn't start with an expression statement.
        for (Statement* s = tree.get_root()->statement; s; s = s->next_statement) {
            if (s->node_type == node_Function && std::strcmp(static_cast<Function*>(s)->name, "t") == 0) {
                Statement* body = static_cast<Function*>(s)->statement;
                if (body && body->node_type == node_ExpressionStatement)
                    expr = static_cast<ExpressionStatement*>(body)->expression;
            }
        }
    }
    // Without an expression the result is Unknown, so a failed parse leads to a failed comparison
    // and not to a null access.
    BaseType base() const { return expr ? expr->expression_type.base_type : BaseType_Unknown; }
    const Function* called() const
    {
        return expr && expr->node_type == node_FunctionCall ? static_cast<const FunctionCall*>(expr)->function
                                                            : nullptr;
    }

    std::string source;
    Tree tree;
    bool ok = false;
    u32 count = 0;
    std::string message;
    // Points into tree, so it is valid only as long as this object.
    Expression* expr = nullptr;
};

// Gives null both for null and for other kinds of node, so the result of a lookup can be passed
// straight in.
BinaryExpression* as_binary(Expression* e)
{
    return e && e->node_type == node_BinaryExpression ? static_cast<BinaryExpression*>(e) : nullptr;
}

Type type_of(BaseType base, bool is_const = false)
{
    Type type;
    type.base_type = base;
    type.flags = is_const ? TypeFlag_Const : 0;
    return type;
}

} // namespace

// By the usual priorities < would be the root, with the sum on its left. After a bracket that
// starts with a constructor, the parser goes on reading at the lowest priority, so "< w" joins the
// right operand and + becomes the root. Plain brackets don't do this: in (a + b) * c the product
// is the root.
TEST(ParserExpression, parenthesised_constructor_continues_at_the_lowest_priority)
{
    // x + ((float3(1,1,1) * v) < w)
    Typed parsed("float3 x, float3 v, float3 w", "x + (float3(1,1,1) * v) < w");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    BinaryExpression* add = as_binary(parsed.expr);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->binary_op, BinaryOp_Add);
    BinaryExpression* less = as_binary(add->expression2);
    ASSERT_NE(less, nullptr);
    EXPECT_EQ(less->binary_op, BinaryOp_Less);
    BinaryExpression* mul = as_binary(less->expression1);
    ASSERT_NE(mul, nullptr);
    EXPECT_EQ(mul->binary_op, BinaryOp_Mul);
    EXPECT_EQ(mul->expression1->node_type, node_ConstructorExpression);

    // An ordinary parenthesised expression is a plain operand.
    Typed plain("float a, float b, float c", "(a + b) * c");
    ASSERT_TRUE(plain.ok) << plain.message;
    BinaryExpression* times = as_binary(plain.expr);
    ASSERT_NE(times, nullptr);
    EXPECT_EQ(times->binary_op, BinaryOp_Mul);
    EXPECT_EQ(as_binary(times->expression1)->binary_op, BinaryOp_Add);
}

// (half)a + b is read as (half)(a + b): the sum is the operand of the cast, and the whole
// expression is half although both names are float.
TEST(ParserExpression, cast_applies_to_the_rest_of_the_expression)
{
    Typed parsed("float a, float b", "(half)a + b");
    ASSERT_TRUE(parsed.ok) << parsed.message;
    ASSERT_EQ(parsed.expr->node_type, node_CastingExpression);
    const CastingExpression* cast = static_cast<const CastingExpression*>(parsed.expr);
    EXPECT_EQ(cast->expression_type.base_type, BaseType_Half);
    ASSERT_NE(as_binary(cast->expression), nullptr);
    EXPECT_EQ(as_binary(cast->expression)->binary_op, BinaryOp_Add);

    // A cast also swallows an assignment that follows.
    Typed assign("float a, float b", "(float)a = b");
    ASSERT_TRUE(assign.ok) << assign.message;
    ASSERT_EQ(assign.expr->node_type, node_CastingExpression);
    EXPECT_EQ(as_binary(static_cast<CastingExpression*>(assign.expr)->expression)->binary_op, BinaryOp_Assign);
}

TEST(ParserExpression, conditional_and_unary_typing)
{
    // The false branch has to convert to the type of the true branch. A half spreads to float3,
    // but there is no way from float4 to float3x3.
    Typed conditional("bool c, float3 a, half b", "c ? a : b");
    ASSERT_TRUE(conditional.ok) << conditional.message;
    EXPECT_EQ(conditional.expr->node_type, node_ConditionalExpression);
    EXPECT_EQ(conditional.base(), BaseType_Float3); // typed as the true branch

    Typed mismatch("bool c, float3x3 a, float4 b", "c ? a : b");
    EXPECT_FALSE(mismatch.ok);
    EXPECT_EQ(mismatch.message, "':' no possible conversion from from 'float4' to 'float3x3'");

    // Member access binds tighter than the minus, so the negated operand is the float v.x and not
    // the vector.
    Typed negate_member("float4 v", "-v.x");
    ASSERT_TRUE(negate_member.ok);
    EXPECT_EQ(negate_member.expr->node_type, node_UnaryExpression);
    EXPECT_EQ(static_cast<UnaryExpression*>(negate_member.expr)->expression->node_type, node_MemberAccess);
    EXPECT_EQ(negate_member.base(), BaseType_Float);

    // ! on a float4 gives a single bool, while ~ keeps the type of its operand and refuses a
    // float.
    Typed negation("float4 v", "!v");
    EXPECT_EQ(negation.base(), BaseType_Bool);
    Typed bit_not("int3 i", "~i");
    EXPECT_EQ(bit_not.base(), BaseType_Int3);
    Typed bad_bit_not("float f", "~f");
    EXPECT_FALSE(bad_bit_not.ok);
    EXPECT_EQ(bad_bit_not.message,
              "unary '~' : no global operator found which takes type 'float' (or there is no acceptable conversion)");
}

TEST(ParserExpression, literals_and_assignment_conversions)
{
    struct Case {
        const char* expression;
        BaseType type;
    };
    // A literal without a suffix is half, and only the f makes it float. An assignment has the
    // type of its left side, so f = 1.0 and f = 2 are both float.
    const Case cases[] = {
        {"1.0", BaseType_Half},      {"1.0f", BaseType_Float},  {"2", BaseType_Int},     {"true", BaseType_Bool},
        {"f = 1.0", BaseType_Float}, {"f = 2", BaseType_Float}, {"f++", BaseType_Float},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Typed parsed("float f", c.expression);
        ASSERT_TRUE(parsed.ok) << parsed.message;
        EXPECT_EQ(parsed.base(), c.type);
    }
    Typed literal("", "1.0f");
    EXPECT_TRUE(literal.expr->expression_type.flags & TypeFlag_Const);

    Typed bad("float3x3 m, float4 v", "m = v");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, "cannot implicitly convert from 'float4' to 'float3x3'");
}

TEST(ParserExpression, conversion_ranks)
{
    struct Case {
        BaseType from, to;
        i32 rank;
    };
    // Lower is better, 0 is an exact match and -1 means no conversion. Spreading a scalar adds 1
    // to the rank of the component types: half to float is 2, so half to float4x4 is 3. Cutting
    // off components adds 16: float to half is 8, so float4 to half2 is 24. Vectors never widen,
    // and samplers convert only to their own type.
    const Case cases[] = {
        {BaseType_Float3, BaseType_Float3, 0},
        {BaseType_Half, BaseType_Float, 2}, // half -> float
        {BaseType_Float, BaseType_Half, 8}, // float -> half
        {BaseType_Half3, BaseType_Float3, 2},
        {BaseType_Int, BaseType_Uint, 6},
        {BaseType_Uint, BaseType_Int, 4},
        {BaseType_Bool, BaseType_Float, 10},
        {BaseType_Float, BaseType_Float3, 1}, // promotion of a scalar
        {BaseType_Half, BaseType_Float4x4, 3},
        {BaseType_Float3, BaseType_Float2, 16}, // truncation
        {BaseType_Float4, BaseType_Float, 16},
        {BaseType_Float4x4, BaseType_Float3x3, 16},
        {BaseType_Float4, BaseType_Half2, 24},
        {BaseType_Float2, BaseType_Float3, -1}, // no widening of vectors
        {BaseType_Float3, BaseType_Float3x3, -1},
        {BaseType_Float4x4, BaseType_Float4, -1},
        {BaseType_Sampler2D, BaseType_Sampler2D, 0},
        {BaseType_Sampler2D, BaseType_SamplerCube, -1},
        {BaseType_Sampler2D, BaseType_Float, -1},
        {BaseType_Void, BaseType_Float, -1},
    };
    Tree tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(base_type_desc[c.from].type_name) + " -> " + base_type_desc[c.to].type_name);
        EXPECT_EQ(get_type_cast_rank(&tree, type_of(c.from), type_of(c.to)), c.rank);
    }

    // User-defined types share one base type, so the type name has to tell them apart.
    Type a = type_of(BaseType_UserDefined), b = type_of(BaseType_UserDefined);
    a.type_name = "Light";
    b.type_name = "Light";
    EXPECT_EQ(get_type_cast_rank(&tree, a, b), 0);
    b.type_name = "Camera";
    EXPECT_EQ(get_type_cast_rank(&tree, a, b), -1);

    Type array = type_of(BaseType_Float);
    array.array = true;
    EXPECT_EQ(get_type_cast_rank(&tree, array, type_of(BaseType_Float)), -1);
    EXPECT_EQ(get_type_cast_rank(&tree, array, array), 0); // two unsized arrays
}

TEST(ParserExpression, array_sizes_must_agree_for_array_conversions)
{
    // The size 2 * 2 is worked out before the comparison, so both arrays have four elements.
    Typed same("float a[4], float b[2 * 2]", "a = b");
    EXPECT_TRUE(same.ok) << same.message;
    Typed other("float a[4], float b[3]", "a = b");
    EXPECT_FALSE(other.ok);
}

TEST(ParserExpression, binary_result_types)
{
    struct Case {
        const char* expression;
        BaseType type; // Unknown: the operator does not apply
    };
    // Arithmetic on vectors or matrices of different size takes the smaller one, so f2 + f3 is
    // float2 and m4 - m3 is float3x3, yet f2 < f3 gives bool3. A scalar takes the shape of the
    // other operand. Two bools add up to an int, int with uint gives uint, and half with float
    // gives float.
    const Case cases[] = {
        {"f2 + f3", BaseType_Float2},    {"f3 * m3", BaseType_Unknown}, // vector with matrix
        {"b + b", BaseType_Int},         {"i + u", BaseType_Uint},      {"h + f", BaseType_Float},
        {"h * h3", BaseType_Half3},      {"f * m4", BaseType_Float4x4}, {"m4 - m3", BaseType_Float3x3},
        {"hm2 * hm2", BaseType_Half2x2}, {"m4 == m4", BaseType_Bool4},  {"f2 < f3", BaseType_Bool3},
        {"f && b", BaseType_Bool},       {"i & u", BaseType_Uint},      {"b | b", BaseType_Int},
        {"f & i", BaseType_Unknown}, // bitwise needs a bool, int or uint left operand
        {"s + f", BaseType_Unknown},     {"arr + f", BaseType_Unknown},
    };
    const char* params = "float f, float2 f2, float3 f3, half h, half3 h3, bool b, int i, uint u, "
                         "float3x3 m3, float4x4 m4, half2x2 hm2, sampler2D s, float arr[2]";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Typed parsed(params, c.expression);
        if (c.type == BaseType_Unknown) {
            EXPECT_FALSE(parsed.ok);
            // rfind with position 0 can only match at the very start, which makes it a test for a
            // prefix.
            EXPECT_EQ(parsed.message.rfind("binary '", 0), 0u) << parsed.message;
        } else {
            ASSERT_TRUE(parsed.ok) << parsed.message;
            EXPECT_EQ(parsed.base(), c.type);
        }
    }
    Typed failed(params, "f3 * m3");
    EXPECT_EQ(failed.message, "binary '*' : no global operator found which takes types 'float3' and 'float3x3' "
                              "(or there is no acceptable conversion)");

    // The sum is const only if both operands are. result still carries the const flag when the
    // second call starts, so that call also has to overwrite the flags.
    Type result;
    ASSERT_TRUE(
        get_binary_op_result_type(BinaryOp_Add, type_of(BaseType_Int, true), type_of(BaseType_Int, true), result));
    EXPECT_TRUE(result.flags & TypeFlag_Const);
    ASSERT_TRUE(get_binary_op_result_type(BinaryOp_Add, type_of(BaseType_Int, true), type_of(BaseType_Int), result));
    EXPECT_FALSE(result.flags & TypeFlag_Const);
}

TEST(ParserExpression, swizzles_and_matrix_members)
{
    struct Case {
        const char* expression;
        BaseType type;       // Unknown: fails
        const char* message; // for failures
    };
    // Letters from xyzw and rgba may be mixed, and a scalar can be repeated, as in f.xxx. Matrix
    // members count from 0 with the m, as in _m00, and from 1 without it, as in _11. At most four
    // components fit in a result, so a fifth gives "invalid swizzle"; _m04 names a column outside
    // 0 to 3 and can't be accessed at all.
    const Case cases[] = {
        {"v.xyzw", BaseType_Float4, nullptr},
        {"v.rgbx", BaseType_Float4, nullptr},
        {"v.x", BaseType_Float, nullptr},
        {"u.z", BaseType_Float, nullptr}, // components beyond the size are not checked
        {"f.xxx", BaseType_Float3, nullptr},
        {"h.xy", BaseType_Half2, nullptr},
        {"i.zy", BaseType_Int2, nullptr},
        {"b.xyz", BaseType_Bool3, nullptr},
        {"m._m00_m11", BaseType_Float2, nullptr},
        {"m._11", BaseType_Float, nullptr},
        {"m._m30_m31_m32_m33", BaseType_Float4, nullptr},
        {"hm._m00", BaseType_Half, nullptr},
        {"light.dir", BaseType_Float3, nullptr},
        {"v.xyzwx", BaseType_Unknown, "invalid swizzle 'xyzwx'"},
        {"v.q", BaseType_Unknown, "invalid swizzle 'q'"},
        {"m._m04", BaseType_Unknown, "Couldn't access '_m04'"},
        {"m._m00_m01_m02_m03_m10", BaseType_Unknown, "invalid swizzle '_m00_m01_m02_m03_m10'"},
        {"m.x", BaseType_Unknown, "Couldn't access 'x'"},
        {"light.pos", BaseType_Unknown, "Couldn't access 'pos'"},
        {"s.x", BaseType_Unknown, "Couldn't access 'x'"},
    };
    const char* globals = "struct Light { float3 dir; float4 color; };";
    const char* params = "float4 v, float2 u, float f, half4 h, int3 i, bool4 b, float4x4 m, half3x3 hm, Light light, "
                         "sampler2D s";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Typed parsed(params, c.expression, globals);
        if (c.type == BaseType_Unknown) {
            EXPECT_FALSE(parsed.ok);
            // One mistake must give one message, with no further errors caused by the first.
            EXPECT_EQ(parsed.count, 1u);
            EXPECT_EQ(parsed.message, c.message);
        } else {
            ASSERT_TRUE(parsed.ok) << parsed.message;
            EXPECT_EQ(parsed.base(), c.type);
            EXPECT_FALSE(parsed.expr->expression_type.flags & TypeFlag_Const);
        }
    }
}

TEST(ParserExpression, index_types)
{
    struct Case {
        const char* expression;
        BaseType type; // Unknown: not indexable
    };
    // Indexing a matrix gives a row, so m[1] is float4 and hm[0] is half3. Indexing an array gives
    // its element type without the array flag. Of the vectors here float4 and int3 can be indexed,
    // but bool2 can't.
    const Case cases[] = {
        {"v[0]", BaseType_Float},    {"m[1]", BaseType_Float4},  {"hm[0]", BaseType_Half3},  {"i[2]", BaseType_Int},
        {"arr[1]", BaseType_Float3}, {"f[0]", BaseType_Unknown}, {"b[0]", BaseType_Unknown}, {"s[0]", BaseType_Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        Typed parsed("float4 v, float4x4 m, half3x3 hm, int3 i, float3 arr[4], float f, bool2 b, sampler2D s",
                     c.expression);
        if (c.type == BaseType_Unknown) {
            EXPECT_FALSE(parsed.ok);
            EXPECT_EQ(parsed.message, "array, matrix, vector, or indexable object type expected in index expression");
        } else {
            ASSERT_TRUE(parsed.ok) << parsed.message;
            EXPECT_EQ(parsed.base(), c.type);
            EXPECT_FALSE(parsed.expr->expression_type.array);
        }
    }
}

TEST(ParserExpression, intrinsic_table)
{
    const Intrinsic* records = get_intrinsics();
    ASSERT_NE(records, nullptr);
    u32 total = 0;
    for (const char* name : {"abs", "any", "less_than", "clamp", "mul", "transpose", "tex2Dlod", "tex2Dgather",
                             "texCUBEsize", "sincos", "reflect"}) {
        const Intrinsic* first = nullptr;
        u32 count = 0;
        ASSERT_TRUE(find_intrinsics(name, first, count)) << name;
        // first points at a run of count neighbouring records with the same name, so the overloads
        // can be read by index.
        for (u32 i = 0; i < count; ++i) {
            EXPECT_STREQ(first[i].function.name, name);
            EXPECT_TRUE(is_intrinsic(&first[i].function));
        }
        total += count;
    }
    // 8 + 24 + 4 + 8 + 8 + 3 + 3 + 2 + 1 + 8 + 8
    EXPECT_EQ(total, 77u);
    const Intrinsic* none = nullptr;
    // Starts at 1 to show that a failed search sets the count to 0 and doesn't just leave it
    // alone.
    u32 count = 1;
    EXPECT_FALSE(find_intrinsics("texture", none, count));
    EXPECT_EQ(count, 0u);

    // Every record is a function node whose used parameters are linked and const.
    u32 names = 0;
    for (u32 i = 0; i < IntrinsicCount; ++i) {
        const Function& f = records[i].function;
        ASSERT_EQ(f.node_type, node_Function);
        ASSERT_GE(f.num_arguments, 1);
        ASSERT_LE(f.num_arguments, 4);
        i32 linked = 0;
        for (const Argument* a = f.argument; a; a = a->next_argument, ++linked) {
            EXPECT_EQ(a->type.flags, TypeFlag_Const);
            EXPECT_NE(a->type.base_type, BaseType_Unknown);
        }
        EXPECT_EQ(linked, f.num_arguments) << f.name;
        // Adds one whenever the name differs from the record before. That counts distinct names
        // only while the overloads of a name lie side by side; a name split into two runs would be
        // counted twice.
        names += i == 0 || std::strcmp(records[i - 1].function.name, f.name) != 0;
    }
    EXPECT_EQ(names, 58u);

    // clamp over float types keeps a float scalar in the middle.
    const Intrinsic* clamp = nullptr;
    ASSERT_TRUE(find_intrinsics("clamp", clamp, count));
    // The float forms come first and the half forms four records later, so 2 and 6 are both the
    // three-component form.
    EXPECT_EQ(clamp[2].function.return_type.base_type, BaseType_Float3);
    EXPECT_EQ(clamp[2].arguments[1].type.base_type, BaseType_Float);
    EXPECT_EQ(clamp[6].arguments[1].type.base_type, BaseType_Half3);
}

TEST(ParserExpression, overload_picks)
{
    struct Case {
        const char* params;
        const char* call;
        BaseType result;
        BaseType first_parameter;
    };
    // A float3 coordinate reaches the float2 parameter of tex2D by truncation. Vectors don't
    // widen, so a shorter coordinate would find no match that way.
    const Case cases[] = {
        {"sampler2D s, float2 uv", "tex2D(s, uv)", BaseType_Float4, BaseType_Sampler2D},
        {"sampler2D s, float3 uv", "tex2D(s, uv)", BaseType_Float4, BaseType_Sampler2D}, // truncation
        {"float3 a, float3 b", "dot(a, b)", BaseType_Float, BaseType_Float3},
        {"float3 a, half3 b", "dot(a, b)", BaseType_Float, BaseType_Float3}, // 2 beats 8
        {"half3 a, half3 b", "dot(a, b)", BaseType_Half, BaseType_Half3},
        {"float4 v, float4x4 m", "mul(v, m)", BaseType_Float4, BaseType_Float4},
        {"float4 v, float4x4 m", "mul(m, v)", BaseType_Float4, BaseType_Float4x4},
        {"float3 x", "clamp(x, 0.0, 1.0)", BaseType_Float3, BaseType_Float3},
        {"float2 x", "saturate(x)", BaseType_Float2, BaseType_Float2},
        {"int3 i", "any(i)", BaseType_Bool, BaseType_Int3},
        {"samplerCUBE c, float3 d", "texCUBElod(c, d, 0.0f)", BaseType_Float4, BaseType_SamplerCube},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Typed parsed(c.params, c.call);
        ASSERT_TRUE(parsed.ok) << parsed.message;
        ASSERT_NE(parsed.called(), nullptr);
        EXPECT_TRUE(is_intrinsic(parsed.called()));
        EXPECT_EQ(parsed.base(), c.result);
        // The first parameter tells which record was picked. The result type isn't enough: both
        // orders of mul return float4 here.
        EXPECT_EQ(parsed.called()->argument->type.base_type, c.first_parameter);
    }
}

TEST(ParserExpression, user_overloads_defaults_and_ambiguity)
{
    const char* overloads = "float f(float a) { return a; }\n"
                            "half f(half a) { return a; }\n"
                            "int g(int a, int b = 2) { return a + b; }\n";
    Typed exact("half h", "f(h)", overloads);
    ASSERT_TRUE(exact.ok) << exact.message;
    EXPECT_EQ(exact.base(), BaseType_Half);
    EXPECT_FALSE(is_intrinsic(exact.called()));

    // Matches although only one argument is given, because b has a default value. g() fails below,
    // since a has none.
    Typed defaulted("", "g(1)", overloads);
    ASSERT_TRUE(defaulted.ok) << defaulted.message;
    EXPECT_EQ(defaulted.base(), BaseType_Int);

    struct Case {
        const char* params;
        const char* call;
        const char* globals;
        const char* message;
    };
    // In the call x(1), x is a parameter but counts as undeclared, because a call by name looks
    // for functions. v.x(1) has no name to look up and gets a message of its own. The message for
    // g() ends in a blank, where the list of argument types would follow.
    const Case failures[] = {
        // int converts to float and to half at the same rank.
        {"", "f(1)", overloads, "'f' 2 overloads have similar conversions"},
        // A user function with an intrinsic's exact parameters competes with it.
        {"float3 a, float3 b", "dot(a, b)", "float dot(float3 a, float3 b) { return 0.0f; }",
         "'dot' 2 overloads have similar conversions"},
        {"sampler2D s, float4x4 m", "tex2D(s, m)", "",
         "'tex2D' no overloaded function matched all of the arguments; arguments :  sampler2D float4x4"},
        {"float a", "abs(a, a)", "",
         "'abs' no overloaded function matched all of the arguments; arguments :  float float"},
        {"", "g()", overloads, "'g' no overloaded function matched all of the arguments; arguments : "},
        {"", "nothing(1)", "", "undeclared identifier 'nothing'"},
        {"float x", "x(1)", "", "undeclared identifier 'x'"},
        {"float4 v", "v.x(1)", "", "Expected function identifier"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.call);
        Typed parsed(c.params, c.call, c.globals);
        EXPECT_FALSE(parsed.ok);
        EXPECT_EQ(parsed.count, 1u);
        EXPECT_EQ(parsed.message, c.message);
    }

    // An intrinsic's name alone is a known identifier.
    Typed name_only("", "abs");
    EXPECT_TRUE(name_only.ok) << name_only.message;
    EXPECT_TRUE(static_cast<IdentifierExpression*>(name_only.expr)->is_global);
}

TEST(ParserExpression, refuses_calls_longer_than_the_rank_lists)
{
    // Function and call are built with the same number of ints, so the arguments match and only
    // the limit can make the parse fail.
    auto call_with = [](u32 count) {
        std::string params, args;
        for (u32 i = 0; i < count; ++i) {
            params += (i ? ", int a" : "int a") + std::to_string(i);
            args += i ? ", 1" : "1";
        }
        std::string globals = "int many(" + params + ") { return 0; }";
        return Typed("", "many(" + args + ")", globals);
    };
    // The limit itself is already too many: with MaxCallArguments at 32, 31 arguments pass and 32
    // are refused.
    Typed longest = call_with(Parser::MaxCallArguments - 1);
    EXPECT_TRUE(longest.ok) << longest.message;
    EXPECT_EQ(longest.base(), BaseType_Int);

    Typed too_long = call_with(Parser::MaxCallArguments);
    EXPECT_FALSE(too_long.ok);
    EXPECT_EQ(too_long.count, 1u);
    EXPECT_EQ(too_long.message, "'many' called with 32 arguments; at most 31 are supported");
}

TEST(ParserExpression, no_match_message_is_cut_to_its_buffer)
{
    std::string params, args;
    // 30 arguments stay below the call limit, so the parser gets as far as comparing overloads.
    // The text before the type names is 71 characters long and " float4x4" adds 9 for each
    // argument, which makes 341 in full. Cut to 251, it has room for 20 of the 30 names.
    for (int i = 0; i < 30; ++i) {
        params += (i ? ", float4x4 m" : "float4x4 m") + std::to_string(i);
        args += (i ? ", m" : "m") + std::to_string(i);
    }
    Typed parsed(params, "abs(" + args + ")");
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.message.size(), 251u);
    EXPECT_EQ(
        parsed.message.rfind("'abs' no overloaded function matched all of the arguments; arguments :  float4x4", 0),
        0u);
}

TEST(ParserExpression, bounds_the_nesting_of_hostile_source)
{
    auto repeat = [](const std::string& piece, u32 count) {
        std::string text;
        for (u32 i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    // Deep but sane nesting still parses.
    Typed sane("float a", repeat("(", 60) + "a" + repeat(")", 60) + repeat(" + a", 60));
    EXPECT_TRUE(sane.ok) << sane.message;

    // Six ways to nest deeply, and not only with brackets: chains of operators, members or
    // conditionals also count towards the limit of 256 levels, though they look flat in the
    // source.
    const std::string hostile[] = {
        repeat("(", 100000) + "a" + repeat(")", 100000),
        repeat("-", 100000) + "a",
        "a" + repeat(" + a", 100000),
        "a" + repeat(".x", 100000),
        "b" + repeat(" ? a : b", 100000),
        repeat("{ ", 100000) + "a;" + repeat(" }", 100000),
    };
    for (const std::string& expression : hostile) {
        // Only the first 16 characters go into the trace, as the expressions are at least 100,000
        // characters long.
        SCOPED_TRACE(expression.substr(0, 16));
        Typed parsed("float a, bool b", expression);
        EXPECT_FALSE(parsed.ok);
        // The parser has to give up at the limit; a message for each open level would flood the
        // output.
        EXPECT_EQ(parsed.count, 1u);
        EXPECT_EQ(parsed.message, "nesting too deep (more than 256 levels)");
    }
}
